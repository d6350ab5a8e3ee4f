/*
 * Drives a TSampleSplitMapView with clicks, wheel turns, menu entries and direct generator calls,
 * then compares zones, undo steps, messages and layout with fixed expectations. The fixture's
 * helpers prepare samples and clear the undo history, so Steps() counts just what a test does
 * afterwards. MakeMap has to run before mpMap is used, and zones are read back by sample index
 * through ZoneOf. Several tests also write to the shared TPlayerPrefs instance, from which the
 * drum-kit generator takes its start note.
 */
#include "editors/instrument/keyzones/SampleSplitMapView.h"

#include <gtest/gtest.h>

#include <map>

#include "KeyzonesTestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "gui/views/TextField.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ScrollerView.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/playback/PlayerPrefs.h"

namespace velmora {

using VelmoraTest::Utf8;

// Adds sample setup and message recording to KeyzonesTest. Both setup helpers end by clearing the
// undo history, so calling one in the middle of a test also restarts the step count.
class SampleSplitMapViewTest : public KeyzonesTest {
 protected:
  // Appends at the end, because the insert index is the current sample count, so existing samples
  // keep their indices.
  void AddSamples(int count) {
    for (int i = 0; i < count; ++i) Samples().InsertSample(Samples().SampleCount(), false, false, 0);
    mpSong->ClearUndoHistory();
  }
  // Needs at least one sample. The return type has to be void, since a failing ASSERT_TRUE expands
  // to a plain return; that return leaves this helper, not the calling test.
  void SliceFirstSample() {
    TSample& sample = *Samples().Sample(0);
    ASSERT_TRUE(sample.CreateSampleData(4000, 1, 16, 44100));
    sample.SliceMarkers().AddMarker(new TSampleSliceMarker(1000), false);
    sample.SliceMarkers().AddMarker(new TSampleSliceMarker(2000), false);
    ASSERT_TRUE(Samples().IsSliced());
    mpSong->ClearUndoHistory();
  }
  // Takes a snapshot by value, one zone per sample index, so two calls can be compared to show
  // that a refused generator changed nothing.
  std::vector<TZone> Zones() const {
    std::vector<TZone> zones;
    for (int i = 0; i < Samples().SampleCount(); ++i) zones.push_back(ZoneOf(i));
    return zones;
  }

