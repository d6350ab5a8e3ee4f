// The macro knob in its four kinds: what it shows mapped and unmapped,
// the mapping button and mapping by clicks on mapping frames, the end of
// mapping mode, the value read-out, compact mode and spring-back.
#include <string>
#include <vector>

#include "editors/instrument/macros/MacroTestSupport.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/Button.h"
#include "gui/views/TextField.h"
#include "gui/widgets/RotaryEncoder.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueField.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

using TKind = TInstrumentMacroKnobView::TKind;

// The icon the mapping button shows.
std::string ButtonIcon(const TInstrumentMacroKnobView& knob) {
  // Reads the button's off-state bitmap and names it by path; without a bitmap the result is an
  // empty string, which matches neither icon.
  const TBitmap* bitmap = knob.MappingButton().OffButton().Bitmap();
  return bitmap ? Utf8(bitmap->Path()) : std::string();
}

// What the value control reads.
float ShownValue(const TInstrumentMacroKnobView& knob) {
  // Picks the control by which accessor is not null, so one call serves all four kinds. The last
  // line takes for granted that a knob with neither rotary nor slider has an LED.
  if (knob.Rotary()) return knob.Rotary()->CurrentValue();
  if (knob.Slider()) return knob.Slider()->Value();
  return knob.Led()->Value();
}

// Whether the view is among the observers of the macro's list and value.
bool Observes(TInstrumentMacroParameter& macro, const TView& view) {
  // A hit on any one of the three observables is enough, so a false result means the view is
  // registered with none of them.
  for (TObservable* observable : {&macro.MappingAddedObservable(),
                                  &macro.MappingRemovedObservable(), &macro.ChangedObservable()}) {
    TList<TObserver*> observers;
    observable->CopyObservers(observers);
    for (const TObserver* observer : observers) {
      // The comparison converts the view's address to its observer base, so it holds wherever that
      // base lies inside the object.
      if (observer == &view) return true;
    }
  }
  return false;
}

// Gives the tests below a suite name of their own; the setup comes from MacroViewsTest.
class MacroKnobTest : public MacroViewsTest {};

// What one kind of knob is expected to show for an unmapped macro.
struct TKindCase {
  TKind mKind;
  // Unmapped: the control is disabled and the name field shows the hint.
  bool mDisabledUnmapped;
  // Null for the kinds whose name field is not checked; the tests look at it before they go
  // through NameField().
  const char* mHint;
};

// The two kinds with a hint are disabled while unmapped, whereas the plain slider and the LED stay
// enabled.
const TKindCase kKinds[] = {
    {TInstrumentMacroKnobView::kKnob, true, "N/A"},
    {TInstrumentMacroKnobView::kNamedSlider, true, "Unmapped"},
    {TInstrumentMacroKnobView::kSlider, false, nullptr},
    {TInstrumentMacroKnobView::kLed, false, nullptr},
};

// Takes each kind from unmapped to mapped on the same macro, so every pass has to leave macro 3
// without mappings for the next one.
TEST_F(MacroKnobTest, EachKindShowsAnUnmappedAndAMappedMacro) {
  // Set before any mapping exists, so the 0 shown at first proves that an unmapped knob hides the
  // macro's value instead of reading it.
  Macro(3).SetValue(70.0f);
  mpSong->ClearUndoHistory();
  for (const TKindCase& c : kKinds) {
    SCOPED_TRACE(int(c.mKind));
    const TPtr<TInstrumentMacroKnobView> knob = Knob(3, c.mKind);
    const std::string name = Utf8(Macro(3).ShownName());
    EXPECT_EQ(ShownValue(*knob), 0.0f);
    EXPECT_EQ(knob->ValueControl().IsEnabled(), !c.mDisabledUnmapped);
    EXPECT_EQ(Utf8(knob->ValueControl().ToolTipText()), name + " - Not mapped.");
    EXPECT_EQ(ButtonIcon(*knob), "Icons/ConnectionOpen.bmp");
    if (c.mHint) EXPECT_EQ(Utf8(knob->NameField()->PlaceholderText()), c.mHint);
    if (c.mKind == TInstrumentMacroKnobView::kKnob) EXPECT_FALSE(knob->ValueField()->IsVisible());

    // Two mappings, so that the tooltip has to list both, in the order they were added.
    TInstrumentParameterMapping* level = Map(3, Level());
    TInstrumentParameterMapping* cutoff = Map(3, Cutoff());
    EXPECT_TRUE(knob->ValueControl().IsEnabled());
    // The 70 set at the start appears through the mapping alone, without another SetValue.
    EXPECT_EQ(ShownValue(*knob), 70.0f);
    EXPECT_EQ(Utf8(knob->ValueControl().ToolTipText()), "Macro '" + name + "':\n- " +
                                                            Utf8(level->DisplayName()) + "\n- " +
                                                            Utf8(cutoff->DisplayName()));
    EXPECT_EQ(ButtonIcon(*knob), "Icons/ConnectionClosed.bmp");
    if (c.mHint) EXPECT_EQ(Utf8(knob->NameField()->PlaceholderText()), "Untitled");
    if (c.mKind == TInstrumentMacroKnobView::kKnob) EXPECT_TRUE(knob->ValueField()->IsVisible());
    mpScene->RemoveChild(knob.Get());
    // Without this cleanup the next kind would start out mapped and fail its unmapped checks.
    Macro(3).RemoveMappingsTo(Level());
    Macro(3).RemoveMappingsTo(Cutoff());
    mpSong->ClearUndoHistory();
  }
}

