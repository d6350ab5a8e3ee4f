#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/phrase/keymap/PhraseKeymapFixture.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/support/ViewRig.h"
#include "gui/widgets/DragImages.h"
#include "gui/widgets/HandlersTestSupport.h"
#include "gui/widgets/Widgets.h"

namespace velmora {

// Body drags of the keymap's boxes through the window's mouse handler;
// Control held on the polled keyboard copies.
class PhraseKeymapDragTest : public PhraseKeymapTest {
 protected:
  // The keymap moves into a window made while the widgets run: only their
  // mouse handler carries drags.
  PhraseKeymapDragTest() {
    StartWidgets();
    const TPtr<TViewWindow> plain = mpWindow;
    mpFrame->RemoveChild(mpKeymap.Get());
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{kWidth + 20, kHeight + 20});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpWindow->SetDocumentRoot(mpSong.Get());
    mpFrame->AddChild(mpKeymap);
    plain->SetMainFrameView(nullptr);
  }
  ~PhraseKeymapDragTest() override {
    if (IsDragging()) CancelDrag();
    ReleaseMouseCapture(0, 0, 0);
    mpFrame->RemoveChild(mpKeymap.Get());
    mpWindow->SetMainFrameView(nullptr);
    StopWidgets();
    mpFrame->AddChild(mpKeymap);
  }
  // Press on the note's key, moves to the other note, and a release
  // unless the drag is to stay held.
  void BodyDrag(int fromNote, int toNote, bool release = true) {
    using ViewTest::TViewRig;
    const TPoint from = AtNote(fromNote);
    const TPoint to = AtNote(toNote);
    TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, from);
    TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, from);
    for (int i = 1; i <= 4; ++i) {
      TViewRig::Mouse(kMouseMove, mpWindow.Get(), false,
                      TPoint{from.mX + (to.mX - from.mX) * i / 4, from.mY});
    }
    if (release) TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, to);
  }
  void Release(int note) {
    ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, AtNote(note));
  }
  // Selects the boxes by their indexes, the last one current.
  void Select(const std::vector<int>& indexes) {
    Keymap().DeselectAll();
    for (const int i : indexes) Keymap().SelectMapping(Map().MappingAt(i), false);
    Settle();
  }
  // The messages without the drag's modifier hints.
  std::vector<std::string> Refusals() const {
    std::vector<std::string> found;
    for (const std::string& message : mMessages) {
      if (message.find("Hold down modifiers") == std::string::npos) found.push_back(message);
    }
    return found;
  }
  std::string Visibility() const {
    std::string shown;
    for (const auto& view : Keymap().MappingViews()) shown += view->IsVisible() ? "v" : "h";
    return shown;
  }

  HandlersTest::TTestKeyboard mKeyboard;
  // The piano's keys are decoded from the skin's files.
  SkinRig::TImageFilePort mPort;
};

