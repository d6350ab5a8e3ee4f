/*
 * Tests of the routing editors: the receivers of the send and the multiband send, the line input
 * and the ReWire input. Each group controls the surroundings its views read from: a test song with
 * named tracks and chains, an audio driver whose devices and pairs the test sets, or a ReWire
 * directory with a settable device list. The tests then change those surroundings, a stored value
 * or a control, and compare menu entries, captions and stored results. The driver and the
 * directory are installed through global setters, so the fixtures put them in before a view is
 * made and take them out at the end.
 */
#include "editors/device_editors/RoutingDeviceEditors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_io/AudioIO.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/routing/LineInDevice.h"
#include "devices/registry/routing/RewireInDevice.h"
#include "devices/registry/routing/SendDevice.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_editors/CrossoverDeviceEditors.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "model/devices/MultiSendDevice.h"
#include "model/devices/SongTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::DeviceEditorFixture;
using VelmoraTest::Utf8;

// ---- receivers

// A song of three sequencer tracks, the master and three send tracks (the
// second unnamed), and an instrument with three effect chains (the second
// unnamed); send views on its chains.
class SendDeviceViewTest : public ControlsTest::ControlsFixture {
 protected:
  // The seven names follow the song's track order: indices 0 to 2 are the sequencer tracks, 3 the
  // master and 4 to 6 the sends, with 5 left empty to get a default name. The statics are created
  // here, before a test makes its first view.
  SendDeviceViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{600, 200});
    mpFrame->SetSize(600, 200);
    const char16_t* names[] = {u"Drums", u"Bass", u"Keys", u"Master", u"Verb", u"", u"Echo"};
    for (int i = 0; i < 7; ++i) mpSong->RenameTrack(i, names[i]);
    mpSong->Instrument().InsertChain(0, u"Dry");
    mpSong->Instrument().InsertChain(1, u"");
    mpSong->Instrument().InsertChain(2, u"Wide");
    TBaseViewsPrefs::Create(false);
    TMidiMappingFrameStatics::Create(false);
  }
  // The views leave the frame and are released before the statics go, and the statics go in
  // reverse order of their creation.
  ~SendDeviceViewTest() override {
    for (const TPtr<TSendDeviceView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
    TMidiMappingFrameStatics::Destroy();
    TBaseViewsPrefs::Destroy();
  }

  // Adds a fresh send at the end of the chain and a view on it. The returned reference stays good
  // when mViews grows, as the vector moves the pointers and not the views.
  TSendDeviceView& ViewOn(TFilterDeviceContainer& chain) {
    TPtr<TSendDevice> device(new TSendDevice());
    chain.InsertDevice(device.Get(), chain.DeviceCount());
    mViews.push_back(TPtr<TSendDeviceView>(new TSendDeviceView(device.Get())));
    mViews.back()->SetPosition(10, 10);
    mpFrame->AddChild(mViews.back());
    return *mViews.back();
  }
  static TSendDevice& DeviceOf(const TSendDeviceView& view) {
    return static_cast<TSendDevice&>(*view.Device());
  }
  // A choice as the user makes it: the shown views poll their values
  // first, the handler runs after the choice.
  std::string Choose(TPopUpMenu& menu, int32_t entry) {
    return VelmoraTest::Gesture(*mpSong, [&] {
      mpFrame->RefreshRecursive();
      menu.SelectIndex(entry);
      menu.NotifySelect(false);
    });
  }

  // Members are built in this order and released in reverse, so the song goes while the fonts and
  // the scope still stand.
  ControlsTest::TScopedFonts mFonts;
  TSongTestScope mScope;
  DeviceViewTest::TScopedGestureLog mGestures;
  // Three sequencer and three send tracks, which with the master make the seven that the
  // constructor names.
  TPtr<TTestSong> mpSong{new TTestSong(3, 3)};
  std::vector<TPtr<TSendDeviceView>> mViews;
};

