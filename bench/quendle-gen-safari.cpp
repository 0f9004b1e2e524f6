// Writes a generated bookmarks property list for benchmarks.
// Usage: quendle-gen-safari [-n BOOKMARKS] [--seed N] [--format xml|binary] OUTPUT
#include "SafariGenerator.h"
#include "platform/PropertyList.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    int count = 100000;
    uint64_t seed = 20260101;
    platform::PlistFormat format = platform::PlistFormat::Xml;
    const char *output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "-n") && hasValue) {
            count = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seed") && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--format") && hasValue) {
            const char *f = argv[++i];
            if (!std::strcmp(f, "xml"))
                format = platform::PlistFormat::Xml;
            else if (!std::strcmp(f, "binary"))
                format = platform::PlistFormat::Binary;
            else
                output = nullptr, i = argc;
        } else if (argv[i][0] != '-' && !output) {
            output = argv[i];
        } else {
            output = nullptr;
            break;
        }
    }
    if (!output || count < 0) {
        std::fprintf(stderr, "usage: quendle-gen-safari [-n BOOKMARKS] [--seed N] [--format xml|binary] OUTPUT\n");
        return 2;
    }

    SafariGenerator generator(seed);
    const platform::Value root = generator.generate(count);
    platform::PlistError error;
    const QByteArray bytes = platform::PropertyList::write(root, format, {}, &error);
    if (!error.ok()) {
        std::fprintf(stderr, "quendle-gen-safari: %s\n", qPrintable(error.message));
        return 1;
    }
    QFile file(QString::fromLocal8Bit(output));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "quendle-gen-safari: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
