#pragma once

// The framework's shared fonts and colours of the bookmark tables and reports. They are made
// at launch (with a user interface) through KxAppHooks, once KxAppInstallFontAndColorMakers has
// put the makers in place; the fonts are made again whenever the table font size changes.
// Main thread only.

#include <QColor>
#include <QFont>

// The table font: Helvetica (the system font when it is missing) at the user default
// "tableFontSize", 11 points when absent; its bold, italic and bold italic forms; the report
// font (the table font at 11 points) and the table font at 12 points.
extern QFont gKxAppFontTable;
extern QFont gKxAppFontTableBold;
extern QFont gKxAppFontTableItalic;
extern QFont gKxAppFontTableBoldItalic;
extern QFont gKxAppFontReport;
extern QFont gKxAppFontHelvetica12;

// Row backgrounds of the bookmark tables (turquoise: sorted, purple: not) and the blue text.
extern QColor gKxAppDarkTurquoiseBackground;
extern QColor gKxAppDarkPurpleBackground;
extern QColor gKxAppMediumTurquoiseBackground;
extern QColor gKxAppMediumPurpleBackground;
extern QColor gKxAppLightTurquoiseBackground;
extern QColor gKxAppLightPurpleBackground;
extern QColor gKxAppBlueText;

// Makes the six fonts (again) and the seven colours.
void KxAppMakeGlobalFontObjects();
void KxAppMakeGlobalColorObjects();
// Makes them now when the launch has not (a window made without the launch).
void KxAppEnsureGlobalFontAndColorObjects();
// Lets the launch make them (KxAppHooks::createGlobalFontObjects and createGlobalColorObjects).
void KxAppInstallFontAndColorMakers();
