#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"

#include <gtest/gtest.h>

#include "KeyzonesTestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/memory/ScopeExit.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ContextMenuTestSupport.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/MenuEntry.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadRole.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineSong.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"
#include "gui/widgets/DragImages.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/SampleSliceMarker.h"
#include "support/AllocationCounter.h"

namespace velmora {

using VelmoraTest::Utf8;


class SampleSplitMapContainerViewTest : public KeyzonesTest {
 protected:
  // Pixels that the container turns into exactly `notes` notes.
  int32_t PixelsForNotes(int notes) const {
    const int32_t w = Container().Width();
    return (notes * w + 119) / 120;
  }
  int32_t PixelsForVelocities(int velocities) const {
    const int32_t h = Container().Height();
    return (velocities * h + 127) / 128;
  }
  // One zone 40 to 50, zoomed in; its right edge held and moved to 3
  // pixels inside the visible right end, that point.
  TPoint HoldRightEdgeNearTheVisibleEnd() {
    AddZones({{40, 50, 0, 127, 40}});
    MakeMap();
    for (int i = 0; i < 12; ++i) mpMap->OnMouseWheelUp(PointOf(40, 64).mX, PointOf(40, 64).mY, 0);
    Draw();
    Container().SetCurrentZone(&Mapping(0), true);
    Draw();
    const TRect zone = Container().ViewOf(&Mapping(0))->AbsoluteRect();
    const TRect visible = mpMap->ContentView().VisibleAreaRect();
    const int32_t y = zone.mY + zone.mHeight / 2;
    const TPoint nearEdge{visible.mX + visible.mWidth - 3, y};
    Mouse(kMouseMove, TPoint{zone.mX + zone.mWidth - 2, y});
    Mouse(kMouseLeftDown, TPoint{zone.mX + zone.mWidth - 2, y});
    Mouse(kMouseMove, TPoint{nearEdge.mX - 40, y});
    Mouse(kMouseMove, nearEdge);
    return nearEdge;
  }
};

// Boxes sit where their ranges are, never below 3 x 3, and tell their
// zone in the tooltip.
TEST_F(SampleSplitMapContainerViewTest, ZonesArePlacedByTheirRangesAndTellThemInTheirTooltips) {
  AddZones({{0, 119, 0, 127, 48}, {60, 60, 0, 0, 60}, {12, 23, 64, 127, 5}});
  MakeMap();
  ASSERT_EQ(Container().ZoneViews().Count(), 3);
  const TRect area = Container().AbsoluteRect();
  EXPECT_GT(area.mWidth, 600);
  EXPECT_GT(area.mHeight, 300);
  EXPECT_EQ(Container().ViewOf(&Mapping(0))->AbsoluteRect(), area);
  const TRect single = Container().ViewOf(&Mapping(1))->AbsoluteRect();
  EXPECT_EQ(single.mWidth, std::max(3, Container().XOfNote(61) - Container().XOfNote(60)));
  EXPECT_EQ(single.mHeight, std::max(3, Container().YOfVelocity(-1) - Container().YOfVelocity(0)));
  EXPECT_EQ(single.mY + single.mHeight, area.mY + area.mHeight);
  const TRect upper = Container().ViewOf(&Mapping(2))->AbsoluteRect();
  EXPECT_EQ(upper.mX, Container().XOfNote(12));
  EXPECT_EQ(upper.mX + upper.mWidth, Container().XOfNote(24));
  EXPECT_EQ(upper.mY, area.mY);
  EXPECT_EQ(upper.mY + upper.mHeight, Container().YOfVelocity(63));

  Samples().Sample(2)->Name().SetValue(TString(u"Kick"));
  EXPECT_EQ(Utf8(Container().ViewOf(&Mapping(2))->ToolTip()),
            "Sample: Kick\nBase Note: F-0\nNote Range: (C-1 to B-1)\nVelocity Range: (40 to 7F)");
  EXPECT_NE(Utf8(Container().ViewOf(&Mapping(0))->ToolTip()).find("(C-0 to B-9)"),
            std::string::npos);
  EXPECT_NE(Utf8(Container().ViewOf(&Mapping(0))->ToolTip()).find("\nVelocity Range: (00 to 7F)"),
            std::string::npos);

  // Too small for a velocity or a note: still 3 x 3.
  mpMap->SetSize(240, 150);
  Draw();
  ASSERT_LT(Container().Height(), 128);
  ASSERT_LT(Container().Width(), 360);
  const TRect tiny = Container().ViewOf(&Mapping(1))->AbsoluteRect();
  EXPECT_EQ(tiny.mWidth, 3);
  EXPECT_EQ(tiny.mHeight, 3);
}

// A click on a zone makes it the only selected one; a click on empty
// space unselects everything; Control toggles; Shift selects the span.
TEST_F(SampleSplitMapContainerViewTest, ClicksSelectToggleAndSpanZones) {
  AddZones({{0, 11, 0, 127, 0}, {24, 35, 0, 127, 24}, {48, 59, 0, 63, 48}, {48, 59, 64, 127, 48}});
  MakeMap();
  Click(PointOf(25, 20));
  EXPECT_EQ(Selected(), std::vector<int>{1});
  Click(PointOf(2, 20));
  EXPECT_EQ(Selected(), std::vector<int>{0});
  Click(PointOf(80, 20));
  EXPECT_EQ(Selected(), std::vector<int>{});
  EXPECT_EQ(Container().CurrentMapping(), nullptr);

  Click(PointOf(2, 20));
  const TPoint at = PointOf(50, 100);
  Container().OnMouseUp(at.mX, at.mY, kMouseFlagControl);
  EXPECT_EQ(Selected(), (std::vector<int>{3, 0}));
  Container().OnMouseUp(at.mX, at.mY, kMouseFlagControl);
  EXPECT_EQ(Selected(), std::vector<int>{0}) << "toggled off, the first selected becomes current";
  // Shift: every zone that overlaps the span of the two; the current stays.
  const TPoint span = PointOf(50, 10);
  Container().OnMouseUp(span.mX, span.mY, kMouseFlagShift);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Steps(), 0) << "selection never touches the document";
}

