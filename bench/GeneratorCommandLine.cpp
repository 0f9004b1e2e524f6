/*
 * Reads a generator's command line, then writes its result or reports a failure. Options are
 * registered with addOption() before parse() runs, since parse() looks them up in that list.
 * Messages go to stderr under the program's name.
 */
#include "GeneratorCommandLine.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Only the name pointer is stored, so the string must outlive parse().
void GeneratorCommandLine::addOption(const char *name, std::function<bool(const char *value)> take)
{
    options_.push_back({name, std::move(take)});
}

bool GeneratorCommandLine::parse(int argc, char **argv)
{
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "-n") && hasValue) {
            count = std::atoi(argv[++i]);
            continue;
        }
        if (!std::strcmp(argv[i], "--seed") && hasValue) {
            seed = std::strtoull(argv[++i], nullptr, 10);
            continue;
        }
        if (argv[i][0] != '-' && !output) {
            output = argv[i];
            continue;
        }
        // Refused unless a registered option takes it: a second output path, an unknown option, or
        // one lacking its value ends the loop here.
        ok = false;
        for (const Option &option : options_) {
            if (!std::strcmp(argv[i], option.name) && hasValue) {
                ok = option.take(argv[++i]);
                break;
            }
        }
    }
    if (ok && output && count >= 0)
        return true;
    std::fprintf(stderr, "usage: %s %s\n", program_, usage_);
    return false;
}

bool GeneratorCommandLine::write(const QString &path, const QByteArray &bytes) const
{
    QFile file(path);
    // A short write counts as failure too.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    fail(QStringLiteral("cannot write %1").arg(path));
    return false;
}

int GeneratorCommandLine::fail(const QString &message) const
{
    std::fprintf(stderr, "%s: %s\n", program_, qPrintable(message));
    return 1;
}
