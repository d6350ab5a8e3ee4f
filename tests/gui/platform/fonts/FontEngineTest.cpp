/*
 * Checks how the font engine of a plug-in instance fills its five font roles. The engine reads
 * Fonts/Config.xml in the skin folder while it is created, so a test first writes that file and
 * the faces it names, then calls CreateInstance and looks at the roles through Instance(). A
 * missing or broken role file leads to the Arial defaults, while a named face that is missing
 * fails the whole engine. Outcomes are read from the fonts, the log file and the message boxes a
 * hook records.
 */
#include "foundation/files/Directory.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/fonts/FontTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using namespace VelmoraTest;

// Global because the message box hook is a plain function and has no access to the fixture; SetUp
// empties it, so texts from an earlier test do not count.
std::vector<std::string> sBoxes;

TString RecordingBox(TMessageKind, const TString& text, const TString&, const TStringList&,
                     const TString&) {
  sBoxes.push_back(Utf8(text));
  return TString(u"Ok");
}

// Each test has a skin folder of its own; the engine starts the library.
class FontEngineTest : public ::testing::Test {
 protected:
  // Folder, skin and log must be in place before a test creates the engine, as creation reads the
  // role file and writes to the log.
  void SetUp() override {
    mFolder = CurrentTestFolder("engine-");
    mSkin = mFolder + "Skin/";
    TDirectory(Text(mSkin + "Fonts/")).Create(true);
    SetFontSkinFolder(TDirectory(Text(mSkin)));
    SetLog(new TLog(Text(mFolder), TString(u"Log.txt")));
    sBoxes.clear();
    SetMessageBoxHook(&RecordingBox);
  }
  // The engine goes first, while the skin folder and the log it was made with are still set. This
  // also runs after a test whose CreateInstance threw, when there is no engine to destroy.
  void TearDown() override {
    TFontEngine::DestroyInstance();
    SetMessageBoxHook(nullptr);
    SetFontSkinFolder(TDirectory());
    SetLog(nullptr);
  }
  std::string LogText() const { return ReadFileText(mFolder + "Log.txt"); }
  void WriteConfig(const std::string& text) {
    ASSERT_TRUE(WriteFileText(mSkin + "Fonts/Config.xml", text));
  }
  // The size is passed as text, width before height, so a test can also write one that does not
  // parse.
  static std::string Role(const char* name, const std::string& file, const char* size,
                          const char* antiAlias = "false", int baselineFix = 0) {
    return std::string("<") + name + "><FileName>" + file + "</FileName><Size>" + size +
           "</Size><AntiAlias>" + antiAlias + "</AntiAlias><BaselineFix>" +
           std::to_string(baselineFix) + "</BaselineFix></" + name + ">";
  }
  static std::string Config(const std::string& roles) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FontEngine>" + roles + "</FontEngine>\n";
  }
  static TFreetypeFont* RoleFont(TFontRole role) {
    // The cast is unchecked, which holds as long as the engine makes FreeType fonts; an empty role
    // stays null, so callers compare with null before use.
    return static_cast<TFreetypeFont*>(TFontEngine::Instance()->Font(role));
  }
  // The defaults: "Arial" 11, 12, 11 bold, 11, 11, one bit per pixel.
  static void ExpectSystemDefaults() {
    const float sizes[kNumFontRoles] = {11, 12, 11, 11, 11};
    for (int role = 0; role < kNumFontRoles; ++role) {
      TFreetypeFont* font = RoleFont(static_cast<TFontRole>(role));
      ASSERT_NE(font, nullptr) << role;
      EXPECT_EQ(font->Width(), sizes[role]);
      EXPECT_EQ(font->Height(), sizes[role]);
      EXPECT_EQ(font->IsBold(), role == static_cast<int>(TFontRole::kBold));
      EXPECT_FALSE(font->IsItalic());
      EXPECT_FALSE(font->IsAntiAliased());
      // Asks the loaded face as well as the font's own flag, so the bold role must have found a
      // bold file. The family goes unchecked, as fontconfig may answer Arial with another
      // installed family.
      EXPECT_EQ((font->Face()->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                role == static_cast<int>(TFontRole::kBold));
    }
  }

  std::string mFolder, mSkin;
  TTestPluginInstance mInstance;
};

TEST_F(FontEngineTest, WithoutARoleFileTheRolesAreArial) {
  TFontEngine::CreateInstance();
  ASSERT_NE(TFontEngine::Instance(), nullptr);
  ExpectSystemDefaults();
  const std::string log = LogText();
  EXPECT_NE(log.find("Initializing the Font Engine..."), std::string::npos);
  EXPECT_NE(log.find("The font config file '" + mSkin +
                     "Fonts/Config.xml' does not exist. Using system default fonts..."),
            std::string::npos)
      << log;
  EXPECT_TRUE(sBoxes.empty());
}

