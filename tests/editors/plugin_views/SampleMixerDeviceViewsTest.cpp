/*
 * Tests the two views of a sample chain's mixer: the front one with name, routing, panning and
 * volume, and the post stage with fader and meter. Chain makes a new song and returns its first
 * chain; a test then shows a view on that chain's mixer device and compares the controls with the
 * model. Edits run inside Gesture, whose result is non-empty when they left an undo step. The last
 * test goes through the installed factory and a whole chain view instead of making the views
 * directly.
 */
#include "editors/plugin_views/SampleMixerDeviceViews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_io/AudioIO.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/plugin_views/MixerViewsTestSupport.h"
#include "editors/plugin_views/PluginViewsModule.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "editors/plugin_views/MixerVolumeSlider.h"
#include "editors/small_views/MixerVolumeMeter.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/FakeEngine.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Gesture;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// A song's instrument with one sample chain, its mixer's views in a
// 700 x 300 window.
class SampleMixerDeviceViewsTest : public MixerViewsTest::TMixerViewsFixture {
 protected:
  SampleMixerDeviceViewsTest() : TMixerViewsFixture(700, 300) {}
  // The first chain of a new song made with or without track routing.
  TSampleFilterDeviceChain* Chain(bool trackRouting) {
    // Each call replaces the song, so a chain from an earlier call belongs to the song before it
    // and should not be used further.
    mpSong = new TVelmoraSong(trackRouting ? TVelmoraSong::kTrackRouting : 0);
    mpSong->SetNumberOfInstruments(1);
    // Casting to a reference throws if the instrument is of another class, so a wrong model ends
    // the test at once.
    TInstrumentSampleGenerator& samples =
        dynamic_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).SampleGenerator();
    if (samples.DeviceChainCount() == 0) samples.InsertDeviceChain(0);
    // Keeps the setup out of the history, so that a later Undo meets only the test's own steps.
    mpSong->ClearUndoHistory();
    return samples.SampleDeviceChain(0);
  }
};

// The chain stores -1 for the track and counts output pairs from 0. With track routing the menu
// has an extra first entry, so a pair's entry is its stored number plus one; without it the two
// are equal, and -1 is shown as entry 0.
TEST_F(SampleMixerDeviceViewsTest, RoutingEntriesFollowTheSongsTrackRouting) {
  struct TCase {
    bool mTrackRouting;
    std::vector<std::string> mEntries;
    bool mSeparator;
    int mEntryOfTrack;
    int mFirstOutputStores;
  };
  const TCase cases[] = {{true, {"Track", "Output 1 + 2", "Output 3 + 4"}, true, 0, 0},
                         {false, {"Output 1 + 2", "Output 3 + 4"}, false, 0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mTrackRouting);
    TSampleFilterDeviceChain* chain = Chain(c.mTrackRouting);
    ASSERT_NE(chain->MixerDevice(), nullptr);
    // The selections below start from this value, the routing of a new chain.
    ASSERT_EQ(chain->RoutingIndex(), -1);
    const TPtr<TSampleMixerDeviceView> view =
        Show<TSampleMixerDeviceView>(NewSampleMixerDeviceView(chain->MixerDevice()), 10);
    TPopUpMenu& popup = view->RoutingPopup();
    std::vector<std::string> entries;
    for (const TString& name : popup.Names()) entries.push_back(Utf8(name));
    EXPECT_EQ(entries, c.mEntries);
    EXPECT_EQ(popup.HasSeparatorAfterFirst(), c.mSeparator);
    // Into the track: "Track", or the first output where none is offered.
    EXPECT_EQ(popup.SelectedIndex(), c.mEntryOfTrack);
    // Each choice is one step; the first output stores 0.
    const int firstOutput = c.mTrackRouting ? 1 : 0;
    // The second output is chosen first. Without track routing the menu already stands on the
    // first output, so choosing that one straight away would not move the selection. Entry 2 with
    // track routing, or entry 1 without, both store 1.
    EXPECT_FALSE(Gesture(*mpSong, [&] { popup.SelectIndex(firstOutput + 1); }).empty());
    EXPECT_EQ(chain->RoutingIndex(), 1);
    EXPECT_FALSE(Gesture(*mpSong, [&] { popup.SelectIndex(firstOutput); }).empty());
    EXPECT_EQ(chain->RoutingIndex(), c.mFirstOutputStores);
    EXPECT_EQ(popup.SelectedIndex(), firstOutput);
    // Takes back the last choice only: the routing returns from 0 to 1 and not to the initial -1.
    mpSong->Undo();
    EXPECT_EQ(chain->RoutingIndex(), 1);
  }
}

