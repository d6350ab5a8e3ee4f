#pragma once

#include "model/devices/MetaDevice.h"
#include "player/instrument/MetaDspDevice.h"

namespace velmora {

// The trackers' shared part: the instrument whose notes they follow (-1
// for every one), kept on the same instrument while instruments move.
class TNoteTrackerDevice : public TMetaDevice {
 public:
  TNoteTrackerDevice(const TString& name, const TString& shortName);
  ~TNoteTrackerDevice() override;

  // A copy from another chain tracks every instrument.
  void ClearExternalLinks() override;
  void SamplesShifted(const TIndexRange& instruments, int delta) override;
  void SampleRemoved(int instrument) override;
  void SamplesSwapped(int instrumentA, int instrumentB) override;

  TObservableBaseType<int> mSrcInstrument;

 protected:
  // The link's members after the tracker's own settings.
  void AddLinkMembers();
};

// "*Key Tracker": the note played, mapped into the destination's range.
class TKeyTrackingDevice : public TNoteTrackerDevice {
 public:
  enum TMode : int { kClamp = 0, kSoft = 1, kOctave = 2 };
  struct TModeNames {
    static void Names(TList<TString>& names);
  };

  TKeyTrackingDevice();
  ~TKeyTrackingDevice() override;

  static TString ClassDisplayName();
  // "*KEY>" and the destination parameter.
  void UpdateShortName() override;

  TObservableEnum<TMode, TModeNames> mKeyTrackingMode;
  TObservableBaseType<int> mKeyTrackingMin;
  TObservableBaseType<int> mKeyTrackingMax;
};

// "*Velocity Tracker": the velocity of note-ons (and of note-offs since
// engine version 4), mapped into the destination's range.
class TVelocityDevice : public TNoteTrackerDevice {
 public:
  TVelocityDevice();
  ~TVelocityDevice() override;

  static TString ClassDisplayName();
  // "*VEL>" and the destination.
  void UpdateShortName() override;

  TObservableBaseType<int> mVelocityMin;
  TObservableBaseType<int> mVelocityMax;
};

// The audio side both trackers share: the members' mirrors and the write.
class TNoteTrackerDspDevice : public TMetaDspDevice {
 public:
  TNoteTrackerDspDevice(TNoteTrackerDevice* device, TObservableBaseType<int>& minimum,
                        TObservableBaseType<int>& maximum);
  ~TNoteTrackerDspDevice() override;

 protected:
  // The event's instrument is the tracked one.
  bool Tracks(int32_t instrument) const {
    return mSrcInstrument == -1 || mSrcInstrument == instrument;
  }
  // v (0 .. 1) through the link's curve and range, written at the line
  // delay; the meters show both.
  void Send(float v, int32_t lineDelay);

  TNoteTrackerDevice* mpTracker;
  int32_t mSrcInstrument = -1;
  int32_t mMin = 0;
  int32_t mMax = 0;

 private:
  void OnMemberChanged(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<int>& mMinimum;
  TObservableBaseType<int>& mMaximum;
};

class TKeyTrackingDspDevice : public TNoteTrackerDspDevice {
 public:
  explicit TKeyTrackingDspDevice(TKeyTrackingDevice* device);
  ~TKeyTrackingDspDevice() override;

  void NoteOn(int32_t instrument, int32_t note, int32_t velocity, int32_t delay) override;

 private:
  void OnModeChanged(TObservable* sender, TNotificationKind kind);

  TKeyTrackingDevice* mpModel;
  int32_t mMode = TKeyTrackingDevice::kClamp;
};

class TVelocityDspDevice : public TNoteTrackerDspDevice {
 public:
  explicit TVelocityDspDevice(TVelocityDevice* device);
  ~TVelocityDspDevice() override;

  void NoteOn(int32_t instrument, int32_t note, int32_t velocity, int32_t delay) override;
  void NoteOff(int32_t instrument, int32_t velocity, int32_t delay) override;

 private:
  void Track(int32_t instrument, int32_t velocity, int32_t delay);
};

}  // namespace velmora
