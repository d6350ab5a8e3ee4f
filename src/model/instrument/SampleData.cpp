/*
 * Fills a sample's frames and keeps what depends on them in step: the waveform overview, the loop,
 * the display range, the selection and the observers. Frames arrive from a file or as silence in a
 * master buffer, which InstallBuffer makes the sample's own; saving runs the other way, in blocks
 * to a writer. A slice has no frames of its own. Its alias buffer names a range of the generator's
 * first sample between two markers, and observers on that master replace the buffer whenever the
 * range changes. Each replacement goes through ReplaceBuffer, which also ends the observation once
 * a plain buffer comes in.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

#include "foundation/memory/Memory.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SampleFileAccess.h"

namespace velmora {

namespace {

// The channels a selector names (0 the left, 1 the right, any other value
// all); null entries for channels the buffer lacks.
int SelectedChannels(TSample::TBuffer& buffer, int selector, float* channels[2]) {
  // A single selected channel lands in entry 0, also when it is the right one, so callers loop
  // over the returned count and not over channel numbers. The entry is null if the buffer has no
  // such channel, which callers must test before adding offsets to it.
  if (selector == TSample::kLeftChannel || selector == TSample::kRightChannel) {
    channels[0] = buffer.ChannelData(selector);
    return 1;
  }
  const int count = std::min(buffer.ChannelCount(), 2);
  for (int channel = 0; channel < count; ++channel) {
    channels[channel] = buffer.ChannelData(channel);
  }
  return count;
}

// Opens a sample file and refuses what a buffer can't hold.
TPtr<TSampleFileReader> OpenSampleFile(const TString& path) {
  TSampleFileAccess* pAccess = InstalledSampleFileAccess();
  if (!pAccess) {
    throw TReadableException(TString(u"Sample files can't be read: no audio file formats are available."));
  }
  TString error;
  TPtr<TSampleFileReader> pReader = pAccess->OpenForReading(path, error);
  if (!pReader) {
    throw TReadableException(error);
  }
  if (pReader->NumChannels() > 2 || pReader->NumChannels() < 1) {
    throw TReadableException(TString(u"Unsupported sample file. Maximum supported channel count is 2."));
  }
  const int bits = pReader->BitsPerSample();
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    throw TReadableException(TString(u"Unsupported sample file. Only 8, 16, 24 and 32 bit samples are supported."));
  }
  return pReader;
}

// Reads `frames` frames into the channels from `first` on, in the file's
// blocks; stops early at the end of a damaged file. `done` counts the
// frames read, also when the reader throws.
void ReadFrames(TSampleFileReader& reader, float* const* channels, int channelCount, int first, int frames,
                int& done) {
  // A block size of zero would ask for no frames and look like the end of the file, hence at least
  // 1. With 1000 frames and blocks of 400 the requests are 400, 400 and 200.
  const int block = std::max(reader.BlockSize(), 1);
  done = 0;
  while (done < frames) {
    float* targets[2] = {nullptr, nullptr};
    for (int channel = 0; channel < channelCount; ++channel) {
      targets[channel] = channels[channel] + first + done;
    }
    const int read = reader.ReadFrames(targets, channelCount, std::min(block, frames - done));
    if (read <= 0) {
      return;
    }
    // A reader that claims more than it was asked for gets no more.
    done += std::min(read, frames - done);
  }
}

// Negative frames become 0 and frames beyond the unsigned range its maximum, so the conversion
// can't wrap. Fitting the result to the sample's real length is left to ClampLoopToData.
unsigned int ToLoopFrame(int64_t frame) { return unsigned(std::clamp<int64_t>(frame, 0, UINT_MAX)); }

// Truncated into 16 bits; a full-scale +32768 (or beyond, from float files)
// must not wrap to a negative peak, nor convert out of range.
int16_t ToPeak(float value) {
  // The negated comparison also catches a NaN, for which every comparison is false; it ends up as
  // -32768 instead of reaching the integer conversion. Otherwise the fraction is dropped: 1234.9
  // gives 1234.
  if (!(value > -32768.0f)) {
    return -32768;
  }
  return value < 32767.0f ? int16_t(value) : int16_t(32767);
}

// The lowest and the highest value, eight at a time; a NaN makes the
// answer depend on the order of the comparisons, so a block holding one
// takes the library's sequential one.
std::pair<float, float> BlockExtremes(const float* values, int count) {
  using TFloats = float __attribute__((vector_size(16)));
  using TMasks = int __attribute__((vector_size(16)));
  // At least one value is needed, since the first is read unconditionally. UpdateOverviewRange
  // skips empty blocks before it calls this.
  float low = values[0];
  float high = values[0];
  // Every lane starts from the first value, which is among the answers.
  TFloats low0 = TFloats{} + values[0];
  TFloats low1 = low0;
  TFloats high0 = low0;
  TFloats high1 = low0;
  TMasks nan = {};
  int i = 0;
  // Two vectors of four lanes advance together, each with its own running extremes. Of 19 values
  // the first 16 are handled here and the last 3 one by one below.
  for (; i + 8 <= count; i += 8) {
    TFloats a, b;
    // Copied instead of read through a vector pointer, because a block may start at an address
    // that is not aligned to 16 bytes.
    std::memcpy(&a, values + i, sizeof(TFloats));
    std::memcpy(&b, values + i + 4, sizeof(TFloats));
    low0 = a < low0 ? a : low0;
    low1 = b < low1 ? b : low1;
    high0 = high0 < a ? a : high0;
    high1 = high1 < b ? b : high1;
    // Only a NaN differs from itself. The lanes collect this for the whole block, so the loop
    // needs no branch.
    nan |= (a != a) | (b != b);
  }
  bool unordered = false;
  for (int lane = 0; lane < 4; ++lane) {
    low = std::min({low, low0[lane], low1[lane]});
    high = std::max({high, high0[lane], high1[lane]});
    unordered = unordered || nan[lane] != 0;
  }
  for (; i < count; ++i) {
    low = std::min(low, values[i]);
    high = std::max(high, values[i]);
    unordered = unordered || values[i] != values[i];
  }
  if (unordered) {
    const auto [pLow, pHigh] = std::minmax_element(values, values + count);
    return {*pLow, *pHigh};
  }
  return {low, high};
}

TReadableException BufferOutOfMemory() {
  return TReadableException(TString(u"Out of memory (while allocating a sample buffer)!"));
}

// A buffer for `frames` frames, or an empty one for none; null where the
// frames are too many, the channels not one or two, or memory runs out.
TPtr<TSample::TMasterBuffer> NewMasterBuffer(int64_t frames, int channels, int bitDepth, int sampleRate,
                                             TSample::TMasterBuffer::TContent content) {
  // The limit is tested on the 64 bit count, before the count is narrowed to int for the
  // constructor.
  if (frames > TSample::kMaxFrames || (frames > 0 && (channels < 1 || channels > 2))) {
    return nullptr;
  }
  try {
    TPtr<TSample::TMasterBuffer> pBuffer(
        frames > 0 ? new TSample::TMasterBuffer(int(frames), channels, bitDepth, sampleRate, content)
                   : new TSample::TMasterBuffer());
    // A buffer may also come back without channels instead of throwing; both cases end in the null
    // below. An empty buffer is meant to have none and passes.
    if (frames <= 0 || pBuffer->HasChannels()) {
      return pBuffer;
    }
  } catch (const TOutOfMemoryException&) {
  }
  return nullptr;
}

}  // namespace

// ---- buffers

void TSample::ReplaceBuffer(TBuffer* buffer) {
  if (!buffer->IsAlias()) {
    StopObservingAliasMaster();
  }
  mpBuffer = buffer;
}

void TSample::ResizeOverview(int frames) {
  // One entry more than the whole blocks, for the frames behind the last full one. If the length
  // is an exact multiple of the block size, that last entry covers no frames and stays zero.
  const int entries = frames > 0 ? frames / kOverviewBlockFrames + 1 : 0;
  // A mono sample leaves the second channel's arrays empty, and the overview's writer and reader
  // take an empty array as a missing channel.
  const int channels = frames > 0 ? std::min(mpBuffer->ChannelCount(), 2) : 0;
  for (int channel = 0; channel < 2; ++channel) {
    mOverviewMax[channel].SetSize(channel < channels ? entries : 0);
    mOverviewMin[channel].SetSize(channel < channels ? entries : 0);
    mOverviewMax[channel].Fill(0);
    mOverviewMin[channel].Fill(0);
  }
}

void TSample::EmptyOverview() {
  for (int channel = 0; channel < 2; ++channel) {
    mOverviewMax[channel].Empty();
    mOverviewMin[channel].Empty();
  }
}

// The buffer is asked for zeroed, since nothing writes frames into it here. False means that the
// buffer could not be made or that InstallBuffer ran out of memory for the overview.
bool TSample::CreateSampleData(int frames, int channels, int bitDepth, int sampleRate) {
  TPtr<TMasterBuffer> pBuffer =
      NewMasterBuffer(frames, channels, bitDepth, sampleRate, TMasterBuffer::TContent::kZeroed);
  return pBuffer && InstallBuffer(pBuffer.Get());
}

bool TSample::InstallBuffer(TMasterBuffer* buffer) {
  THoldCommandQueues hold(this);
  // Holds the previous buffer until the method returns, so it outlives the observers' notification
  // about its replacement.
  TPtr<TBuffer> pOldBuffer = mpBuffer;
  ReplaceBuffer(buffer);
  try {
    // This only sizes and zeroes the overview. A caller whose buffer holds sound must call
    // RebuildOverview afterwards, as LoadFromFile does.
    ResizeOverview(buffer->FrameCount());
  } catch (const TOutOfMemoryException&) {
    // Without memory for the overview the sample ends up empty rather than with frames that can't
    // be displayed. Observers are told of the empty buffer, and the new one is dropped.
    ReplaceBuffer(new TMasterBuffer());
    EmptyOverview();
    ResetDisplayAndSelection();
    NotifyBufferChanged();
    return false;
  }
  // Cleared only after the plain buffer is in place: OnIsAliasChanged swaps in an empty buffer if
  // it finds the flag off while the buffer is still an alias, which would lose the new frames.
  mIsAlias = false;
  ClampLoopToData();
  ResetDisplayAndSelection();
  NotifyBufferChanged();
  if (TVelmoraInstrument* pInstrument = Instrument()) {
    pInstrument->ActiveGeneratorTab().SetEnumValue(TVelmoraInstrument::TActiveGenerator::kSamples);
  }
  return true;
}

void TSample::ClearSampleData() {
  if (TInstrumentFileHandler* pHandler = InstrumentFileHandler()) {
    // The handler tracks prehearing and ordinary loading separately, so the instrument this sample
    // belongs to decides which of the two is aborted.
    if (InPrehearInstrument()) {
      if (pHandler->IsPrehearingSample()) {
        pHandler->AbortSamplePrehearing();
      }
    } else if (pHandler->IsLoadingSample()) {
      pHandler->AbortSampleLoading();
    }
  }
  THoldCommandQueues hold(this);
  EnsureTempFileHoldingSong();
  mpSliceMarkers->DeleteAllMarkers(false);
  if (IsSliced()) {
    SetSliced(false);
  }
  // An empty master buffer takes the place of the frames, not null: the other methods use mpBuffer
  // without testing it. For a slice, this also ends the observation of its master.
  ReplaceBuffer(new TMasterBuffer());
  EmptyOverview();
  ResetDisplayAndSelection();
  NotifyBufferChanged();
  ClearFileReference();
  SetSelectedPreset(DefaultPresetName(), UserLibraryName());
  if (TVelmoraInstrument* pInstrument = Instrument()) {
    pInstrument->UpdateActiveGeneratorTab();
  }
}

// ---- files

void TSample::LoadFromFile(const TString& path, bool takeLoop) {
  TPtr<TSampleFileReader> pReader = OpenSampleFile(path);
  const int64_t fileFrames = pReader->NumFrames();
  // The frames are read before the buffer becomes the sample's, so that
  // nobody sees the ones not yet written; frames a short file leaves are
  // cleared instead of being zeroed ahead of the reading.
  TPtr<TMasterBuffer> pBuffer =
      NewMasterBuffer(fileFrames, pReader->NumChannels(), pReader->BitsPerSample(),
                      pReader->SampleRate(), TMasterBuffer::TContent::kUnwritten);
  if (!pBuffer) {
    throw BufferOutOfMemory();
  }
  const int frames = pBuffer->FrameCount();
  float* channels[2] = {nullptr, nullptr};
  const int channelCount = SelectedChannels(*pBuffer, kAllChannels, channels);
  int read = 0;
  std::exception_ptr failure;
  // An exception is kept, not passed on at once, so that the unread rest can be cleared first and
  // the frames read so far still become the sample's. It is rethrown after the buffer is
  // installed, and then loop and overview are not taken from the file.
  try {
    ReadFrames(*pReader, channels, channelCount, 0, frames, read);
  } catch (...) {
    failure = std::current_exception();
  }
  for (int channel = 0; channel < channelCount; ++channel) {
    // The buffer was allocated unwritten, so its tail holds arbitrary values. If 700 of 1000
    // frames were read, the last 300 are cleared in each channel.
    ZeroBytes(channels[channel] + read, size_t(frames - read) * sizeof(float));
  }
  if (!InstallBuffer(pBuffer.Get())) {
    throw BufferOutOfMemory();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
  if (takeLoop) {
    mLoopRelease = false;
    if (pReader->LoopMode() != 0) {
      mLoopMode.SetValue(pReader->LoopMode());
      // Files store the loop's last frame, samples the frame behind it.
      mLoopEnd = ToLoopFrame(pReader->LoopEnd() + 1);
      mLoopStart = ToLoopFrame(pReader->LoopStart());
      ClampLoopToData();
    } else {
      // A file without a loop still sets the markers: they span the whole sample with looping off,
      // replacing those of the previous sound.
      mLoopMode.SetEnumValue(TAudioTypes::TLoopMode::kOff);
      mLoopStart = 0u;
      mLoopEnd = unsigned(FrameCount());
    }
  }
  // Comes last because InstallBuffer left the overview zeroed; this computes the peaks from the
  // frames and tells the overview's observers.
  RebuildOverview();
}

void TSample::InsertFromFile(int position, int channelSelector, const TString& path) {
  TPtr<TSampleFileReader> pReader = OpenSampleFile(path);
  // A sample without data has no buffer to write into, so nothing happens. The file has been
  // opened by then, so an unreadable one is still reported by exception.
  if (!HasSampleData()) {
    return;
  }
  const int64_t fileFrames = pReader->NumFrames();
  float* channels[2] = {nullptr, nullptr};
  const int channelCount = SelectedChannels(*mpBuffer, channelSelector, channels);
  // The caller makes room first; a file that does not fit would write
  // beyond the data.
  const bool fits = position >= 0 && fileFrames >= 0 && int64_t(position) + fileFrames <= FrameCount() &&
                    channels[0] && (channelCount < 2 || channels[1]);
  if (!fits) {
    throw TReadableException(TString(u"The sample has no room for the file's frames."));
  }
  // The frames overwrite those already at the position; nothing is shifted and the length stays.
  // The sum in the test above is 64 bit, so it can't overflow: 200 frames at position 900 of a
  // 1000 frame sample make 1100 and are refused.
  int read = 0;
  ReadFrames(*pReader, channels, channelCount, position, int(fileFrames), read);
  mpBuffer->SetFormatModified(pReader->BitsPerSample(), pReader->SampleRate());
  MarkFileReferenceModified();
  UpdateOverviewRange(position, int(fileFrames));
}

void TSample::SaveToFile(const TString& path, int format, bool withMarkers) {
  SaveRangeToFile(0, FrameCount(), kAllChannels, path, format, withMarkers);
}

void TSample::SaveRangeToFile(int firstFrame, int frameCount, int channelSelector, const TString& path, int format,
                              bool withMarkers) {
  TSampleFileAccess* pAccess = InstalledSampleFileAccess();
  if (!pAccess) {
    throw TReadableException(TString(u"Sample files can't be written: no audio file formats are available."));
  }
  const int frames = FrameCount();
  // The range is cut to the sample before use. For 1000 frames, a request for 500 from 800 on
  // becomes 200, and a start beyond the end gives an empty range.
  const int first = std::clamp(firstFrame, 0, frames);
  const int count = std::clamp(frameCount, 0, frames - first);
  float* channels[2] = {nullptr, nullptr};
  const int channelCount = SelectedChannels(*mpBuffer, channelSelector, channels);
  // The right channel of a mono sample has no frames to write.
  if (count > 0 && std::find(channels, channels + channelCount, nullptr) != channels + channelCount) {
    throw TReadableException(TString(u"The sample has no such channel to save."));
  }
  TSampleFileLayout layout;
  // Any format other than FLAC is written as WAV. The float format is a WAV with 32 bits, whatever
  // bit depth the buffer has.
  layout.mFormat = format == kSampleFileFlac ? kSampleFileFlac : kSampleFileWav;
  layout.mSampleRate = mpBuffer->SampleRate();
  layout.mFloat = format == kSampleFileWavFloat;
  layout.mBitDepth = layout.mFloat ? 32 : mpBuffer->BitDepth();
  layout.mChannels = channelCount;
  if (withMarkers) {
    layout.mLoopMode = mLoopMode;
    // Loop points are made relative to the range, and the end goes back from the frame behind the
    // loop to its last frame, the reverse of LoadFromFile. With a range from 1000 on, a loop from
    // 1200 to 5000 is stored as 200 to 3999.
    layout.mLoopStart = std::max<int64_t>(int64_t(mLoopStart.Value()) - first, 0);
    layout.mLoopEnd = std::max<int64_t>(int64_t(mLoopEnd.Value()) - first - 1, 0);
    // Markers move with the range like the loop; those outside it go.
    for (int i = 0; i < mpSliceMarkers->MarkerCount(); ++i) {
      const int64_t position = int64_t(mpSliceMarkers->Marker(i)->Position()) - first;
      if (position >= 0 && position < count) {
        layout.mSliceMarkers.Append(position);
      }
    }
  }
  TPtr<TSampleFileWriter> pWriter = pAccess->OpenForWriting(path, layout);
  const int block = std::max(pWriter->BlockSize(), 1);
  for (int done = 0; done < count;) {
    const float* sources[2] = {nullptr, nullptr};
    for (int channel = 0; channel < channelCount; ++channel) {
      sources[channel] = channels[channel] ? channels[channel] + first + done : nullptr;
    }
    const int frames = std::min(block, count - done);
    pWriter->WriteFrames(sources, channelCount, frames);
    done += frames;
  }
  pWriter->Close();
}

TStringList TSample::FilePatterns(bool allow32BitFlac) const {
  TStringList patterns;
  patterns.Append(TString(u"*.wav"));
  const int bits = mpBuffer->BitDepth();
  // FLAC is offered only if it can hold the buffer's rate and depth. A 32 bit sample also needs
  // the caller's consent, while up to 24 bits the flag makes no difference.
  if (FlacCanHoldSampleData(mpBuffer->SampleRate(), bits) && (allow32BitFlac || bits <= 24)) {
    patterns.Append(TString(u"*.flac"));
  }
  return patterns;
}

// ---- waveform overview

void TSample::RebuildOverview() {
  ResizeOverview(FrameCount());
  UpdateOverviewRange(0, FrameCount());
}

void TSample::UpdateOverviewRange(int firstFrame, int frameCount) {
  const int frames = FrameCount();
  if (frames <= 0 || firstFrame < 0 || frameCount < 0) {
    return;
  }
  const int firstBlock = firstFrame / kOverviewBlockFrames;
  // The block containing the frame behind the range is redone too. That may be one block more than
  // needed, and the loop bound keeps it inside the overview.
  const int lastBlock = (firstFrame + frameCount) / kOverviewBlockFrames;
  for (int channel = 0; channel < 2; ++channel) {
    const float* pData = static_cast<const TBuffer&>(*mpBuffer).ChannelData(channel);
    TArray<int16_t>& maxima = mOverviewMax[channel];
    TArray<int16_t>& minima = mOverviewMin[channel];
    if (!pData || maxima.IsEmpty()) {
      continue;
    }
    for (int block = firstBlock; block <= lastBlock && block < maxima.Size(); ++block) {
      const int begin = block * kOverviewBlockFrames;
      const int end = std::min(begin + kOverviewBlockFrames, frames);
      if (begin >= end) {
        continue;
      }
      const auto [low, high] = BlockExtremes(pData + begin, end - begin);
      maxima[block] = ToPeak(high);
      minima[block] = ToPeak(low);
    }
  }
  NotifyOverviewChanged(
      TRange<int>{firstBlock * kOverviewBlockFrames, std::min((lastBlock + 1) * kOverviewBlockFrames, frames - 1)});
}

void TSample::ReadDisplayPeaks(int16_t& minimum, int16_t& maximum, int channel, int firstFrame,
                               int frameCount) const {
  minimum = 0;
  maximum = 0;
  if (channel < 0 || channel > 1 || !HasSampleData()) {
    return;
  }
  // Long ranges are answered from the precomputed peaks, so their cost grows with the blocks and
  // not the frames; the result is as coarse as a block. Shorter ranges are scanned frame by frame
  // further down.
  if (frameCount > 511) {
    // A slice reads its master's overview at its own offset.
    const TSample* pSource = this;
    int first = firstFrame;
    if (mpBuffer->IsAlias()) {
      pSource = AliasMaster();
      if (!pSource) {
        return;
      }
      // A slice that starts at the master's frame 10000 and is asked for frame 200 looks up the
      // overview at 10200.
      first += static_cast<const TAliasBuffer&>(*mpBuffer).StartFrame();
    }
    const TArray<int16_t>& maxima = pSource->mOverviewMax[channel];
    const TArray<int16_t>& minima = pSource->mOverviewMin[channel];
    if (maxima.IsEmpty()) {
      return;
    }
    const int block = std::clamp(first / kOverviewBlockFrames, 0, maxima.Size() - 1);
    const int end = std::min(block + (frameCount + kOverviewBlockFrames - 1) / kOverviewBlockFrames, maxima.Size());
    // Starts from a real block instead of the zeros set above; otherwise a range lying wholly
    // above zero would report 0 as its minimum.
    minimum = minima[block];
    maximum = maxima[block];
    for (int i = block; i < end; ++i) {
      minimum = std::min(minimum, minima[i]);
      maximum = std::max(maximum, maxima[i]);
    }
    return;
  }
  const float* pData = mpBuffer->ChannelData(channel);
  if (!pData) {
    return;
  }
  const int last = FrameCount() - 1;
  const int first = std::clamp(firstFrame, 0, last);
  // This is the last frame included, not the one behind it. The range therefore holds at least one
  // frame even for a count of zero, as the dereferenced results require.
  const int end = std::min(first + std::max(frameCount, 0), last);
  const auto [low, high] = std::minmax_element(pData + first, pData + end + 1);
  minimum = ToPeak(*low);
  maximum = ToPeak(*high);
}

void TSample::NotifyBufferChanged() {
  // The event is built only if someone listens. Slices are among the listeners:
  // OnMasterBufferChanged moves them to the master's new buffer.
  if (!mBufferChanged.HasObservers()) {
    return;
  }
  TPtr<TSampleBufferChangedObservable> pEvent(new TSampleBufferChangedObservable(mpBuffer.Get(), this));
  pEvent->FireAfter(mBufferChanged);
}

void TSample::NotifyOverviewChanged(const TRange<int>& frames) {
  if (!mOverviewChanged.HasObservers()) {
    return;
  }
  TPtr<TOverviewBufferChangedObservable> pEvent(new TOverviewBufferChangedObservable(frames, this));
  pEvent->FireAfter(mOverviewChanged);
}

// ---- zero crossings

int TSample::SnapToZeroCrossing(int position, int distance, int direction) const {
  // Direction 0 searches both ways and 2 only forward; any other value returns the position
  // unchanged. So does a search that finds no crossing within the distance.
  if (direction != 0 && direction != 2) {
    return position;
  }
  const int frames = FrameCount();
  const int channel = mSelectedChannel.EnumValue() == TAudioTypes::kChannelRight ? 1 : 0;
  const float* pData = mpBuffer->ChannelData(channel);
  if (!pData) {
    pData = mpBuffer->ChannelData(0);
  }
  if (!pData || frames < 2) {
    return position;
  }
  // The start stays at least one frame before the last, because the crossing test also reads the
  // next frame.
  const int windowStart = std::min(std::max(position - distance, 0), frames - 2);
  const int windowEnd = std::min(std::max(position + distance, 0), frames - 1);
  auto crosses = [pData](int i) {
    return pData[i] == 0.0f || (pData[i] < 0.0f && pData[i + 1] > 0.0f) || (pData[i] > 0.0f && pData[i + 1] < 0.0f);
  };
  int backward = -1;
  if (direction == 0) {
    for (int i = std::min(position, frames - 2); i > 0 && i > windowStart; --i) {
      if (crosses(i)) {
        // The result is the frame after the one that tested true, in both directions: for a sign
        // change between frames 95 and 96 it is 96.
        backward = i + 1;
        break;
      }
    }
  }
  int forward = -1;
  if (position < frames - 3) {
    for (int i = std::max(position, 0); i < windowEnd && i + 1 < frames - 3; ++i) {
      if (crosses(i)) {
        forward = i + 1;
        break;
      }
    }
  }
  // The nearer crossing wins, and a tie goes forward. From position 100, results 96 and 103 are 4
  // and 3 frames away, so 103 is returned.
  if (backward != -1 && forward != -1) {
    return position - backward < forward - position ? backward : forward;
  }
  if (forward != -1) {
    return forward;
  }
  return backward != -1 ? backward : position;
}

// ---- plain and slice samples

TSample* TSample::AliasMaster() const {
  const TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  // The generator's first sample is the master of all its slices, so it has none itself and gets
  // null, as does a sample outside a generator.
  if (!pGenerator || pGenerator->SampleCount() == 0 || pGenerator->Sample(0) == this) {
    return nullptr;
  }
  return pGenerator->Sample(0);
}

TPtr<TSampleSliceMarker> TSample::AliasEndMarkerFor(TSample& master) const {
  const TSampleSliceMarkerList& markers = master.SliceMarkers();
  // Slice n starts at marker n - 1 and so ends at marker n. The last slice, or each slice while
  // single slice triggering is off, runs to the master's end, marked by a fresh marker that is not
  // in the master's list.
  if (master.mSingleSliceTriggerEnabled && mSampleIndex < markers.MarkerCount()) {
    return markers.Marker(mSampleIndex);
  }
  return new TSampleSliceMarker(unsigned(master.FrameCount()));
}

void TSample::ObserveAliasEndMarker(TSampleSliceMarker* marker) {
  // Renewing a buffer often passes the same end marker again; returning here keeps it from being
  // observed twice. Null ends the observation.
  if (marker == mpObservedEndMarker.Get()) {
    return;
  }
  if (mpObservedEndMarker) {
    mpObservedEndMarker->SamplePosition().RemoveObserver(this, &TSample::OnSliceMarkerMoved);
  }
  mpObservedEndMarker = marker;
  if (marker) {
    marker->SamplePosition().AddObserver(this, &TSample::OnSliceMarkerMoved, kDeliverDirect);
  }
}

bool TSample::MakeAliasBuffer() {
  TSample* pMaster = AliasMaster();
  const int index = mSampleIndex;
  // A slice plays from the master's marker index - 1: without it there is
  // no range, and the sample stays a plain empty one.
  if (!pMaster || index < 1 || index - 1 >= pMaster->SliceMarkers().MarkerCount()) {
    return false;
  }
  TSampleSliceMarker* pStart = pMaster->SliceMarkers().Marker(index - 1);
  TPtr<TSampleSliceMarker> pEnd = AliasEndMarkerFor(*pMaster);
  // Expects a sample that isn't yet an alias, as OnIsAliasChanged ensures. ReplaceBuffer keeps
  // existing observers when an alias comes in, so a second run would add those below again.
  ReplaceBuffer(new TAliasBuffer(pMaster->mpBuffer.Get(), pStart, pEnd.Get()));
  ResetDisplayAndSelection();
  NotifyBufferChanged();
  mAliasMaster = pMaster;
  mpObservedStartMarker = pStart;
  pStart->SamplePosition().AddObserver(this, &TSample::OnSliceMarkerMoved, kDeliverDirect);
  ObserveAliasEndMarker(pEnd.Get());
  pMaster->mSingleSliceTriggerEnabled.AddObserver(this, &TSample::OnSingleSliceTriggerChanged, kDeliverDirect);
  pMaster->SliceMarkers().AddedObservable().AddObserver(this, &TSample::OnSliceListChanged, kDeliverDirect);
  pMaster->SliceMarkers().RemovedObservable().AddObserver(this, &TSample::OnSliceListChanged, kDeliverDirect);
  pMaster->SliceMarkers().SwappedObservable().AddObserver(this, &TSample::OnSliceListChanged, kDeliverDirect);
  pMaster->mBufferChanged.AddObserver(this, &TSample::OnMasterBufferChanged, kDeliverDirect);
  pMaster->mName.AddObserver(this, &TSample::OnMasterNameChanged, kDeliverDirect);
  return true;
}

void TSample::StopObservingAliasMaster() {
  // Each observer added by MakeAliasBuffer is removed here, so a new one there needs its
  // counterpart. Works also if nothing is observed, which ReplaceBuffer relies on when one plain
  // buffer follows another.
  if (mpObservedStartMarker) {
    mpObservedStartMarker->SamplePosition().RemoveObserver(this, &TSample::OnSliceMarkerMoved);
    mpObservedStartMarker.Reset();
  }
  ObserveAliasEndMarker(nullptr);
  if (TSample* pMaster = mAliasMaster.Get()) {
    pMaster->mSingleSliceTriggerEnabled.RemoveObserver(this, &TSample::OnSingleSliceTriggerChanged);
    pMaster->SliceMarkers().AddedObservable().RemoveObserver(this, &TSample::OnSliceListChanged);
    pMaster->SliceMarkers().RemovedObservable().RemoveObserver(this, &TSample::OnSliceListChanged);
    pMaster->SliceMarkers().SwappedObservable().RemoveObserver(this, &TSample::OnSliceListChanged);
    pMaster->mBufferChanged.RemoveObserver(this, &TSample::OnMasterBufferChanged);
    pMaster->mName.RemoveObserver(this, &TSample::OnMasterNameChanged);
  }
  mAliasMaster = nullptr;
}

void TSample::OnIsAliasChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The buffer's own kind is compared with the flag, so a change that the buffer already reflects
  // does nothing.
  if (mIsAlias && !mpBuffer->IsAlias()) {
    MakeAliasBuffer();
  } else if (!mIsAlias && mpBuffer->IsAlias()) {
    ReplaceBuffer(new TMasterBuffer());
    EmptyOverview();
    ResetDisplayAndSelection();
    NotifyBufferChanged();
  }
}

void TSample::OnSliceMarkerMoved(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  if (!mpBuffer->IsAlias()) {
    ClampDisplayAndSelection();
    ClampLoopToData();
    return;
  }
  // The player keeps reading the buffer it holds: the moved range comes
  // as a new buffer rather than under its reads.
  const auto& alias = static_cast<const TAliasBuffer&>(*mpBuffer);
  // The markers stay the same objects and only their positions differ. The -1 leaves the display
  // length to be clamped instead of following the new length.
  RenewAliasBuffer(alias.Master(), alias.EndMarker(), -1);
}

void TSample::OnSingleSliceTriggerChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && Instrument()) {
    UpdateAliasEndMarker();
  }
}

void TSample::OnSliceListChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !Instrument()) {
    return;
  }
  const auto* pEvent = dynamic_cast<const TDocumentListNodeEvent*>(sender);
  // The marker at the sample's own index is the slice's end, so changes at other indices are
  // passed over.
  if (pEvent && pEvent->Index() == mSampleIndex) {
    UpdateAliasEndMarker();
  }
}

void TSample::OnMasterBufferChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && Instrument()) {
    UpdateAliasMaster();
  }
}

void TSample::OnMasterNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && Instrument()) {
    UpdateSliceName();
  }
}

void TSample::UpdateAliasEndMarker() {
  TSample* pMaster = mAliasMaster.Get();
  if (!pMaster || !mpBuffer->IsAlias()) {
    return;
  }
  const auto& alias = static_cast<const TAliasBuffer&>(*mpBuffer);
  // The current length goes along so that a display showing the entire slice still does so after
  // the end has moved.
  RenewAliasBuffer(alias.Master(), AliasEndMarkerFor(*pMaster), FrameCount());
}

void TSample::UpdateAliasMaster() {
  TSample* pMaster = mAliasMaster.Get();
  if (!pMaster || !mpBuffer->IsAlias()) {
    return;
  }
  TPtr<TSampleSliceMarker> pEnd = static_cast<const TAliasBuffer&>(*mpBuffer).EndMarker();
  // An end at the master's length was a marker of its own, fixed at the old length, so it is made
  // anew. With three markers this concerns slice 3; slices 1 and 2 keep their list markers while
  // single slice triggering is on.
  if (mSampleIndex >= pMaster->SliceMarkers().MarkerCount() || !pMaster->mSingleSliceTriggerEnabled) {
    pEnd = new TSampleSliceMarker(unsigned(pMaster->FrameCount()));
  }
  RenewAliasBuffer(pMaster->mpBuffer.Get(), pEnd, -1);
}

void TSample::RenewAliasBuffer(TBuffer* master, TPtr<TSampleSliceMarker> endMarker, int oldFrames) {
  // Built before ReplaceBuffer runs, since the start marker is read from the buffer about to be
  // replaced.
  const TPtr<TBuffer> pNew(
      new TAliasBuffer(master, static_cast<const TAliasBuffer&>(*mpBuffer).StartMarker(), endMarker.Get()));
  ObserveAliasEndMarker(endMarker.Get());
  ReplaceBuffer(pNew.Get());
  // A display that spanned all of the old frames is stretched or shrunk to all of the new ones; a
  // zoomed one is only clamped. With an old length of 500, a display of 500 follows and one of 200
  // stays if it fits.
  if (oldFrames >= 0 && mDisplayLength == oldFrames) {
    SetDisplayLength(FrameCount());
  }
  ClampDisplayAndSelection();
  ClampLoopToData();
  NotifyBufferChanged();
}

}  // namespace velmora
