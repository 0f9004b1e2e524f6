// Writes a generated bookmarks property list for benchmarks.
// Usage: quendle-gen-safari [-n BOOKMARKS] [--seed N] [--format xml|binary] [--browser Safari|Camino] OUTPUT
// There are exactly BOOKMARKS bookmarks in the file; Camino's also has separators.
#include "CaminoGenerator.h"
#include "GeneratorCommandLine.h"
#include "SafariGenerator.h"
#include "platform/PropertyList.h"

#include <cstring>
#include <memory>

// Turns the command line into a generator choice and a plist format, builds the whole bookmark
// tree in memory, serializes it to bytes and only then writes the output. The option handlers fill
// local variables by reference, so parsing has to come before anything reads them.
int main(int argc, char **argv)
{
    GeneratorCommandLine commandLine("quendle-gen-safari",
                                     "[-n BOOKMARKS] [--seed N] [--format xml|binary] [--browser Safari|Camino] OUTPUT",
                                     20260101);
    platform::PlistFormat format = platform::PlistFormat::Xml;
    bool camino = false;
    // Names match exactly, case included: "XML" is refused and leaves the format as it was.
    commandLine.addOption("--format", [&format](const char *f) {
        if (!std::strcmp(f, "xml"))
            format = platform::PlistFormat::Xml;
        else if (!std::strcmp(f, "binary"))
            format = platform::PlistFormat::Binary;
        else
            return false;
        return true;
    });
    commandLine.addOption("--browser", [&camino](const char *b) {
        // Assigned on each call, so a later "Safari" undoes an earlier "Camino".
        camino = !std::strcmp(b, "Camino");
        return camino || !std::strcmp(b, "Safari");
    });
    if (!commandLine.parse(argc, argv))
        return 2;

    // Created after parsing because the constructors take the seed.
    std::unique_ptr<BookmarkGenerator> generator;
    if (camino)
        generator = std::make_unique<CaminoGenerator>(commandLine.seed);
    else
        generator = std::make_unique<SafariGenerator>(commandLine.seed);
    const platform::Value root = generator->generate(commandLine.count);
    platform::PlistError error;
    const QByteArray bytes = platform::PropertyList::write(root, format, {}, &error);
    // Checked before the write, so a tree that fails to serialize never reaches the output path.
    if (!error.ok())
        return commandLine.fail(error.message);
    return commandLine.write(QString::fromLocal8Bit(commandLine.output), bytes) ? 0 : 1;
}
