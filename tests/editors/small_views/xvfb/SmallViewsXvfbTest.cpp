#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/small_views/ComputerKeyboardView.h"
#include "editors/small_views/IdenticonView.h"
#include "editors/small_views/PianoView.h"
#include "editors/small_views/SmallViewsTestSupport.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "model/instrument/InstrumentPhrase.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

using SmallViewsTest::TPianoMidiScope;
using SmallViewsTest::TPostedKeys;
using ViewsXvfbTest::TThemedWindowFixture;

constexpr int32_t kWidth = 1000;

// A ten-octave piano playing MIDI notes over the computer keyboard, in a
// 1000 x 270 window with room for identicons below.
class SmallViewsXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    OpenThemedWindow(TSurfaceSize{kWidth, 270}, nullptr, true);
    mpMidi.emplace();
    mpPiano = new TPianoView(nullptr, &mMarked, 0, 9);
    mpPiano->SetPosition(0, 10);
    mpPiano->SetSize(kWidth, 64);
    mpPiano->SendNotesAsMidi();
    mpPiano->ShowPlayingNotes();
    mpFrame->AddChild(mpPiano);
    mpKeyboard = new TComputerKeyboardView(nullptr, &mOctave);
    mpKeyboard->SetPosition(0, 84);
    mpKeyboard->SetSize(kWidth, 100);
    mpFrame->AddChild(mpKeyboard);
    mpFrame->RefreshRecursive();
    mShotPrefix = "small-views-x11-";
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return Pump() || mpWindow->HasSystemFocus(); }));
    // The log hears the posted keys before the window takes them.
    TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
    queue->RemoveListener(mpWindow.Get());
    queue->AddListener(mpWindow.Get());
  }
  void TearDown() override {
    if (mpFrame) {
      mpFrame->RemoveChild(mpPiano.Get());
      mpFrame->RemoveChild(mpKeyboard.Get());
    }
    mpPiano = nullptr;
    mpKeyboard = nullptr;
    mpMidi.reset();
    CloseThemedWindow();
  }
  // The middle of a key low on the white ones and high on the black ones.
  TPoint OnNote(int32_t note) {
    const TRect rect = mpPiano->KeyOf(note)->AbsoluteRect();
    const bool black = mpPiano->KeyOf(note)->IsBlack();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + (black ? 10 : rect.mHeight - 8)};
  }
  TPoint OnKey(int32_t code) {
    const TRect rect = mpKeyboard->KeyOf(code)->AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  }
  // The pointer moved in small steps with the left button held.
  void DragTo(const TPoint& from, const TPoint& to) {
    for (int step = 1; step <= 8; ++step) {
      MoveTo(from.mX + (to.mX - from.mX) * step / 8, from.mY + (to.mY - from.mY) * step / 8);
      Pump();
    }
  }
  std::vector<std::string> MidiUntil(size_t count) {
    std::vector<std::string> lines;
    WaitUntil([&] {
      Pump();
      for (const std::string& line : mpMidi->Take()) lines.push_back(line);
      return lines.size() >= count;
    });
    return lines;
  }

  SkinRig::TImageFilePort mPort;
  std::optional<TPianoMidiScope> mpMidi;
  TObservableBaseType<int> mMarked{62};
  TObservableBaseType<int> mOctave{3};
  TPtr<TPianoView> mpPiano;
  TPtr<TComputerKeyboardView> mpKeyboard;
  TPostedKeys mPosted;
};

