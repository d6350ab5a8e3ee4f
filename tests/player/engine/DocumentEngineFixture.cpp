#include "player/engine/DocumentEngineFixture.h"

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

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
