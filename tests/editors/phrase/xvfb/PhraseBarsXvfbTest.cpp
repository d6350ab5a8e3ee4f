#include "PhraseBarsXvfbFixture.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace velmora {

TEST_F(PhraseBarsXvfbTest, MuteButtonsMuteOnTheLeftAndSoloOnTheRight) {
  Phrase().SetNumberOfVisibleNoteColumns(2);
  Pump();
  mpSong->ClearUndoHistory();
  TView& first = Header().MuteButton(0);
  TView& second = Header().MuteButton(1);
  // The icons came from the skin.
  ASSERT_GT(second.Width(), 0);
  ASSERT_TRUE(second.IsShownInTree());
  Phrase().SetCursorInNoteColumn(0, 0);
  ClickAt(CentreOf(second), 1);
  EXPECT_NE(Phrase().NoteColumnStateValue(1), 0);
  EXPECT_EQ(Phrase().NoteColumnStateValue(0), 0);
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 0) << "a button mutes its own column, not the cursor's";
  EXPECT_EQ(Header().MuteButton(1).StateValue(), 1);
  Shot("muted");
  // A right click solos: every other column is muted.
  ClickAt(CentreOf(first), 3);
  EXPECT_EQ(Phrase().NoteColumnStateValue(0), 0);
  for (int i = 1; i < 12; ++i) EXPECT_NE(Phrase().NoteColumnStateValue(i), 0) << i;
  // The soloed column's right click again unmutes all twelve.
  ClickAt(CentreOf(first), 3);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Phrase().NoteColumnStateValue(i), 0) << i;
  // A left click forgets the solo: the next right click solos again.
  ClickAt(CentreOf(first), 3);
  ClickAt(CentreOf(second), 1);
  EXPECT_EQ(Phrase().NoteColumnStateValue(1), 0);
  ClickAt(CentreOf(first), 3);
  EXPECT_NE(Phrase().NoteColumnStateValue(1), 0);
  // One undo step a click.
  EXPECT_EQ(UndoSteps(), 6);
}

TEST_F(PhraseBarsXvfbTest, AHeaderDraggedPastTheThresholdCarriesItsColumn) {
  Phrase().SetNumberOfVisibleNoteColumns(3);
  Pump();
  TInstrumentPhraseColumnHeaderView& header = Header().NoteColumnHeader(1);
  const TPoint press = CentreOf(header);
  MoveTo(press);
  Button(1, true);
  Pump();
  // Within the threshold: a press, no drag.
  MoveTo(TPoint{press.mX + 3, press.mY});
  EXPECT_FALSE(IsDragging());
  MoveTo(TPoint{press.mX + 30, press.mY + 2});
  ASSERT_TRUE(WaitUntil([&] { return Pump(), IsDragging(); }));
  auto* content = dynamic_cast<TInstrumentPhraseColumnDragContent*>(DragContent());
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(VelmoraTest::Utf8(content->Type()), "InstrumentPhraseColumn");
  EXPECT_TRUE(content->IsNoteColumn());
  EXPECT_EQ(content->ColumnIndex(), 1);
  EXPECT_TRUE(header.IsDragging());
  // Always a move: no copy, alias or clone whatever the keys.
  EXPECT_FALSE(content->CanCopy());
  EXPECT_FALSE(content->CanBeCloned());
  for (const int32_t modifiers :
       {int32_t(kKeyModifierNone), int32_t(kKeyModifierControl), int32_t(kKeyModifierShift),
        int32_t(kKeyModifierAlt), int32_t(kKeyModifierControl | kKeyModifierAlt)}) {
    EXPECT_EQ(content->CurrentDragOperation(modifiers), kDragMove) << modifiers;
  }
  // The dragged header's outline is Selection_Back at 85 %.
  TMemorySurface* shot = Shot("dragging");
  ASSERT_NE(shot, nullptr);
  const TColor outline = ScaleColor(MainThemeColor(TSkinColors::kSelectionBack), 0.85f);
  const TRect rect = header.AbsoluteRect();
  EXPECT_EQ(shot->Pixel(TPoint{rect.mX + rect.mWidth / 2, rect.mY}), outline);
  ASSERT_TRUE(EndDrag());
  EXPECT_FALSE(header.IsDragging());
  EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), 3);
}

