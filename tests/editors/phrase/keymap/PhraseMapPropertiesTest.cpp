#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editors/SongEngineTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "editors/phrase/keymap/InstrumentPhraseMapPropertiesView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PlexaSong.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

// The keymap row over the strip for the fixture's song (one phrase of 64
// lines, selected), in a window; the pattern editor's preferences exist.
class PhraseMapPropertiesTest : public LineEditTest::LineEditFixture {
 protected:
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  using TTracking = TInstrumentTypes::TPhraseKeyTrackingMode;

  PhraseMapPropertiesTest() {
    TPatternEditorPrefs::Create(false);
    mpWindow = mRig.Window(kFrameWindowKind);
    mpWindow->Impl()->SetClientSize(TSurfaceSize{800, 70});
    mpFrame = mRig.FrameIn(*mpWindow);
    mpWindow->SetDocumentRoot(mpSong.Get());
    // The phrase editor's panel behind, as in the phrases page.
    mpPanel = new TBackgroundView(kBackgroundInnerBodyPanel);
    mpPanel->SetSize(800, 70);
    mpFrame->AddChild(mpPanel);
    Show(mpSong.Get());
    Settle();
  }
  ~PhraseMapPropertiesTest() override {
    Hide();
    mpFrame->RemoveChild(mpPanel.Get());
    TPatternEditorPrefs::Destroy();
  }
  void Show(TVelmoraSong* song) {
    Hide();
    mpMap = new TInstrumentPhraseMapView(song);
    mpMap->SetPosition(10, 6);
    mpMap->SetSize(780, 28);
    mpPanel->AddChild(mpMap);
    mpStrip = new TInstrumentPhraseMapPropertiesView(song, mpMap.Get());
    mpStrip->SetPosition(10, 40);
    mpStrip->SetSize(std::max(mpStrip->Width(), 780), mpStrip->Height());
    mpPanel->AddChild(mpStrip);
    Refresh();
  }
  void Hide() {
    if (mpStrip) mpPanel->RemoveChild(mpStrip.Get());
    if (mpMap) mpPanel->RemoveChild(mpMap.Get());
    mpStrip = nullptr;
    mpMap = nullptr;
  }
  // A paint pass: the linked values read the document again.
  TMemorySurface* Refresh() { return mRig.Draw(mpWindow.Get()); }

  TInstrumentPhraseGenerator& Generator() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  TInstrumentPhraseMap& Map() const { return Generator().PhraseMap(); }
  TInstrumentPhraseMapPropertiesView& Strip() const { return *mpStrip; }
  TInstrumentPhraseTriggerOptions& Options(int mapping) const {
    return Map().MappingAt(mapping)->TriggerOptions();
  }
  void SetMode(TMode mode) {
    Gesture([&] { Generator().PlaybackMode().SetEnumValue(mode); });
  }
  // Keymap mode with mappings of new phrases over the ranges, the first
  // `selected` of them selected, the first current.
  void MapRanges(const std::vector<std::pair<int, int>>& ranges, int selected) {
    SetMode(TMode::kKeymap);
    Gesture([&] {
      for (const auto& [start, end] : ranges) {
        TInstrumentPhraseMapping* mapping = Map().InsertNewPhrase(Map().MappingCount(), nullptr);
        mapping->SetNoteRange(TRange<int>{start, end});
        mapping->Phrase()->SetNumberOfLines(64);
      }
    });
    for (int i = 0; i < selected; ++i) {
      mpMap->ContainerView().SelectMapping(Map().MappingAt(i), i == 0);
    }
    Refresh();
    Settle();
  }
  template <typename T>
  void Write(TValueBox<T>& box, T value) {
    Gesture([&] { box.Value()->SetValue(value); });
    Refresh();
  }
  std::vector<std::string> Texts() const {
    return {Utf8(Strip().LinesPerBeatBox().Text()), Utf8(Strip().ShuffleBox().Text()),
            Utf8(Strip().LoopStartBox().Text()), Utf8(Strip().LoopEndBox().Text()),
            Utf8(Strip().BaseNoteBox().Text())};
  }
  // LPB, shuffle, loop switch, loop start, loop end, key menu, base note.
  std::string Enabled() const {
    std::string flags;
    for (const TControl* control :
         {static_cast<const TControl*>(&Strip().LinesPerBeatBox()), static_cast<const TControl*>(&Strip().ShuffleBox()),
          static_cast<const TControl*>(&Strip().LoopSwitch()), static_cast<const TControl*>(&Strip().LoopStartBox()),
          static_cast<const TControl*>(&Strip().LoopEndBox()), static_cast<const TControl*>(&Strip().KeyTrackingMenu()),
          static_cast<const TControl*>(&Strip().BaseNoteBox())}) {
      flags += control->IsEnabled() ? 'e' : '-';
    }
    return flags;
  }

