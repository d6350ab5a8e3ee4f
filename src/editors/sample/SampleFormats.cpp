/*
 * Creates data for a new sample and converts existing data to another channel count, sample rate
 * or bit depth. A conversion works on float copies of the channels, in the order channels, rate,
 * depth, and replaces the sample's data only when they are complete. Loop, view, selection and
 * slice markers are then scaled to the new rate. Both operations hold the command queues and stop
 * a running sample load before they replace the data.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "dsp/library/SimpleResampler.h"
#include "editors/sample/SampleProcessor.h"
#include "editors/sample/SampleProcessorShared.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The integer nearest to x, halves away from zero.
int Nearest(double x) { return int(std::llround(x)); }

// Sample values are floats on the 16-bit scale, not -1 to 1: 33000 becomes 32767, and fractions
// inside the range are kept.
float ClampToInt16Range(float value) { return std::clamp(value, -32768.0f, 32767.0f); }

void StopSampleLoading() {
  if (TInstrumentFileHandler* pHandler = InstrumentFileHandler();
      pHandler && pHandler->IsLoadingSample()) {
    pHandler->AbortSampleLoading();
  }
}

// Compares by identity, not by name; -1 means that the song does not hold the sample's instrument.
int InstrumentIndexOf(const TVelmoraSong& song, const TSample& sample) {
  const TVelmoraInstrument* pInstrument = sample.Instrument();
  for (int i = 0; i < song.InstrumentCount(); ++i) {
    if (song.Instrument(i) == pInstrument) {
      return i;
    }
  }
  return -1;
}

// "New Sample " and the song's counter plus one; the counter goes up.
TString TakeNewSampleName(TVelmoraSong& song) {
  // With the counter at 4 the name is "New Sample 05" and the counter becomes 5; the format pads
  // to two digits.
  TObservableBaseType<int>& counter = song.GlobalSongData()->NewSampleNameCounter();
  const TString name = TString(u"New Sample ") + IntToString(counter.Value() + 1, TString(u"%.2d"));
  counter = counter.Value() + 1;
  return name;
}

using TChannelArrays = std::vector<std::vector<float>>;

// The channel step: the old channels, or the new channel count made of them.
TChannelArrays ConvertChannels(const TSample::TBuffer& buffer, int channels, TMonoConversion mono) {
  const int frames = buffer.FrameCount();
  TChannelArrays arrays(size_t(channels), std::vector<float>(size_t(frames), 0.0f));
  const float* pLeft = buffer.ChannelData(0);
  // A mono buffer lends its left channel as the right one, so pRight can be read in either case.
  const float* pRight = buffer.ChannelCount() > 1 ? buffer.ChannelData(1) : pLeft;
  if (channels == buffer.ChannelCount()) {
    for (int c = 0; c < channels; ++c) {
      std::copy(buffer.ChannelData(c), buffer.ChannelData(c) + frames, arrays[size_t(c)].begin());
    }
    return arrays;
  }
  ShowSampleMessage(u"Adjusting channels...");
  // The counts differ from here on, so a target of two channels means a mono source, which is
  // copied to both sides.
  if (channels == 2) {
    std::copy(pLeft, pLeft + frames, arrays[0].begin());
    std::copy(pLeft, pLeft + frames, arrays[1].begin());
    return arrays;
  }
  float* pTarget = arrays[0].data();
  for (int i = 0; i < frames; ++i) {
    // Mixing takes the mean and not the sum, which keeps the level in range: 1000 and 3000 give
    // 2000.
    const float value = mono == TMonoConversion::kKeepLeft    ? pLeft[i]
                        : mono == TMonoConversion::kKeepRight ? pRight[i]
                                                              : (pLeft[i] + pRight[i]) * 0.5f;
    pTarget[i] = ClampToInt16Range(value);
  }
  return arrays;
}

// The rate step: each array becomes max(1, nearest(N q)) frames.
void Resample(TChannelArrays& arrays, double ratio) {
  ShowSampleMessage(u"Resampling...");
  for (std::vector<float>& array : arrays) {
    // The ratio is new rate over old. 101 frames at 0.5 give 50.5, rounded to 51; a single frame
    // at 0.25 would round to 0 and is kept at 1.
    const int frames = std::max(1, Nearest(double(array.size()) * ratio));
    std::vector<float> converted(size_t(frames), 0.0f);
    // A new resampler for each channel keeps one channel's state out of the next.
    TSimpleResampler resampler{float(ratio)};
    resampler.Process(array.data(), int32_t(array.size()));
    // The resampler's output need not match the computed length: surplus frames are cut and
    // missing ones stay at zero, so the channels remain equally long.
    const int count = std::min(frames, int(resampler.OutputLength()));
    for (int i = 0; i < count; ++i) {
      converted[size_t(i)] = ClampToInt16Range(resampler.Output()[i]);
    }
    array.swap(converted);
  }
}

}  // namespace

bool TSampleProcessor::CreateSample(TSample& sample, int frames, int channels, int bitDepth,
                                    int sampleRate) {
  ShowSampleMessage(u"Creating a new Sample...");
  TUndoManeuverScope step(mpSong.Get());
  NameSampleUndoStep(*mpSong, u"Create New Sample");
  THoldCommandQueues hold(mpSong.Get());
  const int instrumentIndex = InstrumentIndexOf(*mpSong, sample);
  const int sampleIndex = sample.SampleIndex();
  ShowSampleMessage(u"Generating undo data...");
  // Taken before the load is stopped and the data replaced, so that it shows the sample as it was.
  CommitSnapshotBefore(instrumentIndex, sampleIndex);
  StopSampleLoading();
  const bool created = sample.CreateSampleData(frames, channels, bitDepth, sampleRate);
  if (created) {
    // The loop end is set to the frame count, the end of the new data.
    sample.SetLoopEnd(unsigned(sample.FrameCount()));
    sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
    sample.Oversample() = true;
    const TString name = TakeNewSampleName(*mpSong);
    sample.Name() = name;
    TVelmoraInstrument* pInstrument = sample.Instrument();
    // A nameless instrument takes the sample's name. One that has a name is renamed only by its
    // sample 0, and only if ResolveAlias gives nothing.
    if (pInstrument && (pInstrument->Name().Value().IsEmpty() ||
                        (sampleIndex == 0 && !pInstrument->PluginGenerator().ResolveAlias()))) {
      pInstrument->Name() = name;
    }
  } else {
    ShowMessage(TOutOfMemoryException().Message(), kErrorMessage);
  }
  // Runs after a failed creation too, so the snapshot taken before has its counterpart on both
  // paths.
  CommitSnapshotAfter(instrumentIndex, sampleIndex);
  ShowSampleMessage(u"Done.");
  return created;
}

void TSampleProcessor::AdjustSampleType(int channels, int bitDepth, int sampleRate,
                                        TMonoConversion mono) {
  ShowSampleMessage(u"Adjusting Sample Type...");
  TUndoManeuverScope step(mpSong.Get());
  NameSampleUndoStep(*mpSong, u"Adjust Sample Type");
  TSample* pSample = SelectedSample();
  // Refuses an alias, a sample without data, channel counts other than 1 and 2, and rates that
  // would make the ratio zero or negative.
  if (!pSample || !pSample->HasSampleData() || pSample->IsAlias() || channels < 1 || channels > 2 ||
      sampleRate <= 0) {
    return;
  }
  TSample& sample = *pSample;
  const int instrumentIndex = mpSong->SelectedInstrumentIndex();
  const int sampleIndex = mpSong->SelectedSampleIndex();
  THoldCommandQueues hold(mpSong.Get());
  // Read once, so that the snapshots before and after the edit follow the same answer.
  const bool undo = SampleEditorUndoIsOn();
  const TSample::TBuffer& old = *sample.Buffer();
  // Copied because the scale factor further down needs it after the old buffer has been replaced.
  const int oldRate = old.SampleRate();
  TChannelArrays arrays;
  try {
    if (undo) {
      ShowSampleMessage(u"Generating undo data...");
      CommitSnapshotBefore(instrumentIndex, sampleIndex);
    }
    ShowSampleMessage(u"Processing sample...");
    try {
      arrays = ConvertChannels(old, channels, mono);
      if (sampleRate != oldRate) {
        Resample(arrays, double(sampleRate) / double(oldRate));
      }
    } catch (const std::bad_alloc&) {
      // Turned into the project's own exception so that one handler reports a shortage from the
      // snapshot and from the conversion alike. The sample's data has not been replaced at that
      // point.
      throw TOutOfMemoryException();
    }
    // Only a lower depth needs rounding to coarser steps: 24 to 16 bits is quantized, while 16 to
    // 24 keeps its values.
    if (bitDepth < old.BitDepth()) {
      ShowSampleMessage(u"Changing Bit Depth...");
      for (std::vector<float>& array : arrays) {
        QuantizeValues(array.data(), int(array.size()), bitDepth);
      }
    }
  } catch (const TOutOfMemoryException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return;
  }

  // Loop, view and selection are read out in old frames before the data is replaced, and written
  // back scaled below.
  const TRange<int> loop{int(sample.LoopStart().Value()), int(sample.LoopEnd().Value())};
  const TRange<int> display = sample.DisplayRange();
  const TRange<int> selection = sample.SelectionRange();
  const TAudioTypes::TChannelMixMode selectedChannel = sample.SelectedChannel().EnumValue();
  const float vZoom = sample.VZoomFactor().Value();
  StopSampleLoading();
  ShowSampleMessage(u"Finalizing...");
  const int frames = int(arrays[0].size());
  if (!sample.CreateSampleData(frames, channels, bitDepth, sampleRate)) {
    ShowMessage(TOutOfMemoryException().Message(), kErrorMessage);
    return;
  }
  TSample::TBuffer& buffer = *sample.Buffer();
  for (int c = 0; c < channels; ++c) {
    std::copy(arrays[size_t(c)].begin(), arrays[size_t(c)].end(), buffer.ChannelData(c));
  }
  // Swapping with an empty temporary frees the memory at once; clear() would keep the capacity.
  TChannelArrays().swap(arrays);
  // From 44100 to 22050 the factor is 0.5, so a loop from 1000 to 5001 becomes 500 to 2501. At an
  // unchanged rate it is 1 and positions stay put.
  const double h = double(float(sampleRate)) / double(oldRate);
  {
    TViewChangeScope suspend(mpSong.Get());
    sample.SetLoopStart(unsigned(std::max(Nearest(loop.mMin * h), 0)));
    sample.SetLoopEnd(unsigned(std::max(Nearest(loop.mMax * h), 0)));
    sample.ClampLoopToData();
    const int displayStart = Nearest(display.mMin * h);
    // The width is scaled by itself and added to the rounded start, so it does not vary with the
    // position: 101 frames at 0.5 become 51 anywhere.
    sample.SetDisplayRange(TRange<int>{displayStart, displayStart + Nearest(display.Width() * h)});
    sample.SetVZoomFactor(vZoom);
    // -1 marks a missing selection and must not be scaled: doubled, it would be -2 and no longer
    // read as none.
    if (selection.mMin != -1 && selection.mMax != -1) {
      sample.SetSelectionRange(
          TRange<int>{Nearest(selection.mMin * h), Nearest(selection.mMax * h)});
      if (channels > 1) {
        sample.SetSelectedChannel(selectedChannel);
      }
    }
  }
  sample.SliceMarkers().ScaleMarkerPositions(h);
  // Follows the loop, selection and marker updates, so the snapshot is taken with the new
  // positions in place.
  if (undo) {
    CommitSnapshotAfter(instrumentIndex, sampleIndex);
  }
  FinishEdit(sample, bitDepth);
  ShowSampleMessage(u"Done.");
}

}  // namespace velmora
