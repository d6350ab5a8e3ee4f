#include "plugin_shell/plugin/PlexaProcessApi.h"

#include "audio_io/AudioBase.h"
#include "audio_io/AudioIO.h"
#include "audio_io/midi/MidiIO.h"
#include "devices/compatibility/CompatibilityDevices.h"
#include "devices/modulation_character/ModulationCharacterDevices.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "devices/registry/routing/RoutingDevices.h"
#include "devices/time_dynamics/TimeDynamicsDevices.h"
#include "document/interchange/InterchangeModule.h"
#include "document/nodes/DocumentNode.h"
#include "document/upgrades/UpgradeRules.h"
#include "editors/browser/DiskBrowserModule.h"
#include "editors/device_chain/DeviceViewsModule.h"
#include "editors/device_editors/DeviceEditorsModule.h"
#include "editors/instrument/InstrumentEditorModule.h"
#include "editors/instrument/modulation/ModulationDeviceViewsModule.h"
#include "editors/phrase/AutomationStateView.h"
#include "editors/phrase/InstrumentPhraseEditorPreview.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/plugin_views/CommentsDialogs.h"
#include "editors/plugin_views/ImportDialogWindows.h"
#include "editors/plugin_views/PluginViewsModule.h"
#include "editors/sample/SampleEditorModule.h"
#include "files/ContentLibraries.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemGlobals.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/TextField.h"
#include "gui/widgets/Widgets.h"
#include "hosting/AudioPluginHost.h"
#include "hosting/bridge/RemoteAudioPlugin.h"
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
#include "plugin_shell/framework/GuiModule.h"
#include "plugin_shell/plugin/PlexaPluginGui.h"
#include "plugin_shell/plugin/PlexaPrefs.h"
#include "plugin_shell/plugin/PlexaSkin.h"
#include "plugin_shell/plugin/PlexaSkinModule.h"

namespace velmora {

namespace {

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

// The base views' classes and preferences, the theme and the skin, then
// the way theme files reach them; last the widgets the dialogs make. The
// editor sits in the host's window: its fields edit in windows of their
// own.
void StartBaseViews() {
  BaseViewsModuleInit();
  EnableTextFieldWindows();
  PlexaSkinModuleInit();
  StartWidgets();
}

void EndBaseViews() {
  StopWidgets();
  PlexaSkinModuleExit();
  EnableTextFieldWindows(false);
  BaseViewsModuleExit();
}

// The instrument editor holds the phrase editor.
void StartInstrumentEditor() {
  InstrumentEditorModuleInit();
  TPatternEditorPrefs::Create();
  TInstancePhrasePreview::Create();
  // The parameter views' automation indicators.
  TAutomationStateView::RegisterCreator();
}

void EndInstrumentEditor() {
  TInstancePhrasePreview::Destroy();
  TPatternEditorPrefs::Destroy();
  InstrumentEditorModuleExit();
}

// The documents' upgrade steps, then the preferences' own.
void StartPlexa() {
  RegisterDocumentUpgradeRules();
  TPlexaPrefs::RegisterUpgradeStep();
}

void EndPlayer() {
  TPlayerTrack::SetColumnPlayerMaker(nullptr);
  TPlayerSongInstrument::SetMaker(nullptr);
  ShutdownPlayerSubsystems();
}

// File handling listens to the application's events (the GUI module made
// their queue).
void StartFileHandling() {
  if (!TApplicationState::Instance()) {
    TApplicationState::Create();
  }
  FileHandlingModuleInit();
  ContentLibraryModuleInit();
}

void EndFileHandling() {
  ContentLibraryModuleExit();
  FileHandlingModuleExit();
  TApplicationState::Destroy();
}

// The VST host and the bridge fill the plug-in host's creator slots before
// the host of the first instance is made.
void StartPluginHosting() {
  VstHostingModuleInit();
  BridgeHostingModuleInit();
  PluginHostingModuleInit();
}

void EndPluginHosting() {
  PluginHostingModuleExit();
  BridgeHostingModuleExit();
  VstHostingModuleExit();
}

// The device editors join the view class table the GUI module filled; the
// plug-in views give the factory its plug-in probe.
void StartDeviceViews() {
  DeviceViewsModuleInit();
  InstallDeviceEditorViews();
  InstallPluginDeviceViews();
}

const TProcessApiHook kHooks[kProcessApiHookCount] = {
    {"AudioBase", &InitializeAudioBase, &ShutdownAudioBase},
    {"DocumentCore", &RegisterDocumentCoreClasses, &UnregisterDocumentCoreClasses},
    {"XmlClassesAndSockets", &RegisterFinalCutXmlClasses, &UnregisterFinalCutXmlClassesAndSockets},
    {"AudioIO", &InitializeAudioIO, &ShutdownAudioIO},
    {"MidiIO", &MidiIOModuleInit, &MidiIOModuleShutdown},
    {"GuiModule", &GuiModuleInitialize, &GuiModuleFinalize},
    {"DeviceModel", &RegisterDeviceModelDocumentClasses, &FinalizeDeviceModel},
    {"SongModel", &StartSongModel, &ReleaseSongModelGlobals},
    {"BaseViews", &StartBaseViews, &EndBaseViews},
    {"DeviceViews", &StartDeviceViews, &DeviceViewsModuleExit},
    {"PluginHosting", &StartPluginHosting, &EndPluginHosting},
    {"Player", &StartPlayer, &EndPlayer},
    {"TrackDevices", &StartTrackDevices, &FinalizeTrackDeviceDocumentClasses},
    {"DiskBrowser", &DiskBrowserModuleInit, &DiskBrowserModuleExit},
    {"ModulationDeviceViews", &ModulationDeviceViewsModuleInit, &ModulationDeviceViewsModuleExit},
    {"SampleEditor", &InitializeSampleEditor, &FinalizeSampleEditor},
    {"InstrumentEditor", &StartInstrumentEditor, &EndInstrumentEditor},
    {"FileHandling", &StartFileHandling, &EndFileHandling},
    // The upgrade steps of the instrument, device chain, device preset,
    // modulation set and phrase documents and of the preferences; it has no
    // end hook.
    {"Plexa", &StartPlexa, nullptr},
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
  // Dialogs take the system's frame; the preferences look of the plug-in;
  // named clipboard slots exchange plain text; the plug-in's own theme files. Every instance's skin is the
  // plug-in's flat one.
  SetSkinFactory(&CreatePlexaSkin);
  InstallPlexaViewsHost(true);
  InstallCommentDialogs(true);
  InstallImportDialogWindows(true);
  TWindow::EnableSystemDialogFrames();
  SetStartupOptionFlag(1);
  DisablePrivateClipboardFormat();
  SetThemeFileWildcard(u"*.xvmc");
  // A new instrument starts with one modulation set and one sample effect
  // chain.
  SetDefaultInstrumentPartCounts(1, 1);
  SetUserLibraryFolder(LibraryFolder(u"User Library").Path());
  SetInstalledLibrariesFolder(LibraryFolder(u"Installed Libraries").Path());
  // New songs are plug-in songs, and plug-ins host no plug-ins of their own.
  SetPluginModeFlag(true);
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
  InstallPlexaViewsHost(false);
  InstallCommentDialogs(false);
  InstallImportDialogWindows(false);
  SetSkinFactory(nullptr);
}

}  // namespace velmora
