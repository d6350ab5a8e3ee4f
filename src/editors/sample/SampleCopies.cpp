/*
 * Copies the selected part of a sample to the clipboard, into a free sample slot or into a free
 * instrument. All three write the selection to a file through SaveSelection. The clipboard gets
 * that file's path, while the other two load the file into the target with LoadCopy, name the
 * target and reset its loop. The file is written before a slot or instrument is taken, so a failed
 * write uses up neither. Where a step fails after the temporary name was made, the song is given
 * that name through AddTempSampleFile.
 */
#include "editors/sample/SampleProcessor.h"
#include "editors/sample/SampleProcessorShared.h"
#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SampleFileAccess.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// "L" writes the left channel, "R" the right one of a stereo sample, and
// anything else every channel.
int CopiedChannels(TSample& sample) {
  const TAudioTypes::TChannelMixMode selected = sample.SelectedChannel().EnumValue();
  if (selected == TAudioTypes::kChannelLeft) {
    return 0;
  }
  // A mono sample with "R" selected falls through to every channel, which is its single one.
  if (selected == TAudioTypes::kChannelRight && sample.Buffer()->ChannelCount() > 1) {
    return 1;
  }
  return TSample::kAllChannels;
}

void SaveSelection(TSample& sample, const TString& path, int format) {
  const TRange<int> selection = sample.SelectionRange();
  // The save takes a start and a length, not an end.
  sample.SaveRangeToFile(selection.mMin, selection.Width(), CopiedChannels(sample), path, format,
                         false);
}

void ShowCopyError(const char16_t* text, const TString& reason) {
  ShowMessage(TString::Format(ExpandProductMacros(TString(text)), reason), kErrorMessage);
}

// A fresh sample from a copy plays once, from its first to its last frame.
void ResetLoop(TSample& sample) {
  sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff);
  sample.LoopRelease() = false;
  sample.SetLoopStart(0);
  // Depends on the new length, so this must run after the copy is loaded.
  sample.SetLoopEnd(unsigned(sample.FrameCount()));
  sample.RebuildOverview();
}

}  // namespace

// Trailing digits and blanks are dropped before the new number is added: "Kick 07" with the
// counter at 2 becomes "#Kick 03" and leaves the counter at 3. Copying a copy adds another "#",
// and a name of digits alone, such as "808", shrinks to "#", a blank and the number.
TString CopyNameFor(const TString& source, TObservableBaseType<int>& counter) {
  int end = source.Length();
  while (end > 0 && (IsDigitChar(source.Chars()[end - 1]) || source.Chars()[end - 1] == u' ' ||
                     source.Chars()[end - 1] == u'\t' || source.Chars()[end - 1] == u'\n' ||
                     source.Chars()[end - 1] == u'\r')) {
    --end;
  }
  const TString name = TString(u"#") + source.SubString(0, end) + TString(u" ") +
                       IntToString(counter.Value() + 1, TString(u"%.2d"));
  counter = counter.Value() + 1;
  return name;
}

void TSampleProcessor::CopyToClipboard(TSample& sample) {
  ShowSampleMessage(u"Copying...");
  if (sample.HasSampleData()) {
    const TString path = CreateTempFile(
        mClipboardFolder.IsEmpty() ? TDirectory::Temp() : TDirectory(mClipboardFolder),
        TString(u".wav"));
    try {
      if (path.IsEmpty()) {
        // Thrown so that a file that could not be created ends in the same handler as a failed
        // save; the handler deletes only when there is a path.
        throw TReadableException(LastSystemErrorText());
      }
      SaveSelection(sample, path, kSampleFileWav);
      // The clipboard holds the path and not the frames, so the file has to stay on disk after
      // success.
      TClipboard::SetFilePath(TClipboard::SampleSlot(), path);
    } catch (const TReadableException& exception) {
      if (!path.IsEmpty()) {
        TFile(path).Delete();
      }
      ShowCopyError(u"Failed to copy the sample selection into the clipboard (%s)!",
                    exception.Message());
    }
  }
  ShowSampleMessage(u"Done.");
}