TEST_F(PhraseBarsXvfbTest, HeaderClicksMoveTheCursorAndTheButtonsCountColumns) {
  Phrase().SetNumberOfVisibleNoteColumns(2);
  Phrase().SetNumberOfVisibleEffectColumns(1);
  Pump();
  mpSong->ClearUndoHistory();
  ClickAt(CentreOf(Header().EffectColumnHeader(0)), 1);
  EXPECT_TRUE(Phrase().IsCursorInEffectColumns());
  ClickAt(CentreOf(Header().NoteColumnHeader(1)), 1);
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 1);
  ClickAt(CentreOf(Header().AppendNoteColumnButton()), 1);
  EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), 3);
  Pump();
  ClickAt(CentreOf(Header().DeleteEffectColumnButton()), 1);
  EXPECT_EQ(Phrase().NumberOfVisibleEffectColumns(), 0);
  Pump();
  EXPECT_FALSE(Header().DeleteEffectColumnButton().IsVisible());
  // The last note header is 3 pixels narrower without effect columns.
  EXPECT_EQ(Header().NoteColumnHeader(2).Width(), mpView->ContentView().NoteColumnWidth() - 4);
  Shot("counted");
  EXPECT_EQ(UndoSteps(), 2);
}

TEST_F(PhraseBarsXvfbTest, AWarpedVolumeDragMovesAUnitAPixelAndPutsThePointerOnTheKnob) {
  TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = true;
  Phrase().SetCursorInNoteColumn(0, Phrase().NoteColumnFieldPosition(TPatternLineContainer::kVolumeField));
  Pump();
  mpSong->ClearUndoHistory();
  TMiniSlider<int>& slider = mpView->PropertiesView().VolumeSlider();
  ASSERT_TRUE(slider.IsShownInTree());
  ASSERT_TRUE(slider.IsEnabled());
  // The empty volume sits at 128, the right end.
  const TPoint knob = KnobPoint(slider, 128, 128);
  MoveTo(knob);
  Button(1, true);
  Pump();
  // Pressed on the knob: the value stays.
  EXPECT_EQ(mpView->PropertiesView().VolumeValue(), 128);
  MoveTo(TPoint{knob.mX - 20, knob.mY});
  ASSERT_TRUE(WaitUntil([&] { return Pump(), mpView->PropertiesView().VolumeValue() < 128; }));
  EXPECT_EQ(mpView->PropertiesView().VolumeValue(), 108);
  EXPECT_EQ(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  EXPECT_EQ(QueryPointer(), KnobPoint(slider, 108, 128));
  Button(1, false);
  Pump();
  EXPECT_NE(TCursor::Instance()->CurrentCursor(), TCursor::kEmptyCursor);
  EXPECT_EQ(QueryPointer(), KnobPoint(slider, 108, 128));
  EXPECT_EQ(VolumeAt(0, 0), "6C");
  Shot("volume-dragged");
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(VolumeAt(0, 0), "..");
}

TEST_F(PhraseBarsXvfbTest, WithControlHeldThePanningSliderIgnoresMovesUnderEightPixels) {
  constexpr int kXKeyControl = 37;
  TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = true;
  Phrase().SetCursorInNoteColumn(0, 0);
  Pump();
  TMiniSlider<int>& slider = mpView->PropertiesView().PanningSlider();
  ASSERT_TRUE(slider.IsShownInTree());
  ASSERT_TRUE(slider.IsBipolar());
  const TPoint knob = KnobPoint(slider, 64, 128);
  Key(kXKeyControl, true);
  Pump();
  MoveTo(knob);
  Button(1, true);
  Pump();
  MoveTo(TPoint{knob.mX + 5, knob.mY});
  EXPECT_EQ(mpView->PropertiesView().PanningValue(), 64);
  // The motion adds up: 9 pixels in all pass the threshold.
  MoveTo(TPoint{knob.mX + 9, knob.mY});
  ASSERT_TRUE(WaitUntil([&] { return Pump(), mpView->PropertiesView().PanningValue() != 64; }));
  EXPECT_EQ(mpView->PropertiesView().PanningValue(), 73);
  Button(1, false);
  Pump();
  Key(kXKeyControl, false);
  Pump();
  EXPECT_EQ(PanningAt(0, 0), "49");
}

TEST_F(PhraseBarsXvfbTest, AnAbsoluteDelayPressJumpsToThePointerAndADoubleClickRestoresTheDefault) {
  TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = false;
  Phrase().SetCursorInNoteColumn(0, 0);
  Pump();
  mpSong->ClearUndoHistory();
  TMiniSlider<int>& slider = mpView->PropertiesView().DelaySlider();
  ASSERT_TRUE(slider.IsShownInTree());
  const TRect track = slider.KnobTrackRect();
  const TPoint middle{track.mX + track.mWidth / 2, track.mY + track.mHeight / 2};
  ClickAt(middle, 1);
  EXPECT_NEAR(DelayAt(0, 0), 127, 4);
  EXPECT_EQ(QueryPointer(), middle);
  EXPECT_TRUE(mpSong->CanUndo());
  // A second press at once: the double click puts back the default.
  Button(1, true);
  Pump();
  Button(1, false);
  Pump();
  EXPECT_EQ(DelayAt(0, 0), 0);
}

// The indicator's five states side by side, drawn with the skin's icons,
// which follow a change of the theme.
TEST_F(PhraseBarsXvfbTest, TheAutomationIndicatorsFiveStates) {
  auto* track = dynamic_cast<TSequencerTrack*>(mpSong->Track(0));
  TFilterDevice* mixer = track->TrackDeviceChain()->Device(0);
  TPtr<TFilterDeviceParameter> loose(
      new TFilterDeviceParameter(TString(u"Cutoff"), TRange<float>{0.0f, 1.0f}, 0.0f, 3, 0, 1));
  loose->SetIsLinked(true);
  struct TCase {
    TFilterDeviceParameter* mpParameter;
    bool mCommands;
    bool mEnvelopes;
    TAutomationStateView::TIcon mIcon;
  };
  const TCase cases[] = {
      {mixer->Parameter(1), false, false, TAutomationStateView::kNoIcon},
      {mixer->Parameter(2), false, true, TAutomationStateView::kEnvelopeIconDim},
      {mixer->Parameter(3), true, false, TAutomationStateView::kPatternIconDim},
      {mixer->Parameter(4), true, true, TAutomationStateView::kEnvelopeAndPatternIconDim},
      {loose.Get(), false, false, TAutomationStateView::kMacroIcon},
  };
  std::vector<TPtr<TAutomationStateView>> indicators;
  for (const TCase& c : cases) {
    c.mpParameter->SetIsAutomated(c.mCommands);
    c.mpParameter->SetHasAutomationEnvelope(c.mEnvelopes);
    TPtr<TAutomationStateView> indicator(new TAutomationStateView(c.mpParameter));
    indicator->SetPosition(600 + 20 * int(indicators.size()), 420);
    mpFrame->AddChild(indicator);
    EXPECT_EQ(indicator->Icon(), c.mIcon);
    indicators.push_back(indicator);
  }
  TMemorySurface* shot = Shot("automation-states");
  ASSERT_NE(shot, nullptr);
  // The macro icon came from the skin in the value boxes' font colour.
  const TRect macro = indicators[4]->AbsoluteRect();
  const TColor font = MainThemeColor(TSkinColors::kValueBoxFont);
  const auto countOf = [&](TMemorySurface& surface, const TColor& colour) {
    int count = 0;
    for (int y = macro.mY; y < macro.mY + macro.mHeight; ++y) {
      for (int x = macro.mX; x < macro.mX + macro.mWidth; ++x) {
        count += surface.Pixel(TPoint{x, y}) == colour ? 1 : 0;
      }
    }
    return count;
  };
  EXPECT_GT(countOf(*shot, font), 10);
  // A theme change recolours the shared icons.
  const TColor red(230, 20, 20);
  TSkinColors::Instance()->MainColor(TSkinColors::kValueBoxFont) = red;
  mpFrame->SkinChangedRecursive();
  shot = Shot("automation-states-recoloured");
  EXPECT_GT(countOf(*shot, red), 10);
  for (const TPtr<TAutomationStateView>& indicator : indicators) {
    mpFrame->RemoveChild(indicator.Get());
  }
}

}  // namespace velmora