TEST_F(SampleMixerDeviceViewsTest, AnAudioDeviceChangeRenamesTheOutputs) {
  TSampleFilterDeviceChain* chain = Chain(true);
  const TPtr<TSampleMixerDeviceView> view =
      Show<TSampleMixerDeviceView>(NewSampleMixerDeviceView(chain->MixerDevice()), 10);
  EXPECT_EQ(view->RoutingPopup().EntryCount(), 3);
  // Changing the fake engine's count tells the view nothing; the menu is rebuilt on the device
  // change notice that follows.
  mEngine.mOutputPairs = 3;
  TAudioIO::Instance()->DeviceChangeObservable().NotifyAfterChange();
  // "Track" and three pairs make four entries. The third pair holds channels 5 and 6.
  ASSERT_EQ(view->RoutingPopup().EntryCount(), 4);
  EXPECT_EQ(Utf8(view->RoutingPopup().Names()[3]), "Output 5 + 6");
}

TEST_F(SampleMixerDeviceViewsTest, TheFrontShowsNameRoutingPanningAndVolume) {
  TSampleFilterDeviceChain* chain = Chain(true);
  chain->SetName(Text("Dry"));
  TSampleMixerDevice* mixer = chain->MixerDevice();
  const TPtr<TSampleMixerDeviceView> view =
      Show<TSampleMixerDeviceView>(NewSampleMixerDeviceView(mixer), 10);
  EXPECT_EQ(view->OwnerChain(), chain);
  EXPECT_FALSE(view->HasFrameControls());
  EXPECT_FALSE(view->CanMinimize());
  // The device's own display name is empty here; the name field shows the chain's name.
  EXPECT_EQ(Utf8(view->DeviceDisplayName()), "");
  EXPECT_EQ(Utf8(view->NameField().Text()), "Dry");
  // The sliders must hold the mixer's own parameter objects, not others with equal values.
  EXPECT_EQ(view->PanningSlider().Parameter(), mixer->mpPanning.Get());
  EXPECT_EQ(view->VolumeSlider().Parameter(), mixer->mpVolume.Get());
  // The rows stack inside the frame, below its top strip.
  const TRect frame = view->AbsoluteRect();
  // The casts give the three rows one common type, which the braced list needs.
  for (const TView* row : {static_cast<const TView*>(&view->NameField()),
                           static_cast<const TView*>(&view->RoutingPopup()),
                           static_cast<const TView*>(&view->VolumeSlider())}) {
    const TRect rect = row->AbsoluteRect();
    // The first 26 pixels of the frame's height are kept free of rows; the right and lower edges
    // are checked as well.
    EXPECT_GE(rect.mY, frame.mY + 26);
    EXPECT_LE(rect.mX + rect.mWidth, frame.mX + view->Width());
    EXPECT_LE(rect.mY + rect.mHeight, frame.mY + view->Height());
  }
  // A typed name is one step, cut to 27 characters.
  const std::string step = Gesture(*mpSong, [&] {
    // Begin, set and end run as one gesture, so a single Undo brings "Dry" back.
    view->NameField().BeginEditing();
    view->NameField().SetText(Text("A chain name longer than twenty-seven"));
    view->NameField().EndEditing();
  });
  EXPECT_FALSE(step.empty());
  // "A chain name longer than " has 25 characters with its last blank, which leaves room for two
  // more.
  EXPECT_EQ(Utf8(chain->Name()), "A chain name longer than tw");
  mpSong->Undo();
  EXPECT_EQ(Utf8(chain->Name()), "Dry");
  // The picture is a by-product: without a surface it is skipped and the test still passes.
  if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
    ViewTest::WriteScreenshot(*surface, "sample-mixer-screenshots", "front");
  }
}

