// Samples written as audio files, and an instrument's keyzones written to
// and read back from a multi-sample file with its sample files. GUI role.

#include <algorithm>
#include <cmath>

#include "document/observables/Observable.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "files/audio/MultiSampleFile.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/math/Numeric.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SampleFileAccess.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Null when there is no song, nothing is selected or the selected instrument is of another type,
// so callers need just one test.
TVelmoraInstrument* SelectedSampleInstrument() {
  TVelmoraSong* song = CurrentSong();
  return song ? dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument()) : nullptr;
}

// Null under the same conditions as for the instrument above.
TSample* SelectedSongSample() {
  TVelmoraSong* song = CurrentSong();
  return song ? dynamic_cast<TSample*>(song->SelectedSample()) : nullptr;
}

// The buffer is used without a test, so the sample must have data. ExportSfz skips samples without
// any before it asks.
bool FlacHoldsSample(const TSample& sample) {
  const TSample::TBuffer& buffer = *sample.Buffer();
  return FlacCanHoldSampleData(buffer.SampleRate(), buffer.BitDepth());
}

// FLAC when the name asks for it and FLAC holds the data, else WAV.
TString SampleFilePath(const TSample& sample, const TDirectory& folder, const TString& fileName) {
  // The name's own extension is dropped and the one that fits the data is added: "Kick.flac"
  // becomes "Kick.wav" when FLAC can't hold the sample's rate or bit depth. The written path can
  // therefore differ from the requested one.
  const bool flac = fileName.EndsWithNoCase(TString(u".flac")) && FlacHoldsSample(sample);
  return folder.Path() + ExtractFileNameWithoutKnownExtension(fileName, FileKindLoadWildcards(kFileKindSample)) +
         (flac ? u".flac" : u".wav");
}

// The export's file name of a sample: unique within the export, so that no
// sample's file replaces another's.
TString UniqueSampleFileName(TSample& sample, const TStringList& taken) {
  // A repeated name first gets the sample's index, then a counter from 2 upwards. If "Kick" is
  // taken, sample 3 becomes "Kick-03", and if that is taken as well, "Kick-03-2". The caller must
  // add each result to the taken names.
  const TString name = sample.Name().Value();
  const TString base = name.IsEmpty() ? TString(u"Untitled") : MakeValidFileName(name);
  if (!taken.Contains(base)) {
    return base;
  }
  const TString indexed = base + u"-" + IntToString(sample.SampleIndex(), TString(u"%02d"));
  TString candidate = indexed;
  for (int suffix = 2; taken.Contains(candidate); ++suffix) {
    candidate = indexed + u"-" + IntToString(suffix, TString(u"%d"));
  }
  return candidate;
}

// Converts a sample's settings to the units of the multi-sample file. ApplyRegionValues is the way
// back, so a change to one conversion needs the matching change in the other.
TPtr<TMultiSampleFile::TSampleFile> RegionOfSample(TSample& sample, const TString& path) {
  TPtr<TMultiSampleFile::TSampleFile> region(new TMultiSampleFile::TSampleFile());
  TSampleSplitMapping& mapping = sample.Mapping();
  region->mPath = path;
  region->mName = sample.Name().Value();
  // Apart from one-shots, the loop is not described in the region; it is left to the sample file,
  // and LoadMultiSampleFile asks for it there.
  region->mLoopMode = sample.OneShotTrigger().Value() ? TMultiSampleFile::kOneShot : TMultiSampleFile::kLoopFromFile;
  region->mVolume = LinearToDb(sample.Volume().Value());
  // Maps 0 to 1 onto -100 to 100, so the centre of 0.5 becomes 0.
  region->mPanning = sample.Panning().Value() * 200.0f - 100.0f;
  region->mTranspose = sample.Transpose().Value();
  // Scales 100 steps to 127: a finetune of 50 is written as 64, and reading it back gives 50 again
  // after rounding.
  region->mTune = int(std::lround(double(sample.Finetune().Value()) * 127.0 * 0.01));
  region->mReleaseTrigger = mapping.Layer().Value() != 0 ? 1 : 0;
  region->mRootKey = mapping.BaseNote().Value();
  const TRange<int> notes = mapping.NoteRange();
  // Notes here end at 119, those of the file at 127. A zone over all notes is widened to the
  // file's full range, so it leaves no gap at the top; the clamp on reading brings it back to 119.
  const bool fullRange = notes.mMin == 0 && notes.mMax == 119;
  region->mKeyRange[0] = notes.mMin;
  region->mKeyRange[1] = fullRange ? 127 : notes.mMax;
  const TRange<int> velocities = mapping.VelocityRange();
  region->mVelocityRange[0] = velocities.mMin;
  region->mVelocityRange[1] = velocities.mMax;
  region->mPitchKeyTracking = mapping.MapKeyToPitch().Value() ? 100 : 0;
  region->mAmplitudeVelocityTracking = mapping.MapVelocityToVolume().Value() ? 100.0f : 0.0f;
  region->mInterpolation = sample.InterpolationMode().Value();
  region->mOversampling = sample.Oversample().Value();
  return region;
}