TEST_F(SmallViewsXvfbTest, ClickAndDragOverThePianoPlaysAndReleasesEveryNote) {
  const TPoint c = OnNote(60);
  MoveTo(c);
  Pump();
  Button(1, true);
  Pump();
  EXPECT_TRUE(mpPiano->KeyOf(60)->IsSounding());
  mpPiano->OnLiveNote(48, true);
  Screenshot("piano-pressed");
  // Along the white keys to E: C, D and E sound in turn, each ended.
  DragTo(c, OnNote(64));
  EXPECT_TRUE(mpPiano->KeyOf(64)->IsSounding());
  Button(1, false);
  Pump();
  const std::vector<std::string> lines = MidiUntil(6);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "on 60 127 ch0 Velmora Screen Keyboard",
                       "off 60 ch0 Velmora Screen Keyboard",
                       "on 62 127 ch0 Velmora Screen Keyboard",
                       "off 62 ch0 Velmora Screen Keyboard",
                       "on 64 127 ch0 Velmora Screen Keyboard",
                       "off 64 ch0 Velmora Screen Keyboard",
                   }));
  for (int32_t note = 0; note < 120; ++note) EXPECT_FALSE(mpPiano->KeyOf(note)->IsSounding());
  EXPECT_FALSE(HasMouseCapture());
  // Down from the black key over the white one below it and off the
  // piano: each note ends, and back up the key reached plays again.
  MoveTo(OnNote(61));
  Pump();
  Button(1, true);
  Pump();
  DragTo(OnNote(61), TPoint{OnNote(61).mX, 180});
  DragTo(TPoint{OnNote(61).mX, 180}, OnNote(61));
  Button(1, false);
  Pump();
  EXPECT_EQ(MidiUntil(8),
            (std::vector<std::string>{
                "on 61 127 ch0 Velmora Screen Keyboard", "off 61 ch0 Velmora Screen Keyboard",
                "on 60 127 ch0 Velmora Screen Keyboard", "off 60 ch0 Velmora Screen Keyboard",
                "on 60 127 ch0 Velmora Screen Keyboard", "off 60 ch0 Velmora Screen Keyboard",
                "on 61 127 ch0 Velmora Screen Keyboard", "off 61 ch0 Velmora Screen Keyboard"}));
  mpPiano->SetScaleNotes([] {
    TList<int32_t> notes;
    for (const int32_t note : {48, 50, 52, 53, 55, 57, 59, 60, 62, 64}) notes.Append(note);
    return notes;
  }());
  Screenshot("piano-scale-marked");
}

TEST_F(SmallViewsXvfbTest, ClicksOnTheHexagonsTypeKeysAndHeldKeysLight) {
  MoveTo(OnKey(36));
  Pump();
  Button(1, true);
  Pump();
  EXPECT_TRUE(mpKeyboard->KeyOf(36)->IsLit());
  // Across the gap between the hexagons of Z and X.
  DragTo(OnKey(36), OnKey(34));
  Button(1, false);
  Pump();
  EXPECT_EQ(mPosted.Take(), (std::vector<std::string>{"36 down", "36 up", "34 down", "34 up"}));
  // A key held on the real keyboard lights its hexagon while held.
  Key(KeyCodeOfSymbol(XK_c), true);
  ASSERT_TRUE(WaitUntil([&] {
    Pump();
    mpFrame->RefreshRecursive();
    return mpKeyboard->KeyOf(13)->IsLit();
  }));
  EXPECT_FALSE(mpKeyboard->KeyOf(13)->IsDimmed());
  Screenshot("keyboard-held");
  Key(KeyCodeOfSymbol(XK_c), false);
  ASSERT_TRUE(WaitUntil([&] {
    Pump();
    mpFrame->RefreshRecursive();
    return !mpKeyboard->KeyOf(13)->IsLit();
  }));
}

// The keyboard in the real window labelled by an owner, tinted by a scale
// and, once another window has the focus, dimmed with no held key lit.
TEST_F(SmallViewsXvfbTest, TheKeyboardLabelledTintedAndDimmed) {
  const auto centre = [&](TMemorySurface& shot, int32_t code) {
    const TPoint at = OnKey(code);
    return shot.Pixel(TPoint{at.mX, at.mY - 6});
  };
  mpKeyboard->SetKeyAssignments(
      {{2, TColor(200, 40, 40), TString("one")}, {3, TColor(230, 230, 100), TString("two")}});
  Pump();
  TMemorySurface* shot = Screenshot("keyboard-labelled");
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(centre(*shot, 2), TColor(200, 40, 40));
  EXPECT_EQ(centre(*shot, 3), TColor(230, 230, 100));
  mpKeyboard->ClearKeyAssignments();
  mpKeyboard->SetScalePitchClasses({0, 2, 4, 5, 7, 9, 11});
  Pump();
  shot = Screenshot("keyboard-tinted");
  ASSERT_NE(shot, nullptr);
  // C (Z) in the scale, C# (S) not.
  EXPECT_NE(centre(*shot, 36), TColor(255, 255, 255));
  EXPECT_EQ(centre(*shot, 29), TColor(0, 0, 0));
  mpKeyboard->SetScalePitchClasses({});
  // The focus elsewhere: a key held on the keyboard lights nothing.
  XSetInputFocus(XDisplay(), PointerRoot, RevertToPointerRoot, CurrentTime);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !mpWindow->HasSystemFocus(); }));
  Key(KeyCodeOfSymbol(XK_c), true);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || IsProgramKeyDown(13); }));
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(mpKeyboard->KeyOf(13)->IsDimmed());
  EXPECT_FALSE(mpKeyboard->KeyOf(13)->IsLit());
  shot = Screenshot("keyboard-dimmed");
  ASSERT_NE(shot, nullptr);
  const TColor dimmedWhite = centre(*shot, 34);
  EXPECT_NE(dimmedWhite, TColor(255, 255, 255));
  EXPECT_EQ(centre(*shot, 13), dimmedWhite);
  Key(KeyCodeOfSymbol(XK_c), false);
  Pump();
}

