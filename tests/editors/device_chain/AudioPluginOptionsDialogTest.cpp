/*
 * Checks the options dialog of a plug-in: what it shows from the plug-in cache, what it writes
 * back there and which devices take the change. A test adds devices of the fake host's plug-ins,
 * opens the dialog on one of them and works it through Enter or Toggle. Both run as one undo
 * gesture and return the name of the recorded step, empty if there is none. The results are then
 * read in three places: the host's list of option updates, its cache entries and the devices with
 * their plug-in instances. One dialog is open at a time, known through a shared slot that closing
 * it clears.
 */
#include "editors/device_chain/AudioPluginOptionsDialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using DeviceViewTest::TDeviceScene;
using VelmoraTest::Gesture;
using VelmoraTest::PlainPluginSetup;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A base class and not a member: bases are built in the order they are listed, so the fonts exist
// before ControlsFixture is constructed and outlive it.
struct TOptionsDialogFonts {
  ControlsTest::TScopedFonts mFonts;
};

// Devices of the fake plug-ins "fx" and "other" in one chain, the cache
// knowing both, and the options dialog of the first "fx" device.
class AudioPluginOptionsDialogTest : private TOptionsDialogFonts, public ControlsFixture {
 protected:
  static void SetUpTestSuite() {
    // A static method here hides the one of the base class, so that has to be called by name.
    // TearDownTestSuite undoes the steps in reverse order.
    ControlsFixture::SetUpTestSuite();
    // The dialog's slot exists before the rig's instance sizes its table.
    TAudioPluginOptionsDialog::OpenedInstance();
    // The system runs for the whole suite.
    sSuiteInstance.emplace();
  }
  static void TearDownTestSuite() {
    sSuiteInstance.reset();
    ControlsFixture::TearDownTestSuite();
  }

  AudioPluginOptionsDialogTest() {
    // Both plug-ins are set up alike, so any difference between their devices later on comes from
    // the dialog.
    mHost.mSetups["fx"] = PlainPluginSetup(2, 0);
    mHost.mSetups["other"] = PlainPluginSetup(2, 0);
    for (const char* identifier : {"fx", "other"}) {
      TAudioPluginCacheEntry entry;
      entry.mFileName = Text(identifier) + u".so";
      entry.mDocumentIdentifier = Text(identifier);
      // The cache says "Fake fx" and "fx", while Device() names its devices "VST: Fake" and
      // "Fake". A test can thus tell from a name whether it came from the cache or was left alone.
      entry.mOptions.mDisplayName = Text("Fake ") + Text(identifier);
      entry.mOptions.mShortDisplayName = Text(identifier);
      mHost.mCache[Key(identifier)] = entry;
    }
  }
  // Closes the dialog while the device view and the scene it works on still exist, also when an
  // assertion has ended the test early.
  ~AudioPluginOptionsDialogTest() override { Close(); }

