#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/registry/VelmoraTrackDspsFactory.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/legacy/LegacyFileWriter.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/fonts/FontEngine.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/InstrumentTypes.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PlexaSong.h"
#include "platform/ShellGuiTimer.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "plugin_shell/HostBlock.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/plugin/PlexaKeyBindings.h"
#include "plugin_shell/plugin/PlexaPhraseEditorCommands.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/shell/FakeHost.h"
#include "support/RealtimeExpectations.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using namespace vst;

namespace {

// The whole log of the test program so far (it lives in the configuration
// folder the test main set, and is closed when the last instance ends).
std::string LogText() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(config ? config : ".")) {
    if (entry.path().filename() == "Log.txt") {
      std::ifstream file(entry.path(), std::ios::binary);
      std::stringstream content;
      content << file.rdbuf();
      text += content.str();
    }
  }
  return text;
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Two warm-up blocks, then 38 counted ones.
template <class TRun>
TRealtimeCounts CountAfterWarmUp(const TRun& run) {
  return TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    run(0);
    run(1);
    probe.Begin();
    for (int i = 2; i < 40; ++i) run(i);
    probe.End();
  });
}

// Saves at any time give the same bytes.
void FixedZipClock(TDate& date, TDayTime& time) {
  date = TDate(17, 5, 2024);
  time = TDayTime(12, 30, 0);
}

}  // namespace

// A plug-in instance made by the entry with the plug-in's real parts.
class PlexaInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gHost.Reset();
    mpEffect = CreatePluginInstance(FakeHostCallback);
    ASSERT_NE(mpEffect, nullptr);
  }
  void TearDown() override {
    if (mpEffect) Close(mpEffect);
    EXPECT_EQ(LivePluginInstanceCount(), 0);
    EXPECT_EQ(LivePluginShellCount(), 0);
  }

  static void Close(TEffect* effect) { effect->mDispatcher(effect, kEffClose, 0, 0, nullptr, 0.0f); }
  static TIntPtr Dispatch(TEffect* effect, int32_t opcode, int32_t index = 0, TIntPtr value = 0,
                          void* ptr = nullptr) {
    return effect->mDispatcher(effect, opcode, index, value, ptr, 0.0f);
  }
  // The host's GUI thread switches the instance on or off while its audio
  // thread waits.
  static void SwitchFromGuiThread(TEffect* effect, TIntPtr on) {
    std::thread gui([effect, on] { Dispatch(effect, kEffMainsChanged, 0, on); });
    gui.join();
  }
  static std::string Text(TEffect* effect, int32_t opcode, int32_t index = 0) {
    char text[256] = {};
    Dispatch(effect, opcode, index, 0, text);
    return text;
  }
  static void SetChunk(TEffect* effect, std::vector<char> chunk) {
    Dispatch(effect, kEffSetChunk, 0, TIntPtr(chunk.size()), chunk.data());
  }
  static TPlexaPluginDocument& Document(TEffect* effect) {
    return *static_cast<TPlexaPluginDocument*>(TVstPluginShell::FromEffect(effect)->Document());
  }
  // Runs the work in the instance's GUI role, as the editor's views do.
  static void InGuiRole(TEffect* effect, const std::function<void()>& work) {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
    TScopedGuiRole role;
    work();
  }
  // The display updates the host got since the last look.
  static int TakeUpdateDisplayCount() {
    const std::vector<THostNotification> notifications = gHost.TakeNotifications();
    return int(std::count_if(notifications.begin(), notifications.end(),
                             [](const THostNotification& n) { return n.mOpcode == kHostUpdateDisplay; }));
  }
  // One undo step of the user's that sets "Mono", as the editor's switch does.
  static void SetMonoAsStep(TEffect* effect, bool mono) {
    TPlexaSong* song = Document(effect).Song();
    song->BeginManeuver();
    Document(effect).AttachedInstrument()->GlobalProperties().Monophonic() = mono;
    song->EndManeuver();
  }

  TEffect* mpEffect = nullptr;
};

TEST_F(PlexaInstanceTest, TwoInstancesStartAndEndTheProgramLayerOnce) {
  Close(mpEffect);
  const size_t before = LogText().size();
  TEffect* first = CreatePluginInstance(FakeHostCallback);
  TEffect* second = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(LivePluginShellCount(), 2);
  Close(first);
  EXPECT_EQ(LivePluginShellCount(), 1);
  Close(second);
  const std::string log = LogText().substr(before);
  EXPECT_EQ(CountOf(log, "Plexa: Initializing the API..."), 1);
  EXPECT_EQ(CountOf(log, "Plexa: Creating plugin shell instance..."), 2);
  EXPECT_EQ(CountOf(log, "Plexa: Releasing player engine..."), 2);
  EXPECT_EQ(CountOf(log, "Plexa: Finalizing the API..."), 1);
  // Each application shuts down before its shell goes.
  EXPECT_EQ(CountOf(log, "Shut down: Saving Preferences"), 2);
  EXPECT_LT(log.find("Shut down: Saving Preferences"),
            log.find("Plexa: Releasing plugin shell instance..."));
  // A later instance starts both layers again.
  mpEffect = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(mpEffect, nullptr);
  EXPECT_EQ(Text(mpEffect, kEffGetParamName, 2), "Macro 3");
}

// Every instance, the first and a later one, owns a device view factory
// from its start, with one creator for each device the registry lists.
TEST_F(PlexaInstanceTest, EachInstanceOwnsAViewFactoryWithEveryRegisteredDevice) {
  TEffect* second = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(second, nullptr);
  std::vector<TFilterDeviceViewFactory*> factories;
  for (TEffect* effect : {mpEffect, second}) {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(effect)->InstanceIndex());
    TFilterDeviceViewFactory* pViews = TFilterDeviceViewFactory::Instance();
    ASSERT_NE(pViews, nullptr);
    factories.push_back(pViews);
    const TList<TFilterDeviceFactory::TDeviceInfo> records =
        TFilterDeviceFactory::Instance()->DeviceInfosOfCategory(
            TString(TVelmoraTrackDspsFactory::kCategory));
    EXPECT_GE(records.Count(), 40);
    for (const TFilterDeviceFactory::TDeviceInfo& record : records) {
      const auto& creators = pViews->Creators();
      const auto count = std::count_if(creators.begin(), creators.end(), [&](const auto& entry) {
        return entry.mTypeName == record.mTypeName;
      });
      EXPECT_EQ(count, 1) << VelmoraTest::Utf8(record.mTypeName);
    }
  }
  EXPECT_NE(factories[0], factories[1]);
  Close(second);
}

TEST_F(PlexaInstanceTest, TheHostSeesPhraseProgramsAndMacros) {
  EXPECT_EQ(mpEffect->mUniqueId, 1447907416);
  EXPECT_EQ(mpEffect->mNumPrograms, 128);
  EXPECT_EQ(mpEffect->mNumParams, 8);
  EXPECT_EQ(mpEffect->mNumInputs, 2);
  EXPECT_EQ(mpEffect->mNumOutputs, 24);
  EXPECT_EQ(Text(mpEffect, kEffGetParamName, 2), "Macro 3");
  EXPECT_EQ(Text(mpEffect, kEffGetProgramNameIndexed, 0), "No Phrase");
  EXPECT_EQ(Text(mpEffect, kEffGetProgramNameIndexed, 127), "Phrase Keymap");
  EXPECT_EQ(Text(mpEffect, kEffGetProgramNameIndexed, 5), "05 - Empty");
  Dispatch(mpEffect, kEffSetProgram, 0, 5);
  EXPECT_EQ(Dispatch(mpEffect, kEffGetProgram), 5);
  mpEffect->mSetParameter(mpEffect, 3, 0.75f);
  EXPECT_FLOAT_EQ(mpEffect->mGetParameter(mpEffect, 3), 0.75f);
  EXPECT_EQ(Text(mpEffect, kEffGetParamDisplay, 3), "75.0");
}