  ControlsTest::TScopedFonts mFonts;
  ViewsTest::TViewsRig mRig;
  SkinRig::TImageFilePort mPort;
  ViewsTest::TScopedSkin mSkin;
  TPtr<TViewWindow> mpWindow;
  TPtr<ViewsTest::TTestMainFrame> mpFrame;
  TPtr<TBackgroundView> mpPanel;
  TPtr<TInstrumentPhraseMapView> mpMap;
  TPtr<TInstrumentPhraseMapPropertiesView> mpStrip;
};

TEST_F(PhraseMapPropertiesTest, TempoTextsAndKeyTrackingNames) {
  const TBpmValueConverter converter;
  const TRange<float> range{32.0f, 999.0f};
  const std::pair<float, std::string> cases[] = {
      {120.0f, "120"}, {120.5f, "120.5"}, {32.0f, "32"}, {999.0f, "999"}, {87.75f, "87.8"},
  };
  for (const auto& [tempo, text] : cases) EXPECT_EQ(Utf8(converter.ToString(tempo, range)), text) << tempo;
  float typed = 0.0f;
  ASSERT_TRUE(converter.FromString(typed, TString(u"133.25"), range));
  EXPECT_FLOAT_EQ(typed, 133.25f);
  EXPECT_EQ(converter.DisplayRange(), range);
  const TStringList names = KeyTrackingNames();
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(Utf8(names[0]) + "," + Utf8(names[1]) + "," + Utf8(names[2]), "None,Transpose,Offset");
}

// Outside Keymap mode the selected phrase is the target; without one the
// strip shows the defaults with every control of the phrase disabled.
TEST_F(PhraseMapPropertiesTest, TheSelectedPhraseOrTheDefaults) {
  SetMode(TMode::kSelective);
  Gesture([&] {
    Phrase().LinesPerBeat() = 6;
    Phrase().TriggerOptions().LoopEnd() = 48;
    Phrase().TriggerOptions().BaseNote() = 60;
  });
  Refresh();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"6", "0 %", "00", "48", "C-5"}));
  EXPECT_EQ(Enabled(), "eeeeeee");
  Settle();
  Write(Strip().LinesPerBeatBox(), 3);
  EXPECT_EQ(Phrase().LinesPerBeat().Value(), 3);
  EXPECT_EQ(StepCount(), 1);

  Gesture([&] { Generator().SetSelectedPhraseIndex(-1); });
  Refresh();
  EXPECT_EQ(Texts(), (std::vector<std::string>{"4", "0 %", "00", "32", "C-4"}));
  EXPECT_EQ(Enabled(), "-------");
  EXPECT_EQ(Strip().EditSwitch(), nullptr) << "not the plug-in's song";
  EXPECT_EQ(Strip().TempoBox(), nullptr);
  // Writes without a target change nothing.
  Write(Strip().LinesPerBeatBox(), 9);
  EXPECT_EQ(Phrase().LinesPerBeat().Value(), 3);

  // Keymap mode without a current mapping: no target either.
  Gesture([&] { Generator().SetSelectedPhraseIndex(0); });
  SetMode(TMode::kKeymap);
  Refresh();
  EXPECT_EQ(Enabled(), "-------");
}

