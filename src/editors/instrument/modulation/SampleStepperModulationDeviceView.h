#pragma once

#include <cstdint>
#include <memory>

#include "editors/instrument/modulation/ModulationEnvelopeControls.h"
#include "editors/instrument/modulation/SampleModulationDeviceView.h"

namespace velmora {

class TButton;
class TEnvelopeView;
struct TEnvelopePlayingPos;
class TPopUpMenu;
class TSampleStepperModulationDevice;
template <typename T>
class TValueBox;
template <typename T>
class TValueConverter;

// The editor of the step sequencer device: its steps in an embedded
// envelope editor whose time axis counts steps, the interpolation and the
// length (1 .. 256), the step amount (-1 "Rand" .. 16) and "Reset", which
// restarts the steps and can be mapped. Bipolar shows the points as
// -1 .. 1 while they stay stored as 0 .. 1. GUI role.
class TSampleStepperModulationDeviceView : public TSampleModulationDeviceView {
 public:
  static constexpr int32_t kEditorWidth = 162;
  static constexpr int32_t kEditorHeight = 68;
  static constexpr int32_t kMaxLength = 256;

  explicit TSampleStepperModulationDeviceView(TSampleStepperModulationDevice* device);
  // The large editor's title: the set, then " > Volume ..." by target.
  TString ExternalEditorTitle() const;
  ~TSampleStepperModulationDeviceView() override;

  TSampleStepperModulationDevice* StepperDevice() const;
  TEnvelopeView& Editor() const { return *mpEditor; }
  TPopUpMenu& InterpolationMenu() const { return *mpInterpolationMenu; }
  TValueBox<int>& LengthBox() const { return *mpLengthBox; }
  TValueBox<int>& StepBox() const { return *mpStepBox; }
  TButton& ResetButton() const { return *mpResetButton; }
  TSwitchButton<bool>& ExternalEditorSwitch() const { return *mpExternalSwitch; }
  const TPtr<TValueConverter<float>>& StepConverter() const { return mpStepConverter; }
  const TPtr<TValueConverter<float>>& ValueConverter() const { return mpValueConverter; }

  void UpdateConverters();
  // Writes 0 to the device's reset, which restarts its steps.
  void Reset();
  bool IsResetEnabled() const;
  // The large editor on the steps, or closed.
  void SetExternalEditorShown(bool on);
  // Re-shows the large editor, when open, on the steps.
  void RefreshExternalEditor();

 private:
  // The play marks of the voices, on the graphs' timer.
  static int32_t PlayPositions(void* context, TEnvelope* envelope, TEnvelopePlayingPos* positions,
                               int32_t capacity);
  void SetUpTimeGrid();
  void OnBipolarChanged(TObservable* sender, TNotificationKind kind);
  void OnDeviceSelected(TObservable* sender, TNotificationKind kind);

  TPtr<TEnvelopeView> mpEditor;
  TPtr<TPopUpMenu> mpInterpolationMenu;
  TPtr<TValueBox<int>> mpLengthBox;
  TPtr<TValueBox<int>> mpStepBox;
  TPtr<TButton> mpResetButton;
  TPtr<TValueConverter<float>> mpStepConverter;
  TPtr<TValueConverter<float>> mpValueConverter;
  TPtr<TSwitchButton<bool>> mpExternalSwitch;
  std::unique_ptr<ModulationEnvelope::TExternalEditorLink> mpExternal;
};

}  // namespace velmora