// The neighbour keys as a table, from no current zone and from zones.
TEST_F(SampleSplitMapContainerViewTest, NeighboursFollowTheKeysTable) {
  using TKind = TSampleSplitMapContainerView::TNeighbour;
  AddZones({{40, 50, 30, 60, 40},
            {10, 20, 0, 127, 10},
            {45, 47, 61, 127, 45},
            {10, 15, 0, 10, 10},
            {70, 80, 0, 20, 70}});
  MakeMap();
  const struct {
    int mFrom;  // -1: no current zone
    TKind mKind;
    int mExpected;  // -1: nothing happens
  } cases[] = {
      {-1, TSampleSplitMapContainerView::kPreviousByVelocity, 1},  // smallest velocity start, earlier tie
      {-1, TSampleSplitMapContainerView::kNextByNote, 1},          // smallest note start, earlier tie
      {-1, TSampleSplitMapContainerView::kPreviousByNote, 4},
      {-1, TSampleSplitMapContainerView::kNextByVelocity, 2},
      {0, TSampleSplitMapContainerView::kNextByNote, 2},
      {0, TSampleSplitMapContainerView::kPreviousByNote, 1},
      {0, TSampleSplitMapContainerView::kPreviousByVelocity, 2},
      {0, TSampleSplitMapContainerView::kNextByVelocity, -1},
      {2, TSampleSplitMapContainerView::kNextByVelocity, 0},
      {1, TSampleSplitMapContainerView::kNextByVelocity, -1},
      {3, TSampleSplitMapContainerView::kPreviousByVelocity, -1},  // 1 starts at 0 too
      {3, TSampleSplitMapContainerView::kNextByNote, 0},
  };
  for (const auto& c : cases) {
    Container().SetCurrentZone(c.mFrom >= 0 ? &Mapping(c.mFrom) : nullptr, true);
    mpMap->SelectNeighbour(c.mKind, false);
    const int expected = c.mExpected >= 0 ? c.mExpected : c.mFrom;
    EXPECT_EQ(Selected(), expected >= 0 ? std::vector<int>{expected} : std::vector<int>{})
        << "from " << c.mFrom << " kind " << int(c.mKind);
  }
  // Shift extends from the anchor to the zone reached.
  Container().SetCurrentZone(&Mapping(1), true);
  mpMap->SelectNeighbour(TSampleSplitMapContainerView::kNextByNote, true);
  mpMap->SelectNeighbour(TSampleSplitMapContainerView::kNextByNote, true);
  EXPECT_EQ(Selected(), (std::vector<int>{2, 0, 1, 3}));
}

// The drags of the table, each one undo step; moving back
// restores the zones.
TEST_F(SampleSplitMapContainerViewTest, BodyDragsMoveEverySelectedZoneFromItsStartValues) {
  AddZones({{40, 50, 0, 63, 45}, {117, 119, 0, 127, 118}, {60, 70, 0, 127, 10}, {5, 6, 0, 127, 5}});
  MakeMap();
  Container().SetSelection(Mappings({1, 2}));
  Container().SetCurrentZone(&Mapping(0), false);
  ASSERT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
  const TPoint from = PointOf(44, 30);
  Drag(from, TPoint{from.mX + PixelsForNotes(3), from.mY - PixelsForVelocities(10)});
  EXPECT_EQ(ZoneOf(0), (TZone{43, 53, 10, 73, 48}));
  EXPECT_EQ(ZoneOf(1), (TZone{120 - 1, 119, 0, 127, 119})) << "pushed against the end: narrower";
  EXPECT_EQ(ZoneOf(2), (TZone{63, 73, 0, 127, 10})) << "a base note outside stays";
  EXPECT_EQ(ZoneOf(3), (TZone{5, 6, 0, 127, 5})) << "unselected";
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(Utf8(mpSong->UndoChain()->UndoName()), "Update Sample Mapping");

  mpSong->Undo();
  EXPECT_EQ(ZoneOf(0), (TZone{40, 50, 0, 63, 45}));
  EXPECT_EQ(ZoneOf(1), (TZone{117, 119, 0, 127, 118}));
}

// Edge drags: the grabbed edge follows the mouse and stops at the other
// edge; selected zones take the same change, limited by their own ends.
TEST_F(SampleSplitMapContainerViewTest, EdgeDragsResizeAndSelectedZonesFollow) {
  AddZones({{40, 50, 0, 100, 45}, {60, 62, 20, 30, 60}});
  MakeMap();
  Container().SetSelection(Mappings({1}));
  Container().SetCurrentZone(&Mapping(0), false);
  Draw();
  const TRect a = Container().ViewOf(&Mapping(0))->AbsoluteRect();
  const int32_t middleY = a.mY + a.mHeight / 2;
  // The right edge 2 notes further.
  Drag(TPoint{a.mX + a.mWidth - 2, middleY}, TPoint{Container().XOfNote(53) + 1, middleY});
  EXPECT_EQ(ZoneOf(0), (TZone{40, 52, 0, 100, 45}));
  EXPECT_EQ(ZoneOf(1), (TZone{60, 64, 20, 30, 60}));
  EXPECT_EQ(Steps(), 1);
  // The top edge down: B's end follows, limited to its start.
  const TRect c = Container().ViewOf(&Mapping(0))->AbsoluteRect();
  const int32_t middleX = c.mX + c.mWidth / 2;
  Drag(TPoint{middleX, c.mY + 1}, TPoint{middleX, Container().YOfVelocity(10) + 1});
  EXPECT_EQ(ZoneOf(0).mVelocityEnd, 10);
  EXPECT_EQ(ZoneOf(1).mVelocityEnd, 20);
  EXPECT_EQ(Steps(), 2);
  // The left edge past the right one stops there; B's start stops at its
  // own end.
  const TRect b = Container().ViewOf(&Mapping(0))->AbsoluteRect();
  const int32_t lowY = b.mY + b.mHeight / 2;
  Drag(TPoint{b.mX + 1, lowY}, TPoint{Container().XOfNote(90), lowY});
  EXPECT_EQ(ZoneOf(0).mNoteStart, 52);
  EXPECT_EQ(ZoneOf(0).mNoteEnd, 52);
  EXPECT_EQ(ZoneOf(1).mNoteStart, 64);
  EXPECT_EQ(ZoneOf(1).mNoteEnd, 64);
  EXPECT_EQ(Steps(), 3);
}

