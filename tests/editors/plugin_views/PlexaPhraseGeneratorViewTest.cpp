#include "editors/plugin_views/PlexaPhraseGeneratorView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "PlexaViewsTestSupport.h"
#include "editors/instrument/macros/InstrumentMacroKnobView.h"
#include "editors/phrase/InstrumentPhraseEditorPreview.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorFxMenu.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapAndPianoView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapPropertiesView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "editors/small_views/ComputerKeyboardView.h"
#include "editors/small_views/PianoView.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/Button.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/ScrollerView.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"

namespace velmora {

namespace {

std::string PageText(const TString& text) { return VelmoraTest::Utf8(text); }

// The frame in the window with the player preferences the velocity lives in.
class PlexaPhraseGeneratorViewTest : public PlexaViewsTest {
 protected:
  PlexaPhraseGeneratorViewTest() {
    TPlayerPrefs::Create(false);
    MakeFrame();
  }
  ~PlexaPhraseGeneratorViewTest() override {
    if (mpFrame) mpWindowFrame->RemoveChild(mpFrame.Get());
    mpFrame = nullptr;
    TPlayerPrefs::Destroy();
  }
  TPlexaPhraseGeneratorView& Page() const { return mpFrame->PhraseGenerator(); }
  TInstrumentPhraseGenerator& Generator() const { return Instrument().PhraseGenerator(); }
  TPlayerPrefs& Prefs() const { return *TPlayerPrefs::Instance(); }
  int Octave() const { return mpSong->GlobalSongData()->Octave().Value(); }
};

// The octave box: 0 .. 8 on the song's octave, clamping a stored octave
// above its range and steps past its ends.
TEST_F(PlexaPhraseGeneratorViewTest, TheOctaveBoxRunsFromZeroToEightOnTheSongsOctave) {
  TValueBox<int>& box = Page().OctaveBox();
  EXPECT_EQ(box.Range().mMin, 0);
  EXPECT_EQ(box.Range().mMax, 8);
  struct TCase {
    int mStored;
    const char* mText;
  };
  for (const TCase& c : {TCase{0, "0"}, TCase{4, "4"}, TCase{8, "8"}, TCase{11, "8"}}) {
    mpSong->GlobalSongData()->Octave() = c.mStored;
    Draw();
    EXPECT_EQ(PageText(box.Text()), c.mText) << c.mStored;
  }
  mpSong->GlobalSongData()->Octave() = 8;
  Draw();
  box.StepUpSmall();
  EXPECT_EQ(Octave(), 8);
  mpSong->GlobalSongData()->Octave() = 0;
  Draw();
  box.StepDownSmall();
  EXPECT_EQ(Octave(), 0);
  box.StepUpSmall();
  EXPECT_EQ(Octave(), 1);
  EXPECT_EQ(PageText(box.ToolTipText()), "Current note input octave.");
}

// The velocity box: "--" and disabled with its switch off, the stored
// velocity in hexadecimal with it on, values outside 0 .. 127 clamped.
TEST_F(PlexaPhraseGeneratorViewTest, TheVelocityBoxFollowsItsSwitch) {
  struct TCase {
    bool mEnabled;
    int mVelocity;
    const char* mText;
  };
  const TCase cases[] = {{false, 100, "--"}, {true, 100, "64"}, {true, 0, "0"},
                         {true, 127, "7F"},  {true, 300, "7F"}, {true, -5, "0"}};
  for (const TCase& c : cases) {
    Prefs().mComputerKeyboardVelocityEnabled = c.mEnabled;
    Prefs().mComputerKeyboardVelocity = c.mVelocity;
    Draw();
    EXPECT_EQ(PageText(Page().VelocityBox().Text()), c.mText) << c.mEnabled << " " << c.mVelocity;
    EXPECT_EQ(Page().VelocityBox().IsEnabled(), c.mEnabled) << c.mVelocity;
  }
  // A click on the switch turns the box on; the large step is 16.
  Prefs().mComputerKeyboardVelocityEnabled = false;
  Prefs().mComputerKeyboardVelocity = 100;
  Draw();
  ClickCentre(Page().VelocitySwitch());
  EXPECT_TRUE(Prefs().mComputerKeyboardVelocityEnabled.Value());
  EXPECT_TRUE(Page().VelocityBox().IsEnabled());
  Page().VelocityBox().StepUpLarge();
  EXPECT_EQ(Prefs().mComputerKeyboardVelocity.Value(), 116);
  Page().VelocityBox().StepUpLarge();
  EXPECT_EQ(Prefs().mComputerKeyboardVelocity.Value(), 127);
  // The caption beside the switch toggles it too.
  ClickCentre(static_cast<TSwitchButtonViewPair<bool>*>(Page().VelocitySwitch().Parent())->Label());
  EXPECT_FALSE(Prefs().mComputerKeyboardVelocityEnabled.Value());
  EXPECT_EQ(PageText(Page().VelocityBox().Text()), "--");
}

// Mode and sync write the selected instrument's phrase generator; each
// mode click is one undo step, the sync switch (kept out of the undo
// history by the generator) none. "Off" disables play while stop stays
// usable.
TEST_F(PlexaPhraseGeneratorViewTest, ModeAndSyncWriteTheSelectedInstrumentsGenerator) {
  Instrument().PhraseEditorVisible() = true;
  Draw();
  mpSong->ClearUndoHistory();
  TSwitchButtonField<int>& mode = Page().PlaybackModeSwitch();
  ASSERT_EQ(mode.ButtonCount(), 3);
  const char* const captions[] = {"Off", "Program", "Keymap"};
  for (int index = 0; index < 3; ++index) {
    EXPECT_EQ(PageText(mode.ButtonAt(index)->Caption()), captions[index]);
  }
  ClickCentre(*mode.ButtonAt(2));
  EXPECT_EQ(Generator().PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  ClickCentre(*mode.ButtonAt(0));
  EXPECT_EQ(Generator().PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kOff);
  EXPECT_FALSE(Page().PlaySwitch().IsEnabled());
  EXPECT_TRUE(Page().StopButton().IsEnabled());
  ClickCentre(Page().SyncSwitch());
  EXPECT_TRUE(Generator().PlaybackSync().Value());
  EXPECT_EQ(Steps(), 2);
  mpSong->Undo();
  Draw();
  EXPECT_EQ(Generator().PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  EXPECT_TRUE(Page().PlaySwitch().IsEnabled());
  EXPECT_TRUE(Generator().PlaybackSync().Value());
  ClickCentre(Page().SyncSwitch());
  EXPECT_FALSE(Generator().PlaybackSync().Value());
}

// What shows with the phrase editor hidden or shown, with and without
// phrases and the full editor; a change of height relays the frame out.
TEST_F(PlexaPhraseGeneratorViewTest, ThePageShowsItsPartsByEditorAndPhrases) {
  struct TCase {
    bool mEditor;
    bool mPhraseEditor;
    bool mPhrase;
    bool mEditorColumn;
    bool mPhrasesRow;
    bool mOctave;
  };
  const TCase cases[] = {
      {true, false, false, false, false, true}, {true, false, true, false, true, true},
      {true, true, false, true, true, true},     {false, true, false, false, false, false},
      {false, false, true, false, true, false},
  };
  for (const TCase& c : cases) {
    while (Generator().PhraseCount() > 0) Generator().Phrases().RemoveAt(0);
    if (c.mPhrase) Generator().InsertPhrase(0);
    Instrument().PhraseEditorVisible() = c.mPhraseEditor;
    mHost.mEditorIsVisible = c.mEditor;
    Draw();
    const std::string at = std::to_string(&c - cases);
    EXPECT_EQ(Page().EditorColumn().IsVisible(), c.mEditorColumn) << at;
    EXPECT_EQ(Page().PhrasesRow().IsVisible(), c.mPhrasesRow) << at;
    EXPECT_EQ(Page().PhrasesSeparator().IsVisible(), c.mPhrasesRow) << at;
    EXPECT_EQ(Page().OctaveVelocityColumn().IsVisible(), c.mOctave) << at;
    if (c.mOctave) {
      // Both boxes with their captions fit in the page.
      EXPECT_GE(Page().OctaveVelocityColumn().Height(), 2 * (16 + 18 - 1)) << at;
      EXPECT_LE(Page().OctaveVelocityColumn().AbsoluteRect().mY + Page().OctaveVelocityColumn().Height(),
                Page().AbsoluteRect().mY + Page().Height()) << at;
    }
    // The phrase editor while shown, else the grid while it takes edits.
    const TFocusRootView* target = c.mEditorColumn ? static_cast<TFocusRootView*>(&Page().PhraseEditor())
                                   : c.mEditor && c.mPhrasesRow ? &Page().PhraseGrid()
                                                                : nullptr;
    EXPECT_EQ(Page().TargetView(), target) << at;
    if (!c.mEditorColumn && c.mEditor) {
      EXPECT_EQ(Page().Height(), Page().PreferredHeight()) << at;
    }
  }
}

// In the compact window a change of the page's height relays the frame
// out and asks the host for the new compact size.
TEST_F(PlexaPhraseGeneratorViewTest, AChangedHeightInTheCompactWindowAsksTheHost) {
  mHost.mEditorIsVisible = false;
  Draw();
  const int before = Page().PreferredHeight();
  mHost.mRequests.clear();
  Generator().InsertPhrase(0);
  Draw();
  EXPECT_GT(Page().PreferredHeight(), before);
  EXPECT_EQ(Page().Height(), Page().PreferredHeight());
  EXPECT_EQ(mHost.mRequests, (std::vector<std::string>{"refresh"}));
  mHost.mRequests.clear();
  Generator().Phrases().RemoveAt(0);
  Draw();
  EXPECT_EQ(Page().PreferredHeight(), before);
  EXPECT_EQ(mHost.mRequests, (std::vector<std::string>{"refresh"}));
}

// Without phrases the compact page still holds the keymap's strip, so the
// compact window stays as tall as the bar and the strip.
TEST_F(PlexaPhraseGeneratorViewTest, TheCompactPageKeepsTheKeymapsStrip) {
  for (const bool editor : {true, false}) {
    mHost.mEditorIsVisible = editor;
    Draw();
    EXPECT_FALSE(Page().PhrasesRow().IsVisible()) << editor;
    // The full editor's octave and velocity may stand taller.
    if (editor) {
      EXPECT_GE(Page().PreferredHeight(), TPlexaPhraseGeneratorView::kKeymapHeight + 2 * 6);
    } else {
      EXPECT_EQ(Page().PreferredHeight(), TPlexaPhraseGeneratorView::kKeymapHeight + 2 * 6);
    }
    EXPECT_EQ(Page().Height(), Page().PreferredHeight()) << editor;
    EXPECT_GE(Page().KeymapPlace().Height(), TPlexaPhraseGeneratorView::kKeymapHeight) << editor;
  }
  EXPECT_GE(mpFrame->CompactHeight(), mpFrame->GlobalProperties().PreferredHeight() +
                                          TPlexaPhraseGeneratorView::kKeymapHeight + 2 * 6);
}

// The strip of the keymap's target stands under the phrase editor, as wide
// as it, and goes with it; a click on its loop switch is one step on the
// selected phrase.
TEST_F(PlexaPhraseGeneratorViewTest, TheKeymapsStripStandsUnderThePhraseEditor) {
  Generator().InsertPhrase(0);
  Generator().SetSelectedPhraseIndex(0);
  Instrument().PhraseEditorVisible() = true;
  Draw();
  TInstrumentPhraseMapPropertiesView& strip = Page().KeymapProperties();
  ASSERT_TRUE(strip.IsShownInTree());
  const TRect editor = Page().PhraseEditor().AbsoluteRect();
  const TRect rect = strip.AbsoluteRect();
  EXPECT_EQ(rect.mY, editor.mY + editor.mHeight + 2);
  EXPECT_EQ(rect.mX, editor.mX);
  EXPECT_EQ(rect.mWidth, editor.mWidth);
  EXPECT_EQ(rect.mHeight, TInstrumentPhraseMapPropertiesView::kHeight);
  EXPECT_LE(rect.mY + rect.mHeight, Page().EditorColumn().AbsoluteRect().mY + Page().EditorColumn().Height());

  TInstrumentPhraseTriggerOptions& options = Generator().PhraseAt(0)->TriggerOptions();
  ASSERT_TRUE(options.Loop().Value());
  mpSong->ClearUndoHistory();
  const TRect loop = strip.LoopSwitch().AbsoluteRect();
  Click(TPoint{loop.mX + loop.mWidth / 2, loop.mY + loop.mHeight / 2});
  EXPECT_FALSE(options.Loop().Value());
  EXPECT_EQ(Steps(), 1);
  EXPECT_FALSE(strip.LoopStartBox().IsEnabled());

  // Hidden with the phrase editor; the compact page keeps its height.
  mHost.mEditorIsVisible = false;
  Draw();
  EXPECT_FALSE(strip.IsShownInTree());
  EXPECT_EQ(Page().Height(), Page().PreferredHeight());
}

// A double click on the keymap's free keys shows the phrase editor and maps
// a phrase there; in the compact window the keymap takes no edits, so the
// click asks for nothing and changes nothing.
TEST_F(PlexaPhraseGeneratorViewTest, TheKeymapsDoubleClickShowsThePhraseEditorWithTheFullEditor) {
  Generator().InsertPhrase(0);
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  for (const bool editor : {false, true}) {
    mHost.mEditorIsVisible = editor;
    Instrument().PhraseEditorVisible() = false;
    Draw();
    ASSERT_TRUE(Page().KeymapView().IsShownInTree()) << editor;
    mHost.mRequests.clear();
    const TRect keymap = Page().KeymapView().ContainerView().AbsoluteRect();
    const TRect visible = Page().KeymapPlace().AbsoluteRect();
    DoubleClick(TPoint{visible.mX + visible.mWidth / 2, keymap.mY + keymap.mHeight / 2});
    EXPECT_TRUE(mHost.mRequests.empty()) << editor;
    EXPECT_EQ(Instrument().PhraseEditorVisible().Value(), editor) << editor;
    EXPECT_EQ(Generator().PhraseMap().MappingCount(), editor ? 1 : 0) << editor;
  }
  EXPECT_TRUE(Page().IsPhraseEditorShown());
}

// The three performance controllers: the wheel over the pressure, then the
// bipolar pitch bend, each on the selected instrument's macro; a drag of the
// wheel is one undo step, the pitch bend springs back; compact without the
// full editor, where the page keeps the keymap's height.
TEST_F(PlexaPhraseGeneratorViewTest, ThePerformanceKnobsDriveTheSelectedInstrumentsControllers) {
  struct TCase {
    TInstrumentMacroKnobView* mKnob;
    int mMacro;
    TInstrumentMacroKnobView::TKind mKind;
  };
  const TCase cases[] = {
      {&Page().ModulationWheelKnob(), TInstrumentGlobalProperties::kModulationWheelMacro,
       TInstrumentMacroKnobView::kSlider},
      {&Page().ChannelPressureKnob(), TInstrumentGlobalProperties::kChannelPressureMacro,
       TInstrumentMacroKnobView::kLed},
      {&Page().PitchBendKnob(), TInstrumentGlobalProperties::kPitchbendMacro,
       TInstrumentMacroKnobView::kSlider},
  };
  Draw();
  const TRect page = Page().AbsoluteRect();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mMacro);
    EXPECT_EQ(c.mKnob->Macro(), Properties().Macro(c.mMacro));
    EXPECT_EQ(c.mKnob->Kind(), c.mKind);
    EXPECT_TRUE(c.mKnob->IsShownInTree());
    EXPECT_TRUE(c.mKnob->ValueControl().IsEnabled());
    EXPECT_FALSE(c.mKnob->IsCompact());
    EXPECT_TRUE(c.mKnob->MappingButton().IsShownInTree());
    EXPECT_TRUE(RectContainsRect(page, c.mKnob->AbsoluteRect())) << c.mKnob->Height();
  }
  // The wheel above the pressure, the pitch bend to their right.
  EXPECT_LT(Page().ModulationWheelKnob().AbsoluteRect().mY, Page().ChannelPressureKnob().AbsoluteRect().mY);
  EXPECT_GT(Page().PitchBendKnob().AbsoluteRect().mX, Page().ModulationWheelKnob().AbsoluteRect().mX);

  mpSong->ClearUndoHistory();
  TInstrumentMacroParameter& wheel = *Properties().Macro(TInstrumentGlobalProperties::kModulationWheelMacro);
  const float before = wheel.Value();
  TRect slider = Page().ModulationWheelKnob().Slider()->AbsoluteRect();
  Drag(TPoint{slider.mX + slider.mWidth / 2, slider.mY + slider.mHeight - 2},
       TPoint{slider.mX + slider.mWidth / 2, slider.mY + 2});
  EXPECT_GT(wheel.Value(), before);
  EXPECT_EQ(Steps(), 1);
  mpSong->Undo();
  EXPECT_EQ(wheel.Value(), before);

  TInstrumentMacroParameter& bend = *Properties().Macro(TInstrumentGlobalProperties::kPitchbendMacro);
  slider = Page().PitchBendKnob().Slider()->AbsoluteRect();
  Drag(TPoint{slider.mX + slider.mWidth / 2, slider.mY + slider.mHeight / 2},
       TPoint{slider.mX + slider.mWidth / 2, slider.mY + 2});
  EXPECT_EQ(bend.Value(), bend.DefaultValue());

  mHost.mEditorIsVisible = false;
  Draw();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mMacro);
    EXPECT_TRUE(c.mKnob->IsCompact());
    EXPECT_FALSE(c.mKnob->MappingButton().IsShownInTree());
    EXPECT_TRUE(RectContainsRect(Page().AbsoluteRect(), c.mKnob->AbsoluteRect()));
  }
  EXPECT_EQ(Page().PreferredHeight(), TPlexaPhraseGeneratorView::kKeymapHeight + 2 * 6);
}