// The four kinds side by side, unmapped and mapped, for the eye.
TEST_F(MacroKnobTest, TheFourKindsLookRightMappedAndUnmapped) {
  // All four knobs show macro 1, so the single Map call below switches them together between the
  // two pictures.
  const TPtr<TInstrumentMacroKnobView> knob =
      Knob(1, TInstrumentMacroKnobView::kKnob, TPoint{10, 10}, 0, 150);
  const TPtr<TInstrumentMacroKnobView> named =
      Knob(1, TInstrumentMacroKnobView::kNamedSlider, TPoint{10, 70}, 0, 120);
  const TPtr<TInstrumentMacroKnobView> slider =
      Knob(1, TInstrumentMacroKnobView::kSlider, TPoint{200, 10});
  const TPtr<TInstrumentMacroKnobView> led =
      Knob(1, TInstrumentMacroKnobView::kLed, TPoint{240, 10});
  MacroShot("knobs-unmapped");
  Map(1, Level());
  Macro(1).SetValue(30.0f);
  MacroShot("knobs-mapped");
  EXPECT_TRUE(named->ValueControl().IsEnabled());
  EXPECT_EQ(Utf8(named->NameField()->PlaceholderText()), "Untitled");
  EXPECT_TRUE(named->NameField()->IsVisible());
}

// The button works as a toggle: the first click starts mapping mode and opens the dialog, the
// second ends the mode and closes it.
TEST_F(MacroKnobTest, TheMappingButtonBeginsAndEndsMappingWithOneDialog) {
  const TPtr<TInstrumentMacroKnobView> knob = Knob(3, TInstrumentMacroKnobView::kKnob);
  ClickView(knob->MappingButton());
  EXPECT_EQ(MappedMacro(), 3);
  EXPECT_EQ(Mode(), TBaseViewsPrefs::kMacroMapping);
  EXPECT_TRUE(knob->IsMappingThisMacro());
  ASSERT_NE(TInstrumentMappingsListViewDialog::Instance(), nullptr);
  // With no previous instance either, exactly one dialog is open.
  EXPECT_EQ(TInstrumentMappingsListViewDialog::PreviousInstance(), nullptr);
  // Mapping mode alone does not change the icon; the macro still has no mappings.
  EXPECT_EQ(ButtonIcon(*knob), "Icons/ConnectionOpen.bmp");

  ClickView(knob->MappingButton());
  EXPECT_EQ(MappedMacro(), TInstrumentGlobalProperties::kNoMappedMacro);
  EXPECT_EQ(Mode(), TBaseViewsPrefs::kNoMapping);
  EXPECT_EQ(TInstrumentMappingsListViewDialog::Instance(), nullptr);
  EXPECT_FALSE(knob->IsMappingThisMacro());
}

// Three clicks on frames, one of them for a parameter already mapped, must give two mappings and
// two undo steps.
TEST_F(MacroKnobTest, ClicksOnMappingFramesMapTheMacroOnceEachAsUndoSteps) {
  const TPtr<TInstrumentMacroKnobView> knob = Knob(3, TInstrumentMacroKnobView::kKnob);
  ClickView(knob->MappingButton());
  // Cleared after mapping mode has begun, so only the clicks on the frames are counted.
  mpSong->ClearUndoHistory();
  ASSERT_TRUE(mpLevelFrame->IsVisible());

  ClickView(*mpLevelFrame);
  ASSERT_EQ(Macro(3).MappingCount(), 1);
  EXPECT_EQ(Macro(3).Mapping(0)->Parameter(), Level());
  EXPECT_TRUE(knob->ValueControl().IsEnabled());
  EXPECT_EQ(Steps(), 1);
  // Clicked again, freshly selected: the macro maps it already.
  mpLevelFrame->Deselect();
  ClickView(*mpLevelFrame);
  EXPECT_EQ(Macro(3).MappingCount(), 1);
  ClickView(*mpCutoffFrame);
  EXPECT_EQ(Macro(3).MappingCount(), 2);
  // The repeated click left neither a second mapping nor an empty undo step.
  EXPECT_EQ(Steps(), 2);

  // Undo goes backwards, first the cutoff mapping and then the level one, after which the control
  // is disabled again.
  mpSong->Undo();
  EXPECT_EQ(Macro(3).MappingCount(), 1);
  mpSong->Undo();
  EXPECT_FALSE(Macro(3).HasMappings());
  Draw();
  EXPECT_FALSE(knob->ValueControl().IsEnabled());
}

