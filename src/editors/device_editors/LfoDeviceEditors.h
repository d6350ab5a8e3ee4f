#pragma once

#include <cstdint>

#include "editors/device_chain/MetaDeviceView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeViewCallbacks.h"
#include "model/devices/Envelope.h"

namespace velmora {

class TButtonField;
class TColumnRack;
class TEnvelopeView;
class TFilterDeviceSlider;
class TLfoDevice;
class TRowRack;

// The LFO's editor: destination and the amplitude, offset and frequency
// sliders; the wave panel with reset, the waveform buttons and the meter;
// while the waveform is "Custom", the panel of its own envelope with its
// settings, the large editor's switch and six shared preset slots. GUI role.
class TLfoDeviceView : public TMetaDeviceView {
 public:
  static constexpr int32_t kPresetSlots = 6;

  explicit TLfoDeviceView(TLfoDevice* device);
  ~TLfoDeviceView() override;

  TLfoDevice& Lfo() const;
  TEnvelopeView& EnvelopeView() const { return *mpEnvelopeView; }
  TRowRack& EnvelopePanel() const { return *mpEnvelopePanel; }
  TButtonField& PresetButtons(int32_t field) const {
    return field == 0 ? *mpPresetButtons1 : *mpPresetButtons4;
  }
  TFilterDeviceSlider& FrequencySlider() const { return *mpFrequencySlider; }
  // The bitmap each slot shows.
  const TStringList& PresetBitmapPaths() const { return mPresetBitmapPaths; }

  void UpdateEnvelopePanel();
  void SyncExternalEditor();
  void UpdatePresetButtons();
  // The device's name, " > " and "Custom LFO Envelope".
  TString EnvelopeTitle() const;
  // Slots count from 1.
  void RecallPreset(int32_t slot);
  void StorePreset(int32_t slot);
  // Where the envelope plays, in the shown envelope's positions.
  float PlayingPosition() const;

 private:
  static int32_t PlayingPositions(void* context, TEnvelope* envelope,
                                  TEnvelopePlayingPos* positions, int32_t capacity);
  bool IsCustom() const;
  bool ExternalEditorVisible() const;
  void SetExternalEditorVisible(bool visible);
  void LayOutFrameForPanel(bool withPanel);
  TDocumentList<TEnvelope>* PresetSlots() const;
  void OnTypeChanged(TObservable* sender, TNotificationKind kind);
  void OnFocusLockChanged(TObservable* sender, TNotificationKind kind);
  void OnSelectedChanged(TObservable* sender, TNotificationKind kind);
  void OnTitleChanged(TObservable* sender, TNotificationKind kind);
  void OnTicksPerLineChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TColumnRack> mpLfoColumn;
  TPtr<TRowRack> mpWavePanel;
  TPtr<TRowRack> mpEnvelopePanel;
  TPtr<TEnvelopeView> mpEnvelopeView;
  TPtr<TButtonField> mpPresetButtons1;
  TPtr<TButtonField> mpPresetButtons4;
  TPtr<TFilterDeviceSlider> mpFrequencySlider;
  TPtr<TFilterDeviceSlider> mpOffsetSlider;
  TStringList mPresetBitmapPaths;
  TWeakPtr<TObservableBaseType<int>> mTicksPerLine;
};

}  // namespace velmora