TEST_F(FontEngineTest, ABrokenRoleFileIsReportedOnceAndTheDefaultsServe) {
  WriteConfig("this is < not XML");
  TFontEngine::CreateInstance();
  ASSERT_EQ(sBoxes.size(), 1u);
  EXPECT_EQ(sBoxes[0], "Failed to load the font preferences file. Maybe the config file '" + mSkin +
                           "Fonts/Config.xml' is broken.\n\nPlease reinstall the application...");
  ExpectSystemDefaults();
}

// Own.ttf holds the Sans Mono bytes, so that family name on the italic role proves that the
// relative path was looked up in the skin folder. The size "many" cannot be read and gives 10 by
// 10 instead.
TEST_F(FontEngineTest, TheRoleFileNamesFilesSizesAndSmoothing) {
  WriteConfig(Config(
      Role("Standard", kDejaVuSans, "8,12", "true", 1) + Role("StandardBig", kDejaVuSans, "14,14") +
      Role("Bold", kDejaVuSansBold, "9,9") + Role("Italic", "Fonts/Own.ttf", "10,11") +
      Role("Monospaced", kDejaVuSansMono, "many")));
  // Has to exist before CreateInstance, which throws for a role whose file is missing.
  ASSERT_TRUE(WriteFileBytes(mSkin + "Fonts/Own.ttf", ReadFileBytes(kDejaVuSansMono)));
  TFontEngine::CreateInstance();
  const struct {
    TFontRole mRole;
    float mWidth, mHeight;
    bool mAntiAlias;
    int mBaselineFix;
    const char* mFamily;
  } cases[] = {
      {TFontRole::kStandard, 8, 12, true, 1, "DejaVu Sans"},
      {TFontRole::kStandardBig, 14, 14, false, 0, "DejaVu Sans"},
      {TFontRole::kBold, 9, 9, false, 0, "DejaVu Sans"},
      {TFontRole::kItalic, 10, 11, false, 0, "DejaVu Sans Mono"},      // from the skin folder
      {TFontRole::kMonospaced, 10, 10, false, 0, "DejaVu Sans Mono"},  // size not parsed
  };
  for (const auto& c : cases) {
    TFreetypeFont* font = RoleFont(c.mRole);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Width(), c.mWidth) << static_cast<int>(c.mRole);
    EXPECT_EQ(font->Height(), c.mHeight);
    EXPECT_EQ(font->IsAntiAliased(), c.mAntiAlias);
    EXPECT_EQ(font->BaselineFix(), c.mBaselineFix);
    EXPECT_STREQ(font->Face()->family_name, c.mFamily);
  }
  EXPECT_NE(RoleFont(TFontRole::kBold)->Face()->style_flags & FT_STYLE_FLAG_BOLD, 0);
  EXPECT_TRUE(sBoxes.empty());
}

