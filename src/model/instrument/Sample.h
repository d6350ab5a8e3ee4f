#pragma once

#include <cstdint>

#include "document/observables/RangedValue.h"
#include "document/observables/Serializable.h"
#include "foundation/math/Numeric.h"
#include "foundation/memory/Array.h"
#include "foundation/text/DateTime.h"
#include "model/devices/presets/PresetDocumentNode.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

class TInstrumentSampleGenerator;
class TSampleSliceMarker;
class TSampleSliceMarkerList;
class TSampleSplitMapping;
class TVelmoraInstrument;

// Text forms of the file reference's date and time of day ("%04d-%02d-%02d"
// and "%02d:%02d:%02d", empty for the zero values).
void ValueToText(const TDate& value, TString& text);
void ValueToText(const TDayTime& value, TString& text);
bool TextToValue(const TString& text, TDate& value);
bool TextToValue(const TString& text, TDayTime& value);

// One sample of an instrument: its playback properties, the indices of its
// modulation set, FX chain and mute group, its keyzone, its slice markers,
// the file its data came from and the sample editor's view of it. The data
// itself lives in a counted buffer outside the XML; the file reference
// (mFileName) says where it can be found again, and every change of the
// reference reloads it, so restoring the reference restores the data.
//
// A slice (mIsAlias) plays the stretch of the instrument's first sample
// between two of that sample's slice markers, through an alias buffer.
class TSample : public TPresetDocumentNode {
 public:
  class TBuffer;
  class TMasterBuffer;
  class TAliasBuffer;

  // Channel selectors of the data operations: 0 left only, 1 right only,
  // any other value all channels.
  enum : int { kLeftChannel = 0, kRightChannel = 1, kAllChannels = 2 };
  // Frames per entry of the waveform overview.
  static constexpr int kOverviewBlockFrames = 256;
  // Sample data holds at most this many frames (2^30 - 1).
  static constexpr int64_t kMaxFrames = 1073741823;

  TSample();
  ~TSample() override;

  // ---- stored members

  TObservableBaseType<TString>& Name() { return mName; }
  TObservableBaseType<TString>& FileName() { return mFileName; }
  TObservableBaseType<TDate>& FileModificationDate() { return mFileModificationDate; }
  TObservableBaseType<TDayTime>& FileModificationDayTime() { return mFileModificationDayTime; }
  TObservableBaseType<float>& Volume() { return mVolume; }
  TObservableBaseType<float>& Panning() { return mPanning; }
  TObservableBaseType<char>& Transpose() { return mTranspose; }
  TObservableBaseType<char>& Finetune() { return mFinetune; }
  TObservableBaseType<bool>& BeatSyncIsActive() { return mBeatSyncIsActive; }
  TObservableBaseType<short>& BeatSyncLines() { return mBeatSyncLines; }
  TObservableBaseType<bool>& OneShotTrigger() { return mOneShotTrigger; }
  TObservableSampleNewNoteAction& NewNoteAction() { return mNewNoteAction; }
  TObservableBaseType<bool>& Oversample() { return mOversample; }
  TObservableSampleInterpolationMode& InterpolationMode() { return mInterpolationMode; }
  TObservableBaseType<bool>& AutoSeek() { return mAutoSeek; }
  TObservableBaseType<bool>& AutoFade() { return mAutoFade; }
  TObservableLoopMode& LoopMode() { return mLoopMode; }
  TObservableBaseType<bool>& LoopRelease() { return mLoopRelease; }
  TObservableBaseType<unsigned int>& LoopStart() { return mLoopStart; }
  TObservableBaseType<unsigned int>& LoopEnd() { return mLoopEnd; }
  TSampleSliceMarkerList& SliceMarkers() const { return *mpSliceMarkers; }
  TObservableBaseType<bool>& SingleSliceTriggerEnabled() { return mSingleSliceTriggerEnabled; }
  TObservableBaseType<bool>& IsAliasObservable() { return mIsAlias; }
  TObservableBaseType<int>& MuteGroupIndex() { return mMuteGroupIndex; }
  TObservableBaseType<int>& ModulationSetIndex() { return mModulationSetIndex; }
  TObservableBaseType<int>& DeviceChainIndex() { return mDeviceChainIndex; }
  TSampleSplitMapping& Mapping() const { return *mpMapping; }
  TObservableBaseType<int>& DisplayStart() { return mDisplayStart; }
  TObservableBaseType<int>& DisplayLength() { return mDisplayLength; }
  TObservableBaseType<int>& SelectionRangeStart() { return mSelectionRangeStart; }
  TObservableBaseType<int>& SelectionRangeEnd() { return mSelectionRangeEnd; }
  TObservableChannelMixMode& SelectedChannel() { return mSelectedChannel; }
  TObservableBaseType<float>& VZoomFactor() { return mVZoomFactor; }
  // The base note older documents stored; read, never written.
  TObservableBaseType<char>& BaseNoteLegacy() { return mBaseNoteLegacy; }

