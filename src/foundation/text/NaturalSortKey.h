#pragma once

#include <string>

namespace velmora {

// Appends the sort key of the text to `key`: keys compared as unsigned
// bytes (a key that starts another sorts first, as std::string compares)
// order exactly as CompareNatural orders the texts, ties included. A sort
// of many names builds each key once instead of folding and classifying
// the units again in every comparison.
void AppendNaturalSortKey(const char16_t* text, std::string& key);

}  // namespace velmora
