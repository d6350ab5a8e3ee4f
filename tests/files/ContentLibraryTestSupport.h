#pragma once

#include <string>
#include <vector>

namespace velmora {

namespace ContentLibraryTest {

// A content library bundle made by zip as "<folder><name>": its manifest
// (the id, the name "Library <id>", the author "Someone", version 1) and
// the files (paths inside the library), each holding a few bytes. The
// stage folder stays beside it.
std::string MakeZipBundle(const std::string& folder, const std::string& name,
                          const std::string& id, const std::vector<std::string>& files);

// The ids of the installed libraries, in list order.
std::vector<std::string> InstalledIds();

}  // namespace ContentLibraryTest

}  // namespace velmora
