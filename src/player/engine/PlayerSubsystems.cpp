#include "audio_io/Rewire.h"
#include "audio_io/midi/MidiSync.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerOscServer.h"
#include "player/engine/devices/AudioPluginDspDevice.h"

namespace velmora {

namespace {

// The engine's rate and block size for the ReWire master, while the engine
// is ready.
bool EngineAudioSettings(int32_t& sampleRate, int32_t& blockSize) {
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine || TPlayerEngine::IsBusyConfiguring()) {
    return false;
  }
  sampleRate = engine->SampleRate();
  blockSize = engine->BlockSize();
  return true;
}

}  // namespace

void InitPlayerSubsystems() {
  TPlayerPrefs::Create();
  TPlayerDspDeviceFactory::Create();
  RegisterAudioPluginDspDevices();
  TNoteOnOffInputHandler::Create();
  TMidiSyncAgent::Create();
  InitializeRewireSlave();
  InitializeRewireMaster();
  TJackTransport::Create();
  SetEngineAudioSettingsQuery(&EngineAudioSettings);
}

// The OSC server, stopped first, comes with the live note input.
void ShutdownPlayerSubsystems() {
  SetEngineAudioSettingsQuery(nullptr);
  TJackTransport::Destroy();
  StopOscServer();
  ShutdownRewireMaster();
  ShutdownRewireSlave();
  TMidiSyncAgent::Destroy();
  TNoteOnOffInputHandler::Destroy();
  TPlayerDspDeviceFactory::Destroy();
  TPlayerPrefs::Destroy();
}

}  // namespace velmora
