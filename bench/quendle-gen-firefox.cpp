// Writes a generated Firefox bookmarks file (Netscape-style HTML) for benchmarks.
// Usage: quendle-gen-firefox [-n BOOKMARKS] [--seed N] [--shared-with SAFARI.plist] [--share PERCENT] OUTPUT
// There are exactly BOOKMARKS bookmarks in the file. With --shared-with, about PERCENT in a
// hundred of them (default 30) take, in order, the addresses of the Safari file's bookmarks,
// so that a migration between the two meets bookmarks to the same sites.
#include "FirefoxGenerator.h"
#include "GeneratorCommandLine.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"

#include <cstdlib>
#include <functional>

namespace {

// The addresses of a Safari bookmarks property list, in tree order.
void collectAddresses(const platform::Value &item, QStringList &out)
{
    if (!item.isDict())
        return;
    const platform::Dict &d = item.dict();
    const QString url = d.value(QStringLiteral("URLString")).toString();
    if (!url.isEmpty())
        out << url;
    const platform::Value &children = d.value(QStringLiteral("Children"));
    if (children.isArray())
        for (const platform::Value &c : children.array())
            collectAddresses(c, out);
}

}  // namespace

int main(int argc, char **argv)
{
    GeneratorCommandLine commandLine("quendle-gen-firefox",
                                     "[-n BOOKMARKS] [--seed N] [--shared-with SAFARI.plist] [--share PERCENT] OUTPUT",
                                     20260202);
    QString sharedWith;
    int share = 30;
    commandLine.addOption("--shared-with", [&sharedWith](const char *path) {
        sharedWith = QString::fromLocal8Bit(path);
        return true;
    });
    commandLine.addOption("--share", [&share](const char *percent) {
        share = std::atoi(percent);
        return share >= 0 && share <= 100;
    });
    if (!commandLine.parse(argc, argv))
        return 2;

    FirefoxGenerator generator(commandLine.seed);
    if (!sharedWith.isEmpty()) {
        QByteArray data;
        QString error;
        if (!platform::FileIO::readAll(sharedWith, &data, &error))
            return commandLine.fail(error);
        QStringList urls;
        collectAddresses(platform::PropertyList::read(data), urls);
        generator.shareAddresses(urls, share);
    }
    const platform::Value root = generator.generate(commandLine.count);
    return commandLine.write(QString::fromLocal8Bit(commandLine.output), FirefoxGenerator::html(root)) ? 0 : 1;
}