// The on-screen keyboard under the keymap's place with the full editor:
// at least half the width its own rule gives the piano's height, its
// height up to 12 more, on the song's octave; gone in the compact window.
TEST_F(PlexaPhraseGeneratorViewTest, TheOnScreenKeyboardShowsUnderTheKeymapWithTheFullEditor) {
  TComputerKeyboardView& keyboard = Page().ComputerKeyboard();
  mpSong->GlobalSongData()->Octave() = 5;
  Draw();
  ASSERT_TRUE(keyboard.IsShownInTree());
  const int height = TPlexaPhraseGeneratorView::kPianoHeight - 2;
  EXPECT_GE(keyboard.Width(), TComputerKeyboardView::WidthForHeight(height) / 2);
  EXPECT_EQ(TComputerKeyboardView::WidthForHeight(height) / 2, 250);
  EXPECT_GE(keyboard.Height(), height);
  EXPECT_LE(keyboard.Height(), height + 12);
  const TRect keymap = Page().KeymapPlace().AbsoluteRect();
  const TRect keys = keyboard.AbsoluteRect();
  EXPECT_GE(keys.mY, keymap.mY + keymap.mHeight);
  EXPECT_TRUE(RectContainsRect(Page().AbsoluteRect(), keys));
  EXPECT_EQ(keyboard.Octave(), 5);
  Screenshot("phrase-page-keyboard");

  mHost.mEditorIsVisible = false;
  Draw();
  EXPECT_FALSE(keyboard.IsShownInTree());
  EXPECT_EQ(Page().PreferredHeight(), TPlexaPhraseGeneratorView::kKeymapHeight + 2 * 6);
}

