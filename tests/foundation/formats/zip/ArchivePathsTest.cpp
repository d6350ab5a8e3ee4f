/*
 * Checks how a path that runs through a song or instrument file is split into the archive and the
 * part inside it. The three functions look at the disk, so the files and folders are created first
 * and each case is run through all of them.
 */
#include "foundation/formats/zip/ArchivePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ZipTestTools.h"
#include "support/TestText.h"

namespace velmora {
namespace {

using namespace ZipTest;
using VelmoraTest::Utf8;

class ArchivePathsTest : public TZipTestCase {};

TEST_F(ArchivePathsTest, PathsThroughSongAndInstrumentFiles) {
  WriteFile("Demo.xvms", {});
  WriteFile("Piano.XVMI", {});
  // Folders that carry archive extensions; the real archive lies below them, so the search must
  // not stop at the first matching name.
  std::filesystem::create_directories(Path("Folder.xvms/Inner.xvmi"));
  WriteFile("Folder.xvms/Inner.xvmi/Real.xvmi", {});
  WriteFile("Other.xvmt", {});
  const std::string base = Path("");
  struct TCase {
    std::string path;
    std::string archive;  // empty: none
    std::string inside;
  } const cases[] = {
      {base + "Demo.xvms/SampleData/Instrument00 (Piano)/Sample00 (C4).flac", base + "Demo.xvms",
       "SampleData/Instrument00 (Piano)/Sample00 (C4).flac"},
      // The extension regardless of case, the path as it is.
      {base + "Piano.XVMI/SampleData/x.flac", base + "Piano.XVMI", "SampleData/x.flac"},
      {base + "Piano.xvmi/SampleData/x.flac", "", ""},
      // A folder with the extension is no archive; the search goes on.
      {base + "Folder.xvms/Inner.xvmi/Real.xvmi/a.wav", base + "Folder.xvms/Inner.xvmi/Real.xvmi", "a.wav"},
      {base + "Folder.xvms/Inner.xvmi/a.wav", "", ""},
      {base + "Missing.xvms/SampleData/x.flac", "", ""},
      {base + "Demo.xvmsongs/a.wav", "", ""},
      {base + "Demo.xvms", "", ""},
      {base + "Other.xvmt/a.wav", "", ""},
      {"", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    const TString path = ToPath(c.path);
    // An archive needs something behind it: "Demo.xvms" alone does not point into one.
    EXPECT_EQ(PathPointsIntoDocumentArchive(path), !c.archive.empty());
    // Without an archive in the path, both parts return the whole path unchanged.
    EXPECT_EQ(Utf8(DocumentArchivePartOfPath(path)), c.archive.empty() ? c.path : c.archive);
    EXPECT_EQ(Utf8(PathInsideDocumentArchive(path)), c.archive.empty() ? c.path : c.inside);
  }
}

}  // namespace
}  // namespace velmora
