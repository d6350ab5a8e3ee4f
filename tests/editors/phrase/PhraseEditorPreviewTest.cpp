#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "PhraseEditorViewTestSupport.h"
#include "editors/SongEngineTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorPreview.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "support/RealtimeProbe.h"

namespace velmora {

using TPreviewPlaybackMode = TInstrumentTypes::TPhrasePlaybackMode;

// The phrase editor over an engine of the fixture's song: blocks of 256
// frames at 44100 Hz, the preview's commands run at each block's start as
// the host's blocks run them.
class PhraseEditorPreviewTest : public PhraseEditorViewFixture {
 protected:
  static constexpr int32_t kBlock = 256;

  PhraseEditorPreviewTest() : mEngine(mpSong.Get(), 44100, kBlock), mpEngine(mEngine.Get()) {}
  void Blocks(int count) { mEngine.Render(count); }
  template <typename TCall>
  void Audio(TCall call) {
    TScopedThreadRole role(kThreadRoleAudio);
    call(*mpEngine);
  }
  // The preview column of the selected track.
  TPlayerTrackNoteColumnPlayer& PreviewColumn() { return mEngine.PhrasePreviewColumn(); }
  bool PreviewRuns() {
    TPlayerSong& song = mpEngine->PlayerSong();
    return song.IsPhrasePreviewPlaying(song.PreviewTrackIndex());
  }
  void SetMode(TPreviewPlaybackMode mode) { Generator().PlaybackMode().SetEnumValue(mode); }
  // The view's starts made and not yet run.
  int32_t Pending() { return View().PreviewState().mPendingStarts.load(); }
  // The song plays, more than two blocks before its next beat; answers the
  // frames to it.
  int32_t PlayFarFromTheBeat() {
    Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
    int32_t frames = 0;
    for (int i = 0; i < 400 && frames <= 2 * kBlock; ++i) {
      Blocks(1);
      Audio([&](TPlayerEngine& engine) { frames = engine.FramesUntilBoundary(kPreviewSyncBeat); });
    }
    EXPECT_GT(frames, 2 * kBlock);
    return frames;
  }

