/*
 * Checks the start and end of the GUI module through the state they leave in the process. Two
 * tests run GuiModuleInitialize and GuiModuleFinalize as a pair and look at singletons, a
 * registered node class, the preferences file and the filled seams between the two calls and after
 * them. The image library test stands apart from that pair and reads the log file through
 * TLogTail. Tests can share one process, so they take their own starting point, such as a log
 * position or a list of seams, before they act.
 */
#include "plugin_shell/framework/GuiModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/xml/NodeRegistry.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/files/Directory.h"
#include "foundation/system/Log.h"
#include "foundation/system/Seam.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/image/FreeImageLibrary.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "plugin_shell/framework/ApplicationPreferences.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// The log's text from the byte it had reached.
class TLogTail {
 public:
  // The mark is the file's size in bytes at this moment, so a tail must be made before the action
  // it watches. Without a log it is 0.
  TLogTail() : mStart(Text().size()) {}
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // The file is read afresh on each call. substr throws if the text has become shorter than the
    // mark, so the log may only grow while a tail is in use.
    std::istringstream stream(Text().substr(mStart));
    for (std::string line; std::getline(stream, line);) {
      // getline cuts at the line feed and leaves the CR of a CR LF ending, which would defeat
      // Count's comparison of whole lines.
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (!line.empty()) {
        lines.push_back(line);
      }
    }
    return lines;
  }
  size_t Count(const std::string& line) const {
    const std::vector<std::string> lines = Lines();
    return size_t(std::count(lines.begin(), lines.end(), line));
  }

 private:
  static std::string Text() {
    TLog* log = TLog::Instance();
    return log ? VelmoraTest::ReadFileText(Utf8(log->FileName())) : std::string();
  }
  size_t mStart;
};

// FreeImage is opened at the first image, not with the module: once per
// process, its import errors going to the log.
TEST(GuiModuleTest, FreeImageComesUpOnceAtItsFirstUseAndLogsDamagedImages) {
  ASSERT_NE(TLog::Instance(), nullptr);
  TLogTail log;
  const TFreeImageApi* pApi = LoadedFreeImage();
  ASSERT_NE(pApi, nullptr);
  EXPECT_EQ(LoadedFreeImage(), pApi);
  // At most one, not exactly one: if an earlier test in this process has opened the library, the
  // tail holds no such line.
  EXPECT_LE(log.Count("Graphport: Initializing Freeimage..."), 1u);

  const std::string path = Utf8(TDirectory::Temp().Path()) + "damaged.png";
  // What follows the PNG signature is no valid chunk, so the load must fail on the content. The
  // temporary stream closes the file at the end of this statement, before the load reads it.
  std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\n broken %s %n";
  // A second tail, so that its first line comes from the load and not from the library's start.
  TLogTail errors;
  FIBITMAP* bitmap = pApi->FreeImage_Load(FIF_PNG, path.c_str(), 0);
  EXPECT_EQ(bitmap, nullptr);
  const std::vector<std::string> lines = errors.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("Graphport: Image import error: ", 0), 0u) << lines[0];
  EXPECT_GT(lines[0].size(), std::string("Graphport: Image import error: ").size());
}

TEST(GuiModuleTest, StartsTheSingletonsForEveryInstanceAndSavesThePreferencesAtTheEnd) {
  // Without this, a file from an earlier run could satisfy the search at the end. A missing file
  // is no error here.
  std::filesystem::remove(Utf8(TApplicationPreferences::FilePath()));
  GuiModuleInitialize();
  TGraphPortPrefs* pFirstPrefs = TGraphPortPrefs::Instance();
  ASSERT_NE(pFirstPrefs, nullptr);
  ASSERT_NE(TApplicationEventQueue::Instance(), nullptr);
  TTimerDispatcher* pFirstTimers = TTimerDispatcher::Instance();
  ASSERT_NE(pFirstTimers, nullptr);
  ASSERT_NE(TFontEngine::Instance(), nullptr);
  ASSERT_NE(TKeyboardTranslator::Instance(), nullptr);
  EXPECT_TRUE(IsDocumentNodeClassRegistered(TString(u"TDocumentList<TKeyboardCategory>")));
  // A later instance makes its own.
  const int32_t second = CreateInstanceGlobals();
  {
    // Inside this block Instance() answers for the second instance. The block ends before that
    // instance is destroyed, and the first one's prefs must then be found unchanged.
    TScopedInstanceContext context(second);
    EXPECT_NE(TGraphPortPrefs::Instance(), nullptr);
    EXPECT_NE(TGraphPortPrefs::Instance(), pFirstPrefs);
    EXPECT_NE(TTimerDispatcher::Instance(), nullptr);
    EXPECT_NE(TTimerDispatcher::Instance(), pFirstTimers);
    EXPECT_NE(TKeyboardTranslator::Instance(), nullptr);
  }
  DestroyInstanceGlobals(second);
  EXPECT_EQ(TGraphPortPrefs::Instance(), pFirstPrefs);

  TApplicationPreferences::Create(false);
  // The end of the module must write this value to the file. The search below includes the closing
  // tag's bracket, so 420 would not pass for 42.
  pFirstPrefs->mMaxFrameRate = 42;
  GuiModuleFinalize();
  EXPECT_EQ(TGraphPortPrefs::Instance(), nullptr);
  EXPECT_EQ(TApplicationPreferences::Instance(), nullptr);
  EXPECT_EQ(TTimerDispatcher::Instance(), nullptr);
  EXPECT_EQ(TApplicationEventQueue::Instance(), nullptr);
  EXPECT_EQ(TFontEngine::Instance(), nullptr);
  EXPECT_EQ(TKeyboardTranslator::Instance(), nullptr);
  EXPECT_NE(VelmoraTest::ReadFileText(Utf8(TApplicationPreferences::FilePath()))
                .find("<MaxFrameRate>42<"),
            std::string::npos);
  std::filesystem::remove(Utf8(TApplicationPreferences::FilePath()));
}

// What the views and the plug-in editors get from the GUI platform is filled
// at the start and empty again at the end: a seam left filled is named.
TEST(GuiModuleTest, FillsItsSeamsAtTheStartAndClearsThemAtTheEnd) {
  using TNames = std::vector<std::string>;
  // Seams that were filled before the start are not this module's to clear, so they are left out
  // of the comparison at the end.
  const TNames before = FilledSeamNames();
  GuiModuleInitialize();
  const TNames filled = FilledSeamNames();
  // Without a display the platform windows and the cursor stay away.
  for (const char* name :
       {"key bindings", "menu entries extender", "plug-in editor GUI services", "VST editor",
        "device views"}) {
    EXPECT_NE(std::find(filled.begin(), filled.end(), name), filled.end()) << name;
  }
  GuiModuleFinalize();
  TNames leftFilled;
  for (const std::string& name : FilledSeamNames()) {
    const bool filledBefore = std::find(before.begin(), before.end(), name) != before.end();
    if (!filledBefore) leftFilled.push_back(name);
  }
  EXPECT_EQ(leftFilled, TNames{});
}

}  // namespace

}  // namespace velmora
