#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/SongEngineTestSupport.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "editors/phrase/keymap/PhraseKeymapFixture.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ContextMenu.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

// The dispatch clock of the auto-scroll test, in milliseconds.
uint64_t& KeymapScrollNow() {
  static uint64_t now = 0;
  return now;
}
uint64_t KeymapScrollClock() { return KeymapScrollNow(); }

}  // namespace

// The keymap living with the rest of the instance: the scroller around
// it, the player's note columns and the live notes.
class PhraseKeymapLiveTest : public PhraseKeymapTest {
 protected:
  void Mouse(TMouseAction action, const TPoint& at) {
    ViewTest::TViewRig::Mouse(action, mpWindow.Get(), false, at);
  }
  std::vector<TContextMenu*> Menus() const {
    std::vector<TContextMenu*> menus;
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (auto* menu = dynamic_cast<TContextMenu*>(child.Get()); menu && child->HasHandle()) {
        menus.push_back(menu);
      }
    }
    return menus;
  }

  // The piano's keys are decoded from the skin's files.
  SkinRig::TImageFilePort mPort;
};

// A held right edge within 8 pixels of the visible right end scrolls 50
// pixels a tick and the edge follows the note under the pointer; the left
// end scrolls back; away from both nothing moves; the release stops the
// ticks, and the gesture is one step.
TEST_F(PhraseKeymapLiveTest, AHeldEdgeNearTheVisibleEndsScrolls) {
  TTimerDispatcher::Create(false);
  const TScopeExit noTimers([] { TTimerDispatcher::Destroy(); });
  TTimerDispatcher::Instance()->SetClock(&KeymapScrollClock);
  MakeScrolledKeymap();
  TInstrumentPhraseMapContainerView& keymap = Scrolled();
  ASSERT_EQ(mpContent->Width(), 1124);
  MapRanges({{12, 23}});
  keymap.SelectMapping(Map().MappingAt(0), true);
  mRig.Draw(mpWindow.Get());
  const TRect box = keymap.MappingViews()[0]->AbsoluteRect();
  const TRect visible = mpContent->VisibleAreaRect();
  const int32_t y = box.mY + box.mHeight / 2;
  const TPoint nearEdge{visible.mX + visible.mWidth - 3, y};
  Mouse(kMouseMove, TPoint{box.mX + box.mWidth - 2, y});
  Mouse(kMouseLeftDown, TPoint{box.mX + box.mWidth - 2, y});
  Mouse(kMouseMove, TPoint{nearEdge.mX - 40, y});
  Mouse(kMouseMove, nearEdge);
  ASSERT_TRUE(keymap.IsTimerRunning());
  EXPECT_EQ(Ranges()[0].second, keymap.NoteAt(nearEdge.mX));
  const int32_t offset = mpContent->ScrollOffset().mX;
  // The dispatcher's clock: a tick every 250 ms, none before.
  const auto idleAfter = [&](uint64_t ms) {
    KeymapScrollNow() += ms;
    const TPtr<TApplicationEvent> idle(new TGuiIdleEvent());
    TTimerDispatcher::Instance()->HandleApplicationEvent(*idle);
  };
  for (int tick = 1; tick <= 3; ++tick) {
    idleAfter(249);
    EXPECT_EQ(mpContent->ScrollOffset().mX, offset + 50 * (tick - 1));
    idleAfter(1);
    EXPECT_EQ(mpContent->ScrollOffset().mX, offset + 50 * tick);
    EXPECT_EQ(Ranges()[0].second, keymap.NoteAt(nearEdge.mX)) << tick;
  }
  EXPECT_GT(Ranges()[0].second, 50);
  const TPoint middle{visible.mX + visible.mWidth / 2, y};
  Mouse(kMouseMove, middle);
  keymap.OnTimer();
  EXPECT_EQ(mpContent->ScrollOffset().mX, offset + 150);
  Mouse(kMouseMove, TPoint{visible.mX + 4, y});
  keymap.OnTimer();
  EXPECT_EQ(mpContent->ScrollOffset().mX, offset + 100);
  Mouse(kMouseLeftUp, TPoint{visible.mX + 4, y});
  EXPECT_FALSE(keymap.IsTimerRunning());
  EXPECT_EQ(StepCount(), 1);
  // Without a held handle a tick stops the timer.
  keymap.OnBoxDragBegins(keymap.MappingViews()[0].Get(), kDragBoxRightEdge);
  ASSERT_TRUE(keymap.IsTimerRunning());
  keymap.OnTimer();
  EXPECT_FALSE(keymap.IsTimerRunning());
  keymap.OnBoxDragEnds(keymap.MappingViews()[0].Get());
}

