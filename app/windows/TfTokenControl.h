#pragma once

// TfTokenControl: a cloud of short texts ("tokens", here tags): every token is a rounded box
// with its text, the boxes flow in lines in alphabetical order, and a token's font size
// grows with how often it occurs (see TfTokenLayout). The user selects tokens with the mouse
// and the arrow keys, types new tokens, deletes them with Delete, and drags tokens out and
// texts in; drags of the link drag type (the application's own items) go to the delegate.
//
// The token collection is a counted set (every text with its count) or a plain set of texts
// (count 1 each), or none. Changes of the collection as a whole (a new collection with other
// texts, a deletion, a committed typed token, a drop) are announced by tokensChanged; every
// store of the selection by selectedTokensChanged. A collection with the same texts and
// other counts is laid out again without an announcement and keeps the selection.
//
// In a scroll area the cloud takes the width of the area's viewport and grows to its
// content; elsewhere a cloud that runs out of height ends with an ellipsis token whose tool
// tip lists the tokens cut off.
//
// Main thread only.

#include "app/windows/TfTokenLayout.h"
#include "platform/Value.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <set>

class QLineEdit;
class QMimeData;
class QScrollArea;
class TfTokenControl;

// What a cloud asks about drags of its link drag type (and, while tokens are selected,
// about every drag update). The defaults answer as a delegate that takes no part.
class TfTokenControlDelegate {
public:
    virtual ~TfTokenControlDelegate() = default;
    // pos: the drag's place in the cloud.
    virtual Qt::DropAction tokenControlDraggingEntered(TfTokenControl *cloud, const QMimeData *data, QPointF pos)
    {
        (void)cloud, (void)data, (void)pos;
        return Qt::CopyAction;
    }
    virtual Qt::DropAction tokenControlDraggingUpdated(TfTokenControl *cloud, const QMimeData *data, QPointF pos)
    {
        (void)cloud, (void)data, (void)pos;
        return Qt::CopyAction;
    }
    virtual bool tokenControlPerformDragOperation(TfTokenControl *cloud, const QMimeData *data, QPointF pos)
    {
        (void)cloud, (void)data, (void)pos;
        return false;
    }
    virtual void tokenControlDraggingExited(TfTokenControl *cloud) { (void)cloud; }
};

class TfTokenControl : public QWidget {
    Q_OBJECT
public:
    explicit TfTokenControl(QWidget *parent = nullptr);
    ~TfTokenControl() override;

    // ---- The collection
    void setCountedTokens(const QHash<QString, int> &counts);
    void setTokens(const platform::StringSet &texts);
    // No collection: nothing shows, and the height stays as it was.
    void setNoTokens();
    // The texts of the collection (a token being typed is not among them until committed).
    platform::StringSet tokens() const;
    // The count of a text in the collection, 0 when it is not there.
    int countOfToken(const QString &text) const;

    // ---- Settings
    void setMaxTokensToDisplay(int max);  // negative: no limit
    void setMinFontSize(float size);
    void setMaxFontSize(float size);
    void setFixedFontSize(float size);
    float defaultFontSize() const { return fixedFontSize_ != 0 ? fixedFontSize_ : minFontSize_; }
    void setShowsReflections(bool on);
    void setBackgroundWhiteness(double whiteness);
    // A selection that acts on nothing for now (a filter that is off) shows by a ring round its
    // tokens, not by their fill.
    void setSelectionMuted(bool muted);
    bool isSelectionMuted() const { return selectionMuted_; }
    void setAppendCountsToStrings(bool on) { appendCountsToStrings_ = on; }
    void setShowsCountsAsToolTips(bool on) { showsCountsAsToolTips_ = on; }
    void setPlaceholderString(const QString &text) { placeholderString_ = text; }
    const QString &placeholderString() const { return placeholderString_; }
    void setDragImage(const QPixmap &image) { dragImage_ = image; }
    // Characters typing, pasting and dropping may not put into a token: each becomes "_".
    void setDisallowedCharacters(const QString &characters) { disallowedCharacters_ = characters; }
    const QString &disallowedCharacters() const { return disallowedCharacters_; }
    // Typing and Delete change the collection, and texts may be dropped in.
    void setEditable(bool editable);
    bool isEditable() const { return isEditable_; }
    // The type whose drags go to the delegate (empty: none).
    void setLinkDragType(const QString &type);
    const QString &linkDragType() const { return linkDragType_; }
    // Not owned.
    void setDelegate(TfTokenControlDelegate *delegate) { delegate_ = delegate; }
    // The formats drops are taken in.
    const QStringList &registeredDragTypes() const { return registeredTypes_; }