// Deleting removes the samples and makes the zone now at the first
// deleted index current; moving to the other layer shows that layer.
TEST_F(SampleSplitMapContainerViewTest, DeleteAndMoveToTheOtherLayer) {
  AddZones({{0, 9, 0, 127, 0}, {10, 19, 0, 127, 10}, {20, 29, 0, 127, 20}, {30, 39, 0, 127, 30},
            {40, 49, 0, 127, 40}});
  MakeMap();
  TSampleSplitMapping* fifth = &Mapping(4);
  Container().SetCurrentZone(&Mapping(3), true);
  mpMap->DeleteSelectedZones();
  EXPECT_EQ(Samples().SampleCount(), 4);
  EXPECT_EQ(Container().CurrentMapping(), fifth);
  EXPECT_EQ(Container().ZoneViews().Count(), 4);

  Container().SetCurrentZone(&Mapping(0), true);
  Container().ToggleZone(&Mapping(1));
  Container().MoveSelectedToOtherLayer();
  EXPECT_EQ(mpMap->Layer(), 1);
  EXPECT_EQ(Container().ZoneViews().Count(), 2);
  EXPECT_EQ(Mapping(0).Layer().Value(), 1);
  EXPECT_EQ(Selected().size(), 2u);

  mpMap->SetLayer(0);
  Container().SelectAll();
  mpMap->DeleteSelectedZones();
  EXPECT_EQ(Container().CurrentMapping(), nullptr);
  EXPECT_EQ(Samples().SampleCount(), 2);
}

// The rubber band selects what it touches; the zone under its end is
// current.
TEST_F(SampleSplitMapContainerViewTest, TheRubberBandSelectsTheZonesItTouches) {
  AddZones({{0, 9, 0, 40, 0}, {20, 29, 0, 40, 20}, {40, 49, 0, 40, 40}, {60, 69, 100, 127, 60}});
  MakeMap();
  Drag(PointOf(5, 80), PointOf(25, 20));
  EXPECT_EQ(Selected(), (std::vector<int>{1, 0}));
  EXPECT_FALSE(Container().IsRubberBandActive());
  Drag(PointOf(100, 120), PointOf(45, 30));
  EXPECT_EQ(Selected(), (std::vector<int>{2, 3}));
  EXPECT_EQ(Steps(), 0);
}

}  // namespace velmora

namespace velmora {


class SampleSplitMapDropTest : public SampleSplitMapContainerViewTest {
 protected:
  TPtr<TFileDragContent> Files(const std::vector<std::string>& names) {
    TList<TString> paths;
    for (const std::string& name : names) paths.Append(TString((mFolder + name).c_str()));
    return TPtr<TFileDragContent>(new TFileDragContent(nullptr, paths, TDragContent::TDragImages()));
  }
  // The container's point at the note and at the share of its height from
  // the top.
  TPoint At(int note, double fromTop) const {
    const TRect area = Container().AbsoluteRect();
    return TPoint{Container().XOfNote(note) + 1, area.mY + int32_t(fromTop * area.mHeight)};
  }
};

// The height picks the notes a file gets: the bottom sixth 24, the next
// 12, the upper two thirds 1 to 12; only sample files count.
TEST_F(SampleSplitMapDropTest, TheDropPreviewFollowsThePointer) {
  MakeMap();
  EXPECT_FALSE(Container().CanAcceptDrop(0, 0, Files({"a.txt"}).Get(), 0));
  const TPtr<TFileDragContent> files = Files({"a.wav", "b.txt", "c.flac"});
  ASSERT_TRUE(Container().CanAcceptDrop(0, 0, files.Get(), 0));
  const struct {
    double mFromTop;
    int mWidth;
  } cases[] = {{0.95, 24}, {0.75, 12}, {0.01, 1}, {0.34, 6}, {0.6, 10}};
  for (const auto& c : cases) {
    const TPoint at = At(40, c.mFromTop);
    Container().OnDragOver(at.mX, at.mY, files.Get());
    EXPECT_EQ(Container().DropNote(), 40);
    EXPECT_EQ(Container().DropZoneWidth(), c.mWidth) << c.mFromTop;
  }
  Screenshot("keyzones-drop-preview");
  Container().OnDragLeave(0, 0, files.Get());
  EXPECT_EQ(Container().DropNote(), -1);
  EXPECT_EQ(Container().DropZoneWidth(), 1);
}

// Six files of 12 notes each at note 110: the first zone is 110 to 119,
// the other five keep the mapping their insertion gave them; a file that
// fails keeps its empty sample and the next goes on.
TEST_F(SampleSplitMapDropTest, DroppedFilesBecomeZonesFromTheNote) {
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back("s" + std::to_string(i) + ".wav");
    WriteSilentWav(mFolder + names.back(), 100);
  }
  MakeMap();
  const TPtr<TFileDragContent> files = Files(names);
  ASSERT_TRUE(Container().CanAcceptDrop(0, 0, files.Get(), 0));
  const TPoint at = At(110, 0.75);
  Container().OnDragOver(at.mX, at.mY, files.Get());
  Gesture([&] { Container().OnDrop(at.mX, at.mY, files.Get(), 0); });
  ASSERT_EQ(Samples().SampleCount(), 6);
  EXPECT_EQ(ZoneOf(0), (TZone{110, 119, 0, 127, 110}));
  for (int i = 1; i < 6; ++i) {
    EXPECT_TRUE(Samples().Sample(i)->HasSampleData()) << i;
    EXPECT_NE(ZoneOf(i).mNoteStart, 110) << i;
  }
  EXPECT_EQ(Container().CurrentMapping(), &Mapping(0));
  EXPECT_EQ(Container().DropNote(), -1);

