/*
 * Builds a set of preference panes from table views that share one model, each view hiding the
 * columns its pane does not need. buildPanes creates the model first, because makeTable reads its
 * columns and headings; awakeFromNib then sizes the window from the tables recorded in tables_ and
 * fills in the labels that were left empty. Cell edits go through the shared model, while the
 * checkbox and the ignored prefixes write straight to the user defaults. Removing a collection
 * hands this controller over as undo target, and the registered undo and redo actions rewrite the
 * stored registry and reload the model. Those actions and the status observer refer to the
 * controller itself, so the destructor withdraws both.
 */
#include "app/windows/PrefsWindowController.h"

#include "app/windows/BrowfilesTableModel.h"
#include "app/windows/ShowSpaceCharacter.h"
#include "app/windows/VigilorState.h"
#include "app/document/BmAppControllerServices.h"
#include "app/windows/KxRadioButtonCell.h"
#include "framework/KxAlert.h"
#include "framework/KxAppController.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxProcesses.h"
#include "framework/KxUndoManager.h"
#include "framework/widgets/KxTableKit.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QScreen>
#include <QPainter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <map>

using platform::Dict;
using platform::Value;

namespace {

const QChar kEllipsis(0x2026);
// Used for both reading and writing the stored list, so the two sides cannot drift apart.
const QString kIgnoredPrefixes = QStringLiteral("ignoredPrefixes");

QString L(const char *key)
{
    return KxLocalized(key);
}

// printf-style texts ("%@", "%d") of the strings table.
QString formatted(const char *key, std::vector<kxlog::Arg> args)
{
    // The UTF-8 bytes are a temporary that lives until the end of this full expression, which is
    // long enough for the call. Keeping the constData() pointer in a variable would leave it
    // dangling.
    return kxlog::format(KxLocalized(key).toUtf8().constData(), args);
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing that a translated string with angle brackets is rich text
    // and rendering it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The help button of a pane: "?"; a pane with two says of the second what it is about.
QPushButton *helpButton(QWidget *parent, std::function<void()> run, const QString &about = {})
{
    // Without a subject the button reads "?" at a fixed 28 pixels. With the subject "Duplicates"
    // it reads "Duplicates ?", takes its natural width, and its tooltip has the form "Help:
    // Duplicates".
    auto *button = new QPushButton(about.isEmpty() ? QStringLiteral("?") : about + QStringLiteral(" ?"), parent);
    if (about.isEmpty())
        button->setFixedWidth(28);
    button->setToolTip(about.isEmpty() ? L("help") : QStringLiteral("%1: %2").arg(L("help"), about));
    // A bare "?" tells a screen reader nothing, so the tooltip text also serves as the accessible
    // name.
    button->setAccessibleName(button->toolTip());
    // The parent is the connection's context object, so the callback is dropped together with the
    // pane it belongs to.
    QObject::connect(button, &QPushButton::clicked, parent, [run] { run(); });
    return button;
}

// The heading of a table whose radio columns show each choice's name above its button: the
// heading "A  |  B  |  C" of such a column is drawn in the three slots of the buttons.
class ChoiceHeaderView : public QHeaderView {
public:
    explicit ChoiceHeaderView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

    // The choices of a column and the widths of their slots, left to right.
    void setChoices(int column, const QStringList &names, const QVector<double> &widths)
    {
        // Replaces whatever the column had before. Names and widths are matched by position, and
        // painting stops at the end of the shorter list.
        choices_[column] = {names, widths};
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        const auto it = choices_.find(logical);
        // Columns without registered choices keep the normal heading.
        if (it == choices_.end()) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logical;
        // The style draws the section's background and frame with an empty text; otherwise the
        // joined heading would appear underneath the separate names.
        option.text.clear();
        style()->drawControl(QStyle::CE_Header, &option, painter, this);
        painter->save();
        painter->setClipRect(rect);
        painter->setPen(palette().color(QPalette::ButtonText));
        // Each name is centred in its own slot and x moves on by the slot's width. Widths of 60,
        // 60 and 108 give slots that start 0, 60 and 120 pixels from the section's left edge. The
        // clip set above keeps names inside a section that has been narrowed.
        double x = rect.left();
        for (qsizetype i = 0; i < it->second.first.size() && i < it->second.second.size(); ++i) {
            const double width = it->second.second.at(i);
            painter->drawText(QRectF(x, rect.top(), width, rect.height()), Qt::AlignCenter, it->second.first.at(i));
            x += width;
        }
        // The same painter goes on to draw other sections, so the clip and pen must not leak out.
        painter->restore();
    }

private:
    // Keyed by logical index, so the entries stay right after makeTable moves columns to other
    // visual positions.
    std::map<int, std::pair<QStringList, QVector<double>>> choices_;
};

// The expansion column: "last setting" or a depth.
class ExpansionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        QFont font = box->font();
        font.setPointSize(11);
        box->setFont(font);
        // Each entry carries its number as item data: 0 for "last setting" and 1 to 7 for the
        // depths. That number is what gets stored, so the visible text can be translated freely.
        box->addItem(L("lastSetting"), 0);
        for (int depth = 1; depth <= 7; ++depth)
            box->addItem(QString::number(depth), depth);
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        // findData gives -1 for a value that is not offered, and the max turns that into row 0. A
        // stored 9, for example, opens the editor on "last setting".
        box->setCurrentIndex(std::max(0, box->findData(index.data(Qt::EditRole).toInt())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        // The cast relies on createEditor above, which makes nothing but combo boxes. currentData
        // passes the number on, not the displayed text.
        model->setData(index, static_cast<QComboBox *>(editor)->currentData(), Qt::EditRole);
    }
};

// The ignored name prefixes in their table: each row one stored prefix, shown as its phrase
// (a lone space made visible) and a box for its trailing space; the list goes back to
// "ignoredPrefixes" after every change.
class IgnoredPrefixesStore : public KxTableKitDataStore {
public:
    void setArray(const platform::Array &array, KxTableKit *) override
    {
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        // The complete array replaces the stored one, so row order and deletions are saved without
        // tracking single changes.
        defaults.setObject(Value(array), kIgnoredPrefixes);
        defaults.synchronize();
    }
};

// Entries that are not strings are left out, because each table row is handled as one prefix
// string by the column functions below.
platform::Array storedIgnoredPrefixes()
{
    platform::Array strings;
    for (const Value &v : platform::UserDefaults::standard().arrayForKey(kIgnoredPrefixes))
        if (v.isString())
            strings.push_back(v);
    return strings;
}

// Both columns are views of the same stored string. An edit parses the old string, changes one
// part and returns the whole string again, so changing the phrase keeps the trailing-space setting
// and the other way round.
std::vector<KxTableKit::Column> ignoredPrefixesColumns()
{
    const QString title = L("commonPrefixes");
    KxTableKit::Column phrase;
    phrase.identifier = QStringLiteral("phrase");
    // The first letter is raised for use as a heading. An empty translation has no first character
    // to read, hence the test.
    phrase.title = title.isEmpty() ? title : title.at(0).toUpper() + title.mid(1);
    phrase.display = [](const Value &v) {
        // Display and edit must stay inverse to each other: the visible mark shown for a space is
        // turned back before the phrase is stored, or the mark itself would end up in the prefix.
        return ShowSpaceCharacter::transformedValue(QuendleIgnoredPrefix(v.toString()).phrase());
    };
    phrase.edit = [](const Value &old, const QString &text) {
        QuendleIgnoredPrefix p(old.toString());
        p.setPhrase(ShowSpaceCharacter::reverseTransformedValue(text));
        return Value(p.string());
    };
    KxTableKit::Column space;
    space.identifier = QStringLiteral("hasTrailingSpace");
    space.title = L("checkToIndicateSpace");
    space.checked = [](const Value &v) { return QuendleIgnoredPrefix(v.toString()).hasTrailingSpace(); };
    space.setChecked = [](const Value &old, bool on) {
        QuendleIgnoredPrefix p(old.toString());
        p.setHasTrailingSpace(on);
        return Value(p.string());
    };
    return {phrase, space};
}

// The name of a desktop entry ("firefox-esr" -> "Firefox ESR"); empty when it has none.
QString desktopEntryName(const QString &entry)
{
    // Accepts the identifier with or without its suffix: "firefox-esr" and "firefox-esr.desktop"
    // both lead to the same file.
    const QString id = entry.endsWith(QLatin1String(".desktop")) ? entry : entry + QStringLiteral(".desktop");
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // Desktop entry files may hold further groups, such as actions with names of their own, so a
    // name counts only inside the main group. Localised lines such as "Name[de]=" do not match the
    // prefix "Name=", so the untranslated name is returned.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Name=")))
            return line.mid(5).trimmed();
    }
    return QString();
}

// The desktop entry the desktop's lists of default applications give for http addresses.
QString defaultHttpHandlerFromMimeApps()
{
    // The user's configuration is searched before the application directories, and the first list
    // that yields a handler wins. Files that are absent or cannot be opened are passed over.
    QStringList lists;
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    lists << configHome + QStringLiteral("/mimeapps.list");
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString &list : lists) {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inDefaults = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inDefaults = line == QLatin1String("[Default Applications]");
            } else if (inDefaults && line.startsWith(QLatin1String("x-scheme-handler/http="))) {
                // The prefix is 22 characters long, and its final "=" keeps the https line from
                // matching. A value of "firefox.desktop;chromium.desktop;" yields
                // "firefox.desktop"; an empty value yields an empty string, and the search goes
                // on.
                const QString first = line.mid(22).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
                if (!first.isEmpty())
                    return first;
            }
        }
    }
    return QString();
}

}  // namespace