// Identicons of a dense, a sparse and an empty phrase in the real window:
// notes bright on the dark background, the empty one only background and
// its marker.
TEST_F(SmallViewsXvfbTest, IdenticonsOfDenseSparseAndEmptyPhrasesDraw) {
  const auto phrase = [](int32_t lines, int32_t columns) {
    TPtr<TInstrumentPhrase> made(new TInstrumentPhrase());
    made->SetNumberOfLines(lines);
    made->SetNumberOfVisibleNoteColumns(columns);
    return made;
  };
  const auto put = [](TInstrumentPhrase& target, int32_t line, int32_t column, int32_t note) {
    TPatternLine stored(target.Line(line));
    stored.SetNote(column, TPatternLineNote(uint8_t(note)));
    target.SetLine(line, stored, true);
  };
  const TPtr<TInstrumentPhrase> dense = phrase(256, 8);
  for (int32_t line = 0; line < 256; ++line) {
    for (int32_t column = 0; column < 8; ++column) {
      if ((line * 7 + column * 5) % 11 < 6) put(*dense, line, column, 36 + column);
    }
  }
  const TPtr<TInstrumentPhrase> sparse = phrase(64, 3);
  for (const int32_t line : {0, 8, 16, 17, 40, 63}) put(*sparse, line, line % 3, 48);
  const TPtr<TInstrumentPhrase> empty = phrase(64, 2);
  const TColor base(100, 150, 200);
  std::vector<TPtr<TTrackIdenticonView>> views;
  for (TInstrumentPhrase* shown : {dense.Get(), sparse.Get(), empty.Get()}) {
    TPtr<TTrackIdenticonView> view(new TTrackIdenticonView(shown));
    view->SetColor(base);
    view->SetPosition(10 + 90 * int32_t(views.size()), 194);
    view->SetSize(68, 68);
    mpFrame->AddChild(view);
    views.push_back(view);
  }
  views[2]->SetMarkerPositions({0.5f});
  Pump();
  TMemorySurface* shot = Screenshot("identicons");
  ASSERT_NE(shot, nullptr);
  const TColor dark = DivideColor(base, 1.75f);
  const TColor bright = ScaleColor(base, 1.35f);
  const auto pixel = [&](size_t view, int32_t x, int32_t y) {
    const TPoint origin = views[view]->AbsoluteOrigin();
    return shot->Pixel(TPoint{origin.mX + x, origin.mY + y});
  };
  // The sparse phrase's first note on line 0 of column 0, nothing beside.
  EXPECT_EQ(pixel(1, 2, 0), bright);
  EXPECT_EQ(pixel(1, 2, 30), dark);
  int32_t lit = 0;
  for (int32_t y = 0; y < 68; ++y) lit += pixel(0, 4, y) != dark ? 1 : 0;
  EXPECT_GT(lit, 34) << "the dense phrase fills most of its strip";
  for (const int32_t y : {0, 10, 60, 67}) EXPECT_EQ(pixel(2, 30, y), dark) << y;
  EXPECT_NE(pixel(2, 30, 34), dark) << "the marker";
  for (const TPtr<TTrackIdenticonView>& view : views) mpFrame->RemoveChild(view.Get());
}

}  // namespace

}  // namespace velmora