TEST_F(SendDeviceViewTest, ReceiversListEachChainKindWithTheUnusableMarked) {
  struct TCase {
    const char* mPlace;
    TFilterDeviceContainer* mpChain;
    std::vector<std::string> mSend;
    std::vector<std::string> mCrossover;
  };
  TTestInstrument& instrument = mpSong->Instrument();
  // Receivers up to and including the chain's own place carry "(N/A)": the second effect chain,
  // index 1, marks 0 and 1 and leaves "Wide", while sequencer tracks and the master mark none.
  // Unnamed receivers are numbered from one, so send index 1 reads "S02" in the send and "S 02" in
  // the multiband send.
  const std::vector<TCase> cases = {
      {"sequencer track", &mpSong->Chain(1),
       {"Verb", "S02", "Echo"},
       {"Verb", "S 02", "Echo"}},
      {"master", &mpSong->Chain(3), {"Verb", "S02", "Echo"}, {"Verb", "S 02", "Echo"}},
      {"first send", &mpSong->Chain(4),
       {"Verb (N/A)", "S02", "Echo"},
       {"Verb (N/A)", "S 02", "Echo"}},
      {"last send", &mpSong->Chain(6),
       {"Verb (N/A)", "S02 (N/A)", "Echo (N/A)"},
       {"Verb (N/A)", "S 02 (N/A)", "Echo (N/A)"}},
      {"first effect chain", &instrument.Chain(0),
       {"Dry (N/A)", "FX Chain 02", "Wide"},
       {"Dry (N/A)", "FX Chain 02", "Wide"}},
      {"second effect chain", &instrument.Chain(1),
       {"Dry (N/A)", "FX Chain 02 (N/A)", "Wide"},
       {"Dry (N/A)", "FX Chain 02 (N/A)", "Wide"}},
  };
  for (const TCase& c : cases) {
    const TSendDeviceView& view = ViewOn(*c.mpChain);
    EXPECT_EQ(Utf8(view.ReceiverMenu().Names()), c.mSend) << c.mPlace;
    // The multiband send lists the same for each band, spaced.
    TPtr<TCrossoverDevice> crossover(new TCrossoverDevice());
    c.mpChain->InsertDevice(crossover.Get(), c.mpChain->DeviceCount());
    const TPtr<TCrossoverDeviceView> bands(new TCrossoverDeviceView(crossover.Get()));
    for (int32_t band = 0; band < 3; ++band)
      EXPECT_EQ(Utf8(bands->ReceiverMenu(band).Names()), c.mCrossover) << c.mPlace;
    // Marked receivers are counted as well: the last send has three choices although all of them
    // are marked.
    EXPECT_EQ(ReceiverChoiceCount(DeviceOf(view)), 3) << c.mPlace;
  }
}

TEST_F(SendDeviceViewTest, ChoosingAMarkedReceiverSetsItAndShowsTheModelsWarning) {
  TSendDeviceView& view = ViewOn(mpSong->Chain(6));
  TSendDevice& device = DeviceOf(view);
  const int before = device.Output(0).ReceiverIndex();
  // Entry 1 is the unnamed second send, which lies before the last one, where the device sits. The
  // choice is stored all the same, and the status line carries the warning.
  const std::string step = Choose(view.ReceiverMenu(), 1);
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(device.Output(0).ReceiverIndex(), 1);
  EXPECT_EQ(Utf8(view.StatusLine().FullText()), "Sending to a previous send track is not allowed.");
  EXPECT_EQ(mGestures.mHeard, (std::vector<std::string>{"Receiver 0"}));
  // Undo takes the choice back at once.
  mpSong->Undo();
  EXPECT_EQ(device.Output(0).ReceiverIndex(), before);
}