  // gtest builds a new fixture for each test, so the recorded messages start empty and can be
  // counted from zero.
  VelmoraTest::TMessageRecorder mMessages;
};

// The limits of the generators: a refusal shows the error with both
// numbers and leaves the map and the history as they were.
TEST_F(SampleSplitMapViewTest, GeneratorsRefuseWhatDoesNotFit) {
  // Notes end at 119, so a kit starting at 110 has the ten keys 110 to 119, one too few for eleven
  // samples.
  TPlayerPrefs::Instance()->mGenerateDrumKitStartNote = 110;
  AddSamples(11);
  MakeMap();
  const std::vector<TZone> before = Zones();
  Gesture([&] { mpMap->CreateDrumKit(); });
  ASSERT_EQ(mMessages.mMessages.size(), 1u);
  // With position 0, rfind can match only at the start of the string, so this is a prefix test.
  EXPECT_EQ(mMessages.mMessages[0].rfind(
                "2: Failed to create a drum-kit: Up to 10 samples can be mapped with the current "
                "drum-kit settings, but",
                0),
            0u);
  // The second half is searched for separately, which leaves the break between "but" and "the
  // instrument" and the end of the text open.
  EXPECT_NE(mMessages.mMessages[0].find("the instrument has 11 samples.\n\nTry choosing"),
            std::string::npos);
  EXPECT_EQ(Zones(), before);
  EXPECT_EQ(Steps(), 0);

  // One key lower gives exactly eleven keys, 109 to 119, so the last sample, index 10, lands on
  // 119.
  TPlayerPrefs::Instance()->mGenerateDrumKitStartNote = 109;
  Gesture([&] { mpMap->CreateDrumKit(); });
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(ZoneOf(10).mNoteStart, 119);

  // Tops the eleven samples up to 121, one more than there are notes. AddSamples also clears the
  // step the drum kit left, hence the zero expected after the refusal.
  AddSamples(121 - 11);
  Gesture([&] { mpMap->CreateMappings(); });
  ASSERT_EQ(mMessages.mMessages.size(), 2u);
  EXPECT_EQ(mMessages.mMessages[1],
            "2: Failed to create mappings: Up to 120 samples can be mapped this way, but the "
            "instrument has 121 samples.");
  EXPECT_EQ(Steps(), 0);
  Samples().DeleteSample(120, false, false);
  // Cleared so that the step counted next can only come from CreateMappings.
  mpSong->ClearUndoHistory();
  Gesture([&] { mpMap->CreateMappings(); });
  EXPECT_EQ(Steps(), 1);
  // With 120 samples on 120 notes each zone is one key wide, so index 119 starts at note 119.
  EXPECT_EQ(ZoneOf(119).mNoteStart, 119);
  // Still the two earlier refusals: a generator that succeeds reports nothing.
  EXPECT_EQ(mMessages.mMessages.size(), 2u);
}

// On the note-off layer no generator does anything; on a sliced
// instrument only "Drum Kit" does, mapping the slices.
TEST_F(SampleSplitMapViewTest, GeneratorsFollowTheLayerAndTheSlicing) {
  AddSamples(3);
  MakeMap();
  mpMap->SetLayer(1);
  // Runs the three generators through member function pointers, so the same gesture and
  // expectation cover each of them.
  for (void (TSampleSplitMapView::*generate)() :
       {&TSampleSplitMapView::CreateDrumKit, &TSampleSplitMapView::CreateMappings,
        &TSampleSplitMapView::CreateLayeredMappings}) {
    Gesture([&] { (mpMap.Get()->*generate)(); });
  }
  EXPECT_EQ(Steps(), 0);
  mpMap->SetLayer(0);
  Gesture([&] { mpMap->CreateMappings(); });
  EXPECT_EQ(Steps(), 1);
  // Three samples share 120 notes, 40 each, so the first zone covers 0 to 39.
  EXPECT_EQ(ZoneOf(0).mNoteEnd, 39);
  Gesture([&] { mpMap->CreateLayeredMappings(); });
  // The history was not cleared in between, so this counts one step for each of the two
  // generators.
  EXPECT_EQ(Steps(), 2);
  // Layered zones all take the full range, so the first now ends at 119 instead of 39.
  EXPECT_EQ(ZoneOf(0).mNoteEnd, 119);
  EXPECT_TRUE(mpMap->IsEditable());

  // Slicing clears the history too, so the zero expected below covers just the two generators
  // called after it.
  SliceFirstSample();
  EXPECT_FALSE(mpMap->IsEditable());
  Gesture([&] { mpMap->CreateMappings(); });
  Gesture([&] { mpMap->CreateLayeredMappings(); });
  EXPECT_EQ(Steps(), 0);
  TPlayerPrefs::Instance()->mGenerateDrumKitStartNote = 60;
  Gesture([&] { mpMap->CreateDrumKit(); });
  EXPECT_EQ(Steps(), 1);
  EXPECT_TRUE(mMessages.mMessages.empty());
}

// A click on a note ruler sets the base note of every selected zone, at
// the far right 119; a map that is not editable takes none.
TEST_F(SampleSplitMapViewTest, NoteRulerClicksSetTheSelectedZonesBaseNote) {
  // Each row is first note, last note, lowest velocity, highest velocity and base note. The third
  // zone stays unselected and has to keep its base note of 30.
  AddZones({{0, 119, 0, 127, 48}, {10, 20, 0, 127, 10}, {30, 40, 0, 127, 30}});
  MakeMap();
  Container().SetSelection(Mappings({0, 1}));
  const TRect ruler = mpMap->ContentView().TopNoteRuler().AbsoluteRect();
  // One pixel right of the note's left edge is surely inside note 64, and 9 is half the ruler's
  // height of 18.
  Click(TPoint{Container().XOfNote(64) + 1, ruler.mY + 9});
  EXPECT_EQ(ZoneOf(0).mBaseNote, 64);
  EXPECT_EQ(ZoneOf(1).mBaseNote, 64);
  EXPECT_EQ(ZoneOf(2).mBaseNote, 30);
  // Two zones changed, but one click makes a single undo step.
  EXPECT_EQ(Steps(), 1);
  const TRect bottom = mpMap->ContentView().BottomNoteRuler().AbsoluteRect();
  // The last pixel inside the ruler; without the -1 the point would lie just past its right edge.
  Click(TPoint{bottom.mX + bottom.mWidth - 1, bottom.mY + 9});
  EXPECT_EQ(ZoneOf(1).mBaseNote, 119);
}

// The newest map is Current; the older one is again when it goes.
TEST_F(SampleSplitMapViewTest, TheNewestMapIsCurrent) {
  MakeMap();
  EXPECT_EQ(TSampleSplitMapView::Current(), mpMap.Get());
  {
    // The inner scope ends the second map's life, which is what hands Current back to the first.
    TPtr<TSampleSplitMapView> second(new TSampleSplitMapView(mpSong.Get()));
    EXPECT_EQ(TSampleSplitMapView::Current(), second.Get());
  }
  EXPECT_EQ(TSampleSplitMapView::Current(), mpMap.Get());
}

// The wheel zooms around the note under the mouse, up to 60 pixels a
// note; over the rulers nothing zooms.
TEST_F(SampleSplitMapViewTest, TheWheelZoomsAroundTheNoteUnderTheMouse) {
  MakeMap();
  TSampleSplitMapContentView& content = mpMap->ContentView();
  const int32_t visible = content.VisibleAreaRect().mWidth;
  // A new map starts fully zoomed out, with the content exactly as wide as the visible area. The
  // last check expects the same width again.
  ASSERT_EQ(content.Width(), visible);
  const TRect ruler = mpMap->LeftVelocityRuler().AbsoluteRect();
  EXPECT_FALSE(mpMap->OnMouseWheelUp(ruler.mX + 5, ruler.mY + 20, 0));
  EXPECT_EQ(content.Width(), visible);

  const TPoint at = PointOf(60, 64);
  // Checked after every step rather than once at the end, so a drift away from note 60 is reported
  // with the step where it began.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(mpMap->OnMouseWheelUp(at.mX, at.mY, 0));
    Draw();
    EXPECT_EQ(Container().NoteAt(at.mX), 60) << "step " << i;
  }
  // Each step divides the width by 0.85, and five of them give a factor of about 2.25, hence more
  // than double.
  EXPECT_GT(content.Width(), visible * 2);
  // Far more steps than needed, so the width has to stop at its limit: 120 notes at 60 pixels make
  // 7200.
  for (int i = 0; i < 60; ++i) mpMap->OnMouseWheelUp(at.mX, at.mY, 0);
  Draw();
  EXPECT_EQ(content.Width(), 7200);
  // The same excess downwards shows that the content does not get narrower than the visible area.
  for (int i = 0; i < 60; ++i) mpMap->OnMouseWheelDown(at.mX, at.mY, 0);
  Draw();
  EXPECT_EQ(content.Width(), visible);
}

