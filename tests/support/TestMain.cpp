#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
  // Configuration and temporary files of the code under test go below the
  // build tree, never into the user's folders.
  const std::string config = VelmoraTest::MakeTempFolder("config");
  const std::string tmp = VelmoraTest::MakeTempFolder("tmp");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("TMPDIR", tmp.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
