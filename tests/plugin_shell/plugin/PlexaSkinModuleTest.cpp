#include "plugin_shell/plugin/PlexaSkinModule.h"

#include <gtest/gtest.h>

#include <string>

#include "PlexaTestSupport.h"
#include "files/FileHandler.h"
#include "files/ThemeFiles.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using PlexaTest::TMessages;
using VelmoraTest::Text;

class PlexaSkinModuleTest : public PlexaInstanceTest {
 protected:
  PlexaSkinModuleTest() : mFolder(VelmoraTest::CurrentTestFolder("theme-")) {}
  std::string Theme(const std::string& name, const std::string& text) {
    VelmoraTest::WriteFileText(mFolder + name, text);
    return name;
  }
  bool Drop(const std::string& name) {
    return TFileHandler::Instance()->LoadThemeFile(TDirectory(Text(mFolder)), Text(name));
  }
  static TColor MainBack() {
    return TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value();
  }

  std::string mFolder;
};

constexpr const char* kDarkTheme =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SkinColors doc_version=\"12\">"
    "<Main_Back>20,30,40</Main_Back><Body_Back>50,50,60</Body_Back></SkinColors>\n";

// Without a display the instance still has its theme and skin, and theme
// files reach them.
TEST_F(PlexaSkinModuleTest, EveryInstanceHasItsThemeAndSkin) {
  ASSERT_TRUE(TSkinColors::Instance());
  ASSERT_TRUE(TSkin::Instance());
  ASSERT_TRUE(ThemeColors());
  EXPECT_EQ(&ThemeColors()->ColorsDocument(), TSkinColors::Instance());
  EXPECT_EQ(TSkin::Instance()->Textures().size(), 45u);
}

TEST_F(PlexaSkinModuleTest, ADroppedThemeChangesTheColoursAndTheSkin) {
  TMessages messages;
  ASSERT_TRUE(Drop(Theme("Dark.xvmc", kDarkTheme)));
  EXPECT_EQ(MainBack(), TColor(20, 30, 40));
  EXPECT_EQ(TSkin::Instance()->BodyTexture(0)->Color(), TColor(50, 50, 60));
  EXPECT_EQ(messages.mShown.back(), "0: Successfully imported.");

  // Not XML, or another root: the colours stay.
  for (const char* text : {"no xml at all", "<?xml version=\"1.0\"?>\n<Other/>\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Drop(Theme("Bad.xvmc", text)));
    EXPECT_EQ(MainBack(), TColor(20, 30, 40));
    EXPECT_EQ(messages.mShown.back(),
              "2: The given file is not a valid Velmora Plexa color theme file");
  }
  // A newer theme gives the default theme and its message.
  EXPECT_FALSE(Drop(Theme("Newer.xvmc",
                          "<?xml version=\"1.0\"?>\n<SkinColors doc_version=\"13\">"
                          "<Main_Back>1,1,1</Main_Back></SkinColors>\n")));
  EXPECT_EQ(MainBack(), TColor(162, 162, 162));
  EXPECT_NE(messages.mShown.back().find("more recent version"), std::string::npos);
}

// The seam is process-wide; each instance loads into its own colours.
TEST_F(PlexaSkinModuleTest, TwoInstancesLoadIntoTheirOwnColours) {
  const TColor before = MainBack();
  const int32_t second = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(second);
    ASSERT_TRUE(TSkinColors::Instance());
    ASSERT_TRUE(TSkin::Instance());
    // Whichever of the two the instance made first, the skin has the theme.
    EXPECT_EQ(TSkin::Instance()->BodyTexture(0)->Color(),
              TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value());
    ASSERT_TRUE(Drop(Theme("Dark.xvmc", kDarkTheme)));
    EXPECT_EQ(MainBack(), TColor(20, 30, 40));
    EXPECT_EQ(TSkin::Instance()->BodyTexture(0)->Color(), TColor(50, 50, 60));
  }
  EXPECT_EQ(MainBack(), before);
  DestroyInstanceGlobals(second);
}

// The seam comes and goes; the colours and the skin are the base views'.
TEST_F(PlexaSkinModuleTest, TheEndTakesTheSeamAway) {
  PlexaSkinModuleExit();
  EXPECT_FALSE(ThemeColors());
  EXPECT_TRUE(TSkin::Instance());
  EXPECT_TRUE(TSkinColors::Instance());
  PlexaSkinModuleInit();
  EXPECT_EQ(&ThemeColors()->ColorsDocument(), TSkinColors::Instance());
}

}  // namespace

}  // namespace velmora