namespace velmora {

// Pressed inside the selection and dragged: without Control the block
// moves, with it the block is copied; the preview follows the mouse and
// the drop is one step.
TEST_F(PhraseBarsXvfbTest, ADraggedSelectionMovesAndWithControlCopies) {
  struct TCase {
    bool mControl;
    std::vector<int> mNotes;
  };
  const int control = KeyCodeOfSymbol(XK_Control_L);
  for (const TCase& c : {TCase{false, {0, 0, 0, 0, 0, 50, 51, 0}},
                         TCase{true, {0, 0, 50, 51, 0, 50, 51, 0}}}) {
    Phrase().ClearAllLines();
    Put(2, 0, 50, 0, "FF", "FF");
    Put(3, 0, 51, 0, "FF", "FF");
    SelectBlock(*mpView->Selection(), 0, 0, 2, 3);
    Pump();
    mpSong->ClearUndoHistory();
    const std::string before = PhraseXml();
    const TPoint sample{LeftOfColumn(0) + 1, YOfLine(5) - mpView->ContentView().LineHeight() / 2};
    const TColor under = Shot("selection-before")->Pixel(sample);
    // Apart from the first case's press: the frozen clock would make a
    // second press on the same spot a double click.
    const TPoint press{LeftOfColumn(0) + (c.mControl ? 40 : 10), YOfLine(2)};
    ASSERT_TRUE(StartDrag(press, TPoint{press.mX + 1, YOfLine(4)}));
    // The operation is read from the keys held at the drop.
    if (c.mControl) Key(control, true);
    ASSERT_NE(dynamic_cast<TInstrumentPhraseSelectionDragContent*>(DragContent()), nullptr);
    MoveTo(TPoint{press.mX, YOfLine(5)});
    EXPECT_EQ(mpView->DropPreviewSelection().mLines, (TRange<int>{5, 6}));
    // The target shows in the selection colour at 0.4 over the lines.
    TMemorySurface* shot = Shot(c.mControl ? "selection-copy" : "selection-move");
    ASSERT_NE(shot, nullptr);
    const TColor selectionColor =
        TSkinColors::Instance()->PatternColor(TSkinColors::kPatternSelection).Value();
    const TColor seen = shot->Pixel(sample);
    const auto blend = [](int below, int over) { return below + (over - below) * 0.4; };
    EXPECT_NEAR(seen.mRed, blend(under.mRed, selectionColor.mRed), 2.0);
    EXPECT_NEAR(seen.mGreen, blend(under.mGreen, selectionColor.mGreen), 2.0);
    EXPECT_NEAR(seen.mBlue, blend(under.mBlue, selectionColor.mBlue), 2.0);
    ASSERT_TRUE(EndDrag());
    if (c.mControl) Key(control, false);
    Pump();
    EXPECT_EQ(NotesOf(0, 8), c.mNotes) << c.mControl;
    EXPECT_EQ(LastStepName(), "Drag&Drop Selection in Phrase");
    EXPECT_EQ(mpView->Selection()->mLines, (TRange<int>{5, 6}));
    EXPECT_FALSE(mpView->DropPreviewSelection().IsValid());
    EXPECT_EQ(UndoSteps(), 1);
    EXPECT_EQ(PhraseXml(), before);
  }
}

// A block grabbed on its second line in its second column lands with that
// cell under the pointer.
TEST_F(PhraseBarsXvfbTest, ADraggedSelectionKeepsItsGrabPointUnderThePointer) {
  Phrase().ClearAllLines();
  Put(2, 0, 50, 0, "FF", "FF");
  Put(3, 1, 51, 0, "FF", "FF");
  SelectBlock(*mpView->Selection(), 0, 1, 2, 3);
  Pump();
  mpSong->ClearUndoHistory();
  const TPoint press{LeftOfColumn(1) + 10, YOfLine(3)};
  ASSERT_TRUE(StartDrag(press, TPoint{press.mX + 1, YOfLine(5)}));
  MoveTo(TPoint{press.mX, YOfLine(8)});
  EXPECT_EQ(mpView->DropPreviewSelection().mLines, (TRange<int>{7, 8}));
  EXPECT_EQ(mpView->DropPreviewSelection().mColumns, (TRange<int>{0, 1}));
  ASSERT_TRUE(EndDrag());
  EXPECT_EQ(NoteAt(7, 0), 50);
  EXPECT_EQ(NoteAt(8, 1), 51);
  EXPECT_EQ(NoteAt(2, 0), kPatternLineNoteEmpty);
  EXPECT_EQ(NoteAt(3, 1), kPatternLineNoteEmpty);
  EXPECT_EQ(LastStepName(), "Drag&Drop Selection in Phrase");
}

// Dragged sideways, a block over every column moves by lines only; one
// dropped at the end of a phrase of 16 lines changes nothing and loses its
// selection.
TEST_F(PhraseBarsXvfbTest, WholeRowsMoveByLinesAndADropAtTheEndChangesNothing) {
  struct TCase {
    const char* mName;
    int mLastColumn;
    int mDropLine;
    std::vector<int> mNotes;
    bool mSelected;
  };
  const int last = Phrase().NumberOfVisibleNoteColumns() + Phrase().NumberOfVisibleEffectColumns() - 1;
  Phrase().SetNumberOfLines(16);
  for (const TCase& c : {TCase{"whole rows", last, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 51, 0, 0}, true},
                         TCase{"at the end", 0, 16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 51, 0, 0, 0, 0}, false}}) {
    SCOPED_TRACE(c.mName);
    Phrase().ClearAllLines();
    Put(10, 0, 50, 0, "FF", "FF");
    Put(11, 0, 51, 0, "FF", "FF");
    mpView->SetCursorLine(15, 1);
    SelectBlock(*mpView->Selection(), 0, c.mLastColumn, 10, 11);
    Pump();
    mpSong->ClearUndoHistory();
    const std::string before = PhraseXml();
    // Apart from the first case's press: the frozen clock would make a
    // second press on the same spot a double click.
    const TPoint press{LeftOfColumn(0) + (c.mSelected ? 10 : 40), YOfLine(10)};
    ASSERT_TRUE(StartDrag(press, TPoint{press.mX + 1, YOfLine(12)}));
    MoveTo(TPoint{LeftOfColumn(1) + 10, YOfLine(c.mDropLine)});
    ASSERT_TRUE(EndDrag());
    EXPECT_EQ(NotesOf(0, 16), c.mNotes);
    EXPECT_EQ(NoteAt(12, 1), kPatternLineNoteEmpty);
    EXPECT_EQ(mpView->Selection()->IsValid(), c.mSelected);
    if (c.mSelected) {
      EXPECT_EQ(mpView->Selection()->mColumns, (TRange<int>{0, last}));
      EXPECT_EQ(UndoSteps(), 1);
      EXPECT_EQ(PhraseXml(), before);
    } else {
      EXPECT_EQ(PhraseXml(), before);
      EXPECT_EQ(UndoSteps(), 0);
    }
  }
}

