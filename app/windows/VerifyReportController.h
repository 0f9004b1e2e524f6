#pragma once

// VerifyReportController: the verification report of a document. One row per outcome of
// the last link verification (status 200, 301, the three kinds of 302, 404, time-outs,
// unknown hosts, other good answers, false alarms, unchecked bookmarks, other errors) with
// its count in the column of what verification does with it (good, fixed automatically,
// to fix by hand), and the three totals. Two rows of bullets choose where the disagreeing
// and the unsure 302 redirects go ("dispose302Perm", "dispose302Unsure": 3 good, 6 fix
// automatically, 9 fix by hand); three buttons lead to the false alarms, the fix-by-hand
// window and the automatically fixed bookmarks.
//
// The window keeps nothing between refreshes: every count comes from the document's link
// verifier and the two settings. The document makes it through BmWindowServices
// (installAsWindowMaker()). Main thread only.

#include "app/document/BmWindowServices.h"
#include "framework/widgets/KxDocChildWindowController.h"

#include <QHash>
#include <QPointer>

class BmDoc;
class QLabel;
class QPushButton;
class QRadioButton;

class VerifyReportController : public KxDocChildWindowController, public BmDocWindow {
    Q_OBJECT
public:
    explicit VerifyReportController(const std::shared_ptr<BmDoc> &doc);  // initWithBmDoc
    ~VerifyReportController() override;

    static void installAsWindowMaker();

    std::shared_ptr<BmDoc> bmDoc() const;
    QString unlocalizedWindowSubtitle() const override
    {
        return QStringLiteral("windowTitleVerifyBookmarksStatistics");
    }

    // ---- BmDocWindow
    bool isVisible() const override;
    void showWindow() override;
    void updateWindow() override;

    // ---- Actions
    // Stores a disposition: disagreeing ('D') or unsure ('U') redirects go to 3, 6 or 9.
    void bullet(char which, int disposition);
    void goFalseAlarms();
    void goFixManual();
    void goShowAuto();
    void help();

    // ---- What the window shows, by outlet name ("textN302dAuto", "bulletWriteUManual" ...)
    QString text(const QString &outletName) const;
    QLabel *label(const QString &outletName) const;
    QRadioButton *bulletButton(const QString &outletName) const;
    QPushButton *button(const QString &outletName) const;

protected:
    KxDocChildWindow *makeWindow() override;
    void awakeFromNib() override;

private:
    void fill302Row(const QString &key, char which, int count);

    QHash<QString, QPointer<QLabel>> labels_;
    QHash<QString, QPointer<QRadioButton>> bullets_;
    QHash<QString, QPointer<QPushButton>> buttons_;
};
