#pragma once

#include <string>

#include "document/DocumentGestures.h"
#include "document/undo/UndoChain.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/SampleChainTestSupport.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

// The modulation devices as the plug-in lists them, in a test song's set,
// with a song whose tempo the synced times follow.
class TModulationDevicesTest : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  TDocumentRoot& GestureDocument() override { return Song(); }

  // A new device of the factory for the target, inserted as the editor
  // does it.
  template <typename TDevice = TSampleModulationDevice>
  TDevice* Create(const char* typeName, int target, TSampleModulationSet* set = nullptr) {
    TSampleModulationDevice* pCreated = nullptr;
    Gesture([&] {
      pCreated = TSampleModulationSet::CreateSampleModulationDevice(
          set ? set : &Set(), VelmoraTest::Text(typeName), target);
    });
    return dynamic_cast<TDevice*>(pCreated);
  }
  void SetTempo(float beatsPerMinute) {
    mpTempoSong->GlobalSongData()->BeatsPerMin() = beatsPerMinute;
  }

  TSampleChainTestSong& Song() { return *mpSong; }
  TSampleModulationSet& Set() { return *mpSong->mpSet; }

  TSampleChainTestScope mModel;
  // Listed before the sets are made, which accept what the factory lists.
  struct TListed {
    TListed() { RegisterSampleModulationDeviceTypes(); }
  } mListed;
  TPtr<TVelmoraSong> mpTempoSong{new TVelmoraSong()};
  TPtr<TSampleChainTestSong> mpSong{new TSampleChainTestSong()};
};

}  // namespace velmora
