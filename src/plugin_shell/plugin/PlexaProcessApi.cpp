#include "plugin_shell/plugin/PlexaProcessApi.h"

#include "audio_io/AudioBase.h"
#include "audio_io/AudioIO.h"
#include "audio_io/midi/MidiIO.h"
#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/modulation_character/ModulationCharacterDevices.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "devices/registry/routing/RoutingDevices.h"
#include "devices/time_dynamics/TimeDynamicsDevices.h"
#include "document/nodes/DocumentNode.h"
#include "document/upgrades/UpgradeRules.h"
#include "files/ContentLibraries.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "hosting/AudioPluginHost.h"
#include "hosting/vst/VstHost.h"
#include "model/devices/DeviceModel.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentModel.h"
#include "model/song/SongModelClasses.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/engine/PlayerTrack.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerNoteColumnPool.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "player/instrument/SampleMixerDspDevice.h"

namespace velmora {

namespace {

void Nothing() {}

// The song's class table takes the instrument's classes when they are
// registered before it.
void StartSongModel() {
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
}

// The player and the audio sides of the song's instruments, columns and
// mixer devices.
void StartPlayer() {
  InitPlayerSubsystems();
  TPlayerInstrument::Register();
  TPlayerTrackNoteColumnPlayer::Register();
  TPlayerNoteColumnPool::Register();
  InstallMixerDspDevices();
}

// The built-in devices give their classes before the registry lists them.
void StartTrackDevices() {
  ProvideModulationCharacterDevices();
  ProvideCompatibilityDevices();
  ProvideRoutingDevices();
  ProvideTimeDynamicsDevices();
  RegisterTrackDeviceDocumentClasses();
}

// The key names and the classes of "KeyBindings.xml"; the rest of the GUI
// module joins with its views.
void StartGuiModule() {
  RegisterKeyBindingClasses();
  if (!TKeyboardTranslator::Instance()) {
    TKeyboardTranslator::Create();
  }
}

void EndGuiModule() { TKeyboardTranslator::Destroy(); }

void EndPlayer() {
  TPlayerTrack::SetColumnPlayerMaker(nullptr);
  TPlayerSongInstrument::SetMaker(nullptr);
  ShutdownPlayerSubsystems();
}

// File handling listens to the application's events.
void StartFileHandling() {
  if (!TApplicationState::Instance()) {
    TApplicationState::Create();
  }
  if (!TApplicationEventQueue::Instance()) {
    TApplicationEventQueue::CreateInstance();
  }
  FileHandlingModuleInit();
  ContentLibraryModuleInit();
}

void EndFileHandling() {
  ContentLibraryModuleExit();
  FileHandlingModuleExit();
  TApplicationEventQueue::DestroyInstance();
  TApplicationState::Destroy();
}

// The VST host fills the plug-in host's creator slot before the host of
// the first instance is made.
void StartPluginHosting() {
  VstHostingModuleInit();
  PluginHostingModuleInit();
}

void EndPluginHosting() {
  PluginHostingModuleExit();
  VstHostingModuleExit();
}

const TProcessApiHook kHooks[kProcessApiHookCount] = {
    {"AudioBase", &InitializeAudioBase, &ShutdownAudioBase},
    {"DocumentCore", &RegisterDocumentCoreClasses, &UnregisterDocumentCoreClasses},
    {"XmlClassesAndSockets", &Nothing, &Nothing},
    {"AudioIO", &InitializeAudioIO, &ShutdownAudioIO},
    {"MidiIO", &MidiIOModuleInit, &MidiIOModuleShutdown},
    {"GuiModule", &StartGuiModule, &EndGuiModule},
    {"DeviceModel", &RegisterDeviceModelDocumentClasses, &FinalizeDeviceModel},
    {"SongModel", &StartSongModel, &ReleaseSongModelGlobals},
    {"BaseViews", &Nothing, &Nothing},
    {"EnvelopeViews", &Nothing, &Nothing},
    {"PluginHosting", &StartPluginHosting, &EndPluginHosting},
    {"Player", &StartPlayer, &EndPlayer},
    {"TrackDevices", &StartTrackDevices, &FinalizeTrackDeviceDocumentClasses},
    {"DiskBrowser", &Nothing, &Nothing},
    {"ModulationDeviceViews", &Nothing, &Nothing},
    {"SampleEditor", &Nothing, &Nothing},
    {"InstrumentEditor", &Nothing, &Nothing},
    {"FileHandling", &StartFileHandling, &EndFileHandling},
    // The upgrade steps of the instrument, device chain, device preset,
    // modulation set and phrase documents; it has no end hook.
    {"Plexa", &RegisterDocumentUpgradeRules, nullptr},
};

TDirectory LibraryFolder(const char16_t* name) {
  TDirectory folder = TDirectory::UserDocuments();
  folder.Descend(TString(u"Velmora"));
  folder.Descend(TString(name));
  return folder;
}

}  // namespace

const TProcessApiHook* ProcessApiHooks() { return kHooks; }

void InitializeProcessApi() {
  // New songs are plug-in songs, and a new instrument starts with one
  // modulation set and one sample effect chain.
  SetPluginModeFlag(true);
  SetDefaultInstrumentPartCounts(1, 1);
  SetUserLibraryFolder(LibraryFolder(u"User Library").Path());
  SetInstalledLibrariesFolder(LibraryFolder(u"Installed Libraries").Path());
  // Plug-ins host no plug-ins of their own.
  ClearPluginHostOptionFlag();
  ShowMessage(ExpandProductMacros(TString(u"Preparing to start...")), kInfoMessage);
  TLog::Log("Plexa", "Initializing the API...");
  for (const TProcessApiHook& hook : kHooks) {
    hook.mpStart();
  }
}

void FinalizeProcessApi() {
  TLog::Log("Plexa", "Finalizing the API...");
  for (int i = kProcessApiHookCount - 1; i >= 0; --i) {
    if (kHooks[i].mpEnd) {
      kHooks[i].mpEnd();
    }
  }
  SetDefaultInstrumentPartCounts(0, 0);
  SetPluginModeFlag(false);
}

}  // namespace velmora
