// The windows' icons: our own artwork stands in where the desktop has no icon theme (as on
// the offscreen platform), drawn sharp at 1x and 2x.

#include "app/stores/Browfile.h"
#include "app/windows/QuendleIcons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace {

// Pixels that are not transparent.
int paintedPixels(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ++n;
    return n;
}

}  // namespace

TEST(QuendleIcons, EveryKindIsDrawnAtOneAndTwoTimesScale)
{
    using QuendleIcons::Kind;
    for (Kind kind : {Kind::Folder, Kind::SortedFolder, Kind::Bookmark, Kind::Feed, Kind::Document, Kind::Browser,
                      Kind::Application, Kind::Shared, Kind::Person}) {
        SCOPED_TRACE(int(kind));
        const QIcon icon = QuendleIcons::icon(kind);
        ASSERT_FALSE(icon.isNull());
        const QPixmap one = icon.pixmap(QSize(16, 16), 1.0);
        const QPixmap two = icon.pixmap(QSize(16, 16), 2.0);
        EXPECT_EQ(one.size(), QSize(16, 16));
        EXPECT_EQ(two.size(), QSize(32, 32));
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
        // Drawn for its size, not scaled up: four times the painted pixels, give or take the
        // anti-aliased edges.
        const int a = paintedPixels(one), b = paintedPixels(two);
        EXPECT_GT(a, 40);
        EXPECT_NEAR(double(b) / a, 4.0, 1.0);
    }
    // Kinds differ: a folder is not a bookmark.
    EXPECT_NE(QuendleIcons::drawn(Kind::Folder).pixmap(16).toImage(),
              QuendleIcons::drawn(Kind::Bookmark).pixmap(16).toImage());
}

TEST(QuendleIcons, ACollectionCarriesItsKindsIcon)
{
    const BrowfilePtr file = Browfile::initWithBrowservName(QStringLiteral("Firefox"), QString(),
                                                            Browfile::kStoreMediaStandalone, QString(), QString(),
                                                            QStringLiteral("/tmp/none/bookmarks.html"));
    ASSERT_TRUE(file);
    EXPECT_FALSE(QuendleIcons::forBrowfile(*file).isNull());
}