  TScopedSongEngine mEngine;
  TPlayerEngine* mpEngine;
};

TEST_F(PhraseEditorPreviewTest, PlayStopStartsAtOnceWhenStoppedAndStopsWhenPressedAgain) {
  Blocks(1);
  Phrase().TriggerOptions().BaseNote().SetValue(55);
  View().PlayStopPreview();
  EXPECT_FALSE(View().IsPreviewPlaying()) << "a play/stop is not counted before it ran";
  Blocks(1);
  ASSERT_TRUE(PreviewRuns());
  EXPECT_TRUE(View().IsPreviewPlaying());
  EXPECT_EQ(PreviewColumn().PhraseIndex(), 0);
  EXPECT_EQ(PreviewColumn().PhraseBaseNote(), 55);
  EXPECT_EQ(PreviewColumn().PhraseLine(), 0) << "the phrase starts at its beginning";

  View().PlayStopPreview();
  Blocks(1);
  EXPECT_FALSE(PreviewRuns());
  EXPECT_FALSE(View().IsPreviewPlaying());
  // Nothing else of the track plays it.
  for (int32_t column = 0; column < TPlayerSong::kPhrasePreviewColumn; ++column) {
    EXPECT_FALSE(mpEngine->PlayerSong().IsPhraseColumnActive(0, column)) << column;
  }
}

TEST_F(PhraseEditorPreviewTest, StartRestartsASoundingPhraseAndCountsBeforeItRan) {
  Blocks(1);
  View().StartPreview();
  EXPECT_TRUE(View().IsPreviewPlaying()) << "pending before the Audio role ran it";
  EXPECT_EQ(Pending(), 1);
  Blocks(1);
  EXPECT_EQ(Pending(), 0);
  ASSERT_TRUE(PreviewRuns());
  for (int i = 0; i < 400 && PreviewColumn().PhraseLine() < 2; ++i) Blocks(1);
  ASSERT_GE(PreviewColumn().PhraseLine(), 2);
  View().StartPreview();
  Blocks(1);
  EXPECT_TRUE(PreviewRuns());
  EXPECT_EQ(PreviewColumn().PhraseLine(), 0);

  View().StopPreview();
  Blocks(1);
  EXPECT_FALSE(PreviewRuns());
  View().StopPreview();
  Blocks(1);
  EXPECT_FALSE(PreviewRuns());
}

TEST_F(PhraseEditorPreviewTest, WhilePlayingTheStartWaitsForTheNextBeatOrLine) {
  const struct {
    const char* mName;
    void (TInstrumentPhraseEditorView::*mOperation)();
    int32_t mBoundary;
  } cases[] = {
      {"Play/Stop Phrase", &TInstrumentPhraseEditorView::PlayStopPreview, 2},
      {"Play/Stop Phrase from Cursor", &TInstrumentPhraseEditorView::PlayStopPreviewFromCursor, 1},
      {"Play Phrase", &TInstrumentPhraseEditorView::StartPreview, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
    // Far enough from the boundary to see the wait.
    int32_t frames = 0;
    for (int i = 0; i < 400 && frames <= 2 * kBlock; ++i) {
      Blocks(1);
      Audio([&](TPlayerEngine& engine) { frames = engine.FramesUntilBoundary(c.mBoundary); });
    }
    ASSERT_GT(frames, 2 * kBlock);
    (View().*c.mOperation)();
    // The block whose start runs the command, then blocks short of it.
    int32_t rendered = 0;
    while (rendered + kBlock < frames) {
      Blocks(1);
      rendered += kBlock;
      ASSERT_FALSE(PreviewRuns()) << rendered << " of " << frames;
    }
    EXPECT_TRUE(View().IsPreviewPlaying() == (c.mOperation == &TInstrumentPhraseEditorView::StartPreview))
        << "only a start counts while it waits";
    Blocks(2);
    EXPECT_TRUE(PreviewRuns());
    View().StopPreview();
    Audio([](TPlayerEngine& engine) { engine.StopSong(); });
    Blocks(1);
    ASSERT_FALSE(PreviewRuns());
  }
}

TEST_F(PhraseEditorPreviewTest, ThePlaybackModeChoosesTheNote) {
  TInstrumentPhraseMapping* mapping = Generator().PhraseMap().CreateInitialPhrase();
  ASSERT_NE(mapping, nullptr);
  mapping->NoteRangeStart().SetValue(60);
  mapping->NoteRangeEnd().SetValue(71);
  mapping->TriggerOptions().BaseNote().SetValue(48);
  Generator().SelectedPhrase()->TriggerOptions().BaseNote().SetValue(50);
  const struct {
    TPreviewPlaybackMode mMode;
    bool mPlays;
    int32_t mNote;
  } cases[] = {
      {TPreviewPlaybackMode::kOff, false, -1},
      {TPreviewPlaybackMode::kSelective, true, 50},
      {TPreviewPlaybackMode::kKeymap, true, 60},
  };
  Blocks(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mMode));
    SetMode(c.mMode);
    // The engine re-syncs the phrases after a mode change.
    Blocks(1);
    for (void (TInstrumentPhraseEditorView::*operation)() :
         {&TInstrumentPhraseEditorView::PlayStopPreview, &TInstrumentPhraseEditorView::StartPreview}) {
      (View().*operation)();
      EXPECT_EQ(Pending() > 0,
                c.mPlays && operation == &TInstrumentPhraseEditorView::StartPreview);
      Blocks(1);
      ASSERT_EQ(PreviewRuns(), c.mPlays);
      if (c.mPlays) {
        EXPECT_EQ(PreviewColumn().PhraseBaseNote(), c.mNote);
      }
      View().StopPreview();
      Blocks(1);
    }
  }
}

