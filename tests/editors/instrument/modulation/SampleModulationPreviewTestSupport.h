#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/SongEngineTestSupport.h"
#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "editors/instrument/modulation/SampleModulationPreviewView.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "player/engine/PlayerEngine.h"
#include "player/instrument/ModulationGraphContext.h"

namespace velmora {

// The preview filling the window beside an editor (off screen) whose target
// it draws; the instrument has one selected set.
class SampleModulationPreviewViewTest : public KeyzonesTest {
 protected:
  SampleModulationPreviewViewTest() {
    while (Samples().ModulationSetCount() > 0) Samples().DeleteModulationSet(0);
    Samples().InsertModulationSet(0);
    Samples().SetSelectedModulationSetIndex(0);
    mpSong->ClearUndoHistory();
    mpEditor = new TSampleModulationView(mpSong.Get());
    mpPreview = new TSampleModulationPreviewView(mpSong.Get(), mpEditor.Get());
    Show(mpPreview);
  }
  TSampleModulationSet& Set() const { return *Samples().ModulationSet(0); }
  std::vector<float> Shown() const {
    const TArray<float>& values = mpPreview->ShownValues();
    return std::vector<float>(values.Data(), values.Data() + values.Size());
  }
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "modulation-screenshots", name).empty());
  }

  TPtr<TSampleModulationView> mpEditor;
  TPtr<TSampleModulationPreviewView> mpPreview;
};

// The same view over the song's engine: the Audio role runs the queries a
// block at a time and the GUI role takes the answers.
class SampleModulationPreviewEngineTest : public SampleModulationPreviewViewTest {
 protected:
  SampleModulationPreviewEngineTest() : mEngine(mpSong.Get(), 44100, 256) {
    TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
    Gesture([&] { Set().InsertDeviceForTarget(lfo.Get(), TInstrumentTypes::kVolume); });
    mEngine.Render(1);
  }
  // Blocks and GUI turns until the view has no query, at most `blocks`.
  void RunQueries(int blocks) {
    for (int i = 0; i < blocks && mpPreview->HasPendingQuery(); ++i) {
      mEngine.Render(1);
      ProcessPendingCommands();
    }
  }
  // What the graph context computes for the set's target directly.
  std::vector<float> Expected(int target) {
    std::vector<float> values(size_t(TSampleModulationPreviewView::kPointCount), 0.0f);
    TScopedThreadRole role(kThreadRoleAudio);
    bool compatibility = false;
    TPtr<TCalcSampleModulationGraphContextImpl> context =
        CreateModulationGraphContext(&mEngine.Get()->PlayerSong(), 0, 0, values.data(),
                                     int32_t(values.size()), compatibility, target);
    while (context && !context->Calculate(values.data())) {
    }
    return values;
  }

  TScopedSongEngine mEngine;
};

}  // namespace velmora
