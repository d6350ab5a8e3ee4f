#include "plugin_shell/plugin/PlexaPluginApp.h"

#include <atomic>

#include "audio_io/AudioIO.h"
#include "audio_io/midi/MidiIO.h"
#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "editors/browser/DiskBrowserKeyBindings.h"
#include "editors/device_chain/DspChainKeyBindings.h"
#include "editors/envelopes_presets/envelopes/AutomationKeyBindings.h"
#include "editors/instrument/effects/SampleEffectsMixerKeyBindings.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/instrument/keyzones/SampleKeyzonesKeyBindings.h"
#include "editors/instrument/modulation/SampleModulationMatrixKeyBindings.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "editors/phrase/keymap/PhraseMapKeyBindings.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "editors/plugin_views/PlexaFileConfigsView.h"
#include "editors/plugin_views/PlexaGuiConfigsView.h"
#include "editors/sample/SampleEditorKeyBindings.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/system/SystemServices.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/pages/KeyboardConfigsView.h"
#include "gui/skins/pages/ThemeConfigsView.h"
#include "gui/views/MessageDialog.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/instrument/InstrumentModel.h"
#include "player/engine/PlayerEngine.h"
#include "plugin_shell/framework/PreferencesDialog.h"
#include "plugin_shell/plugin/PlexaKeyBindings.h"
#include "plugin_shell/plugin/PlexaPluginGui.h"
#include "plugin_shell/plugin/PlexaPrefs.h"
#include "plugin_shell/plugin/UpdateCheck.h"

namespace velmora {

namespace {

// Whichever instance's window shows first; GUI role.
std::atomic<bool> gAutomaticUpdateCheckRan{false};

}  // namespace

void TPlexaApp::OnIdle() {
  const TWindow* window = MainWindow();
  if (window && window->IsVisible() && !gAutomaticUpdateCheckRan.exchange(true)) {
    RunUpdateCheck(0);
  }
  if (TAudioIO* pAudio = TAudioIO::Instance()) {
    pAudio->Idle();
  }
  if (TMidiIO* pMidi = TMidiIO::Instance()) {
    pMidi->Idle();
  }
}

bool TPlexaApp::AutomaticUpdateCheckRan() { return gAutomaticUpdateCheckRan.load(); }

void TPlexaApp::ResetAutomaticUpdateCheck() { gAutomaticUpdateCheckRan.store(false); }

bool TPlexaApp::OnStartupComplete() {
  ShowMessage(
      ExpandProductMacros(TString(u"Successfully initialized. Welcome to $MProductString.")),
      kInfoMessage);
  return true;
}

void TPlexaApp::CreatePreferences() {
  ShowMessage(ExpandProductMacros(TString(u"Loading the preferences...")), kInfoMessage);
  TPlexaPrefs::Create();
}

void TPlexaApp::BuildKeybindings() {
  // The tools' bindings first, with the keys they had.
  TVelmoraSongViewsApp::BuildKeybindings();
  TKeyboardBindings* bindings = MainWindowBindings();
  if (!bindings) {
    return;
  }
  bindings->SetNoteInputEnabled(true);
  RegisterPlexaKeyBindings(*bindings, KeyBindingScopeOf<TPlexaPluginGui>());
  RegisterGlobalKeyBindings(*bindings);
  // The views' tables in this order as they are built: Disk Browser,
  // Phrase Editor, Phrase Map, Sample Editor, Sample Keyzones, Sample FX
  // Mixer, Sample Modulation Matrix, Automation, DSP Chain.
  RegisterDiskBrowserKeyBindings(*bindings, KeyBindingScopeOf<TPlexaDiskBrowserView>());
  RegisterPhraseEditorKeyBindings(*bindings);
  RegisterPhraseMapKeyBindings(*bindings);
  RegisterSampleEditorKeyBindings(*bindings, KeyBindingScopeOf<TSampleWaveView>());
  RegisterSampleKeyzonesKeyBindings(*bindings);
  RegisterSampleFxMixerKeyBindings(*bindings, KeyBindingScopeOf<TSampleEffectsMixerView>());
  RegisterSampleModulationMatrixKeyBindings(*bindings,
                                            KeyBindingScopeOf<TSampleModulationMatrixView>());
  RegisterAutomationKeyBindings(*bindings);
  RegisterDspChainKeyBindings(*bindings);
  bindings->RemoveInvalidBindings();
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
  // The instance's boxes are the toolkit's own dialog.
  SetMessageBoxHook(&ShowMessageDialog);
  // Before the document makes its instrument's modulation sets.
  RegisterSampleModulationDeviceTypes();
  // The built-in devices, with the track device factory.
  if (TVelmoraTrackDspsFactory* pDevices = TVelmoraTrackDspsFactory::Instance()) {
    pDevices->RegisterDevices();
  }
  return true;
}

void TPlexaPluginApp::ShowPreferences() {
  if (TPreferencesDialog::InstanceOrNull()) {
    return;
  }
  TPlexaPrefs* prefs = TPlexaPrefs::Instance();
  if (!prefs) return;
  TList<TPtr<TPreferencePaneView>> pages;
  pages.Append(TPtr<TPreferencePaneView>(new TThemeConfigsView()));
  pages.Append(
      TPtr<TPreferencePaneView>(new TPlexaGuiConfigsView(prefs->mAlwaysStartInCompactMode)));
  pages.Append(TPtr<TPreferencePaneView>(new TPlexaFileConfigsView()));
  pages.Append(TPtr<TPreferencePaneView>(new TKeyboardConfigsView()));
  const TPtr<TPreferencesDialog> dialog(new TPreferencesDialog(pages));
  // Beside a main window that window holds it until it closes.
  if (!dialog->ParentWindow()) mpPreferencesDialog = dialog;
}

TPlexaPluginApp::~TPlexaPluginApp() {
  if (TPreferencesDialog* dialog = TPreferencesDialog::InstanceOrNull()) CloseDialogWindow(*dialog);
  mpPreferencesDialog.Reset();
  mpSystemEvents.reset();
  SetDocument(nullptr);
  // Until a GUI frame saves them on its end.
  TPlexaPrefs::Release();
}

bool TPlexaPluginApp::TActivationListener::HandleApplicationEvent(const TApplicationEvent& event) {
  if (IsEventOf<TAppActivatedEvent>(event)) {
    // The user library's listings and the devices' preset listings.
    InvalidateDevicePresets();
  }
  return true;
}

}  // namespace velmora