// The watcher's state is kept as a plain pointer that is not owned here, so it has to outlive the
// controller. Null is allowed and reads as neither running nor a login item.
PrefsWindowController::PrefsWindowController(const VigilorState *vigilor)
    : vigilor_(vigilor)
{
    // The callback captures this and stays registered until the destructor removes it. It may run
    // before the window has been built; the status method then finds no label and does nothing.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, [this](const platform::Notification &) { vigilorStatusMayHaveChanged(); },
        QString::fromLatin1(kVigilorStatusMayHaveChanged));
}

PrefsWindowController::~PrefsWindowController()
{
    // Both the observer and the registered undo actions hold a bare pointer to this controller.
    // Leaving either behind would let a later notification or undo call into a destroyed object.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (KxUndoManager *undo = undoManager())
        undo->removeAllActionsWithTarget(this);
}

void PrefsWindowController::showWindow()
{
    // This has to be asked before window() is called, since that call is what brings the window
    // into being. A new window has just read its data in buildPanes and awakeFromNib, so only one
    // that existed before needs refreshing.
    const bool made = isWindowLoaded();
    window();
    if (made) {
        model_->reload();
        prefixesKit_->setArray(storedIgnoredPrefixes());
        vigilorStatusMayHaveChanged();
    }
    orderFrontPrefsPanel();
}

