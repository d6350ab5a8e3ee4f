/*
 * Couples a set of automation slots with parameters of the plug-in in the linked instrument, in
 * both directions. A changed slot value goes through SendParameter into a command scheduled on the
 * plug-in's device, whose execution calls ApplyParameterChange. In the other direction TickStarted
 * reads the plug-in's cached values back into the slots. Three states per slot keep the directions
 * apart: mPendingCount holds off reading while a change is under way, and mReadGuard and mLastRead
 * keep a value just read from being sent back.
 */
#include "devices/registry/meta/InstrumentAutomationDevice.h"

#include <cmath>
#include <limits>

#include "document/nodes/SerializableProxy.h"
#include "foundation/text/ValueText.h"
#include "hosting/api/AudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/LegacyChunks.h"
#include "model/instrument/VelmoraInstrument.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/engine/devices/AudioPluginDspDevice.h"

namespace velmora {

// ---- model

TString TInstrumentAutomationDevice::ClassDisplayName() { return TString(u"*Instr. Automation"); }

TInstrumentAutomationDevice::TInstrumentAutomationDevice()
    : TInstrumentControlDevice(ClassDisplayName(), TString(), 0), mVisiblePages(1) {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    mpParameterValues[slot] = NewControlParameter(TString(u"Param ") + IntToString(slot), 0.0f, 0);
    RegisterParameter(mpParameterValues[slot].Get(), IndexedMemberName(u"mpParameterValues", slot));
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // By default slot 0 drives parameter 0, slot 1 parameter 1 and so on; ResetOptions restores
    // the same assignment.
    mParameterNumbers[slot] = slot;
    RegisterSlotMember(mParameterNumbers[slot], u"mParameterNumbers", slot);
    ObserveParameterValue(mParameterNumbers[slot]);
  }
  RegisterLinkedInstrument();
  VELMORA_ADD_MEMBER(mVisiblePages, kOptionFlags);
  UpdateLink();
  UpdateElementName();
}

TInstrumentAutomationDevice::~TInstrumentAutomationDevice() = default;

// Resets the link and the assignment only; slot values and visible pages stay.
void TInstrumentAutomationDevice::ResetOptions() {
  mLinkedInstrument = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    mParameterNumbers[slot] = slot;
  }
}

void TInstrumentAutomationDevice::PrepareAsPresetCopy(bool flag) {
  if (!flag) {
    return;
  }
  // The link and the slot values leave the node, so a preset keeps the parameter numbers and
  // visible pages but not the instrument or its current values. The parameter objects themselves
  // stay held by mpParameterValues.
  RemoveMember(&mLinkedInstrument);
  for (const TPtr<TFilterDeviceParameter>& pParameter : mpParameterValues) {
    RemoveChildNode(pParameter.Get());
  }
}

void TInstrumentAutomationDevice::UpdateLink() {
  TVelmoraInstrument* pInstrument = LinkedInstrument();
  // Also called with null when no instrument is linked. An instrument without a plug-in is
  // observed too, though its name is not shown and the short name reads "*AM>None".
  ObserveInstrument(pInstrument, true);
  const bool hosts = pInstrument && pInstrument->ResolvedPluginDevice();
  SetShortName(TString(u"*AM>") +
               (hosts ? InstrumentTitle(*pInstrument, TString(u"Instr. ")) : TString(u"None")));
}

void TInstrumentAutomationDevice::UpdateParameterNames() {
  const TVelmoraInstrument* pInstrument = LinkedInstrument();
  const TAudioPluginDevice* pPlugin = pInstrument ? pInstrument->ResolvedPluginDevice() : nullptr;
  // Made once: the editor asks every second, and unchanged names must
  // cost no allocation.
  static const TString sNoParameter(u"No Parameter");
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // The plug-in device's parameter 0 is its on/off switch.
    const int n = mParameterNumbers[slot].Value() + 1;
    // Number 0 is looked up at index 1, and number 4 at index 5, which needs a count of at least
    // 6. Number -1 gives index 0, the on/off switch, and so counts as unassigned.
    const bool named = pPlugin && n > 0 && n < pPlugin->ParameterCount();
    mpParameterValues[slot]->DisplayNameObservable() =
        named ? pPlugin->Parameter(n)->DisplayName() : sNoParameter;
  }
}

