#pragma once

// Small system helpers: bit masks, the console user and the user's own name, command-line
// letters, UUIDs, word swapping, application versions and length-prefixed 8-bit text.

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>

// exact: a equals b; otherwise every bit set in b is set in a.
bool KxBitMaskMatches(uint32_t a, uint32_t b, bool exact);

// The short name of the user at the console, with that user's user and group ids (either
// out may be null); null when it cannot be told.
QString KxGetConsoleUser(uid_t *uid, gid_t *gid);

// The first argument of at least three characters that begins with "-" and the letter gives
// the integer value of its text from the third character on (leading white space, a sign and
// digits; 0 when there are none); -1 when no argument does.
int KxParseArrayOfCommandLineArgumentsForLetterCommand(const QStringList &arguments, const QString &letter);

// A new random UUID: 36 characters, upper-case hexadecimal with four hyphens.
QString KxGenerateCurrentUUID();

// "First Second ..." becomes "Second first" (split at single spaces; later words dropped);
// a text of fewer than two words is left as it is.
void KxSwapTwoWordsThenMakeSecondOneLowercase(QString &text);

// "<CFBundleShortVersionString> (<CFBundleVersion>)" of one of our bundles by name; empty
// when there is no such bundle.
QString KxVersionStringForAppNamed(const QString &appName);

// The text as a length byte and at most 255 Mac OS Roman bytes in buffer. False when it is
// longer or a character has no Mac OS Roman form.
bool KxNSStringToStr255(const QString &text, unsigned char buffer[256]);

// The user's own first and last name (from the account's full name: the last word is the
// last name, the words before it the first name) and e-mail address (none is kept on this
// system). Each missing value is an empty string; null outs are skipped.
void KxGetUserInfoFromAddressBook(QString *firstName, QString *lastName, QString *email);

// One turn of a blocking poll: on the application's thread a local event loop runs for the
// period (so its events keep being served), on any other thread the thread sleeps.
void KxPollWait(int milliseconds);
