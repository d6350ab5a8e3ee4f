/*
 * Checks the theme colours held by TSkinColors: their names and numbering, saving and loading as
 * XML, the hue and inversion filter, and the fallbacks when a theme, texture set or skin fails.
 * The tests that touch colour values work on the instance that Colors() returns; those that load
 * from disk write a small theme with Theme or WriteFile and pass its path to LoadFromFile. A load
 * starts from the default theme, so values left over from an earlier step or loop round must not
 * show in the result. Several tests therefore change a colour first and then look for the default.
 */
#include "gui/skins/SkinColors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::SkinFixture;
using VelmoraTest::ReadFileText;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Counts the LoadTextures calls of the local class TThrowingSkin. A local class cannot have static
// data members and the skin factory is a lambda without captures, so the count sits in a
// function-local static that both can reach.
int& ThrowingSkinLoads() {
  static int sLoads = 0;
  return sLoads;
}

class SkinColorsTest : public SkinFixture {
 protected:
  TColor MainBack() { return Colors().MainColor(TSkinColors::kMainBack).Value(); }
  // Wraps the body in a SkinColors root with the given version and returns the path of the written
  // file. The body goes in verbatim, so a test can pass unknown elements or malformed values. A
  // second call with the same name is meant to replace the first theme.
  std::string Theme(const std::string& name, const std::string& body, int version = 12) {
    return WriteFile(name,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SkinColors doc_version=\"" +
                         std::to_string(version) + "\">" + body + "</SkinColors>\n");
  }
  // Takes a snapshot by value, group after group in page order, so that two states of the whole
  // theme can be compared with one vector comparison.
  std::vector<TColor> AllColors() {
    std::vector<TColor> colors;
    for (int group = 0; group < kSkinColorGroupCount; ++group) {
      for (int i = 0; i < SkinColorGroupSize(group); ++i) {
        colors.push_back(Colors().Color(group, i).Value());
      }
    }
    return colors;
  }
};

TEST_F(SkinColorsTest, NamesTheGroupsAndColoursOfTheTables) {
  // The label drops the group's own prefix, as in Pattern_Default_Back giving "Default Back", but
  // Main_Back stays "Main Back" and the track colours keep their full name.
  const struct {
    int mGroup;
    const char* mName;
    int mSize;
    const char* mFirst;
    const char* mFirstLabel;
    const char* mLast;
  } cases[] = {
      {0, "Main", 26, "Main_Back", "Main Back", "Folder"},
      {1, "Pattern", 29, "Pattern_Default_Back", "Default Back", "Pattern_Mute_State"},
      {2, "Automation", 8, "Automation_Grid", "Grid", "Automation_Marker_Diamond"},
      {3, "VU Meter", 7, "VuMeter_Meter", "Meter", "VuMeter_Back_Clipped"},
      {4, "Track Colors", 16, "Default_Color_01", "Default Color 01", "Default_Color_16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    EXPECT_EQ(Utf8(SkinColorGroupName(c.mGroup)), c.mName);
    EXPECT_EQ(SkinColorGroupSize(c.mGroup), c.mSize);
    EXPECT_EQ(Utf8(TString(SkinColorName(c.mGroup, 0, false))), c.mFirst);
    EXPECT_EQ(Utf8(SkinColorDisplayName(c.mGroup, 0)), c.mFirstLabel);
    EXPECT_EQ(Utf8(TString(SkinColorName(c.mGroup, c.mSize - 1, false))), c.mLast);
    // Valid indices run from 0 to size - 1. Index 26 of Main, one past Folder, must give null and
    // not the first name of the next group.
    EXPECT_EQ(SkinColorName(c.mGroup, c.mSize, false), nullptr);
  }
  // Group numbers outside 0 to 4 are answered as well: a null name for 5 and a size of 0 for -1,
  // which makes a loop over such a group run zero times.
  EXPECT_EQ(SkinColorName(5, 0, false), nullptr);
  EXPECT_EQ(SkinColorGroupSize(-1), 0);
  EXPECT_EQ(Utf8(SkinColorDisplayName(0, 9)), "Highlighted Button Font");
}

// The page numbers groups Main, Pattern, Automation, VU Meter, Track; the
// fields run Main, Automation, Pattern, ...: each pair reaches its colour.
TEST_F(SkinColorsTest, MapsTheGroupNumbersToTheirColours) {
  TSkinColors& colors = Colors();
  // The last two rows use group numbers that do not exist, 7 and -1. Color() treats both as Main,
  // unlike SkinColorName, which returns null for an unknown group.
  const struct {
    int mGroup;
    int mIndex;
    TSkinColors::TColorValue* mpExpected;
    TColor mDefault;
  } cases[] = {
      {0, 0, &colors.MainColor(TSkinColors::kMainBack), {162, 162, 162}},
      {1, 0, &colors.PatternColor(TSkinColors::kPatternDefaultBack), {134, 134, 134}},
      {2, 0, &colors.AutomationColor(TSkinColors::kAutomationGrid), {231, 224, 224}},
      {3, 6, &colors.VuMeterColor(TSkinColors::kVuMeterBackClipped), {255, 0, 0}},
      {4, 15, &colors.TrackColors()[15], {194, 194, 168}},
      {7, 0, &colors.MainColor(TSkinColors::kMainBack), {162, 162, 162}},
      {-1, 25, &colors.MainColor(TSkinColors::kFolder), {150, 178, 202}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mGroup) + "/" + std::to_string(c.mIndex));
    // Compares addresses, not colours: two members may hold the same value, and only the address
    // proves that the pair reached the right one.
    EXPECT_EQ(&colors.Color(c.mGroup, c.mIndex), c.mpExpected);
    EXPECT_EQ(c.mpExpected->Value(), c.mDefault);
  }
}