// Each move is one "Move Phrase Mappings" step that an undo takes back
// whole; the moved block keeps its selection, the pressed box current.
TEST_F(PhraseKeymapDragTest, BodyDragsMoveTheSelectedMappings) {
  struct TCase {
    const char* mName;
    TRanges mRanges;
    std::vector<int> mSelected;
    int mFrom, mTo;
    TRanges mMoved;
    std::string mStates;
  };
  const TCase cases[] = {
      {"into free keys", {{48, 59}, {72, 83}}, {0}, 50, 62, {{60, 71}, {72, 83}}, "c-"},
      {"a span of 12 stops at 108", {{48, 59}}, {0}, 50, 118, {{108, 119}}, "c"},
      {"short of the next mapping", {{0, 11}, {48, 59}}, {0}, 5, 45, {{36, 47}, {48, 59}}, "c-"},
      {"lower half of a mapping: just before it",
       {{0, 11}, {36, 47}, {72, 95}}, {0}, 5, 80, {{36, 47}, {60, 71}, {72, 95}}, "-c-"},
      {"upper half of a mapping: right after it",
       {{0, 11}, {36, 47}, {72, 95}}, {0}, 5, 93, {{36, 47}, {72, 95}, {96, 107}}, "--c"},
      {"down onto the upper half of a mapping", {{10, 21}, {60, 71}}, {1}, 65, 23,
       {{10, 21}, {22, 33}}, "-c"},
      {"the lower half without room before it pushes it up", {{10, 21}, {60, 71}}, {1}, 65, 20,
       {{0, 11}, {12, 23}}, "c-"},
      {"the neighbour below gives way into the freed keys",
       {{0, 11}, {40, 49}, {52, 70}}, {0}, 5, 60, {{30, 39}, {40, 51}, {52, 70}}, "-c-"},
      {"two boxes as one block", {{0, 11}, {12, 23}, {60, 71}}, {0, 1}, 5, 35,
       {{30, 41}, {42, 53}, {60, 71}}, "cs-"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    Gesture([&] {
      while (Map().MappingCount() > 0) Map().RemovePhrase(0);
    });
    MapRanges(c.mRanges);
    Select(c.mSelected);
    BodyDrag(c.mFrom, c.mTo);
    EXPECT_EQ(Ranges(), c.mMoved);
    EXPECT_EQ(States(), c.mStates);
    EXPECT_EQ(Visibility(), std::string(c.mRanges.size(), 'v'));
    EXPECT_EQ(Map().SelectedMappingIndex(), int(c.mStates.find('c')));
    EXPECT_EQ(StepCount(), 1);
    EXPECT_EQ(LastStepName(), "Move Phrase Mappings");
    mpSong->Undo();
    EXPECT_EQ(Ranges(), c.mRanges);
  }
}

// While held, the moved boxes hide behind their images and the marker
// shows where the block would start; a release outside the keymap
// changes nothing and shows the boxes again.
TEST_F(PhraseKeymapDragTest, AHeldMoveShowsTheMarkerAndACancelRestores) {
  MapRanges({{0, 11}, {12, 23}, {60, 71}});
  Select({0, 1});
  BodyDrag(5, 35, false);
  TDragContent* content = DragContent();
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(Utf8(content->Type()), "InstrumentPhraseMapping");
  EXPECT_EQ(content->DragImages().Count(), 2);
  EXPECT_EQ(Visibility(), "hhv");
  EXPECT_EQ(Keymap().InsertNote(), 30);
  ASSERT_EQ(Keymap().NoteLabels().size(), 1u);
  EXPECT_EQ(Utf8(Keymap().NoteLabels()[0].mText), "F#2");
  // The images ride on the row.
  for (const TDragContent::TDragImage& image : content->DragImages()) {
    EXPECT_EQ(image.View()->Position().mY, kTop);
  }
  const TPoint outside{kLeft + 400, kTop + kHeight + 8};
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, outside);
  ViewTest::TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, outside);
  EXPECT_FALSE(IsDragging());
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {12, 23}, {60, 71}}));
  EXPECT_EQ(Visibility(), "vvv");
  EXPECT_EQ(Keymap().InsertNote(), -1);
  EXPECT_EQ(StepCount(), 0);
}

// With Control the block is copied with new phrases into a gap that holds
// it, as one step; a smaller gap shows no marker and takes nothing.
TEST_F(PhraseKeymapDragTest, ControlCopiesIntoAGapThatHoldsTheBlock) {
  struct TCase {
    const char* mName;
    TRanges mRanges;
    int mFrom, mTo;
    int mMarker;
    TRanges mCopied;
  };
  const TCase cases[] = {
      {"into free keys", {{0, 11}, {48, 59}}, 5, 30, 25, {{0, 11}, {25, 36}, {48, 59}}},
      {"upper half of a mapping: after it", {{0, 11}, {20, 29}}, 5, 32, 30,
       {{0, 11}, {20, 29}, {30, 41}}},
      {"lower half of a mapping: before it", {{0, 11}, {50, 59}}, 5, 57, 38,
       {{0, 11}, {38, 49}, {50, 59}}},
      {"a gap of 8 keys", {{0, 11}, {20, 29}, {36, 47}}, 5, 19, -1, {{0, 11}, {20, 29}, {36, 47}}},
  };
  mKeyboard.mModifiers = kKeyModifierControl;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    Gesture([&] {
      while (Map().MappingCount() > 0) Map().RemovePhrase(0);
    });
    MapRanges(c.mRanges);
    mMessages.clear();
    const int phrases = Generator().PhraseCount();
    const std::string source = PhraseNames()[0];
    Select({0});
    BodyDrag(c.mFrom, c.mTo, false);
    EXPECT_EQ(Visibility(), std::string(c.mRanges.size(), 'v')) << "a copy hides nothing";
    EXPECT_EQ(Keymap().InsertNote(), c.mMarker);
    Release(c.mTo);
    EXPECT_EQ(Ranges(), c.mCopied);
    EXPECT_EQ(Refusals(), std::vector<std::string>());
    if (c.mMarker < 0) {
      EXPECT_EQ(StepCount(), 0);
      EXPECT_EQ(Generator().PhraseCount(), phrases);
      continue;
    }
    EXPECT_EQ(StepCount(), 1);
    EXPECT_EQ(Generator().PhraseCount(), phrases + 1);
    const int copy = Map().MappingIndexForNote(c.mMarker);
    EXPECT_EQ(PhraseNames()[size_t(copy)], "#" + source);
    EXPECT_EQ(States()[size_t(copy)], 'c');
    mpSong->Undo();
    EXPECT_EQ(Ranges(), c.mRanges);
    EXPECT_EQ(Generator().PhraseCount(), phrases);
  }
}

