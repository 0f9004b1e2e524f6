/*
 * Reads a window's widget tree and answers a list of text lines, one for each fault of look it
 * finds; an empty list means none was found. problemsOf drives it in three passes: the texts and
 * sizes of the visible widgets, then controls against the window's edge, then sibling controls
 * against each other. The texts go through checkText, those of tables and trees by way of
 * checkCells, and the helpers append to the one list the caller hands them. Sizes are compared
 * with a pixel or two of slack.
 */
#pragma once

// What a window must never show, read from its widgets: a text that is a key of the strings
// table or a collection's bare number, a label or button whose text does not fit its width (a
// column heading too), two controls on top of each other, a check box nobody can name, a
// scroll bar with nothing to scroll, a control that reaches past the window's edge.

#include "platform/StringsTable.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace windowlook {

// The keys of the English strings table whose text is not the key itself: such a key on show
// is a text that was never looked up.
inline const QSet<QString> &rawKeys()
{
    // Built at the first call and kept for the rest of the process, so the table is read from the
    // source tree just once.
    static const QSet<QString> keys = [] {
        QSet<QString> out;
        const platform::StringsTable table = platform::StringsTable::fromData(testsupport::readFile(
            testsupport::sourceDir() + QStringLiteral("/resources/share/Quendle/en.lproj/Localizable.strings")));
        // An entry whose text equals its key looks the same looked up or not, so it proves
        // nothing; keys of three characters or fewer are left out too.
        for (auto it = table.entries().cbegin(); it != table.entries().cend(); ++it)
            if (it.value() != it.key() && it.key().size() > 3)
                out.insert(it.key());
        return out;
    }();
    return keys;
}

// Turns a text as set on a widget into the text as drawn. The doubled marker is parked as \x01
// first, so that removing the single ones cannot eat it: "Save && &Quit" becomes "Save \x01
// &Quit", then "Save \x01 Quit", then "Save & Quit".
inline QString shownText(QString text)
{
    // A mnemonic's marker is not shown.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Appends a line for each rule the text breaks, so one text can give more than one; a text that is
// blank after trimming breaks none.
inline void checkText(const QString &where, const QString &text, QStringList &problems)
{
    // Exactly five digits, with blanks around them allowed: "10234" is reported, "1023" and "10234
    // items" are not.
    static const QRegularExpression bareNumber(QStringLiteral("^\\s*\\d{5}\\s*$"));
    // A key reads like one: no space, and a capital, digit or sign inside ("prefsGeneral",
    // "080_sort", "found%0"); a plain word that is also a key ("contains") may be English.
    static const QRegularExpression keyLike(QStringLiteral("^[a-z][A-Za-z0-9_%#.:]*[A-Z0-9_%#][A-Za-z0-9_%#.:]*$"));
    const QString t = shownText(text).trimmed();
    if (t.isEmpty())
        return;
    // Both tests must hold. "contains" may be in the table, but it has no capital, digit or sign
    // after its first letter and so passes as a word.
    if (rawKeys().contains(t) && keyLike.match(t).hasMatch())
        problems << QStringLiteral("%1 shows the key \"%2\"").arg(where, t);
    if (bareNumber.match(t).hasMatch())
        problems << QStringLiteral("%1 shows a bare collection number \"%2\"").arg(where, t);
    if (t.contains(QStringLiteral("com.apple.")))
        problems << QStringLiteral("%1 shows an identifier \"%2\"").arg(where, t);
}

// The object name, or the class name for a widget that has none, so that a problem line still says
// what kind of widget it is about.
inline QString nameOf(const QWidget *w)
{
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return name;
}

// Line breaks split the text first, because the advance of the whole string would add up all its
// lines; an empty text gives 0.
inline int widestLine(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// The controls whose places must not overlap.
inline bool isControl(const QWidget *w)
{
    // The casts accept subclasses too: check boxes and radio buttons count as QAbstractButton,
    // scroll bars as QAbstractSlider, tables and headers as QAbstractItemView. Plain container
    // widgets do not count, so they may lie under other widgets.
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLabel *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QAbstractItemView *>(w)
        || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QGroupBox *>(w);
}

// The texts of the cells of a table or outline that are in sight.
inline void checkCells(const QString &where, const QAbstractItemView *view, QStringList &problems)
{
    const QAbstractItemModel *model = view->model();
    if (!model)
        return;
    // visualRect answers in viewport coordinates, so the viewport's own rectangle is what it is
    // compared with.
    const QRect sight = view->viewport()->rect();
    const auto *tree = qobject_cast<const QTreeView *>(view);
    // One count for the whole walk, nested levels included, which bounds the time spent on a large
    // model. It is tested before each row, so a row once begun is finished: from 1999, a row of
    // three columns ends at 2002.
    int looked = 0;
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent) && looked < 2000; ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex cell = model->index(row, column, parent);
                ++looked;
                // Cells scrolled out of sight are skipped but have already been counted against
                // the limit.
                if (!view->visualRect(cell).intersects(sight))
                    continue;
                checkText(QStringLiteral("%1 row %2 column %3").arg(where).arg(row).arg(column),
                          model->data(cell, Qt::DisplayRole).toString(), problems);
            }
            // Children hang on the row's first column. Only a tree descends, and only into
            // expanded rows, as the children of a collapsed one are not on show.
            const QModelIndex first = model->index(row, 0, parent);
            if (tree && tree->isExpanded(first))
                walk(first);
        }
    };
    // Starts at the view's root, not the model's, since a view may show just one branch of its
    // model.
    walk(view->rootIndex());
}

