/*
 * Adds shortcuts to the buttons of one window and shows the keys in their titles while Ctrl is
 * held. addButton records each button and titles it for the current state; the event filter then
 * switches showing_ and retitles the recorded buttons when that state changes. The filter always
 * returns false, so every event goes on to its receiver.
 */
#include "app/windows/CommandKeyTitles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

CommandKeyTitles::CommandKeyTitles(QWidget *window) : QObject(window), window_(window)
{
    // Key events go to the focus widget first: the application's filter sees them all and
    // keeps those of this window.
    qApp->installEventFilter(this);
}

QString CommandKeyTitles::titleWithKey(const QString &title, const QKeySequence &key)
{
    return QStringLiteral("%1  %2").arg(title, key.toString(QKeySequence::NativeText));
}

void CommandKeyTitles::addButton(QAbstractButton *button, const QString &title, const QKeySequence &key,
                                 bool withOrWithoutAlt, bool showKey)
{
    showKey = showKey && !key.isEmpty();
    entries_.push_back(Entry{button, title, key, showKey});
    button->setText(showing_ && showKey ? titleWithKey(title, key) : title);
    if (key.isEmpty())
        return;
    const auto click = [b = QPointer<QAbstractButton>(button)] {
        // The shortcut belongs to the window and would fire for a hidden or disabled button too,
        // so the click tests for both.
        if (b && b->isEnabled() && b->isVisible())
            b->animateClick();
    };
    auto *shortcut = new QShortcut(key, window_, nullptr, nullptr, Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, button, click);
    // A single-stroke key without Alt gets a twin: Ctrl+S also answers to Ctrl+Alt+S. A key that
    // has Alt already gets none, since the twin would be the same key.
    if (withOrWithoutAlt && key.count() == 1) {
        const QKeyCombination combination = key[0];
        if (!(combination.keyboardModifiers() & Qt::AltModifier)) {
            auto *alt = new QShortcut(QKeySequence(QKeyCombination(combination.keyboardModifiers() | Qt::AltModifier,
                                                                   combination.key())),
                                      window_, nullptr, nullptr, Qt::WindowShortcut);
            connect(alt, &QShortcut::activated, button, click);
        }
    }
}

void CommandKeyTitles::showPlainTitles()
{
    showing_ = false;
    for (const Entry &e : entries_)
        if (e.button)
            e.button->setText(e.title);
}

void CommandKeyTitles::showKeyTitles()
{
    showing_ = true;
    for (const Entry &e : entries_)
        if (e.button)
            e.button->setText(e.showKey ? titleWithKey(e.title, e.key) : e.title);
}

bool CommandKeyTitles::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && window_ && widget->window() == window_) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // A press or release of Ctrl itself carries the modifiers from before it on some
            // platforms: the key tells what they are after it.
            bool held = key->modifiers() & Qt::ControlModifier;
            if (key->key() == Qt::Key_Control)
                held = type == QEvent::KeyPress;
            // Acting only on a change spares the titles from being rewritten at each key press or
            // auto-repeat while Ctrl stays down.
            if (held != showing_)
                held ? showKeyTitles() : showPlainTitles();
        }
    } else if (type == QEvent::WindowDeactivate && watched == window_ && showing_) {
        // If the window loses activation while Ctrl is down, the release may go elsewhere, and the
        // key titles would otherwise stay.
        showPlainTitles();
    }
    return false;
}
