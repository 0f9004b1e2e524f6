/*
 * Shows a collection of texts, with or without counts, as a cloud of boxes that can be selected,
 * typed into, dragged and dropped on. doLayout turns tokens_ into layout_ through tfLayoutTokens;
 * drawing, hit tests and the selection then work with indexes into layout_.framedTokens, so an
 * index means something only for the layout it came from. A new collection goes through
 * replaceTokens, which compares, announces, deselects and lays out again. A text being typed is
 * kept apart in tokenBeingEdited_ and joins the collection when editing ends.
 */
#include "app/windows/TfTokenControl.h"

#include "app/document/BmPasteboard.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>

#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

QFont labelFontOfSize(float size)
{
    // A size of 0 or less keeps the application font's own size. Others are rounded to whole
    // pixels and kept at 1 or more: 12.5 becomes 13 and 0.3 becomes 1.
    QFont font = QApplication::font();
    if (size > 0)
        font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

QString mimeName(const char *type)
{
    return QString::fromLatin1(type);
}

// The rounded rectangle of a token's box (its 3 points at the right and bottom stay empty).
QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    // Half the shorter side is the most a corner can take: a box of 10 by 4 gets a radius of at
    // most 2.
    radius = std::min(radius, std::min(rect.width(), rect.height()) * 0.5);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The alpha of a reflection at a fraction s of its height from the edge that touches its
// token: opaque there, gone at 70 %.
double reflectionAlpha(double s)
{
    // s = 0 gives 1, s = 0.5 gives (0.2 / 0.7) squared, about 0.08, and beyond 0.7 the result is
    // 0. The square makes the reflection fade fast near its token and slowly further off.
    const double t = 1 - s;
    return t < 0.3 ? 0 : std::pow((t - 0.3) / 0.7, 2);
}

// A soft shadow of what an image holds: its alpha, blurred by one pixel.
QImage shadowOf(const QImage &layer, double opacity)
{
    const int w = layer.width(), h = layer.height();
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The sum is divided by the number of pixels that lie inside the image, 4 in a corner
            // and 9 in the middle, so the shadow does not thin out along the borders.
            int sum = 0, n = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                const auto *in = reinterpret_cast<const QRgb *>(layer.constScanLine(yy));
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    if (xx < 0 || xx >= w)
                        continue;
                    sum += qAlpha(in[xx]);
                    ++n;
                }
            }
            // With an opacity of 0.5, nine pixels of alpha 90 give 45, while a single one among
            // eight empty ones gives 90 / 9 = 10 and so 5.
            const int a = n ? int(sum / n * opacity) : 0;
            // Black has no colour part to scale by the alpha, so the value is valid in the
            // premultiplied format as it stands.
            out[x] = qRgba(0, 0, 0, a);
        }
    }
    return shadow;
}

}  // namespace

// Measures texts in the label font of each size, keeping what it measured: a cloud is laid
// out again on every resize with the same texts.
class TfTokenControl::Measurer : public TfTokenMeasurer {
public:
    QSizeF sizeOfText(const QString &text, double fontSize) const override
    {
        // Looking up a new size makes an empty entry; its metrics are made next and serve all
        // texts of that size.
        Size &s = sizes_[float(fontSize)];
        if (!s.metrics)
            s.metrics = std::make_unique<QFontMetricsF>(labelFontOfSize(float(fontSize)));
        // Keeps the cache bounded, for instance while texts are typed. The widths of this size are
        // dropped together and measured again when asked for.
        if (s.widths.size() > 50000)
            s.widths.clear();
        auto it = s.widths.constFind(text);
        if (it == s.widths.cend())
            it = s.widths.insert(text, s.metrics->horizontalAdvance(text));
        return {it.value(), s.metrics->height()};
    }
    // Drops the metrics as well as the widths, since both belong to the font that was current when
    // they were made.
    void clear() { sizes_.clear(); }

private:
    struct Size {
        std::unique_ptr<QFontMetricsF> metrics;
        QHash<QString, qreal> widths;
    };
    // Mutable because sizeOfText is const in the interface and still fills the cache.
    mutable std::unordered_map<float, Size> sizes_;
};

TfTokenControl::TfTokenControl(QWidget *parent) : QWidget(parent), measurer_(std::make_unique<Measurer>())
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // Also enters the two text types in registeredTypes_, without which dragEnterEvent would
    // ignore a dragged text.
    setEditable(true);
}

// Defined here because the unique_ptr needs the complete Measurer to delete it.
TfTokenControl::~TfTokenControl() = default;

// ---- The collection ----------------------------------------------------------------------------

platform::StringSet TfTokenControl::tokens() const
{
    // No collection and an empty one both give an empty set; callers that must tell them apart
    // look at tokens_.
    platform::StringSet texts;
    if (tokens_)
        for (auto it = tokens_->cbegin(); it != tokens_->cend(); ++it)
            texts.insert(it.key());
    return texts;
}

int TfTokenControl::countOfToken(const QString &text) const
{
    return tokens_ ? tokens_->value(text, 0) : 0;
}

void TfTokenControl::setCountedTokens(const QHash<QString, int> &counts)
{
    replaceTokens(counts, true);
}

