#pragma once

#include <QByteArray>

// The 16-byte MD5 digest (RFC 1321) of the bytes; null when the digest cannot be made.
QByteArray KxMD5Digest(const QByteArray &data);
