#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"

namespace velmora {

class TButtonField;
class TColorPicker;
class TFilterDeviceSlider;
class TFilterDeviceSliderEditField;
class TMasterClipView;
class TMasterPeakMeterView;
class TMixerVolumeMeter;
class TMixerVolumeSlider;
class TSequencerTrack;
class TTrackMixerDevice;
class TVelmoraSong;
template <typename T>
class TDeviceSlider;
template <typename T>
class TValueBox;

// The MIDI mapping names of a track mixer's controls. The pre view names
// only tracks within the mapper's limits; the post view names every track.
struct TTrackMixerMappingNames {
  // Set when the pre view's controls get frames.
  bool mPreFrames = false;
  // Empty on the master, whose state switch gets no frame.
  TString mStateToggle;
  TString mStateSet;
  TString mPanning;
  TString mVolume;
  TString mWidth;
  TString mPostPanning;
  TString mPostVolume;
};
// `kind` a TSequencerTrack::TType, `index` the track's index in the song,
// `sequencerTracks` the song's sequencer and group tracks.
TTrackMixerMappingNames TrackMixerMappingNames(int kind, int index, int sequencerTracks,
                                               int maxTrackMappings, int maxSendMappings);

// The mixer at the front of a track's chain: colour and name, state,
// output routing, panning, volume and width, and on sequencer tracks the
// track delay. No frame buttons; it is not minimised.
class TTrackMixerDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kMaxNameLength = 27;

  explicit TTrackMixerDeviceView(TTrackMixerDevice* device);
  ~TTrackMixerDeviceView() override;

  // Null for a mixer outside a song's track.
  TSequencerTrack* OwnerTrack() const;
  TColorPicker& ColorPicker() const { return *mpColorPicker; }
  TTextField& NameField() const { return *mpNameField; }
  TSwitchButtonField<int>& StateSwitch() const { return *mpStateSwitch; }
  TPopUpMenu& RoutingPopup() const { return *mpRoutingPopup; }
  TFilterDeviceSlider& PanningSlider() const { return *mpPanningSlider; }
  TFilterDeviceSlider& VolumeSlider() const { return *mpVolumeSlider; }
  TFilterDeviceSlider& WidthSlider() const { return *mpWidthSlider; }
  // Null but on sequencer tracks.
  TValueBox<float>* DelayBox() const { return mpDelayBox.Get(); }

  int RoutingEntry() const;
  void SetRoutingEntry(int entry);
  int TrackState() const;
  void SetTrackState(int state);
  TString TrackName() const;
  void SetTrackName(const TString& name);
  TColor TrackColor() const;
  void SetTrackColor(const TColor& color);

  bool HasFrameControls() const override { return false; }
  bool CanMinimize() const override { return false; }
  TString DeviceDisplayName() const override { return TString(); }

 private:
  void UpdateRoutingEntries();
  void UpdateMidiMappings();
  void OnRoutingTargetsChanged(TObservable* sender, TNotificationKind kind);
  void OnTrackIndexChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TSwitchButtonField<int>> mpStateSwitch;
  TPtr<TFilterDeviceSlider> mpPanningSlider;
  TPtr<TFilterDeviceSlider> mpVolumeSlider;
  TPtr<TFilterDeviceSlider> mpWidthSlider;
  TPtr<TPopUpMenu> mpRoutingPopup;
  TPtr<TColorPicker> mpColorPicker;
  TPtr<TTextField> mpNameField;
  TPtr<TValueBox<float>> mpDelayBox;
  TWeakPtr<TSequencerTrack> mTrack;
  TWeakPtr<TVelmoraSong> mSong;
};

// The post stage at the end of a track's chain: post panning and volume
// with the fader, the track's meter and two edit fields; on the master
// also the mastering switches, the peak and clip displays and the song's
// global groove.
class TTrackMixerPostDeviceView : public TFilterDeviceView {
 public:
  static constexpr int kGrooveSliderCount = 4;

  explicit TTrackMixerPostDeviceView(TTrackMixerDevice* device);
  ~TTrackMixerPostDeviceView() override;

  TSequencerTrack* OwnerTrack() const;
  TMixerVolumeSlider& Fader() const { return *mpFader; }
  TMixerVolumeMeter& Meter() const { return *mpMeter; }
  TFilterDeviceSliderEditField& PostPanningField() const { return *mpPostPanningField; }
  TFilterDeviceSliderEditField& PostVolumeField() const { return *mpPostVolumeField; }
  // Null but on the master.
  TSwitchButtonViewPair<bool>* MasteringSwitch(int index) const;
  TMasterPeakMeterView* PeakView() const { return mpPeakView.Get(); }
  TMasterClipView* ClipView() const { return mpClipView.Get(); }
  TSwitchButton<bool>* GrooveSwitch() const { return mpGrooveSwitch.Get(); }
  // Null without the song views' preferences.
  TButtonField* GroovePresets() const { return mpGroovePresets.Get(); }
  TDeviceSlider<int>* GrooveSlider(int index) const;

  bool IsShuffleActive() const;
  // The user's preset into the song's amounts (one step), or the song's
  // amounts into the preset.
  void LoadGroovePreset(int index);
  void StoreGroovePreset(int index);

  bool HasFrameControls() const override { return false; }
  bool SelectsOnClickAt(const TPoint& /*point*/, int32_t /*flags*/) const override {
    return false;
  }
  bool CanMinimize() const override { return false; }
  TString DeviceDisplayName() const override { return TString(); }

 private:
  void BuildMasteringColumn(TView& row, TTrackMixerDevice* device);
  void BuildGrooveColumn(TView& row);
  void UpdateMidiMappings();
  void OnTrackIndexChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TFilterDeviceSliderEditField> mpPostVolumeField;
  TPtr<TFilterDeviceSliderEditField> mpPostPanningField;
  TPtr<TMixerVolumeSlider> mpFader;
  TPtr<TMixerVolumeMeter> mpMeter;
  TPtr<TSwitchButtonViewPair<bool>> mpMasteringSwitches[3];
  TPtr<TMasterPeakMeterView> mpPeakView;
  TPtr<TMasterClipView> mpClipView;
  TPtr<TSwitchButton<bool>> mpGrooveSwitch;
  TPtr<TButtonField> mpGroovePresets;
  TPtr<TDeviceSlider<int>> mpGrooveSliders[kGrooveSliderCount];
  TWeakPtr<TSequencerTrack> mTrack;
};

// The device view factory's creators: views of track mixers only.
TFilterDeviceView* NewTrackMixerDeviceView(TFilterDevice* device);
TFilterDeviceView* NewTrackMixerPostDeviceView(TFilterDevice* device);

}  // namespace velmora
