#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "dsp/library/AudioTypes.h"
#include "foundation/math/Numeric.h"
#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

class TActionRecord;
class TAudioFile;
class TRestorableState;
class TSample;
class TVelmoraInstrument;
class TVelmoraSong;

// The operations of the sample processor; the numbers are the ones the key
// commands, menus and tools pass.
enum TSampleOperation : int32_t {
  kSampleDeleteSelection = 0,
  kSampleCut = 1,
  kSampleCopy = 2,
  kSampleCopyIntoNewSample = 3,
  kSampleCopyIntoNewInstrument = 4,
  kSamplePaste = 5,
  kSampleTrim = 6,
  kSampleReverse = 7,
  kSampleCrossReverse = 8,
  kSampleCrossFade = 9,
  kSampleNormalize = 10,
  kSampleDcAdjust = 11,
  kSampleAdjustVolume = 12,
  kSampleFadeOut = 13,
  kSampleFadeOutLogarithmic = 14,
  kSampleFadeIn = 15,
  kSampleFadeInLogarithmic = 16,
  kSampleSmooth = 17,
  kSampleProcessFxChain = 18,
  kSampleMute = 19,
  kSampleInvert = 20,
  kSampleSwapChannels = 21,
  kSampleCrossFadeLoop = 22,
  kSampleInsertSilence = 23,
  kNumSampleOperations = 24
};

bool IsRangeOperation(TSampleOperation kind);
bool IsStructuralOperation(TSampleOperation kind);
bool IsCopyOperation(TSampleOperation kind);
// The result keeps float values and reports 32 bits.
bool ProducesFloatData(TSampleOperation kind);
bool NeedsQuantization(TSampleOperation kind);

// What the processor needs of the waveform view it serves; "The sample
// waveform" implements it. The selection and the displayed range are the
// sample's own, so the processor reads them there.
class TSampleWaveViewLink {
 public:
  virtual ~TSampleWaveViewLink() = default;
  virtual void Invalidate() = 0;
  virtual void ShowWholeSample() = 0;
};

// Cuts the frames {first, last} (inclusive) of every channel to the grid of
// the buffer's integer depth, toward minus infinity; 32-bit data keeps its
// values.
void QuantizeToBitDepth(TSample& sample, const TRange<int>& frames);
// The same for values of any array, to the grid of `bits` (1 to 24).
void QuantizeValues(float* data, int count, int bits);

// What a stereo sample becomes when it is made mono.
enum class TMonoConversion : int32_t { kKeepLeft = 0, kKeepRight = 1, kMix = 2 };

// The name of a copy: "#", the source name without its trailing digits
// and white space, " " and the counter plus one in two digits; the counter
// goes up.
TString CopyNameFor(const TString& source, TObservableBaseType<int>& counter);

// The sample clipboard holds a sample.
bool SampleClipboardHasContent();
float SampleClipboardTimeSinceChange();

// Carries out the destructive edits of the sample editor on the song's
// selected sample, each as one undo step with snapshots of the frames
// before and after it. GUI role: range edits write into the buffer the
// player reads, without a lock, as a sample editor always has.
class TSampleProcessor : public TReferenceCountable {
 public:
  // The view may be null (no window); it must outlive the processor.
  TSampleProcessor(TVelmoraSong* song, TSampleWaveViewLink* view);
  ~TSampleProcessor() override;

  void Process(TSampleOperation kind);
  // False for an operation the song cannot take: a copy into a new
  // instrument where the song holds one instrument. Menus and keys ask.
  bool IsAvailable(TSampleOperation kind) const;
  // Multiplies the selection (all of the sample without one) by the factor;
  // the data reports 32 bits afterwards.
  void AdjustVolume(float factor);
  // A straight line from `from` at frame `first` toward `to` at frame
  // `last` + 1 into one channel.
  void Draw(int channel, int first, int last, float from, float to);

  // Without a range selection the operation takes the whole sample and
  // both channels; paste and insert silence keep a bare cursor.
  void PrepareSelection(TSampleOperation kind);
  // Undo data is made even with the sample editor's undo switched off.
  bool NeedsForcedSnapshot(const TSample* sample, TSampleOperation kind) const;

