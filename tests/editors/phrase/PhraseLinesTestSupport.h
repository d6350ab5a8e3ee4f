#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/phrase/PhraseRendererRig.h"
#include "foundation/system/Messages.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

namespace PhraseLinesTest {

// The fixture fonts: bitmap faces of Debian's X11 fonts copied under the
// pattern fonts' default names, with the glyph cells they give.
struct TFixtureFont {
  const char* mFace;
  int mWidth;
};
extern const TFixtureFont kFixtureFonts[4];
// Copies them into "<folder>Fonts/"; `leaveOut` a size not copied.
void CopyFixtureFonts(const std::string& folder, int leaveOut = -1);

// One plug-in instance in the GUI role with the tests' graph port, the font
// engine, a theme, the pattern editor and player preferences, and a skin
// folder of its own holding the fixture fonts.
class PhraseLinesFixture : public ::testing::Test {
 protected:
  PhraseLinesFixture();
  ~PhraseLinesFixture() override;
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  // Copies the four fixture fonts; `leaveOut` a size not copied.
  void WriteFixtureFonts(int leaveOut = -1);
  void WriteSkinFile(const std::string& relativePath, const std::string& text);
  // Distinct colours of every "Pattern" and "Main" entry, so that each row
  // reads back as its own.
  void SetDistinctColors();
  TPatternEditorPrefs& Prefs() const { return *TPatternEditorPrefs::Instance(); }
  TPhrasePort& Port() const { return *mpPort; }

  TTestPluginInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  std::string mFolder;
  std::vector<std::string> mMessages;

 private:
  static void Present(void* owner, const TString& text, TMessageKind kind);
  TPhrasePort* mpPort = nullptr;
};

// The PNG of a surface below test-tmp; answers its path.
std::string WriteScreenshot(const TSurface& surface, const std::string& name);

}  // namespace PhraseLinesTest

}  // namespace velmora
