#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "audio_io/AudioIO.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/views/ControlTestSupport.h"
#include "model/instrument/InstrumentModel.h"
#include "model/song/FakeEngine.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace MixerViewsTest {

struct TMixerViewFonts {
  ControlsTest::TScopedFonts mFonts;
};

// The mixers' views of a song in a window of the given size; an engine of
// two output pairs names the outputs. Shown views leave with the fixture.
class TMixerViewsFixture : private TMixerViewFonts, public ControlsTest::ControlsFixture {
 protected:
  static void SetUpTestSuite() {
    ControlsFixture::SetUpTestSuite();
    ++TTestPluginInstance::LiveCount();
  }
  static void TearDownTestSuite() { --TTestPluginInstance::LiveCount(); }
  TMixerViewsFixture(int32_t width, int32_t height) {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{width, height});
    mpFrame->SetSize(width, height);
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    TAudioIO::Create(false);
    mEngine.mOutputPairs = 2;
  }
  ~TMixerViewsFixture() override {
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
    mpSong = nullptr;
    TAudioIO::Instance()->Shutdown();
    TAudioIO::Destroy();
  }
  // The made view at (10, y) in the frame, painted.
  template <typename TViewType>
  TPtr<TViewType> Show(TFilterDeviceView* made, int32_t y = 10) {
    TPtr<TViewType> view(dynamic_cast<TViewType*>(made));
    view->SetPosition(10, y);
    Keep(TPtr<TView>(view.Get()));
    return view;
  }
  void Keep(const TPtr<TView>& view) {
    mpFrame->AddChild(view);
    mViews.push_back(view);
    mRig.Draw(mpWindow.Get());
  }

  TFakeEngine mEngine;
  TPtr<TVelmoraSong> mpSong;
  std::vector<TPtr<TView>> mViews;
};

}  // namespace MixerViewsTest

}  // namespace velmora