// A preview of the mapping's phrase puts a play line into its box, which
// follows the lines the player runs; an unchanged frame costs nothing.
TEST_F(PhraseKeymapLiveTest, PlayLinesFollowTheLinesThePlayerRuns) {
  const bool ownPrefs = !TPlayerPrefs::Instance();
  if (ownPrefs) TPlayerPrefs::Create(false);
  {
    MapRanges({{0, 11}, {24, 35}});
    TInstrumentPhrase& phrase = *Map().MappingAt(1)->Phrase();
    Gesture([&] { phrase.SetNumberOfLines(4); });
    TScopedSongEngine engine(mpSong.Get(), 44100, 256);
    engine.Render(1);
    // The preview plays the selected mapping's phrase.
    Keymap().SelectMapping(Map().MappingAt(1), true);
    PlayPhrase(phrase);
    engine.Render(1);
    TInstrumentPhraseMappingView& box = *Keymap().MappingViews()[1];
    box.OnTimer();
    ASSERT_EQ(box.PlayPositions().Count(), 1);
    EXPECT_EQ(box.PlayPositions()[0], 0.0f);
    Keymap().MappingViews()[0]->OnTimer();
    EXPECT_EQ(Keymap().MappingViews()[0]->PlayPositions().Count(), 0);
    std::vector<float> seen = {0.0f};
    for (int i = 0; i < 400 && seen.back() < 0.5f; ++i) {
      engine.Render(1);
      box.OnTimer();
      ASSERT_EQ(box.PlayPositions().Count(), 1);
      if (box.PlayPositions()[0] != seen.back()) seen.push_back(box.PlayPositions()[0]);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.25f, 0.5f}));
    // The line is drawn half-way down the box now.
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    ASSERT_NE(surface, nullptr);
    const TRect inner = box.InnerRect();
    const TColor play = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
    const int32_t lineY = inner.mY + int32_t(float(inner.mHeight) * box.PlayPositions()[0]);
    EXPECT_EQ(surface->Pixel(TPoint{inner.mX + 5, lineY}), play);
    EXPECT_EQ(surface->Pixel(TPoint{inner.mX + 5, lineY + 1}), ScaleColor(play, 0.75f));
    EXPECT_NE(surface->Pixel(TPoint{inner.mX + 5, lineY + 3}), play);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "phrase-keymap", "play-line").empty());
    // An unchanged frame allocates and redraws nothing.
    mpFrame->RefreshRecursive();
    mRig.Draw(mpWindow.Get());
    const uint64_t before = AllocationCounter::Count();
    for (const auto& view : Keymap().MappingViews()) view->OnTimer();
    EXPECT_EQ(AllocationCounter::Count(), before);
    EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
  }
  if (ownPrefs) TPlayerPrefs::Destroy();
}