TEST_F(PlexaInstanceTest, AChunkTravelsToAFreshInstanceAndABrokenOneChangesNothing) {
  mpEffect->mSetParameter(mpEffect, 5, 0.3f);
  const std::vector<char> chunk = PluginHost::Chunk(mpEffect);
  ASSERT_GT(chunk.size(), 4u);
  EXPECT_EQ(std::string(chunk.data(), 2), "PK");

  TEffect* fresh = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NEAR(fresh->mGetParameter(fresh, 5), 0.5f, 1e-4f);
  SetChunk(fresh, chunk);
  EXPECT_NEAR(fresh->mGetParameter(fresh, 5), 0.3f, 1e-4f);
  EXPECT_FALSE(PluginHost::Chunk(fresh).empty());

  std::vector<char> broken(chunk.begin(), chunk.begin() + long(chunk.size() / 2));
  SetChunk(fresh, broken);
  EXPECT_NEAR(fresh->mGetParameter(fresh, 5), 0.3f, 1e-4f);
  Close(fresh);
  EXPECT_GE(CountOf(LogText(), "Plexa: Instr chunk reading FAILED: "), 1);
}

// A host that saves right after it restored stores what it restored: the
// sample travels inside the chunk, never as a path to this process's files.
TEST_F(PlexaInstanceTest, AChunkSavedAfterARestoreIsTheRestoredChunk) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  TZipArchive::SetClock(&FixedZipClock);
  const std::filesystem::path wav = std::filesystem::temp_directory_path() / "PlexaSineChunk.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
  PlexaSine::LoadSineInstrument(mpEffect, wav);
  std::filesystem::remove(wav);
  const std::vector<char> saved = PluginHost::Chunk(mpEffect);
  ASSERT_GT(saved.size(), 4u);
  SetChunk(mpEffect, saved);
  const std::vector<char> again = PluginHost::Chunk(mpEffect);
  EXPECT_TRUE(again == saved) << again.size() << " bytes after the restore, " << saved.size()
                              << " before";
  // And so on for every later restore.
  SetChunk(mpEffect, again);
  EXPECT_TRUE(PluginHost::Chunk(mpEffect) == saved);
  TZipArchive::SetClock(nullptr);
}

