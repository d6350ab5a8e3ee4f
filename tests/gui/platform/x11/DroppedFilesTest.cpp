/*
 * Feeds whole URI lists to the reader of dropped files and compares the paths it gives, in order.
 * Entries that name no local absolute path must vanish without disturbing their neighbours.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/platform/x11/DropTarget.h"
#include "support/TestText.h"

namespace velmora {
namespace {

std::vector<std::string> Paths(const std::string& uriList) {
  std::vector<std::string> paths;
  // Turned into UTF-8 so that the results compare byte for byte with the escaped literals below.
  for (const TString& path : DroppedFilePaths(uriList)) paths.push_back(VelmoraTest::Utf8(path));
  return paths;
}

// Escapes are decoded before the text is read: %E9 alone is not UTF-8, so it becomes the 8-bit
// letter, C3 A9 in UTF-8. In 50%25%zz%4 only %25 is a whole escape.
TEST(DroppedFilesTest, FileUrisBecomePathsInOrder) {
  struct TCase {
    const char* mName;
    std::string mList;
    std::vector<std::string> mExpected;
  } const cases[] = {
      {"three, escapes decoded",
       "file:///tmp/a%20b.wav\r\nfile://localhost/home/x/%C3%A9t%C3%A9.xvms\r\nfile:/c.flac\r\n",
       {"/tmp/a b.wav", "/home/x/\xC3\xA9t\xC3\xA9.xvms", "/c.flac"}},
      {"comments, blanks and a last line without end",
       "# from the file manager\r\n\r\nfile:///one\nfile:///two",
       {"/one", "/two"}},
      {"other schemes and hosts", "http://example.com/x\r\nfile://otherhost/y\r\nsmb:///z\r\n", {}},
      {"scheme in any case, broken escapes kept", "FILE:///50%25%zz%4\r\n", {"/50%%zz%4"}},
      {"not UTF-8: read as 8-bit text", "file:///caf%E9\r\n", {"/caf\xC3\xA9"}},
      {"a nul byte: refused", "file:///a%00b\r\nfile:///ok\r\n", {"/ok"}},
      {"relative and empty paths", "file:relative\r\nfile://\r\nfile://localhost\r\n", {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Paths(c.mList), c.mExpected) << c.mName;
  }
}

}  // namespace
}  // namespace velmora
