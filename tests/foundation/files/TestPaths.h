#pragma once

#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/files/Directory.h"
#include "support/TestEnvironment.h"

// Small conversions and checks shared by the file and system tests.
inline TString T(const std::string& text) { return PathFromBytes(text.c_str()); }
inline std::string S(const TString& text) { return TPathBytes(text).CStr(); }

// Anything at the path, links included (not followed).
inline bool PathExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

inline std::string ReadWholeFile(const std::string& path) { return VelmoraTest::ReadFileText(path); }

using VelmoraTest::CurrentTestFolder;
