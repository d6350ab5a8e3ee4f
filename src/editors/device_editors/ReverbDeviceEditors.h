#pragma once

#include "editors/device_chain/FilterDeviceView.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "foundation/memory/List.h"

namespace velmora {

class TButton;
class TConvolverDevice;
class TIncDecButtonPair;
class TReverbDevice;
class TTextView;

// "Reverb": its five sliders.
class TReverbDeviceView : public TFilterDeviceView {
 public:
  explicit TReverbDeviceView(TReverbDevice* device);
};

// Lit while the convolver prepares a new impulse in the background,
// sampled on each refresh while shown.
class TImpulseLoadingLedView : public TDeviceLedView {
 public:
  explicit TImpulseLoadingLedView(TConvolverDevice* device);
  ~TImpulseLoadingLedView() override;

  void Refresh() override;

 private:
  TPtr<TConvolverDevice> mpDevice;
};

// "Convolver": loads its impulse by dialog, drop, reload or stepping
// through the impulse's folder; shows its name, format and preparation.
class TConvolverDeviceView : public TFilterDeviceView {
 public:
  explicit TConvolverDeviceView(TConvolverDevice* device);
  ~TConvolverDeviceView() override;

  // Loads the file when it can be read; says why not otherwise.
  void LoadImpulse(const TString& path);
  void LoadDialog();
  void Reload();
  // -1 the previous file of the folder, 1 the next, wrapping.
  void Step(int direction);
  // The name with the impulse's format when one is loaded.
  TString SampleInfo() const;
  // One readable audio file outside a song or instrument.
  static bool IsImpulseDrop(TDragContent* content);

  const TStringList& FolderFiles() const { return mFolderFiles; }
  TButton& LoadButton() const { return *mpLoadButton; }
  TButton& ReloadButton() const { return *mpReloadButton; }
  TIncDecButtonPair& StepButtons() const { return *mpStepButtons; }
  TTextView& NameView() const { return *mpNameView; }
  TImpulseLoadingLedView& Led() const { return *mpLed; }
  TView& ImpulseColumn() const { return *mpImpulseColumn; }

  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  void OnDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;

 private:
  TConvolverDevice& Convolver() const;
  void OnFolderChanged(TObservable* sender, TNotificationKind kind);
  void OnImpulseChanged(TObservable* sender, TNotificationKind kind);
  void RescanFolder();
  void UpdateReload();
  TString CurrentPath() const;

  TPtr<TButton> mpLoadButton;
  TPtr<TIncDecButtonPair> mpStepButtons;
  TPtr<TButton> mpReloadButton;
  TPtr<TTextView> mpNameView;
  TPtr<TImpulseLoadingLedView> mpLed;
  TPtr<TView> mpImpulseColumn;
  TStringList mFolderFiles;
};

}  // namespace velmora