  // A broken file between two good ones, at note 0 with 24 notes each.
  VelmoraTest::WriteFileBytes(mFolder + "broken.wav", "RIFF", 4);
  const TPtr<TFileDragContent> more = Files({"s0.wav", "broken.wav", "s1.wav"});
  ASSERT_TRUE(Container().CanAcceptDrop(0, 0, more.Get(), 0));
  const TPoint low = At(0, 0.95);
  Container().OnDragOver(low.mX, low.mY, more.Get());
  Samples().SetSelectedSampleIndex(5);
  VelmoraTest::TMessageRecorder messages;
  Gesture([&] { Container().OnDrop(low.mX, low.mY, more.Get(), 0); });
  ASSERT_EQ(Samples().SampleCount(), 9);
  EXPECT_EQ(CountMessagesWith(messages.mMessages, "2: "), 1) << "the handler reports the broken file";
  EXPECT_EQ(CountMessagesWith(messages.mMessages, "successfully loaded"), 2);
  EXPECT_EQ(ZoneOf(6), (TZone{0, 23, 0, 127, 0}));
  EXPECT_FALSE(Samples().Sample(7)->HasSampleData());
  EXPECT_EQ(ZoneOf(8), (TZone{24, 47, 0, 127, 24}));
}

// A sliced map takes no files.
TEST_F(SampleSplitMapDropTest, ASlicedMapTakesNoFiles) {
  AddZones({{0, 119, 0, 127, 48}});
  TSample& sample = *Samples().Sample(0);
  ASSERT_TRUE(sample.CreateSampleData(4000, 1, 16, 44100));
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(1000), false);
  MakeMap();
  EXPECT_FALSE(Container().CanAcceptDrop(0, 0, Files({"a.wav"}).Get(), 0));
}

}  // namespace velmora

namespace velmora {

// The menu's entries by state: caption, separator above, enabled.
TEST_F(SampleSplitMapContainerViewTest, TheMenuEntriesFollowTheMapsState) {
  AddZones({{0, 59, 0, 127, 0}, {60, 119, 0, 127, 60}});
  MakeMap();
  const auto entries = [&] {
    std::vector<std::string> lines;
    for (const TPtr<TMenuEntry>& entry : Container().ContextMenuEntries()) {
      lines.push_back(std::string(entry->mSeparatorAbove ? "--" : "") + Utf8(entry->mCaption) +
                      (entry->IsEnabled() ? "" : " (off)"));
    }
    return lines;
  };
  EXPECT_EQ(entries(), (std::vector<std::string>{"Select All", "--Insert New", "Remove (off)",
                                                 "--Move to 'Note-Off Layer' (off)", "--Generate Drum Kit",
                                                 "Distribute Equally", "Layer all Samples"}));
  Container().SetCurrentZone(&Mapping(1), true);
  mpMap->SetLayer(1);
  EXPECT_EQ(entries(), (std::vector<std::string>{"Select All", "--Insert New", "Remove (off)",
                                                 "--Move to 'Note-On Layer' (off)",
                                                 "--Generate Drum Kit (off)",
                                                 "Distribute Equally (off)", "Layer all Samples (off)"}));
  mpMap->SetLayer(0);
  Container().SetCurrentZone(&Mapping(1), true);
  EXPECT_EQ(entries()[2], "Remove");
  // "Remove" removes the zone's sample.
  Gesture([&] { Container().ContextMenuEntries()[2]->Invoke(); });
  EXPECT_EQ(Samples().SampleCount(), 1);
}

// "Load Sample(s)..." places single keys at the mouse, the first on the
// C at or below it; a drum-kit layout with room stays one.
TEST_F(SampleSplitMapDropTest, LoadSamplesPlacesKeysAtTheMouseOrKeepsTheDrumKit) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) WriteSilentWav(mFolder + name, 100);
  MakeMap();
  VelmoraTest::TDialogScript script;
  script.mChosenPaths = {mFolder + "a.wav", mFolder + "b.wav"};
  Mouse(kMouseMove, PointOf(64, 60));
  Gesture([&] { Container().LoadSamples(); });
  EXPECT_EQ(script.mShown, std::vector<std::string>{"open: Select one or more sample files"});
  ASSERT_EQ(Samples().SampleCount(), 2);
  EXPECT_EQ(ZoneOf(0), (TZone{60, 60, 0, 127, 60}));
  EXPECT_EQ(ZoneOf(1), (TZone{65, 65, 0, 127, 65}));
  EXPECT_EQ(Container().CurrentMapping(), &Mapping(1));

  Gesture([&] { mpMap->CreateDrumKit(); });
  const int firstKey = ZoneOf(0).mNoteStart;
  script.mChosenPaths = {mFolder + "c.wav"};
  Gesture([&] { Container().LoadSamples(); });
  ASSERT_EQ(Samples().SampleCount(), 3);
  EXPECT_EQ(ZoneOf(0).mNoteStart, firstKey);
  EXPECT_EQ(ZoneOf(2).mNoteStart, firstKey + 2) << "the drum kit grew by a key";
  // Nothing chosen: nothing happens.
  Gesture([&] { Container().LoadSamples(); });
  EXPECT_EQ(Samples().SampleCount(), 3);
}

}  // namespace velmora

namespace velmora {

// Near the visible right edge each tick scrolls 50 pixels and the dragged
// edge follows the note under the mouse; away from the edges nothing
// scrolls, and the drag's end stops the ticks.
TEST_F(SampleSplitMapContainerViewTest, DragsNearTheVisibleEdgeScrollTheContent) {
  // The ticks are called here; the dispatcher only holds the timer.
  TTimerDispatcher::Create(false);
  const TScopeExit noTimers([] { TTimerDispatcher::Destroy(); });
  const TPoint nearEdge = HoldRightEdgeNearTheVisibleEnd();
  TSampleSplitMapContentView& content = mpMap->ContentView();
  ASSERT_GT(content.Width(), 2 * content.VisibleAreaRect().mWidth);
  const TRect visible = content.VisibleAreaRect();
  const int32_t y = nearEdge.mY;
  ASSERT_TRUE(Container().IsTimerRunning());
  const int endBefore = ZoneOf(0).mNoteEnd;
  EXPECT_EQ(endBefore, Container().NoteAt(nearEdge.mX) - 1);
  const int32_t offset = content.ScrollOffset().mX;
  for (int tick = 1; tick <= 3; ++tick) {
    Container().OnTimer();
    EXPECT_EQ(content.ScrollOffset().mX, offset + 50 * tick);
    EXPECT_EQ(ZoneOf(0).mNoteEnd, Container().NoteAt(nearEdge.mX) - 1) << tick;
  }
  EXPECT_GT(ZoneOf(0).mNoteEnd, endBefore);
  // Away from the edges a tick changes nothing.
  Mouse(kMouseMove, TPoint{visible.mX + visible.mWidth / 2, y});
  const int32_t still = content.ScrollOffset().mX;
  Container().OnTimer();
  EXPECT_EQ(content.ScrollOffset().mX, still);
  Mouse(kMouseLeftUp, TPoint{visible.mX + visible.mWidth / 2, y});
  EXPECT_FALSE(Container().IsTimerRunning());
  EXPECT_EQ(Steps(), 1);
}

}  // namespace velmora

