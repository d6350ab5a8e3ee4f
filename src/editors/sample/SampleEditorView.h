#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/View.h"

namespace velmora {

class TButton;
class TDynamicLayoutView;
class TDragContent;
class TSample;
class TSampleEditorControlBarView;
class TSampleEditorTimeView;
class TSampleEditorToolsView;
class TSampleProcessor;
class TSampleWaveView;
class TVelmoraSong;
class TZoomableScrollBar;
template <typename T>
class TConstLinkedViewValue;

// The sample editor: the rulers around the waveform of the song's selected
// sample, a scroll bar that also zooms with the view-all and vertical zoom
// buttons, and the rows the control bar and the tools panel take. It owns
// the processor of the sample operations, is the instance's current
// sample editor while it lives, takes dropped sample and instrument files
// and offers the load, save and render-to-phrase commands. GUI role.
// "Load a Sample": the chosen file loads into the song's selected sample
// as the kind it is.
void LoadSampleFromDialog();

class TSampleEditorView : public TGloballyAccessible<TSampleEditorView>, public TView {
 public:
  static constexpr int kMainMargin = 6;
  static constexpr int kMainSpacing = 2;
  static constexpr int kWaveformMargin = 4;
  static constexpr int kNavigationMargin = 2;
  static constexpr int kBarHeight = 18;
  static constexpr int kScrollBarHeight = 16;
  static constexpr int kButtonHeight = 16;
  static constexpr int kViewAllWidth = 20;
  static constexpr int kSeparatorWidth = 3;
  static constexpr int kZoomButtonWidth = 22;

  explicit TSampleEditorView(TVelmoraSong* song);
  ~TSampleEditorView() override;

  TVelmoraSong* Song() const { return mpSong.Get(); }
  TSampleWaveView& WaveView() const { return *mpWaveView; }
  TSampleProcessor& Processor() const { return *mpSampleProcessor; }
  TSampleEditorTimeView& UpperRuler() const { return *mpUpperRuler; }
  TSampleEditorTimeView& LowerRuler() const { return *mpLowerRuler; }
  TZoomableScrollBar& ScrollBar() const { return *mpScrollBar; }
  TDynamicLayoutView& MainColumn() const { return *mpMainColumn; }
  TDynamicLayoutView& WaveformColumn() const { return *mpWaveformColumn; }
  TDynamicLayoutView& NavigationRow() const { return *mpNavigationRow; }
  TDynamicLayoutView& ButtonRow() const { return *mpButtonRow; }
  // The rows of the control bar and the tools panel.
  TSampleEditorControlBarView& ControlBar() const { return *mpControlBar; }
  TSampleEditorToolsView& ToolsView() const { return *mpToolsView; }
  TButton& ViewAllButton() const { return *mpViewAllButton; }
  TButton& ZoomInVerticalButton() const { return *mpZoomInButton; }
  TButton& ZoomOutVerticalButton() const { return *mpZoomOutButton; }
  // The waveform view's slice tool, which its handles and the control bar
  // share.
  TObservableBaseType<bool>& SliceToolEnabled() const;

  // ---- queries
  // The song's selected sample, null when none.
  TSample* SelectedSample() const;
  bool HasSample() const;
  bool HasSelectionRange() const;
  bool CanShowAll() const;
  bool CanZoomOutVertical() const;
  TString LowerRulerText(double frame) const;

  // ---- commands
  void ZoomOutFull();
  void ZoomInVertical();
  void ZoomOutVertical();
  void UpdateScrollStep();
  // "Load a Sample": the chosen file loads as the kind it is.
  void LoadSample();
  // "Save Sample As...", while the selected sample has data.
  void SaveSampleAs();
  // Turns the slices of the selected instrument's first sample into its
  // only phrase, asking before existing phrases go; one undo step.
  void RenderSlicesToPhrase();
  // The menu "Sample Editor": its entries run the commands' key handlers,
  // enabled as the sample and the selection stand now.
  TMenuEntry::TEntries ContextMenuEntries() const;
  void ShowContextMenu(const TPoint& point);
  // Whether a drop of the content would load: one file of a sample or
  // instrument wildcard.
  static bool IsLoadableFileDrop(TDragContent* content);

  // ---- slots
  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelLeft(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelRight(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;

 private:
  // A press beside the waveform at its height starts a waveform drag.
  bool OnMarginMouseDown(int32_t x, int32_t y, int32_t flags);
  int DisplayStartValue() const;
  void SetDisplayStartValue(int frame);
  int DisplayLengthValue() const;
  void SetDisplayLengthValue(int frames);
  int FrameCountValue() const;
  void OnSelectedSampleChanged(TObservable* sender, TNotificationKind kind);
  void OnDisplayLengthChanged(TObservable* sender, TNotificationKind kind);
  void BuildNavigationRow();

  TPtr<TSampleProcessor> mpSampleProcessor;
  TPtr<TDynamicLayoutView> mpWaveformColumn;
  TPtr<TSampleWaveView> mpWaveView;
  TPtr<TSampleEditorTimeView> mpUpperRuler;
  TPtr<TSampleEditorTimeView> mpLowerRuler;
  TPtr<TDynamicLayoutView> mpNavigationRow;
  TPtr<TZoomableScrollBar> mpScrollBar;
  TPtr<TDynamicLayoutView> mpButtonRow;
  TPtr<TButton> mpViewAllButton;
  TPtr<TButton> mpZoomInButton;
  TPtr<TButton> mpZoomOutButton;
  TPtr<TSampleEditorControlBarView> mpControlBar;
  TPtr<TSampleEditorToolsView> mpToolsView;
  TPtr<TDynamicLayoutView> mpMainColumn;
  TPtr<TVelmoraSong> mpSong;
  TWeakPtr<TSample> mpWatchedSample;
  TConstLinkedViewValue<int>* mpDisplayLengthLink = nullptr;
};

}  // namespace velmora
