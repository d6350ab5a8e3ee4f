#pragma once

#include <string>

namespace velmora {

// Appends the sort key of the text to `key`: keys compared as unit
// sequences (a key that starts another sorts first) order exactly as
// CompareNatural orders the texts, ties included. A sort of many names
// builds each key once instead of folding and classifying the units again
// in every comparison.
void AppendNaturalSortKey(const char16_t* text, std::u32string& key);

}  // namespace velmora