TEST_F(SendDeviceViewTest, ChoicesPastTheReceiversClearItWithoutAGesture) {
  TSendDeviceView& view = ViewOn(mpSong->Chain(0));
  TSendDevice& device = DeviceOf(view);
  // A valid choice first, so that the clearing below changes something; its gesture is dropped
  // from the log before the real check.
  Choose(view.ReceiverMenu(), 2);
  ASSERT_EQ(device.Output(0).ReceiverIndex(), 2);
  mGestures.mHeard.clear();
  // Entry 7 lies past the three receivers and is turned into -1, the value for no receiver.
  view.ReceiverMenu().SetReceiverEntry(7);
  EXPECT_EQ(device.Output(0).ReceiverIndex(), -1);
  view.ReceiverMenu().NotifySelect(false);
  EXPECT_TRUE(mGestures.mHeard.empty());
}

TEST_F(SendDeviceViewTest, AStoredReceiverOutsideTheListChecksNoEntryAndIsKept) {
  TSendDeviceView& view = ViewOn(mpSong->Chain(0));
  TSendDevice& device = DeviceOf(view);
  // Written straight to the parameter, as the menu itself would turn an entry past the list into
  // -1.
  device.Output(0).ReceiverParameter().SetValue(9.0f);
  mpFrame->RefreshRecursive();
  EXPECT_EQ(view.ReceiverMenu().SelectedIndex(), 9);
  EXPECT_GE(view.ReceiverMenu().SelectedIndex(), view.ReceiverMenu().EntryCount());
  EXPECT_EQ(device.Output(0).ReceiverIndex(), 9);
  EXPECT_EQ(Utf8(view.StatusLine().FullText()), "Linked send track does not exist.");

  // A band of the multiband send alike.
  TPtr<TCrossoverDevice> crossover(new TCrossoverDevice());
  mpSong->Chain(0).InsertDevice(crossover.Get(), mpSong->Chain(0).DeviceCount());
  const TPtr<TCrossoverDeviceView> bands(new TCrossoverDeviceView(crossover.Get()));
  mpFrame->AddChild(bands);
  // The second band is used, so a menu that reads the first band's output would fail.
  crossover->Output(1).ReceiverParameter().SetValue(9.0f);
  mpFrame->RefreshRecursive();
  EXPECT_EQ(bands->ReceiverMenu(1).SelectedIndex(), 9);
  EXPECT_GE(bands->ReceiverMenu(1).SelectedIndex(), bands->ReceiverMenu(1).EntryCount());
  EXPECT_EQ(crossover->Output(1).ReceiverIndex(), 9);
  // This view is not in mViews, so the fixture's destructor would not take it out of the frame.
  mpFrame->RemoveChild(bands.Get());
}

TEST_F(SendDeviceViewTest, TheListFollowsTheSongsSendTracks) {
  TSendDeviceView& view = ViewOn(mpSong->Chain(0));
  // Goes in at send index 3, after the existing three, and is named "S04" by its one-based number.
  // No refresh precedes the comparison, so the menu has to follow the song by itself.
  mpSong->InsertSendTrack(3);
  EXPECT_EQ(Utf8(view.ReceiverMenu().Names()),
            (std::vector<std::string>{"Verb", "S02", "Echo", "S04"}));
  // Track 5 is the second send, counted over the whole song and not among the sends; the given
  // name takes the place of "S02".
  mpSong->RenameTrack(5, u"Room");
  EXPECT_EQ(Utf8(view.ReceiverMenu().Names()),
            (std::vector<std::string>{"Verb", "Room", "Echo", "S04"}));
}

TEST_F(SendDeviceViewTest, OutsideASongNothingIsListed) {
  TChainTestScope scope;
  TPtr<TChainTestDocument> document(new TChainTestDocument());
  TPtr<TSendDevice> device(new TSendDevice());
  document->mpChain->AppendDevice(device.Get());
  TPtr<TSendDeviceView> view(new TSendDeviceView(device.Get()));
  EXPECT_EQ(view->ReceiverMenu().EntryCount(), 1);
  EXPECT_FALSE(view->ReceiverMenu().HasEntries());
  EXPECT_EQ(ReceiverChoiceCount(*device), 0);
}