// Pictures of an empty map, a drum kit with a selection, and a sliced
// instrument.
TEST_F(SampleSplitMapViewTest, Screenshots) {
  MakeMap();
  Screenshot("keyzones-empty");
  // The samples arrive while the map already exists, and each picture builds on the state the one
  // before it left.
  AddSamples(12);
  Gesture([&] { mpMap->CreateDrumKit(); });
  Container().SetCurrentZone(&Mapping(4), true);
  Container().ToggleZone(&Mapping(6));
  Screenshot("keyzones-drumkit");
  // Twelve samples over 120 notes get ten keys each.
  Gesture([&] { mpMap->CreateMappings(); });
  Screenshot("keyzones-distributed");
  SliceFirstSample();
  Screenshot("keyzones-sliced");
}

}  // namespace velmora

namespace velmora {

// The options menu shows the preferences checked and flips them.
TEST_F(SampleSplitMapViewTest, TheDrumKitOptionsFlipThePlayerPreferences) {
  MakeMap();
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  // Asks the map for its entries on each call and marks a checked one with " x", so one comparison
  // covers order, captions and ticks.
  const auto checks = [&] {
    std::vector<std::string> lines;
    for (const TPtr<TMenuEntry>& entry : mpMap->DrumKitOptionsEntries()) {
      lines.push_back(Utf8(entry->mCaption) + (entry->IsChecked() ? " x" : ""));
    }
    return lines;
  };
  // Relies on both preferences being off when the test starts.
  EXPECT_EQ(checks(), (std::vector<std::string>{"Use White Keys Only", "First Octave for Transposing"}));
  mpMap->DrumKitOptionsEntries()[0]->Invoke();
  EXPECT_TRUE(prefs.mGenerateDrumKitWhiteKeysOnly.Value());
  mpMap->DrumKitOptionsEntries()[1]->Invoke();
  EXPECT_TRUE(prefs.mGenerateDrumKitFirstOctaveTranspose.Value());
  EXPECT_EQ(checks(), (std::vector<std::string>{"Use White Keys Only x", "First Octave for Transposing x"}));
  // A second call has to switch the preference off again, which tells flipping apart from merely
  // setting.
  mpMap->DrumKitOptionsEntries()[0]->Invoke();
  EXPECT_FALSE(prefs.mGenerateDrumKitWhiteKeysOnly.Value());
  EXPECT_TRUE(mpMap->DrumKitOptionsButton().IsEnabled());
  mpMap->SetLayer(1);
  Draw();
  EXPECT_FALSE(mpMap->DrumKitOptionsButton().IsEnabled());
}

// The name beside the layers is the current zone's, and follows renames.
TEST_F(SampleSplitMapViewTest, TheCurrentZonesNameShowsAndFollowsRenames) {
  AddZones({{0, 59, 0, 127, 0}, {60, 119, 0, 127, 60}});
  MakeMap();
  // No zone is current yet, so the name is empty.
  EXPECT_EQ(Utf8(mpMap->CurrentZoneName()), "");
  Container().SetCurrentZone(&Mapping(1), true);
  EXPECT_EQ(Utf8(mpMap->CurrentZoneName()), "Sample 01");
  Samples().Sample(1)->Name().SetValue(TString(u"Snare"));
  EXPECT_EQ(Utf8(mpMap->CurrentZoneName()), "Snare");
  // The caption on the zone itself follows the rename as well, not just the name beside the
  // layers.
  EXPECT_EQ(Utf8(Container().ViewOf(&Mapping(1))->Caption()), "Snare");
  // The unnamed sample moves from index 0 to 1 and now reads "Sample 01", so the fallback name
  // follows the position in the list.
  Samples().SwapSamples(0, 1, true);
  Container().SetCurrentZone(&Mapping(1), true);
  EXPECT_EQ(Utf8(mpMap->CurrentZoneName()), "Sample 01");
}

}  // namespace velmora