void TfTokenControl::setTokens(const platform::StringSet &texts)
{
    // A plain set gets the count 1 for each text and is marked as uncounted.
    QHash<QString, int> counts;
    counts.reserve(texts.size());
    for (const QString &t : texts)
        counts.insert(t, 1);
    replaceTokens(std::move(counts), false);
}

void TfTokenControl::setNoTokens()
{
    replaceTokens(std::nullopt, false);
}

void TfTokenControl::replaceTokens(std::optional<QHash<QString, int>> tokens, bool counted)
{
    // Only the texts are compared. New counts for the same texts lay the cloud out again but emit
    // nothing and leave the selected indexes alone. Going from no collection to an empty one
    // counts as a change; going from an empty one to none does not.
    bool changed = false;
    if (!tokens_ && tokens) {
        changed = true;
    } else if (tokens_ && tokens) {
        changed = tokens_->size() != tokens->size();
        // With equal sizes, finding each new text among the old ones proves the sets equal; the
        // loop stops at the first that is missing.
        for (auto it = tokens->cbegin(); !changed && it != tokens->cend(); ++it)
            changed = !tokens_->contains(it.key());
    } else if (tokens_ && !tokens) {
        changed = !tokens_->isEmpty();
    }
    // Gathered before tokens_ is overwritten, and only when the signal will need it.
    const platform::StringSet oldTexts = changed ? this->tokens() : platform::StringSet();
    tokens_ = std::move(tokens);
    countedSet_ = counted;
    if (changed) {
        // Slots run while tokens_ is already new but layout_ and the selection are still the old
        // ones.
        emit tokensChanged(oldTexts, this->tokens());
        deselectAllIndexes();
    }
    invalidateLayout();
    tokenBeingEdited_.reset();
}

// ---- Settings ------------------------------------------------------------------------------------

void TfTokenControl::setMaxTokensToDisplay(int max)
{
    maxTokensToDisplay_ = max;
    // Another limit can change which tokens are shown, and the selected indexes would then point
    // at other texts.
    deselectAllIndexes();
    invalidateLayout();
}

void TfTokenControl::setMinFontSize(float size)
{
    minFontSize_ = size;
    invalidateLayout();
}

void TfTokenControl::setMaxFontSize(float size)
{
    maxFontSize_ = size;
    invalidateLayout();
}

void TfTokenControl::setFixedFontSize(float size)
{
    fixedFontSize_ = size;
    invalidateLayout();
}

void TfTokenControl::setShowsReflections(bool on)
{
    // Reflections are only painted and take no part in the layout, so a repaint is enough.
    showsReflections_ = on;
    update();
}

void TfTokenControl::setBackgroundWhiteness(double whiteness)
{
    backgroundWhiteness_ = whiteness;
    update();
}

void TfTokenControl::setSelectionMuted(bool muted)
{
    if (muted == selectionMuted_)
        return;
    selectionMuted_ = muted;
    // Muting changes the look of selected boxes alone, so the rest of the cloud is not repainted.
    for (int i : selected_)
        updateIndex(i);
}

void TfTokenControl::setEditable(bool editable)
{
    isEditable_ = editable;
    const QStringList stringTypes{mimeName(BmPasteboard::kTextType), mimeName(BmPasteboard::kTabularTextType)};
    if (editable) {
        // The test for types already there lets this be called twice without doubling them.
        for (const QString &t : stringTypes)
            if (!registeredTypes_.contains(t))
                registeredTypes_ << t;
    } else {
        registeredTypes_.clear();
        if (!linkDragType_.isEmpty())
            registeredTypes_ << linkDragType_;
    }
}

void TfTokenControl::setLinkDragType(const QString &type)
{
    linkDragType_ = type;
    if (type.isEmpty()) {
        registeredTypes_ = {mimeName(BmPasteboard::kTextType), mimeName(BmPasteboard::kTabularTextType)};
    } else if (!registeredTypes_.contains(type)) {
        registeredTypes_ << type;
    }
}

// ---- Layout ----------------------------------------------------------------------------------------

void TfTokenControl::invalidateLayout()
{
    // The layout is made again at once, not at the next paint: selectedTokens and
    // deselectedIndexesSet read layout_ without asking for a layout first.
    layoutValid_ = false;
    doLayout();
    update();
}