TEST_F(SkinColorsTest, SavesEveryMemberInTheFileOrder) {
  // Set explicitly so that the text 1.25 expected below does not depend on the default.
  Colors().ButtonBevalAmount() = 1.25f;
  const std::string path = mFolder + "saved.xvmc";
  Colors().SaveToFile(Text(path));
  const std::string xml = ReadFileText(path);
  EXPECT_NE(xml.find("<SkinColors doc_version=\"12\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Main_Back>162,162,162</Main_Back>"), std::string::npos);
  EXPECT_NE(xml.find("<ButtonBevalAmount>1.25</ButtonBevalAmount>"), std::string::npos);
  EXPECT_NE(xml.find("<TextureSet>None</TextureSet>"), std::string::npos);
  // 90 children, in the order: groups by page number, then the four others.
  std::vector<std::string> order;
  for (int group = 0; group < kSkinColorGroupCount; ++group) {
    for (int i = 0; i < SkinColorGroupSize(group); ++i) {
      order.push_back(Utf8(TString(SkinColorName(group, i, false))));
    }
  }
  for (const char* other :
       {"ButtonBevalAmount", "BodyBevalAmount", "ContrastAdjustment", "TextureSet"}) {
    order.push_back(other);
  }
  // The five groups hold 26 + 29 + 8 + 7 + 16 = 86 colours, and the four other members make 90.
  // Adding a colour to a table changes this number and the one at the end.
  ASSERT_EQ(order.size(), 90u);
  size_t at = 0;
  for (const std::string& name : order) {
    // The search begins at the previous hit, so an element that was written too early is not
    // found. The angle brackets keep a name from matching inside a longer one.
    const size_t found = xml.find("<" + name + ">", at);
    ASSERT_NE(found, std::string::npos) << name << " missing or out of order";
    at = found;
  }
  size_t children = 0;
  // Counts lines indented by exactly two spaces, which are the direct children of the root. The
  // closing root tag has no indent and deeper elements have more, so neither is counted. Searching
  // from i + 1 steps past the previous match.
  for (size_t i = xml.find("<SkinColors"); (i = xml.find("\n  <", i + 1)) != std::string::npos;) {
    ++children;
  }
  EXPECT_EQ(children, 90u);
}

