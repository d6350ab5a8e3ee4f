#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "PlexaTestSupport.h"
#include "audio_io/AudioIO.h"
#include "document/undo/RestorableState.h"
#include "document/xml/NodeRegistry.h"
#include "editors/browser/DiskBrowserModule.h"
#include "editors/browser/OpenFileDialog.h"
#include "editors/device_editors/DeviceEditorsModule.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleModulationDeviceFactory.h"
#include "editors/phrase/AutomationStateView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/application/Clipboard.h"
#include "foundation/net/Socket.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/TextField.h"
#include "gui/views/ToolkitWidgets.h"
#include "hosting/api/AudioPlugin.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "editors/instrument/modulation/ModulationDeviceViewsModule.h"
#include "editors/instrument/modulation/SampleModulationDeviceView.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/song/PlexaSong.h"
#include "player/engine/PlayerEngine.h"
#include "plugin_shell/plugin/PlexaProcessApi.h"

namespace velmora {

using PlexaTest::Utf8;

TEST(PlexaProcessApiTest, TheStartHooksRunInTheirOrderAndEndInReverse) {
  const char* const names[kProcessApiHookCount] = {
      "AudioBase",     "DocumentCore",  "XmlClassesAndSockets", "AudioIO",      "MidiIO",
      "GuiModule",     "DeviceModel",   "SongModel",            "BaseViews",    "DeviceViews",
      "PluginHosting", "Player",        "TrackDevices",         "DiskBrowser",  "ModulationDeviceViews",
      "SampleEditor",  "InstrumentEditor", "FileHandling",      "Plexa"};
  const TProcessApiHook* hooks = ProcessApiHooks();
  for (int i = 0; i < kProcessApiHookCount; ++i) {
    EXPECT_STREQ(hooks[i].mName, names[i]) << i;
    EXPECT_NE(hooks[i].mpStart, nullptr) << i;
    // Only the last start hook has no end hook.
    EXPECT_EQ(hooks[i].mpEnd == nullptr, i == kProcessApiHookCount - 1) << i;
  }
  // The test program's start ran them with the plug-in's settings.
  EXPECT_TRUE(PluginModeFlag());
  EXPECT_EQ(DefaultModulationSetCount(), 1);
  EXPECT_EQ(DefaultSampleEffectChainCount(), 1);
  EXPECT_EQ(AudioLayerMode(), 4);
  EXPECT_TRUE(TWindow::SystemDialogFramesEnabled());
  EXPECT_EQ(StartupOptionFlag(), 1);
  // No system file dialogs here: the toolkit's stand in, in the plug-in
  // too.
  EXPECT_TRUE(ToolkitFileDialogsEnabled());
  EXPECT_EQ(InstalledFileDialogHooks().mpOpenFile, &TOpenFileDialog::OpenFileHook);
  EXPECT_EQ(InstalledFileDialogHooks().mpSaveFile, &TOpenFileDialog::SaveFileHook);
  EXPECT_FALSE(PrivateClipboardFormatEnabled());
  EXPECT_EQ(Utf8(ThemeFileWildcard()), "*.xvmc");
  EXPECT_FALSE(PluginHostOptionFlag());
  // Hook 9: the base views' preferences, colours, skin, lengths and the
  // colour picker's swatches.
  EXPECT_NE(TBaseViewsPrefs::Instance(), nullptr);
  EXPECT_NE(TSkinColors::Instance(), nullptr);
  EXPECT_NE(TSkin::Instance(), nullptr);
  EXPECT_NE(SharedManualLength(), nullptr);
  EXPECT_NE(ColorPickerSharedState(), nullptr);
  // The editor's fields edit in windows of their own.
  EXPECT_TRUE(AreTextFieldWindowsEnabled());
  // The frameless dialogs' caption and border makers.
  EXPECT_NE(ToolkitWidgetMakers().mpWindowCaption, nullptr);
  EXPECT_NE(ToolkitWidgetMakers().mpWindowResizeBorder, nullptr);
  // Hooks 10 and 17: the device views' and the instrument editor's objects.
  EXPECT_NE(TFilterDeviceViewFactory::Instance(), nullptr);
  ASSERT_NE(DeviceViewClassTable(), nullptr);
  for (const TDeviceEditorViewClass& viewClass : DeviceEditorViewClasses()) {
    EXPECT_NE(DeviceViewClassTable()->CreatorOf(TString(viewClass.mpViewClass)), nullptr);
  }
  EXPECT_NE(TInstrumentEditorPrefs::Instance(), nullptr);
  EXPECT_NE(TSampleModulationDeviceFactory::Instance(), nullptr);
  // The phrase editor's preferences, and the parameter views' automation
  // indicators made by the phrase editor's view.
  EXPECT_NE(TPatternEditorPrefs::Instance(), nullptr);
  {
    TPtr<TFilterDeviceParameter> parameter(
        new TFilterDeviceParameter(TString(u"Cutoff"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
    EXPECT_NE(dynamic_cast<TAutomationStateView*>(NewAutomationStateView(parameter.Get()).Get()),
              nullptr);
  }
  // Hook 15: the modulation devices' views.
  for (const TDeviceEditorViewClass& viewClass : ModulationDeviceViewClasses()) {
    EXPECT_NE(DeviceViewClassTable()->CreatorOf(TString(viewClass.mpViewClass)), nullptr);
  }
  // Hook 3: the socket layer and the interchange classes.
  EXPECT_TRUE(IsSocketLayerStarted());
  EXPECT_TRUE(IsDocumentNodeClassRegistered(u"TFinalCutComponents::TTrack"));
  // The sample editor's hook: its undo snapshots can be read back.
  EXPECT_TRUE(TPtr<TRestorableState>(CreateRestorableState(TString(u"TRestoreableSampleRangeState"))));
  std::vector<std::string> lines = PlexaTest::LogLinesSince(0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Plexa: Initializing the API..."), lines.end());
}

// The application of the instance: registered, holding the song, and its
// idle tick runs the audio layer's idle work before the MIDI layer's.
class PlexaPluginAppTest : public PlexaInstanceTest {};

namespace {

using Lines = std::vector<std::string>;

Lines FaultLines(size_t mark) {
  Lines lines;
  for (const std::string& line : PlexaTest::LogLinesSince(mark)) {
    if (line.rfind("Application: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

class TOrderCommand : public TCommand {
 public:
  TOrderCommand(std::vector<std::string>& order, const char* name) : mOrder(order), mName(name) {}
  void Execute() override { mOrder.push_back(mName); }

 private:
  std::vector<std::string>& mOrder;
  const char* mName;
};

}  // namespace

// Every modulation device type of the instance's factory shows its own
// view: the class its table row names, made through the view factory.
TEST_F(PlexaPluginAppTest, EachModulationDeviceTypeShowsItsOwnView) {
  const TString group(u"Modulation");
  const TList<TFilterDeviceFactory::TDeviceInfo> infos =
      TFilterDeviceFactory::Instance()->DeviceInfosOfCategory(group);
  ASSERT_EQ(infos.Count(), 11);
  std::vector<std::string> shown;
  for (int i = 0; i < infos.Count(); ++i) {
    const TPtr<TFilterDevice> device =
        TFilterDeviceFactory::Instance()->CreateDevice(group, infos[i].mDisplayName, false);
    ASSERT_NE(device, nullptr) << Utf8(infos[i].mDisplayName);
    const TPtr<TFilterDeviceView> view(TFilterDeviceViewFactory::Instance()->CreateView(device.Get()));
    ASSERT_NE(view, nullptr);
    // The view class is the device class with "View" appended.
    std::string name = typeid(*view).name();
    EXPECT_NE(name.find(Utf8(infos[i].mTypeName) + "View"), std::string::npos) << name;
    EXPECT_NE(dynamic_cast<TSampleModulationDeviceView*>(view.Get()), nullptr);
  }
}

TEST_F(PlexaPluginAppTest, IdleRunsTheAudioLayerThenTheMidiLayer) {
  EXPECT_EQ(TApplication::Instance(), mpApp.Get());
  EXPECT_TRUE(mpApp->IsHostedMode());
  EXPECT_TRUE(mpApp->IsReady());
  EXPECT_TRUE(mpApp->IsInitialized());
  EXPECT_EQ(mpApp->Document(), static_cast<TDocumentRoot*>(mpDocument->Song()));

  // While no driver runs, the audio layer's idle work runs the Audio role's
  // commands, and the MIDI layer's those of the idle MIDI role.
  TAudioIO::Instance()->StopAudioDevice();
  std::vector<std::string> order;
  TThreadCommunicator& communicator = *TThreadCommunicator::Instance();
  communicator.PostCommand(kThreadRoleMidi, new TOrderCommand(order, "MIDI"));
  communicator.PostCommand(kThreadRoleAudio, new TOrderCommand(order, "Audio"));
  mpApp->OnIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"Audio", "MIDI"}));
  TAudioIO::Instance()->StartAudioDevice(kStartPluginHost);
}

// The engine's block and its workers report to the application. The
// plug-in's document is the host's to keep: the base writes no backup of
// it, so the message names no backup and no record is left for a start.
TEST_F(PlexaPluginAppTest, EngineFaultsReachTheApplicationWhichSavesNoBackup) {
  const std::string record = Utf8(TApplication::RecoveryRecordPath());
  std::filesystem::remove(record);
  ASSERT_TRUE(mpApp->HasDocument());
  PlexaTest::TMessages messages;
  size_t mark = PlexaTest::LogSize();
  ReportUnhandledException("AUDIO");
  EXPECT_EQ(FaultLines(mark),
            (Lines{"Application: Caught an unhandled fatal exception (Thread: AUDIO)!",
                   "Application: Saving a backup..."}));
  ASSERT_FALSE(messages.mShown.empty());
  EXPECT_EQ(
      messages.mShown.back(),
      "2: " +
          Utf8(ExpandProductMacros(
              u"A fatal error or crash occurred (unhandled exception in thread: AUDIO).\n\nThis "
              u"either "
              u"happened because of a bug in $MProductString, or because of a bug in one of its "
              u"loaded "
              u"components (plugins). Please contact $MBugReportEMailAddress and report this "
              u"problem, so "
              u"that it can be fixed.\n\nNote: It's very important that we know exactly what has "
              u"happened "
              u"(what you were doing before this message popped up), or the problem cannot be "
              u"replicated/analyzed. Please include a description of what you were doing and which "
              u"components were being used...")));
  EXPECT_FALSE(std::filesystem::exists(record));

  // A worker's fault: quiet, and the host goes on.
  messages.mShown.clear();
  mark = PlexaTest::LogSize();
  const int32_t instance = CurrentInstanceIndex();
  std::thread worker([instance] {
    TScopedInstanceContext context(instance);
    ReportUnhandledException("AUDIO SLAVES");
  });
  worker.join();
  EXPECT_EQ(FaultLines(mark),
            (Lines{"Application: Caught an unhandled fatal exception (Thread: AUDIO SLAVES)!",
                   "Application: Saving a backup..."}));
  for (const std::string& shown : messages.mShown)
    EXPECT_EQ(shown.rfind("2: ", 0), std::string::npos) << shown;
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_FALSE(mpApp->IsHandlingFatalError());
}

}  // namespace velmora