// Two ways for the mode to end without the button: selecting another instrument, and destroying
// the knob that started it.
TEST_F(MacroKnobTest, AnotherInstrumentOrAKnobGoneEndsMappingMode) {
  mpSong->SetNumberOfInstruments(2);
  const TPtr<TInstrumentMacroKnobView> knob = Knob(3, TInstrumentMacroKnobView::kKnob);
  TPtr<TInstrumentMacroKnobView> other = Knob(5, TInstrumentMacroKnobView::kKnob, TPoint{10, 80});

  ClickView(knob->MappingButton());
  ASSERT_EQ(Mode(), TBaseViewsPrefs::kMacroMapping);
  mpSong->SetSelectedInstrumentIndex(1);
  EXPECT_EQ(Mode(), TBaseViewsPrefs::kNoMapping);
  EXPECT_EQ(MappedMacro(), TInstrumentGlobalProperties::kNoMappedMacro);
  EXPECT_EQ(TInstrumentMappingsListViewDialog::Instance(), nullptr);

  mpSong->SetSelectedInstrumentIndex(0);
  Draw();
  ClickView(other->MappingButton());
  ASSERT_EQ(Mode(), TBaseViewsPrefs::kMacroMapping);
  mpScene->RemoveChild(other.Get());
  // Taking the knob out of the scene is not enough, because this pointer still holds it; clearing
  // the pointer lets it be destroyed.
  other = nullptr;
  EXPECT_EQ(Mode(), TBaseViewsPrefs::kNoMapping);
  EXPECT_EQ(MappedMacro(), TInstrumentGlobalProperties::kNoMappedMacro);
}

// The counterpart of the test above: mapping mode belongs to whoever began it, so events around
// another knob or its leftover dialog must not end it.
TEST_F(MacroKnobTest, AKnobGoneOrItsDialogClosedLeavesOthersMappingsRunning) {
  mpSong->SetNumberOfInstruments(2);
  const TPtr<TInstrumentMacroKnobView> knob = Knob(3, TInstrumentMacroKnobView::kKnob);
  TPtr<TInstrumentMacroKnobView> other = Knob(5, TInstrumentMacroKnobView::kKnob, TPoint{10, 80});
  TMidiMappingFrameStatics& statics = *TMidiMappingFrameStatics::Instance();

  // A knob mapping while another knob is rebuilt.
  ClickView(knob->MappingButton());
  mpScene->RemoveChild(other.Get());
  other = nullptr;
  EXPECT_EQ(Mode(), TBaseViewsPrefs::kMacroMapping);
  EXPECT_TRUE(knob->IsMappingThisMacro());
  EXPECT_EQ(MappedMacro(), 3);
  // Ends the first part through the button, so the second starts outside mapping mode.
  ClickView(knob->MappingButton());

  // A device editor's mapping, with a stale knob dialog and knobs around.
  other = Knob(5, TInstrumentMacroKnobView::kKnob, TPoint{10, 80});
  ClickView(other->MappingButton());
  // Only the address matters, as a token that identifies the owner. The variable has to outlive
  // the mapping, which ends in the test's last line.
  int deviceOwner = 0;
  // Takes over while the other knob is still mapping, which leaves that knob's dialog open under a
  // new owner. The callbacks are stubs, since no frame is clicked here.
  statics.BeginMacroMapping(
      &deviceOwner, [](TFilterDeviceParameter*) { return false; },
      [](TFilterDeviceParameter*) { return TString(); }, [] {});
  TInstrumentMappingsListViewDialog* dialog = TInstrumentMappingsListViewDialog::Instance();
  ASSERT_NE(dialog, nullptr);
  // The first of three events that would end the knob's own mapping; the knob's removal and the
  // change of instrument follow.
  dialog->RequestClose();
  EXPECT_EQ(TInstrumentMappingsListViewDialog::Instance(), nullptr);
  mpScene->RemoveChild(other.Get());
  other = nullptr;
  mpSong->SetSelectedInstrumentIndex(1);
  EXPECT_EQ(Mode(), TBaseViewsPrefs::kMacroMapping);
  EXPECT_EQ(statics.MacroMappingOwner(), &deviceOwner);
  // The statics are shared beyond this test, so the mode is ended here by hand.
  statics.EndMacroMapping();
}