namespace velmora {

// The generator row: sizes, captions and tooltips, and which controls a
// layer and a sliced instrument leave enabled.
TEST_F(SampleSplitMapViewTest, TheGeneratorRowFollowsTheLayerAndTheSlicing) {
  AddSamples(3);
  MakeMap();
  std::map<std::string, TButton*> buttons;
  for (TButton* button : ViewsTest::ViewsOf<TButton>(*mpMap)) buttons[Utf8(button->Caption())] = button;
  const struct {
    const char* mCaption;
    const char* mToolTip;
  } texts[] = {
      {"Drum Kit", "Create one zone per sample, using options on the right."},
      {"Distribute", "Create a separate zone per sample, spread on the entire keyboard."},
      {"Layer", "Create overlapping zones, to play all samples on the full note range simultaneously."},
  };
  for (const auto& t : texts) {
    // Stops before the lookups below, where operator[] would insert a null pointer for a missing
    // caption and the next call would go through it.
    ASSERT_TRUE(buttons.count(t.mCaption)) << t.mCaption;
    EXPECT_EQ(buttons[t.mCaption]->Width(), 68) << t.mCaption;
    EXPECT_EQ(buttons[t.mCaption]->Height(), 18) << t.mCaption;
    EXPECT_EQ(Utf8(buttons[t.mCaption]->ToolTipText()), t.mToolTip);
  }
  EXPECT_EQ(mpMap->DrumKitOptionsButton().Width(), 18);
  EXPECT_EQ(mpMap->DrumKitOptionsButton().Height(), 18);
  TValueBox<int>* from = nullptr;
  // The box is told apart from other integer boxes by its tooltip.
  for (TValueBox<int>* box : ViewsTest::ViewsOf<TValueBox<int>>(*mpMap)) {
    if (Utf8(box->ToolTipText()) == "Select a start note for drum-kits.") from = box;
  }
  ASSERT_NE(from, nullptr);
  std::vector<TSwitchButtonField<int>*> layers = ViewsTest::ViewsOf<TSwitchButtonField<int>>(*mpMap);
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0]->Width(), 180);
  EXPECT_EQ(layers[0]->Height(), 18);
  EXPECT_EQ(Utf8(layers[0]->ToolTipText()),
            "Select if keyzones for Note-On (key press) or Note-Off (key release) inputs should be shown.");

  // Lines part the three generators.
  int separators = 0;
  for (TBackgroundView* view : ViewsTest::ViewsOf<TBackgroundView>(*mpMap)) {
    // Counts only separator lines exactly 3 wide; && binds tighter than ?:, so both conditions
    // have to hold.
    separators += view->Style() == kBackgroundSeparatorLine && view->Width() == 3 ? 1 : 0;
  }
  EXPECT_EQ(separators, 2);

  // Drum Kit, its options and its start note; Distribute and Layer.
  const auto enabled = [&] {
    Draw();
    return std::vector<bool>{buttons["Drum Kit"]->IsEnabled(), mpMap->DrumKitOptionsButton().IsEnabled(),
                             from->IsEnabled(), buttons["Distribute"]->IsEnabled(),
                             buttons["Layer"]->IsEnabled()};
  };
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true}));
  mpMap->SetLayer(1);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false, false}));
  // Back on the note-on layer first, so the two controls disabled next are down to the slicing
  // alone.
  mpMap->SetLayer(0);
  SliceFirstSample();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, false}));
}

