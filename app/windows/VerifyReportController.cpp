/*
 * Shows the outcome of a verification as a table with one row per kind of answer and columns for
 * good, automatically fixed and manually fixed bookmarks. makeWindow builds the grid and files
 * labels, bullets and buttons under their outlet names; awakeFromNib gives them texts and fonts,
 * and updateWindow fills in the counts from the Broker's statistics. These steps meet only through
 * the names, so a renamed outlet has to change everywhere it is used. The two 302 rows also take
 * input: a bullet stores a disposition, and the refresh that follows moves the count to the chosen
 * column.
 */
#include "app/windows/VerifyReportController.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/Broker.h"
#include "app/document/LinkJudge.h"
#include "app/document/UIManager.h"
#include "app/windows/WindowParts.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxLocalizedString.h"
#include "framework/StringExtras.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/widgets/KxHelpBook.h"
#include "platform/UserDefaults.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using platform::Value;

namespace {

constexpr QChar kEllipsis(0x2026);

// The row of the key of a 302 disposition ("dispose302Perm" 'D', "dispose302Unsure" 'U')
// and the outlet names of its three cells.
QString countOutlet(char which, int disposition)
{
    // A disposition of 3 means good, 6 fixed automatically and 9 fixed by hand; anything else
    // would fall into the Manual name. 'D' with 6 gives textN302dAuto.
    const QString kind = which == 'D' ? QStringLiteral("d") : QStringLiteral("u");
    const QString column = disposition == 3 ? QStringLiteral("OK")
                           : disposition == 6 ? QStringLiteral("Auto")
                                              : QStringLiteral("Manual");
    return QStringLiteral("textN302") + kind + column;
}

// Here the letter stays a capital, unlike in countOutlet: 'D' with 6 gives bulletWriteDAuto.
QString bulletOutlet(char which, int disposition)
{
    const QString column = disposition == 3 ? QStringLiteral("OK")
                           : disposition == 6 ? QStringLiteral("Auto")
                                              : QStringLiteral("Manual");
    return QStringLiteral("bulletWrite") + QLatin1Char(which) + column;
}

QString dispositionKey(char which)
{
    return which == 'D' ? QStringLiteral("dispose302Perm") : QStringLiteral("dispose302Unsure");
}

}  // namespace

VerifyReportController::VerifyReportController(const std::shared_ptr<BmDoc> &doc)
    : KxDocChildWindowController(QStringLiteral("VerifyReportWindow"), doc, QStringLiteral("VerifyReport"))
{
}

VerifyReportController::~VerifyReportController()
{
    // The controller deletes its window itself. The check comes first so that window() is not
    // asked for when none was ever loaded.
    if (isWindowLoaded())
        delete window();
}

void VerifyReportController::installAsWindowMaker()
{
    BmWindowServices::verifyReportWindowMaker() = [](BmDoc &doc) -> std::shared_ptr<BmDocWindow> {
        // shared_from_this needs a document already held by a shared_ptr; it throws for one that
        // is not.
        return std::make_shared<VerifyReportController>(doc.shared_from_this());
    };
}

std::shared_ptr<BmDoc> VerifyReportController::bmDoc() const
{
    return docAs<BmDoc>();
}

QLabel *VerifyReportController::label(const QString &outletName) const
{
    // An unknown name gives null instead of an error, so callers that can't be sure of a name test
    // the result.
    return labels_.value(outletName);
}

QString VerifyReportController::text(const QString &outletName) const
{
    const QLabel *l = label(outletName);
    return l ? l->text() : QString();
}

QRadioButton *VerifyReportController::bulletButton(const QString &outletName) const
{
    return bullets_.value(outletName);
}

QPushButton *VerifyReportController::button(const QString &outletName) const
{
    return buttons_.value(outletName);
}

// ---- The window ---------------------------------------------------------------------------------

