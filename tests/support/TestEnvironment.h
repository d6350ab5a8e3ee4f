#pragma once

#include <string>

namespace VelmoraTest {

// The folder this test executable may write to; created empty at start-up.
const std::string& TempRoot();

// A new, empty sub-folder of TempRoot() with the given name.
std::string MakeTempFolder(const std::string& name);

}  // namespace VelmoraTest