// The start-note box shows and reads note names.
TEST_F(SampleSplitMapViewTest, TheStartNoteBoxShowsAndReadsNoteNames) {
  MakeMap();
  TValueBox<int>* from = nullptr;
  for (TValueBox<int>* box : ViewsTest::ViewsOf<TValueBox<int>>(*mpMap)) {
    if (Utf8(box->ToolTipText()) == "Select a start note for drum-kits.") from = box;
  }
  ASSERT_NE(from, nullptr);
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  prefs.mGenerateDrumKitStartNote = 48;
  Draw();
  // 48 / 12 is octave 4 with remainder 0, which reads "C-4".
  EXPECT_EQ(Utf8(from->Text()), "C-4");
  // 120 lies one past the last note. Asking the converter directly leaves the preference at 48.
  EXPECT_EQ(Utf8(from->Converter()->ToString(120, from->Range())), "OFF");
  // The text field is used only once typing has begun, and EndEditing commits the text to the
  // preference.
  from->Dragger().BeginTyping();
  ASSERT_TRUE(from->Dragger().IsEditingText());
  from->Dragger().TextField()->SetText(TString(u"c#3"));
  from->Dragger().TextField()->EndEditing();
  Draw();
  // Octave 3 times 12 plus 1 for C sharp is 37; lower case is accepted and shown back as "C#3".
  EXPECT_EQ(prefs.mGenerateDrumKitStartNote.Value(), 37);
  EXPECT_EQ(Utf8(from->Text()), "C#3");
}

