#include <cmath>
#include <vector>

#include "plugin_shell/PlexaSineInstrument.h"
#include "PlexaTestSupport.h"
#include "audio_io/AudioIO.h"
#include "files/PreviewCommands.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"
#include "support/RealtimeProbe.h"
#include "support/TestEnvironment.h"

namespace velmora {

using PlexaTest::Utf8;

// The engine of an instance: the player engine behind the host-slave
// driver, pins, block rendering and the host's MIDI.
class PlexaPluginEngineTest : public PlexaInstanceTest {
 protected:
  // Renders one block into every output pair (filled with 1 before).
  void Render(int32_t frames) {
    const int32_t pairs = mpEngine->NumOutputs();
    mOutput.assign(size_t(2 * pairs * frames), 1.0f);
    mLeft.clear();
    mRight.clear();
    for (int32_t pair = 0; pair < pairs; ++pair) {
      mLeft.push_back(&mOutput[size_t(2 * pair * frames)]);
      mRight.push_back(&mOutput[size_t((2 * pair + 1) * frames)]);
    }
    TScopedThreadRole audio(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
    mpEngine->Process({}, {}, {mLeft.data(), pairs}, {mRight.data(), pairs}, frames, nullptr);
  }
  // The sine as instrument 0 and, as a host resumes, blocks that fill every
  // output pair.
  void LoadSineAndResume(const char* folder) {
    const std::string wav = VelmoraTest::MakeTempFolder(folder) + "/Sine440.wav";
    ASSERT_TRUE(PlexaSine::WriteSineWav(wav));
    PlexaSine::LoadSineSample(Instrument(), wav);
    mpEngine->SetNumOutputs(TPlexaPluginEngine::kOutputPairs);
    mpEngine->SetBlockSize(256);
    Render(256);
  }
  static TPluginHostSlaveDriver& Driver() { return *TAudioIO::Instance()->PluginHostSlaveDriver(); }

  std::vector<float> mOutput;
  std::vector<float*> mLeft, mRight;
};

TEST_F(PlexaPluginEngineTest, PinsDriverAndPlayerEngineAgree) {
  TPlexaPluginEngine& engine = *mpEngine;
  EXPECT_EQ(engine.NumInputPairs(), 1);
  EXPECT_EQ(engine.NumOutputPairs(), 12);
  const struct {
    bool mInput;
    int mPin;
    const char* mName;
  } pins[] = {{true, 0, "In 01"}, {true, 1, "In 01"}, {false, 2, "Out 02"}, {false, 22, "Out 12"}, {false, 23, "Out 12"}};
  for (const auto& pin : pins) {
    EXPECT_EQ(Utf8(pin.mInput ? engine.InputPinName(pin.mPin) : engine.OutputPinName(pin.mPin)), pin.mName);
  }
  // A host that never resumes: the values of construction.
  EXPECT_EQ(Driver().SampleRate(), 44100);
  EXPECT_EQ(Driver().BlockSize(), 256);
  EXPECT_EQ(Driver().NumInputPairs(), 1);
  EXPECT_EQ(Driver().NumOutputPairs(), 12);
  EXPECT_FALSE(engine.IsAudioDisabled());
  EXPECT_EQ(TAudioIO::Instance()->CurrentPlayer(), engine.PlayerEngine());
  EXPECT_EQ(engine.Latency(), 0);

  engine.SetSampleRate(48000);
  engine.SetBlockSize(512);
  engine.SetNumOutputs(12);
  EXPECT_EQ(Driver().SampleRate(), 48000);
  EXPECT_EQ(Driver().BlockSize(), 512);
  EXPECT_EQ(engine.PlayerEngine()->SampleRate(), 48000);
  EXPECT_EQ(engine.PlayerEngine()->BlockSize(), 512);
  EXPECT_EQ(engine.PlayerEngine()->NumOutputs(), 12);
}

TEST_F(PlexaPluginEngineTest, HostEventsReachTheLiveInputInOrder) {
  TList<TPluginMidiEvent> events;
  events.Append({{0x90, 60, 100}, 0});
  events.Append({{0x90, 64, 90}, 0});
  events.Append({{0x90, 64, 0}, 0});
  {
    TScopedThreadRole audio(kThreadRoleAudio);
    mpEngine->ProcessMidiEvents(events);
  }
  TNoteOnOffInputHandler& input = *TNoteOnOffInputHandler::Instance();
  EXPECT_EQ(input.NoteState(60).Count(), 1);
  EXPECT_EQ(input.NoteState(64).Count(), 0);
  EXPECT_EQ(input.LastVelocity(), 90);
  input.ResetAllNotes();
}

// A note the host plays sounds on the output pairs until the host suspends,
// from the GUI thread or from one of no role.
TEST_F(PlexaPluginEngineTest, SuspendStopsNotesOnEveryThread) {
  if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
  ASSERT_NO_FATAL_FAILURE(LoadSineAndResume("suspend"));
  const auto isSilent = [this] {
    for (float sample : mOutput) {
      if (sample != 0.0f) return false;
    }
    return true;
  };
  for (const bool onGuiThread : {true, false}) {
    SCOPED_TRACE(onGuiThread ? "GUI thread" : "thread of no role");
    TList<TPluginMidiEvent> events;
    events.Append({{0x90, uint8_t(PlexaSine::kNote), 100}, 0});
    {
      TScopedThreadRole audio(kThreadRoleAudio);
      mpEngine->ProcessMidiEvents(events);
    }
    for (int block = 0; block < 4; ++block) Render(256);
    ASSERT_FALSE(isSilent());
    if (onGuiThread) {
      mpEngine->Suspend();
    } else {
      TScopedThreadRole none(kThreadRoleNone);
      mpEngine->Suspend();
    }
    Render(256);
    Render(256);
    EXPECT_TRUE(isSilent());
    TNoteOnOffInputHandler::Instance()->ResetAllNotes();
  }
}

// After a warm-up block, rendering and the host's MIDI allocate nothing and
// take no lock.
TEST_F(PlexaPluginEngineTest, BlocksStayRealtime) {
  const int32_t pairs = mpEngine->NumOutputs();
  const int32_t frames = 256;
  mOutput.assign(size_t(2 * pairs * frames), 0.0f);
  for (int32_t pair = 0; pair < pairs; ++pair) {
    mLeft.push_back(&mOutput[size_t(2 * pair * frames)]);
    mRight.push_back(&mOutput[size_t((2 * pair + 1) * frames)]);
  }
  TList<TPluginMidiEvent> events;
  events.Reserve(8);
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    for (int block = 0; block < 64; ++block) {
      if (block == 2) probe.Begin();
      TThreadCommunicator::Instance()->ProcessCommands();
      events.ClearCount();
      events.Append({{uint8_t(0x90), uint8_t(36 + block % 24), 100}, block % 200});
      events.Append({{uint8_t(0x80), uint8_t(36 + (block + 23) % 24), 0}, 201});
      mpEngine->ProcessMidiEvents(events);
      mpEngine->Process({}, {}, {mLeft.data(), pairs}, {mRight.data(), pairs}, frames, nullptr);
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  TNoteOnOffInputHandler::Instance()->ResetAllNotes();
}

// The file handler's player over the engine, with the project's sine
// instrument as the song's instrument 0.
class PlexaFileHandlerPlayerTest : public PlexaPluginEngineTest {
 protected:
  void SetUp() override {
    if (!PlexaSine::HaveSox()) GTEST_SKIP() << "sox is needed";
    ASSERT_NO_FATAL_FAILURE(LoadSineAndResume("file-handler-player"));
    mpPlayer = FileHandlerPlayer();
    ASSERT_NE(mpPlayer, nullptr);
  }
  // The left channel of pair 1 over `blocks` blocks of 256 frames.
  std::vector<float> RenderLeft(int blocks) {
    std::vector<float> left;
    for (int i = 0; i < blocks; ++i) {
      Render(256);
      left.insert(left.end(), mLeft[0], mLeft[0] + 256);
    }
    return left;
  }
  static bool IsSilent(const std::vector<float>& samples) {
    for (float x : samples) {
      if (x != 0.0f) return false;
    }
    return true;
  }
  // In the Audio role, as the preview commands call it.
  template <typename TCall>
  void InAudioRole(TCall call) {
    TScopedThreadRole audio(kThreadRoleAudio);
    call(*mpPlayer);
  }
  static void ExpectSine(const std::vector<float>& left) {
    const auto power = [&](double frequency) { return PlexaSine::TonePower(left, frequency, 44100.0); };
    EXPECT_GT(power(PlexaSine::kFrequency), 100.0 * power(PlexaSine::kFrequency * 1.5));
    EXPECT_GT(power(PlexaSine::kFrequency), 100.0 * power(PlexaSine::kFrequency / 2.0));
  }

  TFileHandlerPlayer* mpPlayer = nullptr;
};

TEST_F(PlexaFileHandlerPlayerTest, InstalledWhileTheEngineLives) {
  EXPECT_EQ(mpPlayer->SampleRate(), 44100);
  EXPECT_FALSE(mpPlayer->IsBusy());
  EXPECT_FALSE(mpPlayer->IsPlaying());
  EXPECT_EQ(mpPlayer->LinesUntilPosition(kPreviewAtOnce), 0);
  InAudioRole([](TFileHandlerPlayer& player) {
    // The master follows the sequencer tracks; the current track is one of them.
    EXPECT_GT(player.TrackCount(), player.CountSendAndGroupTracks());
    EXPECT_GE(player.CountSendAndGroupTracks(), 1);
    EXPECT_GE(player.ClampedCurrentTrackIndex(), 0);
    EXPECT_LT(player.ClampedCurrentTrackIndex(), player.TrackCount() - player.CountSendAndGroupTracks());
    EXPECT_EQ(player.CurrentSequenceTrackLine(), 0);
    // What waits for the player waits while the engine renders offline.
    TPlayerEngine& engine = *TPlayerEngine::Instance();
    engine.BeginOfflineRender();
    EXPECT_TRUE(player.IsBusy());
    engine.EndOfflineRender();
    EXPECT_FALSE(player.IsBusy());
  });
  mpEngine = nullptr;
  EXPECT_EQ(FileHandlerPlayer(), nullptr);
}

// The file handler's panic and the host's suspend, from the GUI role and
// from a thread of no role, each silence a sounding note.
TEST_F(PlexaFileHandlerPlayerTest, ATriggeredNotePlaysTheInstrumentUntilStopped) {
  const struct {
    const char* mName;
    void (*mStop)(TFileHandlerPlayer& player, TPlexaPluginEngine& engine);
  } stops[] = {
      {"panic", [](TFileHandlerPlayer& player, TPlexaPluginEngine&) { player.Panic(); }},
      {"suspend", [](TFileHandlerPlayer&, TPlexaPluginEngine& engine) { engine.Suspend(); }},
      {"suspend off the GUI role",
       [](TFileHandlerPlayer&, TPlexaPluginEngine& engine) {
         TScopedThreadRole none(kThreadRoleNone);
         engine.Suspend();
       }},
  };
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.mName);
    EXPECT_FALSE(mpPlayer->IsNoteColumnActive(0, 0));
    InAudioRole([](TFileHandlerPlayer& player) {
      player.TriggerNote(0, 0, PlexaSine::kNote, 0, -1, 1.0f, false, false);
    });
    EXPECT_TRUE(mpPlayer->IsNoteColumnActive(0, 0));
    EXPECT_FALSE(mpPlayer->IsNoteColumnActive(0, 1));
    const std::vector<float> left = RenderLeft(40);
    ExpectSine(left);
    stop.mStop(*mpPlayer, *mpEngine);
    RenderLeft(2);
    EXPECT_FALSE(mpPlayer->IsNoteColumnActive(0, 0));
    EXPECT_TRUE(IsSilent(RenderLeft(4)));
  }
}

TEST_F(PlexaFileHandlerPlayerTest, TheColumnStaysActiveWhileItsVoicePlays) {
  // A preview plays the recording's own pitch at C-4, as the prehear does.
  InAudioRole([](TFileHandlerPlayer& player) { player.TriggerNoteColumnPreview(0, 0, 0, 48, 3, 1.0f, 0.5f); });
  EXPECT_TRUE(mpPlayer->IsNoteColumnActive(0, 3));
  ExpectSine(RenderLeft(40));
  // The one second sample ends on its own.
  RenderLeft(150);
  EXPECT_FALSE(mpPlayer->IsNoteColumnActive(0, 3));
  EXPECT_TRUE(IsSilent(RenderLeft(2)));
  // Bad places are ignored.
  InAudioRole([](TFileHandlerPlayer& player) {
    player.TriggerNoteColumnPreview(0, 0, 999, PlexaSine::kNote, 0, 1.0f, 0.5f);
    player.TriggerNoteColumnPreview(0, 0, 0, PlexaSine::kNote, 99, 1.0f, 0.5f);
    player.TriggerNote(-3, 0, PlexaSine::kNote, 0, -1, 1.0f, false, false);
    player.ReleaseNote(999, 0, 0);
    // So are instruments and samples the song does not have.
    player.TriggerNoteColumnPreview(99, 0, 0, PlexaSine::kNote, 0, 1.0f, 0.5f);
    player.TriggerNoteColumnPreview(0, 99, 0, PlexaSine::kNote, 0, 1.0f, 0.5f);
    player.TriggerNoteColumnPreview(-7, -7, 0, PlexaSine::kNote, 0, 1.0f, 0.5f);
    player.TriggerNote(0, 0, PlexaSine::kNote, 99, -1, 1.0f, false, false);
    player.TriggerNote(0, 0, PlexaSine::kNote, -7, 99, 1.0f, false, false);
  });
  EXPECT_FALSE(mpPlayer->IsNoteColumnActive(999, 0));
  EXPECT_FALSE(mpPlayer->IsNoteColumnActive(0, 0));
  EXPECT_TRUE(IsSilent(RenderLeft(2)));
}

// A looped sample without envelope or release layer sounds on past its end
// while held; a note-off, from the host or from the file handler, fades it
// out to silence within a few blocks instead of leaving it playing softer.
TEST_F(PlexaFileHandlerPlayerTest, ANoteOffFadesAHeldLoopOut) {
  {
    TSample& sample = *Instrument().SampleGenerator().Sample(0);
    sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
    sample.LoopEnd() = 44100u;
    RunRole(kThreadRoleAudio);
  }
  const auto hostNote = [this](uint8_t status, uint8_t velocity) {
    TList<TPluginMidiEvent> events;
    events.Append({{status, uint8_t(PlexaSine::kNote), velocity}, 0});
    TScopedThreadRole audio(kThreadRoleAudio);
    mpEngine->ProcessMidiEvents(events);
  };
  const struct {
    const char* mName;
    bool mFromHost;
  } cases[] = {{"host", true}, {"file handler", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    if (c.mFromHost) {
      hostNote(0x90, 100);
    } else {
      InAudioRole([](TFileHandlerPlayer& player) {
        player.TriggerNote(0, 0, PlexaSine::kNote, 0, -1, 1.0f, false, false);
      });
    }
    // Past the one second sample: its loop holds it at full level.
    RenderLeft(200);
    const std::vector<float> held = RenderLeft(20);
    ExpectSine(held);
    if (c.mFromHost) {
      hostNote(0x80, 0);
    } else {
      InAudioRole([](TFileHandlerPlayer& player) { player.ReleaseNote(0, 0, 0); });
    }
    RenderLeft(4);
    EXPECT_TRUE(IsSilent(RenderLeft(20)));
    EXPECT_FALSE(mpPlayer->IsNoteColumnActive(0, 0));
    TNoteOnOffInputHandler::Instance()->ResetAllNotes();
  }
}

// The preview calls of the Audio role allocate nothing and take no lock.
TEST_F(PlexaFileHandlerPlayerTest, AudioRoleCallsStayRealtime) {
  const int32_t instance = CurrentInstanceIndex();
  TFileHandlerPlayer* player = mpPlayer;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole audio(kThreadRoleAudio);
    player->TriggerNote(0, 0, PlexaSine::kNote, 0, -1, 1.0f, false, false);
    player->ReleaseNote(0, 0, 0);
    probe.Begin();
    for (int i = 0; i < 8; ++i) {
      player->TriggerNote(0, 0, PlexaSine::kNote, 0, -1, 1.0f, false, false);
      player->TriggerNoteColumnPreview(0, 0, 0, PlexaSine::kNote, 1, 1.0f, 0.5f);
      EXPECT_TRUE(player->IsNoteColumnActive(0, 0));
      EXPECT_FALSE(player->IsBusy());
      EXPECT_EQ(player->SampleRate(), 44100);
      EXPECT_GE(player->TrackCount(), 2);
      EXPECT_GE(player->CountSendAndGroupTracks(), 1);
      EXPECT_EQ(player->ClampedCurrentTrackIndex(), 0);
      EXPECT_EQ(player->CurrentSequenceTrackLine(), 0);
      player->ReleaseNote(0, 0, 0);
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  mpPlayer->Panic();
  Render(256);
}

}  // namespace velmora
