#include "editors/small_views/PianoView.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "editors/SongEngineTestSupport.h"
#include "editors/small_views/SmallViewsTestSupport.h"
#include "foundation/text/NoteText.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SongModelClasses.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using SmallViewsTest::TPianoMidiScope;
using VelmoraTest::Utf8;

class PianoViewTest : public ControlsFixture {
 protected:
  static constexpr int32_t kW = 1000;
  static constexpr int32_t kH = 60;

  PianoViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{kW, kH + 40});
    mpFrame->SetSize(kW, kH + 40);
    // A piano made anew leaves no trace of the one before in a screenshot.
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = MainThemeColor(TSkinColors::kBodyBack);
  }
  ~PianoViewTest() override {
    if (mpPiano) mpFrame->RemoveChild(mpPiano.Get());
  }

  TPianoView& MakePiano(int32_t first = 0, int32_t last = 9, TValue<int>* value = nullptr,
                        const TRect& rect = TRect{0, 0, kW, kH}) {
    if (mpPiano) mpFrame->RemoveChild(mpPiano.Get());
    mpPiano = Place(TPtr<TPianoView>(new TPianoView(nullptr, value, first, last)), rect);
    return *mpPiano;
  }
  TPianoView::TNoteView& Key(int32_t note) { return *mpPiano->KeyOf(note); }
  // A point low on a white key, or high on a black one, in window terms.
  TPoint PointOn(int32_t note) {
    const TRect rect = Key(note).AbsoluteRect();
    return TPoint{rect.mX + rect.mWidth / 2,
                  rect.mY + (Key(note).IsBlack() ? 5 : rect.mHeight - 5)};
  }
  void Press(int32_t note, TMouseAction kind = kMouseLeftDown) {
    const TPoint at = PointOn(note);
    Mouse(at.mX, at.mY, kind, kind == kMouseRightDown ? kMouseFlagRightHeld : kMouseFlagLeftHeld);
  }
  void DragTo(int32_t note) {
    const TPoint at = PointOn(note);
    Mouse(at.mX, at.mY, kMouseMove, kMouseFlagLeftHeld);
  }
  void ReleaseAt(int32_t x, int32_t y, TMouseAction kind = kMouseLeftUp) { Mouse(x, y, kind, 0); }
  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  static TList<int32_t> Notes(std::initializer_list<int32_t> notes) {
    TList<int32_t> list;
    for (const int32_t note : notes) list.Append(note);
    return list;
  }
  static std::vector<int32_t> Vector(const TList<int32_t>& list) {
    return std::vector<int32_t>(list.begin(), list.end());
  }

  ControlsTest::TScopedFonts mFonts;
  TPtr<TPianoView> mpPiano;
};

