#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "audio_io/midi/MidiIO.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/song/SongTestSupport.h"
#include "player/engine/LiveInputTestSupport.h"

namespace velmora {

namespace LiveInputTest {

// A MIDI thread plays while the audio thread runs blocks and the GUI edits
// the ignored controllers and the focus flags and hears the notes: every
// note is released in the end and every listener call ran in the GUI role.
TEST_F(TLiveInputFixture, MidiThreadPlaysWhileBlocksRun) {
  InstallColumnPlayers(nullptr);
  constexpr int kNotes = 400;
  const int32_t instance = CurrentInstanceIndex();
  std::atomic<bool> playing{true};
  std::thread audio([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadCommunicator& communicator = *TThreadCommunicator::Instance();
    do {
      communicator.ProcessCommands();
      mpEngine->Process({}, {}, {}, {}, 128, nullptr);
    } while (playing.load());
    communicator.ProcessCommands();
  });
  std::thread midi([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleMidi);
    TNoteOnOffInputHandler& handler = Handler();
    for (int i = 0; i < kNotes; ++i) {
      const int32_t note = 36 + i % 48;
      handler.PostNoteOn(-1, note, 1 + i % 127, false, true, i % 100);
      handler.PostController(7, i % 128, 3);
      handler.PostController(64, i % 8 < 4 ? 127 : 0, 0);
      handler.PostNoteOff(note, true, 50);
    }
    handler.PostController(64, 0, 0);
  });
  TMidiIO& layer = *TMidiIO::Instance();
  for (int i = 0; i < 100; ++i) {
    layer.mIgnoredControllers.Append(7);
    Handler().SetPhraseEditorShown(i % 2 == 0);
    Handler().SetWindowActive(i % 3 == 0);
    layer.mIgnoredControllers.RemoveAll();
    DrainGuiRole();
  }
  midi.join();
  playing = false;
  audio.join();
  DrainAudioRole();
  DrainGuiRole();

  EXPECT_EQ(Handler().HeldNoteCount(), 0);
  EXPECT_EQ(mNotifications.mEvents.size(), size_t(2 * kNotes));
  for (TThreadRole role : mNotifications.mRoles) {
    EXPECT_EQ(role, kThreadRoleGui);
  }
}

// The GUI asks for the cursor's note column while its track edits reach
// the audio thread's track list block by block.
TEST_F(TLiveInputFixture, SelectedNoteColumnWhileTracksChange) {
  const int32_t instance = CurrentInstanceIndex();
  std::atomic<bool> playing{true};
  std::thread audio([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadCommunicator& communicator = *TThreadCommunicator::Instance();
    do {
      communicator.ProcessCommands();
      mpEngine->Process({}, {}, {}, {}, 64, nullptr);
    } while (playing.load());
    communicator.ProcessCommands();
  });
  for (int step = 0; step < 60; ++step) {
    mpDocument->InsertTrack(1);
    EXPECT_EQ(Handler().SelectedNoteColumn(), 0);
    mpDocument->DeleteTrack(1);
    EXPECT_EQ(Handler().SelectedNoteColumn(), 0);
  }
  playing = false;
  audio.join();
  DrainAudioRole();
  EXPECT_EQ(Song().SequencerTrackCount(), kSequencerTracks);
}

namespace {

// Runs inside the making of the next fitted instrument.
std::function<void()> sWhileMakingFitted;

// Keeps the rate and block size it was last given; made with the engine's,
// as the player's own instruments are.
class TFittedInstrument : public TPlayerSongInstrument {
 public:
  TFittedInstrument(TPlayerSong* song, TSongInstrument* document, int32_t index)
      : TPlayerSongInstrument(song, document, index),
        mRate(song->Engine()->SampleRate()),
        mBlockSize(song->Engine()->BlockSize()) {
    if (sWhileMakingFitted) {
      sWhileMakingFitted();
    }
  }
  void SetSampleRate(int32_t rate) override { mRate = rate; }
  void SetBlockSize(int32_t frames) override { mBlockSize = frames; }

  int32_t mRate;
  int32_t mBlockSize;
};

TPlayerSongInstrument* MakeFittedInstrument(TPlayerSong* song, TSongInstrument* document,
                                            int32_t index) {
  return new TFittedInstrument(song, document, index);
}

}  // namespace

// A player instrument made for the document waits for the Audio role to
// list it; a rate and block size change meanwhile reaches it however it
// falls: while it is made, or on the audio thread while another thread
// holds the song lock.
TEST_F(TLiveInputFixture, AWaitingInstrumentTakesEveryRateAndBlockSizeChange) {
  struct TCase {
    bool mOnTheAudioThread;
    int32_t mRate;
    int32_t mBlockSize;
  };
  const TCase cases[] = {{false, 48000, 1024}, {true, 96000, 256}};
  RegisterDocumentNodeClass(u"TVelmoraInstrument", &CreateDocumentNodeOfClass<TTestSongInstrument>);
  TPlayerSongInstrument::SetMaker(&MakeFittedInstrument);
  for (const TCase& change : cases) {
    SCOPED_TRACE(change.mOnTheAudioThread ? "on the audio thread" : "while made");
    const auto apply = [&] {
      mpEngine->SetSampleRate(change.mRate);
      mpEngine->SetBlockSize(change.mBlockSize);
    };
    if (!change.mOnTheAudioThread) {
      sWhileMakingFitted = apply;
    }
    mpDocument->InsertInstrument(mpDocument->InstrumentCount(), false);
    sWhileMakingFitted = nullptr;
    if (change.mOnTheAudioThread) {
      std::atomic<bool> held{false};
      std::atomic<bool> release{false};
      std::thread holder([&] {
        TScopedLock lock(Song().SongLock());
        held = true;
        while (!release.load()) std::this_thread::yield();
      });
      while (!held.load()) std::this_thread::yield();
      {
        TScopedThreadRole audio(kThreadRoleAudio);
        apply();
      }
      release = true;
      holder.join();
    }
    DrainAudioRole();
    TFittedInstrument* listed = nullptr;
    for (int32_t i = 0; i < Song().InstrumentCount(); ++i) {
      auto* instrument = dynamic_cast<TFittedInstrument*>(Song().Instrument(i));
      if (instrument &&
          instrument->DocumentNode() == mpDocument->Instrument(mpDocument->InstrumentCount() - 1)) {
        listed = instrument;
      }
    }
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->mRate, change.mRate);
    EXPECT_EQ(listed->mBlockSize, change.mBlockSize);
  }
  TPlayerSongInstrument::SetMaker(nullptr);
}

}  // namespace LiveInputTest

}  // namespace velmora
