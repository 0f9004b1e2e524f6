#pragma once

// Scanning helpers used by the bookmark-file readers. Neither changes the scanner's
// skipping of white space.

#include "platform/Scanner.h"

// Scans up to marker and over it: true with the location just after it; false with the
// location restored when the marker does not follow.
bool KxTryScanPastString(platform::Scanner &scanner, const QString &marker);

// Scans up to marker (the skipped text into *into) and over it: true when the marker was
// found and passed. A missing marker consumes the rest of the text: the location stays at
// the end and the result is false.
bool KxScanUpToAndThenLeapOverString(platform::Scanner &scanner, const QString &marker, QString *into = nullptr);
