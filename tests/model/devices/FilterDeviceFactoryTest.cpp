/*
 * Tests the factory that keeps device records by category and creates devices from them.
 * Categories are paths with slashes, and the fixture registers four records in three of them
 * before each test. The tests then create, list, replace and edit through the shared factory
 * instance, and compare records and listener calls as short strings. Listeners are known to the
 * factory by a plain pointer to a local log, so a test must remove them before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::TMessageRecorder;
using VelmoraTest::Utf8;

using TInfo = TFilterDeviceFactory::TDeviceInfo;
using TStrings = std::vector<std::string>;

// Path and family are built from the name: "Delay" gives "Group:Delay" and "Family Delay". The
// type name is text only; the creator makes a TTestDevice whatever it says.
TInfo Record(const char* category, const char* name, const char* typeName = "TTestDevice") {
  TInfo info;
  info.mCategory = Text(category);
  info.mDisplayName = Text(name);
  info.mTypeName = Text(typeName);
  info.mPath = Text(std::string("Group:") + name);
  info.mFamily = Text(std::string("Family ") + name);
  info.mCreator = [] { return TPtr<TFilterDevice>(new TTestDevice()); };
  return info;
}

// Keeps the order of the records, so a comparison also checks how the factory sorts its answer.
TStrings Names(const TList<TInfo>& records) {
  TStrings names;
  for (const TInfo& record : records) {
    names.push_back(Utf8(record.mCategory) + "|" + Utf8(record.mDisplayName));
  }
  return names;
}

// A listener that writes down what it was told.
struct TListenerLog {
  // The callbacks are static functions that get their log back through the context pointer, so the
  // log must stay at its address while it is registered.
  static void Records(void* context, const TList<TInfo>& records) {
    static_cast<TListenerLog*>(context)->mCalls.push_back(Names(records));
  }
  static void Record(void* context, const TInfo& record) {
    static_cast<TListenerLog*>(context)->mUpdates.push_back(Utf8(record.mDisplayName) + " " +
                                                            Utf8(record.mAlias));
  }
  // Builds a new pair of function and log each time. Adding and removing a listener still match,
  // because both pairs hold the same two pointers.
  TFilterDeviceFactory::TRecordsCallback RecordsCallback() { return {&TListenerLog::Records, this}; }
  TFilterDeviceFactory::TRecordCallback RecordCallback() { return {&TListenerLog::Record, this}; }

  std::vector<TStrings> mCalls;
  TStrings mUpdates;
};

class FilterDeviceFactory : public ::testing::Test {
 protected:
  // The parent category first: registering a category replaces the ones
  // below it.
  FilterDeviceFactory() {
    TList<TInfo> effects;
    effects.Append(Record("Audio/Effects", "Generic"));
    mFactory.RegisterDevices(effects, Text("Audio/Effects"));
    TList<TInfo> native;
    // The order matters: a later test expects "Delay" at position 2, after "Generic" and "Filter
    // 2".
    native.Append(Record("Audio/Effects/Native", "Filter 2"));
    native.Append(Record("Audio/Effects/Native", "Delay", "TDelayTestDevice"));
    mFactory.RegisterDevices(native, Text("Audio/Effects/Native"));
    TList<TInfo> vst;
    vst.Append(Record("Audio/Effects/VST", "Old Plug"));
    mFactory.RegisterDevices(vst, Text("Audio/Effects/VST"));
  }

  TDeviceModelScope mModel;
  // Fetched after mModel is built, as members are set up in the order they are declared.
  TFilterDeviceFactory& mFactory = *TFilterDeviceFactory::Instance();
};

TEST_F(FilterDeviceFactory, CreatesByNameAndFindsNamesWithoutRegardToCase) {
  struct TCase {
    const char* mCategory;
    const char* mName;
    bool mFound;
  };
  const std::vector<TCase> cases = {
      {"Audio/Effects/Native", "Filter 2", true},
      {"Audio/Effects/Native", "filter 2", true},
      {"audio/effects/native", "DELAY", true},
      {"Audio/Effects/Native", "Nothing", false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::string(test.mCategory) + " " + test.mName);
    // The last argument turns the fallback creator off, so an unknown name gives null.
    const TPtr<TFilterDevice> device = mFactory.CreateDevice(Text(test.mCategory), Text(test.mName), false);
    EXPECT_EQ(test.mFound, device != nullptr);
    // The current request is set just while a creator runs. It must be empty again afterwards,
    // also when no device was found.
    EXPECT_TRUE(mFactory.CurrentCategory().IsEmpty());
    EXPECT_TRUE(mFactory.CurrentName().IsEmpty());
    EXPECT_TRUE(mFactory.CurrentPath().IsEmpty());
  }
}

TEST_F(FilterDeviceFactory, CreatorsReadTheCurrentRequestAndFallbacksServeTheirCategoryOnly) {
  // Static, so the creators can write to it without a capture.
  static std::string sSeen;
  TList<TInfo> records;
  TInfo reading = Record("Audio/Effects/Native", "Reader");
  reading.mCreator = [] {
    TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
    sSeen = Utf8(pFactory->CurrentCategory()) + "|" + Utf8(pFactory->CurrentName()) + "|" +
            Utf8(pFactory->CurrentPath()) + "|" + Utf8(pFactory->CurrentFamily());
    return TPtr<TFilterDevice>(new TTestDevice());
  };
  records.Append(reading);
  // Registering replaces the category, so "Reader" is now its one record, and "Filter 2" and
  // "Delay" are gone from it.
  mFactory.RegisterDevices(records, Text("Audio/Effects/Native"));
  EXPECT_NE(nullptr, mFactory.CreateDevice(Text("Audio/Effects/Native"), Text("reader"), false));
  // The name is the one asked for, in the caller's spelling, while path and family come from the
  // record that was found.
  EXPECT_EQ("Audio/Effects/Native|reader|Group:Reader|Family Reader", sSeen);

  mFactory.RegisterFallbackCreator(Text("Audio/Effects/VST"), [] {
    sSeen = "fallback " + Utf8(TFilterDeviceFactory::Instance()->CurrentName());
    return TPtr<TFilterDevice>(new TTestDevice());
  });
  // A fallback has to be asked for with the last argument, and it serves exactly its own category:
  // "Audio/Effects/VST/Sub" gets nothing from the one of its parent.
  EXPECT_EQ(nullptr, mFactory.CreateDevice(Text("Audio/Effects/VST"), Text("Missing"), false));
  EXPECT_NE(nullptr, mFactory.CreateDevice(Text("Audio/Effects/VST"), Text("Missing"), true));
  EXPECT_EQ("fallback Missing", sSeen);
  EXPECT_EQ(nullptr, mFactory.CreateDevice(Text("Audio/Effects/VST/Sub"), Text("Missing"), true));
  EXPECT_TRUE(mFactory.CurrentName().IsEmpty());
}

TEST_F(FilterDeviceFactory, AThrowingCreatorShowsItsTextAndGivesNull) {
  TList<TInfo> records;
  TInfo failing = Record("Audio/Effects/Native", "Broken");
  // The return type is spelled out because the body has no return statement; it would be deduced
  // as void and not fit the creator.
  failing.mCreator = []() -> TPtr<TFilterDevice> {
    throw TReadableException(TString(u"The plug-in could not be loaded."));
  };
  records.Append(failing);
  mFactory.RegisterDevices(records, Text("Audio/Effects/Native"));
  TMessageRecorder messages;
  // The exception ends inside CreateDevice: the user sees its text as a message and the caller
  // gets null.
  EXPECT_EQ(nullptr, mFactory.CreateDevice(Text("Audio/Effects/Native"), Text("Broken"), true));
  EXPECT_EQ((TStrings{"2: The plug-in could not be loaded."}), messages.mMessages);
  // The request is cleared on the way out of a throwing creator too; otherwise the next creator
  // could read stale values.
  EXPECT_TRUE(mFactory.CurrentCategory().IsEmpty());
  EXPECT_TRUE(mFactory.CurrentFamily().IsEmpty());
}

TEST_F(FilterDeviceFactory, RegisteringReplacesTheCategoryAndTheOnesBelowIt) {
  TList<TInfo> below;
  below.Append(Record("Audio/Effects/VST/Bridged", "Bridged Plug"));
  mFactory.RegisterDevices(below, Text("Audio/Effects/VST/Bridged"));
  TList<TInfo> vst;
  vst.Append(Record("Audio/Effects/VST", "New Plug"));
  // Drops "Old Plug" in the category itself and "Bridged Plug" in the one below it. The parent and
  // the sibling "Native" keep their records.
  mFactory.RegisterDevices(vst, Text("Audio/Effects/VST"));
  EXPECT_EQ((TStrings{"Audio/Effects|Generic", "Audio/Effects/Native|Filter 2",
                      "Audio/Effects/Native|Delay", "Audio/Effects/VST|New Plug"}),
            Names(mFactory.DeviceInfosOfCategory(Text("Audio"))));
  // Categories match both ways: the parent's records belong to the child.
  EXPECT_EQ((TStrings{"Audio/Effects|Generic", "Audio/Effects/VST|New Plug"}),
            Names(mFactory.DeviceInfosOfCategory(Text("Audio/Effects/VST"))));
  const TList<TString> types = mFactory.DeviceTypeNamesOfCategory(Text("Audio/Effects/Native"));
  // "Native" answers with three records, counting the parent's "Generic", but with two type names,
  // listed in the order they first appear.
  ASSERT_EQ(2, types.Count());
  // "TTestDevice" once, though "Generic" and "Filter 2" both have it.
  EXPECT_EQ("TTestDevice", Utf8(types[0]));
  EXPECT_EQ("TDelayTestDevice", Utf8(types[1]));
  // A record is found by its type name even if the display name differs. With an empty type name
  // the display name decides, as the next check shows. The category "x" of the record plays no
  // part; the second argument says where to look.
  EXPECT_TRUE(mFactory.ContainsDevice(Record("x", "other name", "TDelayTestDevice"),
                                      Text("Audio/Effects")));
  EXPECT_TRUE(mFactory.ContainsDevice(Record("x", "Generic", ""), Text("Audio")));
  EXPECT_FALSE(mFactory.ContainsDevice(Record("x", "Generic", ""), Text("Modulation")));
}

TEST_F(FilterDeviceFactory, ListenersHearAtOnceAndAfterEachRegistrationBelowThem) {
  TListenerLog effects;
  TListenerLog native;
  mFactory.AddChangeListener(effects.RecordsCallback(), effects.RecordCallback(), Text("Audio/Effects"));
  mFactory.AddChangeListener(native.RecordsCallback(), native.RecordCallback(),
                             Text("Audio/Effects/Native"));
  // Adding a listener calls it at once with the records that match, here the fixture's four, so it
  // needs no separate first query.
  ASSERT_EQ(1u, effects.mCalls.size());
  EXPECT_EQ(4u, effects.mCalls[0].size());

  TList<TInfo> vst;
  vst.Append(Record("Audio/Effects/VST", "Next Plug"));
  mFactory.RegisterDevices(vst, Text("Audio/Effects/VST"));
  ASSERT_EQ(2u, effects.mCalls.size());
  EXPECT_EQ((TStrings{"Audio/Effects|Generic", "Audio/Effects/Native|Filter 2",
                      "Audio/Effects/Native|Delay", "Audio/Effects/VST|Next Plug"}),
            effects.mCalls[1]);
  // A sibling category's listener is not told.
  EXPECT_EQ(1u, native.mCalls.size());

  mFactory.RemoveChangeListener(effects.RecordsCallback(), effects.RecordCallback(),
                                Text("Audio/Effects"));
  // The removed listener stays at two calls although its category has changed again.
  mFactory.RegisterDevices(vst, Text("Audio/Effects/VST"));
  EXPECT_EQ(2u, effects.mCalls.size());
  mFactory.RemoveChangeListener(native.RecordsCallback(), native.RecordCallback(),
                                Text("Audio/Effects/Native"));
}

TEST_F(FilterDeviceFactory, BrowserEditsGoThroughTheHandlersOfExactlyTheCategory) {
  const TInfo delay = Record("Audio/Effects/Native", "Delay", "TDelayTestDevice");
  // Without a handler the category can not be renamed, and the attempt returns false.
  EXPECT_FALSE(mFactory.CanRename(Text("Audio/Effects/Native")));
  EXPECT_FALSE(mFactory.RenameDevice(delay, TFilterDeviceFactory::kRenameAlias, Text("Echo")));

  // Static, so the handler can read it without a capture and the test can switch its answer
  // between calls.
  static bool sAllow = true;
  mFactory.SetRenameHandler(Text("Audio/Effects/Native"),
                            [](const TInfo&, int, const TString&) { return sAllow; });
  mFactory.SetFavouriteHandler(Text("Audio/Effects/Native"),
                               [](const TInfo&, bool, const TString&, const TInfo::TPresetInfo&) {
                                 return true;
                               });
  mFactory.SetVisibilityHandler(Text("Audio/Effects/Native"), [](const TInfo&, int) { return true; });
  EXPECT_TRUE(mFactory.CanRename(Text("Audio/Effects/Native")));
  // Handlers are not inherited in either direction: the parent of a category with a handler still
  // can not be renamed.
  EXPECT_FALSE(mFactory.CanRename(Text("Audio/Effects")));
  TListenerLog listener;
  mFactory.AddChangeListener(listener.RecordsCallback(), listener.RecordCallback(), Text("Audio"));

  EXPECT_TRUE(mFactory.RenameDevice(delay, TFilterDeviceFactory::kRenameAlias, Text("Echo")));
  // An edit sends the one changed record through the second callback, with the new alias in it.
  // The listener sits on "Audio" and hears of edits further down.
  EXPECT_EQ((TStrings{"Delay Echo"}), listener.mUpdates);
  sAllow = false;
  // The handler decides first. As it refuses, the path must stay "Group:Delay", which is checked
  // below on the stored record.
  EXPECT_FALSE(mFactory.RenameDevice(delay, TFilterDeviceFactory::kRenamePath, Text("X:Y")));
  sAllow = true;

  const TInfo::TPresetInfo preset{Text("Warm"), Text("User Library")};
  // With a preset filled in, the call marks that preset as a favourite; with an empty one it marks
  // the device itself. The alias of the last call, "Fav", is the one that stays.
  EXPECT_TRUE(mFactory.SetFavourite(delay, true, Text("Echo"), preset));
  EXPECT_TRUE(mFactory.SetFavourite(delay, true, Text("Fav"), TInfo::TPresetInfo{}));
  EXPECT_TRUE(mFactory.SetVisibility(delay, TInfo::kHidden));
  const TList<TInfo> records = mFactory.DeviceInfosOfCategory(Text("Audio/Effects/Native"));
  const TInfo& stored = records[2];  // after "Generic" and "Filter 2"
  EXPECT_EQ("Group:Delay", Utf8(stored.mPath));
  EXPECT_EQ("Fav", Utf8(stored.mAlias));
  EXPECT_TRUE(stored.mIsFavourite);
  EXPECT_TRUE(stored.IsFavourite(preset));
  EXPECT_EQ(TInfo::kHidden, stored.mVisibility);
  EXPECT_TRUE(mFactory.SetFavourite(delay, false, Text("Fav"), preset));
  // The records are fetched again, since the list read earlier shows the state before this edit.
  // Taking back the preset leaves no favourite presets.
  EXPECT_EQ(0, mFactory.DeviceInfosOfCategory(Text("Audio/Effects/Native"))[2].mFavouritePresets.Count());
  mFactory.RemoveChangeListener(listener.RecordsCallback(), listener.RecordCallback(), Text("Audio"));
}

TEST(FilterDeviceFactoryNames, DeviceNamesFromPathsAndRecordOrder) {
  EXPECT_EQ("Filter", Utf8(TFilterDeviceFactory::DeviceNameFromPath(Text("Compatibility:Filter"))));
  EXPECT_EQ("Filter", Utf8(TFilterDeviceFactory::DeviceNameFromPath(Text("Filter"))));
  // Nothing follows the colon here, so the whole path is returned instead of an empty name.
  EXPECT_EQ("Compatibility:", Utf8(TFilterDeviceFactory::DeviceNameFromPath(Text("Compatibility:"))));
  EXPECT_TRUE(Record("A", "b").LessThan(Record("A", "c")));
  // The category is compared before the name: "A" with "z" comes before "B" with "a".
  EXPECT_TRUE(Record("A", "z").LessThan(Record("B", "a")));
  // Two records are equal if category and name agree; the type names T1 and T2 do not count.
  EXPECT_TRUE(Record("A", "b", "T1").Equals(Record("A", "b", "T2")));
  EXPECT_TRUE(Record("A", "b").Differs(Text("A"), Text("c")));
  // The depth is the number of slashes, so three parts give 2.
  EXPECT_EQ(2, TFilterDeviceFactory::CategoryDepth(Text("Audio/Effects/VST")));
  // A category matches the ones below it, but not its sibling, although both share the beginning
  // "Audio/Effects/".
  EXPECT_TRUE(TFilterDeviceFactory::CategoryMatches(Text("Audio/Effects"), Text("Audio/Effects/VST")));
  EXPECT_FALSE(TFilterDeviceFactory::CategoryMatches(Text("Audio/Effects/Native"), Text("Audio/Effects/VST")));
}

}  // namespace

}  // namespace velmora
