#pragma once

// Browboxic: one entry of the Find window's list of collections to search in: a check box,
// the icon of the browser or service and, where the collection needs telling apart from its
// siblings, a short label (the profile or account name, or the number of a standalone file).
//
// Main thread only.

#include "app/stores/Browfile.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

class Browboxic : public QWidget {
    Q_OBJECT
public:
    // A row of the given height for the collection; the check box calls action when clicked.
    Browboxic(const BrowfilePtr &browfile, int height, std::function<void(Browboxic *)> action,
              QWidget *parent = nullptr);
    ~Browboxic() override;

    // A copy: the rows are rebuilt whenever a document opens, which a caller may cause.
    BrowfilePtr browfile() const { return browfile_; }
    void setBrowfile(const BrowfilePtr &browfile) { browfile_ = browfile; }

    QCheckBox *checkbox() const { return checkbox_; }
    QLabel *icon() const { return icon_; }
    // Null when the row has no label.
    QLabel *labelText() const { return label_; }

    // 1 ticked, 0 not.
    int state() const;
    void setState(int state);

    // "Browboxic <address>, browfile ID: <identifier>".
    QString description() const;

    // What tells a collection apart from its siblings: its label (empty for none) and the
    // title of its check box (empty for none).
    static QString labelTextFor(const Browfile &browfile);
    static QString checkboxTitleFor(const Browfile &browfile);
    // The collection's icon: a badge in the browser's or service's colour with its initial.
    static QIcon iconFor(const Browfile &browfile);

    QSize sizeHint() const override;

private:
    BrowfilePtr browfile_;
    QCheckBox *checkbox_ = nullptr;
    QLabel *icon_ = nullptr;
    QLabel *label_ = nullptr;
};
