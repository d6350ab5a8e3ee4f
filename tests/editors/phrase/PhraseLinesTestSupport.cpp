/*
 * Puts up the global state a phrase line test runs in and takes it down again: the document
 * classes once per suite, then the skin folder, graph port, font engine, colours, preferences and
 * message presenter for each test. The helpers fill that skin folder with files, give the colour
 * tables distinct values and save surfaces as images. Paths are joined as plain strings, so a
 * folder passed in must end with a slash.
 */
#include "editors/phrase/PhraseLinesTestSupport.h"

#include <filesystem>

#include "document/nodes/DocumentNode.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/SkinColors.h"
#include "gui/support/GoldenImage.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternLine.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace PhraseLinesTest {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

const TFixtureFont kFixtureFonts[4] = {{"6x10", 6}, {"8x13", 8}, {"9x15", 9}, {"10x20", 10}};

namespace {

const char* const kFixtureFontNames[4] = {"PatternFont Small.fon", "PatternFont.fon",
                                          "PatternFont Big.fon", "PatternFont Huge.fon"};

}  // namespace

PhraseLinesFixture::PhraseLinesFixture() : mFolder(VelmoraTest::CurrentTestFolder("phrase-")) {
  std::filesystem::create_directories(mFolder + "Fonts");
  SetFontSkinFolder(TDirectory(Text(mFolder)));
  mpPort = new TPhrasePort();
  SetGlobalSlot(TGraphPort::Slot(), static_cast<TSingletonBase*>(mpPort));
  TFontEngine::CreateInstance();
  TSkinColors::Create(false);
  TPatternEditorPrefs::Create(false);
  TPlayerPrefs::Create(false);
  SetStatusViewMessagePresenter(this, &PhraseLinesFixture::Present);
}

// Undoes the constructor's steps in reverse. The port's slot is emptied before the port is
// deleted, so the slot never holds a dangling pointer.
PhraseLinesFixture::~PhraseLinesFixture() {
  ClearStatusViewMessagePresenter(this, &PhraseLinesFixture::Present);
  TPlayerPrefs::Destroy();
  TPatternEditorPrefs::Destroy();
  TSkinColors::Destroy();
  TFontEngine::DestroyInstance();
  SetGlobalSlot(TGraphPort::Slot(), nullptr);
  delete mpPort;
  SetFontSkinFolder(TDirectory());
}

void PhraseLinesFixture::SetUpTestSuite() {
  RegisterDocumentCoreClasses();
  PatternLineModuleInit();
}

void PhraseLinesFixture::TearDownTestSuite() {
  PatternLineModuleExit();
  UnregisterDocumentCoreClasses();
}

void PhraseLinesFixture::Present(void* owner, const TString& text, TMessageKind kind) {
  static_cast<PhraseLinesFixture*>(owner)->mMessages.push_back(std::to_string(int(kind)) + ": " +
                                                               Utf8(text));
}

void PhraseLinesFixture::WriteFixtureFonts(int leaveOut) { CopyFixtureFonts(mFolder, leaveOut); }

void CopyFixtureFonts(const std::string& folder, int leaveOut) {
  for (int size = 0; size < 4; ++size) {
    // The default -1 matches no index, so all four fonts are copied.
    if (size == leaveOut) continue;
    const std::string source =
        std::string("/usr/share/fonts/X11/misc/") + kFixtureFonts[size].mFace + ".pcf.gz";
    // A failed ASSERT returns from this function only: the remaining fonts are not copied, yet the
    // caller runs on with the test marked as failed.
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(folder + "Fonts/" + kFixtureFontNames[size],
                                            VelmoraTest::ReadFileBytes(source)))
        << source;
  }
}

void PhraseLinesFixture::WriteSkinFile(const std::string& relativePath, const std::string& text) {
  const std::string path = mFolder + relativePath;
  // The constructor makes only "Fonts/", so a file in another subfolder needs its folder made
  // first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(VelmoraTest::WriteFileText(path, text));
}

void PhraseLinesFixture::SetDistinctColors() {
  TSkinColors& colors = *TSkinColors::Instance();
  // Only blue is wrapped, so the formula suits a limited count: red, 8 * i + 4, stays below 256 up
  // to i = 31. Entry 0 gives (4, 200, 0) and entry 1 gives (12, 194, 37).
  for (int i = 0; i < TSkinColors::kPatternColorCount; ++i) {
    colors.PatternColor(i) = TColor(8 * i + 4, 200 - 6 * i, (37 * i) % 256);
  }
  for (int i = 0; i < TSkinColors::kMainColorCount; ++i) {
    colors.MainColor(i) = TColor(250 - 7 * i, (53 * i + 11) % 256, 9 * i + 3);
  }
}

std::string WriteScreenshot(const TSurface& surface, const std::string& name) {
  return ViewTest::WriteScreenshot(surface, "phrase-screenshots", name);
}

}  // namespace PhraseLinesTest

}  // namespace velmora