// With two mappings selected each edit reaches both, as one step; the
// strip shows the current mapping's values and follows the selection.
TEST_F(PhraseMapPropertiesTest, EditsReachEverySelectedMappingAsOneStep) {
  MapRanges({{0, 11}, {12, 23}, {24, 35}}, 2);
  TInstrumentPhrase* first = Map().MappingAt(0)->Phrase();
  TInstrumentPhrase* second = Map().MappingAt(1)->Phrase();
  TInstrumentPhrase* third = Map().MappingAt(2)->Phrase();
  Write(Strip().LinesPerBeatBox(), 8);
  EXPECT_EQ(first->LinesPerBeat().Value(), 8);
  EXPECT_EQ(second->LinesPerBeat().Value(), 8);
  EXPECT_EQ(third->LinesPerBeat().Value(), 4);
  EXPECT_EQ(StepCount(), 1);
  mpSong->Undo();
  EXPECT_EQ(first->LinesPerBeat().Value(), 4);
  EXPECT_EQ(second->LinesPerBeat().Value(), 4);
  Settle();

  Write(Strip().ShuffleBox(), 30);
  for (TInstrumentPhrase* phrase : {first, second}) {
    EXPECT_TRUE(phrase->ShuffleIsActive().Value());
    for (int i = 0; i < phrase->ShuffleAmounts().Count(); ++i) EXPECT_EQ(phrase->ShuffleAmounts()[i].Value(), 30);
  }
  EXPECT_FALSE(third->ShuffleIsActive().Value());
  EXPECT_EQ(Utf8(Strip().ShuffleBox().Text()), "30 %");
  Write(Strip().ShuffleBox(), 0);
  EXPECT_FALSE(second->ShuffleIsActive().Value());

  Gesture([&] { Strip().LoopSwitch().SetOn(false); });
  Gesture([&] { Strip().KeyTrackingMenu().Value()->SetValue(2); });
  Refresh();
  for (int i : {0, 1}) {
    EXPECT_FALSE(Options(i).Loop().Value()) << i;
    EXPECT_EQ(Options(i).KeyTrackingValue(), TTracking::kOffset) << i;
  }
  EXPECT_TRUE(Options(2).Loop().Value());
  EXPECT_EQ(Options(2).KeyTrackingValue(), TTracking::kTranspose);
  // The mapping's options, not its phrase's own.
  EXPECT_TRUE(first->TriggerOptions().Loop().Value());
  EXPECT_EQ(Enabled(), "eee--e-");

  // The third mapping alone: its values show.
  mpMap->ContainerView().SelectMapping(Map().MappingAt(2), true);
  Refresh();
  EXPECT_EQ(Enabled(), "eeeeeee");
  Write(Strip().BaseNoteBox(), 40);
  EXPECT_EQ(Options(2).BaseNoteValue(), 40);
  EXPECT_NE(Options(1).BaseNoteValue(), 40);
}

// A bound the other passes pushes it one line on, then both stay inside
// the phrase (64 lines) with at least one line between them.
TEST_F(PhraseMapPropertiesTest, LoopBoundsMakeRoomThenStayInsideThePhrase) {
  struct TCase {
    int mStart, mEnd;
    bool mWriteStart;
    int mValue;
    int mNewStart, mNewEnd;
  };
  const TCase cases[] = {
      {0, 32, true, 40, 40, 41},  {8, 32, false, 4, 3, 4},   {5, 10, true, 3, 3, 10},
      {0, 32, true, 70, 63, 64},  {0, 16, false, 100, 0, 64}, {0, 32, false, 1, 0, 1},
      {20, 30, false, 20, 19, 20},
  };
  MapRanges({{0, 11}, {12, 23}}, 2);
  for (const TCase& c : cases) {
    Gesture([&] {
      for (int i : {0, 1}) {
        Options(i).LoopStart() = c.mStart;
        Options(i).LoopEnd() = c.mEnd;
      }
    });
    Refresh();
    Write(c.mWriteStart ? Strip().LoopStartBox() : Strip().LoopEndBox(), c.mValue);
    for (int i : {0, 1}) {
      EXPECT_EQ(Options(i).LoopStartValue(), c.mNewStart) << c.mStart << ".." << c.mEnd << " " << c.mValue;
      EXPECT_EQ(Options(i).LoopEndValue(), c.mNewEnd) << c.mStart << ".." << c.mEnd << " " << c.mValue;
    }
  }
}

