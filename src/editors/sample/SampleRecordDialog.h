#pragma once

#include <cstdint>

#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TAudioMeterView;
class TButton;
class TColumnRack;
class TPopUpMenu;
class TProgressBar;
class TRecordManager;
class TRowRack;
class TSampleRecordDialog;
class TTextView;
class TVelmoraSong;
template <typename T>
class TSwitchButton;
template <typename T>
class TValueBox;

// Whether the recorder is offered: the audio layer runs on its own, not as
// the host's slave.
bool IsSampleRecordingAvailable();

// What the recorder's status line tells of the take and the driver.
struct TRecorderStatus {
  bool mArmed = false;
  bool mCapturing = false;
  bool mDriverRunning = false;
  bool mInputSelected = false;
  int mInputPairs = 0;
  // Sample recording enabled in the song and the "Pattern" sync mode.
  bool mPatternSync = false;
  // Until a synced start or stop; -1 while the song does not play.
  int mLinesToGo = -1;
  int mRecordedFrames = 0;
  int mSampleRate = 44100;
  // The progress bar shows: the text leaves it a line.
  bool mProgressShown = false;
};
TString RecorderStatusText(const TRecorderStatus& status);
// 1 - lines to go / countdown length; 0 without a countdown or a line to go.
float RecorderProgress(int linesToGo, int countdownLines);

// The recorder's content: the input's level, channels and pair, the FX
// chain and the options the song's creation options and the driver offer,
// and the transport with the take's status. It frames itself in red while a
// take waits (blinking once a second) or records. GUI role.
class TSampleRecordContentView : public TView {
 public:
  static constexpr int32_t kGroupWidth = 328;
  static constexpr int32_t kBlinkMs = 1000;

  TSampleRecordContentView(TSampleRecordDialog* dialog, TRecordManager* manager);
  ~TSampleRecordContentView() override;

  TString StatusText() const;
  TRecorderStatus Status() const;
  // "Cancel" while a take is armed or captures, else "Done".
  TString CancelCaption() const;
  // The red frame is drawn in this paint pass.
  bool ShowsFrame() const;

  TView& OptionsGroup() const;
  bool HasOptionsGroup() const { return mpOptionsGroup.Get() != nullptr; }
  TView& InputGroup() const;
  TView& TransportGroup() const { return *mpTransportGroup; }
  TView& InputChannelRow() const;
  TPopUpMenu& InputChannelMenu() const { return *mpInputChannelMenu; }
  // Null without track routing.
  TPopUpMenu* FxChainMenu() const { return mpFxChainMenu.Get(); }
  TAudioMeterView& LevelMeter() const { return *mpLevelMeter; }
  TSwitchButton<bool>& StartStopSwitch() const { return *mpStartStopSwitch; }
  TButton& CancelButton() const { return *mpCancelButton; }
  TProgressBar& ProgressBar() const { return *mpProgressBar; }
  TTextView& StatusView() const { return *mpStatusView; }
  // Null without latency compensation.
  TValueBox<int>* ExtraLatencyBox() const { return mpExtraLatencyBox.Get(); }

  void RebuildInputChannelMenu();
  void RebuildFxChainMenu();
  // The closing window stops following the panel's flag.
  void DetachFromPanel();

  void Refresh() override;
  void DrawOverlay(TSurface& surface) override;

 private:
  TVelmoraSong* Song() const;
  bool PatternSync() const;
  void BuildInputGroup();
  void BuildOptionsGroup();
  void BuildTransportGroup();
  void UpdateCancelCaption();
  void FitToContent();
  // ---- linked values
  bool IsArmed() const;
  void SetArmed(bool armed);
  int FxChainIndex() const;
  void SetFxChainIndex(int index);
  static void ReadInputLevels(void* owner, float* left, float* right, float* leftPeak,
                              float* rightPeak, bool* clipped);
  // ---- observers
  void OnDialogVisibleChanged(TObservable* sender, TNotificationKind kind);
  void OnTakeStateChanged(TObservable* sender, TNotificationKind kind);
  void OnChannelModeChanged(TObservable* sender, TNotificationKind kind);
  void OnCompensationChanged(TObservable* sender, TNotificationKind kind);
  void OnTracksChanged(TObservable* sender, TNotificationKind kind);
  void OnAudioDeviceChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TColumnRack> mpMainColumn;
  TPtr<TColumnRack> mpInputGroup;
  TPtr<TRowRack> mpInputChannelRow;
  TPtr<TPopUpMenu> mpInputChannelMenu;
  TPtr<TPopUpMenu> mpFxChainMenu;
  TPtr<TAudioMeterView> mpLevelMeter;
  TPtr<TColumnRack> mpOptionsGroup;
  TPtr<TView> mpTransportGroup;
  TPtr<TSwitchButton<bool>> mpStartStopSwitch;
  TPtr<TTextView> mpStatusView;
  TPtr<TButton> mpCancelButton;
  TPtr<TProgressBar> mpProgressBar;
  TPtr<TValueBox<int>> mpExtraLatencyBox;
  uint64_t mBlinkStart = 0;
  bool mBlink = false;
  TPtr<TRecordManager> mpManager;
  TWeakPtr<TSampleRecordDialog> mDialog;
};

// "Sample Recorder": the window of the song's record manager, at most one
// per instance. Showing it shows the recording panel, closing it hides
// the panel (which ends a running take) and keeps its place for the next
// one. Return or r starts and stops a take, Escape or c cancels it or
// closes the window. GUI role.
class TSampleRecordDialog : public TGloballyAccessible<TSampleRecordDialog>, public TDialog {
 public:
  TSampleRecordDialog(TRecordManager* manager, TWindow* parent);
  ~TSampleRecordDialog() override;

  TSampleRecordContentView& Content() const { return *mpContentView; }
  TRecordManager& Manager() const { return *mpRecordManager; }

  // Arms a take or disarms the armed one; only while the manager is ready.
  void StartOrStop();
  // Discards a waiting or running take, else closes the window.
  void CancelOrClose();
  // The client area to the content's size, where it is.
  void FitWindowToContent();

  void OnDestroy() override;

 private:
  TPtr<TSampleRecordContentView> mpContentView;
  TPtr<TRecordManager> mpRecordManager;
};

}  // namespace velmora