TEST_F(SendDeviceViewTest, ModeButtonsMuteOrKeepTheSourceAsOneStep) {
  TSendDeviceView& view = ViewOn(mpSong->Chain(0));
  TSendDevice& device = DeviceOf(view);
  auto& mode = static_cast<TSwitchButton<bool>&>(view.ModeSwitch());
  EXPECT_EQ(Utf8(mode.OnButton().Caption()), "Mute Source");
  EXPECT_EQ(Utf8(mode.OffButton().Caption()), "Keep Source");
  // Keep comes first and Mute second, so the second click has to switch the value back.
  for (const bool mute : {false, true}) {
    mRig.Draw(mpWindow.Get());
    const std::string step = VelmoraTest::Gesture(
        *mpSong, [&] { ClickCentre(mute ? mode.OnButton() : mode.OffButton()); });
    EXPECT_FALSE(step.empty()) << mute;
    EXPECT_EQ(device.MuteSourceObservable(0).Value(), mute);
  }
  if (TMemorySurface* surface = mRig.Draw(mpWindow.Get()))
    ViewTest::WriteScreenshot(*surface, "device-editor-screenshots", "send");
}

// ---- the line input

// A recording driver of these tests: its input devices and pairs, the
// device it selects when opened and its architecture type.
class TTestRecordingDriver : public TAudioIOArchitecture {
 public:
  int32_t ArchitectureType() const override { return mType; }
  TString Name() const override { return TString(u"Test"); }
  int32_t NumInputPairs() const override { return mInputPairs; }
  int32_t NumOutputPairs() const override { return 1; }
  // Rebuilds both name lists from the fields, so a test that changes mInputs calls this again
  // before the new names count. Releasing first keeps the old names from piling up.
  void EnumerateDevices() override {
    mInputDeviceNames.ReleaseAll();
    mOutputDeviceNames.ReleaseAll();
    for (const char16_t* name : mInputs) mInputDeviceNames.Append(TString(name));
    mOutputDeviceNames.Append(TString(u"Out"));
  }
  // The selected input is taken over here, so a change of mSelectedInput has no effect on an open
  // driver until it is opened again.
  int32_t OpenDevice(int32_t sampleRate) override {
    StoreInputDeviceIndex(mSelectedInput);
    mSampleRate = sampleRate;
    mOpen = true;
    mRunning = true;
    return 0;
  }
  void CloseDevice() override {
    mOpen = false;
    mRunning = false;
  }

  int32_t mType = 0;
  std::vector<const char16_t*> mInputs{u"Mic", u"Line"};
  int32_t mInputPairs = 2;
  int32_t mSelectedInput = 1;
};

// Does not own the driver; the TPtr in the driver list does. It is the tests' way to the object
// that the factory function creates.
TTestRecordingDriver* gRecordingDriver = nullptr;

void MakeRecordingDriver(TAudioDriverList& drivers) {
  gRecordingDriver = new TTestRecordingDriver();
  drivers.Append(TPtr<TAudioIOArchitecture>(gRecordingDriver));
}

// The audio I/O of the hardware mode with the test driver.
class TScopedRecordingAudio {
 public:
  // The mode and the factory are set before Create, so that the audio I/O finds the test driver's
  // factory when it asks for its drivers.
  TScopedRecordingAudio() {
    SetAudioLayerMode(1);
    SetHardwareAudioDriverFactory(&MakeRecordingDriver);
    TAudioIO::Create(false);
  }
  // The audio I/O is shut down and destroyed before the factory and the pointer are cleared. The
  // mode is set to 4 outright, not restored from a saved value.
  ~TScopedRecordingAudio() {
    TAudioIO::Instance()->Shutdown();
    TAudioIO::Destroy();
    SetHardwareAudioDriverFactory(nullptr);
    SetAudioLayerMode(4);
    gRecordingDriver = nullptr;
  }
  TScopedRecordingAudio(const TScopedRecordingAudio&) = delete;
  TScopedRecordingAudio& operator=(const TScopedRecordingAudio&) = delete;