// Every problem of a shown window, one line each.
inline QStringList problemsOf(QWidget *window)
{
    QStringList problems;
    checkText(QStringLiteral("the window's title"), window->windowTitle(), problems);
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : std::as_const(widgets)) {
        // Visibility is asked relative to the window, so the answer does not depend on the window
        // itself being on screen.
        if (!w->isVisibleTo(window) || w->width() <= 0)
            continue;
        const QString where = nameOf(w);
        const QFontMetrics fm(w->font());
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // A label with a picture or without text has nothing to measure.
            if (!label->pixmap().isNull() || label->text().isEmpty())
                continue;
            // The width of rich text cannot be taken from its markup, so such a label is checked
            // for keys and numbers but not for fit.
            const QString text = label->textFormat() == Qt::RichText ? QString() : label->text();
            checkText(where, label->text(), problems);
            if (text.isEmpty())
                continue;
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
            // A wrapped label keeps its width and grows downwards, so its height is what can run
            // short.
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height() + 2)
                    problems << QStringLiteral("%1 is cut: \"%2\" needs %3 px of height, has %4")
                                    .arg(where, text.left(60))
                                    .arg(label->heightForWidth(label->width()))
                                    .arg(label->height());
            } else if (widestLine(fm, shownText(text)) > room.width() + 1) {
                problems << QStringLiteral("%1 is cut: \"%2\" needs %3 px, has %4")
                                .arg(where, text.left(60))
                                .arg(widestLine(fm, shownText(text)))
                                .arg(room.width());
            }
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            checkText(where, button->text(), problems);
            // An empty title is accepted when an accessible name stands in for it, as for a box
            // whose caption is a separate label.
            if (auto *box = qobject_cast<QCheckBox *>(w); box && box->text().isEmpty() && box->accessibleName().isEmpty())
                problems << QStringLiteral("%1 is a check box without a title or an accessible name").arg(where);
            // A push button's own text (a flat one draws it without a frame); a box or radio its
            // indicator too.
            const int needed = qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w)
                                   ? widestLine(fm, shownText(button->text()))
                                   : button->sizeHint().width();
            // One pixel of slack: a text of 81 px passes in a button of 80, one of 82 is reported.
            // A button with only an icon is not measured.
            if (!button->text().isEmpty() && needed > button->width() + 1)
                problems << QStringLiteral("%1 is cut: \"%2\" needs %3 px, has %4")
                                .arg(where, shownText(button->text()))
                                .arg(needed)
                                .arg(button->width());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            checkText(where, group->title(), problems);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            checkText(where, combo->currentText(), problems);
            // An editable box can scroll its text, and the policy named here lets a box be
            // narrower than its entries, so neither counts as cut.
            if (!combo->isEditable() && combo->minimumSizeHint().width() > combo->width() + 1
                && combo->sizeAdjustPolicy() != QComboBox::AdjustToMinimumContentsLengthWithIcon)
                problems << QStringLiteral("%1 is cut: \"%2\"").arg(where, combo->currentText());
        } else if (auto *view = qobject_cast<QAbstractItemView *>(w); view && !qobject_cast<QHeaderView *>(w)) {
            // A header is an item view as well; the condition above keeps it out so that it
            // reaches its own branch at the end of the chain.
            checkCells(where, view, problems);
        } else if (auto *bar = qobject_cast<QScrollBar *>(w)) {
            // Climbs to the scroll area that owns the bar, because its name tells more than the
            // bar's; a bar outside such an area is reported under its own name.
            const QWidget *area = bar;
            while (area && !qobject_cast<const QAbstractScrollArea *>(area))
                area = area->parentWidget();
            if (bar->maximum() == bar->minimum())
                problems << QStringLiteral("%1 shows a scroll bar with nothing to scroll").arg(nameOf(area ? area : bar));
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                checkText(where, tabs->tabText(i), problems);
        } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
            if (!header->model() || header->orientation() != Qt::Horizontal)
                continue;
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i))
                    continue;
                const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
                checkText(where, text, problems);
                // The style works out the section's size from the option, so its margins around
                // the text are included, which a bare font measurement would miss.
                QStyleOptionHeader option;
                option.initFrom(header);
                option.text = text;
                option.section = i;
                const int needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
                if (needed > header->sectionSize(i) + 1)
                    problems << QStringLiteral("%1 heading %2 is cut: \"%3\" needs %4 px, has %5")
                                    .arg(where)
                                    .arg(i)
                                    .arg(text.left(60))
                                    .arg(needed)
                                    .arg(header->sectionSize(i));
            }
        }
    }
    // A control outside any scrolled area lies within the window.
    for (QWidget *w : std::as_const(widgets)) {
        if (!w->isVisibleTo(window) || !isControl(w) || w->width() <= 0 || w->height() <= 0)
            continue;
        // The search starts at the parent, so a list or text field is not excused by being a
        // scroll area itself; only what lies inside one may reach out of sight.
        bool scrolled = false;
        for (const QWidget *up = w->parentWidget(); up && up != window && !scrolled; up = up->parentWidget())
            scrolled = qobject_cast<const QAbstractScrollArea *>(up) != nullptr;
        const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
        // Shrinking the place by a pixel on each side forgives an overshoot of one. In a window
        // 400 px wide, a control 100 px wide passes at x 301 and is reported at x 302.
        if (!scrolled && !window->rect().contains(place.adjusted(1, 1, -1, -1)))
            problems << QStringLiteral("%1 reaches past the window's edge").arg(nameOf(w));
    }
    // Controls side by side in one parent do not overlap.
    QList<QWidget *> parents = widgets;
    // findChildren leaves out the window itself, and without it the controls placed directly in
    // the window would not be compared.
    parents.prepend(window);
    for (QWidget *parent : std::as_const(parents)) {
        if (!parent->isVisibleTo(window) && parent != window)
            continue;
        QList<QWidget *> controls;
        // Only direct children are compared, so a group box does not overlap its own contents. A
        // child that is a window has its geometry in screen coordinates and is left out.
        for (QObject *child : parent->children())
            if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow() && w->isVisibleTo(window) && isControl(w)
                                                          && w->width() > 0 && w->height() > 0)
                controls << w;
        for (int i = 0; i < controls.size(); ++i)
            for (int j = i + 1; j < controls.size(); ++j) {
                // Each side gives up a pixel, so neighbours may share two: next to a control
                // covering x 0 to 99, one starting at 98 passes and one at 97 is reported.
                const QRect a = controls[i]->geometry().adjusted(1, 1, -1, -1);
                const QRect b = controls[j]->geometry().adjusted(1, 1, -1, -1);
                if (a.intersects(b))
                    problems << QStringLiteral("%1 and %2 overlap").arg(nameOf(controls[i]), nameOf(controls[j]));
            }
    }
    // Unnamed widgets of one class share a name, so the same line can come up repeatedly; it is
    // kept once, at its first place.
    problems.removeDuplicates();
    return problems;
}

}  // namespace windowlook
