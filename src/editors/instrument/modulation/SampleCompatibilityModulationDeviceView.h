#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "editors/instrument/modulation/ModulationEnvelopeControls.h"
#include "editors/instrument/modulation/SampleModulationDeviceView.h"
#include "model/devices/Envelope.h"

namespace velmora {

class TButton;
class TEnvelopeView;
struct TEnvelopePlayingPos;
class TSampleCompatibilityModulationDevice;
class TSampleModulationMeterView;
template <typename T>
class TValueBox;

// Asks once per process whether the set's older devices may be upgraded;
// true when they may (asked now or before).
bool ConfirmModulationUpgrade(const TString& text, const TString& title);

// The editor of the combined device of older instruments: its envelope
// with loop, sustain and (for Volume) release, its two LFOs and, for the
// filter targets, its follower, with meters; "Upgrade" in the header turns
// the set's combined devices into current ones. It has no operator strip
// and no bipolar or sync switches. GUI role.
class TSampleCompatibilityModulationDeviceView : public TSampleModulationDeviceView {
 public:
  static constexpr int32_t kEditorWidth = 320;
  static constexpr int32_t kEditorHeight = 68;

  // One LFO: its shape ("Off" first) and phase, frequency and amount.
  class TLfoView : public TView {
   public:
    TLfoView(TSampleCompatibilityModulationDevice* device, bool first);
    ~TLfoView() override;

    bool AreControlsEnabled() const;
    int32_t ShownEntry() const;
    void ChooseEntry(int32_t entry);

   private:
    TObservableBaseType<int>& Mode() const;

    TPtr<TSampleCompatibilityModulationDevice> mpDevice;
    bool mFirst;
  };

  // The follower: on or off, attack, release and amount.
  class TAutoAmpView : public TView {
   public:
    explicit TAutoAmpView(TSampleCompatibilityModulationDevice* device);
    ~TAutoAmpView() override;

    bool AreControlsEnabled() const;

   private:
    TPtr<TSampleCompatibilityModulationDevice> mpDevice;
  };

  explicit TSampleCompatibilityModulationDeviceView(TSampleCompatibilityModulationDevice* device);
  // The large editor's title: the set, then " > Volume ..." by target.
  TString ExternalEditorTitle() const;
  ~TSampleCompatibilityModulationDeviceView() override;

  TSampleCompatibilityModulationDevice* CompatibilityDevice() const;
  TEnvelopeView* Editor() const { return mpEditor.Get(); }
  TValueBox<float>& PointBox() const { return *mpPointBox; }
  TButton* UpgradeButton() const { return mpUpgradeButton.Get(); }
  // Null for targets other than Volume.
  TValueBox<float>* ReleaseBox() const { return mpReleaseBox.Get(); }
  TLfoView* FirstLfoView() const { return mpFirstLfo.Get(); }
  // Null for the filter targets.
  TLfoView* SecondLfoView() const { return mpSecondLfo.Get(); }
  // Null for Volume, Panning and Pitch.
  TAutoAmpView* FollowerView() const { return mpFollower.Get(); }
  int32_t MeterCount() const { return mMeterCount; }

  // The device is active and its envelope on.
  bool IsEnvelopeEnabled() const;
  bool HasPointAtCursor() const;
  float PointValueAtCursor() const;
  void SetPointValueAtCursor(float value);
  // Asks once per process, then upgrades the set's combined devices as
  // one undo step.
  void Upgrade();
  // The large editor on this envelope, or closed.
  void SetExternalEditorShown(bool on);
  // Re-shows the large editor, when open, on this envelope.
  void RefreshExternalEditor();
  TSwitchButton<bool>& ExternalEditorSwitch() const { return *mpExternalSwitch; }

  // The header's "Upgrade" instead of the panel's switches.
  void OnFrameInitialized() override;

 private:
  // The play marks of the voices, on the graphs' timer.
  static int32_t PlayPositions(void* context, TEnvelope* envelope, TEnvelopePlayingPos* positions,
                               int32_t capacity);
  static void ConstrainPoint(void* context, TEnvelope* envelope, TEnvelopePoint& point,
                             int32_t& step);
  void UpdateTimeGrid();
  bool IsSustainShown() const;
  void SetSustainShown(bool on);
  float MeanLfoValue() const;
  float FirstLfoValue() const;
  float FollowerValue() const;
  // The values that show or hide the markers.
  std::array<TObservable*, 4> MarkerConditions() const;
  void OnMarkerConditionChanged(TObservable* sender, TNotificationKind kind);
  void OnEnvelopeTimingChanged(TObservable* sender, TNotificationKind kind);
  void OnDeviceSelected(TObservable* sender, TNotificationKind kind);

  TPtr<TEnvelopeView> mpEditor;
  TPtr<TValueBox<float>> mpPointBox;
  TPtr<TValueBox<float>> mpReleaseBox;
  TPtr<TButton> mpUpgradeButton;
  TPtr<TLfoView> mpFirstLfo;
  TPtr<TLfoView> mpSecondLfo;
  TPtr<TAutoAmpView> mpFollower;
  int32_t mMeterCount = 0;
  TWeakPtr<TObservableBaseType<int>> mTicksPerLine;
  TPtr<TSwitchButton<bool>> mpExternalSwitch;
  std::unique_ptr<ModulationEnvelope::TExternalEditorLink> mpExternal;
};

// The Pitch target's points snap to semitones of its +-1200 cents, 1/24
// of the range; the time to the grid step (returned) when above 1.
void SnapCompatibilityEnvelopePoint(bool pitch, int32_t gridStep, int32_t length,
                                    TEnvelopePoint& point, int32_t& step);

}  // namespace velmora