  TAudioIO& Audio() { return *TAudioIO::Instance(); }
  TTestRecordingDriver& Driver() { return *gRecordingDriver; }
};

class LineInDeviceViewTest : public DeviceEditorFixture {
 protected:
  // Adds another device on each call and points mpDevice at the newest. The TPtr from Show ends
  // here, so the reference relies on the view being kept alive elsewhere.
  TLineInDeviceView& Shown() {
    mpDevice = Add<TLineInDevice>();
    return *Show<TLineInDeviceView>(mpDevice);
  }
  std::vector<std::string> Entries(const TLineInDeviceView& view) {
    return Utf8(view.ChannelMenu().Names());
  }

  TScopedRecordingAudio mAudio;
  TLineInDevice* mpDevice = nullptr;
};

TEST_F(LineInDeviceViewTest, ChannelMenuOffersTheRunningDevicesPairsOrSaysWhyNot) {
  struct TCase {
    const char* mState;
    bool mRunning;
    int32_t mSelected;
    std::vector<const char16_t*> mInputs;
    int32_t mPairs;
    std::string mCaption;
    bool mHasEntries;
  };
  // "none listed" has -1 selected just like "none selected", but with no inputs and no pairs its
  // caption speaks of missing channels and not of selecting a device.
  const std::vector<TCase> cases = {
      {"stopped", false, 1, {u"Mic", u"Line"}, 2, "Recording device is disabled", false},
      {"none selected", true, -1, {u"Mic", u"Line"}, 2, "Select a recording device in the prefs",
       false},
      {"none listed", true, -1, {}, 0, "No recording input channels available", false},
      {"no pairs", true, 0, {u"Mic"}, 0, "No recording input channels available", false},
      {"pairs", true, 1, {u"Mic", u"Line"}, 2, "None", true},
  };
  for (const TCase& c : cases) {
    TTestRecordingDriver& driver = mAudio.Driver();
    // Stopped first, so that each running case opens the driver anew with its own settings; the
    // view is made last and reads the finished state.
    mAudio.Audio().StopAudioDevice();
    driver.mSelectedInput = c.mSelected;
    driver.mInputs = c.mInputs;
    driver.mInputPairs = c.mPairs;
    driver.EnumerateDevices();
    if (c.mRunning) ASSERT_TRUE(mAudio.Audio().SetActiveDeviceType(0)) << c.mState;
    const TLineInDeviceView& view = Shown();
    EXPECT_EQ(Utf8(view.ChannelMenu().NoEntryText()), c.mCaption) << c.mState;
    EXPECT_EQ(view.ChannelMenu().HasEntries(), c.mHasEntries) << c.mState;
    if (!c.mHasEntries) {
      // The caption is the only entry.
      EXPECT_EQ(Entries(view), std::vector<std::string>{c.mCaption}) << c.mState;
    } else {
      EXPECT_EQ(Entries(view),
                (std::vector<std::string>{Utf8(driver.InputPairName(0)),
                                          Utf8(driver.InputPairName(1))}));
      // Pairs are named after the selected device: index 1 is "Line", so the first entry starts
      // with it. rfind with position 0 tests the beginning alone.
      EXPECT_EQ(Entries(view).front().rfind("Line", 0), 0u) << Entries(view).front();
    }
  }
}