// The fields must be read in exactly this order, as each read moves the file on. Slots from
// kLegacySlotCount up are not in the chunk and keep their values.
void TInstrumentAutomationDevice::ReadLegacyChunk(TFile& file) {
  if (ReadAndMatchChunkTag("VstiAutomationDevice_00", file)) {
    SetIsActive(ReadLegacyChunkByte(file) != 0);
  }
  mLinkedInstrument = ReadLegacyChunkInt(file);
  for (int slot = 0; slot < kLegacySlotCount; ++slot) {
    mParameterNumbers[slot] = ReadLegacyChunkInt(file);
    // Scales the stored range of 0 to 127 down to 0 to 1: 127 becomes 1.0 and 63.5 becomes 0.5.
    SetFromLegacyChunk(*mpParameterValues[slot], ReadLegacyChunkFloat(file) * (1.0f / 127.0f));
  }
}

void TInstrumentAutomationDevice::ReadLegacyExtrasChunk(TFile& file) {
  // These bytes are not used, but must be consumed for the following reads to line up.
  SkipLegacyChunkBytes(file, 29);
  mVisiblePages = ReadLegacyChunkInt(file);
  // This chunk carries the link and numbers as well, so they replace the current ones; it holds no
  // slot values.
  mLinkedInstrument = ReadLegacyChunkInt(file);
  for (int slot = 0; slot < kLegacySlotCount; ++slot) {
    mParameterNumbers[slot] = ReadLegacyChunkInt(file);
  }
}

// ---- the change command

TInstrumentAutomationParameterChangeCommand::TInstrumentAutomationParameterChangeCommand(
    TInstrumentAutomationDspDevice* device, int32_t slot, float value)
    : mpDevice(device), mSlot(slot), mValue(value) {}

TInstrumentAutomationParameterChangeCommand::~TInstrumentAutomationParameterChangeCommand() {
  // A command can be destroyed without having run. The device is told then, because a count left
  // above zero would stop TickStarted from reading this slot for good.
  if (!mExecuted && mpDevice) {
    mpDevice->DropParameterChange(mSlot);
  }
}

void TInstrumentAutomationParameterChangeCommand::Execute() {
  // Set first: ApplyParameterChange takes back the pending count itself, and the destructor must
  // not do so a second time.
  mExecuted = true;
  mpDevice->ApplyParameterChange(mSlot, mValue);
}

// ---- audio side

TInstrumentAutomationDspDevice::TInstrumentAutomationDspDevice(TInstrumentAutomationDevice* device)
    : TDspDevice(device, 3), mpModel(device), mLinkedInstrument(device->mLinkedInstrument.Value()) {
  for (int32_t slot = 0; slot < TInstrumentAutomationDevice::kSlotCount; ++slot) {
    mParameterNumbers[slot] = device->ParameterNumber(slot).Value();
    mPendingCount[slot].store(0);
    mReadGuard[slot].store(0);
    // NaN differs from every number, so until the first read no value is mistaken for one that
    // came from the plug-in.
    mLastRead[slot] = std::numeric_limits<float>::quiet_NaN();
    device->SlotParameter(slot).AudioValueObservable().AddObserver(
        this, &TInstrumentAutomationDspDevice::OnValueChanged);
    device->ParameterNumber(slot).AddObserver(this,
                                              &TInstrumentAutomationDspDevice::OnMemberChanged);
  }
  device->mLinkedInstrument.AddObserver(this, &TInstrumentAutomationDspDevice::OnMemberChanged);
}

TInstrumentAutomationDspDevice::~TInstrumentAutomationDspDevice() = default;

// Keeps the audio side's copies of the link and numbers up to date. Nothing is sent here; the next
// tick reads the newly assigned parameter into the slot.
void TInstrumentAutomationDspDevice::OnMemberChanged(TObservable* sender, TNotificationKind kind) {
  if (!IsValueDelivery(kind)) {
    return;
  }
  if (sender == &mpModel->mLinkedInstrument) {
    mLinkedInstrument = mpModel->mLinkedInstrument.Value();
    return;
  }
  for (int32_t slot = 0; slot < TInstrumentAutomationDevice::kSlotCount; ++slot) {
    if (sender == &mpModel->ParameterNumber(slot)) {
      mParameterNumbers[slot] = mpModel->ParameterNumber(slot).Value();
      return;
    }
  }
}

void TInstrumentAutomationDspDevice::OnValueChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  for (int32_t slot = 0; slot < TInstrumentAutomationDevice::kSlotCount; ++slot) {
    TFilterDeviceParameter& parameter = mpModel->SlotParameter(slot);
    if (sender == &parameter.AudioValueObservable()) {
      const float value = parameter.Value();
      // Recognises the echo of TickStarted: after it reads 0.25 and sets the slot to 0.25, the
      // notification carries 0.25 and stops here, while a move to 0.5 goes on to the plug-in.
      if (value != mLastRead[slot]) {
        SendParameter(slot, value);
      }
      return;
    }
  }
}

