/*
 * Fills the shared font and colour globals and records in two private flags which of the two sets
 * exists. The launch path stores the two makers in KxAppHooks, while the ensure function calls a
 * maker directly if its flag is still false. Calling a maker again simply overwrites its globals.
 */
#include "framework/widgets/KxAppFontsAndColors.h"

#include "framework/KxAppHooks.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFontDatabase>

QFont gKxAppFontTable;
QFont gKxAppFontTableBold;
QFont gKxAppFontTableItalic;
QFont gKxAppFontTableBoldItalic;
QFont gKxAppFontReport;
QFont gKxAppFontHelvetica12;

QColor gKxAppDarkTurquoiseBackground;
QColor gKxAppDarkPurpleBackground;
QColor gKxAppMediumTurquoiseBackground;
QColor gKxAppMediumPurpleBackground;
QColor gKxAppLightTurquoiseBackground;
QColor gKxAppLightPurpleBackground;
QColor gKxAppBlueText;

namespace {

bool fontsMade = false;
bool coloursMade = false;

}  // namespace

void KxAppMakeGlobalFontObjects()
{
    const platform::Value v = platform::UserDefaults::standard().objectForKey(QStringLiteral("tableFontSize"));
    // An absent value, zero or a negative number ends as 11 points, because QFont::setPointSize
    // needs a size above zero. A stored 14 gives 14, a stored 0 gives 11.
    int size = v.isNil() ? 11 : int(v.toInt());
    if (size <= 0)
        size = 11;
    const bool hasHelvetica = QFontDatabase::families().contains(QStringLiteral("Helvetica"));
    QFont table = hasHelvetica ? QFont(QStringLiteral("Helvetica")) : QApplication::font();
    table.setPointSize(size);
    // The application font used as fallback may itself be bold or italic, so both are cleared
    // before the variants are derived.
    table.setBold(false);
    table.setItalic(false);
    gKxAppFontTable = table;
    gKxAppFontTableBold = table;
    gKxAppFontTableBold.setBold(true);
    gKxAppFontTableBoldItalic = gKxAppFontTableBold;
    gKxAppFontTableBoldItalic.setItalic(true);
    gKxAppFontTableItalic = table;
    gKxAppFontTableItalic.setItalic(true);
    gKxAppFontReport = table;
    gKxAppFontReport.setPointSize(11);
    gKxAppFontHelvetica12 = table;
    gKxAppFontHelvetica12.setPointSize(12);
    fontsMade = true;
}

void KxAppMakeGlobalColorObjects()
{
    // Channels run from 0 to 1. Each medium shade lies midway between its dark and light ones:
    // turquoise red goes 0.68, 0.76, 0.84.
    gKxAppDarkTurquoiseBackground = QColor::fromRgbF(0.68f, 0.96f, 1.0f);
    gKxAppDarkPurpleBackground = QColor::fromRgbF(0.86f, 0.74f, 1.0f);
    gKxAppMediumTurquoiseBackground = QColor::fromRgbF(0.76f, 0.97f, 1.0f);
    gKxAppMediumPurpleBackground = QColor::fromRgbF(0.895f, 0.805f, 1.0f);
    gKxAppLightTurquoiseBackground = QColor::fromRgbF(0.84f, 0.98f, 1.0f);
    gKxAppLightPurpleBackground = QColor::fromRgbF(0.93f, 0.87f, 1.0f);
    gKxAppBlueText = QColor::fromRgbF(0.53125f, 0.578125f, 1.0f);
    coloursMade = true;
}

void KxAppEnsureGlobalFontAndColorObjects()
{
    // The flags are tested separately, so a set that was already made is kept. A changed font size
    // is therefore not picked up here; that takes a direct call of the font maker.
    if (!fontsMade)
        KxAppMakeGlobalFontObjects();
    if (!coloursMade)
        KxAppMakeGlobalColorObjects();
}

void KxAppInstallFontAndColorMakers()
{
    KxAppHooks::createGlobalFontObjects = KxAppMakeGlobalFontObjects;
    KxAppHooks::createGlobalColorObjects = KxAppMakeGlobalColorObjects;
}