  // ---- unsaved observables

  // One-shot events (TSampleBufferChangedObservable) after each new buffer.
  TObservable& BufferChangedObservable() { return mBufferChanged; }
  // One-shot events (TOverviewBufferChangedObservable) after the overview
  // of a frame range changed.
  TObservable& OverviewBufferChangedObservable() { return mOverviewChanged; }
  TObservable& SelectionChangedObservable() { return mSelectionChanged; }
  TObservable& DisplayChangedObservable() { return mDisplayChanged; }
  TObservableBaseType<bool>& SlicedObservable() { return mSliced; }

  // ---- place and relations

  // The instrument of the generator that holds the sample, or null.
  TVelmoraInstrument* Instrument() const;
  TInstrumentSampleGenerator* SampleGenerator() const;
  bool InPrehearInstrument() const;
  bool InSecondPrehearInstrument() const;
  int SampleIndex() const { return mSampleIndex; }
  void SetSampleIndex(int index) { mSampleIndex = index; }

  bool IsAlias() const { return mIsAlias; }
  bool IsNotAlias() const { return !mIsAlias; }
  void ClearAliasFlag() { mIsAlias = false; }
  bool IsSliced() const { return mSliced; }
  void SetSliced(bool sliced) { mSliced = sliced; }

  // ---- data

  const TPtr<TBuffer>& Buffer() const { return mpBuffer; }
  bool HasSampleData() const;
  int FrameCount() const;

  // Replaces the data by a zeroed buffer (1 or 2 channels; 0 frames gives an
  // empty one). False, the data kept, beyond kMaxFrames or without memory.
  bool CreateSampleData(int frames, int channels, int bitDepth, int sampleRate);
  // Secures the data in a temporary file first, then empties the sample,
  // its slice markers and its file reference.
  void ClearSampleData();
  // Replaces the data by the file's (with takeLoop its loop too); the file
  // reference stays as it is. TReadableException on failure, the old data
  // kept unless the new buffer was made already.
  void LoadFromFile(const TString& path, bool takeLoop);
  // Writes the file's frames into the data from `position` on; the data
  // must hold them. TReadableException on failure, with nothing written.
  void InsertFromFile(int position, int channelSelector, const TString& path);
  // Format kSampleFileFlac, kSampleFileWavFloat (32-bit float WAV), or any
  // other value for WAV at the data's depth. With markers the
  // loop and the slice markers go along, moved to the range's start.
  void SaveToFile(const TString& path, int format, bool withMarkers);
  void SaveRangeToFile(int firstFrame, int frameCount, int channelSelector, const TString& path, int format,
                       bool withMarkers);
  // The wildcards "Save Sample As" offers: "*.wav", then "*.flac" when FLAC
  // can hold the data (32-bit data only when allowed).
  TStringList FilePatterns(bool allow32BitFlac) const;

  // ---- waveform overview: per channel the maximum and minimum of each
  // block of 256 frames

  void RebuildOverview();
  void UpdateOverviewRange(int firstFrame, int frameCount);
  void ReadDisplayPeaks(int16_t& minimum, int16_t& maximum, int channel, int firstFrame, int frameCount) const;
  const TArray<int16_t>& OverviewMaxima(int channel) const { return mOverviewMax[channel]; }
  const TArray<int16_t>& OverviewMinima(int channel) const { return mOverviewMin[channel]; }

  void NotifyBufferChanged();
  void NotifyOverviewChanged(const TRange<int>& frames);

  // Direction 0 searches both ways, 2 forward only; any other value
  // answers the position.
  int SnapToZeroCrossing(int position, int distance, int direction) const;

  // ---- edits (GUI role)

  // One step "Clear Sample": every stored member back to its default, the
  // data secured for undo and cleared.
  void ClearSample();
  void SetLoopStart(unsigned int frame) { mLoopStart = frame; }
  void SetLoopEnd(unsigned int frame) { mLoopEnd = frame; }
  // Keeps the loop inside the data and at least one frame long.
  void ClampLoopToData();

  // ---- slices