KxDocChildWindow *VerifyReportController::makeWindow()
{
    auto *window = new KxDocChildWindow;
    window->setObjectName(QStringLiteral("VerifyReportWindow"));
    window->resize(940, 640);
    auto *content = new QWidget(window);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 10);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(5);
    column->addLayout(grid);

    const auto make = [&](const QString &name, bool wrap = false) {
        QLabel *l = plainLabel(content, name, wrap);
        // Registering the label here is what lets awakeFromNib and updateWindow reach it later.
        labels_.insert(name, l);
        return l;
    };
    const auto place = [&](const QString &name, int row, int col, bool wrap = false) {
        QLabel *l = make(name, wrap);
        // No alignment in the grid: a wrapping label then gets the height its width needs.
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(l, row, col);
        return l;
    };
    const auto count = [&](const QString &name, int row, int col) {
        QLabel *l = make(name);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(44);
        grid->addWidget(l, row, col, Qt::AlignRight | Qt::AlignTop);
        return l;
    };
    const auto rule = [&](int row) {
        auto *line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        grid->addWidget(line, row, 0, 1, 6);
    };
    // These labels hold fixed codes and are not filed in labels_, so the font loop in awakeFromNib
    // passes them by and they get the report font here.
    const auto code = [&](const char *text, int row) {
        auto *l = new QLabel(QString::fromLatin1(text), content);
        l->setTextFormat(Qt::PlainText);
        l->setFont(reportFont());
        grid->addWidget(l, row, 0, Qt::AlignLeft | Qt::AlignTop);
    };

    // Column 0 the status code, 1 its official name, 2 the explanation, 3 good, 4 fixed
    // automatically, 5 to fix by hand.
    int row = 0;
    // Spans columns 4 and 5, as a common heading over the automatic and manual counts.
    grid->addWidget(make(QStringLiteral("textHeadingBroken")), row, 4, 1, 2, Qt::AlignHCenter);
    ++row;
    place(QStringLiteral("textHeadingStatusCode"), row, 0);
    place(QStringLiteral("textHeadingOfficial"), row, 1);
    place(QStringLiteral("textHeadingMore"), row, 2);
    for (const auto &[name, col] : {std::pair{"textHeadingGood", 3}, {"textHeadingAutomatic", 4}, {"textHeadingManual", 5}})
        grid->addWidget(make(QString::fromLatin1(name)), row, col, Qt::AlignRight);
    rule(++row);

    // One line of the table. A null name leaves its cell empty, and column says which of the three
    // count columns holds the row's number.
    struct Row {
        const char *code;
        const char *official;
        const char *more;
        const char *count;
        int column;
    };
    const auto addRow = [&](const Row &r) {
        ++row;
        if (r.code)
            code(r.code, row);
        if (r.official)
            place(QString::fromLatin1(r.official), row, 1, true);
        if (r.more)
            place(QString::fromLatin1(r.more), row, 2, true);
        if (r.count)
            count(QString::fromLatin1(r.count), row, r.column);
    };
    addRow({"200", "text200Official", "text200More", "textN200", 3});
    addRow({nullptr, "textOtherOK", "textOtherOKMore", "textNOtherOK", 3});
    addRow({nullptr, "textFalseAlarms", "textFalseAlarmsMore", "textNFalseAlarms", 3});
    addRow({nullptr, "textUnknown", "textUnknownMore", "textNUnknown", 3});
    addRow({"301", "text301Official", "text301More", "textN301", 4});
    // The 302 answers take three rows: this one, whose count stands under good, and the two built
    // in the loop below, whose counts move with the user's choice.
    addRow({"302", "text302Official", "text302MoreA", "textN302a", 3});
    QLabel *extra = make(QStringLiteral("text302Extra"), true);
    extra->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Fills column 1 beside both of the coming rows. It uses row + 1 without advancing row,
    // because the loop does that itself.
    grid->addWidget(extra, row + 1, 1, 2, 1);
    for (const char which : {'D', 'U'}) {
        ++row;
        place(QString::fromLatin1(which == 'D' ? "text302MoreD" : "text302MoreU"), row, 2, true);
        // Each radio button sits in a cell widget of its own, and Qt's automatic exclusion works
        // only among buttons with the same parent. A group per row makes its three bullets exclude
        // one another while the two rows stay independent.
        auto *group = new QButtonGroup(content);
        group->setExclusive(true);
        for (const int disposition : {3, 6, 9}) {
            auto *cell = new QWidget(content);
            auto *h = new QHBoxLayout(cell);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(4);
            auto *radio = new QRadioButton(cell);
            radio->setObjectName(bulletOutlet(which, disposition));
            bullets_.insert(radio->objectName(), radio);
            group->addButton(radio);
            QLabel *n = make(countOutlet(which, disposition));
            // make gives the label the content widget as parent; it belongs in the cell, next to
            // its bullet.
            n->setParent(cell);
            n->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            n->setMinimumWidth(30);
            h->addWidget(radio);
            h->addWidget(n, 1);
            grid->addWidget(cell, row, disposition == 3 ? 3 : disposition == 6 ? 4 : 5, Qt::AlignRight | Qt::AlignTop);
            // clicked comes only from the user, not from setChecked. So when fill302Row sets the
            // bullets during a refresh, it doesn't store the disposition and start another
            // refresh.
            connect(radio, &QRadioButton::clicked, this, [this, which, disposition] { bullet(which, disposition); });
        }
    }
    addRow({"404", "text404Official", "text404More", "textN404", 5});
    addRow({"-1001", "text1001Official", "text1001More", "textN1001", 5});
    addRow({"-1003", "text1003Official", "text1003More", "textN1003", 5});
    addRow({nullptr, "textOtherErrors", "textOtherErrorsFixAuto", "textNOthersAuto", 4});
    // With neither a code nor an official name, this continues the other errors of the row above,
    // splitting those fixed by hand from those fixed automatically.
    addRow({nullptr, nullptr, "textOtherErrorsFixManual", "textNOthersManual", 5});
    rule(++row);
    ++row;
    place(QStringLiteral("textTrailerTotalNBookmarks"), row, 1, true);
    count(QStringLiteral("textNTotalOK"), row, 3);
    count(QStringLiteral("textNTotalAuto"), row, 4);
    count(QStringLiteral("textNTotalManual"), row, 5);
    ++row;
    // Puts a button under the count column it acts on and files it by its object name, which
    // awakeFromNib uses to find it.
    const auto push = [&](const char *name, int col) {
        QPushButton *b = plainButton(content, QString::fromLatin1(name));
        buttons_.insert(b->objectName(), b);
        grid->addWidget(b, row, col, Qt::AlignRight);
        return b;
    };
    QPushButton *falseAlarms = push("buttonFalseAlarms", 3);
    QPushButton *showAuto = push("buttonShowAuto", 4);
    QPushButton *fixManual = push("buttonFixManual", 5);
    // The explanations take all spare width, so the numbers keep together at the right when the
    // window is widened.
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(2, 340);

    auto *bottom = new QHBoxLayout;
    auto *help = new QToolButton(content);
    help->setObjectName(QStringLiteral("buttonHelp"));
    help->setText(QStringLiteral("?"));
    bottom->addWidget(help);
    bottom->addStretch(1);
    column->addStretch(1);
    column->addLayout(bottom);
    window->setCentralWidget(content);

    connect(falseAlarms, &QPushButton::clicked, this, [this] { goFalseAlarms(); });
    connect(showAuto, &QPushButton::clicked, this, [this] { goShowAuto(); });
    connect(fixManual, &QPushButton::clicked, this, [this] { goFixManual(); });
    connect(help, &QToolButton::clicked, this, [this] { this->help(); });
    return window;
}

