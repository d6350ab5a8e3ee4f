/*
 * Builds small content library bundles with the zip tool and reads back the ids of the installed
 * libraries, for tests that need a library but not its details. A bundle is laid out in a stage
 * folder first and packed from inside it, so its entry names are relative to the library.
 */
#include "files/ContentLibraryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "files/ContentLibraries.h"
#include "foundation/formats/zip/ZipTestTools.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace ContentLibraryTest {

std::string MakeZipBundle(const std::string& folder, const std::string& name,
                          const std::string& id, const std::vector<std::string>& files) {
  const std::string stage = folder + "stage-" + name + "/";
  for (const std::string& file : files) {
    std::filesystem::create_directories(std::filesystem::path(stage + file).parent_path());
    VelmoraTest::WriteFileText(stage + file, "preset");
  }
  // Matters when files is empty; otherwise the loop has made the folder already.
  std::filesystem::create_directories(stage);
  TPtr<TVelmoraContentLibrary> manifest(new TVelmoraContentLibrary());
  manifest->mId.SetValue(VelmoraTest::Text(id));
  manifest->mName.SetValue(VelmoraTest::Text("Library " + id));
  manifest->mAuthor.SetValue(VelmoraTest::Text("Someone"));
  manifest->mVersion.SetValue(1.0);
  manifest->SaveToFile(VelmoraTest::Text(stage + "manifest.xml"));
  const std::string path = folder + name;
  EXPECT_EQ(ZipTest::RunTool({"zip", "-q", "-r", path, "."}, stage), 0);
  return path;
}

std::vector<std::string> InstalledIds() {
  std::vector<std::string> ids;
  // Walks the module's list as it stands; no scan is started.
  for (const TPtr<TVelmoraContentLibrary>& library : InstalledContentLibraries()) {
    ids.push_back(VelmoraTest::Utf8(library->Id()));
  }
  return ids;
}

}  // namespace ContentLibraryTest

}  // namespace velmora
