/*
 * Runs a search line edit with a menu of recent searches. Typing, pressing Return and picking a
 * recent text all end in searchRequested: typing goes through a zero-length timer, the other two
 * through sendAction, which cancels a waiting timer. Recent texts are read from the settings
 * whenever they are needed, so the fields share them without notifying each other. The find string
 * is one string in memory for the whole process and is not written to the settings.
 */
#include "app/windows/KxSearchField.h"

#include "app/windows/MenuItemTags.h"
#include "framework/KxLocalizedString.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

using platform::Array;
using platform::UserDefaults;
using platform::Value;

namespace {

QString &sharedFindString()
{
    // Made on first use and shared by the static accessors, independent of the life of a single
    // field.
    static QString text;
    return text;
}

// A magnifying glass drawn for the field's menu button.
QIcon magnifierIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.6));
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    p.drawLine(QPointF(9.5, 9.5), QPointF(13.5, 13.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 90, 90));
    p.drawPolygon(QPolygonF({QPointF(11, 3), QPointF(15, 3), QPointF(13, 5.5)}));
    return QIcon(pixmap);
}

}  // namespace

KxSearchField::KxSearchField(QWidget *parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    setPlaceholderText(KxLocalized("searchFor"));
    // Started by textEdited, which setText() does not emit; picking a recent search therefore
    // gives one search, not two.
    coalesce_ = new QTimer(this);
    coalesce_->setSingleShot(true);
    coalesce_->setInterval(0);
    connect(coalesce_, &QTimer::timeout, this, &KxSearchField::searchRequested);
    // Each key starts the timer again: keys waiting in the queue give one search.
    connect(this, &QLineEdit::textEdited, coalesce_, qOverload<>(&QTimer::start));
    connect(this, &QLineEdit::returnPressed, this, [this] {
        // Recorded before the action is sent, so a receiver that reads the recent searches already
        // finds this text.
        noteRecentSearch(text());
        sendAction();
    });
}

KxSearchField::~KxSearchField() = default;

void KxSearchField::sendAction()
{
    // Drops the search still waiting from typing; otherwise the same text would be searched twice.
    coalesce_->stop();
    emit searchRequested();
}

void KxSearchField::awaken()
{
    // A second call must not add another menu and another button.
    if (menu_)
        return;
    menu_ = new QMenu(QStringLiteral("Search Menu"), this);
    connect(menu_, &QMenu::aboutToShow, this, &KxSearchField::rebuildMenu);
    QAction *button = addAction(magnifierIcon(), QLineEdit::LeadingPosition);
    button->setObjectName(QStringLiteral("recentSearchesButton"));
    connect(button, &QAction::triggered, this, [this] {
        rebuildMenu();
        menu_->popup(mapToGlobal(QPoint(0, height())));
    });
    rebuildMenu();
}

QMenu *KxSearchField::recentsMenu()
{
    if (menu_)
        rebuildMenu();
    return menu_;
}

void KxSearchField::rebuildMenu()
{
    menu_->clear();
    const QString recent =
        KxLocalizedString(QStringLiteral("recent%0"), "@", KxLocalizedString(QStringLiteral("searches")));
    const QStringList recents = recentSearches();
    // The tag in the action's data identifies an item by its role, whatever its translated title.
    const auto tagged = [this](const QString &title, int tag) {
        QAction *a = menu_->addAction(title);
        a->setData(tag);
        return a;
    };
    // With nothing to list, the menu holds one disabled line and no Clear item.
    if (recents.isEmpty()) {
        tagged(KxLocalizedString(QStringLiteral("no%0"), "@", recent), kNoRecentsTag)->setEnabled(false);
        return;
    }
    tagged(recent, kRecentsTitleTag)->setEnabled(false);
    for (const QString &text : recents) {
        // A search text is shown as it is: an ampersand is no keyboard mnemonic.
        QAction *a = tagged(menuTitleForName(text), kRecentsTag);
        // The text is captured by value because the list it comes from ends with this function.
        // Recording it changes the settings but not this menu, which is rebuilt the next time it
        // opens.
        connect(a, &QAction::triggered, this, [this, text] {
            setText(text);
            noteRecentSearch(text);
            sendAction();
        });
    }
    // The separator shares the title's tag, so a search for kRecentsTitleTag matches both.
    menu_->addSeparator()->setData(kRecentsTitleTag);
    QAction *clear =
        tagged(KxLocalizedString(QStringLiteral("clearSomething%0"), "@", recent), kClearRecentsTag);
    connect(clear, &QAction::triggered, this, [] { clearRecentSearches(); });
}

QStringList KxSearchField::recentSearches()
{
    QStringList out;
    // The stored array may hold entries of other types, empty texts or repeats; these are passed
    // over. Of equal texts the first one stays, which is the newest.
    for (const Value &v : UserDefaults::standard().arrayForKey(QString::fromLatin1(kRecentSearchesKey)))
        if (v.isString() && !v.toString().isEmpty() && !out.contains(v.toString()))
            out.append(v.toString());
    while (out.size() > kMaximumRecents)
        out.removeLast();
    return out;
}

void KxSearchField::noteRecentSearch(const QString &text)
{
    if (text.isEmpty())
        return;
    QStringList recents = recentSearches();
    // Removing the text before putting it in front keeps it unique: noting a in b, a, c gives a,
    // b, c. When 40 texts are stored, a new one pushes out the oldest.
    recents.removeAll(text);
    recents.prepend(text);
    while (recents.size() > kMaximumRecents)
        recents.removeLast();
    Array array;
    for (const QString &s : recents)
        array.push_back(Value(s));
    UserDefaults::standard().setObject(Value(array), QString::fromLatin1(kRecentSearchesKey));
}

void KxSearchField::clearRecentSearches()
{
    UserDefaults::standard().removeObject(QString::fromLatin1(kRecentSearchesKey));
}

QString KxSearchField::findString()
{
    return sharedFindString();
}

void KxSearchField::setFindString(const QString &text)
{
    sharedFindString() = text;
}