TEST_F(PhraseMapPropertiesTest, LoopLinesInHexWhenThePatternEditorShowsThem) {
  Gesture([&] {
    Phrase().TriggerOptions().LoopStart() = 16;
    Phrase().TriggerOptions().LoopEnd() = 42;
  });
  Refresh();
  EXPECT_EQ(Utf8(Strip().LoopStartBox().Text()), "16");
  TPatternEditorPrefs::Instance()->mPatternNrFormatIsHex = true;
  Refresh();
  EXPECT_EQ(Utf8(Strip().LoopStartBox().Text()), "10");
  EXPECT_EQ(Utf8(Strip().LoopEndBox().Text()), "2A");
  int typed = 0;
  ASSERT_TRUE(Strip().LoopEndBox().Converter()->FromString(typed, TString(u"1F"), Strip().LoopEndBox().Range()));
  EXPECT_EQ(typed, 31);
  TPatternEditorPrefs::Instance()->mPatternNrFormatIsHex = false;
  Refresh();
  EXPECT_EQ(Utf8(Strip().LoopEndBox().Text()), "42");
}

// Only "Transpose" uses a base note: otherwise the box shows C-4 and is
// disabled; loop lines only while the loop is on.
TEST_F(PhraseMapPropertiesTest, KeyTrackingAndLoopGateTheirBoxes) {
  TInstrumentPhraseTriggerOptions& options = Phrase().TriggerOptions();
  const struct {
    TTracking mTracking;
    bool mLoop;
    std::string mBaseNote;
    std::string mEnabled;
  } cases[] = {
      {TTracking::kNone, true, "C-4", "eeeeee-"},
      {TTracking::kTranspose, true, "G-5", "eeeeeee"},
      {TTracking::kOffset, false, "C-4", "eee--e-"},
      {TTracking::kTranspose, false, "G-5", "eee--ee"},
  };
  for (const auto& c : cases) {
    Gesture([&] {
      options.BaseNote() = 67;
      options.KeyTracking().SetEnumValue(c.mTracking);
      options.Loop() = c.mLoop;
    });
    Refresh();
    EXPECT_EQ(Utf8(Strip().BaseNoteBox().Text()), c.mBaseNote) << int(c.mTracking);
    EXPECT_EQ(Enabled(), c.mEnabled) << int(c.mTracking) << c.mLoop;
    EXPECT_EQ(Strip().KeyTrackingMenu().Value()->Value(), int(c.mTracking));
  }
}

