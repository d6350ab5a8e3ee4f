#pragma once

#include "document/observables/Serializable.h"
#include "foundation/math/Numeric.h"
#include "model/devices/presets/PresetDocumentNode.h"

namespace velmora {

class TAudioPluginDevice;
class TFilterDevice;
class TFilterDeviceContainer;
class TFilterDeviceParameter;
class TVelmoraSong;
struct TPatternLineNoteColumn;

// What the song knows of an instrument: the song model lies below the
// instrument model, so it holds its instruments through this base, which
// the instrument derives from, and creates them by class name.
class TSongInstrument : public TPresetDocumentNode {
 public:
  // The places an instrument can have besides its index in the song's list.
  enum : int { kNotAssigned = -3, kPrehearInstrument = -1, kSecondPrehearInstrument = -2 };

  TSongInstrument();
  ~TSongInstrument() override;

  // The instrument's place in the song, set by the song.
  int InstrumentIndex() const { return mInstrumentIndex; }
  virtual void SetInstrumentIndex(int index) { mInstrumentIndex = index; }
  bool IsPrehearInstrument() const { return mInstrumentIndex == kPrehearInstrument; }
  bool IsSecondPrehearInstrument() const { return mInstrumentIndex == kSecondPrehearInstrument; }

  // The instrument's name (an undoable, saved member).
  virtual TObservableBaseType<TString>& Name() = 0;

  // Takes the "//Temp:" references of all samples in sample order and
  // returns their paths; samples without one are left out.
  virtual TStringList TempFileReferences() = 0;
  // A saved song holds the samples' data itself: while it is written the
  // samples' "//Temp:" references are set aside, and then put back for the
  // undo and redo steps that still reload through them.
  virtual void SetAsideTempFileReferences() {}
  virtual void PutBackTempFileReferences() {}

  // ---- the samples, phrases, modulation sets and sample FX chains the
  // song's selections follow; an instrument without them answers none.
  virtual int SampleCount() const { return 0; }
  virtual bool SampleHoldsData(int /*index*/) const { return false; }
  virtual int SelectedSampleIndex() const { return -1; }
  virtual void SetSelectedSampleIndex(int /*index*/) {}
  // Appends an empty sample, selects it and answers its index.
  virtual int AppendSample() { return -1; }
  // Without undo: the prehear instrument's volume follows a preference.
  virtual void SetFirstSampleVolume(float /*volume*/) {}
  virtual TDocumentNode* SelectedSampleNode() const { return nullptr; }
  virtual TDocumentNode* SelectedModulationSetNode() const { return nullptr; }
  virtual TDocumentNode* SelectedSampleChainNode() const { return nullptr; }
  virtual TFilterDevice* SelectedSampleChainDevice() const { return nullptr; }
  virtual TDocumentNode* SelectedPhraseNode() const { return nullptr; }
  // The samples whose keyzones play the note at the velocity.
  virtual TList<int> SamplesForNoteAndVelocity(int /*note*/, int /*velocity*/) const { return {}; }
  // Whether the column's note, at its volume as velocity, plays no sample
  // but the given one.
  bool NotePlaysOnlySample(const TPatternLineNoteColumn& column, int sample) const;
  // Notified after one of the selections above may have changed.
  virtual TList<TObservable*> SelectionObservables() { return {}; }
  // Keyzones made again from the split map the instrument was read with.
  virtual void UpdateSampleMappings() {}
  // The waveform overview of every sample with data, after their data was
  // written in place.
  virtual void FinalizeLoadedSamples() {}

  // ---- track references: the MIDI input's assigned track and the plug-in
  // output routings follow when the song inserts, deletes or swaps tracks
  // (plain value changes, undoable through the members they set).
  // Tracks in the range (both ends) move by delta.
  virtual void ShiftAssignedTracks(const TRange<int>& /*tracks*/, int /*delta*/) {}
  virtual void SwapAssignedTracks(int /*a*/, int /*b*/) {}
  // References to the deleted track go.
  virtual void ClearAssignedTrack(int /*track*/) {}
  // The plug-in's effect alias follows the devices of a track chain.
  virtual void ShiftPluginFxAlias(int /*track*/, const TRange<int>& /*devices*/, int /*delta*/) {}
  virtual void SwapPluginFxAliasDevices(int /*track*/, int /*a*/, int /*b*/) {}
  virtual void ReleasePluginFxAliasOfRemovedDevice(int /*track*/, int /*device*/) {}
  // ---- end of track references