TEST_F(LineInDeviceViewTest, NoChannelShowsNoneAndADriverChangeRefreshes) {
  ASSERT_TRUE(mAudio.Audio().SetActiveDeviceType(0));
  TLineInDeviceView& view = Shown();
  mpDevice->mInputChannel = -1;
  mpFrame->RefreshRecursive();
  // -1 matches no entry, though two pairs are listed; "None" is the caption for that case and not
  // an entry of its own.
  EXPECT_EQ(view.ChannelMenu().SelectedIndex(), -1);
  EXPECT_EQ(Utf8(view.ChannelMenu().NoEntryText()), "None");
  ASSERT_EQ(view.ChannelMenu().EntryCount(), 2);

  mAudio.Audio().StopAudioDevice();
  // No refresh is made after the stop or the restart: the menu has to follow the audio device's
  // changes by itself.
  EXPECT_EQ(Utf8(view.ChannelMenu().NoEntryText()), "Recording device is disabled");
  EXPECT_FALSE(view.ChannelMenu().HasEntries());
  mAudio.Driver().mInputPairs = 3;
  ASSERT_TRUE(mAudio.Audio().SetActiveDeviceType(0));
  EXPECT_EQ(view.ChannelMenu().EntryCount(), 3);
  EXPECT_EQ(Utf8(view.ChannelMenu().NoEntryText()), "None");
}

TEST_F(LineInDeviceViewTest, ChoosingAPairSetsTheChannelAsOneStep) {
  ASSERT_TRUE(mAudio.Audio().SetActiveDeviceType(0));
  TLineInDeviceView& view = Shown();
  const std::string step = Gesture([&] {
    mpFrame->RefreshRecursive();
    view.ChannelMenu().SelectIndex(1);
  });
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(mpDevice->mInputChannel.Value(), 1);
}

TEST_F(LineInDeviceViewTest, MeterFollowsTheModeAndBypassAndClicksResetPeaks) {
  TLineInDeviceView& view = Shown();
  TAudioMeterView& meter = view.Meter();
  EXPECT_TRUE(meter.HasModeMenu());
  for (const auto& [mode, channels] : std::vector<std::pair<int, TAudioMeterView::TChannels>>{
           {0, TAudioMeterView::kChannelsLeft},
           {1, TAudioMeterView::kChannelsRight},
           {2, TAudioMeterView::kChannelsBoth}}) {
    mpDevice->mInputChannelMode.SetValue(mode);
    EXPECT_EQ(meter.Channels(), channels) << mode;
  }

  // Bypassed, the meter draws in style 1: its pixels change.
  mpDevice->Meters().mLevelLeft = 20000.0f;
  mpDevice->Meters().mLevelRight = 20000.0f;
  Draw();
  const auto pixelsOf = [&] {
    std::vector<TColor> pixels;
    mpFrame->RefreshRecursive();
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    const TRect rect = meter.AbsoluteRect();
    // Samples each fourth pixel along a row a quarter of the way down the meter; without a surface
    // the list stays empty.
    for (int32_t x = rect.mX; surface && x < rect.mX + rect.mWidth; x += 4)
      pixels.push_back(surface->Pixel({x, rect.mY + rect.mHeight / 4}));
    return pixels;
  };
  const std::vector<TColor> active = pixelsOf();
  mpDevice->SetIsActive(false);
  EXPECT_NE(pixelsOf(), active);
  mpDevice->SetIsActive(true);
  EXPECT_EQ(pixelsOf(), active);

  // A hold of 30000 above the level of 20000 makes the reset visible: after the click the hold is
  // back at the level.
  mpDevice->Meters().mHoldLeft = 30000.0f;
  mpDevice->Meters().mClipped = true;
  ClickCentre(meter);
  float left = 0, right = 0, holdLeft = 0, holdRight = 0;
  // Starts true, so the false checked below has to come from MeterLevels, which fills its
  // arguments by reference.
  bool clipped = true;
  mpDevice->MeterLevels(left, right, holdLeft, holdRight, clipped);
  EXPECT_EQ(holdLeft, left);
  EXPECT_FALSE(clipped);

  // A right click opens the meter's mode menu instead.
  EXPECT_TRUE(MeterTest::OpenMenusOf(*mpWindow).empty());
  const TRect rect = meter.AbsoluteRect();
  const TPoint centre{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  Mouse(centre.mX, centre.mY, kMouseRightDown, kMouseFlagRightHeld);
  Mouse(centre.mX, centre.mY, kMouseRightUp, 0);
  const std::vector<TContextMenu*> menus = MeterTest::OpenMenusOf(*mpWindow);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0]->RootLevel()->Content()->Entries().Count(), TAudioTypes::kNumMeterModes);
  menus[0]->RootLevel()->Choose(1);
  EXPECT_EQ(meter.MeterMode(), TAudioTypes::kMeter24Db);
}

