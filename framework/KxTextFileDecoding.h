#pragma once

// Turning the bytes of a browser's text bookmark file (Netscape-style HTML, OmniWeb's HTML,
// Opera's hotlist) into text, with the three facts a store records to write the file back
// the same way: the encoding the file declares, the encoding that decoded it, and its line
// ending. Encoding the text again with the encoding that decoded it gives back the file's
// exact bytes (platform/TextEncoding.h).

#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QString>

// The three line endings; KxDecodeTextFileData hands out one of these.
extern const QString KxLineEndingCRLF;  // "\r\n"
extern const QString KxLineEndingCR;    // "\r"
extern const QString KxLineEndingLF;    // "\n"

// Result of KxDecodeTextFileData when no text could be made.
inline constexpr int KxDecodeTextFileFailed = 234;

// data: the whole file, or null for no data. Returns 0 with the text, or 234 (text cleared).
// statedEncoding and usedEncoding are always set (kNoStringEncoding for none); lineEnding
// is set whenever there is data. Any out-parameter may be null; with text null the bytes are
// only checked, which spares making the text of a large file.
int KxDecodeTextFileData(const QByteArray *data, QString *text, platform::StringEncoding *statedEncoding,
                         platform::StringEncoding *usedEncoding, QString *lineEnding);

// The same for bytes at hand (an empty file is data too).
inline int KxDecodeTextFileData(const QByteArray &data, QString *text, platform::StringEncoding *statedEncoding,
                                platform::StringEncoding *usedEncoding, QString *lineEnding)
{
    return KxDecodeTextFileData(&data, text, statedEncoding, usedEncoding, lineEnding);
}

// The line ending of the earliest line break: "\r\n", "\r", or "\n" (also without breaks).
QString KxLineEndingOfData(const QByteArray &data);

// The encoding's name for logs and reports ("NSUTF8StringEncoding"), "Not Found" for others.
QString KxHumanReadableStringEncoding(platform::StringEncoding encoding);
