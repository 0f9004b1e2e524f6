#pragma once

// Collects what KxLog writes while it lives, at the given level: as a log file the user
// opened gets it (the default), or as the system log would get it (the user's own text
// replaced by its stand-in). The previous log file, level and destination come back
// afterwards. One capture at a time.

#include "framework/KxLog.h"
#include "framework/KxLogSink.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class LogCapture {
public:
    enum class As { LogFile, SystemLog };

    explicit LogCapture(int level = 5, As as = As::LogFile)
        : as_(as), savedFile_(gLogFileHandle), savedLevel_(gLogging), file_(dir_.filePath("log"))
    {
        if (as_ == As::SystemLog) {
            systemLines().clear();
            gLogFileHandle = nullptr;
            kxlog::setSystemLogSink(&collect);
            gLogging = level;
        } else if (file_.open(QIODevice::WriteOnly)) {
            gLogFileHandle = &file_;
            gLogging = level;
        }
    }
    ~LogCapture()
    {
        if (as_ == As::SystemLog)
            kxlog::setSystemLogSink(nullptr);
        gLogFileHandle = savedFile_;
        gLogging = savedLevel_;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Everything written so far.
    QString text() const
    {
        if (as_ == As::SystemLog) {
            QMutexLocker lock(&systemMutex());
            return systemLines().join(QLatin1Char('\n'));
        }
        QFile in(file_.fileName());
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    }
    bool contains(const QString &part) const { return text().contains(part); }

private:
    static QStringList &systemLines()
    {
        static QStringList lines;
        return lines;
    }
    static QMutex &systemMutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static void collect(const QString &message)
    {
        QMutexLocker lock(&systemMutex());
        systemLines() << message;
    }

    As as_;
    QFile *savedFile_;
    int savedLevel_;
    QTemporaryDir dir_;
    QFile file_;
};

}  // namespace testsupport