TEST_F(LineInDeviceViewTest, UnderTheHostsDriverLatencyIsHiddenAndTheBodyShorter) {
  TLineInDeviceView& view = Shown();
  ASSERT_TRUE(view.LatencyPair().IsVisible());
  const int32_t fullHeight = view.BodyRack().Height();
  Screenshot("line-input");
  // The type is changed before the device is activated; the view, already shown, then hides the
  // row and loses 18 pixels of height.
  mAudio.Driver().mType = -2;
  ASSERT_TRUE(mAudio.Audio().SetActiveDeviceType(0));
  EXPECT_FALSE(view.LatencyPair().IsVisible());
  EXPECT_EQ(view.BodyRack().Height(), fullHeight - 18);
  Screenshot("line-input-plugin");
  mAudio.Driver().mType = 0;
  mAudio.Audio().StopAudioDevice();
  EXPECT_TRUE(view.LatencyPair().IsVisible());
  EXPECT_EQ(view.BodyRack().Height(), fullHeight);
}

// ---- the ReWire input

// The master's device list as the tests set it.
class TTestRewireDirectory : public TRewireDeviceDirectory {
 public:
  bool IsOpen() const override { return mOpen; }
  int32_t DeviceCount() const override { return int32_t(mNames.size()); }
  TString DeviceName(int32_t index) const override { return TString(mNames[index]); }
  // Device n has n + 1 channels, so the lists tell the devices apart: "Synth" at index 1 gives "Ch
  // 0" and "Ch 1".
  TStringList ChannelNames(int32_t device) const override {
    TStringList names;
    for (int32_t i = 0; i <= device; ++i) names.Append(VelmoraTest::Text("Ch " + std::to_string(i)));
    return names;
  }

  bool mOpen = true;
  std::vector<const char16_t*> mNames;
};

class RewireInDeviceViewTest : public DeviceEditorFixture {
 protected:
  // mDirectory is already built when this body runs, and the destructor takes the global pointer
  // away before the member goes.
  RewireInDeviceViewTest() { SetRewireDeviceDirectory(&mDirectory); }
  ~RewireInDeviceViewTest() override { SetRewireDeviceDirectory(nullptr); }

  TRewireInDeviceView& Shown(const char16_t* name) {
    mpDevice = Add<TRewireInDevice>();
    mpDevice->mDeviceName = TString(name);
    return *Show<TRewireInDeviceView>(mpDevice);
  }

  TTestRewireDirectory mDirectory;
  TRewireInDevice* mpDevice = nullptr;
};