// The keys of the selected instrument's scale and key are tinted; scale 0
// ("None") clears every mark whatever the key.
TEST_F(PlexaPhraseGeneratorViewTest, TheOnScreenKeysShowTheInstrumentsScale) {
  struct TCase {
    int mScale;
    int mKey;
    std::vector<int> mPitchClasses;
  };
  const TCase cases[] = {
      {1, 0, {0, 2, 4, 5, 7, 9, 11}},  // C major
      {1, 2, {1, 2, 4, 6, 7, 9, 11}},  // D major
      {2, 9, {0, 2, 4, 5, 7, 9, 11}},  // A minor
      {0, 2, {}},
  };
  for (const TCase& c : cases) {
    Properties().Scale().SetValue(c.mScale);
    Properties().ScaleKey().SetValue(c.mKey);
    Draw();
    int tinted = 0;
    for (const auto& key : Page().ComputerKeyboard().Keys()) {
      const int offset = key->NoteOffset();
      const bool expected = offset >= 0 && std::find(c.mPitchClasses.begin(), c.mPitchClasses.end(),
                                                     offset % 12) != c.mPitchClasses.end();
      EXPECT_EQ(key->IsInScale(), expected) << c.mScale << " " << c.mKey << " " << offset;
      tinted += key->IsInScale() ? 1 : 0;
    }
    EXPECT_EQ(tinted > 0, !c.mPitchClasses.empty()) << c.mScale;
  }
}

// The keymap over its piano and the grid in front of the transport: the
// keymap shows in Keymap mode only; the full editor keeps the scroller as
// tall as the keymap with the keyboard under it, the compact page as tall
// as the taller of grid and keymap; the grid and the keymap take edits
// with the full editor only.
TEST_F(PlexaPhraseGeneratorViewTest, TheKeymapAndTheGridTakeTheirPlaces) {
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  Generator().InsertPhrase(0);
  // The keymap draws the keys its live notes light.
  EXPECT_TRUE(Page().KeymapView().ContainerView().ShowsKeys());
  struct TCase {
    bool mEditor;
    TMode mMode;
    bool mMap;
  };
  const TCase cases[] = {{true, TMode::kKeymap, true},    {true, TMode::kSelective, false},
                         {false, TMode::kKeymap, true},   {false, TMode::kSelective, false},
                         {true, TMode::kOff, false}};
  for (const TCase& c : cases) {
    const std::string at = std::to_string(&c - cases);
    mHost.mEditorIsVisible = c.mEditor;
    Generator().PlaybackMode().SetEnumValue(c.mMode);
    Draw();
    TInstrumentPhraseMapAndPianoContentView& content = Page().KeymapContent();
    EXPECT_EQ(Page().KeymapView().IsShownInTree(), c.mMap) << at;
    EXPECT_TRUE(content.Piano().IsShownInTree()) << at;
    EXPECT_TRUE(Page().PhraseGrid().IsShownInTree()) << at;
    EXPECT_EQ(Page().PhraseGrid().IsEditingLocked(), !c.mEditor) << at;
    EXPECT_EQ(Page().KeymapView().IsEditingLocked(), !c.mEditor || !c.mMap) << at;
    // Compact, a right click on the piano plays; with the editor it sets
    // the base note.
    EXPECT_EQ(content.Piano().RightPressPlays(), !c.mEditor) << at;
    const int keymap = content.MinimumHeight();
    EXPECT_EQ(keymap, (c.mMap ? Page().KeymapView().Height() : 0) + TPlexaPhraseGeneratorView::kKeymapHeight)
        << at;
    if (c.mEditor) {
      EXPECT_EQ(Page().KeymapScroller().Height(), keymap) << at;
      EXPECT_GE(Page().ComputerKeyboard().AbsoluteRect().mY,
                Page().KeymapScroller().AbsoluteRect().mY + keymap) << at;
    } else {
      EXPECT_EQ(Page().KeymapScroller().Height(), std::max(keymap, Page().PhraseGrid().Height())) << at;
    }
    // The piano fills the scroller's height, keys of whole octaves.
    EXPECT_EQ(content.Height(), Page().KeymapScroller().Scroller()->Height()) << at;
    EXPECT_TRUE(RectContainsRect(Page().AbsoluteRect(), Page().PhraseGrid().AbsoluteRect())) << at;
    EXPECT_LT(Page().PhraseGrid().AbsoluteRect().mX, Page().PlaybackModeSwitch().AbsoluteRect().mX) << at;
    const std::vector<TFocusRootView*> candidates = Page().CandidateTargetViews();
    std::vector<TFocusRootView*> expected;
    if (c.mEditor && c.mMap) expected.push_back(&Page().KeymapView());
    if (c.mEditor) expected.push_back(&Page().PhraseGrid());
    EXPECT_EQ(candidates, expected) << at;
  }
  // With the phrase editor shown it leads the candidates and takes the focus.
  mHost.mEditorIsVisible = true;
  Generator().PlaybackMode().SetEnumValue(TMode::kKeymap);
  Instrument().PhraseEditorVisible() = true;
  Draw();
  EXPECT_EQ(Page().CandidateTargetViews(),
            (std::vector<TFocusRootView*>{&Page().PhraseEditor(), &Page().KeymapView(), &Page().PhraseGrid()}));
  Page().FocusTarget();
  EXPECT_TRUE(Page().PhraseEditor().HasFocusFlag());
}