// The sample must have data, as its buffer is read at once. An empty result means the error was
// already shown, so callers return without a further message.
TString TSampleProcessor::WriteSelectionForCopy(TSample& sample) {
  const TSample::TBuffer& buffer = *sample.Buffer();
  const bool flac = FlacCanHoldSampleData(buffer.SampleRate(), buffer.BitDepth());
  const TString path = mpSong->NewTempSampleFileName(TString(flac ? u".flac" : u".wav"));
  try {
    SaveSelection(sample, path, flac ? kSampleFileFlac : kSampleFileWav);
  } catch (const TReadableException& exception) {
    ShowCopyError(u"Failed to create a temporary sample selection file (%s)!", exception.Message());
    mpSong->AddTempSampleFile(path);
    return TString();
  }
  return path;
}

bool TSampleProcessor::LoadCopy(TSample& target, const TString& path) {
  try {
    target.LoadFromFile(path, false);
  } catch (const TReadableException& exception) {
    ShowCopyError(u"Failed to load a temporary sample selection file (%s)!", exception.Message());
    mpSong->AddTempSampleFile(path);
    return false;
  }
  // On success the temporary file becomes the target's source file, which is why only the failing
  // branch hands it to AddTempSampleFile.
  target.SetSourceFile(path, true);
  return true;
}

void TSampleProcessor::CopyIntoNewSample(TSample* sample) {
  ShowSampleMessage(u"Copying into New Sample...");
  TVelmoraInstrument* pInstrument = SelectedInstrument();
  if (sample && pInstrument && sample->HasSampleData()) {
    const TString path = WriteSelectionForCopy(*sample);
    if (path.IsEmpty()) {
      return;
    }
    // A negative slot means none is free; the file written above is then given to the song.
    const int slot = mpSong->TakeFreeSampleSlot();
    TSample* pTarget = slot < 0 ? nullptr : pInstrument->SampleGenerator().Sample(slot);
    if (!pTarget) {
      ShowSampleMessage(u"No more free sample slots available. Please delete a sample slot first!",
                        kErrorMessage);
      mpSong->AddTempSampleFile(path);
      return;
    }
    if (!LoadCopy(*pTarget, path)) {
      return;
    }
    pTarget->Name() =
        CopyNameFor(sample->Name().Value(), pInstrument->CopyIntoNewSampleNameCounter());
    ResetLoop(*pTarget);
  }
  ShowSampleMessage(u"Done.");
}

bool TSampleProcessor::IsAvailable(TSampleOperation kind) const {
  // A song that holds a single instrument has no place for a new one, so that operation is refused
  // there.
  return kind != kSampleCopyIntoNewInstrument || !mpSong->HoldsOneInstrument();
}

void TSampleProcessor::CopyIntoNewInstrument(TSample* sample) {
  ShowSampleMessage(u"Copying into New Instrument...");
  TVelmoraInstrument* pSource = SelectedInstrument();
  if (sample && pSource && sample->HasSampleData()) {
    const TString path = WriteSelectionForCopy(*sample);
    if (path.IsEmpty()) {
      return;
    }
    const int index = mpSong->TakeFreeInstrumentIndex();
    auto* pTarget =
        index < 0 ? nullptr : dynamic_cast<TVelmoraInstrument*>(mpSong->Instrument(index));
    if (!pTarget) {
      ShowSampleMessage(u"No more free instrument slot available. Please delete an instrument!",
                        kErrorMessage);
      mpSong->AddTempSampleFile(path);
      return;
    }
    TInstrumentSampleGenerator& generator = pTarget->SampleGenerator();
    TSample* pNew = generator.SelectedSample();
    // An instrument without a selected sample gets one appended and selected, so the copy has
    // somewhere to load.
    if (!pNew) {
      pNew = generator.InsertSample(generator.SampleCount(), false, false, 0);
      generator.SetSelectedSampleIndex(generator.SampleCount() - 1);
    }
    if (!pNew || !LoadCopy(*pNew, path)) {
      return;
    }
    // The instrument takes the numbered name, counted by the source instrument, while the sample
    // keeps its own name.
    pTarget->Name() =
        CopyNameFor(pSource->Name().Value(), pSource->CopyIntoNewInstrumentNameCounter());
    pNew->Name() = sample->Name().Value();
    ResetLoop(*pNew);
    // When the copy took the last instrument, another is added behind it unless the song is at its
    // maximum: with 8 instruments and index 7, one is inserted at 8.
    if (index == mpSong->InstrumentCount() - 1 &&
        mpSong->InstrumentCount() < TVelmoraSong::kMaxInstruments) {
      mpSong->InsertInstrument(index + 1, false);
    }
  }
  ShowSampleMessage(u"Done.");
}

}  // namespace velmora
