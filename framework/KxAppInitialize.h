#pragma once

// The framework's start-up, run by KxAppController's designated initialiser, and the pieces
// of it that other code calls again. All on the main thread.
//
// KxAppInitialize: makes the shared numbers, reads the globals from the bundle's information
// (the legacy "keyVersionString" clean-up, gPreviousVersion, gCFBundleVersion,
// gLanguageCode), with a user interface makes the fonts and colours and registers the help
// book, then computes gUpgradeState (also when reading the globals failed). False makes the
// launch give up.

#include "framework/KxAppGlobals.h"
#include "platform/Value.h"

#include <QString>

class QUrl;

#include <optional>

namespace platform {
class Bundle;
}

bool KxAppInitialize();
// False when there is no main bundle or it has no "CFBundleVersion".
bool KxAppReadGlobalsFromInfoPlist();
// Sets gUpgradeState from the main bundle's "CFBundleShortVersionString" against
// gPreviousVersion; with a user interface records the running version under "versionString"
// and writes the settings to disk at once.
void KxAppComputeAndSetUpgradeState();
// The upgrade state for a previous and a current version: 5 when the previous is 0.0.x,
// 3 when its major number is lower, 2 when its minor number is lower, 1 when its patch number
// is lower, else 0 (rules tried in that order, so a higher previous major number still lets
// the minor and patch rules apply).
int KxUpgradeState(const KxVersion &previous, const KxVersion &current);

// "4.2.1" gives 4, 2, 1. Major is the number of the last space-separated word before the
// first ".", so "Version 4.2" gives 4, 2, 0; each piece counts by its leading decimal number
// after optional white space and sign ("2b3" gives 2, letters give 0); pieces after the third
// are ignored. A null text gives 0, 0, 0.
KxVersion KxSeparateVersionString(const QString &text);

// User interface only, through KxAppHooks (nothing without a window system). The font
// objects are also made again whenever the table font size changes.
void KxAppCreateGlobalFontObjects();
void KxAppCreateGlobalColorObjects();

// Reads gCFHelpBookName and registers the help book: the folder help/ of the main bundle's
// resources (share/quendle/help/). Failures are logged; the launch goes on.
void KxAppInitializeAppleHelp();
// The registered help book's folder; empty when none was registered.
QString KxAppHelpBookFolder();
// The file of a page of the help book by its name, with or without ".html" ("Support",
// "Support.html"), localised when the book has a localised copy; empty when there is none.
QString KxAppHelpBookPage(const QString &pageName);
// The address of a place of the help book: the page of that name, else the first page (in
// file-name order) that names it as an anchor (id or name attribute), with the anchor as
// fragment; empty when there is none.
QUrl KxAppHelpBookPlace(const QString &name);
// The one way the application opens its help book: a page name ("Basics", "Support.html") or
// an anchor, in the desktop's browser (KxAppHooks::openURL). "a|b" opens b at once and a two
// seconds later. False, with a log line, when nothing could be opened now.
bool KxAppOpenHelpPage(const QString &name);

// The localised title of a menu item whose layout title is the key `title`: a key ending in
// "ThisApp" becomes the key without those letters plus "App%@" (quitThisApp: quitApp%@), whose
// text is a format filled with the main bundle's "CFBundleExecutable"; any other key gives
// its localised text. Texts come from the main bundle's strings (the key when missing).
QString KxAppLocalizedMenuTitle(const QString &title);

// Launch diagnostics, written when a log file is open. KxLogAppPrefs: the application's own
// settings as stored (no suites, no registered values), when the main bundle has an
// identifier. KxLogOsaxenInstalled: the entries of the ScriptingAdditions folders of the
// user's, the local and the system Library folders; a folder that cannot be listed is skipped.
void KxLogAppPrefs();
void KxLogOsaxenInstalled();

// The bundle's resource "DefaultDefaults.plist" (any property-list format) as a dictionary;
// nullopt when the bundle is null, the resource is missing or unreadable, or holds no
// dictionary.
std::optional<platform::Dict> KxDefaultDefaultsForBundle(const platform::Bundle *bundle);