QString PrefsWindowController::toolTipForIdentifier(const QString &identifier) const
{
    // The key is the pane identifier plus a suffix: "prefsGeneral" looks up "prefsGeneralToolTip".
    return KxLocalizedString(identifier + QStringLiteral("ToolTip"));
}

KxUndoManager *PrefsWindowController::undoManager() const
{
    // Null when no application controller is installed. Callers test for it, and removal then
    // still works but cannot be undone.
    KxAppController *app = KxAppController::applicationDelegate();
    return app ? app->undoManager() : nullptr;
}

// ---- Building ------------------------------------------------------------------------------------

QTableView *PrefsWindowController::makeTable(const QStringList &keys)
{
    // Expects model_ to be set already. The view is made without a parent; adding it to a pane's
    // layout later gives it one, and with that an owner.
    auto *view = new QTableView();
    auto *choiceHeader = new ChoiceHeaderView(view);
    view->setHorizontalHeader(choiceHeader);
    // Every pane's view shows the same model, so a change made in one pane appears in the others
    // without copying.
    view->setModel(model_);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    view->verticalHeader()->hide();
    view->setWordWrap(false);
    view->horizontalHeader()->setStretchLastSection(true);
    for (int c = 0; c < model_->columnCount(); ++c)
        view->setColumnHidden(c, !keys.contains(BrowfilesTableModel::columns()[size_t(c)].key));
    // Columns in the order given.
    QHeaderView *header = view->horizontalHeader();
    // Going left to right, each step moves one column into visual position i and leaves positions
    // 0 to i-1 as they are, because the column comes from further right. This holds as long as the
    // keys are distinct. Unknown keys are skipped.
    for (int i = 0; i < keys.size(); ++i) {
        const int logical = BrowfilesTableModel::columnOfKey(keys.at(i));
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), i);
    }
    // The radio columns: three buttons each, in slots of the given widths.
    struct RadioColumn {
        const char *key;
        double widths[3];
    };
    // These widths are minimums in pixels, one for each button. The loop below widens a slot when
    // its translated name needs more room.
    static const RadioColumn radios[] = {{"defaultSortSetting", {60, 60, 108}},
                                         {"browserVisit", {55, 80, 93}},
                                         {"sortBy", {90, 90, 90}},
                                         {"sortFoldersAt", {90, 90, 90}}};
    // Every other column is at least as wide as its heading.
    QList<int> radioColumns;
    const QFontMetrics headingMetrics(header->font());
    for (const RadioColumn &r : radios) {
        const int column = BrowfilesTableModel::columnOfKey(QString::fromLatin1(r.key));
        if (!keys.contains(QString::fromLatin1(r.key)))
            continue;
        // Each slot is wide enough for its choice's name, which stands right above it.
        const QStringList names =
            model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().split(QStringLiteral("  |  "));
        // One cell supplies the widths for both the button delegate and the heading. They must
        // agree, or the names would no longer stand above their buttons. With a minimum of 60, a
        // name 70 pixels wide makes its slot 86, while one of 40 leaves it at 60. A missing name
        // counts as empty and gets the minimum.
        KxRadioButtonCell cell(view->style());
        cell.setNumberOfButtons(3);
        for (int i = 0; i < 3; ++i)
            cell.setWidthForSegment(std::max(r.widths[i], double(headingMetrics.horizontalAdvance(names.value(i)) + 16)), i);
        auto *delegate = new KxRadioButtonDelegate(cell, view);
        view->setItemDelegateForColumn(column, delegate);
        choiceHeader->setChoices(column, names, cell.widths());
        double total = 0;
        for (double w : cell.widths())
            total += w;
        // Rounded up with 4 pixels to spare, so the last slot is not cut off: slots of 60, 60 and
        // 108 make a column of 232.
        view->setColumnWidth(column, int(std::ceil(total)) + 4);
        radioColumns << column;
    }
    const int expansion = BrowfilesTableModel::columnOfKey(QStringLiteral("defaultExpansion"));
    if (keys.contains(QStringLiteral("defaultExpansion")))
        view->setItemDelegateForColumn(expansion, new ExpansionDelegate(view));
    view->setColumnWidth(BrowfilesTableModel::columnOfKey(QStringLiteral("identifier")), 190);
    // Widths set so far are only ever raised here, so the identifier column stays at 190 or more.
    // Radio columns are left out because their width was already worked out from the slots, not
    // from the joined heading.
    for (const QString &key : keys) {
        const int column = BrowfilesTableModel::columnOfKey(key);
        if (column >= 0 && !radioColumns.contains(column))
            view->setColumnWidth(column, std::max(view->columnWidth(column), header->sectionSizeHint(column) + 8));
    }
    return view;
}