namespace velmora {

// Each box fills over the grid at 0.85 when current, 0.65 when selected,
// 0.35 otherwise; the current one shows its handles' cursors: 15 on the
// body, 19 on the side edges, 18 on the top and bottom.
TEST_F(SampleSplitMapContainerViewTest, FillsAndCursorsFollowTheSelection) {
  AddZones({{10, 29, 0, 127, 10}, {40, 59, 0, 127, 40}, {70, 89, 0, 127, 70}});
  for (int i = 0; i < 3; ++i) Mapping(i).Layer().SetValue(1);
  MakeMap();
  // A point inside each box, clear of its caption and handles.
  std::vector<TPoint> points;
  for (const int note : {20, 50, 80}) points.push_back(TPoint{Container().XOfNote(note) + 3, Container().YOfVelocity(20)});
  std::vector<TColor> grid;
  TMemorySurface* surface = Draw();
  for (const TPoint& p : points) grid.push_back(surface->Pixel(p));
  for (int i = 0; i < 3; ++i) Mapping(i).Layer().SetValue(0);
  Container().SetSelection(Mappings({1}));
  Container().SetCurrentZone(&Mapping(0), false);
  surface = Draw();
  const TColor fill = AutomationThemeColor(TSkinColors::kAutomationLineFill);
  const float opacities[] = {0.85f, 0.65f, 0.35f};
  for (int i = 0; i < 3; ++i) {
    const TColor seen = surface->Pixel(points[size_t(i)]);
    const auto expect = [&](uint8_t f, uint8_t b) { return f * opacities[i] + b * (1.0f - opacities[i]); };
    EXPECT_NEAR(seen.mRed, expect(fill.mRed, grid[size_t(i)].mRed), 2.0) << i;
    EXPECT_NEAR(seen.mGreen, expect(fill.mGreen, grid[size_t(i)].mGreen), 2.0) << i;
    EXPECT_NEAR(seen.mBlue, expect(fill.mBlue, grid[size_t(i)].mBlue), 2.0) << i;
  }

  TSampleSplitMapContainerView::TMappingView& current = *Container().ViewOf(&Mapping(0));
  const TRect box = current.AbsoluteRect();
  const struct {
    TPoint mAt;
    int32_t mCursor;
  } cursors[] = {{{box.mX + box.mWidth / 2, box.mY + box.mHeight / 2}, 15},
                 {{box.mX + 1, box.mY + box.mHeight / 2}, 19},
                 {{box.mX + box.mWidth - 2, box.mY + box.mHeight / 2}, 19},
                 {{box.mX + box.mWidth / 2, box.mY + 1}, 18},
                 {{box.mX + box.mWidth / 2, box.mY + box.mHeight - 2}, 18}};
  for (const auto& c : cursors) {
    Mouse(kMouseMove, c.mAt);
    EXPECT_EQ(current.Cursor(), c.mCursor) << c.mAt.mX << "," << c.mAt.mY;
  }
  // A selected zone that is not current shows none.
  const TRect other = Container().ViewOf(&Mapping(1))->AbsoluteRect();
  Mouse(kMouseMove, TPoint{other.mX + other.mWidth / 2, other.mY + other.mHeight / 2});
  EXPECT_EQ(Container().ViewOf(&Mapping(1))->Cursor(), -1);
}

}  // namespace velmora

namespace velmora {

// Escape held in the window cancels the import before the next file, with
// a message; released, the drop goes on.
TEST_F(SampleSplitMapDropTest, EscapeHeldCancelsTheImport) {
  WriteSilentWav(mFolder + "a.wav", 100);
  MakeMap();
  VelmoraTest::TMessageRecorder messages;
  const TPtr<TFileDragContent> files = Files({"a.wav", "a.wav"});
  const auto escape = [&](int32_t released) {
    ViewTest::TViewRig::Send(
        new TKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), released, false, mpWindow.Get()));
  };
  escape(0);
  ASSERT_TRUE(Container().CanAcceptDrop(0, 0, files.Get(), 0));
  const TPoint at = At(20, 0.75);
  Container().OnDragOver(at.mX, at.mY, files.Get());
  Gesture([&] { Container().OnDrop(at.mX, at.mY, files.Get(), 0); });
  EXPECT_EQ(messages.mMessages, std::vector<std::string>{"0: Import was canceled."});
  EXPECT_EQ(Samples().SampleCount(), 0);
  escape(1);
  ASSERT_TRUE(Container().CanAcceptDrop(0, 0, files.Get(), 0));
  Container().OnDragOver(at.mX, at.mY, files.Get());
  Gesture([&] { Container().OnDrop(at.mX, at.mY, files.Get(), 0); });
  EXPECT_EQ(Samples().SampleCount(), 2);
}

}  // namespace velmora

namespace velmora {

// A right click opens "Sample Mappings" on an editable map, making an
// unselected zone under it current; a sliced map opens no menu.
TEST_F(SampleSplitMapContainerViewTest, ARightClickOpensTheMenuOnlyOnAnEditableMap) {
  const ContextMenuRig::TScopedMenuScreen screen(*mpWindow);
  const auto menus = [&] {
    int count = 0;
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (child->HasHandle() && child->WindowKind() == kPopupWindowKind) ++count;
    }
    return count;
  };
  AddZones({{0, 59, 0, 127, 0}, {60, 119, 0, 127, 60}});
  MakeMap();
  const TPoint at = PointOf(70, 64);
  EXPECT_TRUE(Container().OnRightMouseUp(at.mX, at.mY, 0));
  EXPECT_EQ(menus(), 1);
  EXPECT_EQ(Container().CurrentMapping(), &Mapping(1));
  mpWindow->CloseChildWindowsOfKind(kPopupWindowKind);

