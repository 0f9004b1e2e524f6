#pragma once

// A stand-in for the crontab tool, first on PATH while the object lives: "crontab -l" prints
// the file "current" of its folder (or says there is no crontab, as the real tool does, when
// there is none; or fails when "fail-list" exists); "crontab -" records what it is given in
// "installed" (appending a line to "installs" each time) and makes it the current crontab.
// With tool false, PATH holds only an empty folder: there is no crontab tool at all.

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

class FakeCrontab {
public:
    explicit FakeCrontab(bool tool = true) : savedPath_(qgetenv("PATH"))
    {
        EXPECT_TRUE(dir_.isValid());
        if (tool) {
            const QString script = dir_.filePath(QStringLiteral("crontab"));
            writeFile(script, "#!/bin/sh\n"
                              "dir=$(dirname \"$0\")\n"
                              "case \"$1\" in\n"
                              "-l) if [ -e \"$dir/fail-list\" ]; then echo 'crontab: cannot read the crontab' >&2; exit 2; fi\n"
                              "    if [ -e \"$dir/current\" ]; then cat \"$dir/current\"; exit 0; fi\n"
                              "    echo \"no crontab for $(id -un)\" >&2; exit 1;;\n"
                              "-) cat > \"$dir/installed\" && cp \"$dir/installed\" \"$dir/current\" && echo x >> \"$dir/installs\";;\n"
                              "*) exit 3;;\n"
                              "esac\n");
            QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + savedPath_);
        } else {
            QDir(dir_.path()).mkdir(QStringLiteral("empty"));
            qputenv("PATH", QFile::encodeName(dir_.filePath(QStringLiteral("empty"))));
        }
    }
    ~FakeCrontab() { qputenv("PATH", savedPath_); }
    FakeCrontab(const FakeCrontab &) = delete;
    FakeCrontab &operator=(const FakeCrontab &) = delete;

    void setCurrent(const QByteArray &bytes) { writeFile(dir_.filePath(QStringLiteral("current")), bytes); }
    void failListing() { writeFile(dir_.filePath(QStringLiteral("fail-list")), "x"); }
    QByteArray installed() const { return readFile(dir_.filePath(QStringLiteral("installed"))); }
    int installs() const { return int(readFile(dir_.filePath(QStringLiteral("installs"))).count('\n')); }

private:
    QTemporaryDir dir_;
    QByteArray savedPath_;
};

}  // namespace testsupport