void VerifyReportController::awakeFromNib()
{
    KxDocChildWindowController::awakeFromNib();
    // A name with no label is passed over in silence, so a misspelled outlet shows up only as an
    // empty cell.
    const auto setText = [this](const char *outlet, const QString &text) {
        if (QLabel *l = label(QString::fromLatin1(outlet)))
            l->setText(text);
    };
    const auto localized = [](const char *key) { return KxLocalizedString(QString::fromLatin1(key)); };
    const auto withEllipsis = [&](const char *key) { return localized(key) + kEllipsis; };
    const bool italian = gLanguageCode == QLatin1String("it");
    const bool french = gLanguageCode == QLatin1String("fr");

    // The three buttons are used without a null test, so makeWindow must have filed them under
    // exactly these names.
    buttons_.value(QStringLiteral("buttonFixManual"))->setText(withEllipsis("080_fix"));
    buttons_.value(QStringLiteral("buttonShowAuto"))->setText(withEllipsis("show"));
    buttons_.value(QStringLiteral("buttonFalseAlarms"))->setText(withEllipsis(italian ? "show" : "edit"));

    // One string serves twice: 301More is the localization key, and with text in front it is the
    // outlet text301More.
    for (const char *key : {"1001More", "1001Official", "1003More", "1003Official", "301More", "302MoreA", "302MoreD",
                            "302MoreU", "404More"})
        setText((QStringLiteral("text") + QString::fromLatin1(key)).toLatin1().constData(), localized(key));
    // The row for 200 has an explanation label like the others, but it stays blank.
    setText("text200More", QString());
    setText("text200Official", KxCapitalizedString(linkjudge::reasonForStatus(200)));
    setText("text302Official", KxCapitalizedString(linkjudge::reasonForStatus(302)));
    setText("text404Official", KxCapitalizedString(linkjudge::reasonForStatus(404)));
    // Italian and French have their name for 301 written here; other languages take the reason
    // text, as the other codes do. The French one breaks over two lines, and 0x00E9 is the
    // accented e.
    if (italian)
        setText("text301Official", QStringLiteral("Mosso Permanente"));
    else if (french)
        setText("text301Official", QStringLiteral("D%1placement\nPermanent").arg(QChar(0x00E9)));
    else
        setText("text301Official", KxCapitalizedString(linkjudge::reasonForStatus(301)));
    setText("text302Extra", QStringLiteral("(%1)").arg(localized("302Extra")));
    setText("textFalseAlarmsMore", localized("falseAlarmsMore"));
    setText("textUnknownMore", localized("unknownMore"));
    setText("textHeadingAutomatic", localized("headingFixedAuto"));
    setText("textHeadingBroken", localized("headingBroken"));
    setText("textHeadingGood", localized("headingGood"));
    setText("textHeadingManual", localized("headingManual"));
    setText("textHeadingMore", localized("headingMore"));
    setText("textHeadingOfficial", localized("headingOfficial"));
    setText("textHeadingStatusCode", localized("columnHeadingCode"));
    setText("textOtherOK", localized("otherOK"));
    setText("textOtherOKMore", localized("siteWantsPassword"));
    setText("textOtherErrors", localized("otherErrors"));
    setText("textOtherErrorsFixAuto", localized("otherErrorsFixAuto"));
    setText("textOtherErrorsFixManual", localized("otherErrorsFixManual"));
    setText("textFalseAlarms", localized("falseAlarms"));
    setText("textUnknown", localized("unknown"));
    setText("textTrailerTotalNBookmarks", localized("trailerTotalNBookmarks"));

    // The report font everywhere but on the totals, which keep the window's own.
    const QFont font = reportFont();
    for (auto it = labels_.cbegin(); it != labels_.cend(); ++it)
        if (it.value() && !it.key().startsWith(QLatin1String("textNTotal")) && it.key() != QLatin1String("textTrailerTotalNBookmarks"))
            it.value()->setFont(font);
    // Starts from the window's font, not the report font, so the totals stand out by typeface as
    // well as weight.
    QFont bold = window()->font();
    bold.setBold(true);
    for (const char *total : {"textNTotalOK", "textNTotalAuto", "textNTotalManual", "textTrailerTotalNBookmarks"})
        if (QLabel *l = label(QString::fromLatin1(total)))
            l->setFont(bold);
    updateWindow();
}