void PrefsWindowController::buildPanes()
{
    // Must come before any makeTable call, which reads the model's column count and headings. The
    // controller is the model's parent and deletes it.
    model_ = new BrowfilesTableModel(this);
    model_->reload();
    // Stacks the optional introduction above the table, which takes all spare height. The layout
    // is returned too, so a pane can append rows below or insert labels above the table.
    const auto page = [](QWidget *table, const QString &intro) {
        auto *w = new QWidget();
        auto *column = new QVBoxLayout(w);
        if (!intro.isEmpty())
            column->addWidget(plainLabel(intro, w));
        column->addWidget(table, 1);
        return std::pair<QWidget *, QVBoxLayout *>(w, column);
    };
    // A null entry stands for a stretch: {nullptr, help} pushes the help button to the right edge,
    // and {minus, plus, nullptr} keeps the two buttons at the left.
    const auto buttonRow = [](QVBoxLayout *column, std::initializer_list<QWidget *> widgets) {
        auto *row = new QHBoxLayout();
        for (QWidget *w : widgets) {
            if (w)
                row->addWidget(w);
            else
                row->addStretch(1);
        }
        column->addLayout(row);
    };
    // The identifier recorded here is the one table() searches for. awakeFromNib also measures
    // every recorded table, so a pane left out would not count towards the window's width.
    const auto add = [this](const char *id, QTableView *table) { tables_.emplace_back(QString::fromLatin1(id), table); };

    // Collections.
    {
        QTableView *t = makeTable({QStringLiteral("identifier"), QStringLiteral("browserv"), QStringLiteral("profile"),
                                   QStringLiteral("filePath")});
        add("prefsBookmarksDocuments", t);
        auto [w, column] = page(t, toolTipForIdentifier(QStringLiteral("prefsBookmarksDocuments")));
        auto *minus = new QToolButton(w);
        minus->setText(QStringLiteral("\u2212"));
        minus->setToolTip(KxLocalizedString(QStringLiteral("delete%0"), "@", L("bookmarksDocument")));
        auto *plus = new QToolButton(w);
        plus->setText(QStringLiteral("+"));
        connect(minus, &QToolButton::clicked, this, [this] { removeSelectedBrowfiles(); });
        // The plus button adds nothing itself; it opens a message explaining how a collection is
        // added.
        connect(plus, &QToolButton::clicked, this, [this] { addBookmarksDocument(); });
        buttonRow(column, {minus, plus, nullptr});
        addPane(QStringLiteral("prefsBookmarksDocuments"), QStringLiteral("prefsBookmarksDocuments"), w);
    }
    // General.
    {
        QTableView *t = makeTable({QStringLiteral("identifier"), QStringLiteral("defaultSortSetting")});
        add("prefsGeneral", t);
        auto [w, column] = page(t, L("defaultSettingForFolders") + kEllipsis);
        // The Google exchange logs another account out without asking when this is on.
        auto *logout = new QCheckBox(L("logOutDontAskGoogle"), w);
        logout->setObjectName(QStringLiteral("labelLogoutGoogleDontAsk"));
        // The stored state is set before the signal is connected, so building the pane does not
        // write the setting back.
        logout->setChecked(platform::UserDefaults::standard().boolForKey(QStringLiteral("logoutGoogleDontAsk")));
        connect(logout, &QCheckBox::toggled, this, [](bool on) {
            platform::UserDefaults::standard().setBool(on, QStringLiteral("logoutGoogleDontAsk"));
        });
        column->addWidget(logout);
        addPane(QStringLiteral("prefsGeneral"), QStringLiteral("prefsGeneral"), w);
    }
    // Open.
    {
        QTableView *t = makeTable({QStringLiteral("identifier"), QStringLiteral("openOnLaunch"),
                                   QStringLiteral("sortOnLaunch"), QStringLiteral("analyzeOnLaunch")});
        add("prefsOpen", t);
        auto [w, column] = page(t, L("afterLaunch"));
        buttonRow(column, {nullptr, helpButton(w, [this] { helpDoUponLaunch(); })});
        addPane(QStringLiteral("prefsOpen"), QStringLiteral("prefsOpen"), w);
    }
    // View.
    {
        QTableView *t = makeTable(
            {QStringLiteral("identifier"), QStringLiteral("defaultExpansion"), QStringLiteral("browserVisit")});
        add("prefsView", t);
        auto [w, column] = page(t, L("browserVisit"));
        // Left empty here; awakeFromNib puts in a placeholder and later the browser's name.
        browserVisitDefault_ = plainLabel(QString(), w);
        column->addWidget(browserVisitDefault_);
        buttonRow(column, {nullptr, helpButton(w, [this] { helpBrowserVisit(); })});
        addPane(QStringLiteral("prefsView"), QStringLiteral("prefsView"), w);
    }
    // Sorting order, with the ignored prefixes.
    {
        QTableView *t = makeTable({QStringLiteral("identifier"), QStringLiteral("sortBy"),
                                   QStringLiteral("sortFoldersAt"), QStringLiteral("filterIgnoredPrefixes")});
        add("prefsSortingOrder", t);
        auto [w, column] = page(t, QStringLiteral("%1%2    %3%2").arg(L("sortBookmarksBy"), kEllipsis,
                                                                       L("withinEachFolderSortMixedOrSep")));
        // The checkbox wording is composed first because the description below quotes it as one of
        // its arguments.
        const QString checkbox = formatted("commonPrefixesCheckbox", {L("commonPrefixes")});
        prefixesKit_ = new KxTableKit(w);
        prefixesKit_->setObjectName(QStringLiteral("ignoredPrefixes"));
        prefixesKit_->setColumns(ignoredPrefixesColumns());
        prefixesKit_->setTopText(formatted("commonPrefixesDescription",
                                           {L("commonPrefixes"), L("bookmarksDocuments"), checkbox, L("sortingOrder")}),
                                 Value(QuendleIgnoredPrefix().string()), std::make_unique<IgnoredPrefixesStore>());
        // The same read is repeated by showWindow when the window is shown again, to pick up
        // changes made elsewhere.
        prefixesKit_->setArray(storedIgnoredPrefixes());
        prefixesKit_->table()->setMaximumHeight(140);
        prefixesKit_->table()->setColumnWidth(0, 220);
        column->addWidget(prefixesKit_);
        buttonRow(column, {nullptr, helpButton(w, [this] { helpSortingOrder(); })});
        addPane(QStringLiteral("prefsSortingOrder"), QStringLiteral("prefsSortingOrder"), w);
    }
    // Translating.
    {
        QTableView *t = makeTable({QStringLiteral("identifier"), QStringLiteral("addParentNamesAsTags"),
                                   QStringLiteral("createFoldersFromTags"), QStringLiteral("makeBookmarksShared")});
        add("prefsTranslating", t);
        // The empty introduction makes page() add no label, so the composed sentence can be
        // inserted at position 0, above the table.
        auto [w, column] = page(t, QString());
        // The rule, a title of its own elsewhere, goes on after a comma here.
        QString rule = KxLocalizedString(QStringLiteral("sharedCopyingTo%0"), "@", L("server"));
        // Lowering the first letter needs a first character, so an empty translation is left
        // alone.
        if (!rule.isEmpty())
            rule[0] = rule.at(0).toLower();
        column->insertWidget(0, plainLabel(KxLocalizedString(QStringLiteral("whenMovingOrCopying,%0"), "@", rule), w));
        // The legend shows the boxes themselves: ticked, empty and half.
        auto *legend = new QHBoxLayout();
        legend->addWidget(new QLabel(L("legend") + QLatin1Char(':'), w));
        const std::pair<Qt::CheckState, const char *> states[] = {
            {Qt::Checked, "yes"}, {Qt::Unchecked, "no"}, {Qt::PartiallyChecked, "ask"}};
        for (const auto &[state, key] : states) {
            auto *box = new QCheckBox(L(key), w);
            box->setObjectName(QStringLiteral("legend_%1").arg(QLatin1String(key)));
            // Without tristate a checkbox cannot take part in a partly checked state properly,
            // which the "ask" box has to show.
            box->setTristate(true);
            box->setCheckState(state);
            // Refusing focus and mouse events turns the boxes into mere pictures of the states.
            // Disabling them instead would grey them out, and they would no longer look like the
            // boxes in the table.
            box->setFocusPolicy(Qt::NoFocus);
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            legend->addWidget(box);
        }
        legend->addStretch(1);
        column->addLayout(legend);
        column->addWidget(plainLabel(L("ask_tooltip"), w));
        buttonRow(column, {nullptr, helpButton(w, [this] { helpBookmarkOrg(); })});
        addPane(QStringLiteral("prefsTranslating"), QStringLiteral("prefsTranslating"), w);
    }
    // The watcher.
    {
        QTableView *t = makeTable({QStringLiteral("identifier"), QStringLiteral("watchFile"), QStringLiteral("watchQuit"),
                                   QStringLiteral("watchLogin"), QStringLiteral("sortRoot"), QStringLiteral("barkAfterSort"),
                                   QStringLiteral("showDupesIfAny"), QStringLiteral("ignoreDupesInDifferentCollections")});
        add("prefsVigilor", t);
        auto [w, column] = page(t, L("vigilorDefinition"));
        // Position 1 lies between the introduction at 0 and the table, so this note appears above
        // the table.
        column->insertWidget(1, plainLabel(QStringLiteral("%1.  %2").arg(formatted("addOrChangeMinutes", {3}),
                                                                          L("caminoFirefoxDisclaimer")),
                                           w));
        // Created empty; vigilorStatusMayHaveChanged fills it, first from awakeFromNib and then on
        // each notification.
        vigilorStatus_ = plainLabel(QString(), w);
        vigilorStatus_->setObjectName(QStringLiteral("vigilorStatus"));
        QPalette blue = vigilorStatus_->palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 220));
        vigilorStatus_->setPalette(blue);
        column->addWidget(vigilorStatus_);
        auto *bark = new QPushButton(L("demo") + QStringLiteral(": ") + L("bark"), w);
        connect(bark, &QPushButton::clicked, this, [this] { demoBark(); });
        auto *dupes = new QPushButton(L("demo") + QStringLiteral(": ") + L("showDupesIfAny"), w);
        connect(dupes, &QPushButton::clicked, this, [this] { demoShowDupes(); });
        buttonRow(column, {bark, dupes, nullptr,
                           helpButton(w, [this] { helpAllowingDupes(); }, L("allowingDupesHelp")),
                           helpButton(w, [this] { helpVigilor(); })});
        addPane(QStringLiteral("prefsVigilor"), QStringLiteral("prefsVigilor"), w);
    }
}