    // ---- Layout
    void invalidateLayout();
    void doLayout();
    const std::vector<FramedToken> &framedTokens();
    const std::vector<TfCountedToken> &truncatedTokens();
    int indexOfFramedTokenBeingEdited() const { return layout_.indexOfFramedTokenBeingEdited; }
    // The tool tip of the token at a display position.
    QString toolTipForTokenAt(int index);

    // ---- Selection (display positions; -1 stands for none)
    std::set<int> selectedIndexSet() const { return selected_; }
    void setSelectedIndexSet(const std::set<int> &indexes);
    bool isSelectedIndex(int index) const { return index >= 0 && selected_.count(index) > 0; }
    QStringList selectedTokens() const;
    std::set<int> deselectedIndexesSet() const;
    int lastSelectedIndex() const { return lastSelectedIndex_; }
    void selectIndex(int index);
    void deselectIndex(int index);
    void selectIndexesInRange(int first, int last);
    void deselectAllIndexes();
    void selectAllIndexes();
    // A click, an arrow key or a drag over a token: Ctrl toggles, Shift extends from the
    // anchor, otherwise the token alone is selected.
    void changeSelectionPerUserActionAtIndex(int index, Qt::KeyboardModifiers modifiers);
    int tokenAtPoint(QPointF point);
    int indexOfTokenClosestToPoint(QPointF point, int excludeIndex, bool excludeHigherNotLower);
    void scrollIndexToVisible(int index);

    // ---- Editing
    void beginEditingNewTokenWithString(const QString &text);
    QLineEdit *textField();
    std::optional<QString> tokenBeingEdited() const { return tokenBeingEdited_; }
    // The typing field's text changed; editing ended.
    void controlTextDidChange();
    void controlTextDidEndEditing();
    // Deletes the selected tokens (editable clouds).
    void deleteSelectedTokens();

    // ---- Dragging
    // The drag data of the selected tokens; null when none is selected.
    QMimeData *mimeDataForSelection() const;
    bool pointHasOvercomeHysteresis(QPointF point) const;
    // The texts a drop brings (tab-separated or plain), each with the disallowed characters
    // replaced; null when the data holds neither.
    std::optional<QStringList> droppedTexts(const QMimeData *data) const;

    // Replaces every disallowed character by "_"; *replaced says whether any was.
    QString withoutDisallowedCharacters(const QString &text, bool *replaced = nullptr) const;

signals:
    void tokensChanged(const platform::StringSet &oldTexts, const platform::StringSet &newTexts);
    void selectedTokensChanged();
    // Sent on every mouse-down.
    void action();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    class Measurer;

    void replaceTokens(std::optional<QHash<QString, int>> tokens, bool counted);
    Qt::DropAction dragEnterAnswer(const QMimeData *data, QPointF pos, bool updated);
    bool hasRegisteredType(const QMimeData *data) const;
    QScrollArea *enclosingScrollArea() const;
    void updateTextFieldFrame();
    void updateIndex(int index);
    void drawTokens(QPainter &painter, const QRect &dirty);

    std::optional<QHash<QString, int>> tokens_;
    bool countedSet_ = false;
    int maxTokensToDisplay_ = -1;
    bool showsReflections_ = false;
    double backgroundWhiteness_ = 1.0;
    bool selectionMuted_ = false;
    int lastSelectedIndex_ = -1;
    bool appendCountsToStrings_ = false;
    bool showsCountsAsToolTips_ = false;
    float minFontSize_ = 11;
    float maxFontSize_ = 40;
    float fixedFontSize_ = 0;
    bool isEditable_ = true;
    QPixmap dragImage_;
    TfTokenLayout layout_;
    bool layoutValid_ = false;
    QString disallowedCharacters_;
    QString placeholderString_;
    TfTokenControlDelegate *delegate_ = nullptr;
    QString linkDragType_;
    QStringList registeredTypes_;
    std::set<int> selected_;
    std::optional<QString> tokenBeingEdited_;
    QPointer<QLineEdit> textField_;
    bool isDoingLayout_ = false;
    QPointF mouseDownPoint_;
    QPointer<QWidget> watchedViewport_;
    std::unique_ptr<Measurer> measurer_;
};
