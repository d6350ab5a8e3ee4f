/*
 * Carries out the sample edits that can change its length: delete, trim, paste, insert silence and
 * mix paste. They note which channels take part and the view's state, build the new frames in a
 * TScratchChannels, install those as the sample's data and then set loop, display, selection and
 * channel again. The old buffer has to be read in full before Install, which may replace it and
 * which empties the scratch. Pasted files are read into the scratch first, so a failed read leaves
 * the sample's data as it was. InsertSilence(int) and MixPaste also open their own undo step and
 * take the snapshots before and after.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "editors/sample/RestoreableSampleState.h"
#include "editors/sample/SampleProcessor.h"
#include "editors/sample/SampleProcessorShared.h"
#include "files/audio/AudioFile.h"
#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Which channels of the sample an edit that changes the length takes.
struct TChannelsTakingPart {
  // A mono sample takes part as channel 0 whatever channel is selected, and counts as all
  // channels. In a stereo sample with only the left selected, mLeft is set and mAll is not, so the
  // right channel must keep its frames in place.
  explicit TChannelsTakingPart(TSample& sample) {
    const TAudioTypes::TChannelMixMode selected = sample.SelectedChannel().EnumValue();
    mStereo = sample.Buffer()->ChannelCount() > 1;
    mLeft = !mStereo || selected == TAudioTypes::kChannelLeft ||
            selected == TAudioTypes::kChannelLeftAndRight;
    mRight = mStereo && (selected == TAudioTypes::kChannelRight ||
                         selected == TAudioTypes::kChannelLeftAndRight);
    mAll = mLeft && (!mStereo || mRight);
  }
  bool Takes(int channel) const { return channel == 0 ? mLeft : mRight; }

  bool mStereo = false;
  bool mLeft = false;
  bool mRight = false;
  bool mAll = false;
};

// The channels of the new data. Left unwritten when made (their pages are
// touched once, by the copy): whatever a worker does not fill it zeroes.
class TScratchChannels {
 public:
  TScratchChannels(int channels, int frames) : mFrames(frames) {
    try {
      for (int channel = 0; channel < channels; ++channel) {
        // No initialiser, so the floats are undefined until written. A failed allocation becomes a
        // TOutOfMemoryException, the type the edits below catch.
        mChannels.emplace_back(new float[size_t(frames)]);
      }
    } catch (const std::bad_alloc&) {
      throw TOutOfMemoryException();
    }
  }
  int Count() const { return int(mChannels.size()); }
  int Frames() const { return mFrames; }
  float* Channel(int channel) { return mChannels[size_t(channel)].get(); }
  // Zeroes the frames from `first` to the end: a shorter channel's padding.
  void ZeroFrom(int channel, int first) {
    // A first frame at or past the end zeroes nothing.
    std::fill(Channel(channel) + std::min(first, mFrames), Channel(channel) + mFrames, 0.0f);
  }
  // Lists only the channels that take part, packed to the front: with just the right channel
  // selected there is one target, and it points to channel 1. The pointers are void after Install.
  TAudioChannels Targets(const TChannelsTakingPart& part) {
    TAudioChannels targets(int(part.Takes(0)) + int(Count() > 1 && part.Takes(1)));
    int index = 0;
    for (int channel = 0; channel < Count(); ++channel) {
      if (part.Takes(channel)) {
        targets[index++] = Channel(channel);
      }
    }
    return targets;
  }

  // Channel `channel` of the source with `inserted` frames opened at s:
  // frames [0, s), the gap the caller fills, then [cutEnd, N). A channel
  // that does not take part keeps its frames in place.
  float* Splice(const TSample::TBuffer& source, int channel, int s, int cutEnd, int inserted,
                bool takesPart) {
    // For 10 frames with s = 4, cutEnd = 6 and inserted = 3, frames 0 to 3 stay, 4 to 6 are the
    // gap, and the source's 6 to 9 land on 7 to 10. The scratch must hold those 11 frames. A
    // channel that does not take part keeps its 10 and gets one zero at the end.
    const float* pSource = source.ChannelData(channel);
    const int frames = source.FrameCount();
    float* pTarget = Channel(channel);
    std::copy(pSource, pSource + s, pTarget);
    if (takesPart) {
      std::fill(pTarget + s, pTarget + s + inserted, 0.0f);
      std::copy(pSource + cutEnd, pSource + frames, pTarget + s + inserted);
      ZeroFrom(channel, s + inserted + frames - cutEnd);
    } else {
      std::copy(pSource + s, pSource + frames, pTarget + s);
      ZeroFrom(channel, frames);
    }
    return pTarget + s;
  }

  // New data of the scratch's length and channels when either differs (or
  // always with `bitDepth` 32 forced), then the frames copied in.
  void Install(TSample& sample, int bitDepth, bool alwaysNewData) {
    const TSample::TBuffer& old = *sample.Buffer();
    // With the same length and channel count the frames go into the present buffer, which then
    // keeps its bit depth; bitDepth matters only when new data is made.
    if (alwaysNewData || old.FrameCount() != mFrames || old.ChannelCount() != Count()) {
      if (!sample.CreateSampleData(mFrames, Count(), bitDepth, old.SampleRate())) {
        throw TOutOfMemoryException();
      }
    }
    // Asked for again because CreateSampleData may have put another buffer in place of the old
    // one.
    TSample::TBuffer& buffer = *sample.Buffer();
    for (int channel = 0; channel < Count(); ++channel) {
      std::memcpy(buffer.ChannelData(channel), Channel(channel), size_t(mFrames) * sizeof(float));
    }
    // The scratch is spent from here on: Count is 0 and Channel must not be called.
    ReleaseMemory();
  }

 private:
  void ReleaseMemory() { mChannels.clear(); }

  std::vector<std::unique_ptr<float[]>> mChannels;
  int mFrames;
};

// What an edit puts back after replacing the data.
struct TSampleView {
  // Has to be made before the data is replaced. RestoreDisplay puts back only range and zoom; the
  // loop is kept for the edits to adjust, and they set the channel themselves.
  explicit TSampleView(TSample& sample)
      : mDisplay(sample.DisplayRange()),
        mChannel(sample.SelectedChannel().EnumValue()),
        mVZoom(sample.VZoomFactor().Value()),
        mLoop{int(sample.LoopStart().Value()), int(sample.LoopEnd().Value())} {}

  void RestoreDisplay(TSample& sample) const {
    sample.SetDisplayRange(mDisplay);
    sample.SetVZoomFactor(mVZoom);
  }

  TRange<int> mDisplay;
  TAudioTypes::TChannelMixMode mChannel;
  float mVZoom;
  TRange<int> mLoop;
};

// Negative bounds become 0 before the conversion, which would turn them into huge unsigned values.
// The upper end is not checked here; edits call ClampLoopToData for that.
void SetLoop(TSample& sample, int start, int end) {
  sample.SetLoopStart(unsigned(std::max(start, 0)));
  sample.SetLoopEnd(unsigned(std::max(end, 0)));
}

// Installs the scratch; when the new data cannot be made, the loop the edit
// set beforehand goes back to `loop` before the failure goes on.
void InstallKeepingLoopOnFailure(TScratchChannels& scratch, TSample& sample, int bitDepth,
                                 TDocumentRoot* song, const TRange<int>& loop) {
  try {
    scratch.Install(sample, bitDepth, false);
  } catch (const TOutOfMemoryException&) {
    TViewChangeScope suspend(song);
    SetLoop(sample, loop.mMin, loop.mMax);
    throw;
  }
}

// The loop after `delta` frames were put in place of the frames {s, e}.
TRange<int> ShiftedLoop(const TRange<int>& loop, int s, int e, int delta) {
  // Take a loop of {100, 200} and a delta of 5. An edit at {20, 30} moves it to {105, 205}, one at
  // {150, 160} only stretches it to {100, 205}, and one starting after 200 leaves it alone. An
  // insertion exactly at 100 pushes the whole loop back. The delta is negative when fewer frames
  // come in than go out.
  if (e <= loop.mMin) {
    return TRange<int>{loop.mMin + delta, loop.mMax + delta};
  }
  if (s > loop.mMax) {
    return loop;
  }
  return TRange<int>{s < loop.mMin ? loop.mMin + delta : loop.mMin,
                     s < loop.mMax ? loop.mMax + delta : loop.mMax};
}

// Reads the rest of the stream into the targets from `offset` on; the frames
// read.
int ReadInto(TAudioStream& stream, const TAudioChannels& targets, int offset, int frames) {
  // At least one frame per round, so the loop advances even when the stream reports a block size
  // of 0.
  const int block = std::max(stream.PreferredBlockSize(), 1);
  TAudioChannels chunk(targets.Size());
  int done = 0;
  while (done < frames) {
    for (int i = 0; i < targets.Size(); ++i) {
      // The stream writes at the start of the pointers it is given, so they move on by the frames
      // already read.
      chunk[i] = targets[i] + offset + done;
    }
    const int read = stream.ReadFramesConverted(chunk, std::min(block, frames - done));
    // The end of the stream or a failure ends the loop early; the caller sees it by comparing the
    // returned count with the one it asked for.
    if (read <= 0) {
      break;
    }
    done += read;
  }
  return done;
}

// The macros are expanded in the text before the reason is put in, so the reason appears exactly
// as it came.
TString PasteErrorText(const char16_t* text, const TString& reason) {
  return TString::Format(ExpandProductMacros(TString(text)), reason);
}

// Runs the reading of the clipboard's frames; false, after the message,
// when the file failed.
template <typename TRead>
bool ReadClipboardFrames(TRead read) {
  try {
    read();
  } catch (const TOutOfMemoryException&) {
    // Running out of memory is not reported here: MixPaste shows that message itself, and Paste
    // passes it on to its caller.
    throw;
  } catch (const TReadableException& exception) {
    ShowMessage(PasteErrorText(u"Failed to paste a selection from the clipboard (%s)!",
                               exception.Message()),
                kErrorMessage);
    return false;
  }
  return true;
}

}  // namespace

// ---- delete and trim

void TSampleProcessor::DeleteSelection(TSample& sample) {
  ShowSampleMessage(u"Cutting Sample...");
  const TSample::TBuffer& old = *sample.Buffer();
  const int frames = old.FrameCount();
  const TRange<int> selection = sample.SelectionRange();
  const int s = selection.mMin;
  const int e = selection.mMax;
  const TChannelsTakingPart part(sample);
  const TSampleView view(sample);
  // Cutting {200, 500} from 1000 frames leaves 700 when all channels take part. With one channel
  // of a stereo sample the length stays 1000 and that channel ends in 300 zeros.
  const int w = part.mAll ? frames - (e - s) : frames;

  // Deleting everything clears the sample instead of making data of length 0. The sample's name
  // goes too, and the instrument's only when no other sample data and no plugin is left in it. The
  // active tab is read before the clearing and set again afterwards.
  if (w == 0 && part.mAll) {
    TVelmoraInstrument* pInstrument = sample.Instrument();
    const auto tab = pInstrument ? pInstrument->ActiveGeneratorTab().EnumValue()
                                 : TVelmoraInstrument::TActiveGenerator::kSamples;
    sample.ClearSampleData();
    sample.Name() = TString();
    if (pInstrument) {
      if (!pInstrument->SampleGenerator().HasSampleData() &&
          !pInstrument->PluginGenerator().ResolveAlias()) {
        pInstrument->Name() = TString();
      }
      pInstrument->ActiveGeneratorTab().SetEnumValue(tab);
    }
    return;
  }

  TScratchChannels scratch(old.ChannelCount(), w);
  for (int channel = 0; channel < scratch.Count(); ++channel) {
    scratch.Splice(old, channel, s, e, 0, part.Takes(channel));
  }
  {
    TViewChangeScope suspend(mpSong.Get());
    // The loop covers exactly the new length while the data is exchanged, so it cannot point past
    // its end; the real loop follows after the install.
    SetLoop(sample, 0, w);
  }
  sample.SliceMarkers().DeleteMarkersInRange(TRange<unsigned int>{unsigned(s), unsigned(e)});
  InstallKeepingLoopOnFailure(scratch, sample, old.BitDepth(), mpSong.Get(), view.mLoop);

  TViewChangeScope suspend(mpSong.Get());
  TRange<int> loop = view.mLoop;
  if (w != frames) {
    const int d = e - s;
    // With {200, 500} cut, a loop of {100, 600} becomes {100, 300}, and {100, 400}, which ends
    // inside the cut, becomes {100, 200}. One wholly inside the cut is reset to the whole sample.
    // {300, 800} starts inside it and becomes {200, 500}, and {600, 800} moves to {300, 500}.
    if (loop.mMin < s) {
      loop.mMax = loop.mMax >= e ? loop.mMax - d : std::min(s, loop.mMax);
    } else if (loop.mMax <= e) {
      loop = TRange<int>{0, w};
    } else {
      loop = TRange<int>{std::max(s, loop.mMin - d), loop.mMax - d};
    }
  }
  SetLoop(sample, loop.mMin, loop.mMax);
  sample.ClampLoopToData();
  view.RestoreDisplay(sample);
  // The empty selection marks the place of the cut, where a following paste would insert.
  sample.SetSelectionRange(TRange<int>{s, s});
  sample.SetSelectedChannel(view.mChannel);
}

void TSampleProcessor::Trim(TSample& sample) {
  ShowSampleMessage(u"Trimming Sample...");
  const TSample::TBuffer& old = *sample.Buffer();
  const int frames = old.FrameCount();
  const int channels = old.ChannelCount();
  const TRange<int> selection = sample.SelectionRange();
  const int s = selection.mMin;
  const int e = selection.mMax;
  const int length = e - s;
  const TChannelsTakingPart part(sample);
  // Trimming to one channel of a stereo sample gives a mono sample, so the other channel is
  // dropped.
  const int h = part.mStereo && !part.mAll ? 1 : channels;
  // A selection of the full length returns here only when all channels take part; with a single
  // one the edit still has to drop the other.
  if (length <= 0 || (length == frames && part.mAll)) {
    return;
  }
  const TSampleView view(sample);

  TScratchChannels scratch(h, length);
  if (part.mAll) {
    for (int channel = 0; channel < h; ++channel) {
      std::copy(old.ChannelData(channel) + s, old.ChannelData(channel) + e,
                scratch.Channel(channel));
    }
  } else {
    const float* pSource = old.ChannelData(part.mLeft ? 0 : 1);
    std::copy(pSource + s, pSource + e, scratch.Channel(0));
  }
  {
    TViewChangeScope suspend(mpSong.Get());
    SetLoop(sample, 0, length);
  }
  TSampleSliceMarkerList& markers = sample.SliceMarkers();
  // The tail is handled before the head, so s and e remain right even if removing a range shifts
  // the markers behind it.
  markers.DeleteMarkersInRange(TRange<unsigned int>{unsigned(e), unsigned(frames)});
  markers.DeleteMarkersInRange(TRange<unsigned int>{0u, unsigned(s)});
  InstallKeepingLoopOnFailure(scratch, sample, old.BitDepth(), mpSong.Get(), view.mLoop);

  TViewChangeScope suspend(mpSong.Get());
  TRange<int> loop = view.mLoop;
  if (length != frames) {
    // Trimming to {200, 500} turns a loop of {250, 400} into {50, 200} and cuts {250, 800} off at
    // {50, 300}. {100, 400} starts before the kept part and becomes {0, 200}. A loop reaching
    // beyond both ends is left to ClampLoopToData.
    if (loop.mMin >= s) {
      loop = TRange<int>{loop.mMin - s, loop.mMax > e ? length : loop.mMax - s};
    } else if (loop.mMax <= e) {
      loop = TRange<int>{0, loop.mMax - s};
    }
  }
  SetLoop(sample, loop.mMin, loop.mMax);
  sample.ClampLoopToData();
  sample.SetSelectionRange(TRange<int>{-1, -1});
  sample.SetSelectedChannel(TAudioTypes::kChannelLeftAndRight);
  if (mpView) {
    mpView->ShowWholeSample();
  }
}

// ---- paste

void TSampleProcessor::Paste(TSample& sample) {
  ShowSampleMessage(u"Pasting Sample...");
  const TString clipboardPath = TClipboard::GetFilePath(TClipboard::SampleSlot());
  const TString extension = ExtractFileExtension(clipboardPath);
  const TString tempPath =
      mpSong->NewTempSampleFileName(extension.IsEmpty() ? TString() : TString(u".") + extension);
  // ReplaceByClipboard names this copy as the sample's source file, so it must not share the
  // clipboard's path. Without the copy the paste still goes on, after a message that it cannot be
  // undone.
  const bool copied = CopyFileOrDirectory(clipboardPath, tempPath);
  if (!copied) {
    mpSong->AddTempSampleFile(tempPath);
    ShowSampleMessage(
        u"Failed to create a temporary file. Undoing this paste action will not work.",
        kErrorMessage);
  }
  const TRange<int> selection = sample.SelectionRange();
  const bool hasData = sample.HasSampleData();
  // An empty selection {s, s} counts as partial and inserts at s. Without data or a selection, or
  // with the full length of all channels selected, the sample is replaced. hasData is tested first
  // because TChannelsTakingPart reads the buffer.
  const bool partial =
      hasData && selection.mMin >= 0 && selection.mMin <= selection.mMax &&
      (selection.Width() != sample.FrameCount() || !TChannelsTakingPart(sample).mAll);
  try {
    if (partial) {
      // Read from the clipboard itself when its copy could not be made.
      if (!PasteIntoSelection(sample, copied ? tempPath : clipboardPath)) {
        // The message about the failed read has been shown already, so Done is not.
        return;
      }
    } else {
      ReplaceByClipboard(sample, clipboardPath, tempPath);
    }
  } catch (const TOutOfMemoryException&) {
    throw;
  } catch (const TReadableException& exception) {
    mpSong->AddTempSampleFile(tempPath);
    ShowMessage(PasteErrorText(u"Failed to paste a sample selection from the clipboard (%s)!",
                               exception.Message()),
                kErrorMessage);
    return;
  }
  ShowSampleMessage(u"Done.");
}

bool TSampleProcessor::PasteIntoSelection(TSample& sample, const TString& path) {
  TString errorText;
  const TPtr<TAudioFile> pFile = mpOpenClipboardFile(path, errorText);
  if (!pFile || !pFile->Stream()) {
    // A file that cannot be opened is reported by Paste, while a failed read is reported by
    // ReadClipboardFrames and returns false.
    throw TReadableException(errorText);
  }
  const TSample::TBuffer& old = *sample.Buffer();
  const int frames = old.FrameCount();
  const int s = sample.SelectionRange().mMin;
  const int e = sample.SelectionRange().mMax;
  const int64_t fileFrames = pFile->NumFrames();
  const TChannelsTakingPart part(sample);
  // Added up in 64 bits so that a long file cannot overflow before the check against kMaxFrames.
  // Pasting 100 frames over {200, 500} of 1000 gives 500 + 200 + 100 = 800. If only one channel
  // takes part the length stays 1000, since the other still needs its frames.
  const int64_t spliced = int64_t(frames - e) + s + fileFrames;
  const int64_t length = part.mAll ? spliced : std::max<int64_t>(frames, spliced);
  if (length > TSample::kMaxFrames) {
    throw TOutOfMemoryException();
  }
  const int inserted = int(fileFrames);
  const int w = int(length);
  const TSampleView view(sample);

  TScratchChannels scratch(old.ChannelCount(), w);
  for (int channel = 0; channel < scratch.Count(); ++channel) {
    scratch.Splice(old, channel, s, e, inserted, part.Takes(channel));
  }
  // The file's frames go into the gap that Splice opened at s. Nothing in the sample has changed
  // up to here, so returning false needs no clean-up.
  if (!ReadClipboardFrames([&] {
        // A file that ends before its frames do failed to read.
        if (ReadInto(*pFile->Stream(), scratch.Targets(part), s, inserted) < inserted) {
          ThrowUnexpectedEndOfFile();
        }
      })) {
    return false;
  }
  sample.SliceMarkers().DeleteMarkersInRange(TRange<unsigned int>{unsigned(s), unsigned(e)});
  // New data is made even when length and channels happen to match the old.
  scratch.Install(sample, old.BitDepth(), true);
  {
    TViewChangeScope suspend(mpSong.Get());
    // The delta is what came in less what went out: 100 frames over a selection of 300 give -200.
    const TRange<int> loop = ShiftedLoop(view.mLoop, s, e, inserted - (e - s));
    SetLoop(sample, loop.mMin, loop.mMax);
    sample.ClampLoopToData();
    view.RestoreDisplay(sample);
    sample.SetSelectionRange(TRange<int>{s, s + inserted});
    sample.SetSelectedChannel(view.mChannel);
  }
  sample.SliceMarkers().AdjustMarkersForEdit(unsigned(s), unsigned(s + inserted));
  return true;
}

void TSampleProcessor::ReplaceByClipboard(TSample& sample, const TString& clipboardPath,
                                          const TString& tempPath) {
  // Loads from the clipboard's own file, so this works even when the temporary copy failed.
  sample.LoadFromFile(clipboardPath, false);
  TObservableBaseType<int>& counter = mpSong->GlobalSongData()->NewSampleNameCounter();
  // The name uses the counter's next value in at least two digits: a counter of 4 gives New Sample
  // 05 and is then set to 5.
  const TString name = TString(u"New Sample ") + IntToString(counter.Value() + 1, TString(u"%.2d"));
  counter = counter.Value() + 1;
  sample.Name() = name;
  TVelmoraInstrument* pInstrument = sample.Instrument();
  // The instrument takes the sample's name when it has none yet or when this is its first sample
  // slot.
  if (pInstrument && (pInstrument->Name().Value().IsEmpty() || sample.SampleIndex() == 0)) {
    pInstrument->Name() = name;
  }
  sample.SliceMarkers().DeleteAllMarkers(true);
  {
    TViewChangeScope suspend(mpSong.Get());
    sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
    sample.LoopRelease() = false;
    SetLoop(sample, 0, sample.FrameCount());
    sample.SetSelectionRange(TRange<int>{-1, -1});
    sample.SetSelectedChannel(TAudioTypes::kChannelLeftAndRight);
  }
  // The reference goes last: undo gives it back first, and an empty one
  // clears the data and markers, which the later records and the snapshot
  // then put back.
  sample.SetSourceFile(tempPath, true);
  if (mpView) {
    mpView->ShowWholeSample();
  }
  const int last = mpSong->InstrumentCount() - 1;
  // Pasting into the last instrument adds another one after it, unless the song holds only one or
  // has reached its maximum.
  if (!mpSong->HoldsOneInstrument() && mpSong->SelectedInstrumentIndex() == last &&
      mpSong->InstrumentCount() < TVelmoraSong::kMaxInstruments) {
    mpSong->InsertInstrument(last + 1, false);
  }
}

// ---- insert silence

void TSampleProcessor::InsertSilence(int frames) {
  ShowSampleMessage(u"Inserting Silence...");
  TUndoManeuverScope step(mpSong.Get());
  NameSampleUndoStep(*mpSong, u"Insert Silence");
  TSample* pSample = SelectedSample();
  // A negative count is refused here, before the undo data is made.
  if (!pSample || !pSample->HasSampleData() || pSample->IsAlias() || frames < 0) {
    return;
  }
  const int instrumentIndex = mpSong->SelectedInstrumentIndex();
  const int sampleIndex = mpSong->SelectedSampleIndex();
  THoldCommandQueues hold(pSample);
  const bool undo = UndoWanted(pSample, kSampleInsertSilence);
  try {
    if (undo) {
      ShowSampleMessage(u"Generating undo data...");
      // The snapshot has to come before the selection is prepared and the data changed. The
      // indices were taken above, so both snapshots name the same sample.
      CommitSnapshotBefore(instrumentIndex, sampleIndex);
    }
    PrepareSelection(kSampleInsertSilence);
    ClampSelectionToData(*pSample);
    InsertSilence(*pSample, frames);
  } catch (const TOutOfMemoryException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return;
  }
  if (undo) {
    CommitSnapshotAfter(instrumentIndex, sampleIndex);
  }
  FinishEdit(*pSample, pSample->Buffer()->BitDepth());
  ShowSampleMessage(u"Done.");
}

void TSampleProcessor::InsertSilence(TSample& sample, int silence) {
  const TSample::TBuffer& old = *sample.Buffer();
  const int frames = old.FrameCount();
  // Both bounds are forced into the data and into order, so {-1, -1} would come out as 0 and 0.
  const int s = std::clamp(sample.SelectionRange().mMin, 0, frames);
  const int e = std::clamp(sample.SelectionRange().mMax, s, frames);
  if (int64_t(frames) + silence > TSample::kMaxFrames) {
    throw TOutOfMemoryException();
  }
  const int w = frames + silence;
  const TChannelsTakingPart part(sample);
  const TSampleView view(sample);
  TScratchChannels scratch(old.ChannelCount(), w);
  for (int channel = 0; channel < scratch.Count(); ++channel) {
    // Passing s as the cut's end too means nothing is removed: with 50 frames of silence at 200,
    // the old frame 200 moves to 250. A channel that does not take part is padded with zeros at
    // its end instead.
    scratch.Splice(old, channel, s, s, silence, part.Takes(channel));
  }
  scratch.Install(sample, old.BitDepth(), false);
  {
    TViewChangeScope suspend(mpSong.Get());
    const TRange<int> loop = ShiftedLoop(view.mLoop, s, e, silence);
    SetLoop(sample, loop.mMin, loop.mMax);
    sample.ClampLoopToData();
    view.RestoreDisplay(sample);
    sample.SetSelectedChannel(view.mChannel);
    // The new silence ends up selected.
    sample.SetSelectionRange(TRange<int>{s, s + silence});
  }
  sample.SliceMarkers().AdjustMarkersForEdit(unsigned(s), unsigned(s + silence));
}

// ---- mix paste

void TSampleProcessor::MixPaste(float volume, bool multiply) {
  TUndoManeuverScope step(mpSong.Get());
  ShowSampleMessage(u"Mix Pasting Sample...");
  const TString path = TClipboard::GetFilePath(TClipboard::SampleSlot());
  TSample* pSample = SelectedSample();
  if (!pSample || !pSample->HasSampleData() || pSample->IsAlias() || path.IsEmpty()) {
    ShowSampleMessage(u"Nothing to mix-paste (need a valid src file and a filled clipboard).");
    return;
  }
  TString errorText;
  const TPtr<TAudioFile> pFile = mpOpenClipboardFile(path, errorText);
  if (!pFile || !pFile->Stream()) {
    ShowMessage(PasteErrorText(u"Failed to load a temporary clipboard file (Error: %s)", errorText),
                kErrorMessage);
    return;
  }
  TSample& sample = *pSample;
  PrepareSelection(kSamplePaste);
  ClampSelectionToData(sample);
  const int instrumentIndex = mpSong->SelectedInstrumentIndex();
  const int sampleIndex = mpSong->SelectedSampleIndex();
  const TSample::TBuffer& old = *sample.Buffer();
  const int frames = old.FrameCount();
  // Only the start of the selection counts; the file is mixed from there over its full length,
  // whatever the selection's end.
  const int p = sample.SelectionRange().mMin;
  const int64_t fileFrames = pFile->NumFrames();
  if (int64_t(p) + fileFrames > TSample::kMaxFrames) {
    ShowMessage(TOutOfMemoryException().Message(), kErrorMessage);
    return;
  }
  const int mixed = int(fileFrames);
  // The sample grows only when the file reaches past its end: 500 frames at 800 in a sample of
  // 1000 give 1300. The added part starts as zeros, so it stays silent when multiplying and holds
  // the scaled file when adding.
  const int w = std::max(frames, p + mixed);
  const TChannelsTakingPart part(sample);
  try {
    TScratchChannels scratch(old.ChannelCount(), w);
    for (int channel = 0; channel < scratch.Count(); ++channel) {
      std::copy(old.ChannelData(channel), old.ChannelData(channel) + frames,
                scratch.Channel(channel));
      scratch.ZeroFrom(channel, frames);
    }
    const TAudioChannels targets = scratch.Targets(part);
    // The inner maximum keeps the upper bound from falling below 1 for an empty file, which
    // std::clamp does not allow.
    const int block = std::clamp(pFile->Stream()->PreferredBlockSize(), 1, std::max(mixed, 1));
    TScratchChannels file(targets.Size(), block);
    TAudioChannels chunk(file.Count());
    for (int i = 0; i < file.Count(); ++i) {
      chunk[i] = file.Channel(i);
    }
    // Scales the product back when multiplying: at volume 1 a file value of 32767 leaves the
    // sample's value as it was, but for rounding, and half of that halves it.
    const float factor = 1.0f / 32767.0f;
    const bool read = ReadClipboardFrames([&] {
      for (int done = 0; done < mixed;) {
        // The same small buffer is filled again for each block, while the target moves on by the
        // frames done.
        const int count =
            pFile->Stream()->ReadFramesConverted(chunk, std::min(block, mixed - done));
        if (count <= 0) {
          ThrowUnexpectedEndOfFile();
        }
        for (int i = 0; i < targets.Size(); ++i) {
          float* pTarget = targets[i] + p + done;
          const float* pSource = chunk[i];
          for (int r = 0; r < count; ++r) {
            const float k = pSource[r];
            const float y = pTarget[r];
            pTarget[r] = ClampToEngineRange(multiply ? volume * k * factor * y : volume * k + y);
          }
        }
        done += count;
      }
    });
    // The mix has happened in the scratch only, so a failed read ends here with the sample's data
    // unchanged and before undo data is made.
    if (!read) {
      return;
    }
    const bool undo = SampleEditorUndoIsOn();
    if (undo) {
      NameSampleUndoStep(*mpSong, u"Mix Paste");
      ShowSampleMessage(u"Generating undo data...");
      CommitSnapshotBefore(instrumentIndex, sampleIndex);
    }
    if (TInstrumentFileHandler* pHandler = InstrumentFileHandler();
        pHandler && pHandler->IsLoadingSample()) {
      // A load still in progress is stopped before the data is exchanged.
      pHandler->AbortSampleLoading();
    }
    const TSampleView view(sample);
    const TRange<int> selection = sample.SelectionRange();
    THoldCommandQueues hold(&sample);
    // The mixed floats are kept in new 32-bit data whatever the depth was before; FinishEdit below
    // is told the same depth.
    scratch.Install(sample, 32, true);
    {
      TViewChangeScope suspend(mpSong.Get());
      // Mixing moves no existing frames, so the loop needs no shift and the slice markers stay as
      // they are.
      sample.ClampLoopToData();
      view.RestoreDisplay(sample);
      sample.SetSelectionRange(selection);
      sample.SetSelectedChannel(view.mChannel);
    }
    if (undo) {
      CommitSnapshotAfter(instrumentIndex, sampleIndex);
    }
  } catch (const TOutOfMemoryException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return;
  }
  FinishEdit(sample, 32);
  ShowSampleMessage(u"Done.");
}

}  // namespace velmora