void TfTokenControl::doLayout()
{
    // Costs nothing while the layout is valid, so methods call doLayout freely before they read
    // layout_.
    if (layoutValid_)
        return;
    // Set before the work, so that a nested call while the scroll area is being adjusted returns
    // here.
    layoutValid_ = true;
    if (!tokens_) {
        // No collection: nothing shows; the height and the tool tips stay.
        layout_.framedTokens.clear();
        layout_.truncatedTokens.clear();
        layout_.indexOfFramedTokenBeingEdited = -1;
        return;
    }
    std::vector<TfCountedToken> list;
    list.reserve(tokens_->size() + 1);
    // A stored count below 1 is laid out as 1. The count 0 is thereby left to the ellipsis token,
    // which toolTipForTokenAt recognises by it.
    for (auto it = tokens_->cbegin(); it != tokens_->cend(); ++it)
        list.emplace_back(it.key(), countedSet_ ? std::max(1, it.value()) : 1);
    int edited = -1;
    if (tokenBeingEdited_) {
        // The text being typed goes in last, so its index is the old size: after three tokens it
        // is 3. It is an entry of its own even when the collection holds the same text.
        edited = int(list.size());
        list.emplace_back(*tokenBeingEdited_, 1);
    }
    TfTokenLayoutSettings s;
    s.maxTokensToDisplay = maxTokensToDisplay_;
    s.minFontSize = minFontSize_;
    s.maxFontSize = maxFontSize_;
    s.fixedFontSize = fixedFontSize_;
    s.appendCounts = appendCountsToStrings_;
    s.width = width();
    s.height = height();
    QScrollArea *area = enclosingScrollArea();
    // Inside a scroll area the control's own height follows from the layout, so the visible height
    // is passed separately.
    if (area)
        s.scrollViewHeight = area->viewport()->height();
    layout_ = tfLayoutTokens(list, edited, s, *measurer_);
    if (layout_.ellipsisDidNotFit)
        qWarning("Internal Error 638-4882");
    if (area) {
        // Setting the scroll bar and resizing would come back through eventFilter and resizeEvent
        // and start another layout; both look at this flag.
        isDoingLayout_ = true;
        area->setVerticalScrollBarPolicy(layout_.verticalScroller ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        // The width is read after the policy is set, because a scroll bar narrows the viewport.
        // The height is rounded up, 80.2 to 81, so that the last line is not cut.
        resize(area->viewport()->width(), int(std::ceil(layout_.height)));
        isDoingLayout_ = false;
    }
    // The boxes may have moved, and the field has to follow the one being typed in.
    updateTextFieldFrame();
}

const std::vector<FramedToken> &TfTokenControl::framedTokens()
{
    doLayout();
    return layout_.framedTokens;
}

const std::vector<TfCountedToken> &TfTokenControl::truncatedTokens()
{
    doLayout();
    return layout_.truncatedTokens;
}

QString TfTokenControl::toolTipForTokenAt(int index)
{
    doLayout();
    if (index < 0 || index >= int(layout_.framedTokens.size()))
        return {};
    const FramedToken &token = layout_.framedTokens[index];
    // A token with a count shows that count or the control's general tip. The ellipsis, with the
    // count 0, lists the tokens that were cut off, one on each line.
    if (token.count() > 0)
        return showsCountsAsToolTips_ ? QString::number(token.count()) : toolTip();
    QStringList lines;
    for (const TfCountedToken &t : layout_.truncatedTokens)
        lines << (appendCountsToStrings_ ? t.textWithCountAppended() : t.text());
    return lines.join(QLatin1Char('\n'));
}

QScrollArea *TfTokenControl::enclosingScrollArea() const
{
    // A QScrollArea keeps its widget inside its viewport, so the area is the grandparent. The
    // result is null when the control stands anywhere else, and the layout then leaves its size
    // alone.
    QWidget *viewport = parentWidget();
    auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport ? area : nullptr;
}

void TfTokenControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The resize made by doLayout is passed over; one from outside changes the room for the lines.
    if (!isDoingLayout_)
        invalidateLayout();
}

bool TfTokenControl::eventFilter(QObject *watched, QEvent *event)
{
    // The cloud takes its scroll area's width; a taller or shorter area may need the scroller
    // or not, so the lines are laid out again for it too.
    if (watched == watchedViewport_ && event->type() == QEvent::Resize && !isDoingLayout_) {
        // A new width needs no layout call here, since the resize leads to resizeEvent, which
        // makes it. With only the height changed the control keeps its size and gets no such
        // event, so the layout is asked for directly.
        if (watchedViewport_->width() != width())
            resize(watchedViewport_->width(), height());
        else if (static_cast<QResizeEvent *>(event)->oldSize().height() != watchedViewport_->height())
            invalidateLayout();
    }
    return QWidget::eventFilter(watched, event);
}

bool TfTokenControl::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        // The filter moves from the old viewport to the new one; otherwise a cloud taken out of
        // its scroll area would go on following that area's size.
        if (watchedViewport_)
            watchedViewport_->removeEventFilter(this);
        watchedViewport_ = nullptr;
        if (QScrollArea *area = enclosingScrollArea()) {
            watchedViewport_ = area->viewport();
            watchedViewport_->installEventFilter(this);
        }
        break;
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        // Texts are measured in the label font: measure them again.
        measurer_->clear();
        invalidateLayout();
        break;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = tokenAtPoint(help->pos());
        // Away from the tokens the event goes on to QWidget, which handles the control's general
        // tip.
        if (index < 0)
            break;
        const QString text = toolTipForTokenAt(index);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this, layout_.framedTokens[index].bounds().toAlignedRect());
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

// ---- Selection ---------------------------------------------------------------------------------------

void TfTokenControl::setSelectedIndexSet(const std::set<int> &indexes)
{
    // Stores and announces, but neither repaints nor checks the indexes. Callers repaint the boxes
    // that change with updateIndex, and the signal is sent even for an equal set.
    selected_ = indexes;
    emit selectedTokensChanged();
}

QStringList TfTokenControl::selectedTokens() const
{
    QStringList texts;
    // Indexes outside the layout are passed over, so the list can be shorter than the selection.
    // The texts come in layout order because the set is sorted.
    for (int i : selected_)
        if (i >= 0 && i < int(layout_.framedTokens.size()))
            texts << layout_.framedTokens[i].text();
    return texts;
}

