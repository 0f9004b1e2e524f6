#pragma once

// Which of a bookmarks document's menu items are enabled. The windows ask with the name of
// the item's action ("sort", "analyze", "fixDupes", "saveDocument", ...).

#include <QString>

#include <optional>

class BmDoc;

// Whether the item of that action is enabled for the document; nullopt for an action the
// document has no rule for (the window's own rule then applies).
std::optional<bool> validateMenuItem(BmDoc &doc, const QString &action);