void PrefsWindowController::awakeFromNib()
{
    // A saved frame string means the window already has a remembered place. Only without one is it
    // centred further down.
    const bool placed = platform::UserDefaults::standard().objectForKey(QStringLiteral("NSWindow Frame PrefsWindow")).isString();
    KxPrefsWindowController::awakeFromNib();
    // Wide enough for the widest pane's columns, never larger than the screen, and on it.
    QMainWindow *w = window();
    const QRect screen = w->screen() ? w->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    int widest = 980;
    for (const auto &[id, table] : tables_) {
        // Adds up the frame on both sides and the visible columns. The row header is hidden by
        // makeTable and so normally adds nothing.
        int columns = 2 * table->frameWidth() + (table->verticalHeader()->isVisible() ? table->verticalHeader()->width() : 0);
        for (int i = 0; i < table->horizontalHeader()->count(); ++i)
            if (!table->isColumnHidden(i))
                columns += table->columnWidth(i);
        // The page's margins on both sides.
        widest = std::max(widest, columns + 2 * w->style()->pixelMetric(QStyle::PM_LayoutLeftMargin) + 8);
    }
    // The screen limit is applied last, so it wins over the wanted size. If the widest pane needs
    // 1100 pixels, a screen 1280 wide gives 1100, but one 1024 wide gives 984. The height is at
    // least 560 unless the screen less 60 is smaller.
    w->resize(std::min(std::max(w->width(), widest), screen.width() - 40),
              std::min(std::max(w->height(), 560), screen.height() - 60));
    // Done after resizing, because the centre depends on the final size. A window of 1100 by 560
    // on a screen area of 1280 by 800 lands at 89, 119.
    if (!placed)
        w->move(screen.center() - QPoint(w->width() / 2, w->height() / 2));
    vigilorStatusMayHaveChanged();
    // Finding the default browser may start a program: the label is filled once the window
    // shows.
    browserVisitDefault_->setText(QStringLiteral("%1 (%2)").arg(L("browserVisitDefault"), kEllipsis));
    // A zero timeout runs once control is back in the event loop. With this as context object the
    // call is dropped if the controller goes away first.
    QTimer::singleShot(0, this, [this] {
        if (browserVisitDefault_)
            browserVisitDefault_->setText(labelBrowserVisitDefault());
    });
}