TEST_F(SkinColorsTest, AFileWithOneColourKeepsTheDefaultsOfTheRest) {
  TSkinColors& colors = Colors();
  // These three members are missing from the file below. Giving them odd values first shows that
  // the load resets them instead of leaving them alone.
  colors.MainColor(TSkinColors::kBodyBack) = TColor(1, 2, 3);
  colors.ButtonBevalAmount() = 5.0f;
  colors.TextureSet() = Text("Old");
  // The Unknown element must be skipped without an error and without disturbing Main_Back before
  // it.
  colors.LoadFromFile(
      Text(Theme("one.xvmc", "<Main_Back>10,20,30</Main_Back><Unknown>1</Unknown>")));
  EXPECT_EQ(MainBack(), TColor(10, 20, 30));
  EXPECT_EQ(colors.MainColor(TSkinColors::kBodyBack).Value(), TColor(196, 196, 196));
  EXPECT_EQ(colors.ButtonBevalAmount().Value(), 1.25f);
  EXPECT_EQ(colors.BodyBevalAmount().Value(), 1.25f);
  EXPECT_EQ(colors.ContrastAdjustment().Value(), 0.0f);
  // No "Default" set in the resources.
  EXPECT_EQ(Utf8(colors.TextureSet().Value()), "None");
}

TEST_F(SkinColorsTest, ReadsColourTextsClampedAndLeavesMalformedOnes) {
  // Numbers out of range are clamped per channel, so 300,-5,12 becomes 255,0,12. A text without
  // exactly three numbers is ignored as a whole and the default 162,162,162 stays. The first row
  // also leaves a changed colour behind, which the second must not inherit.
  const struct {
    const char* mText;
    TColor mExpected;
  } cases[] = {
      {"300,-5,12", {255, 0, 12}},  {"10,20", {162, 162, 162}}, {"a,b,c", {162, 162, 162}},
      {"1,2,3,4", {162, 162, 162}}, {"", {162, 162, 162}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mText);
    Colors().LoadFromFile(
        Text(Theme("text.xvmc", std::string("<Main_Back>") + c.mText + "</Main_Back>")));
    EXPECT_EQ(MainBack(), c.mExpected);
  }
}

TEST_F(SkinColorsTest, TheFilterRecoloursFromTheBaseAndBakes) {
  TSkinColors& colors = Colors();
  colors.SetInverted(true);
  // Inverting takes each channel from 255: 255 - 162 = 93.
  EXPECT_EQ(MainBack(), TColor(93, 93, 93));
  colors.SetInverted(false);
  const std::vector<TColor> stored = AllColors();
  colors.SetHueShift(180.0f);
  EXPECT_NE(AllColors(), stored);
  // The way back to 0 must be exact for every colour. That works because the filter starts from
  // the stored base each time; shifting the colours already shown by the opposite angle would add
  // rounding errors.
  colors.SetHueShift(0.0f);
  EXPECT_EQ(AllColors(), stored);

  colors.SetHueShift(120.0f);
  const std::vector<TColor> shifted = AllColors();
  // Baking makes the filtered colours the new base and puts the shift back to 0, so the visible
  // colours must not move.
  colors.BakeColorFilter();
  EXPECT_EQ(colors.HueShift(), 0.0f);
  EXPECT_EQ(AllColors(), shifted);
  // A setter given its current value recolours nothing.
  int changes = 0;
  struct TCounter : TObserver {
    explicit TCounter(int& count) : TObserver(kThreadRoleGui), mCount(count) {}
    // Adds 1 for a notification after a change and 0 for any other kind, so one assignment counts
    // once.
    void Changed(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange; }
    int& mCount;
  };
  TPtr<TCounter> counter(new TCounter(changes));
  colors.MainColor(TSkinColors::kMainBack)
      .AddObserver(counter.Get(), &TCounter::Changed, kDeliverDirect);
  colors.MainColor(TSkinColors::kMainBack) = TColor(1, 2, 3);
  // An ASSERT, because the check after the two setters means nothing unless the observer is known
  // to be connected and counting.
  ASSERT_EQ(changes, 1);
  // The shift is 0 since the bake and the inversion was switched off earlier, so both calls pass
  // the current value. A recolouring here would notify the observer a second time.
  colors.SetHueShift(0.0f);
  colors.SetInverted(false);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(MainBack(), TColor(1, 2, 3));
  // Disconnects the observer while it and the local counter it refers to still exist.
  colors.MainColor(TSkinColors::kMainBack).RemoveObserverObject(counter.Get());
}