// Uses the test clock gNow and calls OnTimer directly, so the delay is checked to the millisecond
// without waiting.
TEST_F(MacroKnobTest, TheNamedSliderShowsTheValueForASecondAfterTheLastChange) {
  Map(2, Level());
  const TPtr<TInstrumentMacroKnobView> knob = Knob(2, TInstrumentMacroKnobView::kNamedSlider);
  ASSERT_TRUE(knob->NameField()->IsVisible());
  ASSERT_FALSE(knob->ValueField()->IsVisible());
  const TRect slider = knob->Slider()->AbsoluteRect();
  // Runs along the slider from 4 pixels inside its left edge to 4 pixels inside its right edge.
  Drag(TPoint{slider.mX + 4, slider.mY + 7}, TPoint{slider.mX + slider.mWidth - 4, slider.mY + 7});
  EXPECT_NE(Macro(2).Value(), 50.0f);
  EXPECT_TRUE(knob->ValueField()->IsVisible());
  EXPECT_FALSE(knob->NameField()->IsVisible());

  // At exactly 1000 the value still shows, and at 1001 the name returns, so the limit itself
  // counts as showing.
  MacroTest::gNow += 1000;
  knob->OnTimer();
  EXPECT_TRUE(knob->IsShowingValue());
  MacroTest::gNow += 1;
  knob->OnTimer();
  EXPECT_FALSE(knob->IsShowingValue());
  EXPECT_TRUE(knob->NameField()->IsVisible());
  EXPECT_FALSE(knob->ValueField()->IsVisible());
}

// Goes into compact mode and back for each kind, and expects the size to return exactly to what it
// was.
TEST_F(MacroKnobTest, CompactModeHidesTheButtonAndLocksTheName) {
  Map(0, Level());
  int y = 10;
  for (const TKindCase& c : kKinds) {
    SCOPED_TRACE(int(c.mKind));
    const TPtr<TInstrumentMacroKnobView> knob = Knob(0, c.mKind, TPoint{10, y});
    y += 60;
    // Taken before the switch; the comparison at the end of the pass needs the original size.
    const TSurfaceSize full = knob->Size();
    ASSERT_TRUE(knob->MappingButton().IsVisible());
    if (knob->NameField()) ASSERT_FALSE(knob->NameField()->IsReadOnly());
    knob->SetCompact(true);
    EXPECT_FALSE(knob->MappingButton().IsVisible());
    if (knob->NameField()) EXPECT_TRUE(knob->NameField()->IsReadOnly());
    // A knob at its least size takes the compact one.
    EXPECT_EQ(knob->Size(), knob->MinimumSize());
    knob->SetCompact(false);
    EXPECT_TRUE(knob->MappingButton().IsVisible());
    if (knob->NameField()) EXPECT_FALSE(knob->NameField()->IsReadOnly());
    EXPECT_EQ(knob->Size(), full);
  }
}

// Drags each control upwards and compares the macro with its default before and after the button
// is released.
TEST_F(MacroKnobTest, PitchBendSpringsBackAndTheModulationWheelStays) {
  struct TCase {
    int mIndex;
    TKind mKind;
    int mStyle;
    // True if the macro has to be back at its default after the release.
    bool mSpringsBack;
  };
  // As the phrases page makes them.
  const TCase cases[] = {
      {TInstrumentGlobalProperties::kPitchbendMacro, TInstrumentMacroKnobView::kSlider, 1, true},
      {TInstrumentGlobalProperties::kModulationWheelMacro, TInstrumentMacroKnobView::kSlider, 0,
       false},
      {TInstrumentGlobalProperties::kChannelPressureMacro, TInstrumentMacroKnobView::kLed, 0,
       true}};
  int x = 10;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mIndex);
    TInstrumentMacroParameter& macro = Macro(c.mIndex);
    // The default value serves as the resting point that a spring-back has to reach.
    const float rest = macro.DefaultValue();
    const TPtr<TInstrumentMacroKnobView> knob =
        Knob(c.mIndex, c.mKind, TPoint{x, 200}, c.mStyle);
    x += 60;
    // Performance macros act without mappings.
    EXPECT_TRUE(knob->ValueControl().IsEnabled());
    const TRect control = knob->ValueControl().AbsoluteRect();
    const TPoint from{control.mX + control.mWidth / 2, control.mY + control.mHeight / 2};
    Mouse(kMouseMove, from);
    Mouse(kMouseLeftDown, from);
    // Six moves of 5 pixels each, up to 30, with the button held down.
    for (int dy = 5; dy <= 30; dy += 5) Mouse(kMouseMove, TPoint{from.mX, from.mY - dy});
    EXPECT_NE(macro.Value(), rest) << "moves while held";
    Mouse(kMouseLeftUp, TPoint{from.mX, from.mY - 30});
    // Compares two booleans, so the same line demands a return to rest for pitch bend and channel
    // pressure and forbids it for the modulation wheel.
    EXPECT_EQ(macro.Value() == rest, c.mSpringsBack) << macro.Value();
  }
}