// Without a phrase shown, or in Keymap mode without a selected mapping,
// no operation posts anything.
TEST_F(PhraseEditorPreviewTest, WithoutAPhraseOrAMappingNothingPlays) {
  Blocks(1);
  const struct {
    const char* mName;
    TPreviewPlaybackMode mMode;
    int mSelectedPhrase;
  } cases[] = {
      {"no phrase", TPreviewPlaybackMode::kSelective, -1},
      {"no mapping", TPreviewPlaybackMode::kKeymap, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    SetMode(c.mMode);
    Generator().SetSelectedPhraseIndex(c.mSelectedPhrase);
    ASSERT_EQ(Generator().PhraseMap().SelectedMapping(), nullptr);
    Blocks(1);
    for (void (TInstrumentPhraseEditorView::*operation)() :
         {&TInstrumentPhraseEditorView::PlayStopPreview,
          &TInstrumentPhraseEditorView::PlayStopPreviewFromCursor,
          &TInstrumentPhraseEditorView::StartPreview, &TInstrumentPhraseEditorView::StopPreview}) {
      (View().*operation)();
      EXPECT_EQ(Pending(), 0);
      EXPECT_FALSE(View().IsPreviewPlaying());
      Blocks(1);
      EXPECT_FALSE(PreviewRuns());
    }
  }
}

TEST_F(PhraseEditorPreviewTest, TheAudioRoleAllocatesNothing) {
  Blocks(2);
  Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
  const int32_t instance = CurrentInstanceIndex();
  const auto post = [this](int i) {
    switch (i % 4) {
      case 0: View().PlayStopPreview(); break;
      case 1: View().StartPreview(); break;
      case 2: View().PlayStopPreviewFromCursor(); break;
      default: View().StopPreview(); break;
    }
  };
  // Each step on an audio thread of its own: a warm-up block, the GUI
  // role's command, then the watched blocks that run it, through the next
  // beat so that a waiting start runs there too (a new song's tempo is
  // random, down to 80 BPM). The queue's own try-lock is not the
  // commands' doing.
  for (int i = 0; i < 16; ++i) {
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      Blocks(1);
      int32_t frames = 0;
      Audio([&](TPlayerEngine& engine) { frames = engine.FramesUntilBoundary(kPreviewSyncBeat); });
      {
        TScopedThreadRole gui(kThreadRoleGui);
        post(i);
      }
      probe.Begin();
      Blocks(frames / kBlock + 2);
      probe.End();
    });
    EXPECT_EQ(counts.mAllocations, 0u) << "step " << i;
  }
  EXPECT_EQ(Pending(), 0);
}

// The counter of waiting starts stays right when commands are made and
// dropped unrun on several threads at once, and after one that ran.
TEST_F(PhraseEditorPreviewTest, StartsDroppedUnrunOrRunLeaveNoCount) {
  const int32_t before = Pending();
  {
    TPtr<TCommand> unrun(new TInstrumentPhraseEditorStartPreviewCommand(&View().PreviewState(), 0, 48));
    ASSERT_TRUE(unrun);
    EXPECT_EQ(Pending(), before + 1);
  }
  EXPECT_EQ(Pending(), before);
  const int32_t instance = CurrentInstanceIndex();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([instance, state = &View().PreviewState()] {
      TScopedInstanceContext context(instance);
      for (int i = 0; i < 200; ++i) {
        TPtr<TCommand> command(new TInstrumentPhraseEditorStartPreviewCommand(state, 0, 48));
        EXPECT_GE(state->mPendingStarts.load(), 1);
      }
    });
  }
  // Meanwhile starts run in the Audio role.
  for (int i = 0; i < 8; ++i) {
    View().StartPreview();
    Blocks(1);
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Pending(), before);
  EXPECT_TRUE(PreviewRuns());
}