TEST_F(PianoViewTest, OctavesAndKeysTakeTheirShareOfTheWidth) {
  struct TCase {
    int32_t mFirst, mLast, mWidth;
    std::vector<int32_t> mOctaveX, mOctaveWidths;
    int32_t mOctaveWidth;
  };
  for (const TCase& c : {
           TCase{0,
                 9,
                 1000,
                 {0, 100, 200, 300, 400, 500, 600, 700, 800, 900},
                 {100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
                 100},
           TCase{2, 4, 301, {0, 100, 201}, {100, 101, 100}, 100},
           TCase{0, 1, 99, {0, 50}, {50, 49}, 50},
           TCase{5, 5, 1, {0}, {1}, 1},
       }) {
    SCOPED_TRACE(c.mWidth);
    MakePiano(c.mFirst, c.mLast, nullptr, TRect{0, 0, c.mWidth, kH});
    std::vector<int32_t> xs, widths;
    for (int32_t i = 0; i < mpPiano->OctaveCount(); ++i) {
      xs.push_back(mpPiano->OctaveAt(i)->Position().mX);
      widths.push_back(mpPiano->OctaveAt(i)->Width());
      EXPECT_EQ(mpPiano->OctaveAt(i)->Height(), kH);
    }
    EXPECT_EQ(xs, c.mOctaveX);
    EXPECT_EQ(widths, c.mOctaveWidths);
    EXPECT_EQ(mpPiano->OctaveWidth(), c.mOctaveWidth);
    EXPECT_NE(Draw(), nullptr);
  }
  // Ranges past the ten octaves are cut to them; a last octave before the
  // first gives one octave.
  for (const auto& [first, last, range] :
       std::vector<std::tuple<int32_t, int32_t, std::pair<int32_t, int32_t>>>{
           {-2, 15, {0, 9}}, {7, 3, {7, 7}}, {12, 20, {9, 9}}}) {
    EXPECT_EQ(MakePiano(first, last).OctaveRange(), range) << first << ".." << last;
    EXPECT_EQ(mpPiano->KeyOf(range.first * 12)->Note(), range.first * 12);
    EXPECT_EQ(mpPiano->KeyOf(range.second * 12 + 12), nullptr);
  }
  // One pixel high, with a marked key: drawn without a fault.
  TObservableBaseType<int> marked(60);
  MakePiano(0, 9, &marked, TRect{0, 0, kW, 1});
  EXPECT_EQ(mpPiano->OctaveAt(0)->BlackKeyHeight(), 0);
  EXPECT_NE(Draw(), nullptr);
  // The keys of a 100-pixel octave.
  MakePiano();
  const TPianoView::TOctaveView& octave = *mpPiano->OctaveAt(3);
  std::vector<std::vector<int32_t>> keys;
  for (int32_t pitchClass = 0; pitchClass < 12; ++pitchClass) {
    const TView& key = *octave.Key(pitchClass);
    keys.push_back({key.Position().mX, key.Width(), key.Height()});
  }
  EXPECT_EQ(keys, (std::vector<std::vector<int32_t>>{{0, 14, 60},
                                                     {8, 8, 40},
                                                     {14, 14, 60},
                                                     {25, 8, 40},
                                                     {28, 14, 60},
                                                     {42, 14, 60},
                                                     {50, 8, 40},
                                                     {56, 15, 60},
                                                     {67, 8, 40},
                                                     {71, 14, 60},
                                                     {83, 8, 40},
                                                     {85, 15, 60}}));
  // Black keys lie above the white ones.
  EXPECT_EQ(octave.Children()[7].Get(), octave.Key(1));
  // Hits: the black key where it covers a white one, below it the white.
  for (const auto& [x, y, note] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{{300, 50, 36},
                                                                                     {309, 5, 37},
                                                                                     {309, 45, 36},
                                                                                     {315, 39, 37},
                                                                                     {315, 40, 38},
                                                                                     {399, 59, 47},
                                                                                     {400, 0, 48},
                                                                                     {999, 59, 119},
                                                                                     {1000, 10, -1},
                                                                                     {5, 60, -1}}) {
    const TPianoView::TNoteView* key = mpPiano->KeyAt(x, y);
    EXPECT_EQ(key ? key->Note() : -1, note) << x << "," << y;
  }
}

TEST_F(PianoViewTest, NearestOctaveEdgeGoesToTheCloserEdgeAndTiesRight) {
  MakePiano();
  for (const auto& [x, edge] : std::vector<std::pair<int32_t, int32_t>>{{149, 100},
                                                                        {150, 200},
                                                                        {151, 200},
                                                                        {100, 100},
                                                                        {0, 0},
                                                                        {49, 0},
                                                                        {50, 100},
                                                                        {-40, 0},
                                                                        {901, 900},
                                                                        {949, 900},
                                                                        {950, 1000},
                                                                        {1000, 1000},
                                                                        {5000, 1000}}) {
    EXPECT_EQ(mpPiano->NearestOctaveEdge(x), edge) << x;
  }
  MakePiano(4, 4, nullptr, TRect{0, 0, 80, kH});
  EXPECT_EQ(mpPiano->NearestOctaveEdge(10), 0);
  EXPECT_EQ(mpPiano->NearestOctaveEdge(40), 80);
}

TEST_F(PianoViewTest, MidiModeSendsOneNoteOffForEveryNoteOnWhileDraggingOverKeys) {
  TPianoMidiScope midi;
  MakePiano().SendNotesAsMidi();
  Press(60);
  EXPECT_TRUE(Key(60).IsSounding());
  EXPECT_TRUE(Key(60).LooksPressed());
  EXPECT_EQ(midi.Take(), std::vector<std::string>{"on 60 127 ch0 Velmora Screen Keyboard"});
  // Within the key nothing changes; onto the black key above and on.
  DragTo(60);
  DragTo(61);
  DragTo(62);
  EXPECT_FALSE(Key(60).LooksPressed());
  EXPECT_EQ(midi.Take(), (std::vector<std::string>{
                             "off 60 ch0 Velmora Screen Keyboard",
                             "on 61 127 ch0 Velmora Screen Keyboard",
                             "off 61 ch0 Velmora Screen Keyboard",
                             "on 62 127 ch0 Velmora Screen Keyboard",
                         }));
  // Released far off the piano: the held note ends.
  ReleaseAt(500, kH + 30);
  EXPECT_EQ(midi.Take(), std::vector<std::string>{"off 62 ch0 Velmora Screen Keyboard"});
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_FALSE(Key(62).IsSounding());
  EXPECT_FALSE(Key(62).LooksPressed());
  // Off the piano and back: the piano keeps the gesture meanwhile, and the
  // key the pointer comes back to plays.
  Press(100);
  Mouse(500, kH + 30, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_TRUE(HoldsMouseCapture(mpPiano.Get()));
  EXPECT_EQ(midi.Take(), (std::vector<std::string>{"on 100 127 ch0 Velmora Screen Keyboard",
                                                   "off 100 ch0 Velmora Screen Keyboard"}));
  DragTo(101);
  EXPECT_TRUE(Key(101).IsSounding());
  ReleaseAt(500, kH + 30);
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_EQ(midi.Take(), (std::vector<std::string>{"on 101 127 ch0 Velmora Screen Keyboard",
                                                   "off 101 ch0 Velmora Screen Keyboard"}));
  // The window losing the capture ends the note too.
  Press(119);
  ReleaseMouseCapture(0, 0, 0);
  EXPECT_EQ(midi.Take(), (std::vector<std::string>{"on 119 127 ch0 Velmora Screen Keyboard",
                                                   "off 119 ch0 Velmora Screen Keyboard"}));
}

TEST_F(PianoViewTest, RightPressMovesTheMarkOrPlaysWhenTheOptionIsSet) {
  TPianoMidiScope midi;
  TObservableBaseType<int> marked(48);
  MakePiano(0, 9, &marked).SendNotesAsMidi();
  EXPECT_TRUE(Key(48).IsMarked());
  Press(64, kMouseRightDown);
  ReleaseAt(PointOn(64).mX, PointOn(64).mY, kMouseRightUp);
  EXPECT_EQ(marked.Value(), 64);
  EXPECT_FALSE(Key(48).IsMarked());
  EXPECT_TRUE(Key(64).IsMarked());
  EXPECT_TRUE(midi.Take().empty());
  // The owner's value moves the mark as well; -1 marks nothing.
  marked.SetValue(-1);
  EXPECT_FALSE(Key(64).IsMarked());
  marked.SetValue(119);
  EXPECT_TRUE(Key(119).IsMarked());

  mpPiano->SetRightPressPlays(true);
  Press(65, kMouseRightDown);
  ReleaseAt(PointOn(65).mX, PointOn(65).mY, kMouseRightUp);
  EXPECT_EQ(marked.Value(), 119);
  EXPECT_EQ(midi.Take(), (std::vector<std::string>{"on 65 127 ch0 Velmora Screen Keyboard",
                                                   "off 65 ch0 Velmora Screen Keyboard"}));
  // A marked note outside the range marks nothing.
  MakePiano(2, 3, &marked);
  marked.SetValue(20);
  EXPECT_FALSE(Key(24).IsMarked());
}

TEST_F(PianoViewTest, LiveAndPlayingNotesLightKeysEachInTheirOwnState) {
  MakePiano(2, 9);
  const auto active = [](std::initializer_list<int32_t> notes) {
    TList<TPlayerSong::TActiveNote> list;
    for (const int32_t note : notes) list.Append(TPlayerSong::TActiveNote{note, 100});
    return list;
  };
  // Live notes show by default, playing ones once asked for.
  mpPiano->OnLiveNote(60, true);
  mpPiano->OnLiveNote(10, true);
  mpPiano->OnLiveNote(120, true);
  EXPECT_EQ(Key(60).KeyState(), TPianoView::kKeyPressed);
  mpPiano->Refresh();
  EXPECT_EQ(Key(60).KeyState(), TPianoView::kKeyPressed);

  mpPiano->ShowPlayingNotes();
  EXPECT_EQ(mpPiano->DisplayFlags(), 3);
  EXPECT_EQ(Key(60).KeyState(), TPianoView::kKeyNormal);
  mpPiano->OnLiveNote(60, true);
  // The top octave's notes above its C light too; a live key keeps its
  // state.
  mpPiano->ApplyPlayingNotes(active({60, 110, 119, 130, 5}));
  EXPECT_EQ(Key(60).KeyState(), TPianoView::kKeyPressed);
  EXPECT_EQ(Key(110).KeyState(), TPianoView::kKeyPlaying);
  EXPECT_EQ(Key(119).KeyState(), TPianoView::kKeyPlaying);
  EXPECT_TRUE(Key(119).LooksPressed());
  mpPiano->ApplyPlayingNotes(active({110}));
  EXPECT_EQ(Key(119).KeyState(), TPianoView::kKeyNormal);
  EXPECT_EQ(Key(110).KeyState(), TPianoView::kKeyPlaying);
  mpPiano->OnLiveNote(60, false);
  EXPECT_EQ(Key(60).KeyState(), TPianoView::kKeyNormal);
  // Without a player nothing plays.
  mpPiano->Refresh();
  EXPECT_EQ(Key(110).KeyState(), TPianoView::kKeyNormal);

  // Hidden, the piano hears nothing; shown again, it starts clean.
  mpPiano->OnLiveNote(72, true);
  mpPiano->SetVisible(false);
  mpPiano->OnLiveNote(73, true);
  mpPiano->OnLiveNote(72, false);
  EXPECT_EQ(Key(73).KeyState(), TPianoView::kKeyNormal);
  EXPECT_EQ(Key(72).KeyState(), TPianoView::kKeyPressed);
  mpPiano->SetVisible(true);
  EXPECT_EQ(Key(72).KeyState(), TPianoView::kKeyNormal);
}

TEST_F(PianoViewTest, ScaleAndUnplayableNotesAreKeptSortedAndChangeOnlyWhenDifferent) {
  MakePiano(4, 5);
  mpPiano->SetScaleNotes(Notes({62, 48, 60, 5, 200, 60}));
  EXPECT_EQ(Vector(mpPiano->ScaleNotes()), (std::vector<int32_t>{48, 60, 62}));
  EXPECT_TRUE(mpPiano->UnplayableNotes().IsEmpty());
  // The same notes again invalidate nothing.
  EXPECT_TRUE(DirtyAfter([&] { mpPiano->SetScaleNotes(Notes({60, 62, 48})); }).empty());
  const std::vector<TRect> dirty = DirtyAfter([&] { mpPiano->SetScaleNotes(Notes({60, 62})); });
  EXPECT_EQ(dirty, std::vector<TRect>{Key(48).VisibleRect()});
  mpPiano->SetUnplayableNotes(Notes({71, 70}));
  EXPECT_EQ(Vector(mpPiano->UnplayableNotes()), (std::vector<int32_t>{70, 71}));
  mpPiano->ClearScaleNotes();
  mpPiano->ClearUnplayableNotes();
  EXPECT_TRUE(mpPiano->ScaleNotes().IsEmpty());
  EXPECT_TRUE(mpPiano->UnplayableNotes().IsEmpty());
}

TEST_F(PianoViewTest, ThreeSizesShareCachedBitmapsAndAFourthEvictsTheOldest) {
  // Every black key of a piano has one size: 10, 12, 14 and 16 pixels
  // wide at these widths.
  const TString black("Icons/Keyboard_Halfnote_Unpressed.bmp");
  MakePiano(0, 1, nullptr, TRect{0, 0, 240, 50});
  TPianoView& piano = *mpPiano;
  TStretchableBitmap* first = Key(1).NormalBitmap();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Key(13).NormalBitmap(), first);
  EXPECT_EQ(Key(3).NormalBitmap(), first);
  EXPECT_EQ(first->Size(), (TSurfaceSize{10, 33}));
  EXPECT_FALSE(first->HasColorKey());
  EXPECT_TRUE(Key(0).NormalBitmap()->HasColorKey());
  EXPECT_EQ(TPianoView::CachedBitmapCount(black), 1);
  piano.SetSize(288, 50);
  TStretchableBitmap* second = Key(1).NormalBitmap();
  piano.SetSize(336, 50);
  EXPECT_EQ(TPianoView::CachedBitmapCount(black), 3);
  piano.SetSize(240, 50);
  EXPECT_EQ(Key(1).NormalBitmap(), first);
  EXPECT_EQ(TPianoView::CachedBitmapCount(black), 3);
  // A fourth size drops the first: back at it, a new bitmap is made.
  piano.SetSize(384, 50);
  EXPECT_EQ(TPianoView::CachedBitmapCount(black), 3);
  piano.SetSize(288, 50);
  EXPECT_EQ(Key(1).NormalBitmap(), second);
  piano.SetSize(240, 50);
  EXPECT_NE(Key(1).NormalBitmap(), first);
  EXPECT_EQ(Key(1).NormalBitmap()->Size(), (TSurfaceSize{10, 33}));
  // Keys of no size keep what they hold; the last piano takes the cache.
  piano.SetSize(0, 0);
  EXPECT_EQ(Key(0).Width(), 0);
  EXPECT_EQ(piano.NearestOctaveEdge(10), 0);
  EXPECT_NE(Draw(), nullptr);
  mpFrame->RemoveChild(mpPiano.Get());
  mpPiano = nullptr;
  EXPECT_EQ(TPianoView::CachedBitmapCount(black), 0);
}

TEST_F(PianoViewTest, KeysDrawTheirStateMarkTintAndLabel) {
  TObservableBaseType<int> marked(62);
  MakePiano(4, 5, &marked, TRect{0, 0, 600, 90});
  mpPiano->SetScaleNotes(Notes({48, 50, 52, 61}));
  mpPiano->SetUnplayableNotes(Notes({70, 71}));
  mpPiano->OnLiveNote(64, true);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  // A 300-pixel octave: k = 25, radius 5; the white part below the black
  // keys leaves room, so the mark sits 16 pixels up.
  const TPianoView::TNoteView::TMarker marker = Key(62).Marker();
  EXPECT_EQ(marker.mRadius, 5);
  EXPECT_FLOAT_EQ(marker.mY, 90.0f - 16.0f);
  EXPECT_TRUE(marker.mLabelRoom);
  const TRect d = Key(62).AbsoluteRect();
  EXPECT_EQ(surface->Pixel(TPoint{d.mX + int(marker.mX), d.mY + int(marker.mY)}), TColor(0, 0, 0));
  // The C keys carry the note name (wider than 32) or the octave number.
  EXPECT_EQ(Utf8(Key(48).Label().first), Utf8(NoteValueToString(48, {0, 119}, 120)));
  EXPECT_TRUE(Key(49).Label().first.IsEmpty());
  // A lit key shows the pressed bitmap, a tinted one the selection colour.
  const TRect e = Key(64).AbsoluteRect();
  const TRect c = Key(48).AbsoluteRect();
  const TColor lit = surface->Pixel(TPoint{e.mX + 5, e.mY + 60});
  const TColor tinted = surface->Pixel(TPoint{c.mX + 5, c.mY + 60});
  const TColor plain = surface->Pixel(TPoint{Key(53).AbsoluteRect().mX + 5, 60});
  EXPECT_NE(lit, plain);
  EXPECT_NE(tinted, plain);
  EXPECT_EQ(plain, TColor(255, 255, 255));
  EXPECT_LT(lit.mRed, 200);
  // Unplayable white keys show grey through the bitmap.
  const TColor greyed = surface->Pixel(TPoint{Key(71).AbsoluteRect().mX + 5, 60});
  EXPECT_LT(greyed.mRed, 255);
  EXPECT_GT(greyed.mRed, 128);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "piano-screenshots", "two-octaves").empty());
  // Narrow octaves: the octave number, the radius falls.
  MakePiano(0, 9, &marked, TRect{0, 0, kW, kH});
  EXPECT_EQ(Utf8(Key(48).Label().first), "4");
  EXPECT_EQ(Key(62).Marker().mRadius, 2);
  mpPiano->ShowPlayingNotes();
  mpPiano->OnLiveNote(60, true);
  mpPiano->OnLiveNote(67, true);
  mpPiano->SetScaleNotes(Notes({48, 50, 52, 53, 55, 57, 59}));
  surface = Draw();
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "piano-screenshots", "ten-octaves").empty());
}