// A copying drop at the instrument's phrase limit warns and changes
// nothing; a locked keymap starts no drag at all.
TEST_F(PhraseKeymapDragTest, CopiesPastThePhraseLimitAndLockedDragsRefused) {
  MapRanges({{0, 11}});
  Gesture([&] {
    while (Generator().PhraseCount() < TInstrumentPhraseGridContentView::kMaxPhrases) {
      Generator().InsertPhrase(Generator().PhraseCount());
    }
  });
  Select({0});
  mKeyboard.mModifiers = kKeyModifierControl;
  BodyDrag(5, 40);
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}}));
  EXPECT_EQ(Generator().PhraseCount(), TInstrumentPhraseGridContentView::kMaxPhrases);
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(Refusals(), (std::vector<std::string>{
                           "1: Sorry, only up to 126 phrases are supported per instrument. "
                           "Please remove a phrase first."}));
  mKeyboard.mModifiers = kKeyModifierNone;
  Keymap().SetEditingLocked(true);
  BodyDrag(5, 40, false);
  EXPECT_FALSE(IsDragging());
  Release(40);
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}}));
  EXPECT_EQ(StepCount(), 0);
}

// Another keymap's boxes are not this one's to drop.
TEST_F(PhraseKeymapDragTest, OnlyTheOwnBoxesDrop) {
  MapRanges({{0, 11}});
  TList<TPtr<TInstrumentPhraseMapping>> mappings;
  mappings.Append(TPtr<TInstrumentPhraseMapping>(Map().MappingAt(0)));
  const TPtr<TDragContent> foreign(
      new TInstrumentPhraseMapDragContent(mpFrame.Get(), TDragContent::TDragImages(), mappings));
  EXPECT_FALSE(Keymap().CanAcceptDrop(XOfNote(40), kTop + 5, foreign.Get(), kDragMove));
  const TPtr<TDragContent> own(
      new TInstrumentPhraseMapDragContent(&Keymap(), TDragContent::TDragImages(), mappings));
  EXPECT_TRUE(Keymap().CanAcceptDrop(XOfNote(40), kTop + 5, own.Get(), kDragMove));
}

// Held near the visible right end, the dragged block scrolls the content
// a tick at a time and the marker follows the keys under the pointer; the
// drop lands there.
TEST_F(PhraseKeymapDragTest, AHeldBlockNearTheVisibleEndScrolls) {
  TTimerDispatcher::Create(false);
  const TScopeExit noTimers([] { TTimerDispatcher::Destroy(); });
  MakeScrolledKeymap();
  TInstrumentPhraseMapContainerView& keymap = Scrolled();
  MapRanges({{12, 23}});
  keymap.SelectMapping(Map().MappingAt(0), true);
  mRig.Draw(mpWindow.Get());
  const TRect box = keymap.MappingViews()[0]->AbsoluteRect();
  const TRect visible = mpContent->VisibleAreaRect();
  const TPoint press{box.mX + box.mWidth / 2, box.mY + box.mHeight / 2};
  const int32_t pressed = press.mX - keymap.AbsoluteOrigin().mX;
  const TPoint nearEdge{visible.mX + visible.mWidth - 3, press.mY};
  using ViewTest::TViewRig;
  TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, press);
  TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, press);
  TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, TPoint{press.mX + 40, press.mY});
  TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, TPoint{nearEdge.mX - 1, press.mY});
  TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, nearEdge);
  ASSERT_TRUE(IsDragging());
  ASSERT_TRUE(keymap.IsTimerRunning());
  // The note the block's start would take with the pointer where it is.
  const auto underPointer = [&] {
    return 12 + keymap.PixelToNote(nearEdge.mX - keymap.AbsoluteOrigin().mX - pressed);
  };
  EXPECT_EQ(keymap.InsertNote(), underPointer());
  const int32_t offset = mpContent->ScrollOffset().mX;
  for (int tick = 1; tick <= 3; ++tick) {
    keymap.OnTimer();
    EXPECT_EQ(mpContent->ScrollOffset().mX, offset + 50 * tick);
    EXPECT_EQ(keymap.InsertNote(), underPointer()) << tick;
  }
  const int start = keymap.InsertNote();
  EXPECT_GT(start, 50);
  TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, nearEdge);
  EXPECT_FALSE(keymap.IsTimerRunning());
  EXPECT_EQ(Ranges(), (TRanges{{start, start + 11}}));
  EXPECT_EQ(StepCount(), 1);
}

// The drag in progress as the user sees it: the images over the row, the
// marker and its note.
TEST_F(PhraseKeymapDragTest, HeldDragScreenshot) {
  MapRanges({{24, 35}, {36, 47}, {72, 83}});
  Select({0, 1});
  BodyDrag(30, 56, false);
  EXPECT_EQ(Keymap().InsertNote(), 48);
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "phrase-keymap", "held-move").empty());
  Release(56);
  EXPECT_EQ(Ranges(), (TRanges{{48, 59}, {60, 71}, {72, 83}}));
}

}  // namespace velmora
