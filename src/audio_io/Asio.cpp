/*
 * Presents the installed ASIO drivers as one audio architecture whose devices can be listed,
 * queried and switched to, though every attempt to open one ends in a reported failure. Calls go
 * through the driver list in mpDrivers, while pair names and latencies come from mState, which
 * StartDriver is handed to fill. SwitchDevice closes the current device before it tries the new
 * one, and CloseDevice runs Stop before it releases the driver. An exception thrown by a driver
 * call is logged here and does not reach the caller.
 */
#include "audio_io/Asio.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "audio_io/AudioIO.h"
#include "audio_io/DirectSound.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

constexpr char kAsioTopic[] = "ASIO";
constexpr float kAsioStopWaitMs = 2000.0f;
constexpr size_t kDriverNameLength = 1024;

TString AsioText(const std::string& text) {
  TString result;
  result.FromMultiByte(text.c_str());
  return result;
}

TString AsioNumber(int32_t value) {
  // The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes hold any
  // int32_t.
  char text[16];
  snprintf(text, sizeof(text), "%d", value);
  return TString(text);
}

// The text without the last occurrence of `suffix` at its end.
TString WithoutSuffix(const TString& text, const TString& suffix) {
  // Only the lengths are used, so the caller must first check with EndsWith that the suffix is
  // really there.
  return text.SubString(0, text.Length() - suffix.Length());
}

}  // namespace

// The object owns the list it is given and deletes it with itself. mpDrivers is set in either
// case, so the other methods use it without a null check.
TAsio::TAsio(TAsioDriverList* drivers) : mpDrivers(drivers ? drivers : new TAsioDriverList()) {}

TAsio::~TAsio() { Close(); }

float TAsio::FramesToMs(int32_t frames) const {
  // The rate test guards the division. 480 frames at 48000 Hz give 10 ms.
  return IsOpen() && mSampleRate > 0 ? float(frames) * 1000.0f / float(mSampleRate) : 0.0f;
}

int32_t TAsio::EnumerateDrivers() {
  mInputDeviceNames.ReleaseAll();
  mOutputDeviceNames.ReleaseAll();
  int32_t count = 0;
  try {
    count = mpDrivers->Count();
    for (int32_t i = 0; i < count; ++i) {
      std::string name = mpDrivers->DriverName(i);
      if (name.size() > kDriverNameLength) {
        name.resize(kDriverNameLength);
      }
      // Both wrap other interfaces the system reaches itself.
      if (name == "ASIO DirectX Full Duplex Driver" || name == "ASIO Multimedia Driver") {
        continue;
      }
      // Both lists get the same names in the same order, so one index means the same driver for
      // input and output, as SwitchDevice expects.
      mOutputDeviceNames.Append(AsioText(name));
      mInputDeviceNames.Append(AsioText(name));
    }
  } catch (...) {
    TLog::Log(kAsioTopic, "Caught SystemException while calling Enumerate");
  }
  // Skipped drivers still count: with three installed and one skipped, the result is 3 while each
  // list holds two names.
  return count;
}

bool TAsio::CanUseSampleRate(int32_t rate) {
  try {
    const int32_t answer = mpDrivers->CanSampleRate(double(rate));
    // Any answer but these two counts as support, other error codes included. After one of these
    // two, the rate still passes if the driver already runs at it; the fraction is cut first, so
    // 44100.5 matches 44100.
    if (answer != kAsioNoClock && answer != kAsioNotPresent) {
      return true;
    }
    double current = 0.0;
    return mpDrivers->GetSampleRate(current) == kAsioOk && int32_t(current) == rate;
  } catch (...) {
    TLog::Log(kAsioTopic, "Caught SystemException while calling OnSupportsSampleRate");
    return false;
  }
}

TString TAsio::StereoPairName(const std::string& left, const std::string& right, int32_t pair) {
  const TString l = AsioText(left);
  const TString r = AsioText(right);
  // Two equal names, empty ones included, collapse into one without a number.
  if (l == r) {
    return l;
  }
  const TString first = AsioNumber(2 * pair + 1);
  const TString second = AsioNumber(2 * pair + 2);
  // For "In 3" and "In 4" with pair 1, first is "3" and second is "4". Both cut names are "In ",
  // which trims to "In" and gives "In 3 & 4". "Left" and "Right" lack the numbers and become "Left
  // & Right".
  if (l.EndsWith(first) && r.EndsWith(second)) {
    TString common = WithoutSuffix(l, first);
    if (common.EqualsNoCase(WithoutSuffix(r, second))) {
      common.Trim();
      return common + TString(u" ") + first + TString(u" & ") + second;
    }
  }
  return l + TString(u" & ") + r;
}

TString TAsio::PairName(int32_t firstChannel, int32_t pair) const {
  const auto name = [this](int32_t channel) {
    return channel >= 0 && channel < int32_t(mState.mChannelNames.size()) ? mState.mChannelNames[size_t(channel)]
                                                                          : std::string();
  };
  // Outputs follow the inputs in mChannelNames: with 4 inputs, output pair 1 reads entries 6 and
  // 7, yet is still numbered 3 and 4. An index out of range reads as an empty name.
  return StereoPairName(name(firstChannel + 2 * pair), name(firstChannel + 2 * pair + 1), pair);
}

