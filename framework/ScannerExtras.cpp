/*
 * Moves a scanner past a marker; on a miss the first helper restores the location, while the
 * second leaves what it scanned consumed.
 */
#include "framework/ScannerExtras.h"

bool KxTryScanPastString(platform::Scanner &scanner, const QString &marker)
{
    const qsizetype start = scanner.scanLocation();
    scanner.scanUpToString(marker);
    if (scanner.scanString(marker))
        return true;
    scanner.setScanLocation(start);
    return false;
}

bool KxScanUpToAndThenLeapOverString(platform::Scanner &scanner, const QString &marker, QString *into)
{
    scanner.scanUpToString(marker, into);
    return scanner.scanString(marker);
}