// The keymap's content fits whole octaves into the visible width, about a
// hundred pixels each, and every scroll ends on an octave's edge.
TEST_F(PlexaPhraseGeneratorViewTest, TheKeymapScrollsByWholeOctaves) {
  Draw();
  TInstrumentPhraseMapAndPianoContentView& content = Page().KeymapContent();
  TInstrumentPhraseMapAndPianoScrollerView& scroller = Page().KeymapScroller();
  const int visible = content.VisibleAreaRect().mWidth;
  ASSERT_GT(visible, 100);
  ASSERT_LT(visible, 950);
  const int octave = content.Piano().OctaveWidth();
  EXPECT_EQ(content.Width(), content.ConstrainedSize({0, 0}).mWidth);
  EXPECT_NEAR(octave * content.VisibleOctaves(), visible, content.VisibleOctaves());
  scroller.CenterKeyboard();
  const int centred = content.ScrollOffset().mX;
  EXPECT_EQ(centred % octave, 0);
  EXPECT_LE(std::abs(centred + visible / 2 - 5 * octave), octave);
  ASSERT_GE(centred, octave);
  scroller.ScrollLeft();
  EXPECT_EQ(content.TargetScrollOffset().mX, centred - octave);
  scroller.ScrollRight();
  EXPECT_EQ(content.TargetScrollOffset().mX, centred);

  // Other visible widths (the arrows take 18 pixels each side).
  struct TCase {
    int mVisible;
    int mWidth;
  };
  for (const TCase& c : {TCase{950, 950}, TCase{1200, 1200}, TCase{449, 1124}, TCase{40, 100}, TCase{300, 1001}}) {
    scroller.SetSize(c.mVisible + 2 * 18, scroller.Height());
    ASSERT_EQ(content.VisibleAreaRect().mWidth, c.mVisible);
    EXPECT_EQ(content.Width(), c.mWidth) << c.mVisible;
    EXPECT_EQ(content.ScrollOffset().mX % content.Piano().OctaveWidth(), 0) << c.mVisible;
  }
}

// The piano of the keymap marks the notes of the instrument's scale over
// the ten octaves, and shows the selected phrase's base note.
TEST_F(PlexaPhraseGeneratorViewTest, TheKeymapsPianoShowsScaleAndBaseNote) {
  Generator().InsertPhrase(0);
  Generator().SetSelectedPhraseIndex(0);
  Generator().PhraseAt(0)->TriggerOptions().BaseNote() = 50;
  Properties().Scale().SetValue(1);
  Properties().ScaleKey().SetValue(2);
  Draw();
  TPianoView& piano = Page().KeymapContent().Piano();
  const TList<int32_t> notes = piano.ScaleNotes();
  EXPECT_EQ(notes.Count(), 70);
  for (const int note : {2, 4, 6, 61, 119}) EXPECT_TRUE(notes.Contains(note)) << note;
  for (const int note : {0, 3, 60, 118}) EXPECT_FALSE(notes.Contains(note)) << note;
  EXPECT_TRUE(piano.KeyOf(50)->IsMarked());
  EXPECT_FALSE(piano.KeyOf(48)->IsMarked());
  Properties().Scale().SetValue(0);
  Generator().PhraseAt(0)->TriggerOptions().BaseNote() = 48;
  Draw();
  EXPECT_EQ(piano.ScaleNotes().Count(), 0);
  EXPECT_TRUE(piano.KeyOf(48)->IsMarked());
  EXPECT_FALSE(piano.KeyOf(50)->IsMarked());
  // With the full editor a right click on a shown key sets the base note.
  Page().CenterKeymap();
  Draw();
  const TRect key = piano.KeyOf(52)->AbsoluteRect();
  ASSERT_TRUE(RectContainsRect(Page().KeymapScroller().AbsoluteRect(), key));
  const TPoint at{key.mX + key.mWidth / 2, key.mY + key.mHeight - 4};
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, at);
  ViewTest::TViewRig::Mouse(kMouseRightDown, mpWindow.Get(), false, at);
  ViewTest::TViewRig::Mouse(kMouseRightUp, mpWindow.Get(), false, at);
  Draw();
  EXPECT_EQ(Generator().PhraseAt(0)->TriggerOptions().BaseNoteValue(), 52);
  EXPECT_TRUE(piano.KeyOf(52)->IsMarked());
}

