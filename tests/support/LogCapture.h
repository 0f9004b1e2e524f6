#pragma once

// Collects what KxLog writes while it lives: the log goes to a temporary file at the given
// level, and the previous log file and level come back afterwards.

#include "framework/KxLog.h"

#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

class LogCapture {
public:
    explicit LogCapture(int level = 5) : savedFile_(gLogFileHandle), savedLevel_(gLogging), file_(dir_.filePath("log"))
    {
        if (file_.open(QIODevice::WriteOnly)) {
            gLogFileHandle = &file_;
            gLogging = level;
        }
    }
    ~LogCapture()
    {
        gLogFileHandle = savedFile_;
        gLogging = savedLevel_;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Everything written so far.
    QString text() const
    {
        QFile in(file_.fileName());
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }
    bool contains(const QString &part) const { return text().contains(part); }

private:
    QFile *savedFile_;
    int savedLevel_;
    QTemporaryDir dir_;
    QFile file_;
};

}  // namespace testsupport
