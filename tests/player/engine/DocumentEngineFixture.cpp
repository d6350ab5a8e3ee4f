/*
 * Builds a song document and the engine that plays it for each test. SetUp sizes the document and
 * lets the suite prepare it before the engine exists, then runs what was posted to the Audio role.
 * TearDown destroys the engine first, runs what is still queued and releases the document last.
 */
#include "player/engine/DocumentEngineFixture.h"

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"

namespace velmora {

void MakeSongOfOneBarSlots(TVelmoraSong& song, int32_t slots) {
  TGlobalSongData& data = *song.GlobalSongData();
  data.BeatsPerMin() = 120.0f;
  data.LinesPerBeat() = 4;
  data.TicksPerLine() = 12;
  data.SignatureNumerator() = 4;
  data.SignatureDenominator() = 4;
  TPatternSequence& sequence = *song.PatternSequence();
  sequence.SetSongLength(slots);
  for (int32_t slot = 0; slot < slots; ++slot) {
    // Slot n plays pattern n, so editing one pattern changes one bar. Its 16 lines at 4 per beat
    // make 4 beats, or 2 seconds at 120 BPM.
    sequence.SetPatternAt(slot, slot, false);
    song.PatternPool()->SetNumberOfLines(slot, 16);
  }
}

void TDocumentEngineFixture::SetUp() {
  TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
  InitPlayerSubsystems();
  // The audio thread alone, as the plug-in sets it before it builds an engine.
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
  mpDocument = new TVelmoraSong();
  mpDocument->SetNumberOfTracks(2, 2);
  PrepareDocument();
  mpEngine = TPlayerEngine::Create(new TVelmoraEngineSong(mpDocument.Get()), PluginMode());
  mpEngine->SetNumOutputs(2);
  DrainAudioRole();
}

void TDocumentEngineFixture::TearDown() {
  TPlayerEngine::Destroy();
  DrainAudioRole();
  VelmoraTest::ProcessCommands();
  ShutdownPlayerSubsystems();
  mpDocument.Reset();
}

void TDocumentEngineFixture::DrainAudioRole() {
  TScopedThreadRole role(kThreadRoleAudio);
  TThreadCommunicator::Instance()->ProcessCommands();
}

}  // namespace velmora
