#include "editors/instrument/modulation/SampleModulationMatrixSetView.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/instrument/SampleDeviceChainChooserView.h"
#include "document/DocumentTestSupport.h"
#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "editors/instrument/effects/EffectsTestSupport.h"
#include "editors/instrument/modulation/SampleModulationMatrixKeyBindings.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "gui/keybindings/KeyBindingTableCheck.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/TextField.h"
#include "gui/widgets/RackContentView.h"
#include "foundation/application/Clipboard.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationDevices.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using VelmoraTest::Utf8;

// The body colour behind the page, as the matrix fills it.
class TMatrixBodyView : public TView {
 public:
  void Draw(TSurface& surface) override {
    surface.FillRect(AbsoluteRect(), MainThemeColor(TSkinColors::kBodyBack), 1.0f);
  }
};

// A page of the instrument's modulation sets filling the window; sets are
// named "A", "B", ... and the instrument has two samples.
class SampleModulationMatrixSetViewTest : public KeyzonesTest {
 protected:
  SampleModulationMatrixSetViewTest() {
    while (Samples().ModulationSetCount() > 0) Samples().DeleteModulationSet(0);
    for (int i = 0; i < 2; ++i) Samples().InsertSample(Samples().SampleCount(), false, false, 0);
    mpSong->ClearUndoHistory();
  }
  void AddSets(int count) {
    static const char16_t* const kNames[] = {u"A", u"B", u"C", u"D"};
    for (int i = 0; i < count; ++i) {
      Samples().InsertModulationSet(i);
      Samples().ModulationSet(i)->SetName(TString(kNames[i]));
    }
    Samples().SetSelectedModulationSetIndex(-1);
    mpSong->ClearUndoHistory();
  }
  TSampleModulationMatrixSetScrollerView& MakePage() {
    // On the body's background, as the matrix shows its pages.
    const TPtr<TView> body(new TMatrixBodyView());
    mpPage = new TSampleModulationMatrixSetScrollerView(&Samples());
    mpPage->SetSize(kW, kH);
    body->AddChild(mpPage);
    Show(body);
    return *mpPage;
  }
  TSampleModulationMatrixSetView& Row(int child) const { return *mpPage->Row(child); }
  // The rows' header texts, the None row first.
  std::vector<std::string> Headers() const {
    std::vector<std::string> texts;
    for (int i = 0; i < mpPage->RowCount(); ++i) texts.push_back(Utf8(Row(i).Header().HeaderText()));
    return texts;
  }
  std::string SetNames() const {
    std::string names;
    for (int i = 0; i < Samples().ModulationSetCount(); ++i) {
      names += Utf8(Samples().ModulationSet(i)->Name());
    }
    return names;
  }
  int Assigned(int sample) const { return Samples().Sample(sample)->ModulationSetIndex().Value(); }
  void DoubleClick(const TPoint& at) {
    Mouse(kMouseMove, at);
    Mouse(kMouseLeftDoubleClick, at);
    Mouse(kMouseLeftUp, at);
    Draw();
  }

  TPtr<TSampleModulationMatrixSetScrollerView> mpPage;
};

// The None row comes first; set rows follow inserts, swaps and deletes of
// the set list, 23 pixels apart, each keeping its own set.
TEST_F(SampleModulationMatrixSetViewTest, RowsFollowTheSetList) {
  AddSets(2);
  MakePage();
  EXPECT_EQ(Headers(), (std::vector<std::string>{"None", "01: A", "02: B"}));
  EXPECT_EQ(Row(2).Position().mY - Row(1).Position().mY, 23);
  EXPECT_EQ(Row(1).Height(), 23);
  Samples().SetSelectedModulationSetIndex(1);
  TMemorySurface* surface = Draw();
  EXPECT_FALSE(Row(0).Header().IsSelectedRow());
  EXPECT_TRUE(Row(2).Header().IsSelectedRow());
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "modulation-screenshots", "matrix-rows").empty());

  Gesture([&] { Samples().InsertModulationSet(1); });
  Samples().ModulationSet(1)->SetName(TString(u"N"));
  Draw();
  EXPECT_EQ(Headers(), (std::vector<std::string>{"None", "01: A", "02: N", "03: B"}));
  Gesture([&] { Samples().SwapModulationSets(0, 2); });
  Draw();
  EXPECT_EQ(Headers(), (std::vector<std::string>{"None", "01: B", "02: N", "03: A"}));
  EXPECT_EQ(Row(3).Set(), Samples().ModulationSet(2));
  Gesture([&] { Samples().DeleteModulationSet(1); });
  Draw();
  EXPECT_EQ(Headers(), (std::vector<std::string>{"None", "01: B", "02: A"}));
  EXPECT_EQ(Row(1).Set(), Samples().ModulationSet(0));
}

// A click on a lamp assigns the selected sample to the row's set (None:
// -1) as one undo step; the lamps show the assignment. Without a selected
// sample the lamps are off and a click assigns nothing.
TEST_F(SampleModulationMatrixSetViewTest, LampAssignsTheSelectedSampleInOneStep) {
  AddSets(3);
  Samples().SetSelectedSampleIndex(1);
  mpSong->ClearUndoHistory();
  MakePage();
  EXPECT_TRUE(Row(0).Chooser().IsLit());

  Click(CentreOf(Row(3).Chooser()));
  EXPECT_EQ(Assigned(1), 2);
  EXPECT_EQ(Assigned(0), -1);
  EXPECT_EQ(Steps(), 1);
  EXPECT_TRUE(Row(3).Chooser().IsLit());
  EXPECT_FALSE(Row(0).Chooser().IsLit());

  Click(CentreOf(Row(0).Chooser()));
  EXPECT_EQ(Assigned(1), -1);
  EXPECT_EQ(Steps(), 2);
  mpSong->Undo();
  Draw();
  EXPECT_EQ(Assigned(1), 2);
  EXPECT_TRUE(Row(3).Chooser().IsLit());
  mpSong->Undo();
  EXPECT_EQ(Assigned(1), -1);

  Samples().SetSelectedSampleIndex(-1);
  mpSong->ClearUndoHistory();
  Draw();
  Click(CentreOf(Row(1).Chooser()));
  EXPECT_EQ(Assigned(0), -1);
  EXPECT_EQ(Assigned(1), -1);
  EXPECT_EQ(Steps(), 0);
}

