#pragma once

// Small parts the windows are built of: labels that show plain text (never rich text: their
// texts come from bookmarks and servers), push buttons that do not take Return, a scroll
// view around a widget, and the fonts of the report-like windows (the framework's report
// font and its 12-point table font, made first when the launch has not made them).

#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

QLabel *plainLabel(QWidget *parent, const QString &name, bool wrap = false);
QPushButton *plainButton(QWidget *parent, const QString &name);
// A scroll view of that height whose content is inside.
QScrollArea *scrollViewAround(QWidget *inside, QWidget *parent, const QString &name, int height);

QFont reportFont();
QFont helvetica12Font();