// Looked up anew at each use and not stored, so a changed link or exchanged plug-in takes effect
// at once. Null when there is no instrument or no plug-in device.
TAudioPluginDspDevice* TInstrumentAutomationDspDevice::PluginDspDevice() const {
  const TPlayerSongInstrument* pInstrument = ControlledPlayerInstrument(*this, mLinkedInstrument);
  return pInstrument ? pInstrument->PluginGenerator().ResolvePluginDevice() : nullptr;
}

bool TInstrumentAutomationDspDevice::PluginParameter(int32_t slot, TAudioPluginDspDevice*& device,
                                                     int32_t& number) const {
  // Both outputs are written even when the result is false, so callers may use them only on true;
  // the device and its plug-in are then non-null and the number is in range.
  device = PluginDspDevice();
  const TAudioPlugin* pPlugin = device ? device->Plugin() : nullptr;
  number = mParameterNumbers[slot];
  // Numbers here count the plug-in's own parameters from 0, without the shift by one that
  // UpdateParameterNames needs.
  return pPlugin && number >= 0 && number < pPlugin->NumParameters();
}

void TInstrumentAutomationDspDevice::SendParameter(int32_t slot, float value) {
  TAudioPluginDspDevice* pDevice = nullptr;
  int32_t number = -1;
  // A non-zero read guard means that TickStarted is just writing this slot, so the change came
  // from the plug-in itself.
  if (!IsEffectivelyActive() || !PluginParameter(slot, pDevice, number) ||
      mReadGuard[slot].load() != 0) {
    return;
  }
  // Counted before the command exists, since running or destroying it counts down again. Counting
  // after scheduling could let the command run first and take the count below zero.
  mPendingCount[slot].fetch_add(1);
  TPtr<TCommand> pCommand(new TInstrumentAutomationParameterChangeCommand(this, slot, value));
  if (!pCommand) {
    // No pool could serve it: the change is lost, the slot follows again.
    mPendingCount[slot].fetch_sub(1);
    return;
  }
  pDevice->ScheduleCommandAtLineDelay(pCommand.Get(), ChainChangeDelayInLines(*this));
  pDevice->Resume();
}

void TInstrumentAutomationDspDevice::ApplyParameterChange(int32_t slot, float value) {
  // Taken back even if the parameter can no longer be reached, so that reading resumes in any
  // case.
  mPendingCount[slot].fetch_sub(1);
  TAudioPluginDspDevice* pDevice = nullptr;
  int32_t number = -1;
  // The target is resolved again, because the link, the number or the plug-in may have changed
  // since the command was scheduled.
  if (PluginParameter(slot, pDevice, number)) {
    pDevice->Plugin()->SetParameterAndNotify(number, value);
  }
}

// Switching on pushes all slot values to the plug-in, without the comparison with mLastRead.
// SendParameter skips slots whose number is out of range.
void TInstrumentAutomationDspDevice::ActiveChanged() {
  if (!IsEffectivelyActive() || !PluginDspDevice()) {
    return;
  }
  for (int32_t slot = 0; slot < TInstrumentAutomationDevice::kSlotCount; ++slot) {
    SendParameter(slot, mpModel->SlotParameter(slot).Value());
  }
}

void TInstrumentAutomationDspDevice::TickStarted() {
  TAudioPluginDspDevice* pDevice = PluginDspDevice();
  TAudioPlugin* pPlugin = pDevice ? pDevice->Plugin() : nullptr;
  // There are no values to read before the plug-in is instantiated, so the slots keep theirs.
  if (!pPlugin || !pPlugin->IsInstantiated()) {
    return;
  }
  const int32_t cached = pPlugin->CachedParameterCount();
  for (int32_t slot = 0; slot < TInstrumentAutomationDevice::kSlotCount; ++slot) {
    const int32_t number = mParameterNumbers[slot];
    // With a change to 0.8 still pending, the cache may hold the old 0.2; reading it now would
    // pull the slot back. Numbers outside the cache are passed over as well.
    if (mPendingCount[slot].load() != 0 || number < 0 || number >= cached) {
      continue;
    }
    const float value = pPlugin->CachedParameterValue(number);
    // The guard and mLastRead must both be set before SetValue, whose notification can reach
    // OnValueChanged and would otherwise send the value straight back.
    mReadGuard[slot].fetch_add(1);
    mLastRead[slot] = value;
    mpModel->SlotParameter(slot).SetValue(value);
    mReadGuard[slot].fetch_sub(1);
  }
}

}  // namespace velmora
