#pragma once

#include <array>
#include <cstdint>

#include "editors/instrument/SampleDeviceChainHeaderView.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/DragContent.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicRowLayoutView;
class TInstrumentSampleGenerator;
class TRackContentView;
class TSample;
class TSampleDeviceChainChooserView;
class TSampleModulationMatrixSetScrollerView;
class TSampleModulationMatrixSetView;
class TSampleModulationMatrixView;
class TSampleModulationSet;
class TSampleModulationView;
class TSampleNavigatorView;

// A modulation set dragged by its matrix row's header to another place.
class TSampleModulationSetDragContent : public TDragContent {
 public:
  static const char16_t* const kType;

  TSampleModulationSetDragContent(TView* source, TSampleModulationSet* set);

  TSampleModulationSet* Set() const { return mpSet.Get(); }

 private:
  TWeakPtr<TSampleModulationSet> mpSet;
};

// The header of a matrix row, which drags its set to another place.
class TSampleModulationMatrixSetHeaderView : public TSampleDeviceChainHeaderView {
 public:
  TSampleModulationMatrixSetHeaderView(TSampleModulationMatrixSetScrollerView* page,
                                       TConstValue<int>* indexValue, TValue<TString>* nameValue,
                                       TValue<bool>* selectedValue);

  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;

 private:
  TWeakPtr<TSampleModulationMatrixSetScrollerView> mpPage;
};

// One cell of a set row: whether the set modulates the cell's target
// (filled for an active device, in the line colour for inactive ones only;
// a dash on the filter targets without filter), with the selection
// corners on the editor's current target of the selected set. A press
// makes its target current without selecting the set. GUI role.
class TSampleModulationTargetOverviewView : public TView {
 public:
  static constexpr int32_t kWidth = 28;

  TSampleModulationTargetOverviewView(TSampleModulationMatrixSetView* row,
                                      TSampleModulationView* editor,
                                      TInstrumentSampleGenerator* generator,
                                      TSampleModulationSet* set, int target);
  ~TSampleModulationTargetOverviewView() override;

  int Target() const { return mTarget; }
  // What the cell shows, as TCellState bits.
  int32_t CellState() const;
  enum TCellState : int32_t {
    kCellCurrent = 1,
    kCellActive = 2,
    kCellInactive = 4,
    kCellNoFilter = 8,
  };

  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  void OnFocusChanged(TFocusRootView* losing, TFocusRootView* gaining, bool focused) override;

 private:
  void OnStateChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TSampleModulationMatrixSetView> mpRow;
  TWeakPtr<TSampleModulationView> mpEditor;
  TPtr<TInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TSampleModulationSet> mpSet;
  int mTarget;
};

// One row of the modulation matrix: the lamp that assigns the selected
// samples to the row's set and the header that selects and renames it.
// The None row stands for samples without set. GUI role.
class TSampleModulationMatrixSetView : public TView {
 public:
  static constexpr int32_t kHeight = 20;
  static constexpr int32_t kBottomMargin = 3;

  // The set is null for the None row.
  TSampleModulationMatrixSetView(TSampleModulationMatrixSetScrollerView* page,
                                 TInstrumentSampleGenerator* generator, TSampleModulationSet* set);
  ~TSampleModulationMatrixSetView() override;

  TSampleModulationSet* Set() const { return mpSet.Get(); }
  TSampleDeviceChainChooserView& Chooser() const { return *mpChooser; }
  TSampleModulationMatrixSetHeaderView& Header() const { return *mpHeader; }
  // -1 for the None row.
  int SetIndex() const;

  // ---- linked values
  // The sample the lamp shows: the sample pane's row sample when the page
  // is linked to one, else the generator's selected sample.
  TSample* ReferenceSample() const;
  bool IsAssignedToSet() const;
  void AssignSamplesToSet(bool value);
  bool IsSelectedSet() const;
  void SelectSet(bool value);

  TSampleModulationTargetOverviewView* Cell(int target) const;

  // The set commands of the matrix, in their groups.
  TMenuEntry::TEntries ContextMenuEntries() const;
  void ShowContextMenu(const TPoint& point);
  // Where the right press that the release's menu belongs to happened.
  void SetRightPress(const TPoint& point) { mRightPress = point; }

  // A press outside the lamp and header selects the row's set and is
  // passed on.
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseDown(int32_t x, int32_t y, int32_t flags) override;
  // Opens the menu of a set row when the release lies within 4 pixels of
  // the press; always consumed.
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;

 private:
  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TSampleDeviceChainChooserView> mpChooser;
  TPtr<TSampleModulationMatrixSetHeaderView> mpHeader;
  std::array<TPtr<TSampleModulationTargetOverviewView>, 6> mCells;
  TWeakPtr<TSampleModulationMatrixSetScrollerView> mpPage;
  TPtr<TInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TSampleModulationSet> mpSet;
  TPoint mRightPress{-1000, -1000};
};

// The matrix's page of one instrument: the None row, then a row per
// modulation set, following the set list; reorders and copies sets by
// their headers' drags.
class TSampleModulationMatrixSetScrollerView : public TScrollerView {
 public:
  static constexpr int32_t kRowStep = 23;

  // Without matrix the rows have no editor target and no commands.
  explicit TSampleModulationMatrixSetScrollerView(TInstrumentSampleGenerator* generator,
                                                  TSampleModulationMatrixView* matrix = nullptr);
  ~TSampleModulationMatrixSetScrollerView() override;

  TSampleModulationMatrixView* Matrix() const;
  TSampleModulationView* ModulationEditor() const;
  // Makes the selected set's row (the None row for none) visible.
  void ScrollToSelectedSet();

  // Links the rows' lamps to the samples selected in the sample pane.
  void SetSampleNavigatorView(TSampleNavigatorView* view);
  TSampleNavigatorView* SampleNavigatorView() const;
  TInstrumentSampleGenerator* SampleGenerator() const { return mpSampleGenerator.Get(); }
  TRackContentView& Rack() const { return *mpRack; }
  // Rack children: the None row first.
  int32_t RowCount() const;
  TSampleModulationMatrixSetView* Row(int32_t child) const;
  TSampleModulationMatrixSetView* SetRow(int setIndex) const { return Row(setIndex + 1); }

  // The set drop position for an absolute y.
  int32_t SetDropIndexAt(int32_t y) const;
  int32_t SetDropIndex() const { return mSetDropIndex; }

  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDragOver(int32_t x, int32_t y, TDragContent* content) override;
  void OnDragDropped(TDragContent* content, int32_t flags) override;
  void OnDragCancelled(TDragContent* content) override;
  // The grid between the cells and under the rows.
  void Draw(TSurface& surface) override;
  void DrawOverlay(TSurface& surface) override;

 private:
  void AddSetRow(TSampleModulationSet* set, int index);
  void SetSetDropIndex(int32_t index);
  void OnSetAdded(TObservable* sender, TNotificationKind kind);
  void OnSetRemoved(TObservable* sender, TNotificationKind kind);
  void OnSetsSwapped(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TSampleNavigatorView> mpSampleNavigatorView;
  TWeakPtr<TSampleModulationMatrixView> mpMatrix;
  TPtr<TInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TRackContentView> mpRack;
  int32_t mSetDropIndex = -1;
};

}  // namespace velmora