// After a warm-up block, the host's audio and MIDI calls allocate nothing
// and take no lock.
TEST_F(PlexaInstanceTest, AfterAWarmUpBlockTheAudioCallsAllocateNothing) {
  Dispatch(mpEffect, kEffSetBlockSize, 0, 256);
  Dispatch(mpEffect, kEffMainsChanged, 0, 1);
  PluginHost::TBlock block(256);
  PluginHost::TEventList notes({PluginHost::Midi(0x90, 60, 100, 0), PluginHost::Midi(0x80, 57, 0, 100)});
  TEffect* effect = mpEffect;
  const TRealtimeCounts counts = CountAfterWarmUp([&](int i) {
    notes.Event(0).mMidiData[1] = char(48 + i % 24);
    notes.Event(1).mMidiData[1] = char(48 + (i + 20) % 24);
    effect->mDispatcher(effect, kEffProcessEvents, 0, 0, notes.List(), 0.0f);
    effect->mProcessReplacing(effect, block.mInputPointers.data(), block.mOutputPointers.data(), 256);
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  Dispatch(mpEffect, kEffMainsChanged, 0, 0);
}

// Hosts automate from the audio thread: the calls lock and allocate nothing,
// the host reads its value back at once and the macro takes it in the GUI
// role, without an echo.
TEST_F(PlexaInstanceTest, AutomationFromTheAudioThreadReachesTheMacroThroughTheGuiRole) {
  Dispatch(mpEffect, kEffSetBlockSize, 0, 256);
  Dispatch(mpEffect, kEffMainsChanged, 0, 1);
  PluginHost::TBlock block(256);
  TEffect* effect = mpEffect;
  const TRealtimeCounts counts = CountAfterWarmUp([&](int i) {
    effect->mSetParameter(effect, 2, float(i) / 40.0f);
    EXPECT_EQ(effect->mGetParameter(effect, 2), float(i) / 40.0f);
    effect->mProcessReplacing(effect, block.mInputPointers.data(), block.mOutputPointers.data(), 256);
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  Dispatch(mpEffect, kEffEditIdle);
  EXPECT_NEAR(Document(mpEffect).GetParameter(2), 39.0f / 40.0f, 1e-4f);
  for (const THostNotification& notification : gHost.TakeNotifications()) {
    EXPECT_NE(notification.mOpcode, kHostAutomate);
  }
  Dispatch(mpEffect, kEffMainsChanged, 0, 0);
}

// The host's automation is no edit of the user's: landing in the GUI role
// while the user's undo step is open, it records nothing there and sends
// nothing back.
TEST_F(PlexaInstanceTest, HostAutomationDuringAGestureStaysOutOfTheUndoStep) {
  TPlexaSong* song = Document(mpEffect).Song();
  const int32_t instance = TVstPluginShell::FromEffect(mpEffect)->InstanceIndex();
  {
    TScopedInstanceContext context(instance);
    TScopedGuiRole role;
    song->BeginManeuver();
  }
  mpEffect->mSetParameter(mpEffect, 2, 0.8f);
  Dispatch(mpEffect, kEffEditIdle);
  EXPECT_NEAR(Document(mpEffect).GetParameter(2), 0.8f, 1e-4f);
  {
    TScopedInstanceContext context(instance);
    TScopedGuiRole role;
    EXPECT_FALSE(song->HasPendingChanges());
    song->EndManeuver();
    EXPECT_FALSE(song->CanUndo());
  }
  EXPECT_TRUE(gHost.TakeNotifications().empty());
}

// An edit no parameter carries reaches the host as one display update at
// the next idle pass, so that the host marks its session changed: a burst
// of steps is one call, undo and redo one each, a step changing nothing none.
TEST_F(PlexaInstanceTest, EditStepsUndoAndRedoTellTheHostOncePerIdlePass) {
  TEffect* effect = mpEffect;
  TPlexaSong* song = Document(effect).Song();
  Dispatch(effect, kEffEditIdle);
  EXPECT_EQ(TakeUpdateDisplayCount(), 0) << "a fresh instance is unchanged";
  struct TCase {
    const char* mName;
    std::function<void()> mEdit;
    int mCalls;
  };
  const TCase cases[] = {
      {"one step", [&] { SetMonoAsStep(effect, true); }, 1},
      {"three steps in one pass",
       [&] {
         SetMonoAsStep(effect, false);
         SetMonoAsStep(effect, true);
         SetMonoAsStep(effect, false);
       },
       1},
      {"a step changing nothing",
       [&] {
         song->BeginManeuver();
         song->EndManeuver();
       },
       0},
      {"undo", [&] { song->Undo(); }, 1},
      {"redo", [&] { song->Redo(); }, 1},
      {"undo twice", [&] { song->Undo(); song->Undo(); }, 1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    InGuiRole(effect, test.mEdit);
    EXPECT_EQ(TakeUpdateDisplayCount(), 0) << "told at the idle pass, not amid the edit";
    Dispatch(effect, kEffEditIdle);
    EXPECT_EQ(TakeUpdateDisplayCount(), test.mCalls);
    Dispatch(effect, kEffIdle);
    EXPECT_EQ(TakeUpdateDisplayCount(), 0);
  }
}

// The host's own changes are no news to it: its restore (also over an edit
// not told yet), its automation and a macro the user turns, which reaches
// the host as automation, send no extra display update.
TEST_F(PlexaInstanceTest, TheHostsOwnChangesAndAutomatedStepsSendNoExtraUpdate) {
  TEffect* effect = mpEffect;
  InGuiRole(effect, [&] { SetMonoAsStep(effect, true); });
  void* data = nullptr;
  const TIntPtr size = Dispatch(effect, kEffGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  const std::vector<char> chunk(static_cast<char*>(data), static_cast<char*>(data) + size);
  SetChunk(effect, chunk);
  gHost.TakeNotifications();
  Dispatch(effect, kEffEditIdle);
  EXPECT_EQ(TakeUpdateDisplayCount(), 0) << "a restore over an edit";
  SetChunk(effect, chunk);
  gHost.TakeNotifications();
  Dispatch(effect, kEffEditIdle);
  EXPECT_EQ(TakeUpdateDisplayCount(), 0) << "a restore";

  effect->mSetParameter(effect, 2, 0.7f);
  Dispatch(effect, kEffEditIdle);
  EXPECT_EQ(TakeUpdateDisplayCount(), 0) << "the host's automation";

  InGuiRole(effect, [&] {
    TPlexaSong* song = Document(effect).Song();
    song->BeginManeuver();
    Document(effect).AttachedInstrument()->GlobalProperties().Macro(2)->SetNormalizedValue(0.2f);
    song->EndManeuver();
    EXPECT_TRUE(song->CanUndo());
  });
  const std::vector<THostNotification> notifications = gHost.TakeNotifications();
  EXPECT_TRUE(std::any_of(notifications.begin(), notifications.end(),
                          [](const THostNotification& n) { return n.mOpcode == kHostAutomate; }));
  Dispatch(effect, kEffEditIdle);
  EXPECT_EQ(TakeUpdateDisplayCount(), 0) << "a macro turned in the editor";
}

// Audio blocks after an edit send the host nothing and stay free of
// allocations and locks; the GUI role's next idle pass tells the host.
TEST_F(PlexaInstanceTest, AnEditIsToldByTheGuiRoleNeverByTheAudioBlocks) {
  Dispatch(mpEffect, kEffSetBlockSize, 0, 256);
  Dispatch(mpEffect, kEffMainsChanged, 0, 1);
  PluginHost::TBlock block(256);
  TEffect* effect = mpEffect;
  gHost.TakeNotifications();
  InGuiRole(effect, [&] { SetMonoAsStep(effect, true); });
  const TRealtimeCounts counts = CountAfterWarmUp([&](int) {
    effect->mProcessReplacing(effect, block.mInputPointers.data(), block.mOutputPointers.data(), 256);
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  EXPECT_EQ(TakeUpdateDisplayCount(), 0);
  Dispatch(mpEffect, kEffEditIdle);
  EXPECT_EQ(TakeUpdateDisplayCount(), 1);
  Dispatch(mpEffect, kEffMainsChanged, 0, 0);
}

TEST_F(PlexaInstanceTest, Note69PutsItsEnergyAt440HzInPairOne) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::string wav = std::filesystem::temp_directory_path() / "PlexaSine440.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
  PlexaSine::LoadSineInstrument(mpEffect, wav);
  Dispatch(mpEffect, kEffSetSampleRate, 0, 0, nullptr);
  Dispatch(mpEffect, kEffSetBlockSize, 0, 512);
  Dispatch(mpEffect, kEffMainsChanged, 0, 1);
  PluginHost::TEventList note({PluginHost::Midi(0x90, PlexaSine::kNote, 127, 0)});
  Dispatch(mpEffect, kEffProcessEvents, 0, 0, note.List());
  std::vector<float> left;
  for (int i = 0; i < 20; ++i) {
    PluginHost::TBlock block(512);
    mpEffect->mProcessReplacing(mpEffect, block.mInputPointers.data(), block.mOutputPointers.data(), 512);
    left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
  }
  const auto power = [&](double frequency) { return PlexaSine::TonePower(left, frequency, 44100.0); };
  EXPECT_GT(power(440.0), 100.0 * power(660.0));
  EXPECT_GT(power(440.0), 100.0 * power(220.0));
}

// The first block after a resume is as clean as the rest, also when it is
// the first call of a host's audio thread the instance has never met: what
// the block needs is made with the instance and while resuming.
TEST_F(PlexaInstanceTest, TheFirstBlockAfterAResumeAllocatesNothing) {
  Dispatch(mpEffect, kEffSetSampleRate, 0, 0, nullptr);
  Dispatch(mpEffect, kEffSetBlockSize, 0, 256);
  PluginHost::TBlock block(256);
  TEffect* effect = mpEffect;
  const auto onGuiThread = [effect](TIntPtr on) { SwitchFromGuiThread(effect, on); };
  const auto process = [&] {
    effect->mProcessReplacing(effect, block.mInputPointers.data(), block.mOutputPointers.data(),
                              256);
  };
  for (const bool newThread : {true, false}) {
    SCOPED_TRACE(newThread ? "a new audio thread" : "an audio thread that played before");
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      if (!newThread) {
        onGuiThread(1);
        process();
        onGuiThread(0);
      }
      onGuiThread(1);
      probe.Begin();
      process();
      probe.End();
      process();
      onGuiThread(0);
    });
    ExpectCleanOnNewThread(counts);
  }
}

// A host that processes after a suspend without resuming: the block
// resumes the engine itself, and calls the system for nothing (the note
// columns' memory is mapped in off the audio thread).
TEST_F(PlexaInstanceTest, ABlockAfterASuspendWithoutAResumeCallsNothing) {
  Dispatch(mpEffect, kEffSetSampleRate, 0, 0, nullptr);
  Dispatch(mpEffect, kEffSetBlockSize, 0, 256);
  PluginHost::TBlock block(256);
  TEffect* effect = mpEffect;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    // Never resumed: what a new audio thread meets once.
    block.Process(effect, 256);
    block.Process(effect, 256);
    SwitchFromGuiThread(effect, 0);
    probe.Begin();
    block.Process(effect, 256);
    probe.End();
    SwitchFromGuiThread(effect, 0);
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_LE(counts.mLocks, 1u);
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u) << counts.mSystemCallsSeen;
  }
}

// A host that changes the rate while it plays, without suspending: the
// engine is re-timed and its buffers remade between two blocks on the
// host's GUI thread, so no block allocates. The block after a change takes
// the lock of the Audio role's queue once, for what the change left it.
TEST_F(PlexaInstanceTest, ARateChangeWhilePlayingAllocatesNothingOnTheAudioThread) {
  PluginHost::Dispatch(mpEffect, kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(mpEffect, kEffSetBlockSize, 0, 256);
  Dispatch(mpEffect, kEffMainsChanged, 0, 1);
  PluginHost::TBlock block(256);
  TEffect* effect = mpEffect;
  const auto onGuiThread = [effect](float rate) {
    std::thread gui(
        [effect, rate] { PluginHost::Dispatch(effect, kEffSetSampleRate, 0, 0, nullptr, rate); });
    gui.join();
  };
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    for (int i = 0; i < 20; ++i) {
      if (i % 4 == 3) {
        onGuiThread(i % 8 == 3 ? 48000.0f : 44100.0f);
      }
      // The first blocks warm up what a new audio thread meets once.
      if (i >= 2) probe.Begin();
      block.Process(effect, 256);
      if (i >= 2) probe.End();
    }
  });
  // One lock per change at most.
  ExpectCleanOnNewThread(counts, 5);
  {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(mpEffect)->InstanceIndex());
    EXPECT_EQ(TPlayerEngine::Instance()->SampleRate(), 48000);
  }
  // Back to the rate the other tests expect.
  PluginHost::Dispatch(mpEffect, kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
}

// Held notes a host sends at once spread over the track's twelve note
// columns, each voice column with thirteen channels, one kept free for the
// next note. With the new-note action "None" a column keeps up to twelve
// voices, so a track sounds every held note up to 144; with "Note Off" (the
// default) or "Cut" a column's new note ends its previous one, which without
// a volume envelope fades out, so twelve held notes sound, one a column. The
// event call and the blocks that start the voices stay real-time.
TEST_F(PlexaInstanceTest, HeldNotesFromTheHostSoundUpTo144Voices) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::string wav = std::filesystem::temp_directory_path() / "PlexaSine440Voices.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
  PlexaSine::LoadSineInstrument(mpEffect, wav);
  const int32_t instance = TVstPluginShell::FromEffect(mpEffect)->InstanceIndex();
  using TAction = TInstrumentTypes::TSampleNewNoteAction;
  const auto setNewNoteAction = [&](TAction action) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole gui(kThreadRoleGui);
    TSample& sample = *Document(mpEffect).AttachedInstrument()->SampleGenerator().Sample(0);
    sample.LoopMode().SetValue(int(TAudioTypes::TLoopMode::kForward));
    sample.LoopStart().SetValue(0u);
    sample.LoopEnd().SetValue(uint32_t(sample.Buffer()->FrameCount()));
    sample.NewNoteAction().SetValue(int(action));
    // 144 voices outrun real time under the sanitizers: the engine's CPU
    // guard would stop them.
    TPlayerPrefs::Instance()->mAutoPanicIsOn = false;
  };
  Dispatch(mpEffect, kEffSetBlockSize, 0, 64);
  // The channels that sound, and those not free (fading ones too).
  const auto voices = [&] {
    TScopedInstanceContext context(instance);
    TPlayerSong& song = TPlayerEngine::Instance()->PlayerSong();
    std::pair<int32_t, int32_t> counts{0, 0};
    const auto count = [&counts](const TPlayerNoteColumn& column) {
      for (int32_t c = 0; c < TPlayerNoteColumn::kChannels; ++c) {
        counts.first += column.Channel(c).IsSounding() ? 1 : 0;
        counts.second += column.Channel(c).IsFree() ? 0 : 1;
      }
    };
    for (int32_t t = 0; t < song.TrackCount(); ++t) {
      for (int32_t column = 0; column < TPlayerTrack::kNoteColumns; ++column) {
        auto* player =
            dynamic_cast<TPlayerTrackNoteColumnPlayer*>(song.Track(t)->NoteColumnPlayer(column));
        if (!player) continue;
        count(player->DirectColumn());
        for (int32_t sub = 0; sub < TPlayerTrackNoteColumnPlayer::kPhraseColumns; ++sub) {
          if (const TPlayerNoteColumn* phrase = player->PhraseColumn(sub)) count(*phrase);
        }
      }
    }
    return counts;
  };
  const struct {
    TAction mAction;
    int mNotes;
    int mVoices;
  } cases[] = {{TAction::kNone, 16, 16},   {TAction::kNone, 64, 64},    {TAction::kNone, 144, 144},
               {TAction::kNone, 200, 144}, {TAction::kNoteOff, 12, 12}, {TAction::kNoteOff, 64, 12},
               {TAction::kCut, 64, 12}};
  TEffect* effect = mpEffect;
  PluginHost::TBlock block(64);
  const auto process = [&] {
    effect->mProcessReplacing(effect, block.mInputPointers.data(), block.mOutputPointers.data(),
                              64);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mNotes) + " notes, new-note action " +
                 TInstrumentTypes::kSampleNewNoteActionNames[int(c.mAction)]);
    setNewNoteAction(c.mAction);
    Dispatch(mpEffect, kEffMainsChanged, 0, 1);
    std::vector<TMidiEvent> events;
    for (int i = 0; i < c.mNotes; ++i)
      events.push_back(PluginHost::Midi(0x90, uint8_t(10 + i % 100), 100, 0));
    PluginHost::TEventList notes(std::move(events));
    // The host's audio thread: its first block meets the thread and takes
    // the new-note action, then the notes and the blocks that start them.
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      process();
      probe.Begin();
      Dispatch(effect, kEffProcessEvents, 0, 0, notes.List());
      // A replaced voice's fade (1/256 of its volume a frame, to 2^-12) and
      // then its channel end within about 2100 frames.
      for (int i = 0; i < 40; ++i) process();
      probe.End();
    });
    ExpectCleanOnNewThread(counts);
    EXPECT_EQ(voices(), std::make_pair(c.mVoices, c.mVoices));
    Dispatch(mpEffect, kEffMainsChanged, 0, 0);
  }
}