// A click on a header or beside it selects the row's set, the None row
// none; a double click renames the set in place as one undo step.
TEST_F(SampleModulationMatrixSetViewTest, HeadersSelectAndRenameSets) {
  AddSets(2);
  MakePage();
  Click(CentreOf(Row(2).Header()));
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 1);
  EXPECT_TRUE(Row(2).Header().IsSelectedRow());
  Click(CentreOf(Row(0).Header()));
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), -1);
  EXPECT_TRUE(Row(0).Header().IsSelectedRow());
  const TRect row = Row(1).AbsoluteRect();
  Click(TPoint{row.mX + row.mWidth - 1, row.mY + 5});
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 0);

  DoubleClick(CentreOf(Row(0).Header()));
  EXPECT_EQ(Row(0).Header().RenameField(), nullptr);
  mpSong->ClearUndoHistory();
  DoubleClick(CentreOf(Row(2).Header()));
  TTextField* field = Row(2).Header().RenameField();
  ASSERT_NE(field, nullptr);
  Gesture([&] {
    field->SetText(TString(u"Wobble"));
    field->EndEditing();
  });
  EXPECT_EQ(SetNames(), "AWobble");
  EXPECT_EQ(Utf8(Row(2).Header().HeaderText()), "02: Wobble");
  EXPECT_EQ(Steps(), 1);
  mpSong->Undo();
  EXPECT_EQ(SetNames(), "AB");
}

// Where a set dragged by its header lands: a move swaps it one place at a
// time to the marker (set 0 onto set 2's row ends at 1), a copy inserts a
// duplicate (its name marked "#") at the marker; the landed set is
// selected; one undo step.
TEST_F(SampleModulationMatrixSetViewTest, DroppedSetsMoveOrCopyToTheMarker) {
  struct TCase {
    int mFrom;
    int mOntoRow;  // set index of the row under the drop; 3 = below the last
    int mOperation;
    const char* mNames;
    int mSelected;
  };
  const TCase cases[] = {
      {0, 2, kDragMove, "BAC", 1}, {2, 0, kDragMove, "CAB", 0}, {0, 3, kDragMove, "BCA", 2},
      {1, 1, kDragMove, "ABC", 1}, {0, 2, kDragCopy, "AB#AC", 2}, {2, 3, kDragCopy, "ABC#C", 3},
  };
  AddSets(3);
  MakePage();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mFrom << " onto " << c.mOntoRow << " op " << c.mOperation);
    const TPtr<TDragContent> drag(
        new TSampleModulationSetDragContent(mpPage.Get(), Samples().ModulationSet(c.mFrom)));
    ASSERT_TRUE(mpPage->CanAcceptDrop(0, 0, drag.Get(), c.mOperation));
    const TRect last = Row(3).AbsoluteRect();
    const int32_t y = c.mOntoRow < 3 ? CentreOf(Row(c.mOntoRow + 1)).mY : last.mY + last.mHeight + 5;
    mpPage->OnDragOver(10, y, drag.Get());
    EXPECT_EQ(mpPage->SetDropIndex(), c.mOntoRow);
    Gesture([&] { mpPage->OnDrop(10, y, drag.Get(), c.mOperation); });
    mpPage->OnDragDropped(drag.Get(), c.mOperation);
    EXPECT_EQ(mpPage->SetDropIndex(), -1);
    EXPECT_EQ(SetNames(), c.mNames);
    EXPECT_EQ(Samples().SelectedModulationSetIndex(), c.mSelected);
    EXPECT_EQ(mpPage->RowCount(), Samples().ModulationSetCount() + 1);
    mpSong->Undo();
    EXPECT_EQ(SetNames(), "ABC");
    mpSong->ClearUndoHistory();
  }
}

// Alias and clone drops, a marker out of range and a set of another
// instrument change nothing; other drags are not taken.
TEST_F(SampleModulationMatrixSetViewTest, ForeignOrOddDropsChangeNothing) {
  AddSets(2);
  mpSong->SetNumberOfInstruments(2);
  auto& other = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(1)).SampleGenerator();
  other.InsertModulationSet(0);
  const int otherCount = other.ModulationSetCount();
  mpSong->ClearUndoHistory();
  MakePage();
  const TPtr<TDragContent> own(new TSampleModulationSetDragContent(mpPage.Get(), Samples().ModulationSet(1)));
  const TPtr<TDragContent> foreign(new TSampleModulationSetDragContent(mpPage.Get(), other.ModulationSet(0)));
  const TPtr<TDragContent> plain(new TDragContent(mpPage.Get(), TString(u"Other"), {}));
  EXPECT_FALSE(mpPage->CanAcceptDrop(0, 0, plain.Get(), kDragMove));

  const int32_t y = CentreOf(Row(1)).mY;
  mpPage->OnDragOver(10, y, own.Get());
  for (const int32_t operation : {kDragAlias, kDragClone}) {
    Gesture([&] { mpPage->OnDrop(10, y, own.Get(), operation); });
  }
  Gesture([&] { mpPage->OnDrop(10, y, foreign.Get(), kDragCopy); });
  mpPage->OnDragCancelled(own.Get());
  EXPECT_EQ(mpPage->SetDropIndex(), -1);
  Gesture([&] { mpPage->OnDrop(10, y, own.Get(), kDragMove); });
  EXPECT_EQ(SetNames(), "AB");
  EXPECT_EQ(other.ModulationSetCount(), otherCount);
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), -1);
  EXPECT_EQ(Steps(), 0);
}