  TSample& sample = *Samples().Sample(0);
  ASSERT_TRUE(sample.CreateSampleData(4000, 1, 16, 44100));
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(1000), false);
  ASSERT_FALSE(mpMap->IsEditable());
  Container().OnRightMouseUp(at.mX, at.mY, 0);
  EXPECT_EQ(menus(), 0);
}

}  // namespace velmora

namespace velmora {

// The markers follow the notes the player sounds with the instrument,
// read at each paint pass.
TEST_F(SampleSplitMapContainerViewTest, MarkersFollowTheNotesThePlayerSounds) {
  // The player's own parts of the rig's instance, as the plug-in makes them.
  TPlayerDspDeviceFactory::Destroy();
  TPlayerPrefs::Destroy();
  mOwnPrefs = false;
  InitPlayerSubsystems();
  TPlayerTrackNoteColumnPlayer::Register();
  TPlayerInstrument::Register();
  TPlayerPrefs::Instance()->mNumberOfConcurrentAudioThreads = 1;
  mpSong->SetNumberOfTracks(2, 2);
  AddZones({{0, 119, 0, 127, 48}});
  ASSERT_TRUE(Samples().Sample(0)->CreateSampleData(1 << 16, 1, 16, 44100));
  TPlayerEngine* engine = TPlayerEngine::Create(new TVelmoraEngineSong(mpSong.Get()), false);
  const TScopeExit noEngine([] {
    TPlayerEngine::Destroy();
    {
      TScopedThreadRole role(kThreadRoleAudio);
      TThreadCommunicator::Instance()->ProcessCommands();
    }
    VelmoraTest::ProcessCommands();
    ShutdownPlayerSubsystems();
    TPlayerSongInstrument::SetMaker(nullptr);
    TPlayerTrack::SetColumnPlayerMaker(nullptr);
  });
  std::vector<float> output(512);
  const auto block = [&] {
    TScopedThreadRole role(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
    float* left[] = {output.data()};
    float* right[] = {output.data() + 256};
    engine->Process({}, {}, {left, 1}, {right, 1}, 256, nullptr);
  };
  engine->SetNumOutputs(2);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    engine->SetSampleRate(44100);
    engine->ApplySampleRate(44100);
    engine->SetBlockSize(256);
  }
  block();
  MakeMap();
  {
    TScopedThreadRole role(kThreadRoleAudio);
    engine->PlayerSong().TriggerNote(0, 0, 60, 0, 0, 0.5f, false, true);
  }
  block();
  // Only the new marker's place is repainted.
  mpWindowFrame->RefreshRecursive();
  const int32_t left = Container().XOfNote(60) - 3;
  EXPECT_EQ(mpWindowFrame->DirtyRects().Count(), 1);
  if (mpWindowFrame->DirtyRects().Count() == 1) {
    EXPECT_EQ(mpWindowFrame->DirtyRects()[0],
              (TRect{left, Container().YOfVelocity(63) - 2, Container().XOfNote(61) + 3 - left, 6}));
  }
  TMemorySurface* surface = Draw();
  EXPECT_EQ(Container().PlayingVelocities()[60], 63);
  EXPECT_EQ(Container().PlayingVelocities()[61], -1);
  // Idle frames while the note sounds draw and allocate nothing.
  TList<TRect> painted;
  const uint64_t allocations = AllocationCounter::ThreadCount();
  int dirty = 0;
  for (int frame = 0; frame < 20; ++frame) {
    mpWindowFrame->RefreshRecursive();
    dirty += mpWindowFrame->DirtyRects().Count();
    mpWindowFrame->DrawDirtyRects(painted, *surface);
  }
  EXPECT_EQ(AllocationCounter::ThreadCount(), allocations);
  EXPECT_EQ(dirty, 0);
  {
    TScopedThreadRole role(kThreadRoleAudio);
    engine->PlayerSong().StopSampleVoices(0, 0);
  }
  block();
  block();
  Draw();
  EXPECT_EQ(Container().PlayingVelocities()[60], -1);
}

}  // namespace velmora

namespace velmora {

namespace {

// The lines the overlay writes, without their places.
std::vector<std::string> OverlayLines(TSampleSplitMapContainerView& container) {
  const TPtr<SkinRig::TTextSurface> texts = SkinRig::MakeTextSurface(1020, 620);
  container.DrawOverlay(*texts);
  std::vector<std::string> lines;
  for (const std::string& placed : texts->mTexts) lines.push_back(placed.substr(placed.find(':') + 1));
  return lines;
}

}  // namespace

// An empty instrument asks for files, unless files are dragged over it; a
// sliced one says why it cannot be edited.
TEST_F(SampleSplitMapDropTest, TheEmptyAndTheSlicedMapsSayWhy) {
  MakeMap();
  EXPECT_EQ(OverlayLines(Container()),
            (std::vector<std::string>{"No samples present.",
                                      "Drag one or multiple audio files here to map them."}));
  const TPtr<TFileDragContent> files = Files({"a.wav"});
  ASSERT_TRUE(Container().CanAcceptDrop(0, 0, files.Get(), 0));
  const TPoint at = At(36, 0.95);
  Container().OnDragOver(at.mX, at.mY, files.Get());
  EXPECT_EQ(OverlayLines(Container()), std::vector<std::string>{"C-3"}) << "the preview's note only";
  Container().OnDragLeave(0, 0, files.Get());

  AddZones({{0, 119, 0, 127, 48}, {0, 119, 0, 127, 48}});
  Draw();
  EXPECT_EQ(OverlayLines(Container()), std::vector<std::string>{});
  TSample& sample = *Samples().Sample(0);
  ASSERT_TRUE(sample.CreateSampleData(4000, 1, 16, 44100));
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(1000), false);
  Draw();
  EXPECT_EQ(OverlayLines(Container()),
            (std::vector<std::string>{"The current instrument is sliced, and thus automatically mapped.",
                                      "Change mapping options with the 'Drum Kit' options."}));
}