// ---- Display ----------------------------------------------------------------------------------------

bool VerifyReportController::isVisible() const
{
    // The loaded test comes first so that a mere question never asks for a window that does not
    // exist yet. The cast is needed because window() is not const.
    return isWindowLoaded() && const_cast<VerifyReportController *>(this)->window()->isVisible();
}

void VerifyReportController::showWindow()
{
    // Called for its effect, to have the window in place: updateWindow returns at once while none
    // is loaded. The counts are then current before the window appears.
    window();
    updateWindow();
    KxDocChildWindowController::showWindow();
}

void VerifyReportController::fill302Row(const QString &key, char which, int n)
{
    // All three cells are emptied first, since the count may have stood in another column under
    // the previous disposition.
    for (const int disposition : {3, 6, 9})
        if (QLabel *l = label(countOutlet(which, disposition)))
            l->clear();
    const Value stored = platform::UserDefaults::standard().objectForKey(key);
    // With nothing stored the row counts as automatic. A stored 9 with n = 4 writes 4 in the
    // Manual cell and leaves the other two blank.
    const int disposition = stored.isNil() ? 6 : int(stored.toInt());
    if (disposition != 3 && disposition != 6 && disposition != 9)
        return;  // no count and the bullets as they were
    // The label is used without a test, which holds because makeWindow makes one for each of the
    // three dispositions accepted above.
    label(countOutlet(which, disposition))->setText(QString::number(n));
    // In an exclusive group Qt ignores unchecking the checked button, so going from 3 to 9 the
    // first pass changes nothing; checking 9 at the end then clears 3.
    for (const int d : {3, 6, 9})
        if (QRadioButton *b = bulletButton(bulletOutlet(which, d)))
            b->setChecked(d == disposition);
}

