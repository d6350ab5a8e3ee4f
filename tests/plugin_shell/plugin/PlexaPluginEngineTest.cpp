#include <cmath>
#include <vector>

#include "PlexaTestSupport.h"
#include "audio_io/AudioIO.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"
#include "support/RealtimeProbe.h"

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
  events.Append({0x90, 60, 100, 0});
  events.Append({0x90, 64, 90, 0});
  events.Append({0x90, 64, 0, 0});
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

TEST_F(PlexaPluginEngineTest, SuspendStopsNotesOnEveryThread) {
  Render(256);
  mpEngine->Suspend();
  {
    TScopedThreadRole none(kThreadRoleNone);
    mpEngine->Suspend();
  }
  Render(256);
  for (float sample : mOutput) ASSERT_EQ(sample, 0.0f);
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
      events.Append({uint8_t(0x90), uint8_t(36 + block % 24), 100, block % 200});
      events.Append({uint8_t(0x80), uint8_t(36 + (block + 23) % 24), 0, 201});
      mpEngine->ProcessMidiEvents(events);
      mpEngine->Process({}, {}, {mLeft.data(), pairs}, {mRight.data(), pairs}, frames, nullptr);
    }
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  TNoteOnOffInputHandler::Instance()->ResetAllNotes();
}

}  // namespace velmora
