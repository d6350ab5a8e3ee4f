#include <string>
#include <vector>

#include "files/FileHandlerTestSupport.h"
#include "files/FileKinds.h"
#include "files/ThemeFiles.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/DeviceTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;

// The recorder puts a number before each text: 2 for the failures in these tests, 0 for the
// success.
constexpr const char* kNotATheme = "2: The given file is not a valid Velmora Plexa color theme file";

// Stands in for the skin's colours: two colours, of which a negative one
// fails the load once it was read.
class TStandInColors : public TDocumentNode {
 public:
  // The registered members are what SaveToFile writes and a load fills in.
  TStandInColors() {
    VELMORA_ADD_MEMBER(mBackground, kMemberWritten);
    VELMORA_ADD_MEMBER(mText, kMemberWritten);
    SetRootElementName(TString(u"SkinColors"));
  }
  // Runs after the members were read, so throwing here leaves the new values in place.
  void LoadingEnds(bool success) override {
    if (success && mBackground.Value() < 0) {
      throw TReadableException(TString(u"Invalid background colour."));
    }
  }

  TObservableBaseType<int> mBackground{0x101010};
  TObservableBaseType<int> mText{0xe0e0e0};
};

class TStandInTheme : public TThemeColors {
 public:
  TDocumentNode& ColorsDocument() override { return *mpColors; }
  void ColorsChanged() override { ++mRefreshes; }

  TPtr<TStandInColors> mpColors{new TStandInColors()};
  int mRefreshes = 0;
};

class ThemeFilesTest : public FileHandlerTest {
 protected:
  ThemeFilesTest() { SetThemeColors(&mTheme); }
  // mTheme is destroyed after this body has run, so its registration has to be removed here.
  ~ThemeFilesTest() override { SetThemeColors(nullptr); }

  TDirectory Folder() const { return TDirectory(Text(mFolder)); }
  std::string Path(const std::string& name) const { return mFolder + name; }
  // A theme as the program saves it, with the given colours.
  void SaveTheme(const std::string& name, int background, int text) {
    // Writes from a separate object, which leaves the colours in mTheme untouched.
    TPtr<TStandInColors> colors(new TStandInColors());
    colors->mBackground.SetValue(background);
    colors->mText.SetValue(text);
    colors->SaveToFile(Text(Path(name)));
  }
  std::vector<int> Colors() const { return {mTheme.mpColors->mBackground.Value(), mTheme.mpColors->mText.Value()}; }

  TStandInTheme mTheme;
};

TEST_F(ThemeFilesTest, ThemesLoadIntoTheColoursAndRefreshTheSkin) {
  SaveTheme("Night.xvmc", 0x000000, 0xffffff);
  SaveTheme("Day.xml", 0xffffff, 0x000000);
  // The third case lets the handler find out the kind itself. It follows Day.xml, so the colours
  // must really change back to pass.
  struct TCase {
    const char* mName;
    TFileKind mKind;
    std::vector<int> mColors;
  } cases[] = {
      {"Night.xvmc", kFileKindSkin, {0x000000, 0xffffff}},
      {"Day.xml", kFileKindSkin, {0xffffff, 0x000000}},
      {"Night.xvmc", kFileKindDetect, {0x000000, 0xffffff}},
  };
  int refreshes = 0;
  for (const TCase& test : cases) {
    VelmoraTest::TMessageRecorder messages;
    EXPECT_TRUE(Handler().Load(Folder(), Text(test.mName), test.mKind, {})) << test.mName;
    EXPECT_EQ(Colors(), test.mColors) << test.mName;
    // The count goes up by exactly one per load: 1, 2, then 3.
    EXPECT_EQ(mTheme.mRefreshes, ++refreshes) << test.mName;
    EXPECT_EQ(messages.mMessages, std::vector<std::string>{"0: Successfully imported."}) << test.mName;
  }
}

TEST_F(ThemeFilesTest, OtherFilesAreRefusedAndTheColoursStay) {
  SaveTheme("Good.xvmc", 1, 2);
  VelmoraTest::WriteFileText(Path("Song.xml"), "<?xml version=\"1.0\"?>\n<VelmoraSong doc_version=\"1\"/>\n");
  VelmoraTest::WriteFileText(Path("Text.xvmc"), "just some words");
  VelmoraTest::WriteFileText(Path("Empty.xvmc"), "");
  const std::vector<int> before = Colors();
  // Gone.xvmc is never written; a missing file gets the same message as a wrong one.
  for (const char* name : {"Song.xml", "Text.xvmc", "Empty.xvmc", "Gone.xvmc"}) {
    VelmoraTest::TMessageRecorder messages;
    EXPECT_FALSE(Handler().LoadThemeFile(Folder(), Text(name))) << name;
    EXPECT_EQ(messages.mMessages, std::vector<std::string>{kNotATheme}) << name;
  }
  // Without the skin's colours no file is a theme.
  SetThemeColors(nullptr);
  VelmoraTest::TMessageRecorder messages;
  EXPECT_FALSE(Handler().LoadThemeFile(Folder(), Text("Good.xvmc")));
  EXPECT_EQ(messages.mMessages, std::vector<std::string>{kNotATheme});
  // Good.xvmc holds 1 and 2, which differ from the defaults, so a load that slipped through would
  // show here.
  EXPECT_EQ(Colors(), before);
  EXPECT_EQ(mTheme.mRefreshes, 0);
}

// The background of -1 makes LoadingEnds throw after both colours were read. Nothing is rolled
// back: the text colour stays at 0x123456, and the skin is refreshed once to match.
TEST_F(ThemeFilesTest, AFailingLoadShowsItsTextAndRefreshesAnyway) {
  SaveTheme("Bad.xvmc", -1, 0x123456);
  VelmoraTest::TMessageRecorder messages;
  EXPECT_FALSE(Handler().LoadThemeFile(Folder(), Text("Bad.xvmc")));
  EXPECT_EQ(messages.mMessages, std::vector<std::string>{"2: Invalid background colour."});
  EXPECT_EQ(mTheme.mRefreshes, 1);
  EXPECT_EQ(mTheme.mpColors->mText.Value(), 0x123456);
}

}  // namespace

}  // namespace velmora