// Header 0 of four dragged onto the left edge of column 3: the marker
// shows at that boundary and the column ends at index 2, the cursor on it.
TEST_F(PhraseBarsXvfbTest, AHeaderDroppedOnABoundaryMovesItsColumnThere) {
  Phrase().SetNumberOfVisibleNoteColumns(4);
  // Narrow columns: all four in view.
  Phrase().SetVolumeColumnVisible(false);
  Phrase().SetPanningColumnVisible(false);
  Phrase().SetDelayColumnVisible(false);
  Phrase().SetSampleEffectsColumnVisible(false);
  for (int column = 0; column < 4; ++column) Put(0, column, 48 + column, 0, "FF", "FF");
  Pump();
  const TPoint press = CentreOf(Header().NoteColumnHeader(0));
  MoveTo(press);
  Button(1, true);
  Pump();
  const TRect content = mpView->ContentView().AbsoluteRect();
  const TPoint over{LeftOfColumn(3) + 4, YOfLine(2)};
  MoveTo(TPoint{press.mX + 30, press.mY + 2});
  ASSERT_TRUE(WaitUntil([&] { return Pump(), IsDragging(); }));
  MoveTo(over);
  MoveTo(TPoint{over.mX + 1, over.mY});
  EXPECT_EQ(mpView->DropMarkerColumn(), 3);
  TMemorySurface* shot = Shot("column-marker");
  ASSERT_NE(shot, nullptr);
  const TColor marker = ScaleColor(MainThemeColor(TSkinColors::kSelectionBack), 0.85f);
  const int markerX = content.mX + mpView->ContentView().ColumnSpanWidth(0, 3) + 2;
  EXPECT_EQ(shot->Pixel(TPoint{markerX, content.mY + content.mHeight / 2}), marker);
  ASSERT_TRUE(EndDrag());
  std::vector<int> order;
  for (int column = 0; column < 4; ++column) order.push_back(NoteAt(0, column));
  EXPECT_EQ(order, (std::vector<int>{49, 50, 48, 51}));
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 2);
  EXPECT_EQ(mpView->DropMarkerColumn(), -1);
}

}  // namespace velmora