// The matrix filling the window.
class SampleModulationMatrixViewTest : public SampleModulationMatrixSetViewTest {
 protected:
  ~SampleModulationMatrixViewTest() override { ReleaseMouseCapture(0, 0, 0); }
  // With the modulation editor (off screen) whose target the cells show.
  TSampleModulationMatrixView& MakeMatrix() {
    // The set's devices and clipboard are read back by their classes.
    RegisterInstrumentModelClasses();
    RegisterSampleModulationDeviceTypes();
    TClipboard::RegisterSlot(ClipboardSlotNameOf(TString(u"TSampleModulationSetClipboard")));
    mpEditor = new TSampleModulationView(mpSong.Get());
    mpMatrix = new TSampleModulationMatrixView(mpSong.Get(), mpEditor.Get());
    Show(mpMatrix);
    mpPage = mpMatrix->CurrentPage();
    return *mpMatrix;
  }
  std::vector<int> Assignments() const { return {Assigned(0), Assigned(1)}; }
  TSampleModulationSet& Set(int index) const { return *Samples().ModulationSet(index); }
  template <typename TDevice>
  TDevice* Add(int set, int target) {
    TPtr<TDevice> device(new TDevice());
    Gesture([&] { Set(set).InsertDeviceForTarget(device.Get(), target); });
    return device.Get();
  }
  int CellState(int set, int target) const { return Row(set + 1).Cell(target)->CellState(); }
  TContextMenu* OpenMenu() const {
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (auto* menu = dynamic_cast<TContextMenu*>(child.Get())) return menu;
    }
    return nullptr;
  }
  // A right press and a release `moved` pixels to the right of it.
  void RightClick(const TPoint& at, int moved) {
    Mouse(kMouseMove, at);
    Mouse(kMouseRightDown, at);
    Mouse(kMouseRightUp, TPoint{at.mX + moved, at.mY});
    Draw();
  }

  TPtr<TSampleModulationView> mpEditor;
  TPtr<TSampleModulationMatrixView> mpMatrix;
};

// Without sets only "Create Modulation" shows, centred; it makes set 0 and
// assigns every sample to it in one undo step, and the rows show.
TEST_F(SampleModulationMatrixViewTest, CreateModulationMakesTheFirstSetForEverySample) {
  MakeMatrix();
  TButton& create = mpMatrix->CreateModulationButton();
  EXPECT_TRUE(create.IsShownInTree());
  EXPECT_FALSE(mpMatrix->Pages().IsShownInTree());
  EXPECT_EQ(create.Position(), (TPoint{(kW - 120) / 2, (kH - 22) / 2}));

  Click(CentreOf(create));
  EXPECT_EQ(Samples().ModulationSetCount(), 1);
  EXPECT_EQ(Assignments(), (std::vector<int>{0, 0}));
  EXPECT_EQ(Steps(), 1);
  EXPECT_FALSE(create.IsShownInTree());
  EXPECT_TRUE(mpMatrix->Pages().IsShownInTree());
  EXPECT_EQ(mpPage->RowCount(), 2);
  const auto& captions = mpMatrix->HeaderRow().Children();
  ASSERT_EQ(captions.Count(), 7);
  EXPECT_EQ(captions[0]->Size(), (TSurfaceSize{115, 18}));
  for (int i = 1; i < 7; ++i) EXPECT_EQ(captions[i]->Size(), (TSurfaceSize{28, 18}));
  const char* const texts[] = {"Assigned to", "Vol", "Pan", "Ptc", "Cut", "Res", "Drv"};
  for (int i = 0; i < 7; ++i) {
    const auto* caption = dynamic_cast<const TBackgroundView*>(captions[i]->Children().IsEmpty()
                                                                   ? captions[i].Get()
                                                                   : captions[i]->Children()[0].Get());
    ASSERT_NE(caption, nullptr) << i;
    EXPECT_EQ(Utf8(caption->Caption()), texts[i]);
  }
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "modulation-screenshots", "matrix-one-set").empty());

  mpSong->Undo();
  Draw();
  EXPECT_EQ(Samples().ModulationSetCount(), 0);
  EXPECT_EQ(Assignments(), (std::vector<int>{-1, -1}));
  EXPECT_TRUE(create.IsShownInTree());
}

// Each set command is one undo step that undo takes back whole; "Insert
// New Set" assigns the samples only when it made the first set; commands
// that need a selected set do nothing without one.
TEST_F(SampleModulationMatrixViewTest, SetCommandsAreOneStepEach) {
  struct TCase {
    const char* mName;
    int mSets;
    int mSelected;
    void (TSampleModulationMatrixView::*mCommand)();
    int mCount;
    int mSelectedAfter;
    std::vector<int> mAssignments;
  };
  const TCase cases[] = {
      {"insert first", 0, -1, &TSampleModulationMatrixView::InsertNewSet, 1, 0, {0, 0}},
      {"insert after", 2, 0, &TSampleModulationMatrixView::InsertNewSet, 3, 1, {-1, -1}},
      {"insert at top", 2, -1, &TSampleModulationMatrixView::InsertNewSet, 3, 0, {-1, -1}},
      {"delete", 2, 1, &TSampleModulationMatrixView::DeleteSelectedSet, 1, 0, {-1, -1}},
      {"delete none", 2, -1, &TSampleModulationMatrixView::DeleteSelectedSet, 2, -1, {-1, -1}},
      {"duplicate", 2, 0, &TSampleModulationMatrixView::DuplicateSelectedSet, 3, 1, {-1, -1}},
      {"duplicate none", 2, -1, &TSampleModulationMatrixView::DuplicateSelectedSet, 2, -1, {-1, -1}},
  };
  MakeMatrix();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    while (Samples().ModulationSetCount() > 0) Samples().DeleteModulationSet(0);
    AddSets(c.mSets);
    Samples().SetSelectedModulationSetIndex(c.mSelected);
    mpSong->ClearUndoHistory();
    Draw();
    const std::string before = SetNames();
    Gesture([&] { (mpMatrix.Get()->*c.mCommand)(); });
    Draw();
    EXPECT_EQ(Samples().ModulationSetCount(), c.mCount);
    EXPECT_EQ(Samples().SelectedModulationSetIndex(), c.mSelectedAfter);
    EXPECT_EQ(Assignments(), c.mAssignments);
    EXPECT_EQ(mpPage->RowCount(), c.mCount + 1);
    EXPECT_EQ(Steps(), c.mCount == c.mSets ? 0 : 1);
    if (Steps() == 0) continue;
    mpSong->Undo();
    EXPECT_EQ(SetNames(), before);
    EXPECT_EQ(Assignments(), (std::vector<int>{-1, -1}));
  }
}