// Must run after the sample file was loaded, as it needs the frame count and overrides the loop
// found there. The mode for loops from the file falls to the default and leaves that loop alone.
void ApplyRegionLoop(TSample& sample, const TMultiSampleFile::TSampleFile& region) {
  const int frames = sample.FrameCount();
  switch (region.mLoopMode) {
    case TMultiSampleFile::kNoLoop: sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kOff); break;
    case TMultiSampleFile::kOneShot: sample.OneShotTrigger().SetValue(true); break;
    case TMultiSampleFile::kLoopContinuous:
    case TMultiSampleFile::kLoopSustain:
      sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
      sample.LoopRelease().SetValue(region.mLoopMode == TMultiSampleFile::kLoopSustain);
      // The region's end is the last frame of the loop, hence the 1 added: 200 to 499 becomes
      // start 200 and end 500. An end past the data is clamped to the frame count. Without a
      // usable range the whole sample is looped.
      if (region.mLoopStart < region.mLoopEnd) {
        sample.SetLoopStart(unsigned(std::clamp(region.mLoopStart, 0, frames)));
        sample.SetLoopEnd(unsigned(std::clamp(region.mLoopEnd + 1, 0, frames)));
        sample.ClampLoopToData();
      } else {
        sample.SetLoopStart(0);
        sample.SetLoopEnd(unsigned(frames));
      }
      break;
    default: break;
  }
}

// Values come from a file that any program may have written, so numbers are clamped to what a
// sample accepts before they are narrowed or set. An empty region name keeps the name the sample
// already has.
void ApplyRegionValues(TSample& sample, const TMultiSampleFile::TSampleFile& region) {
  if (!region.mName.IsEmpty()) {
    sample.Name().SetValue(region.mName);
  }
  sample.Volume().SetValue(DbToLinear(std::min(region.mVolume, 12.0f)));
  // Reverses the panning of RegionOfSample: 50 becomes 0.75, and the centre of 0 becomes 0.5.
  sample.Panning().SetValue(std::clamp(region.mPanning, -100.0f, 100.0f) * 0.005f + 0.5f);
  sample.Transpose().SetValue(char(std::clamp(region.mTranspose, -127, 127)));
  const long tune = std::lround(double(region.mTune) * 100.0 / 127.0);
  sample.Finetune().SetValue(char(std::clamp(tune, -127L, 127L)));
  TSampleSplitMapping& mapping = sample.Mapping();
  mapping.Layer().SetValue(region.mReleaseTrigger != 0 ? 1 : 0);
  mapping.BaseNote().SetValue(std::clamp(region.mRootKey, 0, 119));
  mapping.SetNoteRange(TRange<int>{std::clamp(region.mKeyRange[0], 0, 119), std::clamp(region.mKeyRange[1], 0, 119)});
  mapping.SetVelocityRange(
      TRange<int>{std::clamp(region.mVelocityRange[0], 0, 127), std::clamp(region.mVelocityRange[1], 0, 127)});
  // The file holds a percentage where the mapping holds a switch. Export writes 0 or 100; values
  // in between count as on above 50.
  mapping.MapKeyToPitch().SetValue(region.mPitchKeyTracking > 50);
  mapping.MapVelocityToVolume().SetValue(region.mAmplitudeVelocityTracking > 50.0f);
  sample.InterpolationMode().SetValue(region.mInterpolation);
  sample.Oversample().SetValue(region.mOversampling);
}

}  // namespace

