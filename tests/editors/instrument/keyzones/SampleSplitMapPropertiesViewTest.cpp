/*
 * Drives the sample map's property strip through its own controls and checks both what it displays
 * and what it writes to the zones and the instrument. A test usually adds zones, builds the map,
 * picks the current zone and draws, then operates boxes, switches or the overlap menu. Results are
 * read back from the zones, the overlap mode and the undo step count. The fixture's accessors
 * reach the strip through the map, so MakeMap must run before any of them.
 */
#include "editors/instrument/keyzones/SampleSplitMapPropertiesView.h"

#include <gtest/gtest.h>

#include "KeyzonesTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/SampleSliceMarker.h"

namespace velmora {

using VelmoraTest::Utf8;

class SampleSplitMapPropertiesViewTest : public KeyzonesTest {
 protected:
  TSampleSplitMapPropertiesView& Strip() const { return mpMap->PropertiesView(); }
  // The order is base note, note range, velocity range. TZone literals differ: they put the two
  // ranges first and the base note last, so expected texts and expected zones can't be matched
  // position by position.
  std::vector<TValueBox<int>*> Boxes() const {
    return {&Strip().BaseNoteBox(), &Strip().NoteStartBox(), &Strip().NoteEndBox(),
            &Strip().VelocityStartBox(), &Strip().VelocityEndBox()};
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (TValueBox<int>* box : Boxes()) texts.push_back(Utf8(box->Text()));
    return texts;
  }
};

// Without a current zone the strip shows the defaults, every zone control
// disabled; with one it shows the zone's values.
TEST_F(SampleSplitMapPropertiesViewTest, ShowsTheCurrentZoneOrTheDefaults) {
  AddZones({{12, 30, 5, 100, 20}});
  MakeMap();
  // Note names count twelve semitones per octave from C-0 = 0, so the defaults are base note 48
  // (C-4) and the range 0 to 119 (B-9). The added zone has other values, which proves that its
  // mere presence doesn't fill the strip.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"C-4", "C-0", "B-9", "0", "127"}));
  for (TValueBox<int>* box : Boxes()) EXPECT_FALSE(box->IsEnabled());
  EXPECT_TRUE(Strip().KeyToPitchSwitch().IsOn());
  EXPECT_TRUE(Strip().VelocityToVolumeSwitch().IsOn());
  EXPECT_FALSE(Strip().KeyToPitchSwitch().IsEnabled());
  EXPECT_FALSE(Strip().VelocityToVolumeSwitch().IsEnabled());
  EXPECT_TRUE(Strip().OverlapMenu().IsEnabled());

  Container().SetCurrentZone(&Mapping(0), true);
  // Set on the zone itself, not through the switch, so the IsOn check below shows that the strip
  // follows the model.
  Mapping(0).MapKeyToPitch().SetValue(false);
  Draw();
  // The zone's base note 20 is 12 + 8, hence G#1; its range 12 to 30 reads C-1 to F#2, since 30 is
  // 24 + 6.
  EXPECT_EQ(Texts(), (std::vector<std::string>{"G#1", "C-1", "F#2", "5", "100"}));
  for (TValueBox<int>* box : Boxes()) EXPECT_TRUE(box->IsEnabled());
  EXPECT_FALSE(Strip().KeyToPitchSwitch().IsOn());
  Screenshot("keyzones-strip");
}

// Every selected zone takes a value; a start above a zone's end pushes
// only that end; each change is one step.
TEST_F(SampleSplitMapPropertiesViewTest, WritesGoToEverySelectedZone) {
  AddZones({{10, 40, 0, 127, 10}, {20, 25, 30, 50, 20}, {30, 90, 60, 70, 30}, {0, 5, 0, 5, 0}});
  MakeMap();
  // Zone 3 is left out as the control: its values must survive all the edits below.
  Container().SetSelection(Mappings({0, 1, 2}));
  // The boxes start from the current zone's values, here zone 0, while the writes must still reach
  // zones 1 and 2, so this call has to leave the selection intact.
  Container().SetCurrentZone(&Mapping(0), false);
  Draw();
  // The box steps as its arrows do: 10 + 12 + 11 x 1.
  Gesture([&] {
    Strip().NoteStartBox().StepUpLarge();
    for (int i = 0; i < 11; ++i) Strip().NoteStartBox().StepUpSmall();
  });
  EXPECT_EQ(ZoneOf(0), (TZone{33, 40, 0, 127, 10}));
  // Zones take the box's value, not its change: 20 becomes 33, not 43. The old end of 25 would lie
  // below the new start, so it rises to 33 too.
  EXPECT_EQ(ZoneOf(1), (TZone{33, 33, 30, 50, 20}));
  EXPECT_EQ(ZoneOf(2), (TZone{33, 90, 60, 70, 30}));
  EXPECT_EQ(ZoneOf(3), (TZone{0, 5, 0, 5, 0}));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(Utf8(mpSong->UndoChain()->UndoName()), "Update Sample Mapping");
  Gesture([&] {
    // 87 small steps inside one gesture, which must still add a single undo step.
    for (int i = 127; i > 40; --i) Strip().VelocityEndBox().StepDownSmall();
  });
  EXPECT_EQ(ZoneOf(0).mVelocityEnd, 40);
  EXPECT_EQ(ZoneOf(1).mVelocityEnd, 40);
  // The mirror case of the note range: an end of 40 falls below the start of 60, so the start is
  // pulled down to 40.
  EXPECT_EQ(ZoneOf(2), (TZone{33, 90, 40, 40, 30}));
  Gesture([&] {
    // Starting from zone 0's base note: 10 + 4 x 12 + 6 = 64.
    for (int i = 0; i < 4; ++i) Strip().BaseNoteBox().StepUpLarge();
    for (int i = 0; i < 6; ++i) Strip().BaseNoteBox().StepUpSmall();
  });
  EXPECT_EQ(ZoneOf(1).mBaseNote, 64);
  EXPECT_EQ(ZoneOf(3).mBaseNote, 0);
  EXPECT_EQ(Steps(), 3);
}

// On a sliced instrument the boxes are disabled but the switches still
// write the zones; the overlap mode is the instrument's, with or without
// zones.
TEST_F(SampleSplitMapPropertiesViewTest, SlicedMapsKeepTheSwitchesAndOverlapIsTheInstruments) {
  MakeMap();
  Strip().OverlapMenu().Value()->SetValue(2);
  EXPECT_EQ(Samples().KeyzoneOverlappingModeObservable().Value(), 2);

  AddZones({{0, 119, 0, 127, 48}, {0, 119, 0, 127, 48}});
  TSample& sample = *Samples().Sample(0);
  ASSERT_TRUE(sample.CreateSampleData(4000, 1, 16, 44100));
  // The marker at 1000 lies within the 4000 created above; with it in place the map stops being
  // editable, which the assertion confirms before the controls are checked.
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(1000), false);
  ASSERT_FALSE(mpMap->IsEditable());
  Container().SetCurrentZone(&Mapping(0), true);
  Draw();
  for (TValueBox<int>* box : Boxes()) EXPECT_FALSE(box->IsEnabled());
  ASSERT_TRUE(Strip().VelocityToVolumeSwitch().IsEnabled());
  const TRect button = Strip().VelocityToVolumeSwitch().AbsoluteRect();
  // A click at the centre of the switch's absolute rectangle exercises the real mouse path, so the
  // Draw above has to come first.
  Click(TPoint{button.mX + button.mWidth / 2, button.mY + button.mHeight / 2});
  EXPECT_FALSE(Mapping(0).MapVelocityToVolume().Value());
  // Only zone 0 was made current, so the second zone keeps its flag.
  EXPECT_TRUE(Mapping(1).MapVelocityToVolume().Value());
  EXPECT_EQ(Steps(), 1);
}

}  // namespace velmora