// How the selection moves over the rows, the None row being -1.
TEST_F(SampleModulationMatrixViewTest, MoveSelectionAsATable) {
  using TKind = TSampleModulationMatrixView::TMoveKind;
  struct TCase {
    int mFrom;
    TKind mKind;
    int mTo;
  };
  const TCase cases[] = {
      {0, TKind::kMoveUp, -1},          {-1, TKind::kMoveUp, -1},
      {1, TKind::kMoveUp, 0},           {-1, TKind::kMoveDown, 0},
      {2, TKind::kMoveDown, 2},         {1, TKind::kMoveDown, 2},
      {2, TKind::kSelectFirstSet, -1},  {-1, TKind::kSelectFirstSet, -1},
      {-1, TKind::kSelectLastSet, 2},   {1, TKind::kMoveLeft, 1},
      {-1, TKind::kMoveRight, -1},
  };
  AddSets(3);
  MakeMatrix();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mFrom << " kind " << int(c.mKind));
    Samples().SetSelectedModulationSetIndex(c.mFrom);
    mpMatrix->MoveSelection(c.mKind);
    EXPECT_EQ(Samples().SelectedModulationSetIndex(), c.mTo);
  }
  // Renaming opens the selected row's field; without a selection none.
  Samples().SetSelectedModulationSetIndex(-1);
  mpMatrix->RenameSelectedSet();
  EXPECT_EQ(Row(0).Header().RenameField(), nullptr);
  Samples().SetSelectedModulationSetIndex(1);
  Draw();
  mpMatrix->RenameSelectedSet();
  EXPECT_NE(Row(2).Header().RenameField(), nullptr);
}

// Left and right move the editor's target with a set selected, never past
// Volume or Drive, and not at all from the None row.
TEST_F(SampleModulationMatrixViewTest, LeftAndRightMoveTheEditorsTarget) {
  using TKind = TSampleModulationMatrixView::TMoveKind;
  struct TCase {
    int mSelected;
    int mFrom;
    TKind mKind;
    int mTo;
  };
  const TCase cases[] = {
      {0, 0, TKind::kMoveLeft, 0},   {0, 0, TKind::kMoveRight, 1},  {1, 3, TKind::kMoveLeft, 2},
      {0, 5, TKind::kMoveRight, 5},  {-1, 2, TKind::kMoveRight, 2}, {-1, 2, TKind::kMoveLeft, 2},
  };
  AddSets(2);
  MakeMatrix();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mSelected << " from " << c.mFrom << " kind " << int(c.mKind));
    Samples().SetSelectedModulationSetIndex(c.mSelected);
    mpEditor->SetCurrentTarget(c.mFrom);
    mpMatrix->MoveSelection(c.mKind);
    EXPECT_EQ(mpEditor->CurrentTargetIndex(), c.mTo);
    EXPECT_EQ(Samples().SelectedModulationSetIndex(), c.mSelected);
  }
}

// Cells: filled for an active device, line-coloured for bypassed ones
// only, a dash on the filter targets without filter, the corners on the
// current target of the selected set; a click makes the cell's target
// current without selecting its set.
TEST_F(SampleModulationMatrixViewTest, TargetCellsShowTheDevicesAndPickTheTarget) {
  using TCell = TSampleModulationTargetOverviewView;
  AddSets(2);
  Add<TSampleLfoModulationDevice>(0, TInstrumentTypes::kVolume);
  Add<TSampleLfoModulationDevice>(0, TInstrumentTypes::kPitch)->SetIsActive(false);
  Add<TSampleLfoModulationDevice>(1, TInstrumentTypes::kCutoff);
  Set(1).FilterTypeObservable().SetValue(3);
  Samples().SetSelectedModulationSetIndex(0);
  MakeMatrix();
  const int none = TCell::kCellNoFilter;
  EXPECT_EQ(CellState(0, 0), TCell::kCellCurrent | TCell::kCellActive);
  EXPECT_EQ(CellState(0, 1), 0);
  EXPECT_EQ(CellState(0, 2), TCell::kCellInactive);
  EXPECT_EQ(CellState(0, 3), none);
  EXPECT_EQ(CellState(0, 5), none);
  EXPECT_EQ(CellState(1, 0), 0);
  EXPECT_EQ(CellState(1, 3), TCell::kCellActive);
  EXPECT_EQ(Row(1).Cell(0)->Size(), (TSurfaceSize{28, 20}));
  EXPECT_EQ(Row(0).Cell(0), nullptr);
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "modulation-screenshots", "matrix-cells").empty());
  // The active cell is filled in the body font's colour.
  const TRect cell = Row(1).Cell(0)->AbsoluteRect();  // set 0, Volume
  EXPECT_EQ(surface->Pixel(TPoint{cell.mX + cell.mWidth / 2, cell.mY + cell.mHeight / 2}),
            MainThemeColor(TSkinColors::kBodyFont));
  // The bypassed one in the line colour, which also draws the dash across
  // a filter target without filter.
  const TRect bypassed = Row(1).Cell(TInstrumentTypes::kPitch)->AbsoluteRect();
  const TColor line = surface->Pixel(CentreOf(*Row(1).Cell(TInstrumentTypes::kPitch)));
  EXPECT_NE(line, MainThemeColor(TSkinColors::kBodyFont));
  EXPECT_NE(line, surface->Pixel(TPoint{bypassed.mX + 1, bypassed.mY + 1}));
  const TRect dash = Row(1).Cell(TInstrumentTypes::kCutoff)->AbsoluteRect();
  const int32_t dashY = dash.mY + 2 + (dash.mHeight - 4) / 2;
  EXPECT_EQ(surface->Pixel(TPoint{dash.mX + dash.mWidth / 2, dashY}), line);
  EXPECT_NE(surface->Pixel(TPoint{dash.mX + dash.mWidth / 2, dashY - 4}), line);

  Click(CentreOf(*Row(2).Cell(TInstrumentTypes::kCutoff)));
  EXPECT_EQ(mpEditor->CurrentTargetIndex(), TInstrumentTypes::kCutoff);
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 0);
  EXPECT_EQ(CellState(0, 0), TCell::kCellActive);
  // A bypass and a removal reach the cells at the next paint.
  Set(0).Device(1)->SetIsActive(false);
  Draw();
  EXPECT_EQ(CellState(0, 0), TCell::kCellInactive);
}

