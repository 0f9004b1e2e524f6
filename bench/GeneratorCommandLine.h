#pragma once

// The command line shared by the bookmark file generators:
//   PROGRAM [-n BOOKMARKS] [--seed N] [the program's own options] OUTPUT
// and the writing of what they made.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class GeneratorCommandLine {
public:
    GeneratorCommandLine(const char *program, const char *usage, uint64_t defaultSeed)
        : program_(program), usage_(usage), seed(defaultSeed)
    {
    }

    // An option with a value; take answers whether the value is accepted.
    void addOption(const char *name, std::function<bool(const char *value)> take);

    // Reads the arguments; false, with the usage printed, when they are wrong.
    bool parse(int argc, char **argv);

    // Writes bytes to path; false, with a message, when it cannot.
    bool write(const QString &path, const QByteArray &bytes) const;
    // Prints "PROGRAM: message" and answers the exit status of a failure.
    int fail(const QString &message) const;

private:
    struct Option {
        const char *name;
        std::function<bool(const char *)> take;
    };
    const char *program_;
    const char *usage_;
    std::vector<Option> options_;

public:
    int count = 100000;
    uint64_t seed;
    const char *output = nullptr;
};
