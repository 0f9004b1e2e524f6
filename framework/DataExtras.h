#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a whole file (read, not memory-mapped: a browser may rewrite the file meanwhile).
// On failure nullopt, and *errorString (when given) "<domain> [<code>]:\n\n<description>";
// *errorString is untouched on success.
std::optional<QByteArray> KxDataWithContentsOfFile(const QString &path, QString *errorString = nullptr);