  // ---- what the song's instrument inserts, deletes and replaces ask of
  // an instrument
  // No phrases, no sample data, no plug-in and no MIDI output device.
  virtual bool PlaysNothing() const { return true; }
  // It plays an external MIDI output device.
  virtual bool PlaysExternalMidi() const { return false; }
  // The instrument whose plug-in this one plays, -1 for none.
  virtual int PluginAliasIndex() const { return -1; }
  // An alias in the range (both ends included) moves by delta.
  virtual void ShiftPluginAlias(int /*first*/, int /*last*/, int /*delta*/) {}
  virtual void ReleasePluginAlias() {}
  // Sets the alias it has once more, as a step of its own would.
  virtual void AssignPluginAliasAgain() {}
  // The samples' data in temporary files of the song, so that undo can
  // bring them back.
  virtual void EnsureSampleTempFilesHoldingSong() {}
  virtual void EnsureSampleTempFiles() {}
  // Before it takes the place of the song's instrument at the index: what
  // the song does not allow goes, and its track, instrument and output
  // references fall back to none where the song has no such place.
  virtual void FitIntoSong(TVelmoraSong& /*song*/, int /*index*/) {}

  // ---- a recorded take
  // The sample a take goes into: the selected one, the first one of a
  // sliced instrument, or a new one appended and selected; -1 when the
  // instrument has no samples.
  virtual int RecordingTargetSample() { return -1; }
  virtual void SetSampleName(int /*index*/, const TString& /*name*/) {}
  // Queues the file's load into the sample and makes the file its
  // temporary source; false when the load was not queued.
  virtual bool QueueRecordedSampleLoad(int /*index*/, const TString& /*path*/) { return false; }

  // ---- the sample FX chains, and the macros' mappings onto their devices
  virtual int SampleChainCount() const { return 0; }
  virtual TFilterDeviceContainer* SampleChain(int /*index*/) const { return nullptr; }
  // A macro's mapping, copied, with the name of the parameter it drives.
  struct TMacroMappingCopy {
    int mMacro = -1;
    TPtr<TDocumentNode> mpMapping;
    TString mParameterName;
  };
  // Every macro's mappings that resolve to a parameter of the device.
  virtual TList<TMacroMappingCopy> MacroMappingsOnto(const TFilterDevice* /*device*/) const {
    return {};
  }
  // Appends the copy to its macro and points it at the parameter
  // (undoable).
  virtual void AppendMacroMapping(const TMacroMappingCopy& /*mapping*/,
                                  const TFilterDeviceParameter* /*parameter*/) {}

  // ---- the hosted plug-in that plays for the instrument
  // It plays another instrument's plug-in or a track's plug-in device.
  virtual bool HasAnyPluginAlias() const { return false; }
  // Its own plug-in device or the one an alias leads to; null for none.
  virtual TAudioPluginDevice* ResolvedPluginDevice() const { return nullptr; }
  // The names the plug-in gives the instrument are made again.
  virtual void RefreshPluginNames() {}

  // ---- the instrument's own MIDI input and output
  struct TMidiInputSettings {
    TString mDeviceName;
    int mChannel = -1;  // -1 for all
    int mLowestNote = 0;
    int mHighestNote = 119;
    int mAssignedTrack = -1;
  };
  // The input it listens to; false when it names no input device.
  virtual bool MidiInput(TMidiInputSettings& /*settings*/) const { return false; }
  // Fires before and after its input settings change; null without any.
  virtual TObservable* MidiInputChangedObservable() { return nullptr; }
  // Selects bank and program on its MIDI output device, deferred through
  // the GUI role's queue or at once.
  virtual void SendMidiProgramChanges(bool /*deferred*/) {}

 private:
  int mInstrumentIndex = kNotAssigned;
};

}  // namespace velmora
