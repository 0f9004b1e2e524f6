/*
 * Defines the storage behind the shared globals, with the flag and numbers starting at zero.
 */
#include "framework/KxAppGlobals.h"

QString gAppName;
bool gGotGUI = false;
KxVersion gPreviousVersion;
int gUpgradeState = 0;
QString gCFBundleVersion;
QString gLanguageCode;
QString gCFHelpBookName;

platform::Value oYES;
platform::Value oNO;
platform::Value oMIXED;
platform::Value oNIL;
