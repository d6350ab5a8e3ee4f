/*
 * Tests the device preferences: the list of favourite entries and the six envelope slots. Each
 * test gets a fresh host document with the preferences node as its child. Some tests save it to
 * Preferences.xml and look at the raw XML through libxml2 or at a second document loaded from that
 * file; others call ApplyFavorites, SetFavorite and RenameFavorite and look at the records and
 * entries in memory. Making the preferences node also makes it the instance's current one, so the
 * fixture remembers the global slot before and restores it afterwards.
 */
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "document/DocumentTestSupport.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/files/Directory.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

// The plug-in's preference document as it will host the device
// preferences: behind the comment "External Prefs".
class TExternalPrefsDocument : public TDocumentRoot {
 public:
  // The calls set the order in the file: the comment is added before the child, so it is written
  // above it. The element is called VelmoraTrackDspsPrefs, the member name without its "mp".
  TExternalPrefsDocument() : mpDspsPrefs(new TVelmoraTrackDspsPrefs()) {
    AddXmlComment(TString(u"External Prefs"));
    AddChildNode(mpDspsPrefs.Get(), MemberElementName(u"mpVelmoraTrackDspsPrefs"), kMemberWritten);
    UpdateElementName();
  }

  TPtr<TVelmoraTrackDspsPrefs> mpDspsPrefs;
};

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TDeviceInfo = TFilterDeviceFactory::TDeviceInfo;
using TStrings = std::vector<std::string>;

// The children of an element: "#text" for comments, "name" for elements,
// "name=text" for elements without element children.
TStrings Children(xmlNodePtr element) {
  TStrings children;
  for (xmlNodePtr node = element->children; node; node = node->next) {
    // Text nodes, such as the indentation between elements, match neither branch and are left out.
    if (node->type == XML_COMMENT_NODE) {
      xmlChar* content = xmlNodeGetContent(node);
      children.push_back("#" + std::string(reinterpret_cast<const char*>(content)));
      // libxml2 hands over a fresh copy of the content, which the caller must free; the string has
      // its own by now.
      xmlFree(content);
    } else if (node->type == XML_ELEMENT_NODE) {
      std::string name = reinterpret_cast<const char*>(node->name);
      // An element with nothing in it has no element children either and reads as "name=", so an
      // empty list would look like an empty value.
      if (xmlFirstElementChild(node) == nullptr) {
        xmlChar* content = xmlNodeGetContent(node);
        name += "=" + std::string(reinterpret_cast<const char*>(content));
        xmlFree(content);
      }
      children.push_back(name);
    }
  }
  return children;
}

// Looks at direct element children only and gives the first match, or null. Children reads through
// its argument at once, so it needs a result that isn't null.
xmlNodePtr Child(xmlNodePtr element, const char* name) {
  for (xmlNodePtr node = xmlFirstElementChild(element); node; node = xmlNextElementSibling(node)) {
    if (std::string(reinterpret_cast<const char*>(node->name)) == name) {
      return node;
    }
  }
  return nullptr;
}

