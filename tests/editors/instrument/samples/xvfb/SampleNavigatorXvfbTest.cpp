#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "editors/instrument/samples/xvfb/SamplePaneXvfbTestSupport.h"
#include "editors/instrument/keyzones/SampleKeyzonesKeyBindings.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/TextField.h"

namespace velmora {

using SampleNavigatorXvfbTest = SamplePaneXvfbTest;

// A click selects the row and the song's sample; Control+R opens the name
// in place, typing and Return rename the sample in one step.
TEST_F(SampleNavigatorXvfbTest, ClickSelectsAndControlRRenamesInPlace) {
  ClickAt(RowPoint(2));
  ASSERT_TRUE(WaitUntil([&] { return mpSong->SelectedSampleIndex() == 2; }));
  EXPECT_EQ(VelmoraTest::Utf8(mpPane->SelectionCaption()), "Hat");
  Shot("row-selected");

  Stroke(XK_r, XK_Control_L);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return List().RenameField() != nullptr;
  }));
  TTextField* field = List().RenameField();
  field->SelectAll();
  for (const unsigned long symbol : {XK_R, XK_i, XK_d, XK_e}) Stroke(symbol, symbol == XK_R ? XK_Shift_L : 0);
  Shot("renaming");
  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] { return List().RenameField() == nullptr; }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Kick", "Snare", "Ride", "Clap"}));
  EXPECT_EQ(Steps(), 1);
  Shot("renamed");
}

// Dragging the last row above the first moves its sample to the top,
// selected, in one step.
TEST_F(SampleNavigatorXvfbTest, DraggingARowMovesItsSample) {
  ClickAt(RowPoint(3));
  ASSERT_TRUE(WaitUntil([&] { return mpSong->SelectedSampleIndex() == 3; }));
  const int steps = Steps();
  const TPoint from = RowPoint(3);
  const TRect first = List().RowRect(0);
  const TPoint to{from.mX, first.mY + 2};
  MoveTo(from);
  Button(1, true);
  Frame(300);
  for (int i = 1; i <= 6; ++i) MoveTo(TPoint{from.mX, from.mY + (to.mY - from.mY) * i / 6});
  Shot("dragging");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return Names().front() == "Clap";
  }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Clap", "Kick", "Snare", "Hat"}));
  EXPECT_EQ(mpSong->SelectedSampleIndex(), 0);
  EXPECT_EQ(Steps(), steps + 1);
  Shot("dropped");
}

// With the "Sample Keyzones" table in the window's registry, a click on a
// zone focuses the keyzone map; Right selects the next zone by note and
// Delete removes its sample in one step.
TEST_F(SampleNavigatorXvfbTest, KeysInTheKeyzoneMapSelectAndDelete) {
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
  mpWindow->ResetKeyBindings();
  SetWindowKeyBindingsCreator(nullptr);
  auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  RegisterSampleKeyzonesKeyBindings(*bindings);
  bindings->RemoveInvalidBindings();
  for (int i = 0; i < Samples().SampleCount(); ++i) {
    TSampleSplitMapping& mapping = Samples().Sample(i)->Mapping();
    mapping.SetNoteRange(TRange<int>{36 + 12 * i, 47 + 12 * i});
    mapping.SetVelocityRange(TRange<int>{0, 127});
  }
  mpSong->ClearUndoHistory();
  mpBody->ShowKeyzones();
  Frame(20);
  TSampleSplitMapView* map = TSampleSplitMapView::Current();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(map->IsShownInTree());
  ASSERT_NE(map, nullptr);
  TSampleSplitMapContainerView& zones = map->Container();
  ASSERT_EQ(zones.ZoneViews().Count(), 4);
  const TRect first = zones.ViewOf(&Samples().Sample(0)->Mapping())->AbsoluteRect();
  ClickAt(TPoint{first.mX + first.mWidth / 2, first.mY + first.mHeight / 2});
  ASSERT_TRUE(WaitUntil([&] { return Frame(10), HasKeyboardFocus(map); }));
  ASSERT_EQ(zones.CurrentMapping(), &Samples().Sample(0)->Mapping());
  const int steps = Steps();

  Stroke(XK_Right);
  EXPECT_EQ(zones.CurrentMapping(), &Samples().Sample(1)->Mapping());
  Shot("keyzone-next-by-note");
  Stroke(XK_Delete);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Kick", "Hat", "Clap"}));
  EXPECT_EQ(Steps(), steps + 1);
  Shot("keyzone-deleted");
  mpSong->Undo();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Kick", "Snare", "Hat", "Clap"}));
}

}  // namespace velmora