QTableView *PrefsWindowController::table(const QString &paneIdentifier) const
{
    // Searches by pane identifier and returns null for an unknown one, which callers have to test.
    for (const auto &[id, view] : tables_)
        if (id == paneIdentifier)
            return view;
    return nullptr;
}

// ---- Texts ---------------------------------------------------------------------------------------

QString PrefsWindowController::vigilorStatusText(bool running, bool loginItem)
{
    // Every case contains a line break, so the label keeps the height of two lines and the pane
    // does not shift as the status changes. When only the login item is reported, its text moves
    // up to the first line.
    const QString name = L("080_vigilor");
    const QString runningText = running ? formatted("browserIsRunning", {name}) : QString();
    const QString loginText = loginItem ? formatted("logInAppIs", {name}) : QString();
    if (runningText.isEmpty())
        return loginText + QLatin1Char('\n');
    return runningText + QLatin1Char('\n') + loginText;
}

QString PrefsWindowController::vigilorStatus() const
{
    if (!vigilor_)
        return vigilorStatusText(false, false);
    return vigilorStatusText(vigilor_->isRunning(), vigilor_->isALoginItem());
}

void PrefsWindowController::vigilorStatusMayHaveChanged()
{
    // The label does not exist until the panes are built, and a notification can arrive before
    // that.
    if (vigilorStatus_)
        vigilorStatus_->setText(vigilorStatus());
}

