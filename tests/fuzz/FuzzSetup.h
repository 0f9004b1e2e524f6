#pragma once

// What every fuzz target of the bookmark readers needs before its first input: a Qt core
// application (for the bundle and strings lookups) and a silent log.

#include "framework/KxLog.h"

#include <QCoreApplication>

namespace fuzzsetup {

inline void init(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    gLogging = -1;  // nothing is logged, not even level 0
}

}  // namespace fuzzsetup