// ---- single samples

TString TFileHandler::SampleSavePath(const TDirectory& folder, const TString& fileName) const {
  // Answers the path SaveSample would write for the same arguments, with the final extension. It
  // is empty when no sample with data is selected.
  const TSample* sample = SelectedSongSample();
  if (!sample || !sample->HasSampleData()) {
    return TString();
  }
  return SampleFilePath(*sample, folder, fileName);
}

bool TFileHandler::SaveSample(const TDirectory& folder, const TString& fileName) {
  if (!CanSaveIntoDirectory(folder)) {
    return false;
  }
  TBusyCursor busy;
  TSample* sample = SelectedSongSample();
  if (!sample) {
    return false;
  }
  const TString path = SampleFilePath(*sample, folder, fileName);
  // The format is taken from the finished path and not from the requested name, so a file's
  // extension and content agree.
  const bool flac = path.EndsWithNoCase(TString(u".flac"));
  ShowMessage(TString::Format(TString(u"Writing the sample file '%s'..."), path), kInfoMessage);
  try {
    sample->SaveToFile(path, flac ? kSampleFileFlac : kSampleFileWav, true);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return false;
  }
  ShowMessage(TString::Format(TString(u"Successfully saved '%s'."), path), kInfoMessage);
  return true;
}

void TFileHandler::SaveSampleAsFromDialog(bool skip, int /*unused*/) {
  if (skip) {
    return;
  }
  TSample* sample = SelectedSongSample();
  if (!sample) {
    return;
  }
  const TString name = sample->Name().Value();
  const TString path =
      SaveFileDialog(sample->FilePatterns(false), TDirectory(), name.IsEmpty() ? TString(u"Untitled") : name,
                     ExpandProductMacros(TString(u"Save Sample As...")));
  // An empty path means that no file was chosen. Otherwise SaveSample decides on the extension
  // again, so a chosen ".flac" may still end up as ".wav".
  if (!path.IsEmpty()) {
    SaveSample(ExtractDirectory(path), ExtractFileName(path));
  }
}

// ---- multi-sample files

bool TFileHandler::ExportSfz(const TDirectory& folder, const TString& fileName) {
  // Writes the sample files first and the multi-sample file last, so that file is never written
  // with references to samples that failed to save. A failure stops the export at once; sample
  // files written until then stay in the folder.
  if (!CanSaveIntoDirectory(folder)) {
    return false;
  }
  TVelmoraInstrument* instrument = SelectedSampleInstrument();
  if (!instrument) {
    return false;
  }
  const TString samplesName = TSampleSplitMap::PresetSamplesFolderName(fileName);
  TDirectory samplesFolder = folder;
  samplesFolder.Descend(samplesName);
  // Files of the same names are replaced; whatever else the folder holds
  // is the user's and stays.
  if (!samplesFolder.Exists() && !samplesFolder.Create(true)) {
    ShowMessage(
        TString::Format(TString(u"Failed to create folder '%s' for the samples. Export failed."), samplesFolder.Path()),
        kErrorMessage);
    return false;
  }
  TBusyCursor busy;
  TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  const TVelmoraSongViewsPrefs* prefs = TVelmoraSongViewsPrefs::Instance();
  // FLAC is also the choice when there are no preferences. It is a wish for the whole export; each
  // sample that FLAC can't hold is still written as WAV.
  const bool flacMode = !prefs || prefs->mSampleExportMode.Value() == TVelmoraSongViewsPrefs::kFlac;

  TStringList taken;
  TMultiSampleFile::TSampleList regions;
  for (int i = 0; i < generator.SampleCount(); ++i) {
    TSample& sample = *generator.Sample(i);
    if (!sample.HasSampleData()) {
      continue;
    }
    const TString name = UniqueSampleFileName(sample, taken);
    // Names are remembered without extension, so two samples don't share a base name even if one
    // is written as FLAC and the other as WAV.
    taken.Append(name);
    const bool flac = flacMode && FlacHoldsSample(sample);
    const TString file = name + (flac ? u".flac" : u".wav");
    ShowMessage(TString::Format(TString(u"Saving '%s' (Sample %s)..."), fileName, file), kInfoMessage);
    try {
      sample.SaveToFile(samplesFolder.Path() + file, flac ? kSampleFileFlac : kSampleFileWav, true);
    } catch (const TReadableException& exception) {
      ShowMessage(exception.Message(), kErrorMessage);
      return false;
    }
    // The path is relative to the multi-sample file, so both can be moved together with the
    // samples folder.
    regions.Append(RegionOfSample(sample, samplesName + u"/" + file));
  }
  try {
    ShowMessage(TString::Format(TString(u"Saving '%s' (sfz file)..."), fileName), kInfoMessage);
    TString errorText;
    TPtr<TMultiSampleFile> file = OpenMultiSampleFile(folder.Path() + fileName, errorText);
    if (!file) {
      throw TReadableException(errorText);
    }
    file->SetOverlappingMode(generator.KeyzoneOverlappingModeObservable().Value());
    file->SetSampleList(regions);
    file->Write();
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return false;
  }
  ShowMessage(ExpandProductMacros(TString(u"Multi-sample file was successfully saved.")), kInfoMessage);
  return true;
}