// With the keys shown, a held live note lights its key in the selection
// colour mixed in; the release puts the key's colour back. A hidden
// keymap or one without keys ignores the notes.
TEST_F(PhraseKeymapLiveTest, HeldLiveNotesLightTheirKeys) {
  TNoteOnOffInputHandler::Create();
  const TScopeExit noInput([] { TNoteOnOffInputHandler::Destroy(); });
  TNoteOnOffInputHandler& input = *TNoteOnOffInputHandler::Instance();
  mpFrame->RemoveChild(mpKeymap.Get());
  mpKeymap = new TInstrumentPhraseMapContainerView(mpSong.Get());
  mpKeymap->SetPosition(kLeft, kTop);
  mpKeymap->SetSize(kWidth, kHeight);
  mpFrame->AddChild(mpKeymap);
  input.NotifyNoteListeners(0, 50, 100, true);
  EXPECT_FALSE(Keymap().IsNoteSounding(50)) << "no keys shown yet";
  Keymap().ShowKeys();
  const auto pixel = [&](int note, bool top) {
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    return surface->Pixel(TPoint{XOfNote(note) + 2, kTop + (top ? 3 : kHeight - 3)});
  };
  // Left of the row's status text.
  const TColor whiteKey = pixel(26, true);
  const TColor blackKey = pixel(25, true);
  EXPECT_TRUE(blackKey.IsDarkerThan(whiteKey));
  EXPECT_EQ(pixel(28, true), whiteKey);
  const TColor selection = MainThemeColor(TSkinColors::kSelectionBack);
  struct TCase {
    int mNote;
    TColor mKey;
  };
  for (const TCase& c : {TCase{26, whiteKey}, TCase{25, blackKey}}) {
      input.NotifyNoteListeners(0, c.mNote, 100, true);
    EXPECT_TRUE(Keymap().IsNoteSounding(c.mNote));
    EXPECT_EQ(pixel(c.mNote, true), MixColors(c.mKey, 89, selection)) << c.mNote;
    EXPECT_EQ(pixel(c.mNote + 2, true), c.mKey) << "the neighbours stay";
    input.NotifyNoteListeners(0, c.mNote, 0, false);
    EXPECT_EQ(pixel(c.mNote, true), c.mKey) << c.mNote;
  }
  // Notes beyond the keys light none.
  const auto litCount = [&] {
    int lit = 0;
    for (int note = -1; note <= TInstrumentPhraseMapContainerView::kNotes; ++note) {
      lit += Keymap().IsNoteSounding(note) ? 1 : 0;
    }
    return lit;
  };
  for (const int outside : {-1, 120, 127, 130}) {
    input.NotifyNoteListeners(0, outside, 100, true);
    EXPECT_EQ(litCount(), 0) << outside;
  }
  // A key released while the keymap is hidden is dark when it shows
  // again; one pressed while hidden is lit.
  input.NotifyNoteListeners(0, 60, 100, true);
  Keymap().SetVisible(false);
  input.NotifyNoteListeners(0, 60, 0, false);
  input.NotifyNoteListeners(0, 62, 100, true);
  Keymap().SetVisible(true);
  EXPECT_FALSE(Keymap().IsNoteSounding(60));
  EXPECT_EQ(pixel(60, true), whiteKey);
  EXPECT_TRUE(Keymap().IsNoteSounding(62));
  EXPECT_EQ(pixel(62, true), MixColors(whiteKey, 89, selection));
  input.NotifyNoteListeners(0, 62, 0, false);
  input.NotifyNoteListeners(0, 60, 100, true);
  EXPECT_TRUE(Keymap().IsNoteSounding(60));
  EXPECT_FALSE(ViewTest::WriteScreenshot(*mRig.Draw(mpWindow.Get()), "phrase-keymap", "lit-keys")
                   .empty());
  // A held key stays lit while mappings come and go.
  MapRanges({{0, 11}});
  EXPECT_TRUE(Keymap().IsNoteSounding(60));
  EXPECT_EQ(pixel(60, true), MixColors(whiteKey, 89, selection));
  mpSong->Undo();
  EXPECT_TRUE(Keymap().IsNoteSounding(60));
  input.NotifyNoteListeners(0, 60, 0, false);
  EXPECT_EQ(litCount(), 0);
  // At a width that gives keys of 9 and 10 pixels, a lit key's whole
  // column is drawn anew.
  mpKeymap->SetSize(1124, kHeight);
  for (int note = 0; note < TInstrumentPhraseMapContainerView::kNotes; ++note) {
    mRig.Draw(mpWindow.Get());
    ASSERT_TRUE(mpFrame->DirtyRects().IsEmpty());
    input.NotifyNoteListeners(0, note, 100, true);
    const int32_t x0 = Keymap().NoteToPixel(note);
    const TRect key{kLeft + x0, kTop, Keymap().NoteToPixel(note + 1) - x0, kHeight};
    bool covered = false;
    for (const TRect& rect : mpFrame->DirtyRects()) {
      covered = covered || RectContainsRect(rect, key);
    }
    EXPECT_TRUE(covered) << note;
    input.NotifyNoteListeners(0, note, 0, false);
  }
  // Gone, the keymap hears nothing more.
  mpFrame->RemoveChild(mpKeymap.Get());
  mpKeymap = nullptr;
  input.NotifyNoteListeners(0, 61, 100, true);
}