  // The cache's key: the effect path of the architecture, a bar and the identifier, so that "fx"
  // gives a text ending in "|fx".
  static std::string Key(const char* identifier) {
    return Utf8(PluginEffectDevicePath(kPluginArchitectureVst)) + "|" + identifier;
  }
  // Without a chain the device goes into the scene's own, otherwise to the end of the given one.
  // The chain holds the device, so the returned pointer is valid for as long as the device stays
  // there.
  TAudioPluginDevice* Device(const char* identifier, TFilterDeviceContainer* chain = nullptr) {
    TPtr<TAudioPluginDevice> device(new TAudioPluginDevice());
    // Architecture and identifier together name the plug-in, and both are set before the device
    // joins a chain.
    device->PluginType().SetValue(kPluginArchitectureVst);
    device->PluginIdentifier() = Text(identifier);
    device->SetPluginDisplayName(Text("VST: Fake"));
    device->SetPluginShortDisplayName(Text("Fake"));
    if (!chain) return mScene.Add(device);
    chain->InsertDevice(device.Get(), chain->DeviceCount());
    return device.Get();
  }
  TAudioPluginOptionsDialog& Open(TAudioPluginDevice* device) {
    // Kept in a member, since the dialog is given a plain pointer to the view.
    mpDeviceView = new TFilterDeviceView(device);
    mpDialog = new TAudioPluginOptionsDialog(AudioPluginOptionsInfoOf(*device), mpDeviceView.Get());
    // Adding the devices may have left undo steps; after this, what a gesture records comes from
    // the dialog.
    mScene.Document().ClearUndoHistory();
    return *mpDialog;
  }
  void Close() {
    // The window is destroyed explicitly, because other holders of the pointer can keep the object
    // alive. Clearing the member makes a second call do nothing, so a test may close the dialog
    // itself before the destructor does.
    if (mpDialog) mpDialog->Destroy();
    mpDialog = nullptr;
  }
  TAudioPluginOptionsView& Options() { return mpDialog->OptionsView(); }
  // Types the text into the field and confirms, as one gesture.
  std::string Enter(TTextField& field, const char* text) {
    return Gesture(mScene.Document(), [&] {
      // The text counts only once editing ends, so all three calls are needed to confirm a name.
      field.BeginEditing();
      field.SetText(Text(text));
      field.EndEditing();
    });
  }
  // Clicks the switch of the dialog, as one gesture.
  std::string Toggle(int index) {
    TWindow* dialog = mpDialog.Get();
    // The switch's place in the dialog, whose centre is clicked: one at x 10 and 18 wide is hit at
    // 19.
    const TRect rect = Options().OptionSwitch(index).Switch().AbsoluteRect();
    const TPoint centre{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
    return Gesture(mScene.Document(), [&] {
      ViewTest::TViewRig::Mouse(kMouseLeftDown, dialog, false, centre);
      ViewTest::TViewRig::Mouse(kMouseLeftUp, dialog, false, centre);
    });
  }
  static bool StaticBuffers(TAudioPluginDevice* device) {
    // Asks the running plug-in, not the cache, and so shows whether a choice was really passed on.
    // The device must have an instance.
    return device->Plugin()->NeedsStaticProcessingBuffer();
  }

  TDeviceScene mScene;
  TFakePluginHost mHost;
  TPtr<TFilterDeviceView> mpDeviceView;
  // The events of a click hold the window for a while.
  TPtr<TAudioPluginOptionsDialog> mpDialog;
  // Optional, so that the instance starts and ends with the suite and not with the program's
  // static objects.
  static inline std::optional<TTestPluginInstance> sSuiteInstance;
};

TEST_F(AudioPluginOptionsDialogTest, ShowsTheCachedOptionsUnderItsTitleAndRegistersOnce) {
  TAudioPluginDevice* device = Device("fx");
  // Without an instance the device would have nothing for the dialog to change.
  ASSERT_NE(device->Plugin(), nullptr);
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), nullptr);
  TAudioPluginOptionsDialog& dialog = Open(device);
  EXPECT_EQ(&dialog, TAudioPluginOptionsDialog::OpenedInstance());
  EXPECT_EQ(dialog.DeviceView(), mpDeviceView.Get());
  EXPECT_EQ(Utf8(dialog.SubTitle()), "Plugin Options");
  TAudioPluginOptionsView& options = dialog.OptionsView();
  EXPECT_TRUE(options.IsKnownPlugin());
  EXPECT_EQ(Utf8(options.DisplayNameField().Text()), "Fake fx");
  EXPECT_EQ(Utf8(options.ShortNameField().Text()), "fx");
  struct TCase {
    const char* mCaption;
    bool mOn;
  };
  // In the order of the switch indices, which Toggle uses too. The fixture sets no more than the
  // two names, so these states are the defaults of the options.
  const TCase cases[] = {{"Show in device browsers", true},
                         {"Use static processing buffers", false},
                         {"Auto suspend plugin when silent", true},
                         {"Can run in multi processor environments", true}};
  // A new switch needs a row in the table above, or the loop reads past its end.
  for (int i = 0; i < TAudioPluginOptionsView::kSwitchCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Utf8(options.OptionSwitch(i).Label().FullText()), cases[i].mCaption);
    EXPECT_EQ(options.OptionSwitch(i).Switch().IsOn(), cases[i].mOn);
    EXPECT_TRUE(options.OptionSwitch(i).IsEnabled());
  }
  // At least the 285 pixels of the texts with the margins of both racks.
  EXPECT_GE(options.Width(), 285 + 2 * 4 + 2 * 4);
  EXPECT_EQ(dialog.ContentView()->Size(), options.Size());
  // Without a surface the screenshot is left out and the test goes on.
  if (TMemorySurface* surface = mRig.Draw(&dialog)) {
    ViewTest::WriteScreenshot(*surface, "plugin-options-dialog-screenshots", "options");
  }
  Close();
  EXPECT_EQ(TAudioPluginOptionsDialog::OpenedInstance(), nullptr);
}