namespace velmora {

// A right click in the lines opens the editor's menu; a click on an entry
// runs it as one step, and a sub-menu opened by resting on it offers the
// scope's operations.
TEST_F(PhraseBarsXvfbTest, ARightClickOpensTheMenuWhoseEntriesEditThePhrase) {
  Put(2, 0, 50, 0, "FF", "FF");
  Put(3, 0, 51, 0, "FF", "FF");
  Put(6, 0, 55, 0, "FF", "FF");
  SelectBlock(*mpView->Selection(), 0, 0, 2, 3);
  Pump();
  mpSong->ClearUndoHistory();
  const std::string before = PhraseXml();
  const auto rightClick = [&](const TPoint& at) {
    ClickAt(at, 3);
    ASSERT_TRUE(WaitUntil([&] { return Pump(), Menus().size() == 1; }));
    ASSERT_TRUE(WaitViewable(HandleOf(Menus()[0])));
  };
  // A click on the entry closes the menu.
  const auto choose = [&](const TContextMenuMainFrameView& level, const char16_t* caption) {
    ASSERT_TRUE(ClickMenuEntry(level, caption));
    ASSERT_TRUE(WaitUntil([&] { return Pump(), Menus().empty(); }));
  };

  ASSERT_NO_FATAL_FAILURE(rightClick(TPoint{LeftOfColumn(0) + 10, YOfLine(2)}));
  ViewsXvfbTest::WindowScreenshot(*Menus()[0], "phrase-bars-x11-context-menu");
  ASSERT_NO_FATAL_FAILURE(choose(*Menus()[0]->RootLevel(), u"Cut"));
  EXPECT_EQ(NoteAt(2), kPatternLineNoteEmpty);
  EXPECT_EQ(NoteAt(3), kPatternLineNoteEmpty);
  EXPECT_EQ(NoteAt(6), 55);
  EXPECT_EQ(LastStepName(), "Cut in Phrase");

  // A click on "Phrase" opens its sub-menu beside the menu.
  ASSERT_NO_FATAL_FAILURE(rightClick(TPoint{LeftOfColumn(0) + 10, YOfLine(6)}));
  TContextMenu& menu = *Menus()[0];
  ASSERT_TRUE(ClickMenuEntry(*menu.RootLevel(), u"Phrase"));
  ASSERT_TRUE(WaitUntil([&] { return Pump(), menu.RootLevel()->SubMenu() != nullptr; }));
  TViewWindow& sub = *menu.RootLevel()->SubMenuWindow();
  ASSERT_TRUE(WaitViewable(HandleOf(&sub)));
  ViewsXvfbTest::WindowScreenshot(sub, "phrase-bars-x11-context-submenu");
  ASSERT_NO_FATAL_FAILURE(choose(*menu.RootLevel()->SubMenu(), u"Transpose Notes Up 12"));
  EXPECT_EQ(NoteAt(6), 67);
  EXPECT_EQ(LastStepName(), "Transpose Notes in Phrase");
  EXPECT_EQ(UndoSteps(), 2);
  EXPECT_EQ(PhraseXml(), before);
}

}  // namespace velmora