// The note road pinned: MIDI notes through the module's event call, the
// first output pair over a few blocks compared with the stored frames.
// VELMORA_REGENERATE_GOLDEN=1 rewrites the file after an intended change
// of sound.
TEST_F(PlexaInstanceTest, TheNoteRoadRendersTheStoredFrames) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  const std::string wav = std::filesystem::temp_directory_path() / "PlexaSine440Golden.wav";
  ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
  PlexaSine::LoadSineInstrument(mpEffect, wav);
  {
    // A new song's tempo is drawn at random, and the modulation ticks that
    // free a faded voice follow it: the road plays at a tempo of its own.
    TScopedInstanceContext context(TVstPluginShell::FromEffect(mpEffect)->InstanceIndex());
    TScopedGuiRole role;
    Document(mpEffect).Song()->GlobalSongData()->BeatsPerMin().SetValue(120.0f);
  }
  mpEffect->mDispatcher(mpEffect, kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
  constexpr int32_t kFrames = 256;
  Dispatch(mpEffect, kEffSetBlockSize, 0, kFrames);
  Dispatch(mpEffect, kEffMainsChanged, 0, 1);

  // At its pitch, a fifth up and an octave down; velocities and note-offs
  // inside blocks.
  using PluginHost::Midi;
  std::vector<std::vector<TMidiEvent>> blocks(6);
  blocks[0] = {Midi(0x90, PlexaSine::kNote, 127, 0), Midi(0x90, PlexaSine::kNote + 7, 64, 100)};
  blocks[2] = {Midi(0x80, PlexaSine::kNote, 0, 30), Midi(0x90, PlexaSine::kNote - 12, 100, 200)};
  // A note-on of velocity 0 ends the note too.
  blocks[4] = {Midi(0x80, PlexaSine::kNote + 7, 0, 0), Midi(0x90, PlexaSine::kNote - 12, 0, 128)};
  constexpr int32_t kStride = 4;
  std::vector<std::array<float, 2>> rendered;
  for (std::vector<TMidiEvent>& events : blocks) {
    PluginHost::TEventList list(std::move(events));
    Dispatch(mpEffect, kEffProcessEvents, 0, 0, list.List());
    PluginHost::TBlock block(kFrames);
    block.Process(mpEffect, kFrames);
    for (int32_t i = 0; i < kFrames; i += kStride) {
      rendered.push_back({block.mOutputs[0][size_t(i)], block.mOutputs[1][size_t(i)]});
    }
  }
  Dispatch(mpEffect, kEffMainsChanged, 0, 0);

  const std::string path = VELMORA_NOTE_ROAD_GOLDEN;
  if (const char* regenerate = std::getenv("VELMORA_REGENERATE_GOLDEN");
      regenerate && *regenerate == '1') {
    std::ofstream file(path, std::ios::trunc);
    file << "# Frame, left, right of the first output pair; every " << kStride << "th frame of "
         << blocks.size() << " blocks of " << kFrames << ".\n";
    char line[96];
    for (size_t i = 0; i < rendered.size(); ++i) {
      std::snprintf(line, sizeof line, "%zu %.9g %.9g\n", i * kStride, rendered[i][0],
                    rendered[i][1]);
      file << line;
    }
    ASSERT_TRUE(file.good()) << path;
    return;
  }
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::vector<std::array<float, 2>> stored;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    size_t frame = 0;
    std::array<float, 2> values = {};
    ASSERT_TRUE(fields >> frame >> values[0] >> values[1]) << line;
    ASSERT_EQ(frame, stored.size() * kStride) << line;
    stored.push_back(values);
  }
  ASSERT_EQ(stored.size(), rendered.size());
  float peak = 0.0f;
  for (const auto& frame : stored)
    peak = std::max({peak, std::fabs(frame[0]), std::fabs(frame[1])});
  // A silent road would pass any comparison of nothing.
  EXPECT_GT(peak, 0.1f);
  // Every frame as stored; the small allowance covers the last bit of the
  // maths library's CPU-specific variants, far below any real fault.
  constexpr float kTolerance = 1e-6f;
  int mismatches = 0;
  for (size_t i = 0; i < stored.size() && mismatches < 10; ++i) {
    for (size_t side = 0; side < 2; ++side) {
      if (std::fabs(rendered[i][side] - stored[i][side]) > kTolerance) {
        ADD_FAILURE() << "frame " << i * kStride << (side ? " right " : " left ")
                      << rendered[i][side] << ", stored " << stored[i][side];
        ++mismatches;
      }
    }
  }
}

