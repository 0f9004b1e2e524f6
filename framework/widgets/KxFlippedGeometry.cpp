/*
 * Flips rectangles between a bottom-left and a top-left origin, and uses that to turn window
 * frames into text and back. Saving and restoring both flip against the primary screen's bottom
 * edge, so a frame returns to its place while that edge stays the same. Restoring checks the
 * numbers before it touches the window.
 */
#include "framework/widgets/KxFlippedGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace kxgeometry {

QRectF flipped(const QRectF &rect, double containerHeight)
{
    // In a container 100 high, a rectangle at y 10 and 20 high gets y 100 - 10 - 20 = 70; flipping
    // that gives 10 again.
    return QRectF(rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

double flippedScreenHeight()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return 0;
    const QRect g = primary->geometry();
    // y + height is used because QRect::bottom() is one less.
    return double(g.y()) + g.height();
}

namespace {

QString rectText(const QRectF &r)
{
    // The trailing blank lets two of these texts be joined directly.
    return QStringLiteral("%1 %2 %3 %4 ")
        .arg(qRound64(r.x()))
        .arg(qRound64(r.y()))
        .arg(qRound64(r.width()))
        .arg(qRound64(r.height()));
}

}  // namespace

QString savedFrameString(const QWidget *window)
{
    if (!window)
        return {};
    const double height = flippedScreenHeight();
    const QRectF frame(window->pos(), window->size());
    QRectF screenArea;
    // Without a screen the area stays empty and is written with size 0 0.
    if (const QScreen *screen = window->screen())
        screenArea = screen->availableGeometry();
    return rectText(flipped(frame, height)) + rectText(flipped(screenArea, height));
}

bool setFrameFromSavedFrameString(QWidget *window, const QString &savedFrame)
{
    if (!window)
        return false;
    const QStringList parts = savedFrame.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return false;
    double n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = parts.at(i).toDouble(&ok);
        // NaN passes a "greater than" test, so it needs the finite test; the limit keeps the later
        // conversion to int in range.
        if (!ok || !std::isfinite(n[i]) || std::fabs(n[i]) > 1e6)
            return false;
    }
    if (n[2] < 1 || n[3] < 1)
        return false;
    QRect frame = flipped(QRectF(n[0], n[1], n[2], n[3]), flippedScreenHeight()).toRect();

    // Keep the window within reach: some screen must show a part of its top edge.
    bool reachable = false;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (screen->availableGeometry().intersects(QRect(frame.x(), frame.y(), frame.width(), 24))) {
            reachable = true;
            break;
        }
    }
    if (!reachable) {
        if (const QScreen *primary = QGuiApplication::primaryScreen()) {
            const QRect area = primary->availableGeometry();
            // The size is cut first, so that the frame fits once its top left is at the area's
            // corner.
            frame.setSize(frame.size().boundedTo(area.size()));
            frame.moveTopLeft(area.topLeft());
        }
    }
    window->move(frame.topLeft());
    window->resize(frame.size());
    return true;
}

}  // namespace kxgeometry
