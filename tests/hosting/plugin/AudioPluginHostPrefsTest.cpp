/*
 * Checks the plug-in host's preferences: defaults taken from the environment, the order and text
 * of the saved elements, a full save and load, and the notices of a folder member. Saved XML is
 * flattened into a list of strings, so a changed name, order or default shows as a differing
 * entry. VST_PATH belongs to the whole process and is read while a preferences object is
 * constructed, so it has to be set before that and cleared afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TStrings = std::vector<std::string>;

// The root's children in order as saved with every element: "#comment"
// and "Name=text".
TStrings SavedChildren(TAudioPluginHostPrefs& prefs) {
  TMemoryStream bytes;
  prefs.SaveToMemory(bytes, true);
  const std::string xml = VelmoraTest::FromBytes(bytes);
  // Alternatives in turn: a comment, an element with plain text whose closing tag repeats its
  // name, and an empty element. Text may not contain a less-than sign, so the root, which holds
  // other elements, doesn't match and the search goes on to its children.
  const std::regex child("<!--\\s*(.*?)\\s*-->|<(\\w+)>([^<]*)</\\2>|<(\\w+)\\s*/>");
  TStrings children;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), child); it != std::sregex_iterator();
       ++it) {
    const std::smatch& match = *it;
    // Asks whether the group took part in the match, not whether it holds text. An element with
    // empty text and one closed in itself both end up as its name and an equals sign.
    if (match[1].matched) {
      children.push_back("#" + match[1].str());
    } else if (match[2].matched) {
      children.push_back(match[2].str() + "=" + match[3].str());
    } else {
      children.push_back(match[4].str() + "=");
    }
  }
  return children;
}

// Counts the notifications of one member.
class TMemberWatch : public TGuiObject {
 public:
  explicit TMemberWatch(TObservable& member) { member.AddObserver(this, &TMemberWatch::Heard); }
  void Heard(TObservable*, TNotificationKind kind) {
    mBefore += kind == kNotifyBeforeChange;
    mAfter += kind == kNotifyAfterChange;
  }
  int mBefore = 0;
  int mAfter = 0;
};

TEST(AudioPluginHostPrefs, DefaultsTakeTheSystemsVstFolderAndSaveInTwoGroups) {
  const std::string root = VelmoraTest::CurrentTestFolder();
  // No folder of the VST path exists: the primary folders stay empty.
  setenv("VST_PATH", (root + "missing").c_str(), 1);
  TAudioPluginHostPrefs without;
  EXPECT_TRUE(without.mVstDirPath32Bit.Value().IsEmpty());
  EXPECT_TRUE(without.mVstDirPath64Bit.Value().IsEmpty());
  EXPECT_TRUE(without.mVstDirPathIsEnabled32Bit.Value());
  EXPECT_TRUE(without.mVstDirPathIsEnabled64Bit.Value());

  ASSERT_TRUE(TDirectory(Text(root + "vst")).Create(true));
  setenv("VST_PATH", (root + "vst").c_str(), 1);
  TAudioPluginHostPrefs prefs;
  // Constructed objects keep their folders, so the variable can go before later tests see it.
  unsetenv("VST_PATH");
  // The slash at the end comes from the folder member; the variable had none.
  const std::string vst = root + "vst/";
  EXPECT_EQ(
      (TStrings{"#Plugins", "ScanForNewPluginsOnStartup=true", "RescanPreviouslyFailedPlugs=true",
                "BridgePluginsWithSameArchitecture=false", "ShowShortPluginFxNames=false",
                "ShowHiddenPluginFx=false", "ShowShortPluginInstrumentNames=false",
                "ShowHiddenPluginInstruments=false", "ShowPluginEditorsSticky=true", "#VST",
                "VstDirPath32Bit=" + vst, "VstDirPath64Bit=" + vst, "VstDirPathIsEnabled32Bit=true",
                "VstDirPathIsEnabled64Bit=true", "SecondaryVstDirPath32Bit=",
                "SecondaryVstDirPath64Bit=", "SecondaryVstDirPathIsEnabled32Bit=false",
                "SecondaryVstDirPathIsEnabled64Bit=false"}),
      SavedChildren(prefs));
  // This build reads the 64-bit members.
  EXPECT_EQ(&prefs.mVstDirPath64Bit, prefs.mpVstDirPath);
  EXPECT_EQ(&prefs.mSecondaryVstDirPath64Bit, prefs.mpSecondaryVstDirPath);
  EXPECT_EQ(&prefs.mVstDirPathIsEnabled64Bit, prefs.mpVstDirPathIsEnabled);
  EXPECT_EQ(&prefs.mSecondaryVstDirPathIsEnabled64Bit, prefs.mpSecondaryVstDirPathIsEnabled);
}