// The role file the plug-in ships, with the Debian faces the build puts
// beside it.
TEST_F(FontEngineTest, ThePluginsRoleFileNamesItsDejaVuFaces) {
  WriteConfig(ReadFileText(std::string(VELMORA_PLUGIN_SKIN_FOLDER) + "Fonts/Config.xml"));
  // The role file is used from the test's own skin folder, so the faces are copied there before
  // the engine is created.
  for (const char* face :
       {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSansMono"}) {
    ASSERT_TRUE(WriteFileBytes(mSkin + "Fonts/" + face + ".ttf",
                               ReadFileBytes(kDejaVuFolder + face + ".ttf")));
  }
  TFontEngine::CreateInstance();
  const struct {
    TFontRole mRole;
    const char* mFamily;
    FT_Long mStyle;
    float mSize;
  } cases[] = {
      {TFontRole::kStandard, "DejaVu Sans", 0, 11},
      {TFontRole::kStandardBig, "DejaVu Sans", 0, 12},
      {TFontRole::kBold, "DejaVu Sans", FT_STYLE_FLAG_BOLD, 11},
      {TFontRole::kItalic, "DejaVu Sans", FT_STYLE_FLAG_ITALIC, 11},
      {TFontRole::kMonospaced, "DejaVu Sans Mono", 0, 11},
  };
  for (const auto& c : cases) {
    TFreetypeFont* font = RoleFont(c.mRole);
    ASSERT_NE(font, nullptr) << static_cast<int>(c.mRole);
    EXPECT_STREQ(font->Face()->family_name, c.mFamily);
    // Compares the whole set of style flags, so a regular upright face must have none set.
    EXPECT_EQ(font->Face()->style_flags, c.mStyle);
    EXPECT_EQ(font->Height(), c.mSize);
  }
  EXPECT_TRUE(sBoxes.empty());
}

// Standard can be built, StandardBig cannot. The error must undo everything: no engine stays
// behind with a part of its roles, and the font library is gone too.
TEST_F(FontEngineTest, ARoleFontThatCannotBeBuiltFailsTheEngine) {
  WriteConfig(Config(Role("Standard", kDejaVuSans, "11,11") +
                     Role("StandardBig", "Fonts/Gone.ttf", "12,12")));
  EXPECT_EQ(ThrownText([] { TFontEngine::CreateInstance(); }),
            "The font file '" + mSkin + "Fonts/Gone.ttf' does not exist.");
  EXPECT_EQ(TFontEngine::Instance(), nullptr);
  EXPECT_EQ(FontLibrary(), nullptr);
}

TEST_F(FontEngineTest, FontsFromFilesAndDescriptions) {
  ASSERT_TRUE(WriteFileBytes(mSkin + "Fonts/DejaVuSansMono.ttf", ReadFileBytes(kDejaVuSansMono)));
  TFontEngine::CreateInstance();
  TFontEngine* engine = TFontEngine::Instance();
  // A relative path starts from the skin folder, while an absolute one is used as it stands;
  // neither has to belong to a role.
  TPtr<TFont> relative(
      engine->CreateFontFromFile(Text("Fonts/DejaVuSansMono.ttf"), {11, 11}, true));
  TPtr<TFont> absolute(engine->CreateFontFromFile(Text(kDejaVuSansBold), {7, 9}, false));
  EXPECT_STREQ(static_cast<TFreetypeFont*>(relative.Get())->Face()->family_name,
               "DejaVu Sans Mono");
  EXPECT_TRUE(static_cast<TFreetypeFont*>(relative.Get())->IsAntiAliased());
  EXPECT_EQ(absolute->Width(), 7.0f);
  EXPECT_EQ(absolute->Height(), 9.0f);
  EXPECT_EQ(ThrownText([&] {
              engine->CreateFontFromFile(Text("Fonts/None.ttf"), {11, 11}, true);
            }),
            "The font file '" + mSkin + "Fonts/None.ttf' does not exist.");
  TFontDescription description;
  description.mFamilyName = TString(u"DejaVu Sans Mono");
  description.mWidth = 9;
  description.mHeight = 13;
  description.mExtraHorizontalSpacing = 1.5f;
  description.mBold = true;
  TPtr<TFont> described(engine->CreateFont(description));
  EXPECT_STREQ(static_cast<TFreetypeFont*>(described.Get())->Face()->family_name,
               "DejaVu Sans Mono");
  EXPECT_TRUE(described->IsBold());
  EXPECT_EQ(described->ExtraHorizontalSpacing(), 1.5f);
  EXPECT_EQ(described->Height(), 13.0f);
}

TEST_F(FontEngineTest, EveryInstanceHasAnEngineOfItsOwn) {
  TFontEngine::CreateInstance();
  TFontEngine* first = TFontEngine::Instance();
  {
    // No CreateInstance call is made for the second instance, yet it must have an engine as soon
    // as it exists.
    TTestPluginInstance second;
    TFontEngine* other = TFontEngine::Instance();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_NE(other->Font(TFontRole::kStandard), first->Font(TFontRole::kStandard));
  }
  // The second instance has ended, so the first is made current by its index before Instance() is
  // asked again.
  TScopedInstanceContext context(mInstance.Index());
  EXPECT_EQ(TFontEngine::Instance(), first);
}

TEST_F(FontEngineTest, WithoutInstalledFontsTheRolesStayEmpty) {
  {
    // Covers the creation alone: the roles are filled then, so they stay null after fontconfig has
    // its fonts back. Unlike a missing named file, this is logged and does not throw, and the
    // engine stays.
    TScopedEmptyFontconfig noFonts;
    TFontEngine::CreateInstance();
  }
  for (int role = 0; role < kNumFontRoles; ++role) {
    EXPECT_EQ(TFontEngine::Instance()->Font(static_cast<TFontRole>(role)), nullptr);
  }
  EXPECT_NE(LogText().find("Failed to resolve system default fonts: 'Failed to resolve the font "
                           "file for font 'Arial'.'"),
            std::string::npos);
}

}  // namespace

}  // namespace velmora