// A user of the older versions drops their instrument file on the plug-in:
// it replaces the selected instrument as one step that undo reverts, plays
// at its pitch, and travels in the state chunk.
TEST_F(PlexaInstanceTest, AnOlderBinaryInstrumentLoadsPlaysAndTravels) {
  constexpr int kFrames = 44100;  // 440 whole periods: a seamless loop
  LegacyFiles::TInstrumentRecord record;
  record.mName = "Old Sine";
  LegacyFiles::TSampleEntry sine;
  sine.mName = "Sine";
  sine.mBaseNote = 57;
  sine.mLoopMode = 1;
  sine.mLoopEnd = kFrames;
  for (int i = 0; i < kFrames; ++i) {
    sine.mLeft.push_back(
        int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 440.0 * i / 44100.0))));
  }
  record.mSamples[0] = sine;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "PlexaOlderInstrument";
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> bytes =
      LegacyFiles::InstrumentFile("VMSINST4", record, LegacyFiles::TEnvelopeBlock());
  std::ofstream(folder / "Sine.vmi", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  TPlexaSong* song = Document(mpEffect).Song();
  const int32_t instance = TVstPluginShell::FromEffect(mpEffect)->InstanceIndex();
  int baseNote = 0;
  {
    TScopedInstanceContext context(instance);
    TScopedGuiRole role;
    ASSERT_TRUE(PluginModeFlag());
    song->ClearUndoHistory();
    const TString before = song->SelectedInstrument()->Name().Value();
    {
      TUndoManeuverScope gesture(song);
      ASSERT_TRUE(TFileHandler::Instance()->Load(
          TDirectory(TString().FromMultiByte((folder.string() + "/").c_str())),
          TString(u"Sine.vmi"), kFileKindDetect, TLoadOptions()));
    }
    ASSERT_TRUE(song->CanUndo());
    EXPECT_EQ(song->UndoChain()->UndoName(), TString(u"Load Instrument 'Sine.vmi'"));
    auto& loaded = static_cast<TVelmoraInstrument&>(*song->SelectedInstrument());
    EXPECT_EQ(loaded.Name().Value(), TString(u"Sine"));
    TSample& sample = *loaded.SampleGenerator().Sample(0);
    ASSERT_EQ(kFrames, sample.Buffer()->FrameCount());
    baseNote = sample.Mapping().BaseNote().Value();
    EXPECT_EQ(57, baseNote);
    song->Undo();
    EXPECT_EQ(before, song->SelectedInstrument()->Name().Value());
    song->Redo();
    EXPECT_EQ(TString(u"Sine"), song->SelectedInstrument()->Name().Value());
  }
  std::filesystem::remove_all(folder);

  PluginHost::SwitchOn(mpEffect, 44100.0f, 512);
  PluginHost::TEventList note({PluginHost::Midi(0x90, char(baseNote), 127, 0)});
  PluginHost::TBlock block(512);
  std::vector<float> left;
  left.reserve(40 * 512);
  TEffect* effect = mpEffect;
  // The loaded instrument plays from the first block on without allocating
  // or locking.
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    probe.Begin();
    effect->mDispatcher(effect, kEffProcessEvents, 0, 0, note.List(), 0.0f);
    for (int i = 0; i < 40; ++i) {
      effect->mProcessReplacing(effect, block.mInputPointers.data(), block.mOutputPointers.data(),
                                512);
      // Past the attack.
      if (i >= 4) left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
    }
    probe.End();
  });
  ExpectCleanOnNewThread(counts);
  Dispatch(mpEffect, kEffMainsChanged, 0, 0);
  EXPECT_NEAR(440.0, PlexaSine::ZeroCrossingPitch(left, 44100.0), 0.44);

  // The state chunk saved now restores the same instrument elsewhere.
  const std::vector<char> chunk = PluginHost::Chunk(mpEffect);
  TEffect* fresh = CreatePluginInstance(FakeHostCallback);
  ASSERT_NE(fresh, nullptr);
  SetChunk(fresh, chunk);
  {
    TScopedInstanceContext context(TVstPluginShell::FromEffect(fresh)->InstanceIndex());
    TScopedGuiRole role;
    auto& restored =
        static_cast<TVelmoraInstrument&>(*Document(fresh).Song()->SelectedInstrument());
    EXPECT_EQ(restored.Name().Value(), TString(u"Sine"));
    const TSample& sample = *restored.SampleGenerator().Sample(0);
    ASSERT_EQ(kFrames, sample.Buffer()->FrameCount());
    EXPECT_EQ(57, const_cast<TSample&>(sample).Mapping().BaseNote().Value());
    EXPECT_EQ(float(sine.mLeft[1234]), sample.Buffer()->ChannelData(0)[1234]);
    EXPECT_EQ(kFrames, int(const_cast<TSample&>(sample).LoopEnd().Value()));
  }
  Close(fresh);
}

// A user's phrase on the sox sine: notes on lines 0, 4 and 8 at 4 lines a
// beat and 120 BPM start half a second apart. The host chooses it with a
// program change and plays it with a note; in the keymap two notes start
// the two mapped phrases.
class PlexaPhraseTest : public PlexaInstanceTest {
 protected:
  static constexpr int32_t kBlock = 512;
  static constexpr int32_t kBeatFrames = 44100 * 60 / 120;  // four lines, one beat