// The menu's entries by the point: "Insert" only on free keys, "Delete"
// only with a current box; each entry reaches its edit.
TEST_F(PhraseKeymapLiveTest, TheMenuEntriesReachTheirEdits) {
  MapRanges({{24, 35}, {48, 59}});
  const auto captions = [&](int note) {
    std::vector<std::string> found;
    for (const TPtr<TMenuEntry>& entry : Keymap().ContextMenuEntries(AtNote(note))) {
      found.push_back((entry->mSeparatorAbove ? "|" : "") + Utf8(entry->mCaption) +
                      (entry->IsEnabled() ? "" : "-"));
    }
    return found;
  };
  EXPECT_EQ(captions(70),
            (std::vector<std::string>{"Insert", "Duplicate", "Delete-", "|Select All"}));
  Keymap().SelectMapping(Map().MappingAt(0), true);
  EXPECT_EQ(captions(30),
            (std::vector<std::string>{"Insert-", "Duplicate", "Delete", "|Select All"}));
  const auto invoke = [&](int note, const char* caption) {
    for (const TPtr<TMenuEntry>& entry : Keymap().ContextMenuEntries(AtNote(note))) {
      if (Utf8(entry->mCaption) == caption) Gesture([&] { entry->Invoke(); });
    }
  };
  Settle();
  invoke(70, "Insert");
  EXPECT_EQ(Ranges(), (TRanges{{24, 35}, {48, 59}, {60, 71}}));
  EXPECT_EQ(States(), "--c");
  invoke(70, "Select All");
  EXPECT_EQ(States(), "ssc");
  invoke(70, "Delete");
  EXPECT_EQ(Ranges(), TRanges());
  mpSong->Undo();
  Keymap().SelectMapping(Map().MappingAt(0), true);
  invoke(30, "Duplicate");
  EXPECT_EQ(Ranges(), (TRanges{{24, 35}, {36, 47}, {48, 59}, {60, 71}}));
}

// A right click opens the menu and first selects an unselected box under
// it; a locked keymap opens none, but a click still selects.
TEST_F(PhraseKeymapLiveTest, ARightClickOpensTheMenuUnlessLocked) {
  MapRanges({{24, 35}, {48, 59}});
  const auto rightClick = [&](int note) {
    Gesture([&] {
      mpFrame->HandleMouseEvent(XOfNote(note), kTop + 5, kMouseRightDown, kMouseFlagRightHeld);
      mpFrame->HandleMouseEvent(XOfNote(note), kTop + 5, kMouseRightUp, 0);
    });
  };
  rightClick(50);
  EXPECT_EQ(States(), "-c");
  ASSERT_EQ(Menus().size(), 1u);
  EXPECT_EQ(Menus()[0]->RootLevel()->Content()->Entries().Count(), 4);
  mpWindow->CloseChildWindowsOfKind(kPopupWindowKind);
  Keymap().SetEditingLocked(true);
  rightClick(30);
  EXPECT_TRUE(Menus().empty());
  ClickAt(30);
  EXPECT_EQ(States(), "c-");
}

}  // namespace velmora