  // Makes the sample a slice of the instrument's first sample and copies
  // that sample's playback properties.
  void InitializeAsSlice();
  // "<first sample's name> (S#<index %02X>)".
  void UpdateSliceName();
  // The name after the index, the range after the markers.
  void UpdateSliceSample();
  // Makes the sample the instrument's only one, at index 0, with the
  // keyzones laid out as a drum kit by the player preferences.
  void PrepareForSlicing();

  // ---- beat sync and length

  bool BeatSyncTransposeAndFinetune(int a, int b, int& transpose, int& finetune) const;
  // -1 when no beat count fits the data's length.
  int DurationInLines(int linesPerBeat) const;

  // ---- file references

  void SetSourceFile(const TString& path, bool temporary);
  TString ReferencedFilePath() const;
  // Take the reference of that kind: clear it (without undo) and return its
  // path; empty, nothing changed, for a reference of the other kind.
  TString FileReference();
  TString TempFileReference();
  bool IsFileReferenceModified() const;
  void MarkFileReferenceModified();
  bool HasValidFileReference() const;
  void ClearFileReference() { SetSourceFile(TString(), false); }
  // Writes the data to a new temporary file of the song when no valid file
  // holds it, and refers to that file.
  void WriteTempFileIfNeeded(bool suspendUndo);
  void EnsureTempFileHoldingSong();
  void EnsureTempFile();
  void ReportTempFileToSong();
  // A "//Temp:" reference leaves the sample (without undo or reload) until
  // it is put back.
  void SetAsideTempFileReference();
  void PutBackTempFileReference();

  // ---- sample editor state (GUI role, not undoable)

  TRange<int> DisplayRange() const;
  void SetDisplayStart(int frame);
  void SetDisplayLength(int frames);
  void SetDisplayRange(const TRange<int>& range);
  TRange<int> SelectionRange() const;
  void SetSelectionStart(int frame);
  void SetSelectionEnd(int frame);
  void SetSelectionRange(const TRange<int>& range);
  void SetSelectedChannel(TAudioTypes::TChannelMixMode channel);
  void SetVZoomFactor(float factor);
  void ResetDisplayAndSelection();
  void ClampDisplayAndSelection();

  // ---- preset document

  TString PresetTypeName() const override;
  TList<TPresetLibrary> PresetLibraries() const override;
  TDirectory UserPresetFolder() const override;
  TString PresetFileWildcard() const override;
  TStringList PresetFileWildcards() const override;
  void ResetToInitPreset() override { ClearSample(); }
  // With the sample and its instrument selected; nothing outside a song.
  bool SavePresetFile(const TString& path) override;

 private:
  friend class TSampleReloadSuppressor;

  // Observers.
  void OnFileNameChanged(TObservable* sender, TNotificationKind kind);
  void OnIsAliasChanged(TObservable* sender, TNotificationKind kind);
  void OnSliceMarkerMoved(TObservable* sender, TNotificationKind kind);
  void OnSingleSliceTriggerChanged(TObservable* sender, TNotificationKind kind);
  void OnSliceListChanged(TObservable* sender, TNotificationKind kind);
  void OnMasterBufferChanged(TObservable* sender, TNotificationKind kind);
  void OnMasterNameChanged(TObservable* sender, TNotificationKind kind);

  // Slices.
  TSample* AliasMaster() const;
  bool MakeAliasBuffer();
  void StopObservingAliasMaster();
  void UpdateAliasEndMarker();
  void UpdateAliasMaster();
  // A slice that plays other data or up to another end gets a new alias
  // buffer; the display length follows when it showed oldFrames (-1: never).
  void RenewAliasBuffer(TBuffer* master, TPtr<TSampleSliceMarker> endMarker, int oldFrames);
  TPtr<TSampleSliceMarker> AliasEndMarkerFor(TSample& master) const;
  void ObserveAliasEndMarker(TSampleSliceMarker* marker);

  // Data.
  void ReplaceBuffer(TBuffer* buffer);
  // Makes the buffer the sample's data, with a zeroed overview. False, the
  // sample left empty, without memory for the overview.
  bool InstallBuffer(TMasterBuffer* buffer);
  void ResizeOverview(int frames);
  void EmptyOverview();
  bool IsSongOrInstrumentLoading() const;
  void ReloadFromReference();
  void SaveRange(int firstFrame, int frameCount, int channelSelector, const TString& path, int format,
                 bool withMarkers);
  // Copies the source's stored members and so its data.
  friend void CopySample(TSample& target, TSample& source);
  // The stored file is still the one the data came from.
  bool ReferencedFileIsCurrent() const;
  int ClampedDisplayStart(int frame) const;
  int ClampedDisplayLength(int frames) const;
  void ClampSelection();
  TString TakeReference(const char16_t* prefix);
  void SetDisplayValue(TObservableBaseType<int>& value, int frames);