// On a sliced instrument the current zone shows no edit cursor and takes
// no drag; nothing changes.
TEST_F(SampleSplitMapContainerViewTest, ASlicedMapsZonesTakeNoGrab) {
  AddZones({{40, 59, 0, 127, 40}, {60, 79, 0, 127, 60}});
  TSample& sample = *Samples().Sample(0);
  ASSERT_TRUE(sample.CreateSampleData(4000, 1, 16, 44100));
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(1000), false);
  // Slicing mapped the slices to keys; a wide zone to grab.
  Mapping(0).SetNoteRange(TRange<int>{40, 59});
  mpSong->ClearUndoHistory();
  const TZone first = ZoneOf(0);
  const TZone second = ZoneOf(1);
  MakeMap();
  ASSERT_FALSE(mpMap->IsEditable());
  Container().SetCurrentZone(&Mapping(0), true);
  Draw();
  TSampleSplitMapContainerView::TMappingView& current = *Container().ViewOf(&Mapping(0));
  const TRect box = current.AbsoluteRect();
  const int32_t y = box.mY + box.mHeight / 2;
  for (const TPoint at : {TPoint{box.mX + box.mWidth / 2, y}, TPoint{box.mX + box.mWidth - 2, y},
                          TPoint{box.mX + 1, y}}) {
    Mouse(kMouseMove, at);
    EXPECT_EQ(current.Cursor(), -1) << at.mX;
    Drag(at, TPoint{at.mX + PixelsForNotes(5), y - PixelsForVelocities(20)});
  }
  EXPECT_EQ(ZoneOf(0), first);
  EXPECT_EQ(ZoneOf(1), second);
  EXPECT_EQ(Steps(), 0);
}

// The caption runs along a tall narrow zone and across a wide flat one.
TEST_F(SampleSplitMapContainerViewTest, CaptionsTurnOnTallNarrowZones) {
  AddZones({{60, 60, 0, 127, 60}, {0, 59, 0, 20, 0}});
  MakeMap();
  const auto drawn = [&](int sample) {
    const TPtr<SkinRig::TTextSurface> texts = SkinRig::MakeTextSurface(1020, 620);
    Container().ViewOf(&Mapping(sample))->DrawCaption(*texts);
    return texts->mTexts;
  };
  const TRect narrow = Container().ViewOf(&Mapping(0))->AbsoluteRect();
  ASSERT_LT(narrow.mWidth, narrow.mHeight);
  const std::vector<std::string> turned = drawn(0);
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_EQ(turned[0].rfind("turned ", 0), 0u) << turned[0];
  const std::vector<std::string> across = drawn(1);
  ASSERT_EQ(across.size(), 1u);
  EXPECT_NE(across[0].rfind("turned ", 0), 0u) << across[0];
  EXPECT_NE(across[0].find("Sample 01"), std::string::npos) << across[0];
  Screenshot("keyzones-captions");
}

}  // namespace velmora

namespace velmora {

// While the rubber band grows, the repainted rectangles cover it where it
// is on the screen.
TEST_F(SampleSplitMapContainerViewTest, TheRubberBandRepaintsWhereItIs) {
  AddZones({{100, 119, 0, 127, 100}});
  MakeMap();
  const TPoint start = PointOf(10, 100);
  const TPoint end = PointOf(40, 30);
  Mouse(kMouseMove, start);
  Mouse(kMouseLeftDown, start);
  Mouse(kMouseMove, TPoint{start.mX + 10, start.mY - 10});
  ASSERT_TRUE(Container().IsRubberBandActive());
  Draw();
  Mouse(kMouseMove, end);
  const auto covered = [&](const TPoint& p) {
    for (const TRect& rect : mpWindowFrame->DirtyRects()) {
      if (p.mX >= rect.mX && p.mX < rect.mX + rect.mWidth && p.mY >= rect.mY && p.mY < rect.mY + rect.mHeight) {
        return true;
      }
    }
    return false;
  };
  // The band runs from the start up to, not including, the end.
  const TPoint corners[] = {start, TPoint{end.mX - 1, end.mY - 1}, TPoint{start.mX, end.mY - 1},
                            TPoint{end.mX - 1, start.mY}};
  for (const TPoint corner : corners) EXPECT_TRUE(covered(corner)) << corner.mX << "," << corner.mY;
  Draw();
  Mouse(kMouseLeftUp, end);
  ASSERT_FALSE(Container().IsRubberBandActive());
  for (const TPoint corner : corners) {
    EXPECT_TRUE(covered(corner)) << "the band's last place " << corner.mX << "," << corner.mY;
  }
}

}  // namespace velmora

namespace velmora {

namespace {

// Runs its call once, after the first change of the samples' list.
class TAfterFirstSample : public TObserver {
 public:
  explicit TAfterFirstSample(std::function<void()> call) : TObserver(kThreadRoleGui), mCall(std::move(call)) {}
  void OnSamples(TObservable* /*sender*/, TNotificationKind kind) {
    if (kind != kNotifyAfterChange || mDone) return;
    mDone = true;
    mCall();
  }

 private:
  std::function<void()> mCall;
  bool mDone = false;
};

}  // namespace

// Escape pressed while the first of three files loads: the import stops
// before the second with the message, the first sample stays.
TEST_F(SampleSplitMapDropTest, EscapeDuringADropKeepsTheSamplesLoadedBefore) {
  WriteSilentWav(mFolder + "a.wav", 100);
  MakeMap();
  VelmoraTest::TMessageRecorder messages;
  const TPtr<TAfterFirstSample> escape(new TAfterFirstSample([&] {
    ViewTest::TViewRig::Send(
        new TKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), 0, false, mpWindow.Get()));
  }));
  Samples().SamplesChangedObservable().AddObserver(escape.Get(), &TAfterFirstSample::OnSamples);
  const TPtr<TFileDragContent> files = Files({"a.wav", "a.wav", "a.wav"});
  ASSERT_TRUE(Container().CanAcceptDrop(0, 0, files.Get(), 0));
  const TPoint at = At(20, 0.75);
  Container().OnDragOver(at.mX, at.mY, files.Get());
  Gesture([&] { Container().OnDrop(at.mX, at.mY, files.Get(), 0); });
  Samples().SamplesChangedObservable().RemoveObserver(escape.Get(), &TAfterFirstSample::OnSamples);
  ViewTest::TViewRig::Send(
      new TKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), 1, false, mpWindow.Get()));
  EXPECT_EQ(CountMessagesWith(messages.mMessages, "Attempting to load"), 1);
  ASSERT_FALSE(messages.mMessages.empty());
  EXPECT_EQ(messages.mMessages.back(), "0: Import was canceled.");
  ASSERT_EQ(Samples().SampleCount(), 1);
  EXPECT_TRUE(Samples().Sample(0)->HasSampleData());
  EXPECT_EQ(ZoneOf(0), (TZone{20, 31, 0, 127, 20}));
  EXPECT_EQ(Steps(), 1);
}