  void SetUp() override {
    PlexaInstanceTest::SetUp();
    if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
    const std::string wav = VelmoraTest::MakeTempFolder("phrase-sine") + "/Sine.wav";
    ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
    PlexaSine::LoadSineInstrument(mpEffect, wav);
    TVstPluginShell* shell = TVstPluginShell::FromEffect(mpEffect);
    TScopedInstanceContext context(shell->InstanceIndex());
    TScopedThreadRole gui(kThreadRoleGui);
    // A new song draws its tempo: the user sets it. Following the host's
    // tempo comes with the transport.
    Document(mpEffect).Song()->GlobalSongData()->BeatsPerMin() = 120.0f;
    TInstrumentPhraseGenerator& generator =
        Document(mpEffect).AttachedInstrument()->PhraseGenerator();
    AddPhrase(generator, 0, {{0, kNote0}, {4, kNote4}, {8, kNote8}});
    AddPhrase(generator, 1, {{0, kOtherNote}});
    AddMapping(generator, 0, 48, 59);
    AddMapping(generator, 1, 60, 71);
    mpEffect->mDispatcher(mpEffect, kEffSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(mpEffect, kEffSetBlockSize, 0, kBlock);
    Dispatch(mpEffect, kEffMainsChanged, 0, 1);
  }

  static void AddPhrase(TInstrumentPhraseGenerator& generator, int index,
                        std::initializer_list<std::pair<int, int>> notes) {
    TInstrumentPhrase& phrase = *generator.InsertPhrase(index);
    ASSERT_EQ(phrase.LinesPerBeat().Value(), 4);
    for (const auto& [line, note] : notes) {
      SetNote(phrase, line, note);
    }
  }
  // The line holds the note in its first column, nothing else.
  static void SetNote(TInstrumentPhrase& phrase, int line, int note) {
    TPatternLine patternLine;
    TPatternLineNoteColumn column;
    column.mNote = TPatternLineNote(uint8_t(note));
    patternLine.PutNoteColumn(0, column, false);
    phrase.SetLine(line, patternLine, true);
  }
  static void AddMapping(TInstrumentPhraseGenerator& generator, int phrase, int start, int end) {
    TPtr<TInstrumentPhraseMapping> mapping(new TInstrumentPhraseMapping());
    generator.PhraseMap().Mappings().Append(mapping.Get());
    mapping->PhraseIndex() = phrase;
    mapping->NoteRangeStart() = start;
    mapping->NoteRangeEnd() = end;
  }
  // Sends the events (the GUI role takes a program change at the next
  // idle), then renders the blocks and keeps the first output's left side.
  std::vector<float> Play(std::vector<TMidiEvent> events, int blocks) {
    PluginHost::TEventList list(std::move(events));
    Dispatch(mpEffect, kEffProcessEvents, 0, 0, list.List());
    std::vector<float> left;
    PluginHost::TBlock block(kBlock);
    for (int i = 0; i < blocks; ++i) {
      mpEffect->mProcessReplacing(mpEffect, block.mInputPointers.data(),
                                  block.mOutputPointers.data(), kBlock);
      left.insert(left.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
      // A playing host's transport moves on by the block.
      if (gHost.mTimeInfo.mFlags & kTransportPlaying) {
        gHost.mTimeInfo.mSamplePos += kBlock;
        gHost.mTimeInfo.mPpqPos += double(kBlock) / kBeatFrames;
      }
      Dispatch(mpEffect, kEffEditIdle);
    }
    return left;
  }
  // The host gives its transport from now on: 120 BPM in 4/4 at the beat.
  static void HostTransport(bool playing, double beat) {
    gHost.mGivesTimeInfo = true;
    gHost.mTimeInfo.mSampleRate = 44100.0;
    gHost.mTimeInfo.mTempo = 120.0;
    gHost.mTimeInfo.mPpqPos = beat;
    gHost.mTimeInfo.mSamplePos = beat * kBeatFrames;
    gHost.mTimeInfo.mTimeSigNumerator = 4;
    gHost.mTimeInfo.mTimeSigDenominator = 4;
    gHost.mTimeInfo.mFlags =
        kPpqPosValid | kTempoValid | kTimeSigValid | (playing ? kTransportPlaying : 0);
  }
  // The first frame from `from` on whose level passes `level`; -1 if none.
  static int32_t FirstAbove(const std::vector<float>& left, int32_t from, float level) {
    for (size_t i = size_t(from); i < left.size(); ++i) {
      if (std::fabs(left[i]) > level) return int32_t(i);
    }
    return -1;
  }
  // The pitch of the frames [from, to).
  static double PitchOf(const std::vector<float>& left, int32_t from, int32_t to) {
    return PlexaSine::ZeroCrossingPitch(std::vector<float>(left.begin() + from, left.begin() + to),
                                        44100.0);
  }
  static double Hz(int note) { return 440.0 * std::pow(2.0, (note - PlexaSine::kNote) / 12.0); }

  static constexpr int kNote0 = PlexaSine::kNote;
  static constexpr int kNote4 = PlexaSine::kNote + 7;
  static constexpr int kNote8 = PlexaSine::kNote + 12;
  static constexpr int kOtherNote = PlexaSine::kNote - 5;
};

TEST_F(PlexaPhraseTest, AProgramChangeAndANotePlayTheLinesOnTheirFrames) {
  // Program 1 is the first phrase; note 60 plays it an octave above its
  // base note 48.
  Play({PluginHost::Midi(0xC0, 1, 0, 0)}, 1);
  const std::vector<float> left = Play({PluginHost::Midi(0x90, 60, 100, 0)}, 92);
  constexpr int kOctave = 12;
  // The first line sounds from the note's frame on.
  float start = 0.0f;
  for (int32_t i = 0; i < 64; ++i) start = std::max(start, std::fabs(left[size_t(i)]));
  EXPECT_GT(start, 0.01f);
  // Each line sounds from its onset, the line before up to it; the second
  // line's second of sine, played 19 semitones up, has ended by then.
  const struct {
    int32_t mOnset;
    int mNote;
    int mBefore;  // -1: silence
  } onsets[] = {{kBeatFrames, kNote4 + kOctave, kNote0 + kOctave},
                {2 * kBeatFrames, kNote8 + kOctave, -1}};
  EXPECT_NEAR(Hz(kNote0 + kOctave), PitchOf(left, 64, 2048), Hz(kNote0 + kOctave) * 0.005);
  for (const auto& onset : onsets) {
    SCOPED_TRACE(onset.mOnset);
    EXPECT_NEAR(Hz(onset.mNote), PitchOf(left, onset.mOnset + 64, onset.mOnset + 2048),
                Hz(onset.mNote) * 0.005);
    if (onset.mBefore < 0) {
      const int32_t first = FirstAbove(left, onset.mOnset - 2048, 1e-3f);
      EXPECT_GE(first, onset.mOnset);
      EXPECT_LT(first, onset.mOnset + 16);
      continue;
    }
    EXPECT_NEAR(Hz(onset.mBefore), PitchOf(left, onset.mOnset - 2048, onset.mOnset - 64),
                Hz(onset.mBefore) * 0.005);
  }
}

// With phrase playback synced to the host, the selected phrase plays from
// the host's beat: the host starting at beat 2 finds the first phrase on
// its line 8. A program changing the selection while the host plays
// switches phrases at the next bar, the new one on the bar's line (16).
// The sine lasts a second, so the stretch before the bar is silent and
// the bar's onset shows to the frame.
TEST_F(PlexaPhraseTest, ASyncedPhraseStartsOnTheHostsBeatAndAProgramSwitchesAtTheBar) {
  PlexaSine::EditInstrument(mpEffect, [](TVelmoraInstrument& instrument) {
    TInstrumentPhraseGenerator& generator = instrument.PhraseGenerator();
    generator.PlaybackSync() = true;
    SetNote(*generator.PhraseAt(0), 10, kNote4);
    SetNote(*generator.PhraseAt(1), 16, kNote0);
    SetNote(*generator.PhraseAt(1), 18, kNote8);
  });
  HostTransport(false, 2.0);
  Play({PluginHost::Midi(0xC0, 1, 0, 0)}, 1);
  HostTransport(true, 2.0);
  constexpr int32_t kLine = kBeatFrames / 4;
  // The program arrives in block 40, a beat before the bar at beat 4.
  std::vector<float> left = Play({}, 40);
  const std::vector<float> rest = Play({PluginHost::Midi(0xC0, 2, 0, 0)}, 100);
  left.insert(left.end(), rest.begin(), rest.end());
  const int32_t bar = 2 * kBeatFrames;
  const struct {
    const char* mName;
    int32_t mFrom;
    int mNote;
  } stretches[] = {
      {"first phrase line 8", 64, kNote8},
      {"line 8 up to line 10", 2 * kLine - 2048, kNote8},
      {"line 10", 2 * kLine + 64, kNote4},
      {"second phrase line 16 at the bar", bar + 64, kNote0},
      {"line 16 up to line 18", bar + 2 * kLine - 2048, kNote0},
      {"line 18", bar + 2 * kLine + 64, kNote8},
  };
  for (const auto& stretch : stretches) {
    EXPECT_NEAR(Hz(stretch.mNote), PitchOf(left, stretch.mFrom, stretch.mFrom + 1984),
                Hz(stretch.mNote) * 0.005)
        << stretch.mName;
  }
  // Line 10's note has ended a while before the bar; nothing sounds until
  // the second phrase's first note.
  const int32_t onset = FirstAbove(left, bar - 2048, 0.01f);
  EXPECT_GE(onset, bar);
  EXPECT_LT(onset, bar + 16);
}

// Both mappings keep the base note 48: note 60 plays the second phrase an
// octave above its lines.
TEST_F(PlexaPhraseTest, InTheKeymapEachNoteStartsItsMappedPhrase) {
  Play({PluginHost::Midi(0xC0, 127, 0, 0)}, 1);
  const std::vector<float> low = Play({PluginHost::Midi(0x90, 48, 100, 0)}, 8);
  EXPECT_NEAR(Hz(kNote0), PitchOf(low, 64, 4096), Hz(kNote0) * 0.005);
  const std::vector<float> high =
      Play({PluginHost::Midi(0x80, 48, 0, 0), PluginHost::Midi(0x90, 60, 100, 0)}, 8);
  EXPECT_NEAR(Hz(kOtherNote + 12), PitchOf(high, 64, 4096), Hz(kOtherNote + 12) * 0.005);
}

// The phrase editor's preview through the host's blocks. With the
// transport stopped the plug-in's "Play/Stop" (no track sounds) sounds the
// selected phrase from its first line at once and ends it when pressed
// again; "Play Phrase" counts
// as playing before a block ran it; in mode Off nothing sounds; in Keymap
// mode the mapping over 60 .. 71 with base note 48 plays its phrase at 60,
// an octave up; with the transport running the start waits for the beat.
TEST_F(PlexaPhraseTest, ThePhraseEditorsPreviewSoundsThroughTheHostsBlocks) {
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  TPtr<TInstrumentPhraseEditorView> view;
  TPtr<TKeyboardBindings> bindings;
  std::unique_ptr<TPlexaPhraseEditorCommands> commands;
  // The editor's view without its window: fonts of its own. The global
  // keys reach it through its adapter, as the editor window's do.
  PlexaSine::EditDocument(mpEffect, [&](TPlexaPluginDocument& document) {
    TFontEngine::CreateInstance();
    view = new TInstrumentPhraseEditorView(document.Song());
    commands = std::make_unique<TPlexaPhraseEditorCommands>();
    bindings = new TKeyboardBindings();
    RegisterPlexaKeyBindings(*bindings, KeyBindingScopeOf<TInstrumentPhraseEditorView>());
    TInstrumentPhraseGenerator& generator = document.AttachedInstrument()->PhraseGenerator();
    generator.PlaybackMode().SetEnumValue(TMode::kSelective);
    generator.SetSelectedPhraseIndex(0);
    TInstrumentPhraseMapping& high = *generator.PhraseMap().MappingAt(1);
    high.TriggerOptions().BaseNote().SetValue(48);
  });
  const auto gui = [&](void (TInstrumentPhraseEditorView::*operation)()) {
    PlexaSine::EditDocument(mpEffect, [&](TPlexaPluginDocument&) { (view.Get()->*operation)(); });
  };
  const auto playStop = [&] {
    PlexaSine::EditDocument(mpEffect, [&](TPlexaPluginDocument&) {
      TKeyBinding* binding = bindings->CategoryAt(0)->BindingByName(TString(u"Play/Stop"));
      ASSERT_NE(binding, nullptr);
      binding->mHandler(false, false);
    });
  };
  const auto playing = [&] {
    bool answer = false;
    PlexaSine::EditDocument(mpEffect, [&](TPlexaPluginDocument&) { answer = view->IsPreviewPlaying(); });
    return answer;
  };
  const auto peak = [](const std::vector<float>& left, size_t from) {
    float level = 0.0f;
    for (size_t i = from; i < left.size(); ++i) level = std::max(level, std::fabs(left[i]));
    return level;
  };
  Play({}, 2);

  playStop();
  std::vector<float> left = Play({}, 8);
  const int32_t start = FirstAbove(left, 0, 0.01f);
  EXPECT_GE(start, 0);
  EXPECT_LT(start, 64) << "at once";
  EXPECT_NEAR(Hz(kNote0), PitchOf(left, 64, 2048), Hz(kNote0) * 0.005) << "from line 0";
  EXPECT_TRUE(playing());
  playStop();
  left = Play({}, 8);
  EXPECT_LT(peak(left, left.size() - kBlock), 1e-3f) << "pressed again it ends";
  EXPECT_FALSE(playing());

  PlexaSine::EditInstrument(mpEffect, [](TVelmoraInstrument& instrument) {
    instrument.PhraseGenerator().PlaybackMode().SetEnumValue(TMode::kOff);
  });
  gui(&TInstrumentPhraseEditorView::PlayStopPreview);
  gui(&TInstrumentPhraseEditorView::StartPreview);
  EXPECT_FALSE(playing());
  EXPECT_LT(peak(Play({}, 4), 0), 1e-3f) << "mode Off";

  PlexaSine::EditInstrument(mpEffect, [](TVelmoraInstrument& instrument) {
    TInstrumentPhraseGenerator& generator = instrument.PhraseGenerator();
    generator.PlaybackMode().SetEnumValue(TMode::kKeymap);
    generator.PhraseMap().SetSelectedMappingIndex(1);
  });
  // The engine takes the new mode with the next block.
  Play({}, 1);
  gui(&TInstrumentPhraseEditorView::StartPreview);
  EXPECT_TRUE(playing()) << "before a block ran it";
  left = Play({}, 8);
  EXPECT_NEAR(Hz(kOtherNote + 12), PitchOf(left, 64, 2048), Hz(kOtherNote + 12) * 0.005);
  gui(&TInstrumentPhraseEditorView::StopPreview);
  EXPECT_LT(peak(Play({}, 8), 7 * kBlock), 1e-3f);

  // Half a beat before the next: the start waits for it.
  PlexaSine::EditInstrument(mpEffect, [](TVelmoraInstrument& instrument) {
    instrument.PhraseGenerator().PlaybackMode().SetEnumValue(TMode::kSelective);
    instrument.PhraseGenerator().SetSelectedPhraseIndex(0);
  });
  HostTransport(true, 0.5);
  Play({}, 2);
  const int32_t beat = int32_t(std::lround((1.0 - gHost.mTimeInfo.mPpqPos) * kBeatFrames));
  gui(&TInstrumentPhraseEditorView::PlayStopPreview);
  left = Play({}, 40);
  const int32_t onset = FirstAbove(left, 0, 0.01f);
  EXPECT_GE(onset, beat - 2);
  EXPECT_LT(onset, beat + 16);
  EXPECT_NEAR(Hz(kNote0), PitchOf(left, beat + 64, beat + 2048), Hz(kNote0) * 0.005);
  HostTransport(false, 0.0);
  gui(&TInstrumentPhraseEditorView::StopPreview);
  Play({}, 2);
  PlexaSine::EditDocument(mpEffect, [&](TPlexaPluginDocument&) {
    bindings = nullptr;
    commands.reset();
    view = nullptr;
    TFontEngine::DestroyInstance();
  });
}

// The first phrase, of base note 48, holds the sine's own A-5 on every
// line: what notes 48 and 60 make of it is the phrase's key tracking.
TEST_F(PlexaPhraseTest, ThePhraseFollowsTheKeyThatPlaysIt) {
  using TKeyTracking = TInstrumentTypes::TPhraseKeyTrackingMode;
  const struct {
    const char* mName;
    TKeyTracking mKeyTracking;
    double mAt48;
    double mAt60;
  } cases[] = {
      {"none", TKeyTracking::kNone, 440.0, 440.0},
      {"transpose", TKeyTracking::kTranspose, 440.0, 880.0},
      // Starts further into the phrase, on the same note.
      {"offset", TKeyTracking::kOffset, 440.0, 440.0},
  };
  PlexaSine::EditInstrument(mpEffect, [](TVelmoraInstrument& instrument) {
    TInstrumentPhrase& phrase = *instrument.PhraseGenerator().PhraseAt(0);
    for (int line = 0; line < phrase.NumberOfLines(); ++line) {
      SetNote(phrase, line, PlexaSine::kNote);
    }
  });
  Play({PluginHost::Midi(0xC0, 1, 0, 0)}, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    PlexaSine::EditInstrument(mpEffect, [&c](TVelmoraInstrument& instrument) {
      instrument.PhraseGenerator().PhraseAt(0)->TriggerOptions().KeyTracking().SetEnumValue(
          c.mKeyTracking);
    });
    for (const auto& [note, hz] : {std::pair{48, c.mAt48}, std::pair{60, c.mAt60}}) {
      const std::vector<float> left = Play({PluginHost::Midi(0x90, uint8_t(note), 100, 0)}, 8);
      EXPECT_NEAR(hz, PitchOf(left, 64, 4096), hz * 0.005) << note;
      // Released and faded out before the next note.
      Play({PluginHost::Midi(0x80, uint8_t(note), 0, 0)}, 8);
    }
  }
}

namespace {

// The chunk with its "Instrument.xml" passed through `edit` and every other
// entry as it was, under its own name.
std::vector<char> WithEditedInstrumentXml(const std::vector<char>& chunk,
                                          const std::function<std::string(std::string)>& edit) {
  const std::string folder = VelmoraTest::MakeTempFolder("edited-chunk");
  const std::string original = folder + "/Original.xvmi";
  VelmoraTest::WriteFileBytes(original, chunk.data(), chunk.size());
  std::vector<std::pair<std::string, TString>> entries;
  {
    TZipArchive archive(VelmoraTest::Text(original));
    EXPECT_TRUE(archive.Open(TZipArchive::kOpenForReading));
    for (int i = 0; i < archive.EntryCount(); ++i) {
      const std::string entryFolder = folder + "/" + std::to_string(i);
      EXPECT_TRUE(archive.ExtractEntryToFile(i, VelmoraTest::Text(entryFolder), false));
      const auto extracted = *std::filesystem::directory_iterator(entryFolder);
      entries.emplace_back(extracted.path().string(), archive.GetEntry(i).mName);
    }
    archive.Close();
  }
  const std::string edited = folder + "/Edited.xvmi";
  {
    TZipArchive archive(VelmoraTest::Text(edited));
    EXPECT_TRUE(archive.Open(TZipArchive::kCreate));
    for (const auto& [path, name] : entries) {
      if (name == TString(u"Instrument.xml")) {
        VelmoraTest::WriteFileText(path, edit(VelmoraTest::ReadFileText(path)));
      }
      EXPECT_TRUE(archive.AddNewFile(VelmoraTest::Text(path), name, 6));
    }
    archive.Close();
  }
  const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(edited);
  return std::vector<char>(bytes.begin(), bytes.end());
}

}  // namespace

// A host's chunk whose phrases list one column state, or none: the restore
// through the entry takes it, the phrases hold all twelve states (the
// listed one first) and play.
TEST_F(PlexaPhraseTest, PhrasesListingFewerColumnStatesLoadAndPlay) {
  const std::vector<char> chunk = PluginHost::Chunk(mpEffect);
  ASSERT_FALSE(chunk.empty());
  const std::regex states(R"(<NoteColumnStates>[\s\S]*?</NoteColumnStates>|<NoteColumnStates/>)");
  struct TCase {
    const char* mWhat;
    const char* mStates;
    TSequencerTrackTypes::TTrackState mFirst;
  };
  const TCase cases[] = {
      {"one", "<NoteColumnStates><NoteColumnState>Off</NoteColumnState></NoteColumnStates>",
       TSequencerTrackTypes::kOff},
      {"none", "<NoteColumnStates/>", TSequencerTrackTypes::kActive},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    int listed = -1;
    const std::vector<char> edited = WithEditedInstrumentXml(chunk, [&](const std::string& xml) {
      const std::string result = std::regex_replace(xml, states, c.mStates);
      listed = int(std::distance(std::sregex_iterator(xml.begin(), xml.end(), states),
                                 std::sregex_iterator()));
      return result;
    });
    ASSERT_EQ(listed, 2);  // one list a phrase
    SetChunk(mpEffect, edited);
    PlexaSine::EditInstrument(mpEffect, [&](TVelmoraInstrument& instrument) {
      const TInstrumentPhraseGenerator& phrases = instrument.PhraseGenerator();
      ASSERT_EQ(phrases.PhraseCount(), 2);
      for (int p = 0; p < 2; ++p) {
        const TInstrumentPhrase& phrase = *phrases.PhraseAt(p);
        EXPECT_EQ(phrase.NoteColumnStateValue(0), c.mFirst);
        for (int column = 1; column < TInstrumentPhrase::kMaxNoteColumns; ++column) {
          EXPECT_EQ(phrase.NoteColumnStateValue(column), TSequencerTrackTypes::kActive) << column;
        }
      }
    });
    // The second phrase (program 2) from its one note on column 0, which
    // "Off" silences.
    Play({PluginHost::Midi(0xC0, 2, 0, 0)}, 1);
    const std::vector<float> left = Play({PluginHost::Midi(0x90, 60, 100, 0)}, 8);
    float peak = 0.0f;
    for (float sample : left) peak = std::max(peak, std::fabs(sample));
    if (c.mFirst == TSequencerTrackTypes::kOff) {
      EXPECT_EQ(peak, 0.0f);
    } else {
      EXPECT_GT(peak, 0.01f);
    }
    Play({PluginHost::Midi(0x80, 60, 0, 0)}, 8);
  }
}

}  // namespace velmora
