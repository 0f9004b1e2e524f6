#pragma once

// BrowfilesDicToBrowfilesArray: the collections of the "Browfiles" registry as records, one
// per key the registry holds, in the registry's key order; a key from which no record can be
// made (an identifier that cannot be decoded) is left out of the list and stays in the
// registry.

#include "app/stores/Browfile.h"

class BrowfilesDicToBrowfilesArray {
public:
    static BrowfileList transformedValue(const platform::Value &browfilesDic);
};