// Replaces all samples of the selected instrument with the regions of the file. A sample file that
// is missing or broken doesn't fail the load: its region keeps its place and the method still
// returns true, with a warning that lists the paths.
bool TFileHandler::LoadMultiSampleFile(const TDirectory& folder, const TString& fileName) {
  TVelmoraInstrument* instrument = SelectedSampleInstrument();
  if (!instrument) {
    return false;
  }
  const TString path = folder.Path() + fileName;
  ShowMessage(TString::Format(TString(u"Loading multi-sample file '%s'..."), fileName), kInfoMessage);
  TStringList failed;
  try {
    // Held for the whole rebuild, until the try block is left by either way.
    THoldCommandQueues hold(CurrentSong());
    TString errorText;
    TPtr<TMultiSampleFile> file = OpenMultiSampleFile(path, errorText);
    if (!file) {
      throw TReadableException(errorText);
    }
    // Reading comes before anything in the instrument is changed, so a file that can't be opened
    // or read leaves the existing samples in place.
    file->Read();
    TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
    generator.KeyzoneOverlappingModeObservable().SetValue(file->OverlappingMode());
    generator.RemoveAllSamples();
    const TMultiSampleFile::TSampleList regions = file->SampleList();
    for (int i = 0; i < regions.Count(); ++i) {
      const TMultiSampleFile::TSampleFile& region = *regions[i];
      // Regions are inserted at their own index into the emptied instrument, so samples and
      // regions stay in the same order.
      TSample& sample = *generator.InsertSample(i, false, false, 0);
      ShowMessage(TString::Format(TString(u"Loading sample '%s'..."),
                                  region.mName.IsEmpty() ? TString(u"Unnamed") : region.mName),
                  kInfoMessage);
      if (FileExists(region.mPath)) {
        // Has its own handler, so that one unreadable sample is noted and the remaining regions
        // are still loaded.
        try {
          sample.LoadFromFile(region.mPath, region.mLoopMode == TMultiSampleFile::kLoopFromFile);
          sample.SetSourceFile(region.mPath, false);
        } catch (const TReadableException&) {
          failed.Append(region.mPath);
        }
        ApplyRegionLoop(sample, region);
      } else {
        failed.Append(region.mPath);
      }
      // Applied last, so the region's values win over those that loading the sample file has set.
      // It also runs for missing files, whose samples keep their name and keyzone without any
      // sound.
      ApplyRegionValues(sample, region);
    }
    // Waits until all samples exist and have their note and velocity ranges.
    PlaceLoadedKeyzones(generator, folder, fileName);
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Loading failed with the error:\n%s."), exception.Message()), kErrorMessage);
    return false;
  }
  if (failed.Count() > 0) {
    TString list;
    for (int i = 0; i < failed.Count(); ++i) {
      list += (i > 0 ? TString(u"\n") : TString()) + failed[i];
    }
    ShowMessage(TString::Format(TString(u"The following sample files failed to load or could not be found:\n%s"), list),
                kWarningMessage);
  } else {
    ShowMessage(ExpandProductMacros(TString(u"Multi-sample file was successfully loaded.")), kInfoMessage);
  }
  return true;
}

}  // namespace velmora
