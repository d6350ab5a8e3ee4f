/*
 * Holds the settings a plug-in host dictates and passes them to the current player. The setters
 * share StoreNotified, which brackets each real change with two notifications. OpenDevice later
 * copies the stored block size and pair counts, plus the rate it is given, to the player.
 */
#include "audio_io/PluginHostSlaveDriver.h"

#include <cstdio>

#include "foundation/product/ProductMacros.h"

namespace velmora {

TPluginHostSlaveDriver::TPluginHostSlaveDriver() {
  mInputDeviceNames.Append(ExpandProductMacros(TString(u"Host Input")));
  mOutputDeviceNames.Append(ExpandProductMacros(TString(u"Host Output")));
}

TPluginHostSlaveDriver::~TPluginHostSlaveDriver() { Close(); }

template <typename T>
void TPluginHostSlaveDriver::StoreNotified(T& field, T value) {
  // A repeated value returns here, so it causes no notifications.
  if (field == value) {
    return;
  }
  NotifyDeviceChange(kNotifyBeforeChange);
  // The field still holds the old value during the first notification and the new one during the
  // second.
  field = value;
  NotifyDeviceChange(kNotifyAfterChange);
}

void TPluginHostSlaveDriver::SetSampleRate(int32_t rate) { StoreNotified(mSampleRate, rate); }
void TPluginHostSlaveDriver::SetBlockSize(int32_t frames) { StoreNotified(mBlockSize, frames); }
void TPluginHostSlaveDriver::SetNumInputPairs(int32_t pairs) { StoreNotified(mHostInputPairs, pairs); }
void TPluginHostSlaveDriver::SetNumOutputPairs(int32_t pairs) { StoreNotified(mHostOutputPairs, pairs); }

TString TPluginHostSlaveDriver::InputPairName(int32_t pair) {
  if (mHostInputPairs == 1) {
    return TString(u"Input (L/R)");
  }
  char name[32];
  snprintf(name, sizeof(name), "In %.2d (L/R)", pair);
  return TString(name);
}

TString TPluginHostSlaveDriver::OutputPairName(int32_t pair) {
  if (mHostOutputPairs == 1) {
    return TString(u"Output (L/R)");
  }
  char name[32];
  // Pair 3 of several becomes "Out 04 (L/R)".
  snprintf(name, sizeof(name), "Out %.2d (L/R)", pair + 1);
  return TString(name);
}

int32_t TPluginHostSlaveDriver::OpenDevice(int32_t sampleRate) {
  mOpen = true;
  // Assigned directly, so opening sends none of the notifications SetSampleRate would.
  mSampleRate = sampleRate;
  if (TAudioPlayer* player = CurrentPlayer()) {
    player->SetSampleRate(sampleRate);
    player->SetBlockSize(mBlockSize);
    player->SetNumInputs(mHostInputPairs);
    player->SetNumOutputs(mHostOutputPairs);
  }
  // Set after the player has its settings; without a player the open still succeeds.
  mRunning = true;
  return 0;
}

void TPluginHostSlaveDriver::CloseDevice() {
  mRunning = false;
  mOpen = false;
}

}  // namespace velmora