  // Stored, in registration order after the preset members.
  TObservableBaseType<TString> mName;
  TObservableBaseType<TString> mFileName;
  TObservableBaseType<TDate> mFileModificationDate;
  TObservableBaseType<TDayTime> mFileModificationDayTime;
  // Kept in range however they are set (+12 dB, a semitone in 128ths).
  TObservableRangedType<float> mVolume{1.0f, 0.0f, 4.0f};
  TObservableRangedType<float> mPanning{0.5f, 0.0f, 1.0f};
  TObservableRangedType<char> mTranspose{0, -120, 120};
  TObservableRangedType<char> mFinetune{0, -127, 127};
  TObservableBaseType<bool> mBeatSyncIsActive{false};
  TObservableRangedType<short> mBeatSyncLines{16, 1, 32767};
  TObservableBaseType<bool> mOneShotTrigger{false};
  TObservableSampleNewNoteAction mNewNoteAction{TInstrumentTypes::TSampleNewNoteAction::kNoteOff};
  TObservableBaseType<bool> mOversample{false};
  TObservableSampleInterpolationMode mInterpolationMode{TAudioTypes::TSampleInterpolationMode::kCubic};
  TObservableBaseType<bool> mAutoSeek{false};
  TObservableBaseType<bool> mAutoFade{false};
  TObservableLoopMode mLoopMode{TAudioTypes::TLoopMode::kOff};
  TObservableBaseType<bool> mLoopRelease{false};
  TObservableBaseType<unsigned int> mLoopStart{0};
  TObservableBaseType<unsigned int> mLoopEnd{0};
  TPtr<TSampleSliceMarkerList> mpSliceMarkers;
  TObservableBaseType<bool> mSingleSliceTriggerEnabled{true};
  TObservableBaseType<bool> mIsAlias{false};
  TObservableBaseType<int> mMuteGroupIndex{-1};
  TObservableBaseType<int> mModulationSetIndex{-1};
  TObservableBaseType<int> mDeviceChainIndex{-1};
  TPtr<TSampleSplitMapping> mpMapping;
  TObservableBaseType<int> mDisplayStart{0};
  TObservableBaseType<int> mDisplayLength{1};
  TObservableBaseType<int> mSelectionRangeStart{-1};
  TObservableBaseType<int> mSelectionRangeEnd{-1};
  TObservableChannelMixMode mSelectedChannel{TAudioTypes::kChannelLeftAndRight};
  TObservableBaseType<float> mVZoomFactor{1.0f};
  TObservableBaseType<char> mBaseNoteLegacy{48};

  // Not stored.
  TObservableBaseType<bool> mSliced{false};
  TObservableBang mDisplayChanged;
  TObservableBang mSelectionChanged;
  TObservableBang mBufferChanged;
  TObservableBang mOverviewChanged;
  TPtr<TBuffer> mpBuffer;
  TArray<int16_t> mOverviewMax[2];
  TArray<int16_t> mOverviewMin[2];
  int mSampleIndex = -1;
  int mReloadSuppressionCount = 0;
  TString mPreviousFileName;
  TString mSetAsideFileName;
  TDate mSetAsideFileDate;
  TDayTime mSetAsideFileDayTime;
  bool mSettingDisplayRange = false;
  // What a slice observes: its master and the markers of its range.
  TWeakPtr<TSample> mAliasMaster;
  TPtr<TSampleSliceMarker> mpObservedStartMarker;
  TPtr<TSampleSliceMarker> mpObservedEndMarker;
};

// Raises the sample's reload suppression for its lifetime: changes of the
// file reference then load nothing.
class TSampleReloadSuppressor {
 public:
  explicit TSampleReloadSuppressor(TSample* sample);
  ~TSampleReloadSuppressor();
  TSampleReloadSuppressor(const TSampleReloadSuppressor&) = delete;
  TSampleReloadSuppressor& operator=(const TSampleReloadSuppressor&) = delete;

 private:
  TWeakPtr<TSample> mSample;
};

// One step "Copy Sample": the target takes the source's stored members and
// data; a slice's alias flag stays the target's.
void CopySample(TSample& target, TSample& source);

// The beats a sample of that many seconds likely spans: 0, 4, 8, 16 or 32.
float GuessBeatCount(double seconds);

}  // namespace velmora
