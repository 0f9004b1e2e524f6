#pragma once

// StartPane: what the application's window shows while no collection is open. It lists the
// collections found in this home (as the File menu does), each with its Open button, offers to
// open a bookmarks file, and, when nothing was found, says where it looked and what to do.

#include "app/stores/Browfile.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;

class StartPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const BrowfilePtr &)> openCollection;
        std::function<void()> openFile;
    };

    StartPane(Actions actions, QWidget *parent = nullptr);

    // Lists these collections again (the application passes those of this home).
    void setCollections(const BrowfileList &collections);
    // The text that stands in for the list when it is empty.
    static QString noneFoundText();

private:
    Actions actions_;
    QWidget *list_ = nullptr;
    QWidget *scroll_ = nullptr;
    QGridLayout *rows_ = nullptr;
    QLabel *heading_ = nullptr;
    QLabel *noneFound_ = nullptr;
};