// The plug-in's song adds its edit mode and tempo; the tempo writes the
// song and both ends of the engine's range, and shows the engine's.
TEST_F(PhraseMapPropertiesTest, ThePluginsSongAddsEditModeAndTempo) {
  TPlayerPrefs::Create(false);
  {
    TPtr<TPlexaSong> song(new TPlexaSong());
    LineEditTest::AddFixturePhrase(*song);
    song->GlobalSongData()->BeatsPerMin() = 125.0f;
    TScopedSongEngine engine(song.Get(), 44100, 256);
    engine.Render(1);
    Show(song.Get());
    ASSERT_NE(Strip().EditSwitch(), nullptr);
    // It shows the key of the editor's "Toggle Edit Mode".
    EXPECT_EQ(Strip().EditSwitch()->KeyBindingHandler(), TKeyBindingHandler(&ToggleEditModeHandler));
    ASSERT_NE(Strip().TempoBox(), nullptr);
    EXPECT_EQ(Utf8(Strip().TempoBox()->Text()), "125");
    for (const auto& [tempo, text] : {std::pair<float, std::string>{120.5f, "120.5"}, {120.0f, "120"}}) {
      {
        TUndoManeuverScope gesture(song.Get());
        Strip().TempoBox()->Value()->SetValue(tempo);
      }
      EXPECT_EQ(song->GlobalSongData()->BeatsPerMin().Value(), tempo);
      engine.Render(1);
      EXPECT_EQ(engine.Get()->SongBpm(), tempo);
      EXPECT_EQ(engine.Get()->CurrentBpm(), tempo);
      Refresh();
      EXPECT_EQ(Utf8(Strip().TempoBox()->Text()), text);
    }
    // Out of the range the box and the engine keep it inside.
    EXPECT_EQ(Strip().TempoBox()->Range(), (TRange<float>{32.0f, 999.0f}));

    // Without a target the song's controls stay usable.
    song->GlobalSongData()->EditModeObservable() = false;
    static_cast<TVelmoraInstrument&>(*song->Instrument(0)).PhraseGenerator().SetSelectedPhraseIndex(-1);
    Refresh();
    EXPECT_EQ(Enabled(), "-------");
    EXPECT_TRUE(Strip().EditSwitch()->IsEnabled());
    EXPECT_TRUE(Strip().TempoBox()->IsEnabled());
    Strip().EditSwitch()->SetOn(true);
    EXPECT_TRUE(song->GlobalSongData()->EditModeObservable().Value());
    TMemorySurface* surface = Refresh();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "phrase-strip", "plugin-song").empty());

    // A click turning edit mode on gives a shown phrase editor the keys, as
    // the key does; one turning it off leaves them where they are.
    const TPtr<TInstrumentPhraseEditorView> editor(new TInstrumentPhraseEditorView(song.Get()));
    editor->SetPosition(10, 80);
    editor->SetSize(400, 200);
    mpPanel->AddChild(editor);
    Refresh();
    const TRect at = Strip().EditSwitch()->AbsoluteRect();
    const TPoint centre{at.mX + at.mWidth / 2, at.mY + at.mHeight / 2};
    const auto click = [&] {
      mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, centre);
      mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, centre);
      Refresh();
    };
    for (const bool on : {false, true}) {
      GrabKeyboardFocus(mpFrame.Get());
      click();
      EXPECT_EQ(song->GlobalSongData()->EditModeObservable().Value(), on);
      EXPECT_EQ(mpFrame->FocusedView(), on ? static_cast<TFocusRootView*>(editor.Get())
                                           : static_cast<TFocusRootView*>(mpFrame.Get()));
    }
    mpPanel->RemoveChild(editor.Get());
    Hide();
  }
  TPlayerPrefs::Destroy();
}

// The strip as a user sees it under the keymap: a mapping with its loop,
// then the disabled strip without a target.
TEST_F(PhraseMapPropertiesTest, StripScreenshots) {
  const auto shot = [&](const std::string& name) {
    TMemorySurface* surface = Refresh();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "phrase-strip", name).empty());
  };
  MapRanges({{36, 47}, {48, 59}}, 1);
  Gesture([&] { Options(0).LoopStart() = 4; });
  shot("mapping");
  mpMap->ContainerView().DeselectAll();
  shot("no-target");
  // The strip keeps to its height and fits its controls in a row.
  EXPECT_EQ(Strip().Height(), TInstrumentPhraseMapPropertiesView::kHeight);
  EXPECT_LE(Strip().BaseNoteBox().AbsoluteRect().mX + Strip().BaseNoteBox().Width(),
            Strip().AbsoluteRect().mX + Strip().Width());
}

}  // namespace velmora
