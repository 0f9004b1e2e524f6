#pragma once

// What the window pictures share: how a region of a picture is probed and where a picture is
// saved.

#include <QDir>
#include <QHash>
#include <QImage>
#include <QString>

#include <cstdlib>

// Pixels of a region that differ clearly from the region's most common colour.
inline int inkIn(const QImage &image, const QRect &region)
{
    QHash<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qGray(p) - qGray(background)) > 60)
                ++ink;
        }
    return ink;
}

// Saves a picture of a window under the build tree (QUENDLE_BUILD_DIR, else the working
// folder), in screenshots/; answers the file's path, empty when it could not be written.
inline QString saveScreenshot(const QImage &shot, const QString &name)
{
    const QByteArray buildDir = qgetenv("QUENDLE_BUILD_DIR");
    const QString dir = (buildDir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(buildDir))
                        + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + name;
    return shot.save(file) ? file : QString();
}