QString PrefsWindowController::defaultBrowserName()
{
    // Tries the desktop's own lists first and the framework's lookup second. The identifier found
    // is then turned into a readable name; if its entry has none, the identifier is shown without
    // the 8 characters of ".desktop", so "foo.desktop" becomes "foo".
    QString entry = defaultHttpHandlerFromMimeApps();
    if (entry.isEmpty())
        entry = KxDefaultWebBrowserBundleIdentifier();
    if (entry.isEmpty())
        return QString();
    const QString name = desktopEntryName(entry);
    if (!name.isEmpty())
        return name;
    return entry.endsWith(QLatin1String(".desktop")) ? entry.chopped(8) : entry;
}

QString PrefsWindowController::labelBrowserVisitDefault()
{
    QString name = defaultBrowserName();
    if (name.isEmpty())
        name = L("unknown");
    return QStringLiteral("%1 (%2)").arg(L("browserVisitDefault"), KxLocalizedStringForKey(name));
}

// ---- Actions -------------------------------------------------------------------------------------

void PrefsWindowController::demoBark()
{
    // Silent when no application services are installed.
    if (BmAppControllerServices *app = BmAppControllerServices::installed())
        app->playSound(QStringLiteral("QuendleBark"));
}

void PrefsWindowController::demoShowDupes()
{
    // Shows a sample message with a fixed count of 3; no search for duplicates takes place.
    KxAlert::runModalDialogTitle(QString(), formatted("foundDupesTodayPlural", {3}));
}

