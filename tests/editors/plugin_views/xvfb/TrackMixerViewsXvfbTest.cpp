#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio_io/AudioIO.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/plugin_views/TrackMixerDeviceViews.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/DeviceSlider.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::LastStepName;
using ViewsXvfbTest::TThemedWindowFixture;

// A song of two tracks, the master and a send; the first track's front view
// and the master's post view in a 900 x 300 window.
class TrackMixerViewsXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    mScene.emplace();
    TAudioIO::Create(false);
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfTracks(2, 2);
    mpSong->ClearUndoHistory();
    OpenThemedWindow(TSurfaceSize{900, 300}, mpSong.Get());
    mpFront = new TTrackMixerDeviceView(Mixer(0));
    mpFront->SetPosition(8, 8);
    mpFrame->AddChild(mpFront);
    mpPost = new TTrackMixerPostDeviceView(Mixer(2));
    mpPost->SetPosition(8, 150);
    mpFrame->AddChild(mpPost);
    mShotPrefix = "track-mixer-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    if (mpFront) mpFrame->RemoveChild(mpFront.Get());
    if (mpPost) mpFrame->RemoveChild(mpPost.Get());
    mpFront = nullptr;
    mpPost = nullptr;
    if (mpWindow) CloseThemedWindow();
    mpSong = nullptr;
    if (TAudioIO* audio = TAudioIO::Instance()) {
      audio->Shutdown();
      TAudioIO::Destroy();
    }
    mScene.reset();
  }
  TTrackMixerDevice* Mixer(int index) const {
    auto& track = dynamic_cast<TSequencerTrack&>(*mpSong->Track(index));
    return dynamic_cast<TTrackMixerDevice*>(track.TrackDeviceChain()->Device(0));
  }
  TPoint CentreOf(const TView& view) const { return DialogTest::CentreOf(view); }

  SkinRig::TImageFilePort mPort;
  // The device views' statics the frames need.
  std::optional<DeviceViewTest::TDeviceScene> mScene;
  TPtr<TVelmoraSong> mpSong;
  TPtr<TTrackMixerDeviceView> mpFront;
  TPtr<TTrackMixerPostDeviceView> mpPost;
};

TEST_F(TrackMixerViewsXvfbTest, ClicksMuteTheTrackSwitchMasteringAndTheGroove) {
  auto& track = dynamic_cast<TSequencerTrack&>(*mpSong->Track(0));
  Click(CentreOf(*mpFront->StateSwitch().ButtonAt(2)));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || int(track.State()) == 2; }));

  auto* master = dynamic_cast<TMasterTrackMixerDevice*>(Mixer(2));
  const bool softClipping = master->mSoftClipping.Value();
  Click(CentreOf(mpPost->MasteringSwitch(1)->Switch()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || master->mSoftClipping.Value() != softClipping; }));
  EXPECT_FALSE(LastStepName(*mpSong).empty());
  mpSong->Undo();
  EXPECT_EQ(master->mSoftClipping.Value(), softClipping);

  // The groove's sliders wake with its switch; a drag on one is one step.
  TGlobalSongData& data = *mpSong->GlobalSongData();
  data.ShuffleIsActive().SetValue(false);
  mpSong->ClearUndoHistory();
  Pump();
  Click(CentreOf(mpPost->GrooveSwitch()->OnButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || data.ShuffleIsActive().Value(); }));
  // The frame's polling pass brings the enabled state to the bars.
  mpFrame->RefreshRecursive();
  TDeviceSlider<int>& slider = *mpPost->GrooveSlider(0);
  const TRect knob = slider.Slider().KnobTrackRect();
  const int32_t y = knob.mY + knob.mHeight / 2;
  const int32_t from = knob.mX + 2;
  const int before = data.ShuffleAmounts()[0].Value();
  MoveTo(from, y);
  Pump();
  Button(1, true);
  Pump();
  ASSERT_TRUE(WaitUntil([&] { return Pump() || HasMouseCapture(); }));
  for (int step = 1; step <= 4; ++step) {
    MoveTo(from + step * 15, y);
    Pump();
  }
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || data.ShuffleAmounts()[0].Value() != before; }));
  Pump();
  EXPECT_GT(data.ShuffleAmounts()[0].Value(), before);
  EXPECT_EQ(LastStepName(*mpSong).empty(), false);
  Screenshot("front-and-master-post");
  mpSong->Undo();
  EXPECT_EQ(data.ShuffleAmounts()[0].Value(), before);
  EXPECT_TRUE(data.ShuffleIsActive().Value());
}

}  // namespace

}  // namespace velmora