// The row menu: nine entries in three groups, "Paste All Devices" only
// with a set chain on the clipboard; a right click opens it on set rows
// only and only when the release stays within 3 pixels; a right click on a
// cell of another set keeps the selected set.
TEST_F(SampleModulationMatrixViewTest, TheRowMenuOpensOnAStillRightClick) {
  AddSets(2);
  Add<TSampleLfoModulationDevice>(0, TInstrumentTypes::kVolume);
  Samples().SetSelectedModulationSetIndex(0);
  MakeMatrix();
  EXPECT_EQ(EffectsTest::DescribeMenu(Row(1).ContextMenuEntries()),
            (std::vector<std::string>{"Cut All Devices", "Copy All Devices", "Paste All Devices (off)",
                                      "Delete All Devices", "| Insert New Set", "Delete Set",
                                      "Duplicate Set", "| Load...", "Save As..."}));
  Gesture([&] { mpMatrix->CopyAllDevices(); });
  EXPECT_EQ(EffectsTest::DescribeMenu(Row(2).ContextMenuEntries())[2], "Paste All Devices");

  const TRect row = Row(2).AbsoluteRect();
  const TPoint free{row.mX + row.mWidth - 3, row.mY + 5};
  RightClick(free, 4);
  EXPECT_EQ(OpenMenu(), nullptr);
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 1);
  const TRect none = Row(0).AbsoluteRect();
  RightClick(TPoint{none.mX + none.mWidth - 3, none.mY + 5}, 0);
  EXPECT_EQ(OpenMenu(), nullptr);
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), -1);

  Samples().SetSelectedModulationSetIndex(0);
  RightClick(CentreOf(*Row(2).Cell(TInstrumentTypes::kPitch)), 3);
  EXPECT_EQ(mpEditor->CurrentTargetIndex(), TInstrumentTypes::kPitch);
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 0);
  TContextMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  menu->Destroy();
  // The menu's commands act on the selected set: set 0 loses its devices.
  Gesture([&] { mpMatrix->CutAllDevices(); });
  EXPECT_EQ(Set(0).DeviceCount(), 1);
  Gesture([&] { mpMatrix->PasteAllDevices(); });
  EXPECT_EQ(Set(0).DeviceCount(), 2);
}

// A paste from a broken clipboard reports the error and leaves the set as
// it was; without a selected set the chain commands do nothing.
TEST_F(SampleModulationMatrixViewTest, FailingPastesAndCommandsWithoutASetChangeNothing) {
  AddSets(2);
  Add<TSampleLfoModulationDevice>(0, TInstrumentTypes::kVolume);
  Add<TSampleLfoModulationDevice>(1, TInstrumentTypes::kPitch);
  MakeMatrix();
  ViewTest::TScriptedMessages messages;
  Gesture([&] { mpMatrix->CopyAllDevices(); });
  for (void (TSampleModulationMatrixView::*command)() :
       {&TSampleModulationMatrixView::CutAllDevices, &TSampleModulationMatrixView::PasteAllDevices,
        &TSampleModulationMatrixView::DeleteAllDevices}) {
    Gesture([&] { (mpMatrix.Get()->*command)(); });
  }
  EXPECT_EQ(Set(0).DeviceCount(), 2);
  EXPECT_EQ(Set(1).DeviceCount(), 2);
  EXPECT_EQ(Steps(), 0);

  TClipboard::SetContent(TClipboard::Find(ClipboardSlotNameOf(Set(0).ChainClipboardClassName())),
                         VelmoraTest::ToBytes("<broken"));
  Samples().SetSelectedModulationSetIndex(0);
  Draw();
  EXPECT_EQ(EffectsTest::DescribeMenu(Row(1).ContextMenuEntries())[2], "Paste All Devices");
  Gesture([&] { mpMatrix->PasteAllDevices(); });
  const std::vector<std::string> shown = messages.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("error: Paste failed with the error: '", 0), 0u) << shown[0];
  ASSERT_EQ(Set(0).DeviceCount(), 2);
  EXPECT_EQ(dynamic_cast<TSampleModulationDevice*>(Set(0).Device(1))->TargetKind(),
            TInstrumentTypes::kVolume);
  EXPECT_EQ(Steps(), 0);
}

// The set presets: "Save As..." writes the selected set under the proposed
// "Untitled Modulation Set", "Load..." reads it back as one step; without
// a set neither asks.
TEST_F(SampleModulationMatrixViewTest, SetPresetsRoundTrip) {
  AddSets(2);
  Add<TSampleLfoModulationDevice>(0, TInstrumentTypes::kPitch);
  Set(0).FilterTypeObservable().SetValue(4);
  MakeMatrix();
  VelmoraTest::TDialogScript dialogs;
  mpMatrix->SaveSetAs();
  mpMatrix->LoadSet();
  EXPECT_TRUE(dialogs.mShown.empty());

  const std::string wildcard = Utf8(Set(0).PresetFileWildcard());
  const std::string path = mFolder + "/wobble" + wildcard.substr(wildcard.rfind('.'));
  Samples().SetSelectedModulationSetIndex(0);
  dialogs.mChosenPaths = {path};
  mpMatrix->SaveSetAs();
  EXPECT_EQ(dialogs.mProposedNames, (std::vector<std::string>{"Untitled Modulation Set"}));
  Samples().SetSelectedModulationSetIndex(1);
  mpSong->ClearUndoHistory();
  dialogs.mChosenPaths = {path};
  Gesture([&] { mpMatrix->LoadSet(); });
  EXPECT_EQ(dialogs.mShown, (std::vector<std::string>{"save: Save Modulation Set Preset",
                                                      "open: Load Modulation Set Preset"}));
  ASSERT_EQ(Set(1).DeviceCount(), 2);
  EXPECT_EQ(dynamic_cast<TSampleModulationDevice*>(Set(1).Device(1))->TargetKind(),
            TInstrumentTypes::kPitch);
  EXPECT_EQ(Set(1).FilterType(), 4);
  EXPECT_EQ(Steps(), 1);
  mpSong->Undo();
  EXPECT_EQ(Set(1).DeviceCount(), 1);
}