// A theme that fails to load gives the default theme, and the caller still
// hears of the failure.
TEST_F(SkinColorsTest, AFailingLoadGivesTheDefaultThemeAndPassesTheErrorOn) {
  // Written before Colors() is called: the check that follows expects 1,1,1 without any explicit
  // load.
  WriteFile("Themes/Default.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SkinColors doc_version=\"12\">"
            "<Main_Back>1,1,1</Main_Back></SkinColors>\n");
  TSkinColors& colors = Colors();
  EXPECT_EQ(MainBack(), TColor(1, 1, 1));
  const struct {
    const char* mName;
    std::string mPath;
    const char* mError;
  } cases[] = {
      {"unreadable", WriteFile("broken.xvmc", "<SkinColors doc_version=\"12\"><Main_Back>"), ""},
      {"missing", mFolder + "missing.xvmc", ""},
      {"newer", Theme("newer.xvmc", "<Main_Back>9,9,9</Main_Back>", 13), "more recent version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    // Moves the colour away from the default theme's 1,1,1, so that finding 1,1,1 after the
    // failure proves the fallback ran in this round.
    colors.MainColor(TSkinColors::kMainBack) = TColor(50, 50, 50);
    try {
      colors.LoadFromFile(Text(c.mPath));
      ADD_FAILURE() << "no exception";
    } catch (const TReadableException& exception) {
      // An empty mError matches any message, since searching for an empty string succeeds at
      // position 0. Only the row with version 13, one above the current 12, checks the wording.
      EXPECT_NE(Utf8(exception.Message()).find(c.mError), std::string::npos)
          << Utf8(exception.Message());
    }
    EXPECT_EQ(MainBack(), TColor(1, 1, 1));
  }
  // The skin's folder wins over the themes folder.
  WriteFile("Skin/DefaultTheme.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SkinColors doc_version=\"12\">"
            "<Main_Back>2,2,2</Main_Back></SkinColors>\n");
  EXPECT_EQ(Utf8(TSkinColors::DefaultThemePath()), mFolder + "Skin/DefaultTheme.xml");
}

TEST_F(SkinColorsTest, AMissingOrUnsafeTextureSetEndsDefaultElseNone) {
  // A set that cannot be used becomes "Default" if that set exists and "None" otherwise. A name
  // with path parts such as "../Default" is not taken over as it stands, and an explicit "None" is
  // kept even when "Default" exists.
  const struct {
    const char* mSet;
    bool mDefaultExists;
    const char* mExpected;
  } cases[] = {
      {"Gone", true, "Default"}, {"Gone", false, "None"},         {"", true, "Default"},
      {"..", true, "Default"},   {"../Default", true, "Default"}, {"Other", true, "Other"},
      {"None", true, "None"},
  };
  MakeTextureSet("Other");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mSet) + (c.mDefaultExists ? " with Default" : ""));
    if (c.mDefaultExists) {
      MakeTextureSet("Default");
    } else {
      // Earlier rows may have created the folder, so a row that needs it gone has to delete it.
      std::filesystem::remove_all(TextureFolder("Default"));
    }
    Colors().LoadFromFile(
        Text(Theme("set.xvmc", std::string("<TextureSet>") + c.mSet + "</TextureSet>")));
    EXPECT_EQ(Utf8(Colors().TextureSet().Value()), c.mExpected);
  }
}

