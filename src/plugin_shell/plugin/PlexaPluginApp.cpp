#include "plugin_shell/plugin/PlexaPluginApp.h"

#include "audio_io/AudioIO.h"
#include "audio_io/midi/MidiIO.h"
#include "scripting/ScriptingToolApplication.h"

namespace velmora {

void TPlexaApp::OnIdle() {
  if (TAudioIO* pAudio = TAudioIO::Instance()) {
    pAudio->Idle();
  }
  if (TMidiIO* pMidi = TMidiIO::Instance()) {
    pMidi->Idle();
  }
}

TPlexaPluginApp::TPlexaPluginApp() {
  SetHostedMode();
  if (!TScriptingToolApplication::Instance()) {
    TScriptingToolApplication::Create(false);
    mOwnsScriptingTools = true;
  }
  SetInitialized(true);
}

TPlexaPluginApp::~TPlexaPluginApp() {
  SetDocument(nullptr);
  if (mOwnsScriptingTools) {
    TScriptingToolApplication::Destroy();
  }
}

}  // namespace velmora
