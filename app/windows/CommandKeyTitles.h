#pragma once

// CommandKeyTitles: the buttons of a window whose titles show their keyboard equivalents
// while Ctrl (the command key here) is held, and their plain titles again once it is
// released. Each button is given its plain title and its equivalent; the window's key
// presses and releases switch all of them. The equivalents are made shortcuts of the
// window, some of them answering with or without Alt as well.
//
// Main thread only.

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QAbstractButton;
class QWidget;

class CommandKeyTitles : public QObject {
    Q_OBJECT
public:
    // Watches the key events of window (its own and those of its children).
    explicit CommandKeyTitles(QWidget *window);

    // The button shows title, and "title  <key>" while Ctrl is held; the key clicks it.
    // withOrWithoutAlt: the key answers with Alt held too. showKey: the held title names the
    // key (buttons whose equivalent is not worth showing keep their title). An empty key
    // gives a button whose title never changes.
    void addButton(QAbstractButton *button, const QString &title, const QKeySequence &key,
                   bool withOrWithoutAlt = false, bool showKey = true);
    // The title a button shows while Ctrl is held.
    static QString titleWithKey(const QString &title, const QKeySequence &key);

    // setActionsNotModified / setActionsModifiedCommandKey.
    void showPlainTitles();
    void showKeyTitles();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QAbstractButton> button;
        QString title;
        QKeySequence key;
        bool showKey = true;
    };
    QPointer<QWidget> window_;
    std::vector<Entry> entries_;
    bool showing_ = false;
};
