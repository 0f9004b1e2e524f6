#pragma once

// KxAlertWindowBackEnd: the shared alert (KxAlert) shown in a window. An application with
// windows installs it at start-up with install(); without it the alert has no window.
//
// display() brings the window's widgets in line with the alert's parts and lays them out
// (KxAlertLayout): icon and help button on the left, the text column (title, progress bar,
// message, the caller's views, checkbox) on the right, the buttons in the bottom row. The
// window keeps its top centre where it was first put, centred on the screen, and grows
// downwards. Texts are shown as plain text. The caller's views (KxAlert::addOtherSubview) stay
// owned by the caller; while the alert lists them they are children of the window, and one
// the alert no longer lists is taken out (its parent cleared) at the next display.
//
// Modal runs: runModalDialog runs a local event loop until a button is clicked; a modal
// session lets the caller's polling loop hand the window one round of events per call.

#include "framework/KxAlertBackEnd.h"

#include <QList>
#include <QPoint>
#include <QPointer>

#include <memory>

class KxAlertWindow;
class QCheckBox;
class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

class KxAlertWindowBackEnd : public KxAlertBackEnd {
public:
    KxAlertWindowBackEnd();
    ~KxAlertWindowBackEnd() override;

    // Makes a window back end the shared alert's (needs a QApplication).
    static void install();

    void display(KxAlert &alert) override;
    void show(KxAlert &alert, bool makeKey) override;
    void goAway(KxAlert &alert) override;
    bool isVisible() const override;
    void runModalDialog(KxAlert &alert) override;
    void beginModalSession(KxAlert &alert) override;
    bool runModalSessionOnce(KxAlert &alert) override;
    void endModalSession(KxAlert &alert) override;
    void openHelpAnchor(const QString &anchor) override;
    QString defaultAlertTitle() const override;
    QObject *smallTextFieldPrototype() override;

    // The window and its parts (a part that is not shown is hidden).
    KxAlertWindow *window() const { return window_.get(); }
    QLabel *iconView() const { return icon_; }
    QLabel *titleField() const { return title_; }
    QLabel *smallTextField() const { return smallText_; }
    QProgressBar *progressBar() const { return progressBar_; }
    QCheckBox *checkbox() const { return checkbox_; }
    QToolButton *helpButton() const { return helpButton_; }
    // The button of a tag: 1 first, 0 second, -1 third.
    QPushButton *button(int tag) const;
    // The fixed point of the window's top edge and horizontal centre.
    QPoint windowTopCenter() const { return topCenter_; }

private:
    void clicked(int tag);
    void applyProgressAnimation(const KxAlert &alert, bool animate);

    std::unique_ptr<KxAlertWindow> window_;
    std::unique_ptr<QLabel> smallTextPrototype_;
    QLabel *icon_ = nullptr;
    QLabel *title_ = nullptr;
    QLabel *smallText_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
    QCheckBox *checkbox_ = nullptr;
    QToolButton *helpButton_ = nullptr;
    QPushButton *buttons_[3] = {};  // first, second, third
    QList<QPointer<QWidget>> others_;
    QPoint topCenter_;
    QEventLoop *dialogLoop_ = nullptr;
    KxAlert *alert_ = nullptr;  // the alert last displayed, for the button clicks
    int iconStyleShown_ = 0;
};