TEST_F(SampleMixerDeviceViewsTest, ThePostStageShowsFaderMeterAndFields) {
  TSampleFilterDeviceChain* chain = Chain(true);
  TSampleMixerDevice* mixer = chain->MixerDevice();
  const TPtr<TSampleMixerPostDeviceView> view =
      Show<TSampleMixerPostDeviceView>(NewSampleMixerPostDeviceView(mixer), 10);
  EXPECT_FALSE(view->HasFrameControls());
  // A click on the post stage does not select it as a click on a device would.
  EXPECT_FALSE(view->SelectsOnClickAt(TPoint{}, 0));
  EXPECT_EQ(view->Fader().Size(), (TSurfaceSize{40, 68}));
  EXPECT_EQ(view->Meter().Size(), (TSurfaceSize{24, 68}));
  // The meter stands right of the fader, both inside the frame.
  const TRect fader = view->Fader().AbsoluteRect();
  const TRect meter = view->Meter().AbsoluteRect();
  // The meter may touch the fader but not overlap it: its left edge must be at or past the first
  // column after the fader.
  EXPECT_GE(meter.mX, fader.mX + fader.mWidth);
  EXPECT_LE(meter.mX + meter.mWidth, view->AbsoluteRect().mX + view->Width());
  // The views answer for sample mixers only.
  EXPECT_EQ(NewSampleMixerPostDeviceView(nullptr), nullptr);
  if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
    ViewTest::WriteScreenshot(*surface, "sample-mixer-screenshots", "post");
  }
}

TEST_F(SampleMixerDeviceViewsTest, TheInstalledFactoryShowsSampleMixersFrontAndBack) {
  const DeviceViewTest::TScopedViewFactory factory;
  // Has to run before the factory instance is fetched below, since the test is about the factory
  // it installs.
  InstallPluginDeviceViews();
  TSampleFilterDeviceChain* chain = Chain(true);
  const TFilterDeviceViewFactory& views = *TFilterDeviceViewFactory::Instance();
  const TPtr<TFilterDeviceView> front(views.CreateView(chain->MixerDevice()));
  EXPECT_NE(dynamic_cast<TSampleMixerDeviceView*>(front.Get()), nullptr);
  const TPtr<TFilterDeviceView> post(views.CreateMixerView(chain->MixerDevice()));
  EXPECT_NE(dynamic_cast<TSampleMixerPostDeviceView*>(post.Get()), nullptr);
  // Other fixed mixers get no post view of this kind.
  const TPtr<TFilterDevice> other(new DeviceViewTest::TKindsTestDevice({}));
  // The factory makes a post view by the device's class: any device that is not a sample mixer,
  // such as this test device, gets null.
  EXPECT_EQ(views.CreateMixerView(other.Get()), nullptr);

  // A chain view shows the mixer first and its post stage after the last
  // device.
  const TPtr<DeviceViewTest::TKindsTestDevice> effect(new DeviceViewTest::TKindsTestDevice({}));
  // The mixer holds index 0, so the effect goes in right behind it.
  chain->InsertDevice(effect.Get(), 1);
  const TPtr<TFilterDeviceChainView> chainView(new TFilterDeviceChainView(chain));
  chainView->SetPosition(0, 0);
  chainView->SetSize(700, 200);
  Keep(TPtr<TView>(chainView.Get()));
  const TFilterDeviceChainContentView& content = *chainView->Content();
  // The mixer and the effect. The post stage is not part of this list and is fetched through
  // PostView.
  ASSERT_EQ(content.DeviceViews().Count(), 2);
  EXPECT_NE(dynamic_cast<TSampleMixerDeviceView*>(content.DeviceViews()[0].Get()), nullptr);
  TFilterDeviceView* postView = content.PostView();
  ASSERT_NE(dynamic_cast<TSampleMixerPostDeviceView*>(postView), nullptr);
  const TRect last = content.DeviceViews()[1]->AbsoluteRect();
  // Compared with the last device's right edge, so the post stage must come after the whole row.
  EXPECT_GE(postView->AbsoluteRect().mX, last.mX + last.mWidth);
  if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
    ViewTest::WriteScreenshot(*surface, "sample-mixer-screenshots", "chain");
  }
  // Sets the global GUI services back to an empty value at the end, so the tests that follow don't
  // meet those in use here.
  SetPluginEditorGuiServices({});
}

}  // namespace

}  // namespace velmora
