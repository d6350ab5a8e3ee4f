/*
 * Supplies a small song, an event log and fixtures that render engine blocks on the test's own
 * thread. The engine reports its sequencing to the log through a probe, and RenderBlock takes the
 * Audio role for one call, so events and samples can be checked once it returns. The driver
 * fixture puts the audio I/O's start and shutdown around those of the engine.
 */
#include "player/engine/EngineTestSupport.h"

#include "audio_io/AudioIO.h"
#include "document/DocumentTestSupport.h"
#include "foundation/system/Log.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

namespace EngineTest {

TTestSong::TTestSong() : mpData(new TGlobalSongData()) {
  mpData->BeatsPerMin() = 120.0f;
  mpData->LinesPerBeat() = 4;
  mpData->TicksPerLine() = 12;
}

TSequenceRange TTestSong::LoopSelection() {
  if (mThrowOnLoop) {
    throw TReadableException(TString(u"A broken song."));
  }
  return mLoop;
}

std::vector<std::string> TEventLog::Only(const std::string& prefix) const {
  std::vector<std::string> events;
  for (const std::string& event : mEvents) {
    if (event.compare(0, prefix.size(), prefix) == 0) {
      events.push_back(event);
    }
  }
  return events;
}

void TLogCommand::Execute() {
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  // Without an engine the offset is logged as -2, so a command that runs after the engine is gone
  // still leaves its entry.
  mLog.Add(mText + " @" + std::to_string(engine ? engine->SubChunkOffset() : -2));
}

void TEngineFixture::SetUp() {
  // Nothing waits for an Audio-role thread that the tests don't start.
  TThreadCommunicator::Instance()->SetWaitLimits(10000, 0);
  InitPlayerSubsystems();
  // The audio thread alone, as the plug-in sets it before it builds an engine.
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
  mpSong = new TTestSong();
  mpEngine = TPlayerEngine::Create(mpSong.Get(), true);
  mpEngine->SetSequencerProbe(&mLog);
  mpEngine->SetBlockSize(512);
}

void TEngineFixture::TearDown() {
  mpEngine->SetSequencerProbe(nullptr);
  TPlayerEngine::Destroy();
  mpEngine = nullptr;
  DrainAudioRole();
  VelmoraTest::ProcessCommands();
  ShutdownPlayerSubsystems();
  mpSong.Reset();
}

void TEngineFixture::RenderBlock(int32_t frames, int32_t pairs) {
  // Filled with 1, so that samples the engine leaves unwritten stand out from silence.
  mOutput.assign(size_t(2 * pairs * frames), 1.0f);
  std::vector<float*> left, right;
  for (int32_t pair = 0; pair < pairs; ++pair) {
    // Channels lie one after another: at 512 frames, pair 1 has its left channel at 1024 and its
    // right at 1536.
    left.push_back(&mOutput[size_t(2 * pair * frames)]);
    right.push_back(&mOutput[size_t((2 * pair + 1) * frames)]);
  }
  TScopedThreadRole role(kThreadRoleAudio);
  mpEngine->Process({}, {}, {left.data(), pairs}, {right.data(), pairs}, frames, nullptr);
}

void TEngineFixture::DrainAudioRole() {
  TScopedThreadRole role(kThreadRoleAudio);
  TThreadCommunicator::Instance()->ProcessCommands();
}

void TDriverFixture::SetUp() {
  SetAudioLayerMode(4);
  TAudioIO::Create(false);
  TPluginHostSlaveDriver& host = *TAudioIO::Instance()->PluginHostSlaveDriver();
  host.SetSampleRate(44100);
  host.SetBlockSize(512);
  host.SetNumOutputPairs(2);
  TAudioIO::Instance()->StartAudioDevice(kStartPluginHost);
  // The engine comes last, once the device has started, and TearDown removes it before the audio
  // I/O shuts down.
  TEngineFixture::SetUp();
}

void TDriverFixture::TearDown() {
  TEngineFixture::TearDown();
  TAudioIO::Instance()->Shutdown();
  TAudioIO::Destroy();
}

std::string LogText() {
  TLog* log = TLog::Instance();
  return log ? VelmoraTest::ReadFileText(VelmoraTest::Utf8(log->FileName())) : std::string();
}

}  // namespace EngineTest

}  // namespace velmora