// There is no macro at index 9, so Macro() is null and the knob has to cope without one, including
// a click on its mapping button.
TEST_F(MacroKnobTest, AnIndexWithoutAMacroReadsZeroAndMapsNothing) {
  const TPtr<TInstrumentMacroKnobView> knob = Knob(9, TInstrumentMacroKnobView::kKnob);
  EXPECT_EQ(knob->Macro(), nullptr);
  EXPECT_FALSE(knob->ValueControl().IsEnabled());
  EXPECT_EQ(ShownValue(*knob), 0.0f);
  EXPECT_EQ(Utf8(knob->NameField()->PlaceholderText()), "N/A");
  EXPECT_EQ(knob->Rotary()->OverlayView(), nullptr);
  ClickView(knob->MappingButton());
  EXPECT_EQ(Mode(), TBaseViewsPrefs::kNoMapping);
  EXPECT_EQ(MappedMacro(), TInstrumentGlobalProperties::kNoMappedMacro);
  EXPECT_EQ(TInstrumentMappingsListViewDialog::Instance(), nullptr);
}

// A knob made while the song selects no instrument holds on to no macro
// and maps nothing; the instrument selected later is the one it shows.
TEST_F(MacroKnobTest, WithoutASelectedInstrumentAKnobHoldsNoMacro) {
  Map(3, Level());
  // Taken while the instrument is still selected, so the macro can be watched after the selection
  // is gone.
  TInstrumentMacroParameter& macro = Macro(3);
  const float value = macro.Value();
  for (const TKind kind : {TInstrumentMacroKnobView::kKnob, TInstrumentMacroKnobView::kNamedSlider}) {
    SCOPED_TRACE(int(kind));
    // -1 selects no instrument. It is set before the knob is made, so the knob is built without a
    // macro.
    mpSong->SetSelectedInstrumentIndex(-1);
    ASSERT_EQ(mpSong->SelectedInstrument(), nullptr);
    const TPtr<TInstrumentMacroKnobView> knob = Knob(3, kind);
    EXPECT_EQ(knob->Macro(), nullptr);
    EXPECT_FALSE(knob->ValueControl().IsEnabled());
    EXPECT_EQ(ShownValue(*knob), 0.0f);
    EXPECT_EQ(Utf8(knob->NameField()->PlaceholderText()),
              kind == TInstrumentMacroKnobView::kKnob ? "N/A" : "Unmapped");
    EXPECT_TRUE(knob->ValueControl().ToolTipText().IsEmpty());
    EXPECT_EQ(knob->ValueControl().OverlayView(), nullptr);
    EXPECT_FALSE(Observes(macro, *knob));
    ClickView(knob->MappingButton());
    EXPECT_EQ(Mode(), TBaseViewsPrefs::kNoMapping);
    EXPECT_EQ(TInstrumentMappingsListViewDialog::Instance(), nullptr);
    // A value dragged there goes nowhere.
    knob->ValueControl().SetEnabled(true);
    const TRect control = knob->ValueControl().AbsoluteRect();
    Drag(TPoint{control.mX + 4, control.mY + control.mHeight - 2},
         TPoint{control.mX + control.mWidth - 2, control.mY + 1});
    EXPECT_EQ(macro.Value(), value);

    mpSong->SetSelectedInstrumentIndex(0);
    Draw();
    // The same knob, not a new one, now finds the macro and registers with it.
    EXPECT_EQ(knob->Macro(), &macro);
    EXPECT_TRUE(knob->ValueControl().IsEnabled());
    EXPECT_TRUE(Observes(macro, *knob));
    mpScene->RemoveChild(knob.Get());
  }
  // The one mapping made at the start is still there, and neither pass left an undo step.
  EXPECT_EQ(macro.MappingCount(), 1);
  EXPECT_EQ(Steps(), 0);
}

}  // namespace

}  // namespace velmora
