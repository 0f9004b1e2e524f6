#pragma once

// LegacyPrefsUpgrade: the settings of earlier releases, and of the earlier product Ordinex,
// translated once at launch as a chain of steps chosen by the version last run
// (gPreviousVersion) and the upgrade state: Ordinex's settings (first run with them), releases
// 1-2 to 3, then the renamed collection settings of 4.2.4 and the identifiers and dates of 4.4.
//
// Main thread only.

#include "platform/Value.h"

#include <QString>

class LegacyPrefsUpgrade {
public:
    // The chain of steps the version last run needs.
    static void transcribeOldPrefsIfNeeded();
    static void upgradeToQuendle1or2OrdinexPrefs(const platform::Dict &ordinexPrefs);
    static void translateCollectionSortingPrefsFromOrdinexPrefs(const platform::Dict &ordinexPrefs,
                                                                const QString &keySort, const QString &keyMin,
                                                                const QString &keyInvTags);
    // False when the user chose to quit and upgrade later: the version last run is then
    // recorded again as it was, so that the next launch runs the upgrade once more.
    static bool upgradeFromQuendle1or2to3();
    static void upgradeTo4_2_4();
    static void upgradeTo4_4();
    // Logs, then takes the scheduled sort of early releases out of the user's crontab.
    static void removeLegacyCronJobFromCrontab();
};