void VerifyReportController::updateWindow()
{
    // Refreshes may arrive before the report has ever been opened; there is nothing to fill then,
    // and the statistics are not gathered.
    if (!isWindowLoaded())
        return;
    const auto d = bmDoc();
    const BrokenBookmarksStatistics s = d ? d->broker()->statisticsFromTree() : BrokenBookmarksStatistics();
    const auto setCount = [this](const char *outlet, int n) {
        if (QLabel *l = label(QString::fromLatin1(outlet)))
            l->setText(QString::number(n));
    };
    // The indexes follow the order of the Broker's statistics, so a change there has to be
    // repeated here. Entries 13 to 15 are the column totals, taken as they come and not added up
    // from the rows.
    setCount("textNUnknown", s[0]);
    setCount("textN200", s[1]);
    setCount("textNOtherOK", s[2]);
    setCount("textNFalseAlarms", s[3]);
    setCount("textN301", s[4]);
    setCount("textN302a", s[5]);
    setCount("textN404", s[8]);
    setCount("textN1001", s[9]);
    setCount("textN1003", s[10]);
    setCount("textNOthersManual", s[11]);
    setCount("textNOthersAuto", s[12]);
    setCount("textNTotalOK", s[13]);
    setCount("textNTotalAuto", s[14]);
    setCount("textNTotalManual", s[15]);
    // Entries 6 and 7 have no fixed cell: the stored disposition decides which column shows them,
    // so they go through fill302Row.
    fill302Row(dispositionKey('D'), 'D', s[6]);
    fill302Row(dispositionKey('U'), 'U', s[7]);
}

// ---- Actions ----------------------------------------------------------------------------------------

void VerifyReportController::bullet(char which, int disposition)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Must be stored before the document is told, because the refresh reads the disposition back
    // from the defaults. Clicking Manual in the 'D' row stores 9 under dispose302Perm.
    defaults.setObject(Value(int64_t(disposition)), dispositionKey(which));
    defaults.synchronize();
    // The document fixes again under the new rule and refreshes every view, this report too:
    // the bullets and counts come back from the stored value.
    const auto d = bmDoc();
    // Without a document or its UI manager no refresh comes back to this report, so the other
    // branch redraws it directly.
    if (d && d->uiManager())
        d->uiManager()->tellRulesChangedSorting(false, false, true);
    else
        updateWindow();
}

void VerifyReportController::goFalseAlarms()
{
    // The report does no work on bookmarks itself; this action and goFixManual hand over to the
    // document and do nothing once it is gone.
    if (const auto d = bmDoc())
        d->falseAlarms();
}

void VerifyReportController::goFixManual()
{
    if (const auto d = bmDoc())
        d->fixManual();
}

void VerifyReportController::goShowAuto()
{
    // Goes through the application's services, not the document, and does nothing while none are
    // installed.
    if (BmAppControllerServices *app = BmAppControllerServices::installed())
        app->fixAuto(bmDoc());
}

void VerifyReportController::help()
{
    KxHelpBook::openPage(QStringLiteral("VerifyReport.html"));
}