TEST_F(AudioPluginOptionsDialogTest, AnEmptyNameKeepsTheStoredOne) {
  TAudioPluginDevice* device = Device("fx");
  Open(device);
  TTextField& field = Options().DisplayNameField();
  // An empty step name: the refused text must not leave an undo step.
  EXPECT_EQ(Enter(field, ""), "");
  EXPECT_EQ(Utf8(field.Text()), "Fake fx");
  EXPECT_TRUE(mHost.mOptionUpdates.empty());
  EXPECT_EQ(Utf8(device->PluginDisplayName()), "VST: Fake");
}

TEST_F(AudioPluginOptionsDialogTest, ListingChangesTheCacheButNoDevice) {
  TAudioPluginDevice* device = Device("fx");
  Open(device);
  // The switch changes the cache, which is not part of the document, so nothing is recorded for
  // undo.
  EXPECT_EQ(Toggle(0), "");
  EXPECT_FALSE(Options().OptionSwitch(0).Switch().IsOn());
  ASSERT_EQ(mHost.mOptionUpdates, std::vector<std::string>{Key("fx")});
  EXPECT_FALSE(mHost.mCache[Key("fx")].mOptions.mIsVisible);
  EXPECT_EQ(Utf8(device->PluginDisplayName()), "VST: Fake");
  EXPECT_EQ(Utf8(device->BaseDisplayName()), "VST: Fake");
}

TEST_F(AudioPluginOptionsDialogTest, ProcessingChoicesReachEveryDeviceOfThePluginOnly) {
  TAudioPluginDevice* first = Device("fx");
  // Placed between the two "fx" devices, so that a push going by position instead of by plug-in
  // would be noticed.
  TAudioPluginDevice* other = Device("other");
  TAudioPluginDevice* second = Device("fx");
  Open(first);
  Toggle(1);
  EXPECT_TRUE(mHost.mCache[Key("fx")].mOptions.mNeedsStaticProcessingBuffer);
  EXPECT_TRUE(StaticBuffers(first));
  EXPECT_TRUE(StaticBuffers(second));
  EXPECT_FALSE(StaticBuffers(other));
  Toggle(2);
  // This choice is read from the device itself, the other two from its plug-in instance.
  EXPECT_FALSE(first->AutoSuspendEnabled());
  EXPECT_FALSE(second->AutoSuspendEnabled());
  EXPECT_TRUE(other->AutoSuspendEnabled());
  Toggle(3);
  EXPECT_FALSE(first->Plugin()->SupportsMultiProcessors());
  EXPECT_FALSE(second->Plugin()->SupportsMultiProcessors());
  EXPECT_TRUE(other->Plugin()->SupportsMultiProcessors());
  // One update for each switch, however many devices took the choice.
  EXPECT_EQ(mHost.mOptionUpdates.size(), 3u);
  // The names stayed.
  EXPECT_EQ(Utf8(second->PluginDisplayName()), "VST: Fake");
}

TEST_F(AudioPluginOptionsDialogTest, ARenameReachesEveryDeviceAndKeepsTheProcessing) {
  TAudioPluginDevice* first = Device("fx");
  TAudioPluginDevice* other = Device("other");
  TAudioPluginDevice* second = Device("fx");
  // The device now disagrees with the cache, whose choice is off. A rename that pushed all options
  // would switch it back off.
  first->Plugin()->SetNeedsStaticProcessingBuffer(true);
  Open(first);
  Enter(Options().DisplayNameField(), "Delay");
  EXPECT_EQ(mHost.mCache[Key("fx")].mOptions.mDisplayName, Text("Delay"));
  for (TAudioPluginDevice* device : {first, second}) {
    EXPECT_EQ(Utf8(device->PluginDisplayName()), "Delay");
    EXPECT_EQ(Utf8(device->BaseDisplayName()), "Delay");
    // The short name began as "Fake" and is now the cached "fx": changing one name pushes both
    // from the cache.
    EXPECT_EQ(Utf8(device->BaseShortName()), "fx");
  }
  EXPECT_EQ(Utf8(other->PluginDisplayName()), "VST: Fake");
  // The cache's processing choice (off) is not pushed by a rename.
  EXPECT_TRUE(StaticBuffers(first));
  Enter(Options().ShortNameField(), "Dly");
  EXPECT_EQ(Utf8(second->BaseShortName()), "Dly");
  EXPECT_EQ(Utf8(second->PluginDisplayName()), "Delay");
  EXPECT_EQ(mHost.mOptionUpdates.size(), 2u);
}

