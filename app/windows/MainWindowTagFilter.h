#pragma once

// MainWindowTagFilter: the tags and the filter of a document's main window. The big cloud
// above the outline shows every tag of the document with its count; selecting tags in it
// narrows the outline to a flat list of the bookmarks that have any or all of them (the
// filter switch), and bookmarks of this application dropped on a tag get the selected tags.
// The search field narrows the list by text. Beside the status line the little cloud shows
// the tags the selected bookmarks share, where the user types, deletes and drops tags; the
// lineage field takes its place when it does not apply.
//
// Collections based on tags always show the big cloud; folder-based collections show it
// once their bookmarks carry tags, and keep the lineage of the selection in the status line.
//
// Main thread only.

#include "app/windows/TfTokenControl.h"
#include "itemcore/BmItem.h"

#include <QObject>
#include <QPointer>
#include <QString>

class MainWindowController;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class KxSearchField;
class QScrollArea;

class MainWindowTagFilter : public QObject, public TfTokenControlDelegate {
    Q_OBJECT
public:
    explicit MainWindowTagFilter(MainWindowController &window);
    ~MainWindowTagFilter() override;

    // ---- The widgets, made once by the window
    // The big cloud in its scroll area, for the upper pane (which it shows or hides).
    void makeBigCloudPane(QWidget *upperPane);
    // The filter switch with its image.
    QWidget *makeFilterBar(QWidget *parent);
    // The selection detail: its image, the lineage field (the window's) and the little cloud.
    QWidget *makeSelectionDetail(QWidget *parent, QLabel *textLineage);
    // The field whose text filters the list by name and address.
    void setSearchField(KxSearchField *field);

    // Set-up once the document is known.
    void awake();

    // ---- What the window does
    // Applies the filter (search text, selected tags, any or all) and shows the flat list,
    // keeping the selection and the top visible row where they survive.
    void search();
    // The filter switch's tool tip.
    QString switchFilterToolTipEnabled(bool enabled) const;
    // Refills the lineage field and the little cloud from the outline's selection.
    void updateSelectionDetailViews();
    // Gives the big cloud the document's tags with their counts.
    void reloadTags();

    // ---- State, for the window's users
    TfTokenControl *bigCloud() const { return bigCloud_; }
    TfTokenControl *littleCloud() const { return littleCloud_; }
    KxSearchField *searchField() const;
    // 0 no tag filter, 1 any of the tags, 2 all of them.
    int filterLogic() const;
    QAbstractButton *filterSegment(int segment) const;
    bool showsTagPane() const;

    // ---- Drops of the application's bookmarks onto the big cloud
    Qt::DropAction tokenControlDraggingEntered(TfTokenControl *cloud, const QMimeData *data, QPointF pos) override;
    Qt::DropAction tokenControlDraggingUpdated(TfTokenControl *cloud, const QMimeData *data, QPointF pos) override;
    bool tokenControlPerformDragOperation(TfTokenControl *cloud, const QMimeData *data, QPointF pos) override;
    void tokenControlDraggingExited(TfTokenControl *cloud) override;

    // The bookmarks that the current drag of this application's items carries, those inside
    // dragged folders included.
    static BmItemList bookmarksInIntraAppDragArray();
    // An image of a tag, for drags and beside the filter switch.
    static QPixmap tagImage();

private:
    bool isHierarchical() const;
    void littleCloudTokensChanged(const platform::StringSet &newTexts);
    void setLineage(const QString &text, bool enabled);

    MainWindowController &window_;
    QPointer<QWidget> upperPane_;
    QPointer<QScrollArea> bigCloudArea_;
    QPointer<TfTokenControl> bigCloud_;
    QPointer<QScrollArea> littleCloudArea_;
    QPointer<TfTokenControl> littleCloud_;
    QPointer<KxSearchField> searchField_;
    QPointer<QWidget> switchFilterLogic_;
    QPointer<QButtonGroup> switchSegments_;
    QPointer<QLabel> imageSelection_;
    QPointer<QLabel> imageTagFilter_;
    QPointer<QLabel> textLineage_;
    bool isChangingSelection_ = false;
    bool documentHasTags_ = false;
};
