#pragma once

// AutoFixExplainController: the small modal advisory shown before the list of bookmarks
// that link verification fixed by itself. It says how many bookmarks of its document (the one
// whose report or main window asked) were fixed automatically and pictures the change (the old address becomes the
// prior address, the new one takes its place). Its button leads on to the Find window
// listing those bookmarks; closing it any other way leads there too, once. A checkbox turns
// the advisory off for good ("dontShowAutoFixExplain"), after which Fix Automatically goes
// straight to the Find window.
//
// The application has one (runShared), which the application controller shows.
// Main thread only.

#include <QObject>
#include <QPointer>

#include <memory>

class BmDoc;
class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;

class AutoFixExplainController : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kDontShowKey = "dontShowAutoFixExplain";

    AutoFixExplainController();  // init
    ~AutoFixExplainController() override;

    // Runs the application's one advisory (made on first use) modally for the document: what
    // Fix Automatically shows.
    static void runShared(const std::shared_ptr<BmDoc> &doc);

    // The advisory's window, made on first use (awakeFromNib).
    QDialog *window();
    // Fills the count sentence and brings the window to the front.
    void updateAndShowWindow();
    // Takes the document, updateAndShowWindow, then runs the window modally until it is closed.
    void runModal(const std::shared_ptr<BmDoc> &doc);

    // ---- Actions
    // The OK button: ends the modal run and closes the window.
    void close();
    // The checkbox: stores YES under "dontShowAutoFixExplain" when on, removes it when off.
    void dontShowAgain(bool on);
    void help();

    QString introText() const;
    QCheckBox *checkboxDontShowAgain() const;
    QPushButton *buttonOK() const;

private:
    // Leads on to the Find window, once per showing however the window closes.
    void windowWillClose();

    QPointer<QDialog> window_;
    QPointer<QPushButton> buttonHelp_, buttonOK_;
    QPointer<QCheckBox> checkboxDontShowAgain_;
    QPointer<QLabel> imageBackground_, labelAfter_, labelBefore_, labelIntro_, labelPriorURL_, labelURL1_, labelURL2_;
    std::weak_ptr<BmDoc> doc_;
    bool ledOn_ = true;
};