// The song's blocks on an audio thread of their own while the GUI role
// starts, stops and asks the preview, and another view comes and goes
// with a start of its own: the counters and the published state cross
// only through atomics and the command queues (ThreadSanitizer runs this
// suite too). Each GUI turn waits for a block so that commands run, some
// at their beat, between the posts however fast either side runs.
TEST_F(PhraseEditorPreviewTest, CountersRaceFreeAgainstAnAudioThread) {
  Audio([](TPlayerEngine& engine) { engine.StartPlayingAt(0, 0, true, true); });
  TScopedAudioThread audio(mEngine, CurrentInstanceIndex());
  TPtr<TInstrumentPhrasePreviewState> otherState;
  int playing = 0;
  for (int i = 0; i < 240; ++i) {
    audio.WaitForBlocks(1);
    switch (i % 5) {
      case 0: View().StartPreview(); break;
      case 1: View().PlayStopPreview(); break;
      case 2: View().PlayStopPreviewFromCursor(); break;
      case 3: View().StopPreview(); break;
      default: {
        TPtr<TInstrumentPhraseEditorView> other(new TInstrumentPhraseEditorView(mpSong.Get()));
        other->StartPreview();
        otherState = &other->PreviewState();
        break;
      }
    }
    if (View().IsPreviewPlaying()) ++playing;
  }
  audio.Stop();
  EXPECT_GT(playing, 0);
  // Whatever still waits runs or is cancelled by the next beat.
  const int32_t frames = PlayFarFromTheBeat();
  View().StopPreview();
  Blocks(frames / kBlock + 2);
  EXPECT_EQ(Pending(), 0);
  EXPECT_EQ(otherState->mPendingStarts.load(), 0);
  EXPECT_FALSE(View().IsPreviewPlaying());
}

// Each view counts its own waiting starts: another editor of the song
// (as another instance's would be) does not read as playing.
TEST_F(PhraseEditorPreviewTest, AWaitingStartCountsForItsOwnViewOnly) {
  const TPtr<TInstrumentPhraseEditorView> other(new TInstrumentPhraseEditorView(mpSong.Get()));
  const int32_t frames = PlayFarFromTheBeat();
  View().StartPreview();
  Blocks(1);
  EXPECT_TRUE(View().IsPreviewPlaying());
  EXPECT_FALSE(other->IsPreviewPlaying());
  EXPECT_FALSE(PreviewRuns());
  Blocks(frames / kBlock + 2);
  EXPECT_TRUE(PreviewRuns());
  EXPECT_EQ(Pending(), 0);
  EXPECT_TRUE(View().IsPreviewPlaying()) << "the Audio role published the sounding preview";
}

// Stop cancels a start or play/stop still waiting for its beat.
TEST_F(PhraseEditorPreviewTest, StopCancelsAStartStillWaiting) {
  for (void (TInstrumentPhraseEditorView::*start)() :
       {&TInstrumentPhraseEditorView::StartPreview, &TInstrumentPhraseEditorView::PlayStopPreview}) {
    const int32_t frames = PlayFarFromTheBeat();
    (View().*start)();
    Blocks(1);
    ASSERT_FALSE(PreviewRuns());
    View().StopPreview();
    Blocks(frames / kBlock + 2);
    EXPECT_FALSE(PreviewRuns());
    EXPECT_EQ(Pending(), 0);
    EXPECT_FALSE(View().IsPreviewPlaying());
    // A start after the stop plays again.
    View().StartPreview();
    Blocks(frames / kBlock + 2);
    EXPECT_TRUE(PreviewRuns());
    View().StopPreview();
    Audio([](TPlayerEngine& engine) { engine.StopSong(); });
    Blocks(1);
    ASSERT_FALSE(PreviewRuns());
  }
}

// A view that goes while its start waits leaves the command nothing of it
// to touch; the start still plays.
TEST_F(PhraseEditorPreviewTest, AStartOutlivesItsDestroyedView) {
  TPtr<TInstrumentPhraseEditorView> other(new TInstrumentPhraseEditorView(mpSong.Get()));
  const int32_t frames = PlayFarFromTheBeat();
  other->StartPreview();
  Blocks(1);
  const TPtr<TInstrumentPhrasePreviewState> state(&other->PreviewState());
  other.Reset();
  EXPECT_EQ(state->ReferenceCount(), 2) << "the waiting command holds the state";
  EXPECT_EQ(state->mPendingStarts.load(), 1);
  Blocks(frames / kBlock + 2);
  EXPECT_TRUE(PreviewRuns());
  EXPECT_EQ(state->ReferenceCount(), 1) << "let go with the command";
  EXPECT_EQ(state->mPendingStarts.load(), 0);
}

}  // namespace velmora
