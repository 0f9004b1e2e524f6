#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>

using namespace platform;

namespace {

// Sets the default locale for one test.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale &locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(testsupport::writeFile(path, bytes)) << path.toStdString();
}

}  // namespace

TEST(Bundle, TestExecutablesHaveTheTestBundle)
{
    const Bundle *main = Bundle::mainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main, Bundle::mainBundle());
    EXPECT_EQ(main->bundleIdentifier(), QStringLiteral("org.quendle.QuendleTests"));
    EXPECT_EQ(main->objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")).toString(),
              QStringLiteral("QuendleTests"));
    EXPECT_EQ(main->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString(), QStringLiteral("QuendleTests"));
    const Value version = main->objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion"));
    EXPECT_TRUE(version.isString());
    EXPECT_FALSE(version.toString().isEmpty());
    EXPECT_EQ(main->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")), version);
    EXPECT_TRUE(main->objectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookName")).isString());
    EXPECT_TRUE(main->objectForInfoDictionaryKey(QStringLiteral("NoSuchKey")).isNil());

    // The build tree has the install layout: the share folder sits beside the tests.
    const QByteArray buildDir = qgetenv("QUENDLE_BUILD_DIR");
    if (!buildDir.isEmpty()) {
        EXPECT_EQ(QFileInfo(main->resourcePath()).canonicalFilePath(),
                  QFileInfo(QString::fromLocal8Bit(buildDir) + QStringLiteral("/share/quendle")).canonicalFilePath());
    }
    EXPECT_EQ(main->executablePath(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(Bundle::bundleNamed(QStringLiteral("QuendleTests")), main);
}

TEST(Bundle, InfoPlistOnDiskHoldsTheCompiledInDictionary)
{
    const Bundle *main = Bundle::mainBundle();
    const QByteArray xml = testsupport::readFile(main->resourcePath() + QStringLiteral("/QuendleTests/Info.plist"));
    ASSERT_FALSE(main->infoDictionary().isEmpty());
    for (const auto &[key, value] : main->infoDictionary()) {
        const QString entry = QStringLiteral("<key>%1</key>\n\t<string>%2</string>").arg(key, value.toString());
        EXPECT_TRUE(xml.contains(entry.toUtf8())) << entry.toStdString();
    }
    if (!PropertyList::readXml("<plist version=\"1.0\"><string>x</string></plist>").isNil()) {
        EXPECT_EQ(PropertyList::read(xml), Value(main->infoDictionary()));
    }
}

TEST(Bundle, RegisteredBundlesAreFoundByName)
{
    Bundle::registerInfo("TestPlugIn", false, {{"CFBundleIdentifier", "TestPlugIn"}, {"CFBundleExecutable", "TestPlugIn"}});
    const Bundle *plugin = Bundle::bundleNamed(QStringLiteral("TestPlugIn"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->bundleIdentifier(), QStringLiteral("TestPlugIn"));
    EXPECT_EQ(plugin->resourcePath(), Bundle::sharedResourcesPath() + QStringLiteral("/TestPlugIn"));
    EXPECT_EQ(Bundle::bundleNamed(QStringLiteral("TestPlugIn")), plugin);

    EXPECT_EQ(Bundle::bundleNamed(QStringLiteral("NoSuchBundle")), nullptr);
    EXPECT_EQ(Bundle::bundleNamed(QStringLiteral("..")), nullptr);
    EXPECT_EQ(Bundle::bundleNamed(QStringLiteral("QuendleTests/../..")), nullptr);
    EXPECT_EQ(Bundle::bundleNamed(QString()), nullptr);
}

TEST(Bundle, BundleOfAnotherExecutableComesFromItsTree)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString prefix = QFileInfo(tmp.path()).canonicalFilePath();
    put(prefix + QStringLiteral("/libexec/quendle/Vigil"), "binary");
    put(prefix + QStringLiteral("/lib/quendle/Plug.so"), "binary");
    put(prefix + QStringLiteral("/bin/Stray"), "binary");
    const QByteArray info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                            "\t<key>CFBundleIdentifier</key>\n\t<string>org.example.Vigil</string>\n"
                            "\t<key>CFBundleShortVersionString</key>\n\t<string>0.9</string>\n</dict>\n</plist>\n";
    put(prefix + QStringLiteral("/share/quendle/Vigil/Info.plist"), info);
    put(prefix + QStringLiteral("/share/quendle/Plug/Info.plist"), info);

    const Bundle *vigil = Bundle::bundleForExecutable(prefix + QStringLiteral("/libexec/quendle/../quendle/Vigil"));
    ASSERT_NE(vigil, nullptr);
    EXPECT_EQ(vigil->name(), QStringLiteral("Vigil"));
    EXPECT_EQ(vigil->executablePath(), prefix + QStringLiteral("/libexec/quendle/Vigil"));
    EXPECT_EQ(vigil->resourcePath(), prefix + QStringLiteral("/share/quendle/Vigil"));
    const Bundle *plug = Bundle::bundleForExecutable(prefix + QStringLiteral("/lib/quendle/Plug.so"));
    ASSERT_NE(plug, nullptr);
    EXPECT_EQ(plug->name(), QStringLiteral("Plug"));
    if (!PropertyList::readXml(info).isNil()) {
        EXPECT_EQ(vigil->bundleIdentifier(), QStringLiteral("org.example.Vigil"));
        EXPECT_EQ(vigil->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString(),
                  QStringLiteral("0.9"));
    }

    EXPECT_EQ(Bundle::bundleForExecutable(prefix + QStringLiteral("/bin/Stray")), nullptr);  // no Info.plist
    EXPECT_EQ(Bundle::bundleForExecutable(prefix + QStringLiteral("/bin/Missing")), nullptr);
    EXPECT_EQ(Bundle::bundleForExecutable(QCoreApplication::applicationFilePath()), Bundle::mainBundle());
}

TEST(Bundle, FindsResourcesInItsFolderAndLocalizations)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path() + QStringLiteral("/share/quendle/Korvel");
    put(root + QStringLiteral("/Store.plist"), "top");
    put(root + QStringLiteral("/help/Find.html"), "help");
    put(root + QStringLiteral("/English.lproj/Sheet.txt"), "english");
    put(root + QStringLiteral("/de.lproj/Sheet.txt"), "german");
    put(root + QStringLiteral("/English.lproj/Store.plist"), "localized");
    put(tmp.path() + QStringLiteral("/share/quendle/secret.txt"), "outside");
    const Bundle bundle(QStringLiteral("Korvel"), root, QString(), Dict{});

    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    const auto read = [&](const QString &name, const QString &type, const QString &sub = {}) {
        const QString path = bundle.pathForResource(name, type, sub);
        return path.isEmpty() ? QByteArray("<none>") : testsupport::readFile(path);
    };
    EXPECT_EQ(read(QStringLiteral("Store"), QStringLiteral("plist")), "top");  // unlocalised first
    EXPECT_EQ(read(QStringLiteral("Store.plist"), QString()), "top");
    EXPECT_EQ(read(QStringLiteral("Find"), QStringLiteral("html"), QStringLiteral("help")), "help");
    EXPECT_EQ(read(QStringLiteral("Sheet"), QStringLiteral("txt")), "german");
    {
        LocaleScope french(QLocale(QLocale::French, QLocale::France));
        EXPECT_EQ(read(QStringLiteral("Sheet"), QStringLiteral("txt")), "english");
    }
    EXPECT_EQ(read(QStringLiteral("Missing"), QStringLiteral("txt")), "<none>");
    EXPECT_EQ(read(QStringLiteral("../secret"), QStringLiteral("txt")), "<none>");
    EXPECT_EQ(read(QStringLiteral("secret"), QStringLiteral("txt"), QStringLiteral("..")), "<none>");
    EXPECT_EQ(read(QStringLiteral("/etc/passwd"), QString()), "<none>");
}

TEST(Bundle, LocalizedStringsFallBackToEnglishThenTheKey)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    put(root + QStringLiteral("/English.lproj/Localizable.strings"),
        "\"ok\" = \"OK\";\n\"cancel\" = \"Cancel\";\n\"000_language\" = \"en\";\n");
    put(root + QStringLiteral("/de.lproj/Localizable.strings"), "\"ok\" = \"OK!\";\n\"000_language\" = \"de\";\n");
    put(root + QStringLiteral("/fr.lproj/Localizable.strings"), "\"ok\" = \"D'accord\"\n");  // broken: no ';'
    put(root + QStringLiteral("/English.lproj/Alerts.strings"), "\"sorry\" = \"Sorry\";\n");

    {
        LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
        const Bundle bundle(QStringLiteral("Test"), root, QString(), Dict{});
        EXPECT_EQ(bundle.localizedString(QStringLiteral("ok")), QStringLiteral("OK!"));
        EXPECT_EQ(bundle.localizedString(QStringLiteral("000_language")), QStringLiteral("de"));
        EXPECT_EQ(bundle.localizedString(QStringLiteral("cancel")), QStringLiteral("Cancel"));
        EXPECT_EQ(bundle.localizedString(QStringLiteral("nope")), QStringLiteral("nope"));
        EXPECT_EQ(bundle.localizedString(QStringLiteral("nope"), QStringLiteral("Default")), QStringLiteral("Default"));
        EXPECT_EQ(bundle.localizedString(QStringLiteral("sorry"), {}, QStringLiteral("Alerts")), QStringLiteral("Sorry"));
        EXPECT_EQ(bundle.localizedString(QStringLiteral("sorry")), QStringLiteral("sorry"));
        EXPECT_EQ(bundle.localizedString(QStringLiteral("ok"), {}, QStringLiteral("../English.lproj/Localizable")),
                  QStringLiteral("ok"));
    }
    {
        LocaleScope french(QLocale(QLocale::French, QLocale::France));
        const Bundle bundle(QStringLiteral("Test"), root, QString(), Dict{});
        EXPECT_EQ(bundle.localizedString(QStringLiteral("ok")), QStringLiteral("OK"));
    }
}

TEST(Bundle, FindsCompiledInResources)
{
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
    ASSERT_TRUE(QFileInfo(rcc).isExecutable()) << "no rcc at " << rcc.toStdString() << " (qt6-base-dev-tools)";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    put(tmp.filePath(QStringLiteral("a.txt")), "main");
    put(tmp.filePath(QStringLiteral("b.txt")), "plug-in");
    put(tmp.filePath(QStringLiteral("c.strings")), "\"hello\" = \"Hallo\";");
    put(tmp.filePath(QStringLiteral("r.qrc")),
        "<RCC><qresource prefix=\"/\"><file alias=\"QrcProbe.txt\">a.txt</file>"
        "<file alias=\"QrcPlugIn/Probe.txt\">b.txt</file>"
        "<file alias=\"QrcPlugIn/de.lproj/Localizable.strings\">c.strings</file></qresource></RCC>");
    QProcess process;
    process.setWorkingDirectory(tmp.path());
    process.start(rcc, {QStringLiteral("--binary"), QStringLiteral("r.qrc"), QStringLiteral("-o"), QStringLiteral("r.rcc")});
    ASSERT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0) << process.readAllStandardError().toStdString();
    ASSERT_TRUE(QResource::registerResource(tmp.filePath(QStringLiteral("r.rcc"))));

    EXPECT_EQ(Bundle::mainBundle()->pathForResource(QStringLiteral("QrcProbe"), QStringLiteral("txt")),
              QStringLiteral(":/QrcProbe.txt"));
    Bundle::registerInfo("QrcPlugIn", false, {{"CFBundleIdentifier", "QrcPlugIn"}});
    const Bundle *plugin = Bundle::bundleNamed(QStringLiteral("QrcPlugIn"));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->pathForResource(QStringLiteral("Probe"), QStringLiteral("txt")), QStringLiteral(":/QrcPlugIn/Probe.txt"));
    EXPECT_TRUE(plugin->pathForResource(QStringLiteral("QrcProbe"), QStringLiteral("txt")).isEmpty());
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(plugin->localizedString(QStringLiteral("hello")), QStringLiteral("Hallo"));

    QResource::unregisterResource(tmp.filePath(QStringLiteral("r.rcc")));
}
