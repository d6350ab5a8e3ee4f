#pragma once

#include "model/song/SongTestSupport.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

// A song document of two tracks, the master and a send, played by an
// engine with the audio thread alone; the test thread edits in the GUI
// role and drains the Audio role. PrepareDocument runs before the engine
// is built.
// Slots of one 16-line pattern each at 120 BPM, 4 lines per beat, 12 ticks
// per line in 4/4: a bar per slot.
void MakeSongOfOneBarSlots(TVelmoraSong& song, int32_t slots);

class TDocumentEngineFixture : public TSongModelSuite {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual void PrepareDocument() {}
  // The plug-in's engine unless a suite plays the song on its own.
  virtual bool PluginMode() const { return true; }
  void DrainAudioRole();

  TPtr<TVelmoraSong> mpDocument;
  TPlayerEngine* mpEngine = nullptr;
};

}  // namespace velmora
