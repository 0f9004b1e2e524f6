/*
 * Builds widgets with new under the parent passed in, so Qt deletes them with that parent, and
 * names each one so that findChild can reach it. The font getters run the framework's set-up
 * before reading its globals.
 */
#include "app/windows/WindowParts.h"

#include "framework/widgets/KxAppFontsAndColors.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

QLabel *plainLabel(QWidget *parent, const QString &name, bool wrap)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QPushButton *plainButton(QWidget *parent, const QString &name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QScrollArea *scrollViewAround(QWidget *inside, QWidget *parent, const QString &name, int height)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    // The scroll area takes ownership of inside here, whatever parent it had before.
    scroll->setWidget(inside);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(height);
    return scroll;
}

QFont reportFont()
{
    KxAppEnsureGlobalFontAndColorObjects();
    return gKxAppFontReport;
}

QFont helvetica12Font()
{
    KxAppEnsureGlobalFontAndColorObjects();
    return gKxAppFontHelvetica12;
}
