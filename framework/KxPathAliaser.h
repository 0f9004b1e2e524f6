#pragma once

// Alias records: a persistent reference to a file that survives moves and renames within
// its volume. A record is a fixed header (a 4-byte type "KxAl", the 2-byte record size and
// a 2-byte version, big-endian), the file's device and inode, then its path, the mount
// point of its volume and the volume's name (each a 2-byte length and UTF-8 bytes).
// Resolving checks identity, then path: the recorded path when it still holds the same
// file; else the file with the same device and inode, searched for from the recorded
// folder outwards within the volume; else whatever is now at the recorded path; else the
// same place on a volume of the same name mounted elsewhere.
//
// Errors are of domain "KxPathAliaser": 7335 time-out, 7336 not found.

#include "framework/KxError.h"

#include <QByteArray>
#include <QString>

#include <atomic>

class KxPathAliaser {
public:
    static constexpr int kTimeoutCode = 7335;
    static constexpr int kNotFoundCode = 7336;
    // resolveAliasData's status besides 0 (found) and kNotFoundCode.
    static constexpr int kMalformedRecord = -1;
    static constexpr int kAbandoned = -2;

    // A new alias record of the file or folder at path; null when the path is empty or
    // names nothing.
    static QByteArray aliasDataForPath(const QString &path);

    // The path of the record's file, resolved on a worker while the caller waits at most
    // timeout seconds (checking every 0.1 s); null on failure, with *error (when given)
    // set to 7336 (not found) or 7335 (time-out).
    static QString pathFromAliasData(const QByteArray &data, double timeout, KxError *error = nullptr);

    // Resolves on the calling thread. status: 0, kNotFoundCode, kMalformedRecord, or
    // kAbandoned when *abandon became true during the search.
    static QString resolveAliasData(const QByteArray &data, int *status = nullptr,
                                    const std::atomic<bool> *abandon = nullptr);

    // The record size from the header; -1 when the data is shorter than the header.
    static qint64 aliasRecordSize(const QByteArray &data);
};
