/*
 * Independent helpers over Qt and platform calls; they share no state, and none needs another to
 * be called first. Where a helper can fail, its return value shows it (a null or empty string,
 * false, or -1). The poll wait is the one to call with care, because on the application's thread
 * it can run other code of the program before it returns.
 */
#include "framework/KxSystemUtilities.h"

#include "platform/Bundle.h"
#include "platform/TextEncoding.h"
#include "platform/UserAccount.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <thread>

#include <cstring>
#include <limits>

namespace {

// The integer value of a text as a number reader takes it: leading white space, an optional
// sign, then digits up to the first other character; saturated at the limits of int.
int integerValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    int64_t value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        // Clamping after each digit keeps the 64-bit value from overflowing however long the text
        // is. The cap is one above the largest int because the smallest int has that magnitude:
        // "-99999999999" gives -2147483648, and without the sign 2147483647.
        if (value > int64_t(std::numeric_limits<int>::max()) + 1)
            value = int64_t(std::numeric_limits<int>::max()) + 1;
    }
    if (negative)
        return int(-value);
    return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(value);
}

QString infoString(const platform::Bundle &bundle, const char *key)
{
    const platform::Value v = bundle.objectForInfoDictionaryKey(QString::fromLatin1(key));
    return v.isString() ? v.toString() : QStringLiteral("(null)");
}

}  // namespace

// When not exact, b = 0 matches every a. With a = 6, b = 2 matches (6 & 2 is 2), but b = 3 does
// not (6 & 3 is 2).
bool KxBitMaskMatches(uint32_t a, uint32_t b, bool exact)
{
    return exact ? a == b : (a & b) == b;
}

QString KxGetConsoleUser(uid_t *uid, gid_t *gid)
{
    platform::UserAccount::ConsoleUser user;
    // On failure both outs keep whatever the caller had in them.
    if (!platform::UserAccount::consoleUser(&user) || user.name.isEmpty())
        return QString();
    if (uid)
        *uid = user.uid;
    if (gid)
        *gid = user.gid;
    return user.name;
}

int KxParseArrayOfCommandLineArgumentsForLetterCommand(const QStringList &arguments, const QString &letter)
{
    const QString prefix = QLatin1Char('-') + letter;
    for (const QString &argument : arguments) {
        // For the letter "n", a bare "-n" is passed over as too short, while "-nx" ends the search
        // with 0 and "-n12" with 12.
        if (argument.size() < 3 || !argument.startsWith(prefix))
            continue;
        return integerValue(argument.mid(2));
    }
    return -1;
}

QString KxGenerateCurrentUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void KxSwapTwoWordsThenMakeSecondOneLowercase(QString &text)
{
    const QStringList words = text.split(QLatin1Char(' '));
    if (words.size() < 2)
        return;
    text = words.at(1) + QLatin1Char(' ') + words.at(0).toLower();
}

QString KxVersionStringForAppNamed(const QString &appName)
{
    const platform::Bundle *bundle = platform::Bundle::bundleNamed(appName);
    if (!bundle)
        return QString(QLatin1String(""));
    return QStringLiteral("%1 (%2)").arg(infoString(*bundle, "CFBundleShortVersionString"),
                                         infoString(*bundle, "CFBundleVersion"));
}

bool KxNSStringToStr255(const QString &text, unsigned char buffer[256])
{
    if (text.size() > 255)
        return false;
    QByteArray bytes;
    if (!platform::TextEncoding::encode(text, platform::kMacOSRomanStringEncoding, &bytes) || bytes.size() > 255)
        return false;
    // Written only after both length tests and the encoding have passed, so a false return leaves
    // the buffer untouched. No terminating zero is added.
    buffer[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(buffer + 1, bytes.constData(), size_t(bytes.size()));
    return true;
}

void KxGetUserInfoFromAddressBook(QString *firstName, QString *lastName, QString *email)
{
    const QString full = platform::UserAccount::fullUserName().simplified();
    // simplified() has reduced each run of white space to one space, so the last space parts the
    // names: "Anna Maria Berg" splits at index 10. A single word becomes the first name.
    const qsizetype space = full.lastIndexOf(QLatin1Char(' '));
    if (firstName)
        *firstName = space < 0 ? full : full.left(space);
    if (lastName)
        *lastName = space < 0 ? QString(QLatin1String("")) : full.mid(space + 1);
    if (email)
        *email = QString(QLatin1String(""));
}

void KxPollWait(int milliseconds)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        // User input stays queued until a later loop takes it, but timers and queued calls do run
        // here, so the caller's objects may change during the wait.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}