// The skin fails while it rebuilds: the set becomes "None", the skin is
// rebuilt once more and the user is told.
TEST_F(SkinColorsTest, ASkinThatThrowsWhileLoadingFallsBackToNone) {
  struct TThrowingSkin : TSkin {
    void LoadTextures() override {
      ++ThrowingSkinLoads();
      // Throws for the set "Set" alone. Once the fallback has changed the set to "None", the same
      // skin class loads normally through the base.
      if (TSkinColors::Instance()->TextureSet().Value() == u"Set") {
        throw TReadableException(TString(u"bad bitmap"));
      }
      TSkin::LoadTextures();
    }
  };
  MakeTextureSet("Set");
  // The colours come before the skin, because LoadTextures above reads TSkinColors::Instance().
  Colors();
  SetSkinFactory([]() -> TSkin* { return new TThrowingSkin(); });
  TSkin::CreateInstance(false);
  // Clears whatever the creation of the skin counted, so that the total covers the theme load
  // alone.
  ThrowingSkinLoads() = 0;
  Colors().LoadFromFile(Text(Theme("set.xvmc", "<TextureSet>Set</TextureSet>")));
  EXPECT_EQ(Utf8(Colors().TextureSet().Value()), "None");
  // One load with "Set", which throws, and one with "None", which succeeds. A higher number would
  // mean that the fallback rebuilds the skin more than once.
  EXPECT_EQ(ThrowingSkinLoads(), 2);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(),
            "2: The texture set 'Set' seems incomplete or broken. Switching back to the default "
            "set. (Error: 'bad bitmap')");
}

// Inside the preferences the same element holds the theme.
TEST_F(SkinColorsTest, RoundTripsAsTheElementOfAParentDocument) {
  // A minimal parent that holds the theme as a child named SkinColors under the root Prefs. The
  // comment node in front checks that the child is still found when it is not the first entry.
  struct TPrefs : TDocumentNode {
    TPrefs() {
      AddXmlComment(TString(u"Skin Colors"));
      AddChildNode(TSkinColors::Instance(), TString(u"SkinColors"), kMemberWritten);
      SetRootElementName(TString(u"Prefs"));
    }
  };
  Colors().MainColor(TSkinColors::kSlider) = TColor(1, 2, 3);
  TPtr<TPrefs> prefs(new TPrefs());
  TMemoryStream stream;
  prefs->SaveToMemory(stream);
  // Overwritten between saving and loading, so the 1,2,3 expected below can come only from the
  // stream.
  Colors().MainColor(TSkinColors::kSlider) = TColor(9, 9, 9);
  prefs->LoadFromMemory(stream);
  EXPECT_EQ(Colors().MainColor(TSkinColors::kSlider).Value(), TColor(1, 2, 3));
  // The stand-in's lists from before are unknown elements now.
  const std::string old =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Prefs><SkinColors><MainColors>"
      "<MainColor>1,2,3</MainColor></MainColors></SkinColors></Prefs>\n";
  TMemoryStream oldStream;
  // The stream needs its full size before the copy, which writes straight into its buffer. The
  // size is that of the text, without a terminating zero.
  oldStream.SetSize(int(old.size()));
  std::copy(old.begin(), old.end(), oldStream.Data());
  prefs->LoadFromMemory(oldStream);
  // The MainColors list is skipped and the file names no Slider, so the colour returns to its
  // default and does not keep the 1,2,3 of the load before.
  EXPECT_EQ(Colors().MainColor(TSkinColors::kSlider).Value(), TColor(120, 235, 254));
}

}  // namespace

}  // namespace velmora
