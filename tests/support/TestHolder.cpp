// quendle-test-holder: a process that holds what the tests need held by another process of
// this session, until it is signalled.
//   --presence BUNDLE-ID   announces the program with that bundle identifier in the session
//   --lock KEY             holds the lock of the collection with that key
//   --check BUNDLE-ID      prints "present" or "absent" for that program, and exits
// It prints "ready" once it holds everything, or "refused" and exits 1 when it cannot.
// Whoever copies it under another name ("Vigilor") makes it that program as far as a
// holder's description goes.
#include "platform/CollectionLock.h"
#include "platform/SessionPresence.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    std::shared_ptr<platform::CollectionLock> lock;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        bool held = false;
        if (args.at(i) == QLatin1String("--check")) {
            std::puts(platform::SessionPresence(args.at(i + 1)).isPresent() ? "present" : "absent");
            return 0;
        }
        if (args.at(i) == QLatin1String("--presence"))
            held = platform::SessionPresence::announce(args.at(i + 1));
        else if (args.at(i) == QLatin1String("--lock"))
            held = (lock = platform::CollectionLock::acquire(args.at(i + 1))) != nullptr;
        if (!held) {
            std::puts("refused");
            return 1;
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