TEST(AudioPluginHostPrefs, EveryMemberSurvivesASaveAndLoad) {
  TAudioPluginHostPrefs prefs;
  // Turning each switch away from its default makes a member that is not saved or not loaded
  // visible, since a fresh object would still show the default.
  for (TObservableBaseType<bool>* pSwitch :
       {&prefs.mScanForNewPluginsOnStartup, &prefs.mRescanPreviouslyFailedPlugs,
        &prefs.mBridgePluginsWithSameArchitecture, &prefs.mShowShortPluginFxNames,
        &prefs.mShowHiddenPluginFx, &prefs.mShowShortPluginInstrumentNames,
        &prefs.mShowHiddenPluginInstruments, &prefs.mShowPluginEditorsSticky,
        &prefs.mVstDirPathIsEnabled32Bit, &prefs.mVstDirPathIsEnabled64Bit,
        &prefs.mSecondaryVstDirPathIsEnabled32Bit, &prefs.mSecondaryVstDirPathIsEnabled64Bit}) {
    pSwitch->SetValue(!pSwitch->Value());
  }
  prefs.mVstDirPath32Bit = TDirectory(TString(u"/a/vst32/"));
  prefs.mVstDirPath64Bit = TDirectory(TString(u"/a/vst 64/"));
  prefs.mSecondaryVstDirPath32Bit = TDirectory(TString(u"/b/vst32/"));
  // These characters must be escaped in XML, so this folder checks that they come back as they
  // were.
  prefs.mSecondaryVstDirPath64Bit = TDirectory(TString(u"/b/<&>/"));
  const TStrings saved = SavedChildren(prefs);

  TAudioPluginHostPrefs read;
  read.LoadFromMemory(VelmoraTest::ToBytes(VelmoraTest::SavedXml(prefs)));
  EXPECT_EQ(saved, SavedChildren(read));
  EXPECT_FALSE(read.mScanForNewPluginsOnStartup.Value());
  EXPECT_TRUE(read.mSecondaryVstDirPathIsEnabled64Bit.Value());
  EXPECT_EQ("/b/<&>/", Utf8(read.mpSecondaryVstDirPath->Value().Path()));
}

TEST(AudioPluginHostPrefs, FolderMembersNotifyOnlyRealChanges) {
  TAudioPluginHostPrefs prefs;
  prefs.mVstDirPath64Bit = TDirectory(TString(u"/plugins/vst/"));
  TMemberWatch watch(prefs.mVstDirPath64Bit);
  struct TCase {
    const char* mText;
    const char* mPath;
    int mNotices;
  };
  // Rows build on each other: each begins with the folder the row before left. The first two texts
  // lead to the folder already held, once the final slash is added and the step to the parent is
  // resolved, so they cause no notice. The empty text clears the folder, which is a change.
  const TCase cases[] = {
      {"/plugins/vst", "/plugins/vst/", 0},
      {"/plugins/other/../vst/", "/plugins/vst/", 0},
      {"\\plugins\\vst2", "/plugins/vst2/", 1},
      // Letter case makes another folder here.
      {"/Plugins/VST2/", "/Plugins/VST2/", 1},
      // Texts that name no folder here leave it as it was.
      {"C:\\Program Files\\VST", "/Plugins/VST2/", 0},
      {"plugins/vst", "/Plugins/VST2/", 0},
      {"", "", 1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mText);
    watch.mBefore = watch.mAfter = 0;
    prefs.mVstDirPath64Bit.FromString(Text(test.mText));
    EXPECT_EQ(test.mPath, Utf8(prefs.mVstDirPath64Bit.Value().Path()));
    EXPECT_EQ(test.mNotices, watch.mBefore);
    EXPECT_EQ(test.mNotices, watch.mAfter);
  }
}

}  // namespace

}  // namespace velmora
