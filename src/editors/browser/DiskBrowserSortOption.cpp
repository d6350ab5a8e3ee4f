/*
 * Names indexed by TDiskBrowserSortOption, so both must keep one order.
 */
#include "editors/browser/DiskBrowserSortOption.h"

namespace velmora {

const char* const kDiskBrowserSortOptionNames[3] = {"Alphabetic", "Date", "Size"};

}  // namespace velmora