// The rows scroll to the selection in whole rows; the preferred width grows
// by the scroll bar's width + 16 while the rows need one.
TEST_F(SampleModulationMatrixViewTest, SelectionScrollsAndTheBarWidensTheMatrix) {
  AddSets(4);
  MakeMatrix();
  const int narrow = mpMatrix->PreferredWidth().Value();
  EXPECT_EQ(narrow, 8 + 286);
  mpMatrix->SetSize(400, 100);
  Draw();
  ASSERT_TRUE(mpPage->IsVerticalBarActive());
  EXPECT_EQ(mpMatrix->PreferredWidth().Value(), narrow + TScrollerView::kBarThickness + 16);
  mpMatrix->MoveSelection(TSampleModulationMatrixView::kSelectLastSet);
  Draw();
  const int32_t offset = mpPage->Rack().ScrollOffset().mY;
  const TView& last = Row(4);
  EXPECT_GT(offset, 0);
  EXPECT_LE(last.Position().mY + last.Height(), offset + mpPage->VisibleHeight());
  mpMatrix->MoveSelection(TSampleModulationMatrixView::kSelectFirstSet);
  Draw();
  EXPECT_EQ(mpPage->Rack().ScrollOffset().mY, 0);
}

// The key table: eighteen bindings in their topics, reaching the newest
// matrix; next and previous wrap around the sets.
TEST_F(SampleModulationMatrixViewTest, TheKeyTableReachesTheCurrentMatrix) {
  TKeyboardBindings bindings;
  RegisterSampleModulationMatrixKeyBindings(bindings, KeyBindingScopeOf<TSampleModulationMatrixView>());
  const TKeyboardCategory* category = bindings.CategoryByName(TString(u"Sample Modulation Matrix"));
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->mKeyBindings.NodeCount(), 18);
  AddSets(3);
  MakeMatrix();
  EXPECT_EQ(TSampleModulationMatrixView::Current(), mpMatrix.Get());
  const auto run = [&](const char16_t* name) {
    const TKeyBinding* binding = category->BindingByName(TString(name));
    ASSERT_NE(binding, nullptr) << Utf8(TString(name));
    Gesture([&] {
      binding->mHandler(false, false);
      binding->mHandler(true, false);
    });
  };
  struct TCase {
    const char16_t* mName;
    int mFrom;
    int mTo;
  };
  const TCase cases[] = {{u"Select Next Set", -1, 0},     {u"Select Next Set", 2, 0},
                         {u"Select Previous Set", -1, 2}, {u"Select Previous Set", 0, 2},
                         {u"Move Up", 0, -1},             {u"Select Last Set", -1, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf8(TString(c.mName)));
    Samples().SetSelectedModulationSetIndex(c.mFrom);
    run(c.mName);
    EXPECT_EQ(Samples().SelectedModulationSetIndex(), c.mTo);
  }
  mpSong->ClearUndoHistory();
  run(u"Duplicate Chain");
  EXPECT_EQ(Samples().ModulationSetCount(), 4);
  run(u"Delete Set");
  EXPECT_EQ(Samples().ModulationSetCount(), 3);
  EXPECT_EQ(Steps(), 2);
}

TEST(SampleModulationMatrixKeyBindingsTest, TheTableHoldsEighteenRowsWithTheirKeysInOrder) {
  constexpr int32_t S = kKeyModifierShift, C = kKeyModifierControl;
  const auto letter = &KeyBindingsTest::LetterKeyCode;
  const std::vector<KeyBindingsTest::TTableRow> rows = {
      {"Navigation", "Move Left", kKeyCodeLeft, 0, true},
      {"Navigation", "Move Right", kKeyCodeRight, 0, true},
      {"Navigation", "Move Up", kKeyCodeUp, 0, true},
      {"Navigation", "Move Down", kKeyCodeDown, 0, true},
      {"Navigation", "Select First Set", kKeyCodeHome, 0, false},
      {"Navigation", "Select Last Set", kKeyCodeEnd, 0, false},
      {"Navigation", "Select Next Set", kKeyCodeTab, 0, true},
      {"Navigation", "Select Previous Set", kKeyCodeTab, S, true},
      {"Sets", "Insert New Set", letter(u'T'), C, false},
      {"Device Chain", "Delete Set", letter(u'T'), S | C, false},
      {"Device Chain", "Duplicate Chain", letter(u'D'), C, false},
      {"Device Chain", "Rename Set", letter(u'R'), C, false},
      {"Device Chain", "Cut All Devices", letter(u'X'), C, false},
      {"Device Chain", "Copy All Devices", letter(u'C'), C, false},
      {"Device Chain", "Paste All Devices", letter(u'V'), C, false},
      {"Device Chain", "Delete All Devices", kKeyCodeNone, 0, false},
      {"Device Chain", "Load Set...", kKeyCodeNone, 0, false},
      {"Device Chain", "Save Set As...", kKeyCodeNone, 0, false},
  };
  TKeyboardBindings bindings;
  RegisterSampleModulationMatrixKeyBindings(bindings,
                                            KeyBindingScopeOf<TSampleModulationMatrixView>());
  bindings.RemoveInvalidBindings();
  KeyBindingsTest::ExpectTable(
      bindings, u"Sample Modulation Matrix", KeyBindingScopeOf<TSampleModulationMatrixView>(), rows,
      [](int32_t i) {
        return SampleModulationMatrixKeyHandler(TSampleModulationMatrixCommand(i));
      });
}

