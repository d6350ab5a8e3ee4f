#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "editors/instrument/samples/xvfb/SamplePaneXvfbTestSupport.h"
#include "editors/instrument/keyzones/SampleKeyzonesKeyBindings.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "editors/instrument/samples/SamplePropertiesView.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/views/Button.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"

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

// Shift+click selects three rows; a click on "One-Shot" writes all three
// in one step while the caption names the selection.
TEST_F(SampleNavigatorXvfbTest, APropertyClickWritesTheWholeSelection) {
  ClickAt(RowPoint(1));
  ShiftClickAt(RowPoint(3));
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return List().SelectedSamples().Count() == 3;
  }));
  EXPECT_EQ(VelmoraTest::Utf8(mpPane->SelectionCaption()), "<Multiple samples>");
  const int steps = Steps();
  const TRect oneShot = mpPane->SampleProperties().OneShotSwitch().AbsoluteRect();
  ClickAt(TPoint{oneShot.mX + oneShot.mWidth / 2, oneShot.mY + oneShot.mHeight / 2});
  ASSERT_TRUE(WaitUntil([&] {
    Frame(10);
    return Samples().Sample(3)->OneShotTrigger().Value();
  }));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(Samples().Sample(i)->OneShotTrigger().Value()) << i;
  EXPECT_FALSE(Samples().Sample(0)->OneShotTrigger().Value());
  EXPECT_EQ(Steps(), steps + 1);
  Shot("one-shot-for-three");
}

// Held down, the plus button keeps inserting samples after the selected
// one until it is released, one step for the press.
TEST_F(SampleNavigatorXvfbTest, HoldingPlusKeepsInserting) {
  ClickAt(RowPoint(0));
  ASSERT_TRUE(WaitUntil([&] { return mpSong->SelectedSampleIndex() == 0; }));
  const int steps = Steps();
  const TRect plus = mpPane->PlusButton().AbsoluteRect();
  MoveTo(TPoint{plus.mX + plus.mWidth / 2, plus.mY + plus.mHeight / 2});
  Button(1, true);
  for (int i = 0; i < 20; ++i) Frame(100);
  Button(1, false);
  Frame(20);
  const int inserted = Samples().SampleCount() - 4;
  EXPECT_GE(inserted, 3) << "repeats while held";
  for (int i = 0; i < 20; ++i) Frame(100);
  EXPECT_EQ(Samples().SampleCount(), 4 + inserted) << "released: no more";
  const std::vector<std::string> names = Names();
  EXPECT_EQ(names.front(), "Kick");
  EXPECT_EQ(names[size_t(inserted) + 1], "Snare");
  EXPECT_EQ(mpSong->SelectedSampleIndex(), inserted);
  EXPECT_EQ(Steps(), steps + 1);
  Shot("plus-held");
}

}  // namespace velmora