std::set<int> TfTokenControl::deselectedIndexesSet() const
{
    std::set<int> out;
    for (int i = 0; i < int(layout_.framedTokens.size()); ++i)
        if (!selected_.count(i))
            out.insert(i);
    return out;
}

void TfTokenControl::updateIndex(int index)
{
    if (index >= 0 && index < int(layout_.framedTokens.size())) {
        const QRectF b = layout_.framedTokens[index].bounds();
        // The box, its reflection below and the selected text's shadow.
        update(b.adjusted(-1, -1, 3, b.height() + 3).toAlignedRect());
    }
}

void TfTokenControl::selectIndex(int index)
{
    // A token that is selected already sends no signal and leaves lastSelectedIndex_ as it was.
    if (index < 0 || selected_.count(index))
        return;
    std::set<int> s = selected_;
    s.insert(index);
    setSelectedIndexSet(s);
    lastSelectedIndex_ = index;
    updateIndex(index);
}

void TfTokenControl::deselectIndex(int index)
{
    if (!selected_.count(index))
        return;
    std::set<int> s = selected_;
    s.erase(index);
    setSelectedIndexSet(s);
    updateIndex(index);
}

void TfTokenControl::selectIndexesInRange(int first, int last)
{
    // A range that is wholly selected sends no signal; otherwise there is one for the whole range.
    // For 2 to 5 with 3 selected, the boxes 2, 4 and 5 are repainted.
    bool all = true;
    for (int i = first; i <= last && all; ++i)
        all = selected_.count(i) > 0;
    if (!all) {
        std::set<int> s = selected_;
        for (int i = first; i <= last; ++i)
            if (s.insert(i).second)
                updateIndex(i);
        setSelectedIndexSet(s);
    }
    lastSelectedIndex_ = last;
}

void TfTokenControl::deselectAllIndexes()
{
    // With nothing selected no signal is sent, so callers need not check first. The starting point
    // for Shift is forgotten either way.
    if (!selected_.empty()) {
        for (int i : selected_)
            updateIndex(i);
        setSelectedIndexSet({});
    }
    lastSelectedIndex_ = -1;
}

void TfTokenControl::selectAllIndexes()
{
    const int n = int(layout_.framedTokens.size());
    if (int(selected_.size()) < n) {
        std::set<int> s;
        for (int i = 0; i < n; ++i) {
            if (!selected_.count(i))
                updateIndex(i);
            s.insert(i);
        }
        setSelectedIndexSet(s);
    }
    // The highest index becomes the starting point for the next Shift action, or -1 in an empty
    // cloud.
    lastSelectedIndex_ = selected_.empty() ? -1 : *selected_.rbegin();
}

void TfTokenControl::changeSelectionPerUserActionAtIndex(int index, Qt::KeyboardModifiers modifiers)
{
    if (index < 0)
        return;
    // Control is looked at first, so with both keys held the token is toggled and no range is
    // selected.
    if (modifiers & Qt::ControlModifier) {
        if (selected_.count(index))
            deselectIndex(index);
        else
            selectIndex(index);
    } else if (modifiers & Qt::ShiftModifier) {
        if (lastSelectedIndex_ >= 0)
            selectIndexesInRange(std::min(lastSelectedIndex_, index), std::max(lastSelectedIndex_, index));
        else
            selectIndex(index);
        // selectIndexesInRange leaves the higher end here, but the next range is to start at the
        // token acted on. From 6, a Shift click on 3 selects 3 to 6 and leaves 3.
        lastSelectedIndex_ = index;
    } else {
        // The token alone, stored once (a drag moving over the selected token changes
        // nothing).
        if (selected_.size() != 1 || !selected_.count(index)) {
            for (int i : selected_)
                updateIndex(i);
            updateIndex(index);
            setSelectedIndexSet({index});
        }
        lastSelectedIndex_ = index;
    }
}

int TfTokenControl::tokenAtPoint(QPointF point)
{
    doLayout();
    // A distance of 0 counts as a hit, and the first such token in layout order wins.
    for (int i = 0; i < int(layout_.framedTokens.size()); ++i)
        if (layout_.framedTokens[i].distanceFrom(point) == 0)
            return i;
    return -1;
}