// The wheel over the generator buttons zooms nothing, over the zones by its
// factors; a sliced instrument's drum kit puts the slices on keys from the
// start note.
TEST_F(SampleSplitMapViewTest, TheWheelOverButtonsZoomsNothingAndSlicesMapFromTheStartNote) {
  AddSamples(3);
  MakeMap();
  const int32_t width = mpMap->ContentView().Width();
  for (TButton* button : ViewsTest::ViewsOf<TButton>(*mpMap)) {
    if (Utf8(button->Caption()) != "Drum Kit") continue;
    const TPoint at = ViewsTest::CentreOf(*button);
    // A false return says the wheel was not taken; the width check after the loop confirms that
    // nothing changed.
    EXPECT_FALSE(mpMap->OnMouseWheelUp(at.mX, at.mY, 0));
    EXPECT_FALSE(mpMap->OnMouseWheelDown(at.mX, at.mY, 0));
  }
  Draw();
  EXPECT_EQ(mpMap->ContentView().Width(), width);
  // Over the zones a step up grows the content by 1 / 0.85, a step down
  // shrinks it by 1 / 1.15.
  const TPoint over = PointOf(60, 64);
  ASSERT_TRUE(mpMap->OnMouseWheelUp(over.mX, over.mY, 0));
  Draw();
  const int32_t grown = mpMap->ContentView().Width();
  EXPECT_EQ(grown, int32_t(float(width) / 0.85f));
  ASSERT_TRUE(mpMap->OnMouseWheelUp(over.mX, over.mY, 0));
  ASSERT_TRUE(mpMap->OnMouseWheelDown(over.mX, over.mY, 0));
  Draw();
  // The width is cut to whole pixels after each step, so the expectation nests the casts in the
  // same order. From 1000 it goes to 1176, 1383 and then 1202: a step down does not quite undo a
  // step up.
  EXPECT_EQ(mpMap->ContentView().Width(), int32_t(float(int32_t(float(grown) / 0.85f)) / 1.15f));

  SliceFirstSample();
  TPlayerPrefs::Instance()->mGenerateDrumKitStartNote = 60;
  Gesture([&] { mpMap->CreateDrumKit(); });
  EXPECT_EQ(Steps(), 1);
  // The keys are consecutive, black ones included: 60, 61 and 62.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ZoneOf(i).mNoteStart, 60 + i) << i;
}

}  // namespace velmora

namespace velmora {

// The velocity rulers, 24 wide, span exactly the zones between the 18 high
// note rulers, also after a resize.
TEST_F(SampleSplitMapViewTest, TheRulersSpanTheZones) {
  MakeMap();
  // The second, smaller height makes the rulers follow a change of size, not just the first
  // layout.
  for (const int32_t height : {600, 420}) {
    mpMap->SetSize(kW, height);
    Draw();
    const TRect zones = Container().AbsoluteRect();
    for (TRulerView* ruler : {&mpMap->LeftVelocityRuler(), &mpMap->RightVelocityRuler()}) {
      const TRect rect = ruler->AbsoluteRect();
      EXPECT_EQ(rect.mWidth, 24) << height;
      EXPECT_EQ(rect.mY, zones.mY) << height;
      EXPECT_EQ(rect.mHeight, zones.mHeight) << height;
    }
    const TRect top = mpMap->ContentView().TopNoteRuler().AbsoluteRect();
    const TRect bottom = mpMap->ContentView().BottomNoteRuler().AbsoluteRect();
    EXPECT_EQ(top.mHeight, 18);
    EXPECT_EQ(bottom.mHeight, 18);
    EXPECT_EQ(top.mY + 18, zones.mY);
    // The bottom ruler starts exactly where the zones end, with neither gap nor overlap.
    EXPECT_EQ(bottom.mY, zones.mY + zones.mHeight);
  }
}

}  // namespace velmora
