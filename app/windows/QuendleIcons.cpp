/*
 * Turns a Kind or a Browfile into a QIcon. icon() looks up a theme name through themeName() and
 * hands over drawn() as the fallback; drawn() wraps a DrawnIconEngine, which calls paintKind()
 * whenever a size is asked for. forBrowfile() first tries theme icons picked from the collection's
 * medium and name, then ends in icon(). The one piece of shared state is the cache in drawn(),
 * which holds one icon per kind and has no lock, so calls belong on the GUI thread.
 */
#include "app/windows/QuendleIcons.h"

#include "app/stores/Browfile.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>

namespace QuendleIcons {

namespace {

// The switch has no default, so a compiler that checks enum switches can report a new Kind left
// out here. paintKind() needs a case for it too.
const char *themeName(Kind kind)
{
    switch (kind) {
    case Kind::Folder:
        return "folder";
    case Kind::SortedFolder:
        return "folder-blue";
    case Kind::Bookmark:
        return "bookmark-new";
    case Kind::Feed:
        return "application-rss+xml";
    case Kind::Document:
        return "text-html";
    case Kind::Browser:
        return "web-browser";
    case Kind::Application:
        return "org.quendle.Quendle";
    case Kind::Shared:
        return "emblem-shared";
    case Kind::Person:
        return "user-identity";
    }
    return "";
}

// Draws a kind into a square of side 1 (the painter is scaled to the size asked).
void paintKind(QPainter &p, Kind kind)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline(0x4a, 0x4a, 0x4a);
    // Pen widths are in the same unit square as the shapes and scale with them: 0.045 comes to
    // about 1.4 pixels in a 32 pixel icon.
    p.setPen(QPen(outline, 0.045));
    switch (kind) {
    case Kind::Folder:
    case Kind::SortedFolder: {
        const QColor body = kind == Kind::Folder ? QColor(0xe8, 0xc0, 0x6a) : QColor(0x6f, 0xb7, 0xe0);
        QPainterPath tab;
        tab.moveTo(0.08, 0.30);
        tab.lineTo(0.08, 0.20);
        tab.lineTo(0.40, 0.20);
        tab.lineTo(0.47, 0.28);
        tab.lineTo(0.92, 0.28);
        tab.lineTo(0.92, 0.36);
        // The tab goes first because the body must cover its lower edge: the tab reaches down to
        // 0.36 and the body starts at 0.32.
        p.setBrush(body.darker(115));
        p.drawPath(tab);
        p.setBrush(body);
        p.drawRoundedRect(QRectF(0.08, 0.32, 0.84, 0.52), 0.05, 0.05);
        if (kind == Kind::SortedFolder) {
            // Three bars of falling length: in order.
            p.setPen(QPen(Qt::white, 0.06, Qt::SolidLine, Qt::RoundCap));
            // The right ends fall at 0.76, 0.62 and 0.48, giving bars 0.52, 0.38 and 0.24 long.
            for (int i = 0; i < 3; ++i)
                p.drawLine(QPointF(0.24, 0.45 + i * 0.12), QPointF(0.76 - i * 0.14, 0.45 + i * 0.12));
        }
        break;
    }
    case Kind::Bookmark:
    case Kind::Feed:
    case Kind::Shared:
    case Kind::Person: {
        // A ribbon hanging from the top, notched at the foot.
        QPainterPath ribbon;
        ribbon.moveTo(0.26, 0.08);
        ribbon.lineTo(0.74, 0.08);
        ribbon.lineTo(0.74, 0.92);
        ribbon.lineTo(0.50, 0.70);
        ribbon.lineTo(0.26, 0.92);
        ribbon.closeSubpath();
        // The four kinds share one shape, so colour alone tells them apart; Bookmark takes the
        // last branch.
        const QColor colour = kind == Kind::Feed     ? QColor(0xf0, 0x8a, 0x24)
                              : kind == Kind::Shared ? QColor(0x4c, 0xae, 0x4f)
                              : kind == Kind::Person ? QColor(0x8e, 0x6c, 0xc8)
                                                     : QColor(0xd9, 0x3a, 0x3a);
        p.setBrush(colour);
        p.drawPath(ribbon);
        break;
    }
    case Kind::Document: {
        QPainterPath page;
        page.moveTo(0.18, 0.06);
        page.lineTo(0.62, 0.06);
        page.lineTo(0.82, 0.26);
        page.lineTo(0.82, 0.94);
        page.lineTo(0.18, 0.94);
        page.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(page);
        p.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 0.04));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(0.30, 0.40 + i * 0.13), QPointF(0.70, 0.40 + i * 0.13));
        break;
    }
    case Kind::Browser:
    case Kind::Application: {
        // A globe; the application's carries its ribbon.
        p.setBrush(QColor(0x5b, 0x9b, 0xd5));
        p.drawEllipse(QRectF(0.08, 0.08, 0.84, 0.84));
        // Without this the narrow ellipse would be filled and hide the line work of the globe.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0xe8, 0xf2, 0xfb), 0.035));
        p.drawEllipse(QRectF(0.32, 0.08, 0.36, 0.84));
        p.drawLine(QPointF(0.08, 0.50), QPointF(0.92, 0.50));
        if (kind == Kind::Application) {
            QPainterPath ribbon;
            ribbon.moveTo(0.56, 0.30);
            ribbon.lineTo(0.84, 0.30);
            ribbon.lineTo(0.84, 0.96);
            ribbon.lineTo(0.70, 0.84);
            ribbon.lineTo(0.56, 0.96);
            ribbon.closeSubpath();
            // The pen in force is still the pale one of the globe's lines, so the ribbon sets its
            // own dark outline.
            p.setPen(QPen(QColor(0x4a, 0x4a, 0x4a), 0.03));
            p.setBrush(QColor(0xd9, 0x3a, 0x3a));
            p.drawPath(ribbon);
        }
        break;
    }
    }
}