int TfTokenControl::indexOfTokenClosestToPoint(QPointF point, int excludeIndex, bool excludeHigherNotLower)
{
    doLayout();
    // A point outside the control finds nothing; this is how an arrow key on the top or bottom
    // line comes to a beep.
    if (point.x() < 0 || point.x() > width() || point.y() < 0 || point.y() > height())
        return -1;
    const auto &framed = layout_.framedTokens;
    const double excludedMidY = excludeIndex >= 0 && excludeIndex < int(framed.size()) ? framed[excludeIndex].midY() : 0;
    const double infinite = std::numeric_limits<double>::infinity();
    double best = infinite;
    int bestIndex = -1;
    for (int i = 0; i < int(framed.size()); ++i) {
        double d;
        // Rules out the token itself and those on the wrong side of its middle. With a middle of
        // 30 and excludeHigherNotLower set, tokens whose middle is at 30 or below it on the screen
        // remain, those on the same line included.
        if (i == excludeIndex || (excludeHigherNotLower ? framed[i].midY() < excludedMidY : framed[i].midY() > excludedMidY))
            d = infinite;
        else
            d = framed[i].distanceFrom(point);
        if (d == 0)
            return i;
        // The strict comparison keeps the earlier of two equally near tokens, and an infinite
        // distance never gets in, so the result is -1 when all are ruled out.
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    return bestIndex;
}

void TfTokenControl::scrollIndexToVisible(int index)
{
    QScrollArea *area = enclosingScrollArea();
    if (!area || index < 0 || index >= int(layout_.framedTokens.size()))
        return;
    const QRectF b = layout_.framedTokens[index].bounds();
    // ensureVisible takes a point and margins around it. The centre with half the size plus 2
    // brings the whole box into view: a box 40 wide gets a margin of 22.
    area->ensureVisible(int(b.center().x()), int(b.center().y()), int(b.width() / 2) + 2, int(b.height() / 2) + 2);
}

// ---- Mouse and keys ------------------------------------------------------------------------------------

void TfTokenControl::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    // Kept as the start for pointHasOvercomeHysteresis, which measures a drag from here.
    mouseDownPoint_ = event->position();
    const int index = tokenAtPoint(mouseDownPoint_);
    if (index >= 0)
        changeSelectionPerUserActionAtIndex(index, event->modifiers());
    else if (!(event->modifiers() & Qt::ControlModifier))
        deselectAllIndexes();
    setFocus(Qt::MouseFocusReason);
    // Sent for a press on empty ground too, after the selection has changed.
    emit action();
}

bool TfTokenControl::pointHasOvercomeHysteresis(QPointF point) const
{
    // With a default size of 12 the pointer must move more than 6 along one axis; the two axes are
    // not added up.
    const double h = defaultFontSize() * 0.5;
    return std::abs(point.x() - mouseDownPoint_.x()) > h || std::abs(point.y() - mouseDownPoint_.y()) > h;
}

QMimeData *TfTokenControl::mimeDataForSelection() const
{
    const QStringList texts = selectedTokens();
    // Null means there is nothing to drag. Otherwise the caller owns the data.
    if (texts.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    const QByteArray first = texts.front().toUtf8();
    const QByteArray all = texts.join(QLatin1Char('\t')).toUtf8();
    // The plain types carry the first selected text and the tabular ones carry all, separated by
    // tabs. droppedTexts reads the tabular text first for that reason.
    data->setData(mimeName(BmPasteboard::kTokenType), first);
    data->setData(mimeName(BmPasteboard::kTabularTokenType), all);
    data->setData(mimeName(BmPasteboard::kTextType), first);
    data->setData(mimeName(BmPasteboard::kTabularTextType), all);
    return data;
}

void TfTokenControl::mouseMoveEvent(QMouseEvent *event)
{
    // Without a drag image no drag starts, whatever is selected.
    if (!(event->buttons() & Qt::LeftButton) || dragImage_.isNull())
        return;
    if (!pointHasOvercomeHysteresis(event->position()))
        return;
    QMimeData *data = mimeDataForSelection();
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag takes over the data, and Qt deletes the drag itself once it is done, so neither is
    // deleted here.
    drag->setMimeData(data);
    drag->setPixmap(dragImage_);
    drag->setHotSpot(QPoint(0, 0));
    drag->exec(Qt::CopyAction);
}

void TfTokenControl::keyPressEvent(QKeyEvent *event)
{
    doLayout();
    const int shown = int(layout_.framedTokens.size());
    // Other modifiers, such as the keypad flag some systems set on arrow keys, are left out of the
    // selection change.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (event->matches(QKeySequence::SelectAll)) {
        selectAllIndexes();
        return;
    }
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (selected_.empty())
            return;
        const bool down = event->key() == Qt::Key_Down;
        // Down goes on from the last selected token and Up from the first, so a selection of
        // several is left at the end the key points to.
        lastSelectedIndex_ = down ? *selected_.rbegin() : *selected_.begin();
        if (lastSelectedIndex_ < shown) {
            const FramedToken &from = layout_.framedTokens[lastSelectedIndex_];
            // The probe lies a little outside the box, towards the next line. With a minimum size
            // of 8 and no fixed size, d is 6, and a bottom edge at 40 puts the probe at 46.
            const double d = std::max(minFontSize_, fixedFontSize_) * 0.5 + 2;
            const QPointF probe(from.midX(), down ? from.bottomEdge() + d : from.topEdge() - d);
            target = indexOfTokenClosestToPoint(probe, lastSelectedIndex_, down);
        }
        break;
    }
    case Qt::Key_Left:
        lastSelectedIndex_ = selected_.empty() ? -1 : *selected_.begin();
        // With nothing selected, Left starts at the last token and Right at the first. Left from
        // index 0 gives -1, which ends in the beep below.
        target = lastSelectedIndex_ >= 0 ? lastSelectedIndex_ - 1 : shown - 1;
        break;
    case Qt::Key_Right:
        lastSelectedIndex_ = selected_.empty() ? -1 : *selected_.rbegin();
        target = lastSelectedIndex_ >= 0 ? lastSelectedIndex_ + 1 : 0;
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (isEditable_ && !selected_.empty())
            deleteSelectedTokens();
        return;
    case Qt::Key_Escape:
        deselectAllIndexes();
        return;
    default: {
        const QString text = event->text();
        // Each character must be printable. Return and other control keys fail this and go on to
        // QWidget.
        bool printable = !text.isEmpty();
        for (const QChar c : text)
            printable = printable && c.isPrint();
        if (isEditable_ && printable)
            beginEditingNewTokenWithString(text);
        else
            QWidget::keyPressEvent(event);
        return;
    }
    }
    // Covers a step past either end, an arrow with no token in its direction and an empty cloud.
    if (target < 0 || target >= shown) {
        QApplication::beep();
        return;
    }
    changeSelectionPerUserActionAtIndex(target, modifiers);
    scrollIndexToVisible(target);
}