// A file that fails in "Load Sample(s)..." is reported and ends the
// loop: its empty sample stays, the files after it are not loaded.
TEST_F(SampleSplitMapDropTest, AFailedFileEndsLoadSamples) {
  WriteSilentWav(mFolder + "a.wav", 100);
  WriteSilentWav(mFolder + "b.wav", 100);
  VelmoraTest::WriteFileBytes(mFolder + "broken.wav", "RIFF", 4);
  MakeMap();
  VelmoraTest::TMessageRecorder messages;
  VelmoraTest::TDialogScript script;
  script.mChosenPaths = {mFolder + "a.wav", mFolder + "broken.wav", mFolder + "b.wav"};
  Mouse(kMouseMove, PointOf(64, 60));
  Gesture([&] { Container().LoadSamples(); });
  ASSERT_EQ(Samples().SampleCount(), 2);
  EXPECT_TRUE(Samples().Sample(0)->HasSampleData());
  EXPECT_FALSE(Samples().Sample(1)->HasSampleData());
  EXPECT_EQ(CountMessagesWith(messages.mMessages, "Attempting to load"), 2);
  EXPECT_EQ(CountMessagesWith(messages.mMessages, "2: "), 1);
  EXPECT_EQ(messages.mMessages.back().rfind("2: ", 0), 0u) << "nothing tried after the failure";
}

}  // namespace velmora

namespace velmora {

namespace {

uint64_t gKeyzonesNow = 1000;
uint64_t KeyzonesClock() { return gKeyzonesNow; }

}  // namespace

// Held within 8 pixels of the visible right edge, an edge drag scrolls 50
// pixels each time 100 ms have passed on the dispatcher's clock.
TEST_F(SampleSplitMapContainerViewTest, AutoScrollRunsEveryHundredMilliseconds) {
  const bool ownQueue = !TApplicationEventQueue::Instance();
  if (ownQueue) TApplicationEventQueue::CreateInstance(false);
  TTimerDispatcher::Create(false);
  TTimerDispatcher::Instance()->SetClock(&KeyzonesClock);
  const TScopeExit noTimers([ownQueue] {
    TTimerDispatcher::Destroy();
    if (ownQueue) TApplicationEventQueue::DestroyInstance();
  });
  const auto frameAfter = [](uint64_t milliseconds) {
    gKeyzonesNow += milliseconds;
    TApplicationEventQueue::Instance()->SendEvent(new TBeginOfNewFrameEvent());
  };
  const TPoint nearEdge = HoldRightEdgeNearTheVisibleEnd();
  TSampleSplitMapContentView& content = mpMap->ContentView();
  ASSERT_TRUE(Container().IsTimerRunning());
  const int32_t offset = content.ScrollOffset().mX;
  const struct {
    uint64_t mAfter;
    int32_t mScrolled;
  } frames[] = {{60, 0}, {39, 0}, {1, 50}, {50, 50}, {50, 100}, {100, 150}};
  for (const auto& f : frames) {
    frameAfter(f.mAfter);
    EXPECT_EQ(content.ScrollOffset().mX - offset, f.mScrolled) << "after " << f.mAfter;
  }
  EXPECT_EQ(ZoneOf(0).mNoteEnd, Container().NoteAt(nearEdge.mX) - 1);
  Mouse(kMouseLeftUp, nearEdge);
  EXPECT_FALSE(Container().IsTimerRunning());
  EXPECT_EQ(Steps(), 1);
}

}  // namespace velmora

namespace velmora {

// A drum kit without a free key for the new file is not kept: the file
// becomes a single key at the C at or below the mouse, the kit stays.
TEST_F(SampleSplitMapDropTest, LoadSamplesLeavesAFullDrumKitAndPlacesAKey) {
  WriteSilentWav(mFolder + "c.wav", 100);
  // Samples with data: the selected one is not replaced.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(Samples().InsertSample(i, false, false, 0)->CreateSampleData(100, 1, 16, 44100));
  }
  TPlayerPrefs::Instance()->mGenerateDrumKitStartNote = 110;
  MakeMap();
  Gesture([&] { mpMap->CreateDrumKit(); });
  ASSERT_EQ(ZoneOf(9), (TZone{119, 119, 0, 127, 119}));
  Samples().SetSelectedSampleIndex(9);
  VelmoraTest::TDialogScript script;
  script.mChosenPaths = {mFolder + "c.wav"};
  Mouse(kMouseMove, PointOf(64, 60));
  Gesture([&] { Container().LoadSamples(); });
  ASSERT_EQ(Samples().SampleCount(), 11);
  EXPECT_EQ(ZoneOf(10), (TZone{60, 60, 0, 127, 60}));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ZoneOf(i).mNoteStart, 110 + i) << i;
  EXPECT_EQ(Container().CurrentMapping(), &Mapping(10));
}

}  // namespace velmora

namespace velmora {

namespace {

std::vector<std::string> gKeyzoneMenuPaths;
void RecordKeyzoneMenuPath(const TString& menuPath, TMenuEntry::TEntries& /*entries*/) {
  gKeyzoneMenuPaths.push_back(Utf8(menuPath));
}

}  // namespace

// The right click's menu is named "Sample Mappings", the name the
// scripting tools' entries are added under.
TEST_F(SampleSplitMapContainerViewTest, TheMenuIsNamedSampleMappings) {
  const ContextMenuRig::TScopedMenuScreen screen(*mpWindow);
  gKeyzoneMenuPaths.clear();
  SetMenuEntriesExtender(&RecordKeyzoneMenuPath);
  const TScopeExit noExtender([] { SetMenuEntriesExtender(nullptr); });
  AddZones({{0, 119, 0, 127, 48}});
  MakeMap();
  const TPoint at = PointOf(70, 64);
  EXPECT_TRUE(Container().OnRightMouseUp(at.mX, at.mY, 0));
  mpWindow->CloseChildWindowsOfKind(kPopupWindowKind);
  EXPECT_EQ(gKeyzoneMenuPaths, std::vector<std::string>{"Sample Mappings"});
}

}  // namespace velmora
