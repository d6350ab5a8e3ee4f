#pragma once

#include <cstdint>

#include "editors/instrument/SampleDeviceChainHeaderView.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/DragContent.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicRowLayoutView;
class TInstrumentSampleGenerator;
class TRackContentView;
class TSample;
class TSampleDeviceChainChooserView;
class TSampleModulationMatrixSetScrollerView;
class TSampleModulationSet;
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

  // A press outside the lamp and header selects the row's set and is
  // passed on.
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;

 private:
  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TSampleDeviceChainChooserView> mpChooser;
  TPtr<TSampleModulationMatrixSetHeaderView> mpHeader;
  TWeakPtr<TSampleModulationMatrixSetScrollerView> mpPage;
  TPtr<TInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TSampleModulationSet> mpSet;
};

// The matrix's page of one instrument: the None row, then a row per
// modulation set, following the set list; reorders and copies sets by
// their headers' drags.
class TSampleModulationMatrixSetScrollerView : public TScrollerView {
 public:
  static constexpr int32_t kRowStep = 23;

  explicit TSampleModulationMatrixSetScrollerView(TInstrumentSampleGenerator* generator);
  ~TSampleModulationMatrixSetScrollerView() override;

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

 private:
  void AddSetRow(TSampleModulationSet* set, int index);
  void SetSetDropIndex(int32_t index);
  void OnSetAdded(TObservable* sender, TNotificationKind kind);
  void OnSetRemoved(TObservable* sender, TNotificationKind kind);
  void OnSetsSwapped(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TSampleNavigatorView> mpSampleNavigatorView;
  TPtr<TInstrumentSampleGenerator> mpSampleGenerator;
  TPtr<TRackContentView> mpRack;
  int32_t mSetDropIndex = -1;
};

}  // namespace velmora