// Our artwork as an icon engine: drawn afresh for every size and device pixel ratio.
class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(Kind kind) : kind_(kind) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter belongs to the caller, and paintKind() changes its pen, brush and hints;
        // save and restore keep that from leaking out.
        painter->save();
        // Translate must come before scale, or the offset would be multiplied by the size. With a
        // 16 by 16 rect at (10, 20), the unit point (0.5, 0.5) lands on (18, 28).
        painter->translate(rect.topLeft());
        painter->scale(rect.width(), rect.height());
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.45);
        paintKind(*painter, kind_);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // The icon asks in device pixels: the drawing fills them all, at the scale's ratio.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm(size);
        // A new pixmap's content is undefined, and the drawings leave parts of the square bare.
        pm.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is changed and returned. Painting
            // happens at ratio 1, so size is in true pixels; with ratio 2 already set, a 64 pixel
            // pixmap would be only 32 units wide and the drawing would overrun it.
            QPainter painter(&pm);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        pm.setDevicePixelRatio(scale > 0 ? scale : 1.0);
        return pm;
    }
    QIconEngine *clone() const override { return new DrawnIconEngine(kind_); }
    QString key() const override { return QStringLiteral("QuendleDrawn"); }

private:
    Kind kind_;
};

}  // namespace

// The QIcon takes ownership of the engine, and callers get implicitly shared copies of the cached
// icon.
QIcon drawn(Kind kind)
{
    static std::map<Kind, QIcon> cache;
    auto it = cache.find(kind);
    if (it == cache.end())
        it = cache.emplace(kind, QIcon(new DrawnIconEngine(kind))).first;
    return it->second;
}

QIcon icon(Kind kind)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName(kind)), drawn(kind));
}

QIcon forBrowfile(const Browfile &browfile)
{
    const QString browser = browfile.browservName();
    // The comparison takes in each medium value from standalone upwards, not that one alone.
    if (browfile.storeMedia() >= Browfile::kStoreMediaStandalone) {
        // A file of its own: the icon of its file type.
        const QString path = browfile.definingFilePath();
        if (!path.isEmpty()) {
            // MatchExtension judges by the file name only, so the file is not opened and need not
            // exist.
            const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
            // The specific type's icon is tried first, then its generic one. If the theme has
            // neither, the result is null and the Document icon below is used.
            const QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
            if (!themed.isNull())
                return themed;
        }
        return icon(Kind::Document);
    }
    // Services are tested by name before the last step, which would otherwise look up the
    // service's lowercased name as a theme icon.
    if (Browfile::supportedServices().contains(browser))
        return icon(Kind::Shared);
    // A browser's collection: the browser's application icon.
    return QIcon::fromTheme(browser.toLower(), icon(Kind::Browser));
}

}  // namespace QuendleIcons
