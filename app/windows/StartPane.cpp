/*
 * Builds a pane with a heading, a scrolling grid of collections or a text in its place, and a
 * button that opens a file. The constructor makes the lasting parts once; setCollections replaces
 * the rows and decides whether the grid or the text shows. Clicks leave the pane through the two
 * callbacks in actions_, which are tested before use as either may be empty.
 */
#include "app/windows/StartPane.h"

#include "app/windows/QuendleIcons.h"
#include "app/windows/WindowParts.h"
#include "framework/KxLocalizedString.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A path with this user's home shown as "~".
QString tildePath(const QString &path)
{
    const QString home = QDir::homePath();
    // The slash belongs to the test: with the home /home/ann, /home/ann/x becomes ~/x but
    // /home/anna/x stays as it is.
    if (!home.isEmpty() && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

}  // namespace

StartPane::StartPane(Actions actions, QWidget *parent) : QWidget(parent), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("startPane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    heading_ = plainLabel(this, QStringLiteral("startHeading"), true);
    QFont bold = heading_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading_->setFont(bold);
    column->addWidget(heading_);

    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("startList"));
    rows_ = new QGridLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setHorizontalSpacing(10);
    rows_->setVerticalSpacing(6);
    // The column of names takes the spare width; the icon and the button keep theirs.
    rows_->setColumnStretch(1, 1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("startScroll"));
    scroll->setWidget(list_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);
    scroll_ = scroll;

    noneFound_ = plainLabel(this, QStringLiteral("startNoneFound"), true);
    noneFound_->setText(noneFoundText());
    noneFound_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // This text and the scroll area have the same stretch, and setCollections shows one of them at
    // a time, so the one that shows fills the height.
    column->addWidget(noneFound_, 1, Qt::AlignTop);

    auto *buttons = new QHBoxLayout;
    QPushButton *openFile = plainButton(this, QStringLiteral("startOpenFile"));
    openFile->setText(KxLocalizedString(QStringLiteral("startOpenFile")));
    connect(openFile, &QPushButton::clicked, this, [this] {
        if (actions_.openFile)
            actions_.openFile();
    });
    buttons->addStretch(1);
    buttons->addWidget(openFile);
    column->addLayout(buttons);
    // Starts the pane in its empty state, with the heading and the visibility set to match.
    setCollections({});
}

QString StartPane::noneFoundText()
{
    return KxLocalizedString(QStringLiteral("startNoneFound%0"), "@",
                             Browfile::foldersLookedInThisHome().join(QStringLiteral(", ")));
}

void StartPane::setCollections(const BrowfileList &collections)
{
    // takeAt only takes the item out of the layout, so the widget and the item are both deleted
    // here. The names widget takes its two labels with it.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const BrowfilePtr &b : collections) {
        // A null entry is skipped without using up a row, so the grid has no gaps.
        if (!b)
            continue;
        auto *icon = new QLabel(list_);
        icon->setPixmap(QuendleIcons::forBrowfile(*b).pixmap(32, 32));
        auto *names = new QWidget(list_);
        auto *lines = new QVBoxLayout(names);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        QLabel *name = plainLabel(names, QStringLiteral("startName"));
        name->setText(b->displayName());
        QLabel *path = plainLabel(names, QStringLiteral("startPath"));
        path->setText(tildePath(b->definingFilePath()));
        path->setForegroundRole(QPalette::PlaceholderText);
        QFont small = path->font();
        small.setPointSizeF(small.pointSizeF() * 0.9);
        path->setFont(small);
        lines->addWidget(name);
        lines->addWidget(path);
        QPushButton *open = plainButton(list_, QStringLiteral("startOpen"));
        open->setText(KxLocalizedString(QStringLiteral("startOpen")));
        // The buttons all show the same text; the collection's name is added for screen readers,
        // which could not tell them apart otherwise.
        open->setAccessibleName(KxLocalizedString(QStringLiteral("startOpen")) + QLatin1Char(' ') + b->displayName());
        // The pointer is captured by value because the loop's reference is gone by the time of a
        // click.
        connect(open, &QPushButton::clicked, this, [this, b] {
            if (actions_.openCollection)
                actions_.openCollection(b);
        });
        rows_->addWidget(icon, row, 0);
        rows_->addWidget(names, row, 1);
        rows_->addWidget(open, row, 2);
        ++row;
    }
    rows_->setRowStretch(row, 1);
    const bool none = row == 0;
    heading_->setText(KxLocalizedString(none ? QStringLiteral("startHeadingNone") : QStringLiteral("startHeading")));
    scroll_->setVisible(!none);
    noneFound_->setVisible(none);
}