// A fresh host document per test, in the test's configuration folder; the
// instance's slot is left as it was found.
class DevicePrefs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the document is made, since its preferences take over the slot.
    mpSlotBefore = GetGlobalSlot(TVelmoraTrackDspsPrefs::Slot());
    RegisterDocumentNodeClass(u"TEnvelope", &CreateDocumentNodeOfClass<TEnvelope>);
    RegisterNativeDeviceDocumentClasses();
    mFolder = TDirectory::UserPreferences();
    // A fatal failure here skips the test body, but TearDown still runs, with mpDocument empty.
    ASSERT_TRUE(mFolder.Create(true));
    mpDocument = new TExternalPrefsDocument();
  }
  void TearDown() override {
    // The document goes first, so whatever its destruction does to the slot is overwritten by the
    // old value.
    mpDocument.Reset();
    SetGlobalSlot(TVelmoraTrackDspsPrefs::Slot(), mpSlotBefore);
  }

  TVelmoraTrackDspsPrefs& Prefs() const { return *mpDocument->mpDspsPrefs; }
  TString Path() const { return mFolder.Path() + TString(u"Preferences.xml"); }

  // Saves the document and reads it into a new one.
  TPtr<TExternalPrefsDocument> SavedAndLoaded() {
    mpDocument->SaveToFile(Path(), true);
    // Prefs() keeps meaning the saved document; what was loaded is reached only through the
    // returned pointer.
    TPtr<TExternalPrefsDocument> pLoaded(new TExternalPrefsDocument());
    pLoaded->LoadFromFile(Path());
    return pLoaded;
  }

  void AddEntry(const char* identifier, bool favorite, const char* name, const char* preset = "",
                const char* library = "") {
    TPtr<TVelmoraTrackDevicePrefs> pEntry(new TVelmoraTrackDevicePrefs());
    pEntry->Set(Text(identifier), favorite, Text(name), Text(preset), Text(library));
    Prefs().NativeDevicePrefs().Append(pEntry.Get());
  }

  void* mpSlotBefore = nullptr;
  TDirectory mFolder;
  TPtr<TExternalPrefsDocument> mpDocument;
};

// One flag for each slot, true when it has points, so comparing whole vectors checks the number of
// slots as well.
std::vector<bool> StoredSlots(const TVelmoraTrackDspsPrefs& prefs) {
  std::vector<bool> stored;
  for (int i = 0; i < prefs.LfoDeviceEnvelopePresets().NodeCount(); ++i) {
    stored.push_back(prefs.LfoDeviceEnvelopePresets().At(i)->HasPoints());
  }
  return stored;
}

TDeviceInfo Record(const char16_t* name) {
  TDeviceInfo record;
  record.mCategory = TString(u"Audio/Effects/Native");
  record.mDisplayName = TString(name);
  // The alias starts as the device's own name, which is what shows when no entry renames it.
  record.mAlias = TString(name);
  return record;
}

}  // namespace

TEST_F(DevicePrefs, AFreshInstanceHasSixEmptySlotsAndNoFavourites) {
  EXPECT_EQ(&Prefs(), TVelmoraTrackDspsPrefs::Instance());
  EXPECT_EQ(std::vector<bool>(6, false), StoredSlots(Prefs()));
  EXPECT_EQ(0, Prefs().NativeDevicePrefs().NodeCount());
}