namespace velmora {

// The strip's controls: widths and tooltips (a box's own or its row's),
// and the overlap names, whose choice writes the instrument as one step.
TEST_F(SampleSplitMapPropertiesViewTest, ControlsCarryTheirSizesTooltipsAndOverlapNames) {
  AddZones({{0, 59, 0, 127, 0}});
  MakeMap();
  // Climbs from the view through its parents to the first non-empty tooltip, and yields an empty
  // string if none has one.
  const auto toolTip = [](const TView& view) {
    for (const TView* at = &view; at; at = at->Parent()) {
      if (!at->ToolTipText().IsEmpty()) return Utf8(at->ToolTipText());
    }
    return std::string();
  };
  const struct {
    const TView* mView;
    int32_t mWidth;
    const char* mToolTip;
  } controls[] = {
      {&Strip().BaseNoteBox(), 54, "Note representing the original pitch of the selected zone's sample."},
      {&Strip().NoteStartBox(), 54, "Lower bound of the active zone's note range."},
      {&Strip().NoteEndBox(), 54, "Upper bound of the active zone's note range."},
      {&Strip().KeyToPitchSwitch(), 52,
       "When enabled, the sample will be transposed within the key-zone.\nWhen disabled, the sample will "
       "always play at the base-note's pitch."},
      {&Strip().VelocityStartBox(), 50, "Lower bound of the active zone's velocity range."},
      {&Strip().VelocityEndBox(), 50, "Upper bound of the active zone's velocity range."},
      {&Strip().VelocityToVolumeSwitch(), 48,
       "When enabled, velocity will be mapped to the volume of the sample.\nDisabling can be useful when "
       "samples at lower velocities are already recorded at a lower volume."},
      {&Strip().OverlapMenu(), 70,
       "Defines how overlapped zones are played back in the instrument:\n'Play All': Plays back all zones "
       "simultaneously\n'Cycle': Plays back a single sample in sequential order\n'Random': Plays back a "
       "single sample in random order (Round-Robin)"},
  };
  for (const auto& c : controls) {
    EXPECT_EQ(c.mView->Width(), c.mWidth) << c.mToolTip;
    EXPECT_EQ(c.mView->Height(), 18) << c.mToolTip;
    EXPECT_EQ(toolTip(*c.mView), c.mToolTip);
  }
  std::vector<std::string> names;
  for (const TString& name : Strip().OverlapMenu().PopupEntryTexts()) names.push_back(Utf8(name));
  EXPECT_EQ(names, (std::vector<std::string>{"Play All", "Cycle", "Random"}));
  // Mode 1 comes first so that choosing 0 afterwards is a real change; each choice is its own
  // gesture, giving the two steps expected below.
  for (const int mode : {1, 0}) {
    Gesture([&] { Strip().OverlapMenu().SelectIndex(mode); });
    EXPECT_EQ(Samples().KeyzoneOverlappingModeObservable().Value(), mode);
  }
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(ZoneOf(0), (TZone{0, 59, 0, 127, 0}));
}

}  // namespace velmora