void PrefsWindowController::addBookmarksDocument()
{
    // The string of "@" marks has one for each argument, matching %0 to %3 in the key. Adding an
    // argument means extending both.
    KxAlert::runModalDialogTitle(QString(), KxLocalizedString(QStringLiteral("bookmarksDocumentsHowToAdd%0%1%2%3"),
                                                              "@@@@", L("preferences"), L("file"), L("accountMacMy"),
                                                              L("accountWebService")));
}

void PrefsWindowController::helpDoUponLaunch()
{
    KxAppOpenHelpPage(QStringLiteral("DoUponLaunch.html"));
}

void PrefsWindowController::helpBrowserVisit()
{
    KxAppOpenHelpPage(QStringLiteral("BrowserVisit.html"));
}

void PrefsWindowController::helpAllowingDupes()
{
    KxAppOpenHelpPage(QStringLiteral("AllowingDupes.html"));
}

void PrefsWindowController::helpBookmarkOrg()
{
    KxAppOpenHelpPage(QStringLiteral("BookmarkOrg.html"));
}

void PrefsWindowController::helpSortingOrder()
{
    KxAppOpenHelpPage(QStringLiteral("Sorting.html"));
}

void PrefsWindowController::helpVigilor()
{
    KxAppOpenHelpPage(QStringLiteral("Vigilor.html"));
}

void PrefsWindowController::removeSelectedBrowfiles()
{
    // Collects the records before removing any, because row numbers are only meaningful for the
    // model as it stands now. Rows without a record are skipped.
    QTableView *view = table(QStringLiteral("prefsBookmarksDocuments"));
    if (!view || !view->selectionModel())
        return;
    BrowfileList selected;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        if (const BrowfilePtr b = model_->browfileAt(index.row()))
            selected.push_back(b);
    KxUndoManager *undo = undoManager();
    // One undo step for each collection.
    const bool byEvent = undo && undo->groupsByEvent();
    if (undo)
        undo->setGroupsByEvent(false);
    for (const BrowfilePtr &b : selected) {
        if (undo)
            undo->beginUndoGrouping();
        // The controller goes along as the undo target, whose registerUndoDeleteBrowfileInfo files
        // the reverse action. That has to happen between the begin and end calls to land in this
        // collection's group.
        b->removeFromUserDefaultsUndoTarget(this);
        if (undo)
            undo->endUndoGrouping();
    }
    if (undo)
        undo->setGroupsByEvent(byEvent);
    // One reload after the loop is enough, since the records were gathered beforehand.
    model_->reload();
}

void PrefsWindowController::registerUndoDeleteBrowfileInfo(const Dict &info, const QString &actionName)
{
    KxUndoManager *undo = undoManager();
    if (!undo)
        return;
    // The settings are captured by value, so the action still holds them after the caller's
    // dictionary is gone. The controller is registered as target, which lets the destructor remove
    // the action.
    undo->registerUndoWithTarget(this, [this, info] { undoDeleteBrowfileInfo(info); });
    undo->setActionName(actionName);
}

void PrefsWindowController::undoDeleteBrowfileInfo(const Dict &info)
{
    const Value &identifier = info.value(QStringLiteral("BrowfileIdentifier"));
    const Value &entry = info.value(QStringLiteral("BrowfileDic"));
    // Checked before anything is written, so incomplete information leaves the registry as it was
    // and registers no redo.
    if (!identifier.isString() || entry.isNil()) {
        KxLog(3, "Nothing to put back in the collections");
        return;
    }
    // The registry is read afresh and only this one entry is inserted, so changes made to other
    // collections since the removal survive. An entry already stored under the same identifier is
    // replaced.
    Dict browfiles = Browfile::dicOfBrowfileDicsFromUserDefaults().dict();
    browfiles.insert(identifier.toString(), entry);
    Browfile::inUserDefaultsSetNewBrowfilesDic(browfiles);
    // Redo removes it again.
    if (KxUndoManager *undo = undoManager())
        undo->registerUndoWithTarget(this, [this, id = identifier.toString()] {
            // Only the identifier is captured, so the record is looked up again when redo runs.
            // Removing through the record passes this controller as undo target once more, which
            // lets undo and redo alternate. If no record is found, the entry is removed by
            // identifier alone.
            if (const BrowfilePtr b = Browfile::browfileWithIdentifier(id, false))
                b->removeFromUserDefaultsUndoTarget(this);
            else
                Browfile::removeFromUserDefaultsIdentifier(id);
            if (model_)
                model_->reload();
        });
    // The model exists only once the panes have been built, so the registry can be restored
    // without a window to refresh.
    if (model_)
        model_->reload();
}