void TfTokenControl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focus ring is part of paintEvent, so gaining the focus needs a repaint.
    update();
}

void TfTokenControl::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// ---- Editing -------------------------------------------------------------------------------------------

QString TfTokenControl::withoutDisallowedCharacters(const QString &text, bool *replaced) const
{
    QString out = text;
    bool any = false;
    if (!disallowedCharacters_.isEmpty())
        for (QChar &c : out)
            if (disallowedCharacters_.contains(c)) {
                // One character is put in place of one, so the length and the cursor positions
                // stay valid: with a comma disallowed, "a,b" becomes "a_b".
                c = QLatin1Char('_');
                any = true;
            }
    if (replaced)
        *replaced = any;
    return out;
}

QLineEdit *TfTokenControl::textField()
{
    // Made on first use and then kept; as a child it goes with the control.
    if (!textField_) {
        textField_ = new QLineEdit(this);
        textField_->setObjectName(QStringLiteral("tokenTextField"));
        textField_->setFrame(false);
        textField_->setFont(labelFontOfSize(defaultFontSize()));
        textField_->hide();
        // textEdited is sent for the user's typing but not for setText, so the corrections made by
        // controlTextDidChange do not call it again.
        connect(textField_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
        connect(textField_, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(); });
    }
    return textField_;
}

void TfTokenControl::beginEditingNewTokenWithString(const QString &text)
{
    // Without a collection doLayout shows nothing, not even the text being typed, so an empty one
    // is made first.
    if (!tokens_)
        tokens_ = QHash<QString, int>();
    bool replaced = false;
    const QString typed = withoutDisallowedCharacters(text, &replaced);
    if (replaced)
        QApplication::beep();
    // Must be set before the layout, which then includes a box for the field to stand in.
    tokenBeingEdited_ = typed;
    deselectAllIndexes();
    invalidateLayout();
    QLineEdit *field = textField();
    field->setText(typed);
    field->show();
    field->raise();
    field->setFocus(Qt::OtherFocusReason);
    field->setCursorPosition(typed.isEmpty() ? 0 : 1);
    // On first use the field did not exist during the layout above, so it could not be placed
    // then.
    updateTextFieldFrame();
}

void TfTokenControl::updateTextFieldFrame()
{
    // Nothing is moved while no token is being typed, or when the layout has no box for it.
    if (!textField_ || layout_.indexOfFramedTokenBeingEdited < 0
        || layout_.indexOfFramedTokenBeingEdited >= int(layout_.framedTokens.size()))
        return;
    const QRectF b = layout_.framedTokens[layout_.indexOfFramedTokenBeingEdited].bounds();
    // A box at (20, 10) of 50 by 24 puts the field at (16, 11) with 50 by 20.
    textField_->setGeometry(QRectF(b.x() - 4, b.y() + 1, b.width(), b.height() - 4).toAlignedRect());
}

void TfTokenControl::controlTextDidChange()
{
    if (!textField_)
        return;
    bool replaced = false;
    const QString text = withoutDisallowedCharacters(textField_->text(), &replaced);
    if (replaced) {
        // setText moves the cursor to the end, so its place is read before and put back after.
        const int cursor = textField_->cursorPosition();
        textField_->setText(text);
        textField_->setCursorPosition(cursor);
        QApplication::beep();
    }
    if (!tokenBeingEdited_)
        return;
    tokenBeingEdited_ = text;
    // The box grows or shrinks with the text, and the tokens after it move along.
    invalidateLayout();
}

void TfTokenControl::controlTextDidEndEditing()
{
    if (textField_ && textField_->isVisible()) {
        // The focus comes back here, not to the next control in the window.
        if (textField_->hasFocus())
            setFocus(Qt::OtherFocusReason);
        textField_->hide();
    }
    // Taking the focus from the field can send editingFinished again and run this method inside
    // itself. The inner call has then taken the text already, and the outer one stops here, so the
    // text is added once.
    if (!tokenBeingEdited_)
        return;
    const QString text = *tokenBeingEdited_;
    tokenBeingEdited_.reset();
    if (text.isEmpty()) {
        // An emptied field adds nothing.
        invalidateLayout();
    } else {
        QHash<QString, int> next = tokens_.value_or(QHash<QString, int>());
        // A new text enters with the count 1, one that was there goes up, from 2 to 3 for
        // instance.
        next.insert(text, next.value(text, 0) + 1);
        // Announced even when the text was there already: the commit is one change.
        const platform::StringSet oldTexts = tokens();
        replaceTokens(std::move(next), countedSet_);
        if (oldTexts.contains(text))
            emit tokensChanged(oldTexts, tokens());
    }
    // replaceTokens keeps the selection when the set of texts is the same, so it is cleared here
    // for that case too.
    deselectAllIndexes();
    setFocus(Qt::OtherFocusReason);
}