// In a song the tracks' chains and the instruments' sample chains take the
// choice; a chain outside the song does not.
TEST_F(AudioPluginOptionsDialogTest, InASongTrackAndSampleChainsTakeTheChoice) {
  // The model classes are registered before a song is made from them.
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
  TPtr<TVelmoraSong> song(new TVelmoraSong());
  song->SetNumberOfTracks(2, 1);
  song->SetNumberOfInstruments(1);
  TInstrumentSampleGenerator& samples =
      dynamic_cast<TVelmoraInstrument&>(*song->Instrument(0)).SampleGenerator();
  // The sampled device needs a chain to sit in, so one is inserted if the instrument came without
  // any.
  if (samples.DeviceChainCount() == 0) samples.InsertDeviceChain(0);
  TAudioPluginDevice* first = Device("fx", song->Tracks().At(0)->TrackDeviceChain());
  TAudioPluginDevice* second = Device("fx", song->Tracks().At(1)->TrackDeviceChain());
  TAudioPluginDevice* sampled = Device("fx", samples.SampleDeviceChain(0));
  // The same plug-in, but in the scene's chain, which has another document root.
  TAudioPluginDevice* outside = Device("fx");
  // Checked up front, because the rest of the test relies on these devices belonging to the song.
  ASSERT_EQ(first->DocumentRoot(), song.Get());
  ASSERT_EQ(sampled->DocumentRoot(), song.Get());
  Open(first);
  Toggle(1);
  EXPECT_TRUE(StaticBuffers(first));
  EXPECT_TRUE(StaticBuffers(second));
  EXPECT_TRUE(StaticBuffers(sampled));
  EXPECT_FALSE(StaticBuffers(outside));
  // The song is a local and would be gone before the fixture's destructor closes the dialog, so it
  // is closed here.
  Close();
}

// A plug-in the cache does not know: the defaults, and nothing to change.
TEST_F(AudioPluginOptionsDialogTest, AnUnknownPluginShowsDefaultsThatCannotChange) {
  // Emptied before the dialog opens, so that the lookup of "fx" finds no entry.
  mHost.mCache.clear();
  TAudioPluginDevice* device = Device("fx");
  Open(device);
  TAudioPluginOptionsView& options = Options();
  EXPECT_FALSE(options.IsKnownPlugin());
  EXPECT_EQ(Utf8(options.DisplayNameField().Text()), "");
  EXPECT_TRUE(options.DisplayNameField().IsReadOnly());
  EXPECT_TRUE(options.ShortNameField().IsReadOnly());
  const bool defaults[] = {true, false, true, true};
  for (int i = 0; i < TAudioPluginOptionsView::kSwitchCount; ++i) {
    EXPECT_EQ(options.OptionSwitch(i).Switch().IsOn(), defaults[i]) << i;
    EXPECT_FALSE(options.OptionSwitch(i).IsEnabled()) << i;
  }
  // The setters are called directly, since a disabled switch would not take the click. They must
  // refuse by themselves.
  options.SetNeedsStaticProcessingBuffer(true);
  options.SetDisplayName(Text("Delay"));
  EXPECT_FALSE(options.NeedsStaticProcessingBuffer());
  EXPECT_TRUE(mHost.mOptionUpdates.empty());
  // Also catches an entry made by accident, such as by looking up the missing key with square
  // brackets.
  EXPECT_TRUE(mHost.mCache.empty());
  EXPECT_FALSE(StaticBuffers(device));
}

}  // namespace

}  // namespace velmora