// The layout the plug-in's preference file will hold.
TEST_F(DevicePrefs, SavesUnderTheExternalPrefsCommentWithItsOwnComments) {
  AddEntry("unknown", false, "Unknown");
  // An entry left at its defaults beside one given the same values through Set: both must write
  // the same XML. With the list filled, NativeDevicePrefs also reads as a bare name in Children.
  Prefs().NativeDevicePrefs().Append(
      TPtr<TVelmoraTrackDevicePrefs>(new TVelmoraTrackDevicePrefs()).Get());
  mpDocument->SaveToFile(Path(), true);

  xmlDocPtr document = xmlReadFile(Utf8(Path()).c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(nullptr, document);
  xmlNodePtr root = xmlDocGetRootElement(document);
  EXPECT_EQ((TStrings{"#External Prefs", "VelmoraTrackDspsPrefs"}), Children(root));
  xmlNodePtr prefs = Child(root, "VelmoraTrackDspsPrefs");
  EXPECT_EQ((TStrings{"#LFO Device Envelope Presets", "LfoDeviceEnvelopePresets",
                      "#Native Device Preferences", "NativeDevicePrefs"}),
            Children(prefs));
  EXPECT_EQ(6u, Children(Child(prefs, "LfoDeviceEnvelopePresets")).size());
  xmlNodePtr entries = Child(prefs, "NativeDevicePrefs");
  const TStrings defaults = {"Identifier=unknown", "IsFavorite=false",
                             "FavoriteDisplayName=Unknown", "PresetDisplayName=", "PresetLibrary="};
  int count = 0;
  for (xmlNodePtr entry = xmlFirstElementChild(entries); entry;
       entry = xmlNextElementSibling(entry)) {
    EXPECT_EQ(defaults, Children(entry));
    ++count;
  }
  // Keeps the loop above from passing because it found no entries.
  EXPECT_EQ(2, count);
  xmlFreeDoc(document);
}

TEST_F(DevicePrefs, SetReplacesTheDefaultsAndEntriesLoadBackInOrder) {
  TPtr<TVelmoraTrackDevicePrefs> pEntry(new TVelmoraTrackDevicePrefs());
  EXPECT_EQ("unknown", Utf8(pEntry->mIdentifier.Value()));
  EXPECT_EQ("Unknown", Utf8(pEntry->mFavoriteDisplayName.Value()));
  pEntry->Set(Text("*LFO"), true, Text("My LFO"), Text(""), Text(""));
  Prefs().NativeDevicePrefs().Append(pEntry.Get());
  AddEntry("No Such Device", true, "Ghost");
  AddEntry("Delay", false, "", "Slap", "Bundled Content");

  const TPtr<TExternalPrefsDocument> pLoaded = SavedAndLoaded();
  const TDocumentList<TVelmoraTrackDevicePrefs>& entries =
      pLoaded->mpDspsPrefs->NativeDevicePrefs();
  ASSERT_EQ(3, entries.NodeCount());
  EXPECT_EQ("*LFO", Utf8(entries.At(0)->mIdentifier.Value()));
  EXPECT_TRUE(entries.At(0)->mIsFavorite.Value());
  EXPECT_EQ("My LFO", Utf8(entries.At(0)->mFavoriteDisplayName.Value()));
  // An identifier no device has stays saved.
  EXPECT_EQ("No Such Device", Utf8(entries.At(1)->mIdentifier.Value()));
  EXPECT_EQ("Slap", Utf8(entries.At(2)->mPresetDisplayName.Value()));
  EXPECT_EQ("Bundled Content", Utf8(entries.At(2)->mPresetLibrary.Value()));
}

// A file with more slots keeps the first six; one with fewer gets empty
// slots after its own.
TEST_F(DevicePrefs, EnvelopeSlotsAreCutOrPaddedToSix) {
  struct TCase {
    int mSlotsInFile;
    std::vector<bool> mStored;
  };
  const std::vector<TCase> cases = {
      {8, {true, true, true, true, true, true}},
      {2, {true, true, false, false, false, false}},
      {0, {false, false, false, false, false, false}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mSlotsInFile);
    TDocumentList<TEnvelope>& slots = Prefs().LfoDeviceEnvelopePresets();
    // Each case starts from the slots the last one left, or the fresh six; erasing from the back
    // keeps the remaining indices valid.
    while (slots.NodeCount() > 0) {
      slots.Erase(slots.NodeCount() - 1);
    }
    for (int i = 0; i < test.mSlotsInFile; ++i) {
      TPtr<TEnvelope> pEnvelope(new TEnvelope());
      // The slot number as the time marks each envelope: of 8 in the file, those with times 0 to 5
      // must come back and 6 and 7 go.
      pEnvelope->AddPoint(i, 0.5f);
      slots.Append(pEnvelope.Get());
    }
    const TPtr<TExternalPrefsDocument> pLoaded = SavedAndLoaded();
    EXPECT_EQ(test.mStored, StoredSlots(*pLoaded->mpDspsPrefs));
    // Padded slots hold no points, so Point(0) is read only for slots the file had: with 2 in the
    // file, slots 0 and 1.
    for (int i = 0; i < 6 && i < test.mSlotsInFile; ++i) {
      EXPECT_EQ(i, pLoaded->mpDspsPrefs->LfoDeviceEnvelopePresets().At(i)->Point(0).mTime);
    }
  }
}

TEST_F(DevicePrefs, FavouritesApplyInListOrder) {
  AddEntry("Filter", true, "First Name");
  AddEntry("Filter", true, "Later Name");
  AddEntry("Unlisted", true, "Ghost");
  // A preset entry counts whatever its flag says; a device entry without
  // its flag counts not at all.
  AddEntry("*LFO", false, "", "Wobble", "");
  AddEntry("*LFO", true, "", "Sweep", "Bundled Content");
  AddEntry("Filter 2", false, "Ignored");
  TList<TDeviceInfo> records;
  for (const char16_t* name : {u"Filter", u"Filter 2", u"*LFO"}) {
    records.Append(Record(name));
  }

  Prefs().ApplyFavorites(records);

  EXPECT_TRUE(records[0].mIsFavourite);
  EXPECT_EQ("Later Name", Utf8(records[0].mAlias));
  EXPECT_FALSE(records[1].mIsFavourite);
  EXPECT_EQ("Filter 2", Utf8(records[1].mAlias));
  EXPECT_FALSE(records[2].mIsFavourite);
  ASSERT_EQ(2, records[2].mFavouritePresets.Count());
  EXPECT_EQ((TDeviceInfo::TPresetInfo{Text("Wobble"), Text("")}), records[2].mFavouritePresets[0]);
  EXPECT_EQ((TDeviceInfo::TPresetInfo{Text("Sweep"), Text("Bundled Content")}),
            records[2].mFavouritePresets[1]);
  // Applying changes the records and not the list: all six entries stay, also "Unlisted", which
  // matches no record.
  EXPECT_EQ(6, Prefs().NativeDevicePrefs().NodeCount());
}

TEST_F(DevicePrefs, TheBrowsersEditsAddRemoveAndRenameEntries) {
  const TDeviceInfo delay = Record(u"Delay");
  // An empty preset means the device itself, so one call serves device and preset entries.
  const TDeviceInfo::TPresetInfo none;
  const TDeviceInfo::TPresetInfo slap{Text("Slap"), Text("Bundled Content")};
  TDocumentList<TVelmoraTrackDevicePrefs>& entries = Prefs().NativeDevicePrefs();

  // With no entry to rename the call fails and adds nothing, as the count of 2 below confirms.
  EXPECT_FALSE(Prefs().RenameFavorite(delay, TFilterDeviceFactory::kRenameAlias, Text("Echo")));
  EXPECT_TRUE(Prefs().SetFavorite(delay, true, Text("Delay"), none));
  EXPECT_FALSE(Prefs().SetFavorite(delay, true, Text("Delay"), none));
  EXPECT_TRUE(Prefs().SetFavorite(delay, true, Text("Delay"), slap));
  ASSERT_EQ(2, entries.NodeCount());
  EXPECT_TRUE(entries.At(0)->IsDeviceFavorite());
  EXPECT_EQ("Delay", Utf8(entries.At(0)->mIdentifier.Value()));
  EXPECT_EQ("Slap", Utf8(entries.At(1)->mPresetDisplayName.Value()));
  EXPECT_TRUE(entries.At(1)->mIsFavorite.Value());

  // Any name kind renames the device entry, never a preset entry.
  EXPECT_TRUE(Prefs().RenameFavorite(delay, TFilterDeviceFactory::kRenamePath, Text("Echo")));
  EXPECT_EQ("Echo", Utf8(entries.At(0)->mFavoriteDisplayName.Value()));
  EXPECT_EQ("Delay", Utf8(entries.At(1)->mFavoriteDisplayName.Value()));

  // An entry without a library matches a preset of any library.
  entries.At(1)->mPresetLibrary = TString();
  EXPECT_TRUE(Prefs().SetFavorite(delay, false, TString(), slap));
  EXPECT_FALSE(Prefs().SetFavorite(delay, false, TString(), slap));
  // The entry is found by its identifier "Delay", although it is now called "Echo" and the name
  // passed is empty.
  EXPECT_TRUE(Prefs().SetFavorite(delay, false, TString(), none));
  EXPECT_EQ(0, entries.NodeCount());
}

}  // namespace velmora