TEST_F(PianoViewTest, AFrameInvalidatesOnlyTheKeysThatChangedAndAnIdleOneAllocatesNothing) {
  MakePiano();
  mpPiano->ShowPlayingNotes();
  ExpectIdleRefreshPass();
  const std::vector<TRect> dirty = DirtyAfter([&] { mpPiano->OnLiveNote(61, true); });
  EXPECT_EQ(dirty, std::vector<TRect>{Key(61).VisibleRect()});
  // A state that looks the same draws nothing anew.
  EXPECT_TRUE(DirtyAfter([&] {
                TList<TPlayerSong::TActiveNote> notes;
                notes.Append(TPlayerSong::TActiveNote{61, 90});
                mpPiano->ApplyPlayingNotes(notes);
              }).empty());
}

TEST_F(PianoViewTest, TheMarkFollowsTheOctaveWidthAndTheRoomBelowTheBlackKeys) {
  struct TCase {
    int32_t mOctaveWidth, mHeight, mNote;
    int32_t mRadius;
    float mUp;
    bool mLabel;
  };
  TObservableBaseType<int> marked(-1);
  for (const TCase& c : {
           TCase{204, 90, 48, 5, 16.0f, true},  // k 17; 30 below the black keys
           TCase{200, 90, 48, 4, 16.0f, true},  // k 16
           TCase{156, 90, 48, 4, 16.0f, true},  // k 13
           TCase{155, 90, 48, 3, 16.0f, true},  // k 12
           TCase{120, 90, 48, 3, 16.0f, true},  // k 10
           TCase{119, 90, 48, 2, 16.0f, true},  // k 9
           TCase{204, 60, 48, 5, 7.0f, false},  // 20 below: no room for 23
           TCase{119, 64, 48, 2, 16.0f, true},  // 21 below: room for 20
           TCase{119, 60, 48, 2, 7.0f, false},  // 20 below: not more than 20
           TCase{204, 80, 49, 5, 20.0f, true},  // black: a quarter of 54 up
       }) {
    SCOPED_TRACE(std::to_string(c.mOctaveWidth) + " x " + std::to_string(c.mHeight));
    marked.SetValue(c.mNote);
    MakePiano(4, 5, &marked, TRect{0, 0, 2 * c.mOctaveWidth, c.mHeight});
    const TPianoView::TNoteView& key = Key(c.mNote);
    const TPianoView::TNoteView::TMarker marker = key.Marker();
    EXPECT_EQ(marker.mRadius, c.mRadius);
    EXPECT_FLOAT_EQ(float(key.Height()) - marker.mY,
                    key.IsBlack() ? float(key.Height()) / 4.0f : c.mUp);
    EXPECT_FLOAT_EQ(marker.mX, float(key.Width()) / 2.0f);
    // The C key's octave label gives way to a low mark.
    EXPECT_EQ(!Key(48).Label().first.IsEmpty(), c.mLabel);
  }
  // Pressed, the mark and the label move two pixels down.
  marked.SetValue(48);
  MakePiano(4, 5, &marked, TRect{0, 0, 408, 90});
  const float up = Key(48).Marker().mY;
  const int32_t labelY = Key(48).Label().second.mY;
  mpPiano->OnLiveNote(48, true);
  EXPECT_FLOAT_EQ(Key(48).Marker().mY, up + 2.0f);
  EXPECT_EQ(Key(48).Label().second.mY, labelY + 2);
  // Narrow keys show no label; a one-octave piano neither.
  MakePiano(4, 5, nullptr, TRect{0, 0, 120, 90});
  EXPECT_TRUE(Key(48).Label().first.IsEmpty());
  MakePiano(4, 4, nullptr, TRect{0, 0, 400, 90});
  EXPECT_TRUE(Key(48).Label().first.IsEmpty());
}

