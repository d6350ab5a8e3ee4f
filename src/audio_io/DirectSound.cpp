/*
 * Plays the current audio player through an ALSA PCM as 16-bit stereo and can feed it one captured
 * stereo pair. OpenDevice opens and configures the streams, sizes the buffers and starts a thread.
 * That thread polls how much of the write-ahead has been played and renders a chunk once enough is
 * missing. The queue length ALSA reports is mapped onto a looping buffer with a write offset, so
 * the room follows from two positions. The thread and the control methods share the streams, sizes
 * and offset without a lock, so a running driver is stopped before they change; after an xrun the
 * thread resets them itself.
 */
#include "audio_io/DirectSound.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "audio_io/AudioIO.h"
#include "audio_io/SampleConversion.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"

namespace velmora {

namespace {

constexpr char kAlsaTopic[] = "ALSA";
// Two channels of two bytes each. Offsets, queue sizes and the write-ahead are in bytes, while the
// stream calls count frames.
constexpr int32_t kBytesPerFrame = 4;
constexpr int32_t kAlsaSmallestBlock = 512;
// Length of the float and 16-bit work buffers. The largest chunk fits: 500 ms at 48000 Hz give a
// block size of 24064, rendered as 6016 frames, against 24000 frames of room.
constexpr float kFloatBufferMs = 500.0f;
constexpr int32_t kFallbackRates[] = {48000, 44100, 22050, 11025};

// To the nearest integer, halves away from zero.
int32_t RoundHalfAway(double value) { return int32_t(std::lround(value)); }

// -EPIPE is an underrun or overrun, -ESTRPIPE a suspended stream. Neither stream state goes on by
// itself, so callers recover on these two and merely give up the current pass on other errors.
bool IsAlsaXrun(int64_t error) { return error == -EPIPE || error == -ESTRPIPE; }

void ShowAlsaDeviceError(const char16_t* pattern, const TString& device) {
  ShowMessage(TString::Format(TString(pattern), device), kErrorMessage);
}

// "Output Buffer Format: ..." or "Input Buffer Format: ...".
void LogBufferFormat(const char* side, int32_t bytes, int32_t rate) {
  TLog::Log(kAlsaTopic,
            "%s Buffer Format: BufferSize=%d, FormatTag=%d, Channels=%d, SamplesPerSec=%d, BitsPerSample=%d, "
            "BlockAlign=%d",
            side, bytes, 1, 2, rate, 16, kBytesPerFrame);
}

}  // namespace

TDirectSound::TDirectSound(TAlsaPcmSystem* pcm) : mpPcm(pcm) {}

TDirectSound::~TDirectSound() {
  Close();
  // Close does nothing for a driver that never opened, but a failed
  // opening may have left streams behind.
  CloseDevice();
}

// ---- arithmetic

int32_t TDirectSound::BlockSizeFor(int32_t rate, float bufferLengthMs) {
  const int32_t frames = RoundHalfAway(double(rate) * 0.001 * double(bufferLengthMs));
  // Adding half a step before the truncating division rounds to the nearest multiple of 256: 100
  // ms at 48000 Hz are 4800 frames, (4800 + 128) / 256 gives 19, so 4864. 5 ms are 240 frames,
  // which round to 256 and are then raised to 512.
  const int32_t rounded = (frames >= 0 ? frames + 128 : frames - 128) / 256 * 256;
  return rounded < kAlsaSmallestBlock ? kAlsaSmallestBlock : rounded;
}

int32_t TDirectSound::WriteAheadFor(int32_t rate, float bufferLengthMs) {
  // 100 ms at 48000 Hz become 142 ms, 6816 frames or 27264 bytes.
  return kBytesPerFrame * RoundHalfAway(double(rate) * 0.001 * double(bufferLengthMs + kExtraLatencyMs));
}

int32_t TDirectSound::WritableBytes(int32_t writeOffset, int32_t playPosition, int32_t bufferBytes,
                                    int32_t writeAhead) {
  // Both branches give the write-ahead less the bytes still queued. With a write-ahead of 27264,
  // writing at 10000 and playing at 4000 leaves 21264. When the write offset has wrapped, as with
  // 2000 against a play position of 94000 in 96000 bytes, 4000 are queued and 23264 remain. Equal
  // offsets count as a full buffer.
  const int32_t bytes = writeOffset > playPosition ? playPosition - writeOffset + writeAhead
                                                   : playPosition - bufferBytes - writeOffset + writeAhead;
  return bytes < 0 ? 0 : bytes;
}

// The order of the fallback rates decides, not closeness: 192000 on a device for 8000 to 96000
// gives 48000. A bound of 0 means unknown and keeps the request.
int32_t TDirectSound::ChooseSampleRate(int32_t requested, int32_t smallest, int32_t largest) {
  auto inside = [&](int32_t rate) { return largest >= rate && smallest <= rate; };
  if (smallest == 0 || largest == 0 || inside(requested)) {
    return requested;
  }
  for (int32_t rate : kFallbackRates) {
    if (inside(rate)) {
      return rate;
    }
  }
  return requested;
}

// Until a device has been opened the bounds are the member defaults, 11025 and 96000, so 192000 is
// refused then. CreateObjects replaces them, with zeros when the device gives no range.
bool TDirectSound::CanUseSampleRate(int32_t rate) {
  return !(mSmallestRate != 0 && mLargestRate != 0 && (rate > mLargestRate || rate < mSmallestRate));
}

// ---- devices

void TDirectSound::EnumerateDevices() {
  // The shown names and the PCM names are parallel lists: one index picks from both, so each
  // append or insert is made to the two alike.
  auto fill = [this](bool capture, TStringList& names, TStringList& pcms) {
    names.ReleaseAll();
    pcms.ReleaseAll();
    const TAlsaPcmDeviceList devices = Pcm().Devices(capture);
    for (const TAlsaPcmDevice& device : devices) {
      names.Append(device.mDescription.IsEmpty() ? device.mName
                                                 : device.mDescription + TString(u" (") + device.mName + TString(u")"));
      pcms.Append(device.mName);
    }
    if (!devices.IsEmpty()) {
      names.Insert(TString(u"default"), 0);
      pcms.Insert(TString(u"default"), 0);
    }
  };
  fill(true, mInputDeviceNames, mInputPcmNames);
  fill(false, mOutputDeviceNames, mOutputPcmNames);
  // The placeholder still maps to the PCM "default", so opening entry 0 has a name to try. The
  // input lists stay empty in that case.
  if (mOutputDeviceNames.IsEmpty()) {
    mOutputDeviceNames.Append(ExpandProductMacros(TString(u"No ALSA device found")));
    mOutputPcmNames.Append(TString(u"default"));
  }
}

// ---- opening and closing

void TDirectSound::UpdateBlockSize() {
  const int32_t frames = BlockSizeFor(mSampleRate, mBufferLength);
  if (frames != mBlockSize) {
    TLog::Log(kAlsaTopic, "Using MaxProcessingBlockSize: %d", frames);
    mBlockSize = frames;
    if (TAudioPlayer* player = CurrentPlayer()) {
      player->SetBlockSize(frames);
    }
  }
  // Recomputed even when the block size stays, since it follows the exact length: at 48000 Hz, 100
  // and 101 ms both give 4864 frames, but 27264 and 27456 bytes of write-ahead.
  mWriteAhead = WriteAheadFor(mSampleRate, mBufferLength);
}

void TDirectSound::SetBufferLength(float milliseconds) {
  // Written as a negated comparison so that a NaN also becomes the smallest length.
  if (!(milliseconds >= kSmallestBufferLength)) {
    milliseconds = kSmallestBufferLength;
  } else if (milliseconds > kLargestBufferLength) {
    milliseconds = kLargestBufferLength;
  }
  mBufferLength = milliseconds;
  // The thread reads the block size and write-ahead while it polls, so it is stopped before they
  // change.
  if (IsRunning()) {
    Stop();
    UpdateBlockSize();
    Start();
  } else {
    UpdateBlockSize();
  }
}

int32_t TDirectSound::OpenDevice(int32_t sampleRate) {
  mOpen = false;
  mRunning = false;
  mSampleRate = sampleRate;
  TLog::Log(kAlsaTopic, "Initializing...");
  // An index of -1 or one past the list means no input; the names kept here serve the log and the
  // error messages.
  const bool withInput = mInputDeviceIndex >= 0 && mInputDeviceIndex < mInputDeviceNames.Count();
  mOpenInputName = withInput ? mInputDeviceNames[mInputDeviceIndex] : TString();
  mOpenOutputName = mOutputDeviceIndex >= 0 && mOutputDeviceIndex < mOutputDeviceNames.Count()
                        ? mOutputDeviceNames[mOutputDeviceIndex]
                        : TString();

  // On each failure below, CloseDevice runs before the message is shown, so streams already opened
  // are released. The step's non-zero code goes back to the caller.
  int32_t result = CreateObjects();
  if (result != 0) {
    TLog::Log(kAlsaTopic, "CreateObjects ... FAILED");
    CloseDevice();
    ShowAlsaDeviceError(
        u"Failed to initialize the audio device '%s'. Audio is disabled. Please try to choose a "
        u"different device or samplerate.",
        mOpenOutputName);
    return result;
  }
  TLog::Log(kAlsaTopic, "CreateObjects ... OK");
  result = CreateBuffers();
  if (result != 0) {
    TLog::Log(kAlsaTopic, "CreateBuffer ... FAILED");
    CloseDevice();
    ShowAlsaDeviceError(
        u"Failed to initialize audio buffers for device '%s'. Audio is disabled. Please try to choose "
        u"a different device or samplerate.",
        mOpenOutputName);
    return result;
  }
  TLog::Log(kAlsaTopic, "CreateBuffer ... OK");
  if (TAudioPlayer* player = CurrentPlayer()) {
    player->SetNumInputs(NumInputPairs());
    player->SetNumOutputs(1);
  }
  // Start refuses a driver that is not marked open, so the flag is set before it.
  mOpen = true;
  SetBufferLengthNotified(mBufferLength);
  result = Start();
  if (result == 0) {
    TLog::Log(kAlsaTopic, "Up and running");
    return 0;
  }
  CloseDevice();
  ShowAlsaDeviceError(
      u"Failed to start the audio device '%s'. Audio is disabled. Please try to choose a different "
      u"device or samplerate.",
      mOpenOutputName);
  return result;
}

// 0, or 3 when the output fails, 2 when the capture fails.
int32_t TDirectSound::CreateObjects() {
  const TString outputPcm = mOutputDeviceIndex >= 0 && mOutputDeviceIndex < mOutputPcmNames.Count()
                                ? mOutputPcmNames[mOutputDeviceIndex]
                                : TString(u"default");
  int error = 0;
  mpOutput = Pcm().Open(outputPcm, false, error);
  if (!mpOutput) {
    TLog::Log(kAlsaTopic, "snd_pcm_open failed with the error:%d", error);
    return 3;
  }
  if (!mpOutput->RateRange(mSmallestRate, mLargestRate)) {
    mSmallestRate = 0;
    mLargestRate = 0;
  }
  mSampleRate = ChooseSampleRate(mSampleRate, mSmallestRate, mLargestRate);
  TLog::Log(kAlsaTopic, "Using SampleRate %d", mSampleRate);
  if (mInputDeviceIndex >= 0 && mInputDeviceIndex < mInputPcmNames.Count()) {
    mpCapture = Pcm().Open(mInputPcmNames[mInputDeviceIndex], true, error);
    if (!mpCapture) {
      TLog::Log(kAlsaTopic, "snd_pcm_open (capture) failed with the error:%d", error);
      return 2;
    }
  }
  return 0;
}

// 0, or 3 when the output fails, 2 when the capture fails.
int32_t TDirectSound::CreateBuffers() {
  // Half a second of 16-bit stereo; the PCM may choose another size.
  mOutputBufferBytes = mSampleRate * 2000 / 1000;
  // Brings the size up to whole frames: 11025 Hz give 22050 bytes, which become 22052.
  while (mOutputBufferBytes % kBytesPerFrame != 0) {
    ++mOutputBufferBytes;
  }
  int32_t rate = mSampleRate;
  int32_t bufferFrames = mOutputBufferBytes / kBytesPerFrame;
  // The block size is later spent as a number of bytes per chunk, so a quarter of it is the chunk
  // in frames: 4864 gives 1216.
  const int32_t chunkFrames = BlockSizeFor(mSampleRate, mBufferLength) / kBytesPerFrame;
  int error = mpOutput->Configure(rate, bufferFrames, chunkFrames);
  if (error < 0) {
    TLog::Log(kAlsaTopic, "snd_pcm_hw_params failed with the error:%d", error);
    return 3;
  }
  TLog::Log(kAlsaTopic,
            "Primary Buffer Format: FormatTag=%d, Channels=%d, SamplesPerSec=%d, BitsPerSample=%d, "
            "BlockAlign=%d",
            1, 2, rate, 16, kBytesPerFrame);
  // The rate and size as Configure left them are taken over before anything else is derived from
  // them; the write-ahead, the offsets and the work buffers depend on both.
  mSampleRate = rate;
  mOutputBufferBytes = bufferFrames * kBytesPerFrame;
  LogBufferFormat("Output", mOutputBufferBytes, rate);
  if (TAudioPlayer* player = CurrentPlayer()) {
    player->SetSampleRate(mSampleRate);
  }
  UpdateBlockSize();
  // UpdateBlockSize tells the player only of a change, so a player that came since would miss an
  // unchanged size.
  if (TAudioPlayer* player = CurrentPlayer()) {
    player->SetBlockSize(mBlockSize);
  }
  mWriteOffset = 0;

  const int32_t frames = RoundHalfAway(double(mSampleRate) * 0.001 * double(kFloatBufferMs));
  mBuffers.SetOutputs(1, frames);
  mOutputSamples.SetSize(2 * frames);
  if (!mpCapture) {
    mBuffers.SetInputs(0, 0);
    mInputSamples.SetSize(0);
  } else {
    int32_t captureRate = mSampleRate;
    int32_t captureFrames = bufferFrames;
    error = mpCapture->Configure(captureRate, captureFrames, chunkFrames);
    if (error < 0) {
      TLog::Log(kAlsaTopic, "snd_pcm_hw_params (capture) failed with the error:%d", error);
      return 2;
    }
    LogBufferFormat("Input", captureFrames * kBytesPerFrame, captureRate);
    mBuffers.SetInputs(1, frames);
    mInputSamples.SetSize(2 * frames);
  }
  return 0;
}

void TDirectSound::CloseDevice() {
  // The thread uses both streams, so it is stopped before they are released.
  Stop();
  if (mpOutput) {
    TLog::Log(kAlsaTopic, "Releasing %s...", mOpenOutputName.CString());
    mpOutput.reset();
  }
  if (mpCapture) {
    TLog::Log(kAlsaTopic, "Releasing %s...", mOpenInputName.CString());
    mpCapture.reset();
  }
  mOpen = false;
}

// ---- running

bool TDirectSound::ClearAndPosition() {
  mBuffers.Clear();
  std::memset(mOutputSamples.Data(), 0, sizeof(int16_t) * size_t(mOutputSamples.Size()));
  // The play position starts at 0 and the writing at the write-ahead, which
  // is queued as silence (at most a buffer of it).
  int32_t frames = mWriteAhead / kBytesPerFrame;
  // The write-ahead can exceed the buffer: 500 ms at 48000 Hz ask for 104064 bytes, while half a
  // second holds 96000.
  if (frames * kBytesPerFrame > mOutputBufferBytes) {
    frames = mOutputBufferBytes / kBytesPerFrame;
  }
  // The silence goes in between Prepare and Start, so the output has something to play when it
  // begins and the thread has time to render the first chunk.
  int error = mpOutput->Prepare();
  int64_t queued = 0;
  while (error >= 0 && queued < frames) {
    int64_t part = frames - queued;
    if (part > mOutputSamples.Size() / 2) {
      part = mOutputSamples.Size() / 2;
    }
    const int64_t written = mpOutput->Write(mOutputSamples.Data(), part);
    if (written < 0) {
      // -EAGAIN says that no more fits for now. That is no failure: the stream starts with what
      // has been queued.
      error = written == -EAGAIN ? 0 : int(written);
      break;
    }
    queued += written;
  }
  // A completely filled buffer wraps to offset 0.
  mWriteOffset = int32_t(queued * kBytesPerFrame % mOutputBufferBytes);
  mReportPositionErrors = true;
  if (error >= 0) {
    error = mpOutput->Start();
  }
  if (error < 0) {
    TLog::Log(kAlsaTopic, "snd_pcm_start failed with the error:%d", error);
    return false;
  }
  // A capture that does not start is only logged; the output goes on, and ProcessChunk puts
  // silence in place of input it cannot read.
  if (mpCapture && (mpCapture->Prepare() < 0 || mpCapture->Start() < 0)) {
    TLog::Log(kAlsaTopic, "snd_pcm_start (capture) failed");
  }
  return true;
}

int32_t TDirectSound::Start() {
  if (!mOpen || mRunning || !mpOutput) {
    mOpen = false;
    mRunning = false;
    return 1;
  }
  TAudioIO* audio = TAudioIO::Instance();
  mDither = audio ? audio->mMasterSignalDithering.Value() : true;
  // The streams run before the thread looks at them.
  if (!ClearAndPosition()) {
    return 1;
  }
  mRunning = true;
  if (!mThread.Start(&ThreadMain, this)) {
    mRunning = false;
    // Without the thread nothing would refill the output, so it is halted again.
    mpOutput->Drop();
    return 1;
  }
  return 0;
}

void TDirectSound::Stop() {
  // The signal cuts short the thread's wait. The streams are dropped after the thread was told to
  // end, so that it does not take the drop for an error. With no thread running this just clears
  // the flag, so repeated calls do no harm.
  if (mThread.KeepRunning()) {
    TLog::Log(kAlsaTopic, "Stop Polling...");
    mThread.Stop([this] { mWakeEvent.Signal(); }, kAlsaTopic, "Timeout while waiting for ALSA to shut down!!");
    if (mpOutput) {
      mpOutput->Drop();
    }
    if (mpCapture) {
      mpCapture->Drop();
    }
  }
  mRunning = false;
}

uint32_t TDirectSound::ThreadMain(void* data) {
  static_cast<TDirectSound*>(data)->Run();
  return 0;
}

void TDirectSound::Run() {
  mThreadActive = true;
  while (mThread.KeepRunning()) {
    // The block size, counted in frames, stands for bytes here: each chunk
    // is a quarter block of frames.
    if (Writable() < mBlockSize) {
      // Writable also gives 0 after an error, so a failing device leads to this wait and not to a
      // busy loop.
      mWakeEvent.Wait(1);
    } else {
      ProcessChunk(mBlockSize);
    }
  }
  mThreadActive = false;
}

int32_t TDirectSound::Writable() {
  const int64_t queued = mpOutput->Queued();
  if (queued < 0) {
    if (IsAlsaXrun(queued)) {
      Restore(int(queued));
    } else if (mReportPositionErrors) {
      // Logged once, as the thread polls constantly; ClearAndPosition arms the report again.
      mReportPositionErrors = false;
      TLog::Log(kAlsaTopic, "snd_pcm_delay failed with the error:%d", int(queued));
    }
    return 0;
  }
  const int64_t queuedBytes = queued * kBytesPerFrame;
  // WritableBytes would take the equal offsets of an empty queue for a full buffer, so this case
  // is answered before it.
  if (queuedBytes == 0) {
    // Played up to the write position: all of the write-ahead is missing.
    return mWriteAhead;
  }
  if (queuedBytes >= mOutputBufferBytes) {
    return 0;
  }
  // Adding the buffer size keeps the sum positive: a write offset of 2000 with 4000 bytes queued
  // in 96000 gives a play position of 94000.
  const int32_t play = int32_t((mWriteOffset - queuedBytes + mOutputBufferBytes) % mOutputBufferBytes);
  return WritableBytes(mWriteOffset, play, mOutputBufferBytes, mWriteAhead);
}

bool TDirectSound::Restore(int error) {
  TLog::Log(kAlsaTopic, "Restoring buffers...");
  const int recovered = mpOutput->Recover(error);
  if (recovered < 0) {
    TLog::Log(kAlsaTopic, "Restore buffers failed with the error:%d", recovered);
    return false;
  }
  // Dropped here because ClearAndPosition prepares and starts the capture again together with the
  // output, which discards input from before the xrun.
  if (mpCapture) {
    mpCapture->Drop();
  }
  if (!ClearAndPosition()) {
    return false;
  }
  TLog::Log(kAlsaTopic, "Restore buffers succeeded");
  ++mRecoveredXruns;
  return true;
}

void TDirectSound::ProcessChunk(int32_t bytes) {
  int64_t frames = bytes / kBytesPerFrame;
  // The chunk is cut to the room in the stream and to the work buffers, so it may be shorter than
  // asked.
  const int64_t room = mpOutput->Available();
  if (room < 0) {
    if (IsAlsaXrun(room)) {
      Restore(int(room));
    }
    return;
  }
  if (frames > room) {
    frames = room;
  }
  if (frames > mBuffers.OutputFrames()) {
    frames = mBuffers.OutputFrames();
  }
  if (frames <= 0) {
    return;
  }
  if (mpCapture) {
    int64_t read = mpCapture->Read(mInputSamples.Data(), frames);
    // A capture xrun restarts the capture alone; the output keeps playing and this chunk gets
    // silent input.
    if (read < 0) {
      if (IsAlsaXrun(read)) {
        mpCapture->Recover(int(read));
        mpCapture->Start();
      }
      read = 0;
    }
    // Samples are interleaved, so frame `read` begins at sample 2 * read. A short read is filled
    // up with zeros, or old input would be heard again.
    std::memset(mInputSamples.Data() + 2 * read, 0, sizeof(int16_t) * size_t(2 * (frames - read)));
    ConvertInt16StereoToFloat(mInputSamples.Data(), mBuffers.FirstInput(0), mBuffers.FirstInput(1), int(frames));
  }
  ProcessPendingCommands();
  if (TAudioPlayer* player = CurrentPlayer()) {
    player->Process(mBuffers.InputsLeft(), mBuffers.InputsRight(), mBuffers.OutputsLeft(), mBuffers.OutputsRight(),
                    int32_t(frames), nullptr);
  }
  ConvertFloatToInt16Stereo(mBuffers.OutputsLeft().mpChannels[0], mBuffers.OutputsRight().mpChannels[0],
                            mOutputSamples.Data(), int(frames), mDither);
  const int64_t written = mpOutput->Write(mOutputSamples.Data(), frames);
  if (written < 0) {
    if (IsAlsaXrun(written)) {
      Restore(int(written));
    }
    return;
  }
  // Advances by what the stream took, which may be less than the chunk, so the offset stays in
  // step with the queue. After an xrun this is skipped, as ClearAndPosition has set the offset
  // anew.
  mWriteOffset = int32_t((mWriteOffset + written * kBytesPerFrame) % mOutputBufferBytes);
  ++mRenderedChunks;
}

}  // namespace velmora
