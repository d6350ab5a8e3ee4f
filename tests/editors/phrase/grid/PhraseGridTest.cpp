/*
 * Exercises the phrase grid on a song held in memory, drawing into a memory surface instead of a
 * real screen. The fixture places one grid in a window's frame and collects the status messages
 * raised meanwhile; its helpers feed the grid keys and drops. Edits whose undo steps a test counts
 * run inside Gesture after a Settle, so the count starts at zero. The outcome is then read back
 * from the phrase generator, the tiles, the step count or single pixels. Slot i lies in column i %
 * 3 and row i / 3 throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "document/observables/Observable.h"
#include "editors/SongEngineTestSupport.h"
#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/small_views/IdenticonView.h"
#include "foundation/system/Messages.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BitmapView.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ViewTestSupport.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

namespace {

// Counts the after-change notifications of an observable.
class TGridNotificationCounter : public TObserver {
 public:
  explicit TGridNotificationCounter(TObservable& observable) : TObserver(kThreadRoleGui) {
    observable.AddObserver(this, &TGridNotificationCounter::Count, kDeliverDirect);
  }
  // Detaching here keeps the observable, which outlives the counter in these tests, from calling
  // into a destroyed object.
  ~TGridNotificationCounter() override { DetachAll(); }
  int mCount = 0;

 private:
  void Count(TObservable*, TNotificationKind kind) {
    // Other kinds of notification are dropped, so one change adds one to the count even if it is
    // announced before and after.
    if (kind == kNotifyAfterChange) ++mCount;
  }
};

}  // namespace

// The grid of the fixture's instrument (one phrase at first) in a view
// window of 120 x 240: tiles of (120 - 20) / 3.
class PhraseGridTest : public LineEditTest::LineEditFixture {
 protected:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 240;

  PhraseGridTest() {
    mpWindow = mRig.Window(kFrameWindowKind);
    // The client area is 20 larger than the grid each way; with the grid at 10, 10 that leaves a
    // margin of 10 on all four sides.
    mpWindow->Impl()->SetClientSize(TSurfaceSize{kWidth + 20, kHeight + 20});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpGrid = new TInstrumentPhraseGridView(mpSong.Get());
    mpGrid->SetPosition(10, 10);
    mpGrid->SetSize(kWidth, kHeight);
    mpFrame->AddChild(mpGrid);
    // Registered with this object as a raw owner pointer, so the destructor has to clear the same
    // pair before the members go.
    SetStatusViewMessagePresenter(this, &PhraseGridTest::Present);
    Settle();
  }
  ~PhraseGridTest() override {
    ClearStatusViewMessagePresenter(this, &PhraseGridTest::Present);
    // The grid leaves the frame while mpGrid still refers to it; only then is that reference given
    // up.
    mpFrame->RemoveChild(mpGrid.Get());
    mpGrid = nullptr;
    ReleaseMouseCapture(0, 0, 0);
  }
  // Static because the presenter is a plain function with an owner pointer. A message is kept as
  // its kind's number, a colon and the text, so kind 1 with "Sorry" becomes "1: Sorry".
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    static_cast<PhraseGridTest*>(owner)->mMessages.push_back(std::to_string(int(kind)) + ": " +
                                                             Utf8(text));
  }

  TInstrumentPhraseGenerator& Generator() const {
    // The cast is unchecked: the song's first instrument has to be a TVelmoraInstrument. The
    // generator is looked up again on each call instead of being stored.
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  TInstrumentPhraseGridContentView& Content() const { return mpGrid->ContentView(); }
  // Phrases up to the count, phrase i named "P<i>" in its first order.
  void MakePhrases(int count) {
    // Only adds phrases: with 7 present, a count of 4 removes none and just renames the first
    // four. A test that needs fewer must delete the rest itself.
    Gesture([&] {
      while (Generator().PhraseCount() < count) Generator().InsertPhrase(Generator().PhraseCount());
      // Phrases that existed before are renamed too, so names match positions again after earlier
      // inserts or swaps.
      for (int i = 0; i < count; ++i) {
        Generator().PhraseAt(i)->Name().SetValue(VelmoraTest::Text("P" + std::to_string(i)));
      }
    });
    Settle();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < Generator().PhraseCount(); ++i) {
      names.push_back(Utf8(Generator().PhraseAt(i)->Name().Value()));
    }
    return names;
  }
  // A key pressed and released; whether the press was handled.
  bool Key(int code, int modifiers = kKeyModifierNone) {
    // The second argument is 0 for the press and 1 for the release. Only the press decides the
    // result; what the release returns is ignored.
    bool used = false;
    Gesture([&] {
      used = Content().OnKeyboardEvent(TKeyboardKey(code, modifiers), 0, false);
      Content().OnKeyboardEvent(TKeyboardKey(code, modifiers), 1, false);
    });
    return used;
  }
  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    // A failed ASSERT in a helper returns from the helper alone; the calling test carries on.
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "phrase-grid", name).empty());
  }
  // A drag of the phrase dropped at the grid's index.
  void DropAt(TInstrumentPhrase* phrase, int index) {
    TList<TPtr<TInstrumentPhrase>> phrases;
    phrases.Append(TPtr<TInstrumentPhrase>(phrase));
    TPtr<TInstrumentPhraseDragContent> content(
        new TInstrumentPhraseDragContent(mpGrid.Get(), TDragContent::TDragImages(), phrases));
    // The pointer is put one pixel inside the slot's left edge, at half its height. With tiles of
    // 33, index 4 is column 1 and row 1, so x is 34 and y is 33 + 16 = 49 from the origin.
    const int size = Content().TileSize();
    const TPoint origin = Content().AbsoluteOrigin();
    const int x = origin.mX + (index % 3) * size + 1;
    const int y = origin.mY + (index / 3) * size + size / 2;
    // Accept, drag over and drop follow in the order of a real drag. Acceptance and the marked
    // index are required even for a phrase that the drop itself then refuses.
    ASSERT_TRUE(Content().CanAcceptDrop(x, y, content.Get(), 0));
    Content().OnDragOver(x, y, content.Get());
    EXPECT_EQ(Content().DropIndex(), index);
    // One gesture around the drop gathers all its swaps into a single undo step.
    Gesture([&] { Content().OnDrop(x, y, content.Get(), 0); });
  }

  // Members are destroyed in reverse order, so the grid, frame and window references go before the
  // skin, the image port, the rig and the fonts they were set up with.
  ControlsTest::TScopedFonts mFonts;
  ViewsTest::TViewsRig mRig;
  // The skin's icons decoded for real.
  SkinRig::TImageFilePort mPort;
  ViewsTest::TScopedSkin mSkin;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TInstrumentPhraseGridView> mpGrid;
  std::vector<std::string> mMessages;
};

TEST_F(PhraseGridTest, TilesOfAThirdThreeToARow) {
  MakePhrases(5);
  const int size = Content().TileSize();
  // Integer division: a visible width of 100 gives tiles of 33 and leaves one pixel over at the
  // right.
  EXPECT_EQ(size, Content().VisibleAreaRect().mWidth / 3);
  // Without a real size the rectangles below would all collapse onto the origin and prove nothing.
  ASSERT_GT(size, 20);
  const TPoint origin = Content().AbsoluteOrigin();
  for (int i = 0; i < 5; ++i) {
    const TRect rect = Content().Tile(i).AbsoluteRect();
    EXPECT_EQ(rect, (TRect{origin.mX + (i % 3) * size, origin.mY + (i / 3) * size, size, size}))
        << i;
  }
  // The tooltip counts from one and pads to two digits: index 4 reads "05".
  EXPECT_EQ(Utf8(Content().Tile(4).ToolTip()), "05 - P4");
  Screenshot("five-tiles");
}

TEST_F(PhraseGridTest, WithoutPhrasesTheTextShowsAndMinusIsDisabled) {
  // The fixture's phrase outlives its removal.
  const TPtr<TInstrumentPhrase> keep(&Phrase());
  Gesture([&] { Generator().DeletePhrase(0); });
  EXPECT_EQ(Content().TileCount(), 0);
  EXPECT_FALSE(mpGrid->DeleteButton().IsEnabled());
  // The disabled button keeps its full size; it is greyed, not taken out of the layout.
  EXPECT_EQ(mpGrid->DeleteButton().Width(), TInstrumentPhraseGridView::kButtonSize);
  Screenshot("no-phrases");
  // The text in the halfway colour shows in the middle.
  TMemorySurface* surface = Draw();
  int differing = 0;
  const TRect visible = Content().VisibleAreaRect();
  // The background is sampled two pixels from the left edge, where the centred text does not
  // reach. The row scanned below lies four pixels above the middle.
  const TColor back = surface->Pixel(TPoint{visible.mX + 2, visible.mY + visible.mHeight / 2});
  for (int x = visible.mX; x < visible.mX + visible.mWidth; ++x) {
    differing += surface->Pixel(TPoint{x, visible.mY + visible.mHeight / 2 - 4}) != back ? 1 : 0;
  }
  // A low bound is enough to tell letters from an empty row without tying the test to exact glyph
  // shapes.
  EXPECT_GT(differing, 5);
  // Two lines, each centred in the visible area.
  const TPtr<SkinRig::TTextSurface> texts = SkinRig::MakeTextSurface(kWidth + 20, kHeight + 20);
  // The text surface records strings instead of pixels, each as its position, a colon and the
  // text; x is the number before the first comma.
  Content().DrawOverlay(*texts);
  ASSERT_EQ(texts->mTexts.size(), 2u);
  std::vector<std::string> lines;
  for (const std::string& placed : texts->mTexts) {
    const std::string line = placed.substr(placed.find(':') + 1);
    lines.push_back(line);
    const int x = std::stoi(placed.substr(0, placed.find(',')));
    // Each character is taken as 7 pixels wide, so the line's middle is x plus half of 7 times its
    // length: 35 for the ten characters of "No phrases". Up to 4 pixels of rounding are allowed.
    EXPECT_NEAR(x + 7 * int(line.size()) / 2, visible.mX + visible.mWidth / 2, 4) << line;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"No phrases", "present"}));
  // The fixture's phrase back for its end.
  mpSong->Undo();
  // PhraseAt(0) below needs the undo to have brought the deleted phrase back.
  ASSERT_EQ(Generator().PhraseCount(), 1);
  UsePhrase(Generator().PhraseAt(0));
}

TEST_F(PhraseGridTest, InsertAppendsOrFollowsTheSelectionUpTo126) {
  MakePhrases(4);
  Generator().SetSelectedPhraseIndex(-1);
  // With index -1 there is nothing to follow, so the new phrase goes to the end, at index 4, and
  // becomes the selection.
  Content().InsertPhraseAfterSelection();
  EXPECT_EQ(Generator().PhraseCount(), 5);
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 4);
  Generator().SetSelectedPhraseIndex(2);
  Gesture([&] { Content().InsertPhraseAfterSelection(); });
  // The inserted phrases sit at 3 and 5 and their names are not pinned: those two entries are
  // compared with themselves. What counts is that P3 moved from 3 to 4.
  EXPECT_EQ(Names(), (std::vector<std::string>{"P0", "P1", "P2", Names()[3], "P3", Names()[5]}));
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 3);
  EXPECT_EQ(LastStepName(), "Insert Phrase");

  // Grows the list from 6 to 125, so the next insert reaches the limit exactly and must still pass
  // without a message.
  MakePhrases(125);
  Gesture([&] { Content().InsertPhraseAfterSelection(); });
  EXPECT_EQ(Generator().PhraseCount(), 126);
  EXPECT_TRUE(mMessages.empty());
  Settle();
  // Both ways of adding a phrase share the limit, so they run through the same checks by member
  // pointer: count unchanged, no undo step, one message each.
  for (const auto operation : {&TInstrumentPhraseGridContentView::InsertPhraseAfterSelection,
                               &TInstrumentPhraseGridContentView::DuplicateSelectedPhrase}) {
    // Emptied per operation, so a message left by the first cannot stand in for the second.
    mMessages.clear();
    Gesture([&] { (Content().*operation)(); });
    EXPECT_EQ(Generator().PhraseCount(), 126);
    EXPECT_EQ(StepCount(), 0);
    EXPECT_EQ(mMessages, (std::vector<std::string>{
                             "1: Sorry, only up to 126 phrases are supported per instrument. "
                             "Please remove a phrase first."}));
  }
}

TEST_F(PhraseGridTest, DuplicateAndDeleteWorkOnTheSelection) {
  MakePhrases(3);
  Generator().SetSelectedPhraseIndex(1);
  Gesture([&] { Content().DuplicateSelectedPhrase(); });
  EXPECT_EQ(Generator().PhraseCount(), 4);
  // The copy lands behind its source and takes the selection. The delete that follows therefore
  // removes the copy, and P0 to P2 remain.
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 2);
  EXPECT_EQ(LastStepName(), "Duplicate Phrase");
  Gesture([&] { Content().DeleteSelectedPhrase(); });
  EXPECT_EQ(Names(), (std::vector<std::string>{"P0", "P1", "P2"}));
  // Only that some phrase stays selected is required here, not which one.
  EXPECT_NE(Generator().SelectedPhrase(), nullptr);
  EXPECT_EQ(Content().TileCount(), 3);
  // Without a selection nothing happens.
  Generator().SetSelectedPhraseIndex(-1);
  Settle();
  Gesture([&] {
    Content().DeleteSelectedPhrase();
    Content().DuplicateSelectedPhrase();
    Content().PreviewSelectedPhrase();
  });
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(Generator().SelectedPhraseIndex(), -1);
  EXPECT_FALSE(mpGrid->DeleteButton().IsEnabled());

  // The first phrase deleted leaves the generator without a selection:
  // the new first is selected. (The fixture's phrase, P0, lives on.)
  const TPtr<TInstrumentPhrase> keep(&Phrase());
  Generator().SetSelectedPhraseIndex(0);
  Gesture([&] { Content().DeleteSelectedPhrase(); });
  EXPECT_EQ(Names(), (std::vector<std::string>{"P1", "P2"}));
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 0);
  EXPECT_TRUE(mpGrid->DeleteButton().IsEnabled());
  // The deleted P0 was the fixture's phrase; it is handed the new first phrase, which is still in
  // the generator.
  UsePhrase(Generator().PhraseAt(0));
}

TEST_F(PhraseGridTest, KeysMoveTheSelection) {
  struct TCase {
    int mPhrases;
    int mSelected;
    int mKey;
    int mExpected;
  };
  // Up and Down move by a row of three and stop at the ends: Down from 5 of 7 would be 8 and
  // becomes 6, Up from 1 would be -2 and becomes 0. Without a selection, Left and Right both pick
  // the first phrase. The page keys are clamped likewise.
  const TCase cases[] = {
      {7, -1, kKeyCodeLeft, 0}, {7, -1, kKeyCodeRight, 0}, {7, 5, kKeyCodeDown, 6},
      {4, 0, kKeyCodeNext, 3},  {7, 5, kKeyCodeUp, 2},      {7, 1, kKeyCodeUp, 0},
      {7, 3, kKeyCodeHome, 0},  {7, 3, kKeyCodeEnd, 6},     {7, 6, kKeyCodePrior, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mKey) + " from " + std::to_string(c.mSelected));
    MakePhrases(c.mPhrases);
    // MakePhrases does not shrink the list, so the step from 7 phrases to 4 deletes from the end.
    // The fixture's own phrase at index 0 is left alone.
    while (Generator().PhraseCount() > c.mPhrases) {
      Gesture([&] { Generator().DeletePhrase(Generator().PhraseCount() - 1); });
    }
    Generator().SetSelectedPhraseIndex(c.mSelected);
    EXPECT_TRUE(Key(c.mKey));
    EXPECT_EQ(Generator().SelectedPhraseIndex(), c.mExpected);
  }
  // Tab is taken without an action; other keys and modifiers pass.
  Generator().SetSelectedPhraseIndex(2);
  EXPECT_TRUE(Key(kKeyCodeTab));
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 2);
  EXPECT_FALSE(Key(kKeyCodeA));
  // A plain Left moves the selection, but with Shift held the press is passed on.
  EXPECT_FALSE(Key(kKeyCodeLeft, kKeyModifierShift));
  // The editing keys.
  Settle();
  EXPECT_TRUE(Key(kKeyCodeInsert));
  EXPECT_EQ(LastStepName(), "Insert Phrase");
  // The code for D is counted on from A, which relies on the letter codes being consecutive.
  EXPECT_TRUE(Key(kKeyCodeA + ('D' - 'A'), kKeyModifierControl));
  EXPECT_EQ(LastStepName(), "Duplicate Phrase");
  EXPECT_TRUE(Key(kKeyCodeDelete));
  EXPECT_EQ(LastStepName(), "Delete Phrase");
}

TEST_F(PhraseGridTest, ADraggedPhraseSwapsItsWayToTheDropIndex) {
  MakePhrases(6);
  Settle();
  const TGridNotificationCounter swaps(Generator().PhrasesSwappedObservable());
  DropAt(Generator().PhraseAt(1), 4);
  // Neighbour swaps explain both order and count: P1 changes places with P2, then P3, then P4,
  // ending at index 4 while those three each move one place forward.
  EXPECT_EQ(Names(), (std::vector<std::string>{"P0", "P2", "P3", "P4", "P1", "P5"}));
  // Three swaps in the one gesture of the drop.
  EXPECT_EQ(swaps.mCount, 3);
  EXPECT_EQ(StepCount(), 1);
  EXPECT_EQ(LastStepName(), "Swap Phrases");
  // The drop index falls back to -1, so no slot stays marked after the drop.
  EXPECT_EQ(Content().DropIndex(), -1);
  // Back the other way, and onto its own place nothing.
  DropAt(Generator().PhraseAt(4), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"P0", "P1", "P2", "P3", "P4", "P5"}));
  Settle();
  DropAt(Generator().PhraseAt(2), 2);
  // Source and target are the same index, so no swap is made and no empty undo step is left
  // behind.
  EXPECT_EQ(StepCount(), 0);
  // The tiles follow the phrases.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Content().Tile(i).Phrase(), Generator().PhraseAt(i));
}

TEST_F(PhraseGridTest, APhraseOfAnotherInstrumentIsRefused) {
  MakePhrases(3);
  TPtr<TVelmoraInstrument> other(new TVelmoraInstrument());
  // The phrase belongs to the other instrument's generator, so its index there says nothing about
  // this grid. The grid accepts the drag by its type and refuses only in the drop.
  TInstrumentPhrase* foreign = other->PhraseGenerator().InsertPhrase(0);
  ASSERT_NE(foreign, nullptr);
  Settle();
  DropAt(foreign, 1);
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"P0", "P1", "P2"}));
  EXPECT_EQ(Content().DropIndex(), -1);

  // Two phrases at once are refused on the drop too; a drag of another
  // type is refused from the start.
  TList<TPtr<TInstrumentPhrase>> two;
  two.Append(TPtr<TInstrumentPhrase>(Generator().PhraseAt(0)));
  two.Append(TPtr<TInstrumentPhrase>(Generator().PhraseAt(1)));
  const TPtr<TInstrumentPhraseDragContent> pair(
      new TInstrumentPhraseDragContent(mpGrid.Get(), TDragContent::TDragImages(), two));
  // Slot 2 is the place of neither dragged phrase, so a drop wrongly carried out would show in the
  // order of the names.
  const TRect slot = Content().Tile(2).AbsoluteRect();
  const int x = slot.mX + 1;
  const int y = slot.mY + slot.mHeight / 2;
  ASSERT_TRUE(Content().CanAcceptDrop(x, y, pair.Get(), 0));
  Content().OnDragOver(x, y, pair.Get());
  EXPECT_EQ(Content().DropIndex(), 2);
  Gesture([&] { Content().OnDrop(x, y, pair.Get(), 0); });
  EXPECT_EQ(Names(), (std::vector<std::string>{"P0", "P1", "P2"}));
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(Content().DropIndex(), -1);
  const TPtr<TDragContent> plain(new TDragContent(mpGrid.Get()));
  // The base drag content carries no phrases, so it is already turned away here, before any drop.
  EXPECT_FALSE(Content().CanAcceptDrop(x, y, plain.Get(), 0));
}

// Twelve empty outlines (four rows) follow the last tile, none after them.
TEST_F(PhraseGridTest, TwelveEmptySlotsFollowTheLastTile) {
  MakePhrases(4);
  Generator().SetSelectedPhraseIndex(0);
  Settle();
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor shade = TSkin::Instance()->BodyShadeColor();
  // Three parts background to one part shade, in whole numbers: 40 and 80 give (120 + 80) / 4 =
  // 50.
  const auto mix = [](int a, int b) { return uint8_t((3 * a + b) / 4); };
  const TColor outline(mix(back.mRed, shade.mRed), mix(back.mGreen, shade.mGreen),
                       mix(back.mBlue, shade.mBlue));
  const int size = Content().TileSize();
  const TPoint origin = Content().AbsoluteOrigin();
  // The loop reads slots up to 17, which is six rows; a lower one out of view would have no pixel
  // to compare.
  ASSERT_GE(Content().VisibleAreaRect().mHeight, 6 * size) << "the slots in view";
  for (int i = 4; i < 18; ++i) {
    // The middle of the slot's top edge.
    const TPoint top{origin.mX + (i % 3) * size + size / 2, origin.mY + (i / 3) * size + 1};
    // Four tiles plus twelve outlines end at index 15. Slots 16 and 17 are checked as well, to
    // show that the outlines stop.
    EXPECT_EQ(surface->Pixel(top) == outline, i < 16) << i;
  }
}

// The least width: the strip in Selective mode, the tiles' 66 inside the
// panel's margins, the buttons while unlocked; each change announced once.
TEST_F(PhraseGridTest, TheMinimumWidthFollowsTheStripAndTheLock) {
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  // Mode and layout are settled before the counter attaches, so the first case starts from zero
  // changes.
  Generator().PlaybackMode().SetEnumValue(TMode::kOff);
  mpFrame->RefreshRecursive();
  const TGridNotificationCounter changes(mpGrid->WidthChangedObservable());
  // The widths add up from 70 for tiles and margins: 20 more for the buttons while unlocked, 24
  // more for the strip. Unlocked Selective mode is thus 70 + 20 + 24 = 114. The last row repeats
  // the state before it, and the count must stay at 4.
  const struct {
    TMode mMode;
    bool mLocked;
    int mWidth;
    int mChanges;
  } cases[] = {
      {TMode::kOff, false, 90, 0},       {TMode::kSelective, false, 114, 1},
      {TMode::kSelective, true, 94, 2},  {TMode::kKeymap, true, 70, 3},
      {TMode::kKeymap, false, 90, 4},    {TMode::kKeymap, false, 90, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.mMode)) + (c.mLocked ? " locked" : ""));
    Generator().PlaybackMode().SetEnumValue(c.mMode);
    mpGrid->SetEditingLocked(c.mLocked);
    // Mode and lock are both set before the refresh, and width and count are read after it.
    mpFrame->RefreshRecursive();
    EXPECT_EQ(mpGrid->MinimumWidth(), c.mWidth);
    EXPECT_EQ(changes.mCount, c.mChanges);
  }
}

TEST_F(PhraseGridTest, LockedEditingKeepsOnlyPreviewAndMoves) {
  MakePhrases(3);
  Generator().SetSelectedPhraseIndex(0);
  mpGrid->SetEditingLocked(true);
  Settle();
  EXPECT_FALSE(mpGrid->DeleteButton().IsVisible());
  EXPECT_FALSE(mpGrid->InsertButton().IsVisible());
  // While locked the editing keys are not merely without effect: they report unhandled, so the
  // press can go elsewhere.
  EXPECT_FALSE(Key(kKeyCodeInsert));
  EXPECT_FALSE(Key(kKeyCodeDelete));
  EXPECT_FALSE(Key(kKeyCodeA + ('D' - 'A'), kKeyModifierControl));
  EXPECT_TRUE(Key(kKeyCodeRight));
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 1);
  EXPECT_TRUE(Key(kKeyCodeReturn));
  EXPECT_EQ(StepCount(), 0);
  TList<TPtr<TInstrumentPhrase>> phrases;
  phrases.Append(TPtr<TInstrumentPhrase>(Generator().PhraseAt(0)));
  TPtr<TInstrumentPhraseDragContent> content(
      new TInstrumentPhraseDragContent(mpGrid.Get(), TDragContent::TDragImages(), phrases));
  EXPECT_FALSE(Content().CanAcceptDrop(0, 0, content.Get(), 0));
  EXPECT_FALSE(Content().OnRightMouseUp(Content().AbsoluteOrigin().mX + 2,
                                        Content().AbsoluteOrigin().mY + 2, 0));
  EXPECT_EQ(Generator().PhraseCount(), 3);
  // A tile pressed and dragged past the threshold starts a drag only
  // while editing is open.
  for (const bool locked : {true, false}) {
    mpGrid->SetEditingLocked(locked);
    Settle();
    const TPoint centre = ViewsTest::CentreOf(Content().Tile(2));
    mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, centre);
    mRig.Mouse(kMouseMove, mpWindow.Get(), false, TPoint{centre.mX + 12, centre.mY + 12});
    // The cast yields null both when no drag is running and when the content is of another type,
    // so one comparison covers the two cases.
    EXPECT_EQ(dynamic_cast<TInstrumentPhraseDragContent*>(DragContent()) != nullptr, !locked)
        << locked;
    // The drag is dropped from the global state before the button is released, so the release
    // cannot swap phrases and the next round starts without a drag.
    SetDragContent(nullptr);
    mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, TPoint{centre.mX + 12, centre.mY + 12});
  }
  EXPECT_EQ(Generator().PhraseCount(), 3);
  EXPECT_EQ(StepCount(), 0);
}

TEST_F(PhraseGridTest, TheMenuFollowsTheSelection) {
  MakePhrases(2);
  Generator().SetSelectedPhraseIndex(-1);
  // Writes each entry as its caption, with "|" in front for a separator above and "-" behind when
  // disabled: "|Insert" is enabled below a separator, "Delete-" is greyed.
  const auto captions = [&] {
    std::vector<std::string> found;
    for (const TPtr<TMenuEntry>& entry : Content().ContextMenuEntries()) {
      found.push_back((entry->mSeparatorAbove ? "|" : "") + Utf8(entry->mCaption) +
                      (entry->IsEnabled() ? "" : "-"));
    }
    return found;
  };
  // Insert stays enabled without a selection, since it can still append; the other three need a
  // phrase to act on.
  EXPECT_EQ(captions(),
            (std::vector<std::string>{"Start/Stop Preview-", "|Insert", "Duplicate-", "Delete-"}));
  Generator().SetSelectedPhraseIndex(1);
  EXPECT_EQ(captions(),
            (std::vector<std::string>{"Start/Stop Preview", "|Insert", "Duplicate", "Delete"}));
  // A right click on a tile selects it first (the menu needs a main
  // frame, which the rig's window has).
  const TRect first = Content().Tile(0).AbsoluteRect();
  EXPECT_TRUE(Content().OnRightMouseUp(first.mX + 3, first.mY + 3, 0));
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 0);
  // The popup is closed before the next click, so each click opens its own menu.
  mpWindow->CloseChildWindowsOfKind(kPopupWindowKind);
  // On an empty slot the selection stays.
  EXPECT_TRUE(Content().OnRightMouseUp(first.mX + 2 * first.mWidth + 3, first.mY + 3, 0));
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 0);
  mpWindow->CloseChildWindowsOfKind(kPopupWindowKind);
}

// Mode 0 dims everything at 0.65; mode 1 shows the strip; mode 2 marks
// the phrases the key map plays.
TEST_F(PhraseGridTest, ThePlaybackModesDraw) {
  MakePhrases(4);
  // Only phrase 1 enters the key map, so tile 1 must show the mark and tile 2 serves as the
  // counterexample.
  Gesture([&] { Generator().PhraseMap().InsertNewPhrase(0, Generator().PhraseAt(1)); });
  Generator().SetSelectedPhraseIndex(0);
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  // In Selective mode the strip stands left of the tiles with the selected
  // phrase's identicon.
  Generator().PlaybackMode().SetEnumValue(TMode::kSelective);
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(mpGrid->IdenticonView().IsVisible());
  ASSERT_NE(mpGrid->IdenticonView().Identicon(), nullptr);
  EXPECT_EQ(mpGrid->IdenticonView().Identicon()->Container(), Generator().PhraseAt(0));
  EXPECT_GE(Content().AbsoluteOrigin().mX,
            mpGrid->IdenticonView().AbsoluteRect().mX + TInstrumentPhraseIdenticonView::kWidth);
  Screenshot("mode-selective");
  Generator().PlaybackMode().SetEnumValue(TMode::kKeymap);
  mpFrame->RefreshRecursive();
  EXPECT_FALSE(mpGrid->IdenticonView().IsVisible());
  // Read after the refresh that hides the strip, because the strip shifts the tiles. Off mode has
  // no strip either, so the same point serves both pictures.
  const TRect tile = Content().Tile(2).AbsoluteRect();
  const TPoint inside{tile.mX + tile.mWidth / 2, tile.mY + 4};
  const TColor lit = Draw()->Pixel(inside);
  Generator().PlaybackMode().SetEnumValue(TMode::kOff);
  mpFrame->RefreshRecursive();
  const TColor dimmed = Draw()->Pixel(inside);
  Screenshot("mode-off");
  // The back colour over the tile at 0.65.
  for (const auto& [under, over, seen] : {std::tuple{lit.mRed, back.mRed, dimmed.mRed},
                                          std::tuple{lit.mGreen, back.mGreen, dimmed.mGreen},
                                          std::tuple{lit.mBlue, back.mBlue, dimmed.mBlue}}) {
    // The dimmed value lies 65 percent of the way from the tile's colour to the background: 200
    // over a background of 100 becomes 135. The tolerance takes up rounding.
    EXPECT_NEAR(seen, under + (over - under) * 0.65, 2.0);
  }
  Generator().PlaybackMode().SetEnumValue(TMode::kKeymap);
  TMemorySurface* surface = Draw();
  Screenshot("mode-keymap");
  const TColor point = AutomationThemeColor(TSkinColors::kAutomationPoint);
  const auto keymapLine = [&](int index) {
    const TRect r = Content().Tile(index).AbsoluteRect();
    // The mark is looked for at the tile's middle, five pixels above its bottom edge.
    return surface->Pixel(TPoint{r.mX + r.mWidth / 2, r.mY + r.mHeight - 5}) == point;
  };
  EXPECT_TRUE(keymapLine(1));
  EXPECT_FALSE(keymapLine(2));

}

// With all 126 tiles polling each frame, an unchanged frame draws and
// allocates nothing.
TEST_F(PhraseGridTest, AnIdleFrameOfAFullGridCostsNothing) {
  MakePhrases(TInstrumentPhraseGridContentView::kMaxPhrases);
  ASSERT_EQ(Content().TileCount(), 126);
  // One refresh and one draw first do the pending layout and painting, so that what is measured
  // afterwards is a frame with nothing left to do.
  mpFrame->RefreshRecursive();
  Draw();
  const uint64_t before = AllocationCounter::Count();
  mpFrame->RefreshRecursive();
  for (int i = 0; i < Content().TileCount(); ++i) Content().Tile(i).OnTimer();
  // Compared before any other check, so that only the refresh and the 126 timer calls fall between
  // the two readings.
  EXPECT_EQ(AllocationCounter::Count(), before);
  EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
}

// Return previews the selected phrase through the engine; its tile then
// marks the line the preview column plays, and follows it.
TEST_F(PhraseGridTest, PlayMarkersFollowThePlayingLines) {
  // The player preferences are global: they are created only if absent, and destroyed at the end
  // only if this test created them.
  const bool ownPrefs = !TPlayerPrefs::Instance();
  if (ownPrefs) TPlayerPrefs::Create(false);
  {
    MakePhrases(2);
    Gesture([&] { Generator().PhraseAt(1)->SetNumberOfLines(4); });
    // Lives inside the inner block, so the engine is gone before the preferences are destroyed.
    TScopedSongEngine engine(mpSong.Get(), 44100, 256);
    engine.Render(1);
    Generator().SetSelectedPhraseIndex(1);
    EXPECT_TRUE(Key(kKeyCodeReturn));
    engine.Render(1);
    TInstrumentPhraseGridTileView& tile = Content().Tile(1);
    tile.OnTimer();
    ASSERT_EQ(tile.PlayPositions().Count(), 1);
    EXPECT_EQ(tile.PlayPositions()[0], 0.0f);
    EXPECT_EQ(Content().Tile(0).PlayPositions().Count(), 0);
    // Quarters of the four lines, one after another.
    std::vector<float> seen = {0.0f};
    // The limit of 400 rounds makes a stalled player fail the comparison below instead of looping
    // forever. A position is stored only when it differs from the last; quarters are exact as
    // floats, so comparing them directly works.
    for (int i = 0; i < 400 && seen.back() < 0.5f; ++i) {
      engine.Render(1);
      tile.OnTimer();
      ASSERT_EQ(tile.PlayPositions().Count(), 1);
      if (tile.PlayPositions()[0] != seen.back()) seen.push_back(tile.PlayPositions()[0]);
    }
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.25f, 0.5f}));
    // The strip of Selective mode hands the same lines to its identicon.
    mpGrid->IdenticonView().Refresh();
    ASSERT_NE(mpGrid->IdenticonView().Identicon(), nullptr);
    // The loop stopped at 0.5, and nothing has been rendered since, so the strip must show that
    // same position.
    EXPECT_EQ(mpGrid->IdenticonView().Identicon()->MarkerPositions(), (std::vector<float>{0.5f}));
    // In Selective mode the selected tile hides its markers.
    // (The strip of Selective mode moves the tiles.)
    const auto marker = [&] {
      mpFrame->RefreshRecursive();
      const TRect r = tile.AbsoluteRect();
      // Position 0.5 falls in the middle of the tile's height less one pixel at top and bottom:
      // for a height of 33 that is 1 + 31 / 2 = 16.
      return TPoint{r.mX + r.mWidth / 2, r.mY + 1 + (r.mHeight - 2) / 2};
    };
    const TColor play = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
    EXPECT_NE(Draw()->Pixel(marker()), play);
    Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
    EXPECT_EQ(Draw()->Pixel(marker()), play);
    Screenshot("play-marker");
  }
  if (ownPrefs) TPlayerPrefs::Destroy();
}

}  // namespace velmora
