#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "SampleEditorTestSupport.h"
#include "editors/SongEngineTestSupport.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ViewTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace WaveViewTest {

// A theme whose colours tell the parts apart.
inline void SetWaveTheme(TSkinColors& colors) {
  colors.MainColor(TSkinColors::kMainBack) = TColor(20, 24, 28);
  colors.MainColor(TSkinColors::kMainFont) = TColor(200, 210, 220);
  colors.MainColor(TSkinColors::kBodyBack) = TColor(100, 120, 140);
  colors.MainColor(TSkinColors::kSelectionBack) = TColor(40, 90, 160);
  colors.MainColor(TSkinColors::kSelectionFont) = TColor(250, 240, 60);
  colors.MainColor(TSkinColors::kStandBySelectionBack) = TColor(60, 70, 80);
  colors.MainColor(TSkinColors::kStandBySelectionFont) = TColor(230, 150, 40);
  colors.AutomationColor(TSkinColors::kAutomationMarkerPlay) = TColor(255, 40, 200);
  colors.AutomationColor(TSkinColors::kAutomationMarkerPair) = TColor(60, 220, 90);
  colors.AutomationColor(TSkinColors::kAutomationMarkerDiamond) = TColor(240, 200, 30);
}

// Play positions the test sets, handed out as the engine would.
struct TPositionFeed {
  std::vector<TSamplePlayPosition> mPositions;
  int mReads = 0;
  static int Read(void* owner, int /*instrument*/, int /*sample*/, TSamplePlayPosition* positions,
                  int capacity) {
    auto* feed = static_cast<TPositionFeed*>(owner);
    ++feed->mReads;
    const int count = std::min(int(feed->mPositions.size()), capacity);
    for (int i = 0; i < count; ++i) positions[i] = feed->mPositions[i];
    return count;
  }
};

// A key pressed and released in a window of the rig; the press may close
// the window, which lives until the release is sent.
inline void TypeInto(TWindow* window, const TKeyboardKey& key) {
  const TPtr<TWindow> keep(window);
  ViewTest::TViewRig::Send(new TKeyboardEvent(key, 0, false, window));
  ViewTest::TViewRig::Send(new TKeyboardEvent(key, 1, false, window));
}

// The rig's instance has no player preferences of its own: they live as
// long as the engine when missing.
struct TEnginePlayerPrefs {
  TEnginePlayerPrefs() : mOwn(!TPlayerPrefs::Instance()) {
    if (mOwn) TPlayerPrefs::Create(false);
  }
  ~TEnginePlayerPrefs() {
    if (mOwn) TPlayerPrefs::Destroy();
  }
  bool mOwn;
};

// The song's engine at 44100 Hz in blocks of 256 frames.
class TTestEngine : private TEnginePlayerPrefs, public TScopedSongEngine {
 public:
  static constexpr int kBlock = 256;

  explicit TTestEngine(TVelmoraSong* song, int inputs = 0) : TScopedSongEngine(song, 44100, kBlock, inputs) {}
  TPlayerEngine& Engine() const { return *Get(); }
  TPlayerSong& Song() const { return Get()->PlayerSong(); }
  void Blocks(int count) { Render(count); }
};

}  // namespace WaveViewTest

// A song with a sample editor and a 640 x 240 view window whose frame
// holds the waveform view at (20, 20), 600 x 200, in a theme of distinct
// colours.
class SampleWaveViewTest : public SampleEditorTest {
 protected:
  static constexpr int kX = 20;
  static constexpr int kY = 20;
  static constexpr int kW = 600;
  static constexpr int kH = 200;