void TfTokenControl::deleteSelectedTokens()
{
    if (!tokens_)
        return;
    QHash<QString, int> next = *tokens_;
    // A text goes with its whole count. The removals are made on a copy and handed over together,
    // so one tokensChanged covers them all.
    for (const QString &text : selectedTokens())
        next.remove(text);
    replaceTokens(std::move(next), countedSet_);
    deselectAllIndexes();
    setFocus(Qt::OtherFocusReason);
}

// ---- Drops ----------------------------------------------------------------------------------------------

bool TfTokenControl::hasRegisteredType(const QMimeData *data) const
{
    for (const QString &t : registeredTypes_)
        if (data->hasFormat(t))
            return true;
    return false;
}

Qt::DropAction TfTokenControl::dragEnterAnswer(const QMimeData *data, QPointF pos, bool updated)
{
    // The link type is looked at before the text types, so a drag that offers both is answered by
    // the delegate. Without a delegate the answer is a copy.
    if (!linkDragType_.isEmpty() && data->hasFormat(linkDragType_)) {
        if (!delegate_)
            return Qt::CopyAction;
        return updated ? delegate_->tokenControlDraggingUpdated(this, data, pos)
                       : delegate_->tokenControlDraggingEntered(this, data, pos);
    }
    return hasRegisteredType(data) ? Qt::CopyAction : Qt::IgnoreAction;
}

void TfTokenControl::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || registeredTypes_.isEmpty() || !hasRegisteredType(data)) {
        event->ignore();
        return;
    }
    // The drag is followed over the tokens even while it cannot be dropped yet.
    const Qt::DropAction answer = dragEnterAnswer(data, event->position(), false);
    event->setDropAction(answer);
    // Qt sends no move events after an ignored enter event, so the drag is accepted even when the
    // answer is IgnoreAction. dragMoveEvent gives the refusal.
    event->accept();
}

void TfTokenControl::dragMoveEvent(QDragMoveEvent *event)
{
    const QMimeData *data = event->mimeData();
    const int index = tokenAtPoint(event->position());
    // The token under the pointer becomes selected as the drag passes. Between tokens the index is
    // -1 and the selection stays.
    changeSelectionPerUserActionAtIndex(index, QGuiApplication::keyboardModifiers()
                                                   & (Qt::ShiftModifier | Qt::ControlModifier));
    Qt::DropAction answer;
    if (!selected_.empty())
        answer = delegate_ ? delegate_->tokenControlDraggingUpdated(this, data, event->position()) : Qt::CopyAction;
    else
        answer = dragEnterAnswer(data, event->position(), true);
    if (answer == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(answer);
    event->accept();
}

void TfTokenControl::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (delegate_)
        delegate_->tokenControlDraggingExited(this);
    QWidget::dragLeaveEvent(event);
}

std::optional<QStringList> TfTokenControl::droppedTexts(const QMimeData *data) const
{
    QStringList texts;
    // Splitting can give empty texts, as two tabs in a row do; dropEvent passes over them. No
    // value at all means that neither text type is present.
    if (data->hasFormat(mimeName(BmPasteboard::kTabularTextType)))
        texts = QString::fromUtf8(data->data(mimeName(BmPasteboard::kTabularTextType))).split(QLatin1Char('\t'));
    else if (data->hasFormat(mimeName(BmPasteboard::kTextType)))
        texts << data->text();
    else
        return std::nullopt;
    for (QString &t : texts)
        t = withoutDisallowedCharacters(t);
    return texts;
}

