/*
 * Drives the phrase editor's properties bar with mouse input and checks what it shows, what it
 * stores in the phrase and how many changes that takes. The fixture parks the cursor on one line,
 * and tests prepare that line with Put or move the cursor before acting. Draw has to follow a
 * change made in code before positions, visibility or colours are checked, and Settle comes after
 * the preparation so that the write and step counts cover the action alone. Expected values are
 * read back from both the controls and the phrase line, because the two may use different forms.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PhraseEditorViewTestSupport.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/phrase/InstrumentPhraseEditorPropertiesView.h"
#include "editors/phrase/PatternEditorFxMenu.h"
#include "editors/phrase/PatternFonts.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextView.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "foundation/system/SystemServices.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using TBar = TInstrumentPhraseEditorPropertiesView;
using VelmoraTest::Utf8;

constexpr int kBarLine = 5;

// A global because the desktop hook is a plain function and cannot capture a test's locals. It
// outlives a test, so whoever installs the hook clears it first.
std::vector<std::string> gOpenedReferences;
// Takes the place of the desktop's opener: the address is recorded and nothing is launched.
bool NoteOpenedReference(const TString& url) {
  gOpenedReferences.push_back(Utf8(url));
  return true;
}

}  // namespace

// The properties bar's controls under the fixture's phrase editor, input
// through the headless window.
class PhraseEditorPropertiesBarTest : public PhraseEditorViewFixture {
 protected:
  // The cursor goes to note column 1, so tests that write a line with Put name column 1 to have
  // the bar show it. Draw lays the bar out before the first click position is taken, and Settle
  // comes last so that this preparation is not counted.
  PhraseEditorPropertiesBarTest() {
    View().SetCursorLine(kBarLine, 1);
    CursorOnNoteField(1, TPatternLineContainer::kVolumeField);
    Draw();
    Settle();
  }
  TBar& Bar() const { return View().PropertiesView(); }
  // Press and release share one gesture, so that whatever they change is counted together as one
  // step. The closing Draw brings the bar up to date, which lets callers check visibility and
  // enabled state straight after a click.
  void Click(const TPoint& point) {
    Gesture([&] {
      mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, point);
      mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, point);
    });
    Draw();
  }
  // A line that was never written has no entry in the map and counts as 0. Looking it up with find
  // adds no entry, so checks that the map is empty stay meaningful.
  int LineWrites() const {
    const auto found = mLineChanges.find(kBarLine);
    return found == mLineChanges.end() ? 0 : found->second;
  }
};

TEST_F(PhraseEditorPropertiesBarTest, TheGroupsSitInOrderAtTheRowsMinimumSize) {
  // The bar takes exactly the row's minimum, with no slack around the groups.
  EXPECT_EQ(Bar().Size(), Bar().TopRow().MinimumSize());
  const TView* order[] = {&Bar().EditStepBox(),    &Bar().NotePopup(),      &Bar().SamplePopup(),
                          &Bar().VolumeSlider(),   &Bar().PanningSlider(),  &Bar().DelaySlider(),
                          &Bar().EffectAmountSlider()};
  // Each control is compared with its left neighbour only; six strict comparisons are enough to
  // fix the order of the seven.
  for (size_t i = 1; i < std::size(order); ++i) {
    EXPECT_LT(order[i - 1]->AbsoluteOrigin().mX, order[i]->AbsoluteOrigin().mX) << i;
  }
  // The labels in order, and the sizes the bar gives its controls.
  EXPECT_EQ(Utf8(Bar().Label(TBar::kNoteLabel).FullText()), "Note  \xE2\x9E\xA4");
  EXPECT_EQ(Utf8(Bar().Label(TBar::kSampleLabel).FullText()), "Sample");
  EXPECT_EQ(Utf8(Bar().Label(TBar::kDelayLabel).FullText()), "Delay");
  EXPECT_EQ(Bar().NotePopup().Size(), (TSurfaceSize{48, 18}));
  EXPECT_EQ(Bar().SamplePopup().Size(), (TSurfaceSize{100, 18}));
  EXPECT_EQ(Bar().VolumeSlider().Size(), (TSurfaceSize{72, 14}));
  EXPECT_EQ(Bar().VolumeCommandButton().Size(), (TSurfaceSize{18, 18}));
  EXPECT_EQ(Bar().ColumnSwitch(TBar::kVolumeSwitch).Size(), (TSurfaceSize{24, 18}));
  // The bar sits at the editor's bottom.
  EXPECT_EQ(Bar().AbsoluteRect().mY + Bar().Height(), View().AbsoluteRect().mY + kHeight - 2);
}

TEST_F(PhraseEditorPropertiesBarTest, TheEditStepBoxEditsTheSharedStepAndFollowsTheFont) {
  // Taken before the spacing changes, so that the later comparison proves the font really grew.
  // Otherwise the width check could pass with nothing changed.
  const int cell = View().MasterFont().CellWidth();
  EXPECT_EQ(Bar().EditStepBox().Width(), 3 * cell + 2);
  // There is no Draw between this write and the next check: the box has to follow the new cell
  // width as soon as the preference changes.
  Prefs().mPatternHSpacing = Prefs().mPatternHSpacing.Value() + 3;
  EXPECT_EQ(Bar().EditStepBox().Width(), 3 * View().MasterFont().CellWidth() + 2);
  EXPECT_GT(View().MasterFont().CellWidth(), cell);
  Prefs().mPatternEditStep = 4;
  Draw();
  // Bound to the shared step: it shows it and its arrows write it.
  EXPECT_EQ(Bar().EditStepBox().Value(), &Prefs().mPatternEditStep);
  EXPECT_EQ(Bar().EditStepBox().CurrentValue(), 4);
  Click(CentreOf(Bar().EditStepBox().StepButtons().RightArrow()));
  EXPECT_EQ(Prefs().mPatternEditStep.Value(), 5);
  EXPECT_EQ(Bar().EditStepBox().Range(), (TRange<int>{0, 64}));
  EXPECT_EQ(Utf8(Bar().EditStepBox().ToolTipText()), "Step length used in the phrase editor.");
  // Mappable under the transport's name.
  auto* frame = dynamic_cast<TMidiMappingFrame*>(Bar().EditStepBox().OverlayView().Get());
  // Stops the test here if the overlay is of another type, since the next line dereferences it.
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Utf8(frame->MappingName()), "Transport:Edit:Edit Mode Step [Set]");
}

TEST_F(PhraseEditorPropertiesBarTest, ColumnSwitchesShowAndHideTheirControls) {
  // The sample popup and the keyzones label replace each other, so both are checked in both states
  // of the instrument column.
  Phrase().SetInstrumentColumnVisible(false);
  Draw();
  EXPECT_FALSE(Bar().SamplePopup().IsVisible());
  EXPECT_TRUE(Bar().PlayKeyzonesLabel().IsVisible());
  EXPECT_EQ(Utf8(Bar().PlayKeyzonesLabel().FullText()), "Play Keyzones");
  Phrase().SetInstrumentColumnVisible(true);
  Draw();
  EXPECT_TRUE(Bar().SamplePopup().IsVisible());
  EXPECT_FALSE(Bar().PlayKeyzonesLabel().IsVisible());

  // A click on the volume switch hides the column and its slider, one step.
  Settle();
  // The click toggles, so the switch must start on for the click to mean hiding.
  ASSERT_TRUE(Bar().ColumnSwitch(TBar::kVolumeSwitch).IsOn());
  Click(CentreOf(Bar().ColumnSwitch(TBar::kVolumeSwitch)));
  EXPECT_FALSE(Phrase().VolumeColumnIsVisible());
  EXPECT_FALSE(Bar().VolumeSlider().IsVisible());
  // Read before the next click, which makes a change of its own.
  EXPECT_EQ(StepCount(), 1);
  Click(CentreOf(Bar().ColumnSwitch(TBar::kDelaySwitch)));
  EXPECT_FALSE(Phrase().DelayColumnIsVisible());
  EXPECT_FALSE(Bar().DelaySlider().IsVisible());
  // The effect amount always shows.
  EXPECT_TRUE(Bar().EffectAmountSlider().IsVisible());
}

TEST_F(PhraseEditorPropertiesBarTest, PopupsListTheNotesAndAtMost254Samples) {
  const TPopUpMenu& notes = Bar().NotePopup();
  // The empty entry, ten octaves of twelve notes and OFF: 1 + 120 + 1 = 122. A note therefore sits
  // one entry above its number, as C-4, note 48, does at entry 49.
  ASSERT_EQ(notes.EntryCount(), 122);
  EXPECT_EQ(Utf8(notes.Names()[0]), "---");
  EXPECT_EQ(Utf8(notes.Names()[1]), "C-0");
  EXPECT_EQ(Utf8(notes.Names()[49]), "C-4");
  EXPECT_EQ(Utf8(notes.Names()[120]), "B-9");
  EXPECT_EQ(Utf8(notes.Names()[121]), "OFF");
  EXPECT_TRUE(notes.HasSeparatorAfterFirst());
  EXPECT_TRUE(notes.HasSeparatorBeforeLast());

  TInstrumentSampleGenerator& samples =
      static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).SampleGenerator();
  // Appends at the end until the instrument holds more samples than the popup may list, so that
  // the limit is really reached.
  while (samples.SampleCount() < 300) {
    samples.InsertSample(samples.SampleCount(), false, false, 0);
  }
  const TPopUpMenu& popup = Bar().SamplePopup();
  // "None" plus 254 samples. Sample names start with their index in hex, so the last entry, 254,
  // is sample 253 and reads "FD".
  ASSERT_EQ(popup.EntryCount(), 255);
  EXPECT_EQ(Utf8(popup.Names()[0]), "None");
  EXPECT_EQ(Utf8(popup.Names()[1]).substr(0, 3), "00 ");
  EXPECT_EQ(Utf8(popup.Names()[254]).substr(0, 3), "FD ");
  EXPECT_TRUE(popup.HasSeparatorAfterFirst());
  EXPECT_FALSE(popup.HasSeparatorBeforeLast());
}

TEST_F(PhraseEditorPropertiesBarTest, TheLabelUnderTheCursorIsHighlighted) {
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor font = MainThemeColor(TSkinColors::kMainFont);
  // The colour expected of a label that is not under the cursor.
  const TColor normal = BlendColors(back, font, 167);
  using C = TPatternLineContainer;
  struct TCase {
    int mField;
    TBar::TLabel mLabel;
  };
  for (const TCase c : {TCase{C::kNoteField, TBar::kNoteLabel},
                        TCase{C::kInstrumentField, TBar::kSampleLabel},
                        TCase{C::kVolumeField, TBar::kVolumeLabel},
                        TCase{C::kPanningField, TBar::kPanningLabel},
                        TCase{C::kDelayField, TBar::kDelayLabel},
                        TCase{C::kSampleEffectAmountField, TBar::kEffectLabel}}) {
    CursorOnNoteField(0, c.mField);
    Draw();
    // Every label is checked for every field, so a highlight left behind by the previous field
    // fails as well as a missing one.
    for (int label = 0; label < TBar::kLabelCount; ++label) {
      EXPECT_EQ(Bar().Label(TBar::TLabel(label)).CustomColor(),
                label == c.mLabel ? font : normal)
          << c.mField << " " << label;
    }
  }
  // An effect column highlights the effect label, shown sample effects or
  // not.
  Phrase().SetSampleEffectsColumnVisible(false);
  Phrase().SetCursorInEffectColumn(0, 0);
  Draw();
  EXPECT_EQ(Bar().Label(TBar::kEffectLabel).CustomColor(), font);
  EXPECT_EQ(Bar().Label(TBar::kNoteLabel).CustomColor(), normal);
}

TEST_F(PhraseEditorPropertiesBarTest, CommandLabelsAndThePanningSlidersCentreFollowTheField) {
  struct TCase {
    const char* mPanning;
    const char* mLabel;
    bool mBipolar;
  };
  // "FF" is the empty field and "40" a plain level, so both keep the general name and the centred
  // slider. "J8" is a known command and turns the slider one-sided. "Z8" has a letter without a
  // name and falls back to the general behaviour.
  for (const TCase c : {TCase{"FF", "Panning", true}, TCase{"40", "Panning", true},
                        TCase{"J8", "Pan Left", false}, TCase{"Z8", "Panning", true}}) {
    Put(kBarLine, 1, 48, 0, "FF", c.mPanning);
    Draw();
    EXPECT_EQ(Utf8(Bar().Label(TBar::kPanningLabel).FullText()), c.mLabel) << c.mPanning;
    EXPECT_EQ(Bar().PanningSlider().IsBipolar(), c.mBipolar) << c.mPanning;
  }
  // After the line and the note column come note, sample, volume, panning, delay, effect number
  // and effect amount. Here volume "I8" and effect "0A" both have names to show.
  Put(kBarLine, 1, 48, 0, "I8", "FF", 0, "0A", 3);
  Draw();
  EXPECT_EQ(Utf8(Bar().Label(TBar::kVolumeLabel).FullText()), "Fade In");
  EXPECT_EQ(Utf8(Bar().Label(TBar::kEffectLabel).FullText()), "Arpeggio");
}

TEST_F(PhraseEditorPropertiesBarTest, CommandMenusEndWithTheReferenceAfterASeparator) {
  // At least two entries are required, so that the reference has a command entry above its
  // separator. A failed ASSERT leaves only this lambda, not the test.
  const auto expectReference = [](const TMenuEntry::TEntries& entries) {
    ASSERT_GE(entries.Count(), 2);
    const TMenuEntry& last = *entries[entries.Count() - 1];
    EXPECT_EQ(Utf8(last.mCaption), "Show Full Phrase FX Reference...");
    EXPECT_TRUE(last.mSeparatorAbove);
  };
  Bar().ShowVolumeCommandMenu();
  ASSERT_NE(Bar().CommandMenu(), nullptr);
  // The volume commands are nested in one submenu entry, so the menu has just that entry and the
  // reference.
  ASSERT_EQ(Bar().CommandMenuEntries().Count(), 2);
  EXPECT_EQ(Utf8(Bar().CommandMenuEntries()[0]->mCaption), "Volume Commands");
  expectReference(Bar().CommandMenuEntries());
  Bar().ShowPanningCommandMenu();
  EXPECT_EQ(Utf8(Bar().CommandMenuEntries()[0]->mCaption), "Panning Commands");
  expectReference(Bar().CommandMenuEntries());
  // The sample commands go straight into the list: the note column's
  // sample effects here, the effect column's with them hidden.
  TPtr<TPatternEditorFxMenu> reference(new TPatternEditorFxMenu(&Phrase()));
  Bar().ShowSampleCommandMenu();
  // The expected count comes from a separately built menu, so it follows the command tables. The
  // extra one is the reference entry.
  EXPECT_EQ(Bar().CommandMenuEntries().Count(),
            reference->BuildSampleEffectMenu()->Children().Count() + 1);
  expectReference(Bar().CommandMenuEntries());
  Phrase().SetSampleEffectsColumnVisible(false);
  // The menu is shown again because its contents depend on whether the sample effects are visible
  // at that moment.
  Bar().ShowSampleCommandMenu();
  EXPECT_EQ(Bar().CommandMenuEntries().Count(),
            reference->BuildEffectColumnMenu()->Children().Count() + 1);
  // The reference page lists every command of the five tables.
  const TStringList page = EffectReferencePage();
  int rows = 0;
  // Searching backwards from position 0 can match only at the start, so this counts lines that
  // begin with the row tag. A further line beginning that way, such as a heading row, would upset
  // the total.
  for (const TString& line : page) rows += Utf8(line).rfind("<tr>", 0) == 0 ? 1 : 0;
  EXPECT_EQ(rows, TPatternEditorFxMenu::VolumeCommands().Count() +
                      TPatternEditorFxMenu::PanningCommands().Count() +
                      TPatternEditorFxMenu::SampleCommands().Count() +
                      TPatternEditorFxMenu::TrackCommands().Count() +
                      TPatternEditorFxMenu::GlobalCommands().Count());
}

TEST_F(PhraseEditorPropertiesBarTest, AClickOnASliderWritesTheCursorsLineOnce) {
  Put(kBarLine, 1, 48, 0, "FF", "FF");
  // Drops the write made by Put; without this the count below would include it.
  Settle();
  const TRect track = Bar().DelaySlider().AbsoluteRect();
  // Four pixels short of the right edge gives a high delay but not a precisely known one, hence
  // the check against 200 and not an exact value.
  Click(TPoint{track.mX + track.mWidth - 4, track.mY + track.mHeight / 2});
  EXPECT_GT(Phrase().Line(kBarLine).NoteColumn(1).mDelay.mValue, 200);
  EXPECT_EQ(LineWrites(), 1);
  EXPECT_EQ(StepCount(), 1);
  // The volume slider's top stores the empty field.
  Settle();
  const TRect volume = Bar().VolumeSlider().AbsoluteRect();
  Click(TPoint{volume.mX + 4, volume.mY + volume.mHeight / 2});
  EXPECT_LT(Bar().VolumeValue(), 10);
  EXPECT_EQ(LineWrites(), 1);
  // Outside a note column the note sliders are disabled and write nothing.
  Phrase().SetCursorInEffectColumn(0, 0);
  Draw();
  Settle();
  EXPECT_FALSE(Bar().DelaySlider().IsEnabled());
  EXPECT_TRUE(Bar().EffectAmountSlider().IsEnabled());
  // Reuses the rectangle taken while the slider was enabled, so the press lands where it wrote a
  // value before.
  Click(TPoint{track.mX + 4, track.mY + track.mHeight / 2});
  EXPECT_EQ(LineWrites(), 0);
}

// A double click on each slider puts back its default: the empty volume
// and panning ("FF"), no delay and no amount.
TEST_F(PhraseEditorPropertiesBarTest, ADoubleClickOnASliderRestoresItsDefault) {
  // Returns a copy and looks the column up again on each call, so the checks after the gesture see
  // the line as it is then.
  const auto column = [&] { return Phrase().Line(kBarLine).NoteColumn(1); };
  const int empty = MakeCharPair('F', 'F');
  // Shown and stored defaults are kept apart because they differ for two sliders: volume shows 128
  // and panning 64, while both store the "FF" pair. The values are functions because they are read
  // before and after the gesture.
  struct TCase {
    const char* mName;
    TMiniSlider<int>& mSlider;
    int mDefault;
    std::function<int()> mShown;
    std::function<int()> mStored;
    int mStoredDefault;
  };
  const TCase cases[] = {
      {"volume", Bar().VolumeSlider(), 128, [&] { return Bar().VolumeValue(); },
       [&] { return int(column().mVolume.mValue); }, empty},
      {"panning", Bar().PanningSlider(), 64, [&] { return Bar().PanningValue(); },
       [&] { return int(column().mPanning.mValue); }, empty},
      {"delay", Bar().DelaySlider(), 0, [&] { return Bar().DelayValue(); },
       [&] { return int(column().mDelay.mValue); }, 0},
      {"amount", Bar().EffectAmountSlider(), 0, [&] { return Bar().EffectAmountValue(); },
       [&] { return int(column().mEffectValue.mValue); }, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // Puts all four values away from their defaults: volume "20" is 32, panning "70" is 112, and
    // delay and amount are 0x90, or 144.
    Put(kBarLine, 1, 48, 0, "20", "70", 0x90, "0A", 0x90);
    Draw();
    EXPECT_EQ(c.mSlider.DefaultValue(), c.mDefault);
    ASSERT_NE(c.mShown(), c.mDefault);
    const TRect track = c.mSlider.AbsoluteRect();
    const TPoint point{track.mX + 6, track.mY + track.mHeight / 2};
    // The double click message takes the place of the second press, so the slider first sees an
    // ordinary click at the same point and must still end on its default.
    Gesture([&] {
      mRig.Mouse(kMouseLeftDown, mpWindow.Get(), false, point);
      mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, point);
      mRig.Mouse(kMouseLeftDoubleClick, mpWindow.Get(), false, point);
      mRig.Mouse(kMouseLeftUp, mpWindow.Get(), false, point);
    });
    EXPECT_EQ(c.mShown(), c.mDefault);
    EXPECT_EQ(c.mStored(), c.mStoredDefault);
  }
}

// The reference entry writes the page of the command tables into the
// instance's temporary folder and hands its address to the desktop.
TEST_F(PhraseEditorPropertiesBarTest, TheReferenceEntryOpensThePageOfTheTables) {
  gOpenedReferences.clear();
  SetDesktopOpenHooks({&NoteOpenedReference, nullptr});
  Bar().ShowVolumeCommandMenu();
  const TMenuEntry::TEntries entries = Bar().CommandMenuEntries();
  entries[entries.Count() - 1]->Invoke();
  // Twice: the page is written again over the first one.
  entries[entries.Count() - 1]->Invoke();
  // Removes the hook before the first ASSERT, which could leave the test early and let the hook
  // reach later tests.
  SetDesktopOpenHooks({});
  ASSERT_EQ(gOpenedReferences.size(), 2u);
  EXPECT_EQ(gOpenedReferences[0], gOpenedReferences[1]);
  const std::string prefix = "file://";
  // The prefix is cut off below to get a file path, so the test cannot go on without it.
  ASSERT_EQ(gOpenedReferences[0].rfind(prefix, 0), 0u) << gOpenedReferences[0];
  std::string expected;
  // Every line, the last included, ends in a newline. As the page was written twice, an appended
  // second copy would make the file differ from this text.
  for (const TString& line : EffectReferencePage()) expected += Utf8(line) + "\n";
  EXPECT_EQ(VelmoraTest::ReadFileText(gOpenedReferences[0].substr(prefix.size())), expected);
  EXPECT_EQ(StepCount(), 0);
}

// Without a phrase the value controls are disabled and a click on them
// writes nothing.
TEST_F(PhraseEditorPropertiesBarTest, WithoutAPhraseTheControlsTakeNoInput) {
  // An index of -1 selects no phrase; the Draw after it lets the controls take up their disabled
  // state.
  Generator().SetSelectedPhraseIndex(-1);
  Draw();
  Settle();
  const TControl* controls[] = {&Bar().NotePopup(),     &Bar().SamplePopup(),
                             &Bar().VolumeSlider(),  &Bar().PanningSlider(),
                             &Bar().DelaySlider(),   &Bar().EffectAmountSlider()};
  for (size_t i = 0; i < std::size(controls); ++i) {
    EXPECT_FALSE(controls[i]->IsEnabled()) << i;
    // A control that is not shown offers no place to click, so only its enabled state is checked.
    if (controls[i]->IsShownInTree()) Click(CentreOf(*controls[i]));
  }
  EXPECT_TRUE(mLineChanges.empty());
  EXPECT_EQ(StepCount(), 0);
}

// A volume command's amount letter past "F" reads beyond the slider's
// range: drawn at the end and clamped by the next press there, which
// writes the top amount digit under the same letter.
TEST_F(PhraseEditorPropertiesBarTest, AnAmountBeyondTheRangeIsDrawnAndWrittenClamped) {
  TMiniSlider<int>& slider = Bar().VolumeSlider();
  const TRect rect = slider.AbsoluteRect();
  // Draws afresh and returns the row of pixels across the slider at half its height. Two equal
  // rows mean that the slider looks the same there.
  const auto pixels = [&] {
    TMemorySurface* shown = Draw();
    std::vector<TColor> row;
    for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
      row.push_back(shown->Pixel(TPoint{x, rect.mY + rect.mHeight / 2}));
    }
    return row;
  };
  // The digit F is 15, and 15 * 128 / 15 = 128 is the slider's upper end. This gives the picture
  // to compare with.
  Put(kBarLine, 1, 48, 0, "IF", "FF");
  ASSERT_EQ(Bar().VolumeValue(), 128);
  const std::vector<TColor> atTheEnd = pixels();
  // The digit Z counts as 35, so the value reads 35 * 128 / 15 = 298 in whole numbers. The getter
  // does not clamp it; only the drawing does.
  Put(kBarLine, 1, 48, 0, "IZ", "FF");
  EXPECT_EQ(Bar().VolumeValue(), 35 * 128 / 15);
  EXPECT_EQ(pixels(), atTheEnd);
  Settle();
  const TRect track = slider.KnobTrackRect();
  Click(TPoint{track.mX + track.mWidth - 1, rect.mY + rect.mHeight / 2});
  EXPECT_EQ(Bar().VolumeValue(), 128);
  EXPECT_EQ(Phrase().Line(kBarLine).NoteColumn(1).mVolume.mValue, MakeCharPair('I', 'F'));
}

}  // namespace velmora
