#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "editors/envelopes_presets/envelopes/EnvelopeToolbarView.h"
#include "editors/instrument/modulation/ModulationEnvelopeControls.h"
#include "editors/instrument/modulation/SampleModulationDeviceView.h"
#include "model/devices/Envelope.h"

namespace velmora {

class TPopUpMenu;
class TSampleEnvelopeModulationDevice;
class TSampleEnvelopeModulationDeviceView;
template <typename T>
class TValueBox;
template <typename T>
class TValueConverter;

// What snaps a point of a modulation envelope while it is drawn or moved.
struct TModulationEnvelopeSnap {
  // The edit happens in the large editor, which snaps by the preferences.
  bool mExternal = false;
  bool mTempoSynced = false;
  int32_t mLength = 0;
  // The envelope's own time quantum.
  int32_t mQuantum = 1;
  bool mSnapTime = false;
  int32_t mTimeMode = kTimeSnapGrid;
  // The embedded editor's grid line distance and the song's lines per
  // beat, for the Grid and Lines modes.
  int32_t mGridStep = 1;
  int32_t mLinesPerBeat = 4;
  bool mSnapValue = false;
  int32_t mValueDivisions = 0;
};

// Moves the point to the time step (returned, also the distance of the
// editor's shift operations) and, in the large editor, the value to the
// divisions. A division count of 0 or less snaps no values: 1 / 0 would
// write no number into the envelope.
void SnapModulationEnvelopePoint(const TModulationEnvelopeSnap& snap, TEnvelopePoint& point,
                                 int32_t& step);

// The toolbar under the envelope device's editor: a pasted or recalled
// envelope goes through the device view, which keeps the polarity.
class TSampleEnvelopeModulationDeviceToolbarView : public TEnvelopeToolbarView {
 public:
  // The selected point's time and value, interpolation, length, presets.
  static constexpr int32_t kGroups = kTimeBox | kValueBox | kInterpolation | kLengthBox |
                                     kPresetSlots;

  TSampleEnvelopeModulationDeviceToolbarView(TEnvelopeView* envelopeView,
                                             const TPtr<TObservables>& observables,
                                             TSampleEnvelopeModulationDeviceView* deviceView);
  ~TSampleEnvelopeModulationDeviceToolbarView() override;

  void PasteEnvelope(const TEnvelope& envelope) override;

 private:
  TWeakPtr<TSampleEnvelopeModulationDeviceView> mDeviceView;
};

// The editor of the envelope device: its envelope in an embedded editor
// with loop and sustain markers, the loop mode, sustain switch and, for the
// Volume target, the release. Times read in milliseconds, or in beats
// while tempo synced (ticks for songs of engines below 3); the time grid
// and the point snapping follow. GUI role.
class TSampleEnvelopeModulationDeviceView : public TSampleModulationDeviceView {
 public:
  static constexpr int32_t kEditorWidth = 384;
  static constexpr int32_t kEditorHeight = 68;
  static constexpr int32_t kMinLength = 256;
  static constexpr int32_t kMaxLength = 16384;

  explicit TSampleEnvelopeModulationDeviceView(TSampleEnvelopeModulationDevice* device);
  // The large editor's title: the set, then " > Volume ..." by target.
  TString ExternalEditorTitle() const;
  ~TSampleEnvelopeModulationDeviceView() override;

  TSampleEnvelopeModulationDevice* EnvelopeDevice() const;
  TEnvelopeView& Editor() const { return *mpEditor; }
  TSampleEnvelopeModulationDeviceToolbarView& Toolbar() const { return *mpToolbar; }
  TSwitchButton<bool>& ExternalEditorSwitch() const { return *mpExternalSwitch; }
  TPopUpMenu& LoopMenu() const { return *mpLoopMenu; }
  TSwitchButton<bool>& SustainSwitch() const { return *mpSustainSwitch; }
  // Null for targets other than Volume.
  TValueBox<float>* ReleaseBox() const { return mpReleaseBox.Get(); }
  const TPtr<TValueConverter<float>>& TimeConverter() const { return mpTimeConverter; }
  const TPtr<TValueConverter<float>>& ValueConverter() const { return mpValueConverter; }
  // "Grid", "Lines", "Beats" while synced; else "Grid" alone.
  const TStringList& SnapTimeModeNames() const { return mpToolbarValues->mTimeSnapModeNames; }

  void UpdateConverters();
  void UpdateTimeGrid();
  // A pasted or preset envelope replaces the device's ("Change Envelope")
  // but keeps the device's polarity; one without points changes nothing.
  void ApplyEnvelope(const TEnvelope& envelope);
  // The snapping of the points: by the preferences while the large editor
  // edits the envelope, else by the embedded editor's rule.
  TModulationEnvelopeSnap SnapSettings() const;
  // The large editor on this envelope, or closed.
  void SetExternalEditorShown(bool on);
  // Re-shows the large editor, when open, on this envelope.
  void RefreshExternalEditor();

 private:
  // The play marks of the voices, on the graphs' timer.
  static int32_t PlayPositions(void* context, TEnvelope* envelope, TEnvelopePlayingPos* positions,
                               int32_t capacity);
  static void ConstrainPoint(void* context, TEnvelope* envelope, TEnvelopePoint& point,
                             int32_t& step);
  bool IsDeviceActive() const;
  bool IsSustainShown() const;
  void SetSustainShown(bool on);
  // The values that show or hide the markers.
  std::array<TObservable*, 3> MarkerConditions() const;
  void OnMarkerConditionChanged(TObservable* sender, TNotificationKind kind);
  void OnTimingChanged(TObservable* sender, TNotificationKind kind);
  void OnBipolarChanged(TObservable* sender, TNotificationKind kind);
  void OnTempoSyncChanged(TObservable* sender, TNotificationKind kind);
  void OnDeviceSelected(TObservable* sender, TNotificationKind kind);

  TPtr<TEnvelopeView> mpEditor;
  TPtr<TPopUpMenu> mpLoopMenu;
  TPtr<TSwitchButton<bool>> mpSustainSwitch;
  TPtr<TValueBox<float>> mpReleaseBox;
  TPtr<TEnvelopeToolbarView::TObservables> mpToolbarValues;
  TPtr<TSampleEnvelopeModulationDeviceToolbarView> mpToolbar;
  TPtr<TSwitchButton<bool>> mpExternalSwitch;
  std::unique_ptr<ModulationEnvelope::TExternalEditorLink> mpExternal;
  TPtr<TValueConverter<float>> mpMsConverter;
  TPtr<TValueConverter<float>> mpBeatsConverter;
  TPtr<TValueConverter<float>> mpTimeConverter;
  TPtr<TValueConverter<float>> mpValueConverter;
  // The song whose ticks per line the grid follows.
  TWeakPtr<TObservableBaseType<int>> mTicksPerLine;
};

}  // namespace velmora
