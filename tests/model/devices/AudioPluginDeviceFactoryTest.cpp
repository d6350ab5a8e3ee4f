/*
 * Feeds the lists of a fake plug-in host into the plug-in device factory and checks which device
 * infos and devices come out of the filter device factory. Entries arrive either straight through
 * RebuildDeviceInfos or from the host's own lists, which are read at Create and again on a change
 * notice. Edits travel the other way, from the filter device factory to the host, once a category
 * path is registered. Both factories are singletons: the fixture makes the plug-in factory for
 * each test, and it can only be created while the filter device factory exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/AudioPluginDeviceFactory.h"
#include "model/devices/AudioPluginDeviceTestSupport.h"
#include "model/devices/FilterDeviceFactory.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::PlainPluginSetup;
using VelmoraTest::Utf8;

class AudioPluginDeviceFactoryTest : public PluginDeviceTest {
 protected:
  // The base fixture is complete before this runs and is torn down after the destructor, so mHost
  // is there for the factory's whole life.
  AudioPluginDeviceFactoryTest() { TAudioPluginDeviceFactory::Create(); }
  ~AudioPluginDeviceFactoryTest() override { TAudioPluginDeviceFactory::Destroy(); }

  static TFilterDeviceFactory& Factory() { return *TFilterDeviceFactory::Instance(); }
  // "<architecture> <identifier> | <display name> | <short name> | plug-in or none".
  static std::string Described(const TPtr<TFilterDevice>& device) {
    // A null device and a device of another type both give a null cast, so both are described as
    // no plug-in device.
    auto* pDevice = dynamic_cast<TAudioPluginDevice*>(device.Get());
    if (!pDevice) {
      return "no plug-in device";
    }
    return std::to_string(pDevice->PluginType().Value()) + " " +
           Utf8(pDevice->PluginIdentifier().Value()) + " | " + Utf8(pDevice->DisplayName()) +
           " | " + Utf8(pDevice->ShortDisplayName()) +
           (pDevice->Plugin() ? " | plug-in" : " | none");
  }
};

// A plug-in the host does not list keeps its device, named by the request,
// in every plug-in category; other categories have no such fallback.
TEST_F(AudioPluginDeviceFactoryTest, UnknownPluginsBecomeDevicesWithoutAPlugin) {
  struct TCase {
    const char* mCategory;
    const char* mDevice;
  };
  // The leading number is the architecture: 0 AU, 1 VST, 2 LADSPA, 3 DSSI. The identifier and
  // short name repeat the request, while the display name gains the architecture as a prefix.
  const TCase cases[] = {
      {"Audio/Effects/VST", "1 Lost Echo | VST: Lost Echo | Lost Echo | none"},
      {"Audio/Generators/VST", "1 Lost Echo | VST: Lost Echo | Lost Echo | none"},
      {"Audio/Effects/AU", "0 Lost Echo | AU: Lost Echo | Lost Echo | none"},
      {"Audio/Generators/LADSPA", "2 Lost Echo | LADSPA: Lost Echo | Lost Echo | none"},
      {"Audio/Effects/DSSI", "3 Lost Echo | DSSI: Lost Echo | Lost Echo | none"},
      {"Audio/Effects/Native", "no plug-in device"},
  };
  for (const TCase& test : cases) {
    EXPECT_EQ(test.mDevice, Described(Factory().CreateDevice(TString(test.mCategory),
                                                             TString(u"Lost Echo"), true)))
        << test.mCategory;
  }
  // Without the fallback allowed, nothing.
  EXPECT_EQ("no plug-in device", Described(Factory().CreateDevice(TString(u"Audio/Effects/VST"),
                                                                  TString(u"Lost Echo"), false)));
}

TEST_F(AudioPluginDeviceFactoryTest, TheHostsListsBecomeTheCategoriesDeviceInfos) {
  mHost.mSetups["vst:echo"] = PlainPluginSetup(2, 0);
  TAudioPluginCacheEntry echo;
  echo.mDocumentIdentifier = TString(u"vst:echo");
  // The tab and space at the ends show that the infos keep the texts as they came and only the
  // device trims them. The double space inside survives both.
  echo.mOptions.mDisplayName = TString(u"\tMaker  Echo ");
  echo.mOptions.mShortDisplayName = TString(u" Echo\t");
  echo.mOptions.mFavoriteDisplayName = TString(u"My Echo");
  echo.mOptions.mIsFavorite = true;
  echo.mDescription.mIsBridged = true;
  TAudioPluginCacheEntry hidden;
  hidden.mDocumentIdentifier = TString(u"vst:hidden");
  hidden.mOptions.mIsVisible = false;
  TList<TAudioPluginCacheEntry> entries;
  entries.Append(echo);
  entries.Append(hidden);
  // The 1 is the VST architecture; the flag selects instruments, so false fills Audio/Effects/VST
  // and true fills Audio/Generators/VST.
  TAudioPluginDeviceFactory::RebuildDeviceInfos(1, false, entries);
  TList<TAudioPluginCacheEntry> instruments;
  instruments.Append(hidden);
  TAudioPluginDeviceFactory::RebuildDeviceInfos(1, true, instruments);

  const TList<TFilterDeviceFactory::TDeviceInfo> infos =
      Factory().DeviceInfosOfCategory(TString(u"Audio/Effects/VST"));
  ASSERT_EQ(2, infos.Count());
  const TFilterDeviceFactory::TDeviceInfo& info = infos[0];
  // The fields hold other things than their names say: mDisplayName the identifier, mPath the
  // display name, mFamily the short name and mAlias the favorite name.
  EXPECT_EQ("vst:echo", Utf8(info.mDisplayName));
  EXPECT_EQ("\tMaker  Echo ", Utf8(info.mPath));
  EXPECT_EQ(" Echo\t", Utf8(info.mFamily));
  EXPECT_EQ("My Echo", Utf8(info.mAlias));
  EXPECT_EQ(TFilterDeviceFactory::TDeviceInfo::kShown, info.mVisibility);
  EXPECT_TRUE(info.mIsFavourite);
  EXPECT_EQ(1, info.mExtraValue);
  EXPECT_EQ("TAudioPluginDevice", Utf8(info.mTypeName));
  EXPECT_EQ(TFilterDeviceFactory::TDeviceInfo::kHidden, infos[1].mVisibility);
  // The only instrument is hidden and still counts: hiding sets a field and does not drop the
  // info.
  EXPECT_EQ(1, Factory().DeviceInfosOfCategory(TString(u"Audio/Generators/VST")).Count());
  EXPECT_EQ(0, Factory().DeviceInfosOfCategory(TString(u"Audio/Effects/AU")).Count());

  // A listed plug-in is made with its plug-in, named by its trimmed texts.
  EXPECT_EQ("1 vst:echo | VST: Maker  Echo | Echo | plug-in",
            Described(Factory().CreateDevice(TString(u"Audio/Effects/VST"), TString(u"vst:echo"),
                                             false)));
  // A new list replaces the old one.
  TAudioPluginDeviceFactory::RebuildDeviceInfos(1, false, instruments);
  // The effects went from two entries to one; appending would have given three.
  EXPECT_EQ(1, Factory().DeviceInfosOfCategory(TString(u"Audio/Effects/VST")).Count());
}

TEST_F(AudioPluginDeviceFactoryTest, FollowsTheHostsListsFromItsStart) {
  const auto named = [](const char16_t* identifier) {
    TAudioPluginCacheEntry entry;
    entry.mDocumentIdentifier = TString(identifier);
    return entry;
  };
  const auto identifiers = [](const char16_t* category) {
    std::vector<std::string> names;
    for (const TFilterDeviceFactory::TDeviceInfo& info :
         Factory().DeviceInfosOfCategory(TString(category))) {
      names.push_back(Utf8(info.mDisplayName));
    }
    return names;
  };
  // The fixture's factory was created while the host's lists were empty, so a new one is needed to
  // show that Create reads lists already filled.
  TAudioPluginDeviceFactory::Destroy();
  mHost.mEffects[kPluginArchitectureVst].Append(named(u"Echo"));
  mHost.mInstruments[kPluginArchitectureDssi].Append(named(u"Organ"));
  TAudioPluginDeviceFactory::Create();
  EXPECT_EQ(std::vector<std::string>{"Echo"}, identifiers(u"Audio/Effects/VST"));
  EXPECT_EQ(std::vector<std::string>{"Organ"}, identifiers(u"Audio/Generators/DSSI"));

  // A changed list is taken when the host announces it, and only that one.
  mHost.mInstruments[kPluginArchitectureDssi].Append(named(u"Piano"));
  mHost.mEffects[kPluginArchitectureVst].Append(named(u"Flanger"));
  // Both lists have grown by now but only the DSSI instruments are announced, so Flanger must stay
  // out until its own notice.
  mHost.mInstrumentsChanged[kPluginArchitectureDssi].NotifyChange();
  EXPECT_EQ((std::vector<std::string>{"Organ", "Piano"}), identifiers(u"Audio/Generators/DSSI"));
  EXPECT_EQ(std::vector<std::string>{"Echo"}, identifiers(u"Audio/Effects/VST"));
  mHost.mEffectsChanged[kPluginArchitectureVst].NotifyChange();
  EXPECT_EQ((std::vector<std::string>{"Echo", "Flanger"}), identifiers(u"Audio/Effects/VST"));

  // A factory that is gone hears nothing.
  TAudioPluginDeviceFactory::Destroy();
  // There is nothing to compare here: the test passes if the notice does not call into the
  // destroyed factory.
  mHost.mEffectsChanged[kPluginArchitectureVst].NotifyChange();
  TAudioPluginDeviceFactory::Create();
}

// The host registers its paths through the device model's registrar; the
// browser's edits of those categories then reach the host.
TEST_F(AudioPluginDeviceFactoryTest, BrowserEditsOfRegisteredPathsReachTheHost) {
  const TString category(u"Audio/Effects/VST");
  ASSERT_NE(nullptr, PluginDeviceHookRegistrar());
  EXPECT_FALSE(Factory().CanChangeVisibility(category));
  PluginDeviceHookRegistrar()(category);
  EXPECT_TRUE(Factory().CanRename(category));
  EXPECT_TRUE(Factory().CanChangeVisibility(category));
  EXPECT_TRUE(Factory().CanChangeFavourite(category));
  EXPECT_FALSE(Factory().CanChangeVisibility(TString(u"Audio/Generators/VST")));
  TAudioPluginCacheEntry echo;
  echo.mDocumentIdentifier = TString(u"Echo");
  TAudioPluginDeviceFactory::RebuildDeviceInfos(
      1, false, TList<TAudioPluginCacheEntry>::ConstructWithElement(echo));
  const TFilterDeviceFactory::TDeviceInfo record = Factory().DeviceInfosOfCategory(category)[0];
  EXPECT_TRUE(Factory().SetVisibility(record, TFilterDeviceFactory::TDeviceInfo::kHidden));
  EXPECT_TRUE(Factory().RenameDevice(record, 2, TString(u"Fav")));
  EXPECT_TRUE(Factory().SetFavourite(record, true, TString(u"Star"), {}));
  // A refusing host is still asked, which is why the fourth entry is in the log although the call
  // answers false.
  mHost.mAcceptsEdits = false;
  EXPECT_FALSE(Factory().SetVisibility(record, TFilterDeviceFactory::TDeviceInfo::kShown));
  // The host gets the category path and the identifier joined by a bar. Hidden arrives as 1 and
  // shown as 2; the 2 of the rename is passed on as given.
  const std::vector<std::string> expected = {
      "visibility Audio/Effects/VST|Echo 1", "name Audio/Effects/VST|Echo 2 Fav",
      "favorite Audio/Effects/VST|Echo 1 Star", "visibility Audio/Effects/VST|Echo 2"};
  EXPECT_EQ(expected, mHost.mEdits);
}

TEST_F(AudioPluginDeviceFactoryTest, NeedsTheDeviceFactory) {
  TAudioPluginDeviceFactory::Destroy();
  TFilterDeviceFactory::Destroy();
  // The failed Create must leave no half-made instance behind, and the fixture's destructor then
  // calls Destroy with none there.
  EXPECT_THROW(TAudioPluginDeviceFactory::Create(), TReadableException);
  EXPECT_EQ(nullptr, TAudioPluginDeviceFactory::Instance());
  TFilterDeviceFactory::Create();
}

}  // namespace

}  // namespace velmora
