#pragma once

#include <cstdint>

#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TChooser;
class TPopUpMenu;
class TSample;
class TSampleEditorView;
template <typename T>
class TDeviceSlider;
template <typename T>
class TValueBox;

// The frame the sample editor's small dialogs share: a modeless dialog over
// the window that shows the editor, whose content sits above a row of
// "Process" and "Cancel". "Process" runs the dialog's step on the editor's
// processor and closes; Cancel, its key and Escape destroy the window at
// once. The controls edit the sample editor preferences directly, so a
// cancelled dialog keeps what the user set. GUI role.
class TSampleProcessDialog : public TDialog {
 public:
  static constexpr int32_t kMargin = 8;
  static constexpr int32_t kButtonRowHeight = 38;
  static constexpr TSurfaceSize kButtonSize{80, 22};

  // Null once the editor is gone.
  TSampleEditorView* EditorView() const { return mpSampleEditorView.Get(); }

 protected:
  explicit TSampleProcessDialog(TSampleEditorView* view);
  ~TSampleProcessDialog() override;

  // Caption and content size, the button row at the bottom and the window
  // shown; the content's views go into ContentView() first.
  void Open(const TString& caption, const TSurfaceSize& content, char16_t okKey);
  // The editor while its selected sample still has data the processor
  // takes, else null: the openers checked it only when the dialog opened.
  TSampleEditorView* EditorOfEditableSample() const;
  // The selected sample of the editor's song, null without one.
  TSample* SelectedSample() const;

 private:
  virtual void Process() = 0;

  TWeakPtr<TSampleEditorView> mpSampleEditorView;
};

// "Mix Sample with Clipboard Content": the volume and the mode the
// clipboard is mixed in with.
class TMixPasteDialog : public TGloballyAccessible<TMixPasteDialog>, public TSampleProcessDialog {
 public:
  explicit TMixPasteDialog(TSampleEditorView* view);
  ~TMixPasteDialog() override;

  TDeviceSlider<float>& VolumeSlider() const { return *mpVolumeSlider; }
  TChooser& ModeChooser() const { return *mpModeChooser; }

 private:
  void Process() override;

  TPtr<TDeviceSlider<float>> mpVolumeSlider;
  TPtr<TChooser> mpModeChooser;
};

// "Adjust Volume": a gain of up to four times.
class TAdjustVolumeDialog : public TGloballyAccessible<TAdjustVolumeDialog>,
                            public TSampleProcessDialog {
 public:
  explicit TAdjustVolumeDialog(TSampleEditorView* view);
  ~TAdjustVolumeDialog() override;

  TDeviceSlider<float>& VolumeSlider() const { return *mpVolumeSlider; }

 private:
  void Process() override;

  TPtr<TDeviceSlider<float>> mpVolumeSlider;
};

// "Insert Silence": a length in seconds or in frames, by the mode popup,
// which shows only the box of its mode.
class TInsertSilenceDialog : public TGloballyAccessible<TInsertSilenceDialog>,
                             public TSampleProcessDialog {
 public:
  explicit TInsertSilenceDialog(TSampleEditorView* view);
  ~TInsertSilenceDialog() override;

  TValueBox<float>& SecondsBox() const { return *mpSecondsBox; }
  TValueBox<int>& SamplesBox() const { return *mpSamplesBox; }
  TPopUpMenu& ModeMenu() const { return *mpModeMenu; }
  // The frames "Process" inserts into a sample of the rate: the seconds
  // times the rate in single precision, truncated.
  static int FramesOfSeconds(float seconds, int sampleRate);

 private:
  void Process() override;
  void OnModeChanged(TObservable* sender, TNotificationKind kind);
  TObserverDelegate ModeObserver();

  TPtr<TValueBox<float>> mpSecondsBox;
  TPtr<TValueBox<int>> mpSamplesBox;
  TPtr<TPopUpMenu> mpModeMenu;
};

}  // namespace velmora