// The matrix with the "Sample Modulation Matrix" table in the window's
// registry; keys go in as the registry gets them from the focused matrix.
class SampleModulationMatrixKeysTest : public SampleModulationMatrixViewTest {
 protected:
  SampleModulationMatrixKeysTest() {
    mpBindings = KeyBindingsTest::NewWindowBindings(*mpWindow);
    RegisterSampleModulationMatrixKeyBindings(*mpBindings,
                                              KeyBindingScopeOf<TSampleModulationMatrixView>());
    mpBindings->RemoveInvalidBindings();
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  }
  ~SampleModulationMatrixKeysTest() override { mRig.mpPlatform->mpMainWindow = nullptr; }
  void Key(const TKeyboardKey& key, bool released, bool repeated = false) {
    mpBindings->HandleKey(KeyBindingScopeOf<TSampleModulationMatrixView>(), key, released,
                          repeated);
  }
  // Down (or a repeat) and up as one gesture; the step it made.
  std::string Press(const TKeyboardKey& key, bool repeated = false) {
    mpSong->ClearUndoHistory();
    return VelmoraTest::Gesture(*mpSong, [&] {
      Key(key, false, repeated);
      Key(key, true);
    });
  }
  static TKeyboardKey Control(char16_t letter, int32_t more = 0) {
    return TKeyboardKey(KeyBindingsTest::LetterKeyCode(letter), kKeyModifierControl | more);
  }
  int32_t Offset() const { return mpPage->Rack().ScrollOffset().mY; }
  void Shot(const char* name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "modulation-screenshots", name).empty());
  }

  TKeyboardBindings* mpBindings = nullptr;
};

// Tab and Shift + Tab wrap through the sets, from none to the first or the
// last, and repeat when held; without sets they do nothing at all.
TEST_F(SampleModulationMatrixKeysTest, TabAndShiftTabWrapThroughTheSets) {
  MakeMatrix();
  const TKeyboardKey tab(kKeyCodeTab, 0);
  const TKeyboardKey shiftTab(kKeyCodeTab, kKeyModifierShift);
  for (const TKeyboardKey& key : {tab, shiftTab}) {
    EXPECT_EQ(Press(key), "");
    EXPECT_EQ(Samples().SelectedModulationSetIndex(), -1);
    EXPECT_EQ(Samples().ModulationSetCount(), 0);
  }
  AddSets(3);
  Draw();
  Shot("matrix-keys-before");
  for (const EffectsTest::TTabCase& c : EffectsTest::TabCasesOverThree()) {
    SCOPED_TRACE(c.mWhat);
    Samples().SetSelectedModulationSetIndex(c.mFrom);
    EXPECT_EQ(Press(c.mKey, c.mRepeated), "");
    EXPECT_EQ(Samples().SelectedModulationSetIndex(), c.mTo);
  }
  Shot("matrix-keys-after-tab");
}

// The arrows, Home and End move by the matrix's own codes: up and down
// over the sets, Home to none, End to the last, left and right over the
// editor's targets.
TEST_F(SampleModulationMatrixKeysTest, NavigationKeysMoveBetweenSetsAndTargets) {
  AddSets(3);
  MakeMatrix();
  struct TCase {
    const char* mName;
    int mFrom;
    TKeyboardKey mKey;
    int mTo;
    int mTarget;
  };
  const TCase cases[] = {
      {"Up", 1, TKeyboardKey(kKeyCodeUp, 0), 0, 1},
      {"Down", 1, TKeyboardKey(kKeyCodeDown, 0), 2, 1},
      {"Home", 2, TKeyboardKey(kKeyCodeHome, 0), -1, 1},
      {"End", -1, TKeyboardKey(kKeyCodeEnd, 0), 2, 1},
      {"Left", 1, TKeyboardKey(kKeyCodeLeft, 0), 1, 0},
      {"Right", 1, TKeyboardKey(kKeyCodeRight, 0), 1, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    Samples().SetSelectedModulationSetIndex(c.mFrom);
    mpEditor->SetCurrentTarget(1);
    EXPECT_EQ(Press(c.mKey), "");
    EXPECT_EQ(Samples().SelectedModulationSetIndex(), c.mTo);
    EXPECT_EQ(mpEditor->CurrentTargetIndex(), c.mTarget);
  }
}

// Control + T makes the first set for every sample; Control + D duplicates
// the selected set behind itself and leaves the rows where they are;
// Shift + Control + T deletes it; Control + R renames on the release.
TEST_F(SampleModulationMatrixKeysTest, SetKeysInsertDuplicateDeleteAndRename) {
  MakeMatrix();
  EXPECT_EQ(Press(Control(u'T')), "Insert Modulation Set");
  ASSERT_EQ(Samples().ModulationSetCount(), 1);
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 0);
  EXPECT_EQ(Assignments(), (std::vector<int>{0, 0}));
  mpSong->Undo();
  EXPECT_EQ(Assignments(), (std::vector<int>{-1, -1}));

  AddSets(4);
  mpMatrix->SetSize(400, 100);
  Draw();
  ASSERT_TRUE(mpPage->IsVerticalBarActive());
  Samples().SetSelectedModulationSetIndex(3);
  mpMatrix->ScrollToSelectedSet();
  Draw();
  const int32_t bottom = Offset();
  ASSERT_GT(bottom, 0);
  // the first set is out of sight and stays so
  Samples().SetSelectedModulationSetIndex(0);
  EXPECT_EQ(Press(Control(u'D')), "Duplicate Modulation Set");
  EXPECT_EQ(SetNames(), "A#ABCD");
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), 1);
  Draw();
  EXPECT_EQ(Offset(), bottom);
  // a delete scrolls to the selection
  EXPECT_EQ(Press(Control(u'T', kKeyModifierShift)), "Delete Modulation Set");
  EXPECT_EQ(Samples().ModulationSetCount(), 4);
  Draw();
  EXPECT_LT(Offset(), bottom);
  // without a selection neither changes anything
  Samples().SetSelectedModulationSetIndex(-1);
  EXPECT_EQ(Press(Control(u'D')), "");
  EXPECT_EQ(Press(Control(u'T', kKeyModifierShift)), "");
  EXPECT_EQ(Samples().ModulationSetCount(), 4);

  mpMatrix->SetSize(kW, kH);
  Samples().SetSelectedModulationSetIndex(1);
  Draw();
  Key(Control(u'R'), false);
  EXPECT_EQ(Row(2).Header().RenameField(), nullptr);
  Key(Control(u'R'), true);
  EXPECT_NE(Row(2).Header().RenameField(), nullptr);
  Shot("matrix-keys-rename");
}

