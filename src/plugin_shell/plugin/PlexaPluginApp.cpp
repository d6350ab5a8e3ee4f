#include "plugin_shell/plugin/PlexaPluginApp.h"

#include "audio_io/AudioIO.h"
#include "audio_io/midi/MidiIO.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "model/instrument/InstrumentModel.h"
#include "player/engine/PlayerEngine.h"
#include "plugin_shell/plugin/PlexaPrefs.h"

namespace velmora {

void TPlexaApp::OnIdle() {
  if (TAudioIO* pAudio = TAudioIO::Instance()) {
    pAudio->Idle();
  }
  if (TMidiIO* pMidi = TMidiIO::Instance()) {
    pMidi->Idle();
  }
}

void TPlexaApp::CreatePreferences() {
  ShowMessage(ExpandProductMacros(TString(u"Loading the preferences...")), kInfoMessage);
  TPlexaPrefs::Create();
}

TPlexaPluginApp::TPlexaPluginApp() {
  SetHostedMode();
  // One function for every instance: it finds the faulting thread's own.
  SetUnhandledExceptionReporter(&TApplication::ReportFatalException);
  TStringList arguments;
  arguments.Append(ModuleFileName(true));
  InitializeApplication(arguments);
  mpSystemEvents = TSystemEventRelay::ForThisSystem();
}

bool TPlexaPluginApp::Initialize(const TStringList& arguments) {
  if (!TPlexaApp::Initialize(arguments)) {
    return false;
  }
  // Before the document makes its instrument's modulation sets.
  RegisterSampleModulationDeviceTypes();
  // The built-in devices, with the track device factory.
  if (TVelmoraTrackDspsFactory* pDevices = TVelmoraTrackDspsFactory::Instance()) {
    pDevices->RegisterDevices();
  }
  return true;
}

TPlexaPluginApp::~TPlexaPluginApp() {
  mpSystemEvents.reset();
  SetDocument(nullptr);
  // Until a GUI frame saves them on its end.
  TPlexaPrefs::Release();
}

}  // namespace velmora