TEST_F(RewireInDeviceViewTest, DeviceMenuStatesByTheMastersDevices) {
  struct TCase {
    const char* mState;
    bool mOpen;
    std::vector<const char16_t*> mNames;
    const char16_t* mStored;
    std::string mCaption;
    std::vector<std::string> mEntries;
    int32_t mEntry;
  };
  // "None" takes entry 0, so "Synth" at directory index 1 is entry 2. A stored name that is not
  // listed, or an empty one, gives -1. An open master has entries even without devices, because of
  // "None", while a closed one shows its caption as the sole entry.
  const std::vector<TCase> cases = {
      {"closed", false, {}, u"Synth", "No Rewire devices available",
       {"No Rewire devices available"}, -1},
      {"open, none", true, {}, u"Synth", "(N/A) Synth", {"None"}, -1},
      {"open, none stored", true, {}, u"", "None", {"None"}, -1},
      {"devices run", true, {u"Drums", u"Synth"}, u"", "Select a ReWire Device",
       {"None", "Drums", "Synth"}, -1},
      {"stored runs", true, {u"Drums", u"Synth"}, u"Synth", "Select a ReWire Device",
       {"None", "Drums", "Synth"}, 2},
  };
  for (const TCase& c : cases) {
    mDirectory.mOpen = c.mOpen;
    mDirectory.mNames = c.mNames;
    const TRewireInDeviceView& view = Shown(c.mStored);
    EXPECT_EQ(Utf8(view.DeviceMenu().NoEntryText()), c.mCaption) << c.mState;
    EXPECT_EQ(Utf8(view.DeviceMenu().Names()), c.mEntries) << c.mState;
    EXPECT_EQ(view.DeviceMenu().HasEntries(), c.mOpen) << c.mState;
    EXPECT_EQ(view.DeviceEntry(), c.mEntry) << c.mState;
    EXPECT_TRUE(view.DeviceMenu().HasSeparatorAfterFirst());
  }
}

TEST_F(RewireInDeviceViewTest, ChoosingADeviceOrNoneSetsNameAndChannel) {
  mDirectory.mNames = {u"Drums", u"Synth"};
  TRewireInDeviceView& view = Shown(u"");
  // A channel other than 0 makes the reset visible, here for choosing a device and further down,
  // with 1, for choosing none.
  mpDevice->mChannelIndex = 3;
  const std::string step = Gesture([&] {
    mpFrame->RefreshRecursive();
    view.DeviceMenu().SelectIndex(2);
  });
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(Utf8(mpDevice->mDeviceName.Value()), "Synth");
  EXPECT_EQ(mpDevice->mChannelIndex.Value(), 0);
  // The channel menu now lists the device's channels.
  EXPECT_EQ(Utf8(view.ChannelMenu().Names()), (std::vector<std::string>{"Ch 0", "Ch 1"}));
  mpDevice->mChannelIndex = 1;
  Screenshot("rewire-input");

  Gesture([&] {
    mpFrame->RefreshRecursive();
    view.DeviceMenu().SelectIndex(0);
  });
  EXPECT_EQ(Utf8(mpDevice->mDeviceName.Value()), "");
  EXPECT_EQ(mpDevice->mChannelIndex.Value(), 0);
  // After an explicit choice of none the caption reads "None" although two devices are listed,
  // unlike a fresh view on an empty name, which asks for a selection.
  EXPECT_EQ(Utf8(view.DeviceMenu().NoEntryText()), "None");
  EXPECT_FALSE(view.ChannelMenu().HasEntries());
  // The master's own list, never open here, offers nothing.
  SetRewireDeviceDirectory(nullptr);
  // The menu is rebuilt by hand after the directory is swapped, and the test's own directory is
  // put back afterwards.
  view.RefreshDeviceMenu();
  EXPECT_EQ(Utf8(view.DeviceMenu().NoEntryText()), "No Rewire devices available");
  SetRewireDeviceDirectory(&mDirectory);
}

TEST_F(RewireInDeviceViewTest, MeterFollowsTheChannelMode) {
  TRewireInDeviceView& view = Shown(u"");
  // Unlike the line input's meter, this one offers no mode menu.
  EXPECT_FALSE(view.Meter().HasModeMenu());
  mpDevice->mChannelMode.SetValue(TAudioTypes::kChannelRight);
  EXPECT_EQ(view.Meter().Channels(), TAudioMeterView::kChannelsRight);
}

}  // namespace

}  // namespace velmora
