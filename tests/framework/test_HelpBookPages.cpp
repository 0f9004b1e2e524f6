// The help book that ships in share/quendle/help/: every place the code opens exists, and
// every page is reachable from the index and links only to pages that exist.

#include "framework/KxAppInitialize.h"
#include "support/SourceScan.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// The help places named by string literals in the calls that open the help book ("a|b"
// names two).
QMap<QString, QString> helpNamesInSources()
{
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:openPage|openAnchor|openAnchorNeighboring|setHelpAnchor|openHelpAnchor|KxAppOpenHelpPage)\s*\()re"
        R"re(\s*(?:QStringLiteral|QLatin1String|QString::fromLatin1|u)?\s*\(?\s*"([^"]+)")re"));
    QMap<QString, QString> names;
    const QMap<QString, QString> literals = testsupport::literalsPassedInSources(call);
    for (auto it = literals.cbegin(); it != literals.cend(); ++it)
        for (const QString &name : it.key().split(QLatin1Char('|')))
            names.insert(name, it.value());
    return names;
}

QString helpFolder()
{
    KxAppInitializeAppleHelp();
    return KxAppHelpBookFolder();
}

}  // namespace

TEST(HelpBookPages, EveryPlaceTheCodeOpensIsInTheBook)
{
    ASSERT_FALSE(helpFolder().isEmpty()) << "no share/quendle/help/ in the build tree";
    const QMap<QString, QString> names = helpNamesInSources();
    // The scan itself works: it finds places opened in the document and the main window.
    EXPECT_TRUE(names.contains(QStringLiteral("Basics")));
    EXPECT_TRUE(names.contains(QStringLiteral("AvoidFileConflicts.html")));
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        EXPECT_FALSE(KxAppHelpBookPlace(it.key()).isEmpty())
            << it.value().toStdString() << " opens the help place \"" << it.key().toStdString()
            << "\", which no page of resources/help/ is named or has as an anchor";
}

TEST(HelpBookPages, EveryPageIsInTheIndexAndLinksOnlyToPagesThatExist)
{
    const QString folder = helpFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QDir dir(folder);
    const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_TRUE(pages.contains(QStringLiteral("index.html")));
    static const QRegularExpression href(QStringLiteral(R"re(href\s*=\s*"([^"#:]+)(?:#[^"]*)?")re"));
    QSet<QString> linkedFromIndex;
    for (const QString &page : pages) {
        const QString text = QString::fromUtf8(testsupport::readFile(dir.filePath(page)));
        EXPECT_TRUE(text.contains(QStringLiteral("<title>"))) << page.toStdString() << " has no title";
        for (auto m = href.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(target)))
                << page.toStdString() << " links to " << target.toStdString() << ", which does not exist";
            if (page == QLatin1String("index.html"))
                linkedFromIndex.insert(target);
        }
    }
    for (const QString &page : pages) {
        if (page != QLatin1String("index.html")) {
            EXPECT_TRUE(linkedFromIndex.contains(page)) << page.toStdString() << " is not listed in index.html";
        }
    }
}