// The fixture's phrase in the shown phrase editor with every note column
// field and one effect column, edit mode on.
class PlexaPhraseKeyLabelsTest : public PlexaPhraseGeneratorViewTest {
 protected:
  PlexaPhraseKeyLabelsTest() {
    Generator().InsertPhrase(0);
    Generator().SetSelectedPhraseIndex(0);
    Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
    TInstrumentPhrase& phrase = Phrase();
    phrase.SetInstrumentColumnVisible(true);
    phrase.SetVolumeColumnVisible(true);
    phrase.SetPanningColumnVisible(true);
    phrase.SetDelayColumnVisible(true);
    phrase.SetSampleEffectsColumnVisible(true);
    phrase.SetNumberOfVisibleEffectColumns(1);
    Instrument().PhraseEditorVisible() = true;
    mpSong->GlobalSongData()->EditModeObservable() = true;
    Draw();
  }
  TInstrumentPhrase& Phrase() const { return *Generator().PhraseAt(0); }
  void CursorOnNoteField(int field) {
    Phrase().SetCursorInNoteColumn(0, Phrase().NoteColumnFieldPosition(field));
    Draw();
  }
  void CursorOnEffectField(int field) {
    Phrase().SetCursorInEffectColumn(0, TPatternLineContainer::EffectColumnFieldPosition(field));
    Draw();
  }
  TComputerKeyboardView::TKeyView& Key(char16_t character) const {
    TComputerKeyboardView::TKeyView* key =
        Page().ComputerKeyboard().KeyOf(LayoutKeyCodeForCharacter(character));
    EXPECT_NE(key, nullptr) << char(character);
    return *key;
  }
  // The labelled keys' characters, and the texts of those with one.
  std::string Labelled() const {
    std::string keys;
    for (const auto& key : Page().ComputerKeyboard().Keys()) {
      if (key->IsAssigned() && key->Assignment().mKeyCode != -1 &&
          (key->Assignment().mColor != TColor{0, 0, 0} || !key->Assignment().mText.IsEmpty())) {
        keys += char(std::tolower(int(LayoutCharacterForKeyCode(key->KeyCode()))));
      }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  static TColor Pattern(int index) { return TSkinColors::Instance()->PatternColor(index).Value(); }
};

// By the field under the cursor: plain digits (and "a" .. "f" for values),
// the column's commands with their descriptions in their class colours, or
// nothing on the note.
TEST_F(PlexaPhraseKeyLabelsTest, KeysAreLabelledByTheFieldUnderTheCursor) {
  using C = TPatternLineContainer;
  struct TCase {
    bool mEffectColumn;
    int mField;
    const char* mKeys;
  };
  const TCase cases[] = {
      {false, C::kNoteField, ""},
      {false, C::kInstrumentField, "0123456789abcdef"},
      {false, C::kVolumeField, "0123456789bcdgioqruy"},
      {false, C::kDelayField, "0123456789abcdef"},
      {false, C::kSampleEffectAmountField, "0123456789abcdef"},
      {true, C::kEffectAmountField, "0123456789abcdef"},
  };
  for (const TCase& c : cases) {
    if (c.mEffectColumn) {
      CursorOnEffectField(c.mField);
    } else {
      CursorOnNoteField(c.mField);
    }
    EXPECT_EQ(Labelled(), c.mKeys) << c.mEffectColumn << " " << c.mField;
  }
  // A volume field: digits plain in the selection colour, the volume
  // commands described in their colours.
  CursorOnNoteField(C::kVolumeField);
  const TColor selection = TSkinColors::Instance()->MainColor(TSkinColors::kSelectionBack).Value();
  EXPECT_EQ(Key(u'7').Assignment().mColor, selection);
  EXPECT_TRUE(Key(u'7').Assignment().mText.IsEmpty());
  EXPECT_EQ(PageText(Key(u'I').Assignment().mText), "Ix: Fade volume in by x volume units");
  EXPECT_EQ(Key(u'I').Assignment().mColor, Pattern(TSkinColors::kPatternDefaultFontVolume));
  EXPECT_EQ(Key(u'U').Assignment().mColor, Pattern(TSkinColors::kPatternDefaultFontPitch));
  EXPECT_EQ(Key(u'Q').Assignment().mColor, Pattern(TSkinColors::kPatternDefaultFontDelay));
  Screenshot("phrase-page-volume-labels");
  // Panning: "J" slides the panning, in the panning colour.
  CursorOnNoteField(C::kPanningField);
  EXPECT_EQ(PageText(Key(u'J').Assignment().mText), "Jx: Slide panning left with step x");
  EXPECT_EQ(Key(u'J').Assignment().mColor, Pattern(TSkinColors::kPatternDefaultFontPanning));
  // Effect numbers: the effect commands only, no plain digits.
  for (const bool effectColumn : {false, true}) {
    if (effectColumn) {
      CursorOnEffectField(C::kEffectNumberField);
    } else {
      CursorOnNoteField(C::kSampleEffectNumberField);
    }
    EXPECT_FALSE(Key(u'7').IsAssigned() && !Key(u'7').Assignment().mText.IsEmpty()) << effectColumn;
    int described = 0;
    for (const auto& key : Page().ComputerKeyboard().Keys()) {
      described += key->IsAssigned() && !key->Assignment().mText.IsEmpty() ? 1 : 0;
    }
    EXPECT_GT(described, 3) << effectColumn;
  }
}

// No labels without edit mode, without a phrase, or with the phrase editor
// hidden; a phrase removed under the cursor clears them too.
TEST_F(PlexaPhraseKeyLabelsTest, LabelsClearWithoutEditModePhraseOrEditor) {
  const auto labelled = [&] { return Labelled().size(); };
  CursorOnNoteField(TPatternLineContainer::kVolumeField);
  ASSERT_GT(labelled(), 10u);
  mpSong->GlobalSongData()->EditModeObservable() = false;
  Draw();
  EXPECT_EQ(labelled(), 0u);
  mpSong->GlobalSongData()->EditModeObservable() = true;
  Draw();
  EXPECT_GT(labelled(), 10u);
  Instrument().PhraseEditorVisible() = false;
  Draw();
  EXPECT_EQ(labelled(), 0u);
  Instrument().PhraseEditorVisible() = true;
  Draw();
  EXPECT_GT(labelled(), 10u);
  Generator().Phrases().RemoveAt(0);
  Draw();
  EXPECT_EQ(labelled(), 0u);
  // A key press then goes its usual way and enters nothing.
  Page().OnScreenKeyClicked(LayoutKeyCodeForCharacter(u'7'));
}

// A click on the labelled "7": a volume field gets "70" through the effect
// menu and the cursor moves down by the edit step, wrapping at the phrase's
// end; an instrument field takes the 7 as the typed key; keys outside
// 1 .. 36 or not a digit or capital letter do nothing.
TEST_F(PlexaPhraseKeyLabelsTest, OnScreenDigitsEnterCommandsAndValues) {
  using C = TPatternLineContainer;
  TInstrumentPhraseEditorView& editor = Page().PhraseEditor();
  const int length = editor.PhraseLength();
  TPatternEditorPrefs::Create(false);
  struct TPrefsGone {
    ~TPrefsGone() { TPatternEditorPrefs::Destroy(); }
  } prefsGone;
  TPatternEditorPrefs::Instance()->mPatternEditStep = 3;
  struct TCase {
    int mLine;
    int mNext;
  };
  for (const TCase& c : {TCase{0, 3}, TCase{length - 2, 1}}) {
    editor.SetCursorLine(c.mLine, 0);
    CursorOnNoteField(C::kVolumeField);
    ClickCentre(Key(u'7'));
    EXPECT_EQ(Phrase().Line(c.mLine).NoteColumn(0).mVolume.mValue, MakeCharPair(u'7', u'0')) << c.mLine;
    EXPECT_EQ(editor.CursorLine(), c.mNext) << c.mLine;
  }
  // Panning and sample effect numbers take the letter's command.
  editor.SetCursorLine(5, 0);
  CursorOnNoteField(C::kPanningField);
  ClickCentre(Key(u'J'));
  EXPECT_EQ(Phrase().Line(5).NoteColumn(0).mPanning.mValue >> 8, u'J');
  EXPECT_EQ(editor.CursorLine(), 8);

  // An instrument field: typed as a key, the editor moving as it decides.
  editor.SetCursorLine(10, 0);
  CursorOnNoteField(C::kInstrumentField);
  const auto instrument = Phrase().Line(10).NoteColumn(0).mInstrument.mValue;
  ClickCentre(Key(u'7'));
  EXPECT_NE(Phrase().Line(10).NoteColumn(0).mInstrument.mValue, instrument);
  EXPECT_TRUE(editor.HasFocusFlag());

  // Nothing for a code outside the letters and digits.
  CursorOnNoteField(C::kVolumeField);
  const TPatternLine before = Phrase().Line(editor.CursorLine());
  const int line = editor.CursorLine();
  for (const int32_t code : {0, 37, 100, -1}) Page().OnScreenKeyClicked(code);
  // Nor for a letter that is none of the field's commands.
  char16_t stranger = u'A';
  const TPatternEditorFxMenu::TCommands volumeCommands = TPatternEditorFxMenu::VolumeCommands();
  const auto isCommand = [&](char16_t letter) {
    for (const auto& command : volumeCommands) {
      if (char16_t(command.mLetter) == letter) return true;
    }
    return false;
  };
  while (isCommand(stranger)) ++stranger;
  Page().OnScreenKeyClicked(kKeyCodeA + (stranger - u'A'));
  EXPECT_EQ(editor.CursorLine(), line);
  EXPECT_EQ(Phrase().Line(line).NoteColumn(0).mVolume.mValue, before.NoteColumn(0).mVolume.mValue);
}

// A layout whose digit row types no digits without Shift, as French
// keyboards do: the digits sit on those keys, the letters where US has them.
class TShiftedDigitsKeyboard : public TPlatformKeyboard {
 public:
  char16_t CharacterForKeyCode(int32_t keyCode) const override {
    static const char16_t kRow[] = u"\u00E0&\u00E9\"'(-\u00E8_\u00E7";
    if (keyCode >= kKeyCodeDigit0 && keyCode <= kKeyCodeDigit9) return kRow[keyCode - kKeyCodeDigit0];
    return UsLayoutCharacter(keyCode);
  }
  int32_t KeyCodeForCharacter(char16_t character) const override {
    if (character >= u'0' && character <= u'9') return kKeyCodeDigit0 + (character - u'0');
    for (int32_t code = kKeyCodeA; code <= kKeyCodeZ; ++code) {
      if (UsLayoutCharacter(code) == std::tolower(int(character))) return code;
    }
    return -1;
  }
  int32_t CurrentModifiers() const override { return 0; }
};

// On such a layout the labelled "7" key types no digit: a click on it
// enters nothing, while a letter key still enters its command.
TEST_F(PlexaPhraseKeyLabelsTest, AKeyTypingNoDigitOrCapitalEntersNothing) {
  TShiftedDigitsKeyboard layout;
  TInstrumentPhraseEditorView& editor = Page().PhraseEditor();
  editor.SetCursorLine(4, 0);
  CursorOnNoteField(TPatternLineContainer::kVolumeField);
  ASSERT_TRUE(Key(u'7').IsAssigned());
  const auto volume = [&](int line) { return Phrase().Line(line).NoteColumn(0).mVolume.mValue; };
  const auto before = volume(4);
  ClickCentre(Key(u'7'));
  EXPECT_EQ(volume(4), before);
  EXPECT_EQ(editor.CursorLine(), 4);
  ClickCentre(Key(u'I'));
  EXPECT_EQ(volume(4) >> 8, u'I');
  EXPECT_NE(editor.CursorLine(), 4);
}

// With sample data the keymap's piano fades the keys no keyzone plays;
// without any, or once a keyzone covers them, no key is faded.
TEST_F(PlexaPhraseGeneratorViewTest, TheKeymapsPianoFadesTheKeysNothingPlays) {
  TPianoView& piano = Page().KeymapContent().Piano();
  Draw();
  EXPECT_EQ(piano.UnplayableNotes().Count(), 0);
  TSample* sample = Instrument().SampleGenerator().InsertSample(0, false, false, 0);
  ASSERT_NE(sample, nullptr);
  sample->Mapping().NoteStart() = 48;
  sample->Mapping().NoteEnd() = 59;
  Draw();
  EXPECT_EQ(piano.UnplayableNotes().Count(), 0);
  ASSERT_TRUE(sample->CreateSampleData(100, 1, 16, 44100));
  Draw();
  const TList<int32_t> silent = piano.UnplayableNotes();
  EXPECT_EQ(silent.Count(), 120 - 12);
  EXPECT_TRUE(silent.Contains(47));
  EXPECT_FALSE(silent.Contains(48));
  EXPECT_FALSE(silent.Contains(59));
  EXPECT_TRUE(silent.Contains(60));
  sample->Mapping().NoteEnd() = 119;
  Draw();
  EXPECT_EQ(piano.UnplayableNotes().Count(), 48);
}

// Every control reads the selected instrument: selecting another one
// moves the mode, the play switch, the scale tints and the knobs to it.
TEST_F(PlexaPhraseGeneratorViewTest, ThePageFollowsAnotherSelectedInstrument) {
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  Properties().Scale().SetValue(1);
  mpSong->InsertInstrument(1, false);
  auto& second = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(1));
  second.PhraseGenerator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  const auto tinted = [&] {
    int count = 0;
    for (const auto& key : Page().ComputerKeyboard().Keys()) count += key->IsInScale() ? 1 : 0;
    return count;
  };
  for (const int index : {1, 0}) {
    SCOPED_TRACE(index);
    mpSong->SetSelectedInstrumentIndex(index);
    Draw();
    auto& selected = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(index));
    const int mode = index == 0 ? 2 : 0;
    for (int button = 0; button < 3; ++button) {
      EXPECT_EQ(Page().PlaybackModeSwitch().ButtonAt(button)->RestState() == TSkin::kButtonLookDown,
                button == mode) << button;
    }
    EXPECT_EQ(Page().PlaySwitch().IsEnabled(), index == 0);
    EXPECT_EQ(tinted() > 0, index == 0);
    EXPECT_EQ(Page().PitchBendKnob().Macro(),
              selected.GlobalProperties().Macro(TInstrumentGlobalProperties::kPitchbendMacro));
  }
  // Mode and sync clicks write the selected instrument's generator only.
  second.PhraseEditorVisible() = true;
  mpSong->SetSelectedInstrumentIndex(1);
  Draw();
  mpSong->ClearUndoHistory();
  ClickCentre(*Page().PlaybackModeSwitch().ButtonAt(1));
  ClickCentre(Page().SyncSwitch());
  EXPECT_EQ(second.PhraseGenerator().PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  EXPECT_TRUE(second.PhraseGenerator().PlaybackSync().Value());
  EXPECT_EQ(Generator().PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  EXPECT_FALSE(Generator().PlaybackSync().Value());
  EXPECT_EQ(Steps(), 1);
}

// An instrument replaced while the page shows: every control reads the new
// one and writes go to it.
TEST_F(PlexaPhraseGeneratorViewTest, AReplacedInstrumentIsReadAfresh) {
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  Generator().PlaybackMode().SetEnumValue(TMode::kKeymap);
  Generator().InsertPhrase(0);
  Draw();
  const TPtr<TVelmoraInstrument> pNew(new TVelmoraInstrument());
  pNew->PhraseGenerator().PlaybackMode().SetEnumValue(TMode::kOff);
  pNew->GlobalProperties().Scale().SetValue(1);
  pNew->PhraseEditorVisible() = true;
  mpSong->ReplaceInstrument(pNew.Get(), 0);
  ASSERT_EQ(&Instrument(), pNew.Get());
  Draw();
  TSwitchButtonField<int>& mode = Page().PlaybackModeSwitch();
  EXPECT_EQ(mode.ButtonAt(0)->RestState(), TSkin::kButtonLookDown);
  EXPECT_NE(mode.ButtonAt(2)->RestState(), TSkin::kButtonLookDown);
  EXPECT_FALSE(Page().PlaySwitch().IsEnabled());
  EXPECT_TRUE(Page().IsPhraseEditorShown());
  EXPECT_EQ(Page().PhraseEditor().Phrase(), nullptr);
  int tinted = 0;
  for (const auto& key : Page().ComputerKeyboard().Keys()) tinted += key->IsInScale() ? 1 : 0;
  EXPECT_GT(tinted, 0);
  EXPECT_EQ(Page().PitchBendKnob().Macro(),
            pNew->GlobalProperties().Macro(TInstrumentGlobalProperties::kPitchbendMacro));
  mpSong->ClearUndoHistory();
  ClickCentre(*mode.ButtonAt(1));
  EXPECT_EQ(pNew->PhraseGenerator().PlaybackModeValue(), TMode::kSelective);
  EXPECT_EQ(Steps(), 1);
  EXPECT_TRUE(Page().PlaySwitch().IsEnabled());
}

// "Show phrase editor" in the compact window asks for the full editor
// first; a host that refuses leaves the window compact and the flag set.
TEST_F(PlexaPhraseGeneratorViewTest, ShowingThePhraseEditorAsksForTheFullEditorFirst) {
  mHost.mEditorIsVisible = false;
  Draw();
  mHost.mRequests.clear();
  Page().ShowPhraseEditor();
  EXPECT_EQ(mHost.mRequests, (std::vector<std::string>{"full"}));
  EXPECT_TRUE(Instrument().PhraseEditorVisible().Value());
  Draw();
  EXPECT_TRUE(Page().IsPhraseEditorShown());
  EXPECT_NE(Page().TargetView(), nullptr);

  Instrument().PhraseEditorVisible() = false;
  mHost.mEditorIsVisible = false;
  mHost.mRefuses = true;
  mHost.mRequests.clear();
  Draw();
  Page().ShowPhraseEditor();
  EXPECT_EQ(mHost.mRequests, (std::vector<std::string>{"full"}));
  EXPECT_FALSE(mHost.mEditorIsVisible.Value());
  EXPECT_TRUE(Instrument().PhraseEditorVisible().Value());
  Draw();
  EXPECT_FALSE(Page().IsPhraseEditorShown());
  // The page keeps its compact layout.
  EXPECT_FALSE(Page().EditorColumn().IsVisible());
  EXPECT_FALSE(Page().OctaveVelocityColumn().IsVisible());
  EXPECT_EQ(Page().Height(), Page().PreferredHeight());
  EXPECT_TRUE(Page().ModulationWheelKnob().IsCompact());
}

// A page in no window has no frame to grow: showing the phrase editor
// only sets the instrument's flag.
TEST_F(PlexaPhraseGeneratorViewTest, OutsideAWindowShowingThePhraseEditorOnlySetsTheFlag) {
  mHost.mEditorIsVisible = false;
  Draw();
  mpWindowFrame->RemoveChild(mpFrame.Get());
  mHost.mRequests.clear();
  Page().ShowPhraseEditor();
  EXPECT_TRUE(mHost.mRequests.empty());
  EXPECT_FALSE(mHost.mEditorIsVisible.Value());
  EXPECT_TRUE(Instrument().PhraseEditorVisible().Value());
  mpFrame = nullptr;
}

// The page forwards a new layout to the phrase editor: a sideways offset
// left beyond a widened editor comes back to its last column at once (no
// slide, the scroll speed kept), the vertical one to 0; an editor without
// a size is left alone. The frame forwards on its next pass after the
// editor area came back.
TEST_F(PlexaPhraseGeneratorViewTest, ForwardingKeepsThePhraseEditorsScrollingInItsWidth) {
  Generator().InsertPhrase(0);
  Generator().SetSelectedPhraseIndex(0);
  Generator().PhraseAt(0)->SetNumberOfVisibleNoteColumns(12);
  Instrument().PhraseEditorVisible() = true;
  mRig.mpPlatform->mVisualEffects = true;
  Draw();
  TInstrumentPhraseEditorView& editor = Page().PhraseEditor();
  ASSERT_TRUE(editor.IsShownInTree());
  TScrollableContentView& content = *editor.Scroller().ContentView();
  content.SetScrollSpeed(6.0f);
  const int32_t height = editor.Height();
  const auto widest = [&] { return content.Width() - content.VisibleAreaRect().mWidth; };
  const auto scrolledFarRight = [&](int32_t width) {
    editor.SetSize(width, height);
    content.FinishSlide();
    content.SetPositionPoint(TPoint{-widest(), -7});
    return widest();
  };
  const int32_t narrow = scrolledFarRight(400);
  editor.SetSize(700, height);
  ASSERT_GT(widest(), 0);
  ASSERT_LT(widest(), narrow);
  ASSERT_EQ(content.ScrollOffset().mX, narrow) << "a resize alone leaves the offset";
  Page().ForwardToPhraseEditor();
  EXPECT_EQ(content.ScrollOffset(), (TPoint{widest(), 0}));
  EXPECT_EQ(content.TargetScrollOffset(), content.ScrollOffset()) << "no slide";
  EXPECT_EQ(editor.Scroller().HorizontalOffset(), widest());
  EXPECT_EQ(content.ScrollSpeed(), 6.0f);

  for (const TSurfaceSize size : {TSurfaceSize{0, height}, TSurfaceSize{700, 0}}) {
    scrolledFarRight(400);
    editor.SetSize(size.mWidth, size.mHeight);
    Page().ForwardToPhraseEditor();
    EXPECT_EQ(content.ScrollOffset(), (TPoint{narrow, 7})) << size.mWidth << " x " << size.mHeight;
  }

  mHost.mEditorIsVisible = false;
  Draw();
  mHost.mEditorIsVisible = true;
  ASSERT_GT(editor.Width(), 400);
  ASSERT_GT(editor.Height(), 0);
  content.FinishSlide();
  content.SetPositionPoint(TPoint{-(widest() + 300), -7});
  Draw();
  EXPECT_EQ(content.ScrollOffset(), (TPoint{widest(), 0}));
}

// A double click on a grid tile in the compact window opens the phrase
// editor through the page: the full editor first, then the flag.
TEST_F(PlexaPhraseGeneratorViewTest, AGridTilesDoubleClickAsksForTheFullEditorFirst) {
  Generator().InsertPhrase(0);
  mHost.mEditorIsVisible = false;
  Draw();
  ASSERT_TRUE(Page().PhraseGrid().IsShownInTree());
  mHost.mRequests.clear();
  const TRect tile = Page().PhraseGrid().ContentView().Tile(0).AbsoluteRect();
  const TPoint at{tile.mX + tile.mWidth / 2, tile.mY + tile.mHeight / 2};
  DoubleClick(at);
  EXPECT_EQ(mHost.mRequests, (std::vector<std::string>{"full"}));
  EXPECT_TRUE(Instrument().PhraseEditorVisible().Value());
  EXPECT_TRUE(Page().IsPhraseEditorShown());
}

// The grid takes the width it asks for: wider with the identicon strip of
// Selective mode, narrower in the compact window without its buttons, its
// tiles never below a third of the tiles' least width.
TEST_F(PlexaPhraseGeneratorViewTest, TheGridTakesTheWidthOfItsStripAndButtons) {
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  Generator().InsertPhrase(0);
  Generator().SetSelectedPhraseIndex(0);
  TInstrumentPhraseGridView& grid = Page().PhraseGrid();
  for (const bool editor : {true, false}) {
    mHost.mEditorIsVisible = editor;
    for (const TMode mode : {TMode::kOff, TMode::kSelective, TMode::kKeymap}) {
      Generator().PlaybackMode().SetEnumValue(mode);
      Draw();
      Draw();
      SCOPED_TRACE(std::to_string(int(mode)) + (editor ? " full" : " compact"));
      ASSERT_TRUE(grid.IsShownInTree());
      EXPECT_EQ(grid.Width(), grid.MinimumWidth());
      EXPECT_EQ(grid.IdenticonView().IsVisible(), mode == TMode::kSelective);
      EXPECT_GE(grid.ContentView().TileSize(), 22);
    }
  }
}

// A width the grid announces on its own reaches the page's layout.
TEST_F(PlexaPhraseGeneratorViewTest, TheGridsWidthNoticeResizesItInThePage) {
  Generator().InsertPhrase(0);
  Draw();
  TInstrumentPhraseGridView& grid = Page().PhraseGrid();
  ASSERT_FALSE(grid.IsEditingLocked());
  const int32_t open = grid.Width();
  grid.SetEditingLocked(true);
  EXPECT_EQ(grid.Width(), grid.MinimumWidth());
  EXPECT_LT(grid.Width(), open);
  grid.SetEditingLocked(false);
  EXPECT_EQ(grid.Width(), open);
}

// Play posts a start of the selected phrase to the Audio role and shows
// it pending; with mode "Off" the disabled switch posts nothing.
TEST_F(PlexaPhraseGeneratorViewTest, PlayPostsAStartOfTheSelectedPhraseUnlessModeIsOff) {
  const auto pending = [&] { return Page().PreviewState().mPendingStarts.load(); };
  const auto runAudio = [] { TThreadCommunicator::Instance()->ProcessCommandsOf(kThreadRoleAudio); };
  Generator().InsertPhrase(0);
  Generator().SetSelectedPhraseIndex(0);
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  Draw();
  mpSong->ClearUndoHistory();
  ClickCentre(Page().PlaySwitch());
  EXPECT_EQ(pending(), 1);
  EXPECT_TRUE(Page().PlaySwitch().IsOn());
  EXPECT_EQ(Steps(), 0);
  // Without an engine the start never sounds and stops waiting.
  runAudio();
  Draw();
  EXPECT_EQ(pending(), 0);
  EXPECT_FALSE(Page().PlaySwitch().IsOn());
  ClickCentre(Page().StopButton());
  runAudio();

  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  Draw();
  ClickCentre(Page().PlaySwitch());
  EXPECT_EQ(pending(), 0);
  runAudio();
}

// The transport plays and stops through the phrase editor's own preview:
// one state per editor, so the page's Stop cancels what the editor started
// and the play switch shows the editor's preview.
TEST_F(PlexaPhraseGeneratorViewTest, TheTransportSharesThePhraseEditorsPreview) {
  const auto runAudio = [] { TThreadCommunicator::Instance()->ProcessCommandsOf(kThreadRoleAudio); };
  Generator().InsertPhrase(0);
  Generator().SetSelectedPhraseIndex(0);
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  Instrument().PhraseEditorVisible() = true;
  Draw();
  TInstrumentPhraseEditorView& editor = Page().PhraseEditor();
  EXPECT_EQ(Page().TargetView(), &editor);
  EXPECT_EQ(&Page().PreviewState(), &editor.PreviewState());
  EXPECT_TRUE(editor.IsVisible());

  editor.StartPreview();
  Draw();
  EXPECT_TRUE(Page().PlaySwitch().IsOn());
  ClickCentre(Page().StopButton());
  runAudio();
  EXPECT_EQ(editor.PreviewState().mStopGeneration, 1u);
  EXPECT_EQ(editor.PreviewState().mPendingStarts.load(), 0);

  ClickCentre(Page().PlaySwitch());
  EXPECT_EQ(editor.PreviewState().mPendingStarts.load(), 1);
  EXPECT_TRUE(editor.IsPreviewPlaying());
  runAudio();
  Draw();
  EXPECT_FALSE(Page().PlaySwitch().IsOn());

  // A preview whose phrase was deleted under it still stops.
  editor.StartPreview();
  Generator().DeletePhrase(0);
  Draw();
  EXPECT_EQ(editor.Phrase(), nullptr);
  ClickCentre(Page().StopButton());
  runAudio();
  EXPECT_EQ(editor.PreviewState().mStopGeneration, 2u);
  EXPECT_EQ(editor.PreviewState().mPendingStarts.load(), 0);

  // Hidden, the editor is no target of the page's keys.
  Instrument().PhraseEditorVisible() = false;
  Draw();
  EXPECT_EQ(Page().TargetView(), nullptr);
}

// The page's Stop is the "Stop Phrase" key: it also cancels a start a
// tile left waiting under the instance's own preview.
TEST_F(PlexaPhraseGeneratorViewTest, TheStopButtonCancelsATilesWaitingStart) {
  const auto runAudio = [] { TThreadCommunicator::Instance()->ProcessCommandsOf(kThreadRoleAudio); };
  TInstancePhrasePreview::Create(false);
  Generator().InsertPhrase(0);
  Generator().SetSelectedPhraseIndex(0);
  Instrument().PhraseEditorVisible() = true;
  Draw();
  ASSERT_EQ(TInstrumentPhraseEditorView::Current(), &Page().PhraseEditor());
  TInstrumentPhrasePreviewState& instance = TInstancePhrasePreview::Instance()->State();
  TPhrasePreviewTrigger trigger;
  ASSERT_TRUE(FindPreviewTriggerOfPhrase(Generator().PhraseAt(0), trigger));
  PostPhrasePreviewStart(trigger, &instance);
  ASSERT_EQ(instance.mPendingStarts.load(), 1);
  ClickCentre(Page().StopButton());
  runAudio();
  EXPECT_EQ(instance.mStopGeneration, 1u);
  EXPECT_EQ(instance.mPendingStarts.load(), 0);
  EXPECT_EQ(Page().PhraseEditor().PreviewState().mStopGeneration, 1u);
  TInstancePhrasePreview::Destroy();
}

// The octave and the velocity are input settings, not song edits: dragging
// their boxes changes them and records no undo step, while a mode click
// beside them is one.
TEST_F(PlexaPhraseGeneratorViewTest, OctaveAndVelocityDragsRecordNoUndoStep) {
  Prefs().mComputerKeyboardVelocityEnabled = true;
  Prefs().mComputerKeyboardVelocity = 64;
  mpSong->GlobalSongData()->Octave() = 3;
  Instrument().PhraseEditorVisible() = true;
  Draw();
  mpSong->ClearUndoHistory();
  const auto dragUp = [&](const TView& box) {
    const TRect rect = box.AbsoluteRect();
    const TPoint from{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
    Drag(from, TPoint{from.mX, from.mY - 40});
  };
  dragUp(Page().OctaveBox());
  EXPECT_GT(Octave(), 3);
  EXPECT_LE(Octave(), 8);
  EXPECT_EQ(Steps(), 0);
  dragUp(Page().VelocityBox());
  EXPECT_GT(Prefs().mComputerKeyboardVelocity.Value(), 64);
  EXPECT_EQ(Steps(), 0);
  ClickCentre(*Page().PlaybackModeSwitch().ButtonAt(2));
  EXPECT_EQ(Steps(), 1);
  mpSong->Undo();
  Draw();
  EXPECT_GT(Octave(), 3);
  EXPECT_GT(Prefs().mComputerKeyboardVelocity.Value(), 64);
}

TEST_F(PlexaPhraseGeneratorViewTest, TheControlsCarryTheirTooltips) {
  struct TCase {
    const TView* mView;
    const char* mStart;
  };
  const TCase cases[] = {
      {&Page().VelocitySwitch(), "When enabled, the computer keyboard will use the given velocity"},
      {&Page().VelocityBox(), "Velocity used by the computer keyboard to play back and record notes.\n"},
      {&Page().PlaySwitch(), "Start playing the selected phrase to preview it."},
      {&Page().StopButton(), "Stop phrase preview playback."},
      {&Page().SyncSwitch(), "When enabled, the currently selected phrase will automatically start"},
      {&Page().PlaybackModeSwitch(), "Set desired playback mode for phrases or turn them off:\n'Off'"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(PageText(c.mView->ToolTipText()).rfind(c.mStart, 0), 0u) << c.mStart;
  }
  // The long ones whole.
  const TCase whole[] = {
      {&Page().VelocitySwitch(),
       "When enabled, the computer keyboard will use the given velocity to play back and record notes. "
       "When disabled, existing velocity values in phrases will be preserved and notes are played at full "
       "volume."},
      {&Page().VelocityBox(),
       "Velocity used by the computer keyboard to play back and record notes.\nWhen disabled, '--' will "
       "preserve existing velocity values in patterns and play at full volume. Other values will overwrite "
       "existing velocity values."},
      {&Page().SyncSwitch(),
       "When enabled, the currently selected phrase will automatically start, stop and reposition with the "
       "host. This can be useful to test out and to work on a set of phrases before sequencing them with "
       "notes from the host."},
      {&Page().PlaybackModeSwitch(),
       "Set desired playback mode for phrases or turn them off:\n'Off' temporarily disables phrase playback "
       "without removing any phrases.\n'Program' play one phrase at a time - select the one to play in the "
       "grid.\n'Keymap' plays one or multiple phrases across the keyboard range."},
  };
  for (const TCase& c : whole) EXPECT_EQ(PageText(c.mView->ToolTipText()), c.mStart);
}

TEST_F(PlexaPhraseGeneratorViewTest, Screenshots) {
  Generator().InsertPhrase(0);
  Prefs().mComputerKeyboardVelocityEnabled = true;
  Prefs().mComputerKeyboardVelocity = 100;
  Screenshot("phrase-page-full");
  Generator().SetSelectedPhraseIndex(0);
  Instrument().PhraseEditorVisible() = true;
  Screenshot("phrase-page-full-editor");
  Instrument().PhraseEditorVisible() = false;
  mHost.mEditorIsVisible = false;
  const TSurfaceSize compact{mpFrame->CompactWidth(), mpFrame->CompactHeight()};
  mpWindowFrame->RemoveChild(mpFrame.Get());
  MakeFrame(compact.mWidth, compact.mHeight);
  Screenshot("phrase-page-compact");
  // Keymap mode with two mappings, in the compact and the full window.
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  TInstrumentPhraseMap& map = Generator().PhraseMap();
  for (const TRange<int> range : {TRange<int>{36, 47}, TRange<int>{48, 59}}) {
    map.InsertNewPhrase(map.MappingCount(), nullptr)->SetNoteRange(range);
  }
  map.SetSelectedMappingIndex(1);
  Screenshot("phrase-page-compact-keymap");
  mHost.mEditorIsVisible = true;
  mpWindowFrame->RemoveChild(mpFrame.Get());
  MakeFrame();
  Page().CenterKeymap();
  Screenshot("phrase-page-full-keymap");
}

}  // namespace

}  // namespace velmora