  SampleWaveViewTest() : mSkin(ViewsTest::TSkinTextures::kDefault, &WaveViewTest::SetWaveTheme) {
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{640, 240});
    mpFrame = mRig.FrameIn(*mpWindow);
    mRig.TakeViewLog();
  }
  // The program's document environment runs the system: the rig's own
  // instance must neither start nor stop it.
  static void SetUpTestSuite() {
    SampleEditorTest::SetUpTestSuite();
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
  ~SampleWaveViewTest() override {
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = nullptr;
    ReleaseMouseCapture(0, 0, 0);
    TGuiEventTarget::SetClock(nullptr);
  }

  // The view over the selected sample, placed and sized; its play
  // positions come from the test's feed unless it reads the engine's.
  TSampleWaveView& MakeView(int width = kW, int height = kH, bool feed = true) {
    return PlaceView(new TSampleWaveView(mpSong.Get()), width, height, feed);
  }
  // The same for a view the test made, in place of the one it had.
  TSampleWaveView& PlaceView(TSampleWaveView* view, int width, int height, bool feed) {
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = view;
    mpView->SetPosition(kX, kY);
    mpView->SetSize(width, height);
    mpFrame->AddChild(mpView);
    if (feed) mpView->SetPlayPositionSource(&WaveViewTest::TPositionFeed::Read, &mFeed);
    return *mpView;
  }
  TSampleWaveView& View() const { return *mpView; }
  // A selected sample swinging between +value and -value from frame to
  // frame, whose overview reports it as an edit of the data does.
  TSample& AddWave(int frames, int channels, float value) {
    TSample& sample = AddSample(frames, channels, 16, 44100,
                                [value](int, int i) { return i % 2 ? -value : value; });
    sample.UpdateOverviewRange(0, frames);
    return sample;
  }
  TSampleEditorPrefs& Prefs() const { return *TSampleEditorPrefs::Instance(); }

  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  TColor At(int x, int y) { return Draw()->Pixel(TPoint{x, y}); }
  // What `change` invalidates alone, in window coordinates.
  template <typename TChange>
  std::vector<TRect> DirtyAfter(TChange change) {
    Draw();
    EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
    change();
    std::vector<TRect> rects;
    for (const TRect& rect : mpFrame->DirtyRects()) rects.push_back(rect);
    return rects;
  }
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "sample-wave-screenshots", name).empty());
  }

  ControlsTest::TScopedFonts mFonts;
  ViewsTest::TViewsRig mRig;
  SkinRig::TImageFilePort mPort;
  ViewsTest::TScopedSkin mSkin;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TSampleWaveView> mpView;
  WaveViewTest::TPositionFeed mFeed;
};

// The sample editor filling a window of the headless rig.
class SampleEditorViewTest : public SampleWaveViewTest {
 protected:
  ~SampleEditorViewTest() override {
    if (mpEditor) mpFrame->RemoveChild(mpEditor.Get());
  }
  TSampleEditorView& Editor(int width = 800, int height = 400) {
    if (!mpEditor) {
      mpEditor = new TSampleEditorView(mpSong.Get());
      mpFrame->AddChild(mpEditor);
    }
    mpWindow->Impl()->SetClientSize(TSurfaceSize{width, height});
    mpEditor->SetPosition(0, 0);
    mpEditor->SetSize(width, height);
    return *mpEditor;
  }
  // Two seconds of decaying bursts, a different tone on each channel.
  TSample& StereoBursts() {
    TSample& sample = AddSample(88200, 2, 16, 44100, [](int c, int i) {
      const double envelope = std::exp(-(i % 22050) / 6000.0);
      return float(20000.0 * envelope * std::sin(i * (c ? 0.031 : 0.023)));
    });
    sample.UpdateOverviewRange(0, 88200);
    Prefs().mUpperRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerOffsetEffect);
    Prefs().mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerBeats);
    return sample;
  }
  static void Slice(TSample& sample) {
    for (const unsigned frame : {0u, 11025u, 22050u, 44100u, 66150u}) {
      sample.SliceMarkers().AddMarker(new TSampleSliceMarker(frame), false);
    }
  }

  TPtr<TSampleEditorView> mpEditor;
};

}  // namespace velmora
