#include <algorithm>
#include <string>
#include <vector>

#include "PlexaTestSupport.h"
#include "audio_io/AudioIO.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/plugin/PlexaProcessApi.h"

namespace velmora {

using PlexaTest::Utf8;

TEST(PlexaProcessApiTest, TheStartHooksRunInTheirOrderAndEndInReverse) {
  const char* const names[kProcessApiHookCount] = {
      "AudioBase",     "DocumentCore",  "XmlClassesAndSockets", "AudioIO",      "MidiIO",
      "GuiModule",     "DeviceModel",   "SongModel",            "BaseViews",    "EnvelopeViews",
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
  std::vector<std::string> lines = PlexaTest::LogLinesSince(0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Plexa: Initializing the API..."), lines.end());
}

// The application of the instance: registered, holding the song, and its
// idle tick runs the audio layer's idle work before the MIDI layer's.
class PlexaPluginAppTest : public PlexaInstanceTest {};

namespace {

class TOrderCommand : public TCommand {
 public:
  TOrderCommand(std::vector<std::string>& order, const char* name) : mOrder(order), mName(name) {}
  void Execute() override { mOrder.push_back(mName); }

 private:
  std::vector<std::string>& mOrder;
  const char* mName;
};

}  // namespace

TEST_F(PlexaPluginAppTest, IdleRunsTheAudioLayerThenTheMidiLayer) {
  EXPECT_EQ(TApplication::Instance(), mpApp.Get());
  EXPECT_TRUE(mpApp->IsHostedMode());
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

}  // namespace velmora