TString TAsio::InputPairName(int32_t pair) { return PairName(0, pair); }

TString TAsio::OutputPairName(int32_t pair) { return PairName(mState.mInputChannels, pair); }

int32_t TAsio::OpenDevice(int32_t sampleRate) {
  TLog::Log(kAsioTopic, "Initializing");
  try {
    // Loading a driver is not part of this system: every start ends here,
    // in the failure.
    mpDrivers->StartDriver(mOutputDeviceIndex, mState);
    const TString reason = AsioText(mState.mErrorMessage);
    mLastError = reason.IsEmpty()
                     ? TString(
                           u"Failed to initialize the ASIO driver. Please make sure that the device is properly "
                           u"connected and that the driver is not used by another application.")
                     : TString(u"Failed to initialize the ASIO driver (reason: ") + reason +
                           TString(
                               u").\nPlease make sure that the device is properly connected and that the "
                               u"driver is not used by another application.");
    ShowMessage(mLastError, kErrorMessage);
    TLog::Log(kAsioTopic, "Init FAILED! DriverError : %s", mState.mErrorMessage.c_str());
  } catch (...) {
    TLog::Log(kAsioTopic, "Caught SystemException while calling Open");
  }
  // Nonzero tells the caller that no device is open, also after a caught exception, which leaves
  // mLastError as it was.
  return 1;
}

int32_t TAsio::SwitchDevice(int32_t inputIndex, int32_t outputIndex) {
  NotifyDeviceChange(kNotifyBeforeChange);
  CloseDevice();
  // One driver serves both directions.
  mInputDeviceIndex = outputIndex;
  mOutputDeviceIndex = outputIndex;
  const int32_t result = OpenDevice(mSampleRate);
  if (result != 0) {
    TLog::Log(kAsioTopic, "Init FAILED in SwitchDevice! Reason : %s", mState.mErrorMessage.c_str());
  }
  // Sent whether or not the open succeeded, so whoever was told that a change begins also hears
  // that it is over.
  NotifyDeviceChange(kNotifyAfterChange);
  return result;
}

namespace {

// Logs a failing driver call's code or fault.
template <typename TCall>
void CallAsioDriver(TCall call, const char* failedFormat, const char* faultText) {
  // Neither an error code nor an exception leaves this function, so a teardown goes on:
  // CloseDevice still calls Exit when DisposeBuffers failed. failedFormat must hold exactly one
  // %d, for the result.
  try {
    const int32_t result = call();
    if (result != kAsioOk) {
      TLog::Log(kAsioTopic, failedFormat, result);
    }
  } catch (...) {
    TLog::Log(kAsioTopic, "%s", faultText);
  }
}

}  // namespace

void TAsio::Stop() {
  if (!IsOpen() || !IsRunning()) {
    return;
  }
  TLog::Log(kAsioTopic, "Stop Polling...");
  CallAsioDriver([this] { return mpDrivers->Stop(); }, "ASIOStop FAILED (error %d)",
                 "Caught SystemException while calling ASIOStop");
  mRunning = false;
  const TMillisecondTimer waited;
  // Waits for callbacks still counted as active, looking every 5 ms. After 2000 ms it gives up and
  // returns, so a stuck callback cannot block the caller forever.
  while (mActiveCallbacks.load() > 0) {
    if (waited.ElapsedMs() > kAsioStopWaitMs) {
      TLog::Log(kAsioTopic, "Timeout while waiting for ASIO to shut down!!");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void TAsio::CloseDevice() {
  // Must come before DisposeBuffers, so that callbacks get their chance to finish while the
  // buffers still exist.
  Stop();
  if (IsOpen()) {
    const TString name = mOutputDeviceIndex >= 0 && mOutputDeviceIndex < mOutputDeviceNames.Count()
                             ? mOutputDeviceNames[mOutputDeviceIndex]
                             : TString();
    TLog::Log(kAsioTopic, "Releasing %s...", name.CString());
    CallAsioDriver([this] { return mpDrivers->DisposeBuffers(); }, "ASIODisposeBuffers FAILED (error %d)",
                   "Caught SystemException while calling ASIODisposeBuffers");
    CallAsioDriver([this] { return mpDrivers->Exit(); }, "ASIOExit FAILED (error %d)",
                   "Caught SystemException while calling ASIOExit");
  }
  mRunning = false;
  mOpen = false;
}

void TAsio::OpenControlPanel() {
  // A driver that doesn't run would have to be loaded first, which fails.
  if (!IsRunning()) {
    return;
  }
  Stop();
  CallAsioDriver([this] { return mpDrivers->ControlPanel(); }, "ASIOControlPanel FAILED (error %d)",
                 "Caught SystemException while calling OpenExternalControlPanel");
  // CallAsioDriver only logs a failure, so the reopening is attempted even when the panel call did
  // not succeed.
  ReopenAtCurrentRate();
}

void AppendSystemAudioDrivers(TAudioDriverList& drivers) {
  drivers.Append(TPtr<TAudioIOArchitecture>(new TDirectSound()));
  drivers.Append(TPtr<TAudioIOArchitecture>(new TAsio()));
}

}  // namespace velmora
