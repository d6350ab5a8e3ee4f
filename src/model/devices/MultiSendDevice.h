#pragma once

#include "model/devices/DeviceChainPlace.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

class TMultiSendDevice;

// One output of a send device: its amount, panning, receiver (the index of
// the receiving chain among the send tracks, or among the instrument's
// effect chains; -1 once the receiver was deleted) and mute-source option,
// with the receiver's name and a warning when it does not send.
class TMultiSendDeviceOutput : public TGuiObject {
 public:
  TMultiSendDeviceOutput(TMultiSendDevice* owner, int index);
  ~TMultiSendDeviceOutput() override;

  int Index() const { return mIndex; }
  TFilterDeviceParameter& AmountParameter() const { return *mpAmount; }
  TFilterDeviceParameter& PanningParameter() const { return *mpPanning; }
  TFilterDeviceParameter& ReceiverParameter() const { return *mpReceiver; }
  TObservableBaseType<bool>& MuteSourceObservable() { return mMuteSource; }
  TObservableBaseType<TString>& TargetNameObservable() { return mTargetName; }
  TObservableBaseType<TString>& WarningObservable() { return mWarning; }
  // The index the receiver holds: -1 for any negative value.
  int ReceiverIndex() const { return mpReceiver->IndexValue(); }

  // The receiving chain, or null.
  TFilterDeviceContainer* Target() const;
  void UpdateTargetName();
  void UpdateWarning();

 private:
  void ReceiverChangedWarningsFirst(TObservable* sender, TNotificationKind kind);
  void ReceiverChangedNamesFirst(TObservable* sender, TNotificationKind kind);
  void TargetNameChanged(TObservable* sender, TNotificationKind kind);
  // The receiving chain's name observable, or null.
  TObservableBaseType<TString>* TargetNameSource(const TDeviceChainPlace& place) const;
  void WatchTargetName(TObservableBaseType<TString>* name);

  const int mIndex;
  TWeakPtr<TMultiSendDevice> mOwner;
  TPtr<TFilterDeviceParameter> mpAmount;
  TPtr<TFilterDeviceParameter> mpPanning;
  TPtr<TFilterDeviceParameter> mpReceiver;
  TObservableBaseType<bool> mMuteSource;
  TObservableBaseType<TString> mTargetName;
  TObservableBaseType<TString> mWarning;
  TWeakPtr<TObservableBaseType<TString>> mWatchedName;
};

// The base of every send device: from a track's chain to a send track, or
// from an instrument's effect chain to a later effect chain. It keeps the
// receivers on the same chains while tracks or chains move, names the
// targets in its short name ("#S>" ...) and gives each output a warning.
// The concrete send devices register the outputs' members.
class TMultiSendDevice : public TEffectDevice {
 public:
  TMultiSendDevice(const TString& typeName, int outputCount);
  ~TMultiSendDevice() override;

  // ---- document node

  void AttachedToDocumentRoot(TDocumentRoot* root) override;
  void DetachedFromDocumentRoot(TDocumentRoot* formerRoot) override;
  void LoadingEnds(bool success) override;

  // ---- device: tracks of the song, or effect chains of the instrument,
  // moved (song track indices are turned into send indices first)

  void ChainsShifted(const TIndexRange& chains, int delta) override;
  void ChainRemoved(int chain) override;
  void ChainsSwapped(int chainA, int chainB) override;

  // ---- its own

  virtual void UpdateWarnings();
  // The targets' names, and the short name "#S>" followed by them.
  virtual void UpdateOutputNames();

  int SendCount() const { return mOutputs.Count(); }
  TMultiSendDeviceOutput& Output(int index) const { return *mOutputs[index]; }
  TFilterDeviceParameter& AmountParameter(int index) const { return mOutputs[index]->AmountParameter(); }
  TFilterDeviceParameter& ReceiverParameter(int index) const {
    return mOutputs[index]->ReceiverParameter();
  }
  TObservableBaseType<bool>& MuteSourceObservable(int index) const {
    return mOutputs[index]->MuteSourceObservable();
  }
  TFilterDeviceParameter& PanningParameter() const { return mOutputs[0]->PanningParameter(); }
  TObservableBaseType<TString>& WarningObservable() const { return mOutputs[0]->WarningObservable(); }
  TObservableBaseType<bool>& SmoothParameterChangesObservable() { return mSmoothParameterChanges; }
  // After the song's tracks or the instrument's effect chains changed.
  TObservable& TargetsChangedBang() { return mTargetsChanged; }

  // Where the device's chain sits.
  TDeviceChainPlace OwnPlace() const;

 protected:
  // The receivers' names (numbered "%.2d" when unnamed) joined by ",", or
  // "None".
  TString ReceiverNames() const;
  // "SendAmount" ..., or "Out" + the output's number + the name with two
  // outputs or more.
  void AddSendAmountParameter(int index);
  // Output 0's panning: the one-output device's.
  void AddSendPanParameter(int index);
  void AddDestSendTrackParameter(int index);
  void AddMuteSourceParameter(int index);
  void RegisterSmoothParameterChanges();

 private:
  TString OutputMemberName(int index, const char16_t* name) const;
  // A song index turned into a send index in a track chain.
  int ReceiverSpaceIndex(int chain) const;
  void TargetsChanged(TObservable* sender, TNotificationKind kind);
  void StopWatchingTargets();

  TList<TPtr<TMultiSendDeviceOutput>> mOutputs;
  TObservableBaseType<bool> mSmoothParameterChanges;
  TObservableBang mTargetsChanged;
  // The song's or instrument's list and name notices, watched in a song.
  TWeakPtr<TObservable> mWatchedList;
  TWeakPtr<TObservable> mWatchedNames;
};

}  // namespace velmora
