#pragma once

#include <cstdint>

namespace velmora {

// The file order of a disk browser's file list, stored and shown by the
// names of kDiskBrowserSortOptionNames. The browser frame calls it
// TDiskBrowserView::TSortOption.
enum TDiskBrowserSortOption : int32_t { kSortAlphabetic = 0, kSortByDate = 1, kSortBySize = 2 };
extern const char* const kDiskBrowserSortOptionNames[3];

}  // namespace velmora