// Control + X, C and V move whole sets, not single devices.
TEST_F(SampleModulationMatrixKeysTest, ControlXCAndVCutCopyAndPasteWholeSets) {
  AddSets(2);
  Add<TSampleLfoModulationDevice>(0, TInstrumentTypes::kVolume);
  Add<TSampleLfoModulationDevice>(0, TInstrumentTypes::kPitch);
  MakeMatrix();
  Samples().SetSelectedModulationSetIndex(0);
  ASSERT_EQ(Set(0).DeviceCount(), 3);
  EXPECT_EQ(Press(Control(u'C')), "");
  EXPECT_EQ(Set(0).DeviceCount(), 3);
  Samples().SetSelectedModulationSetIndex(1);
  Press(Control(u'V'));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(Set(1).DeviceCount(), 3);
  Samples().SetSelectedModulationSetIndex(0);
  Press(Control(u'X'));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(Set(0).DeviceCount(), 1);
  mpSong->Undo();
  EXPECT_EQ(Set(0).DeviceCount(), 3);
  Shot("matrix-keys-after-paste");
}

// The row menu shows the keys bound to its commands and follows a
// rebinding.
TEST_F(SampleModulationMatrixKeysTest, TheRowMenuShowsTheBoundKeysAndFollowsARebinding) {
  AddSets(1);
  MakeMatrix();
  const auto keys = [&] {
    std::vector<std::string> lines;
    for (const TPtr<TMenuEntry>& entry : Row(1).ContextMenuEntries()) {
      const TKeyboardKey key = entry->ShortcutKey();
      lines.push_back(Utf8(entry->mCaption) + " " + std::to_string(key.KeyCode()) + "/" +
                      std::to_string(key.Modifiers()));
    }
    return lines;
  };
  // X 34, C 13, V 32, T 30, D 14; Shift 1, Control 2
  EXPECT_EQ(keys(), (std::vector<std::string>{
                        "Cut All Devices 34/2", "Copy All Devices 13/2", "Paste All Devices 32/2",
                        "Delete All Devices -1/0", "Insert New Set 30/2", "Delete Set 30/3",
                        "Duplicate Set 14/2", "Load... -1/0", "Save As... -1/0"}));
  TKeyboardCategory* category = mpBindings->CategoryByName(TString(u"Sample Modulation Matrix"));
  category->FindBinding(TString(u"Device Chain"), TString(u"Load Set..."))
      ->SetKey(TKeyboardKey(KeyBindingsTest::LetterKeyCode(u'L'), kKeyModifierControl));
  category->FindBinding(TString(u"Device Chain"), TString(u"Cut All Devices"))
      ->SetKey(TKeyboardKey(kKeyCodeNone, 0));
  const std::vector<std::string> rebound = keys();
  EXPECT_EQ(rebound[0], "Cut All Devices -1/0");
  EXPECT_EQ(rebound[7], "Load... 22/2");
}

// Without a selected set the set bindings change and ask nothing; without
// a matrix no binding does.
TEST_F(SampleModulationMatrixViewTest, SetBindingsWithoutTheirTargetDoNothing) {
  AddSets(2);
  Add<TSampleLfoModulationDevice>(0, TInstrumentTypes::kVolume);
  VelmoraTest::TDialogScript dialogs;
  const auto runAll = [&](int32_t from) {
    for (int32_t i = from; i < kSampleModulationMatrixCommandCount; ++i) {
      Gesture([&] {
        SampleModulationMatrixKeyHandler(TSampleModulationMatrixCommand(i))(false, false);
        SampleModulationMatrixKeyHandler(TSampleModulationMatrixCommand(i))(true, false);
      });
    }
  };
  ASSERT_EQ(TSampleModulationMatrixView::Current(), nullptr);
  runAll(0);
  MakeMatrix();
  // a set on the clipboard that a paste would take
  Samples().SetSelectedModulationSetIndex(0);
  Gesture([&] { mpMatrix->CopyAllDevices(); });
  Samples().SetSelectedModulationSetIndex(-1);
  ASSERT_TRUE(Set(1).CanPasteDeviceChain());
  // all but the navigation and "Insert New Set"
  runAll(kMatrixDeleteSet);
  EXPECT_EQ(Steps(), 0);
  EXPECT_EQ(SetNames(), "AB");
  EXPECT_EQ(Set(0).DeviceCount(), 2);
  EXPECT_EQ(Set(1).DeviceCount(), 1);
  EXPECT_EQ(Samples().SelectedModulationSetIndex(), -1);
  EXPECT_TRUE(dialogs.mShown.empty());
}

// The set presets ask with the set's file types and no folder; a cancel,
// a broken file and one of another kind leave the set and its history.
TEST_F(SampleModulationMatrixViewTest, SetPresetDialogsAndRefusedFiles) {
  AddSets(2);
  Add<TSampleLfoModulationDevice>(1, TInstrumentTypes::kPitch);
  MakeMatrix();
  VelmoraTest::TDialogScript dialogs;
  Samples().SetSelectedModulationSetIndex(1);
  mpMatrix->SaveSetAs();
  mpMatrix->LoadSet();
  EXPECT_EQ(dialogs.mStartFolders, (std::vector<std::string>{"", ""}));
  ASSERT_EQ(dialogs.mFilters.size(), 2u);
  EXPECT_EQ(dialogs.mFilters[0], "*.xvmo");
  EXPECT_NE(dialogs.mFilters[1].find("*.xvmo"), std::string::npos);

  for (const EffectsTest::TRefusedLoad& c : EffectsTest::RefusedLoads(mFolder, ".xvmo")) {
    SCOPED_TRACE(c.mWhat);
    dialogs.mShown.clear();
    dialogs.mChosenPaths = c.mPaths;
    mpSong->ClearUndoHistory();
    Gesture([&] { mpMatrix->LoadSet(); });
    EXPECT_FALSE(mpSong->CanUndo());
    EXPECT_EQ(Set(1).DeviceCount(), 2);
    EXPECT_EQ(dialogs.mShown.size(), c.mBoxes);
  }
}

}  // namespace

}  // namespace velmora
