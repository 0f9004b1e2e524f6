#pragma once

// Texts that give a count: the strings table holds a singular form of such a text under its key
// followed by "#one" ("items%0" = "%0 items", "items%0#one" = "%0 item").

#include <QString>

#include <cstdint>

// The key to use for a count: "<key>#one" when count is 1 and the table has it, else key.
QString KxLocalizedKeyForCount(const QString &key, int64_t count);