  // Replaces the sample's data by silence of the format, with a forward
  // loop over all of it; one step "Create New Sample" also when memory
  // runs out (then false).
  bool CreateSample(TSample& sample, int frames, int channels, int bitDepth, int sampleRate);
  // Converts the selected sample's data to the channel count, depth and
  // rate; loop, view, selection and markers follow the new rate.
  void AdjustSampleType(int channels, int bitDepth, int sampleRate, TMonoConversion mono);

  // The Insert Silence dialog: `frames` of silence at the cursor or the
  // selection's start, one step "Insert Silence".
  void InsertSilence(int frames);
  // The Mix Paste dialog: the clipboard added at the selection's start
  // (multiply: modulating it); the data reports 32 bits afterwards.
  void MixPaste(float volume, bool multiply);

  bool IsProcessing() const { return mProcessing; }

  // Where copies to the clipboard are written (the system's temporary
  // folder when empty), and how a paste opens the clipboard's file: a test
  // puts a folder that takes no file or a reader that fails in their place.
  using TClipboardFileOpener = TPtr<TAudioFile> (*)(const TString& path, TString& errorText);
  void SetClipboardFolder(const TString& folder) { mClipboardFolder = folder; }
  void SetClipboardFileOpener(TClipboardFileOpener opener) { mpOpenClipboardFile = opener; }

 private:
  enum class TOutcome { kDone, kRefused };

  TVelmoraInstrument* SelectedInstrument() const;
  TSample* SelectedSample() const;
  bool UndoWanted(const TSample* sample, TSampleOperation kind) const;
  // False stops the operation before it changes anything; a paste without
  // a selected sample gets a new one.
  bool PassesGuards(TSampleOperation kind, TSample*& sample);
  static void ClampSelectionToData(TSample& sample);
  // A snapshot of the frames of every channel, with the sample's view.
  TRestorableState* RangeSnapshot(TSample& sample, const TRange<int>& frames) const;
  // A record holding the undo snapshot of the frames; null, after the
  // message, when memory ran out.
  TPtr<TActionRecord> StartRecord(TSample& sample, const TRange<int>& frames) const;
  void RunRangeOperation(TSampleOperation kind, TSample& sample);
  void RunStructuralOperation(TSampleOperation kind, TSample& sample, int instrumentIndex,
                              int sampleIndex);
  void RunCopyOperation(TSampleOperation kind);
  // Whole-sample snapshots around an edit that changes the length, each a
  // record of its own.
  void CommitSnapshotBefore(int instrumentIndex, int sampleIndex);
  void CommitSnapshotAfter(int instrumentIndex, int sampleIndex);
  void FinishEdit(TSample& sample, int bitDepth);
  TOutcome RunWorker(TSampleOperation kind, TSample& sample);

  // ---- workers on the selection, in place
  TOutcome Reverse(TSample& sample);
  TOutcome CrossReverse(TSample& sample);
  TOutcome CrossFade(TSample& sample);
  TOutcome Normalize(TSample& sample);
  TOutcome AdjustDcOffset(TSample& sample);
  TOutcome Fade(TSample& sample, TSampleOperation kind);
  TOutcome Smooth(TSample& sample);
  TOutcome Mute(TSample& sample);
  TOutcome Invert(TSample& sample);
  TOutcome SwapChannels(TSample& sample);
  TOutcome CrossFadeLoop(TSample& sample);
  TOutcome ProcessFxChain(TSample& sample);

  // ---- edits that change the length and copies (their own issue)
  void DeleteSelection(TSample& sample);
  void CopyToClipboard(TSample& sample);
  void Paste(TSample& sample);
  // False, after the message, when the file could not be read.
  bool PasteIntoSelection(TSample& sample, const TString& path);
  void ReplaceByClipboard(TSample& sample, const TString& clipboardPath, const TString& tempPath);
  void Trim(TSample& sample);
  void InsertSilence(TSample& sample, int frames);
  void CopyIntoNewSample(TSample* sample);
  // The selection in a temporary file of the song (FLAC where it fits);
  // empty, after the message, on failure.
  TString WriteSelectionForCopy(TSample& sample);
  // False, after the message, when the file could not be loaded.
  bool LoadCopy(TSample& target, const TString& path);
  void CopyIntoNewInstrument(TSample* sample);

  TPtr<TVelmoraSong> mpSong;
  TSampleWaveViewLink* mpView;
  bool mProcessing = false;
  TString mClipboardFolder;
  TClipboardFileOpener mpOpenClipboardFile;
};

}  // namespace velmora