void TfTokenControl::dropEvent(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    bool accepted;
    if (!linkDragType_.isEmpty() && data->hasFormat(linkDragType_)) {
        // A link drop changes no tokens here: the delegate carries it out and says whether it
        // worked. Without a delegate it is refused.
        accepted = delegate_ && delegate_->tokenControlPerformDragOperation(this, data, event->position());
    } else if (const std::optional<QStringList> texts = hasRegisteredType(data) ? droppedTexts(data) : std::nullopt) {
        QHash<QString, int> next = tokens_.value_or(QHash<QString, int>());
        for (const QString &t : *texts)
            if (!t.isEmpty() && !next.contains(t))
                next.insert(t, 1);
        replaceTokens(std::move(next), countedSet_);
        accepted = true;
    } else {
        accepted = false;
    }
    if (accepted) {
        // What was dropped stays where it came from.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- Drawing ---------------------------------------------------------------------------------------------

void TfTokenControl::drawTokens(QPainter &p, const QRect &dirty)
{
    const QColor selectedFill = palette().color(QPalette::Active, QPalette::Highlight);
    // A thin edge keeps a white box apart from a light background.
    const QPen edge(QColor(0, 0, 0, 70), 1);
    const QPen mutedRing(selectedFill, 2);
    const auto &framed = layout_.framedTokens;
    for (int i = 0; i < int(framed.size()); ++i) {
        const FramedToken &t = framed[i];
        const QRectF b = t.bounds();
        // The token being typed is left out because the text field stands in its place.
        if (i != layout_.indexOfFramedTokenBeingEdited && b.intersects(dirty)) {
            const bool ringed = selected_.count(i) > 0 && selectionMuted_;
            const bool selected = selected_.count(i) > 0 && !selectionMuted_;
            // Leaves out the 3 points that the bounds hold free at the right and bottom.
            const QRectF box(b.x(), b.y(), b.width() - 3, b.height() - 3);
            // The path is drawn in half a point so that the thin edge, centred on it, covers whole
            // pixels and stays inside the box.
            const QPainterPath path = roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() * 0.2);
            p.fillPath(path, selected ? selectedFill : QColor(Qt::white));
            if (!selected)
                p.strokePath(path, ringed ? mutedRing : edge);
            p.setFont(labelFontOfSize(t.fontsize()));
            const QString text = appendCountsToStrings_ ? t.token().textWithCountAppended() : t.text();
            // The text starts an eighth of its size further in, 2 points at size 16. The extra 100
            // of width keeps its end from being clipped when it comes out slightly wider than
            // measured.
            const QRectF textRect(b.x() + 1 + t.fontsize() * 0.125, b.y() + 1, b.width() + 100, b.height());
            if (selected) {
                // The text's shadow is drawn first so that it lies beneath the white text.
                p.setPen(QColor(0, 0, 0, 100));
                p.drawText(textRect.translated(2, 2), Qt::AlignLeft | Qt::AlignTop, text);
                p.setPen(Qt::white);
            } else {
                p.setPen(Qt::black);
            }
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, text);
        }
        if (showsReflections_) {
            // The reflection begins where the bounds end and is as high as the box, so it can
            // reach over what lies below the token.
            const QRectF r(b.x() + 1, b.y() + b.height(), b.width() - 3, b.height() - 3);
            if (r.intersects(dirty) && r.height() > 0) {
                QLinearGradient shading(r.topLeft(), r.bottomLeft());
                // A gradient runs straight between its stops; eleven of them follow the curve of
                // reflectionAlpha closely enough.
                for (int k = 0; k <= 10; ++k) {
                    const double s = k / 10.0;
                    shading.setColorAt(s, QColor::fromRgbF(0.8f, 0.8f, 0.8f, float(reflectionAlpha(s))));
                }
                p.fillPath(roundedRect(r, r.height() * 0.2), shading);
            }
        }
    }
}

void TfTokenControl::paintEvent(QPaintEvent *event)
{
    doLayout();
    const QRect dirty = event->rect();
    QPainter p(this);
    // At full whiteness nothing is filled, and what lies behind the control shows.
    if (backgroundWhiteness_ < 1) {
        const auto w = float(backgroundWhiteness_);
        p.fillRect(dirty, QColor::fromRgbF(w, w, w));
    }
    if (!layout_.framedTokens.empty()) {
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        if (showsReflections_) {
            drawTokens(p, dirty);
        } else {
            // All tokens together cast one soft shadow, down and to the right.
            const QRect area = dirty.adjusted(-3, -3, 0, 0);
            // The layer reaches 3 points further up and left than the dirty part: the shadow is
            // moved by 2 and blurred by 1, so a token that far outside still casts into it.
            QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the layer is read for its shadow.
                QPainter lp(&layer);
                lp.setRenderHints(p.renderHints());
                // Moves the origin so that drawTokens can go on using the control's own
                // coordinates.
                lp.translate(-area.topLeft());
                drawTokens(lp, area);
            }
            // The shadow goes down before the layer, so the boxes cover it.
            p.drawImage(area.topLeft() + QPoint(2, 2), shadowOf(layer, 1.0 / 3));
            p.drawImage(area.topLeft(), layer);
        }
    } else if (!placeholderString_.isEmpty()) {
        double level = backgroundWhiteness_ - std::floor(backgroundWhiteness_) + 0.5;
        p.setPen(QColor::fromRgbF(float(level), float(level), float(level)));
        p.setFont(labelFontOfSize(defaultFontSize()));
        p.drawText(QRectF(defaultFontSize() * 0.25 + 2, 2, width(), height()), Qt::AlignLeft | Qt::AlignTop,
                   placeholderString_);
    }
    if (hasFocus()) {
        // The ring stays 2 points inside the view that holds the cloud.
        QRectF r = rect();
        if (const QWidget *super = parentWidget()) {
            const QRect f = geometry();
            // Each side moves in by what is missing from the 2 points. A control at x = 0 that
            // fills a parent 200 wide gets 2 on the left and 200 - 198 = 2 on the right.
            r.adjust(std::max(0, 2 - f.x()), std::max(0, 2 - f.y()),
                     -std::max(0, f.x() + f.width() - (super->width() - 2)),
                     -std::max(0, f.y() + f.height() - (super->height() - 2)));
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        QColor ring = palette().color(QPalette::Active, QPalette::Highlight);
        ring.setAlphaF(0.6f);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its line, so moving in by 1 keeps the ring inside r.
        p.drawRect(r.adjusted(1, 1, -1, -1));
    }
}
