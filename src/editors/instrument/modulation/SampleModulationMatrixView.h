#pragma once

#include <cstdint>

#include "editors/instrument/IndexedPages.h"
#include "editors/instrument/modulation/SampleModulationMatrixSetView.h"
#include "foundation/threads/Singleton.h"
#include "gui/views/FocusRootView.h"

namespace velmora {

class TButton;
class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TSampleModulationView;
class TSwitchableView;
class TVelmoraSong;

// The upper left of the Modulation pane: the selected instrument's
// modulation sets as rows, the buttons that insert and delete sets, and the
// set commands of the "Sample Modulation Matrix" bindings. Without sets it
// offers "Create Modulation". GUI role.
class TSampleModulationMatrixView : public TFocusRootView,
                                    public TGloballyAccessible<TSampleModulationMatrixView> {
 public:
  enum TMoveKind : int32_t {
    kMoveLeft = 0,
    kMoveRight = 1,
    kMoveUp = 2,
    kMoveDown = 3,
    kSelectFirstSet = 4,
    kSelectLastSet = 5,
  };
  static constexpr int32_t kCreateButtonWidth = 120;
  static constexpr int32_t kCreateButtonHeight = 22;

  // The editor (may be null) owns the current target the cells show.
  TSampleModulationMatrixView(TVelmoraSong* song, TSampleModulationView* editor);
  ~TSampleModulationMatrixView() override;

  // The newest matrix of the instance.
  static TSampleModulationMatrixView* Current() { return Instance(); }
  void SetSampleNavigatorView(TSampleNavigatorView* view);
  TSampleModulationView* ModulationEditor() const { return mpModulationEditor.Get(); }
  // The width the tab gives the matrix: more while the rows need a scroll
  // bar.
  TObservableBaseType<int>& PreferredWidth() { return mPreferredWidth; }

  // ---- parts
  TSwitchableView& Pages() const { return *mpPages; }
  TSampleModulationMatrixSetScrollerView* CurrentPage() const;
  TButton& CreateModulationButton() const { return *mpCreateButton; }
  TButton& DeleteSetButton() const { return *mpDeleteButton; }
  TButton& InsertSetButton() const { return *mpInsertButton; }
  TDynamicRowLayoutView& HeaderRow() const { return *mpHeaderRow; }

  TInstrumentSampleGenerator* Generator() const;
  TSampleModulationSet* SelectedSet() const;

  // ---- set commands; those that need a selected set do nothing without
  void CreateFirstSet();
  void InsertNewSet();
  void DeleteSelectedSet();
  void DuplicateSelectedSet();
  void MoveSelection(TMoveKind kind);
  void SelectNextSet();
  void SelectPreviousSet();
  void ScrollToSelectedSet();
  void RenameSelectedSet();
  void CutAllDevices();
  void CopyAllDevices();
  void PasteAllDevices();
  void DeleteAllDevices();
  void LoadSet();
  void SaveSetAs();

  void Refresh() override;
  void Draw(TSurface& surface) override;
  void OnResized() override;

 private:
  void AddInstrumentPage(int index);
  void OnInstrumentAdded(TObservable* sender, TNotificationKind kind);
  void OnInstrumentRemoved(TObservable* sender, TNotificationKind kind);
  void OnInstrumentsSwapped(TObservable* sender, TNotificationKind kind);
  void AssignEverySampleToFirstSet();
  void UpdatePreferredWidth();

  TPtr<TDynamicColumnLayoutView> mpColumn;
  TPtr<TDynamicRowLayoutView> mpHeaderRow;
  TPtr<TDynamicRowLayoutView> mpButtonRow;
  TPtr<TSwitchableView> mpPages;
  TIndexedPages<TSampleModulationMatrixSetScrollerView> mPages;
  TPtr<TButton> mpCreateButton;
  TPtr<TButton> mpDeleteButton;
  TPtr<TButton> mpInsertButton;
  TObservableBaseType<int> mPreferredWidth{0};
  TWeakPtr<TSampleNavigatorView> mpSampleNavigatorView;
  TWeakPtr<TSampleModulationView> mpModulationEditor;
  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