TEST_F(PianoViewTest, LiveNotesArriveThroughTheInputsListenerUntilThePianoGoes) {
  TNoteOnOffInputHandler::Create();
  TNoteOnOffInputHandler& input = *TNoteOnOffInputHandler::Instance();
  MakePiano(4, 5);
  input.NotifyNoteListeners(0, 50, 100, true);
  EXPECT_EQ(Key(50).KeyState(), TPianoView::kKeyPressed);
  input.NotifyNoteListeners(0, 50, 100, false);
  EXPECT_EQ(Key(50).KeyState(), TPianoView::kKeyNormal);
  // Gone, the piano hears nothing more.
  mpFrame->RemoveChild(mpPiano.Get());
  mpPiano = nullptr;
  input.NotifyNoteListeners(0, 50, 100, true);
  TNoteOnOffInputHandler::Destroy();
}

// Outside MIDI mode the mouse plays preview notes of the live input: the
// engine sounds them with the selected instrument and the next frame
// lights the key from the player; the release ends the note.
TEST_F(PianoViewTest, PreviewNotesSoundInThePlayerAndLightTheirKeys) {
  const bool ownPrefs = !TPlayerPrefs::Instance();
  if (ownPrefs) TPlayerPrefs::Create(false);
  TNoteOnOffInputHandler::Create();
  RegisterInstrumentModelClasses();
  RegisterSongModelClasses();
  {
    const TPtr<TVelmoraSong> song(new TVelmoraSong());
    song->SetNumberOfInstruments(2);
    song->SetSelectedInstrumentIndex(0);
    auto& instrument = static_cast<TVelmoraInstrument&>(*song->Instrument(0));
    TSample* sample = instrument.SampleGenerator().InsertSample(0, false, false, 0);
    ASSERT_NE(sample, nullptr);
    ASSERT_TRUE(sample->CreateSampleData(44100, 1, 16, 44100));
    TScopedSongEngine engine(song.Get(), 44100, 256);
    engine.Render(1);
    mpPiano =
        Place(TPtr<TPianoView>(new TPianoView(song.Get(), nullptr, 0, 9)), TRect{0, 0, kW, kH});
    mpPiano->ShowPlayingNotes();
    const auto playing = [&] {
      std::vector<int32_t> notes;
      mpPiano->Refresh();
      for (int32_t note = 0; note < 120; ++note) {
        if (Key(note).KeyState() == TPianoView::kKeyPlaying) notes.push_back(note);
      }
      return notes;
    };
    Press(64);
    EXPECT_TRUE(Key(64).IsSounding());
    EXPECT_TRUE(playing().empty()) << "not before the engine ran the note";
    engine.Render(1);
    EXPECT_EQ(playing(), std::vector<int32_t>{64});
    // Only the notes of the selected instrument light.
    song->SetSelectedInstrumentIndex(1);
    EXPECT_TRUE(playing().empty());
    song->SetSelectedInstrumentIndex(0);
    EXPECT_EQ(playing(), std::vector<int32_t>{64});
    // A live key keeps its own state over the player's.
    mpPiano->OnLiveNote(64, true);
    EXPECT_EQ(Key(64).KeyState(), TPianoView::kKeyPressed);
    mpPiano->Refresh();
    EXPECT_EQ(Key(64).KeyState(), TPianoView::kKeyPressed);
    mpPiano->OnLiveNote(64, false);
    EXPECT_EQ(playing(), std::vector<int32_t>{64});
    // Asking the player each frame allocates nothing while nothing changes.
    ExpectIdleRefreshPass();
    // Released anywhere: the note ends and the key goes out.
    ReleaseAt(500, kH + 30);
    EXPECT_FALSE(Key(64).IsSounding());
    for (int i = 0; i < 200 && !playing().empty(); ++i) engine.Render(1);
    EXPECT_TRUE(playing().empty());
    mpFrame->RemoveChild(mpPiano.Get());
    mpPiano = nullptr;
  }
  TNoteOnOffInputHandler::Destroy();
  if (ownPrefs) TPlayerPrefs::Destroy();
}

TEST_F(PianoViewTest, TooltipsNameTheNotes) {
  MakePiano(0, 9);
  EXPECT_EQ(Utf8(Key(0).ToolTipText()), "C-0");
  EXPECT_EQ(Utf8(Key(61).ToolTipText()), "C#5");
  EXPECT_EQ(Utf8(Key(119).ToolTipText()), "B-9");
  EXPECT_EQ(Utf8(TPianoView::ScreenKeyboardDeviceName()), "Velmora Screen Keyboard");
}

}  // namespace

}  // namespace velmora
