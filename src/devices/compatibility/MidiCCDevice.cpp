/*
 * Keeps fourteen controller slots, each a number and a name beside an automatable value parameter.
 * The constructor observes the numbers and names, so an edit to either reaches SlotChanged and
 * then UpdateControllerNames, which rebuilds the display names of the parameters. The two chunk
 * readers collect their fields in locals, assign the members afterwards and end with the same
 * refresh.
 */
#include "devices/compatibility/MidiCCDevice.h"

#include "devices/compatibility/CompatibilityFrame.h"
#include "foundation/text/ValueText.h"
#include "model/devices/LegacyChunks.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

// Entries are matched by slot position, not by controller number, so their order matters. Numbers
// 10 and 11 occur twice with different values: 64 and 100 in slots 1 and 4, 0 in slots 9 and 10.
const TMidiCCFactoryDefault MidiCCFactoryDefaults[TMidiCCDevice::kSlotCount] = {
    {7, 100, u"Volume"},
    {10, 64, u"Panning"},
    {1, 0, u"Modulation"},
    {64, 0, u"Sustain"},
    {11, 100, u"Expression"},
    {91, 0, u"Reverb"},
    {93, 0, u"Chorus"},
    {2, 0, u"Breath"},
    {9, 0, u""},
    {10, 0, u""},
    {11, 0, u""},
    {12, 0, u""},
    {13, 0, u""},
    {14, 0, u""}};

namespace {

constexpr int kLegacySlotCount = 4;

}  // namespace

TString TMidiCCDevice::ClassDisplayName() {
  return TString(CompatibilityDeviceRow(u"TMidiCCDevice").mName);
}

TMidiCCDevice::TMidiCCDevice()
    : TInstrumentControlDevice(ClassDisplayName(), ClassDisplayName(), 0),
      mVisiblePages(1),
      mpValueConverter(new TValueConverter<float>(TRange<float>{0.0f, 127.0f}, TString(), TString(),
                                                  TString(u"%.0f"), TString(u"%f"))) {
  // One converter serves all slots, so its steps are set once, ahead of the loop.
  mpValueConverter->SetSteps(1.0f, 10.0f);
  for (int slot = 0; slot < kSlotCount; ++slot) {
    mpControllerValues[slot] =
        NewCompatibilityParameter((TString(u"Param ") + IntToString(slot)).Chars(), {0.0f, 127.0f},
                                  0.0f, TFilterDeviceParameter::kContinuousParameter);
    mpControllerValues[slot]->SetValueConverter(mpValueConverter);
    mpControllerValues[slot]->SetAppliesImmediately(1);
    RegisterParameter(mpControllerValues[slot].Get(),
                      IndexedMemberName(u"mpControllerValues", slot));
    RegisterSlotMember(mControllerNumbers[slot], u"mControllerNumbers", slot);
    RegisterSlotMember(mControllerNames[slot], u"mControllerNames", slot);
    // Both members report to one handler, which ignores the sender and refreshes every slot.
    for (TObservable* pMember :
         std::initializer_list<TObservable*>{&mControllerNumbers[slot], &mControllerNames[slot]}) {
      pMember->AddObserver(this, &TMidiCCDevice::SlotChanged);
      ObserveParameterValue(*pMember);
    }
  }
  RegisterLinkedInstrument();
  VELMORA_ADD_MEMBER(mVisiblePages, kOptionFlags);
  // Has to follow the loop, because it ends in UpdateControllerNames, which dereferences the
  // parameter of every slot.
  ResetOptions();
  // Replaces the 0 that ResetOptions has just stored, so this must come after it. Without a
  // current song the link stays 0.
  if (const TVelmoraSong* pSong = CurrentSong()) {
    mLinkedInstrument = pSong->SelectedInstrumentIndex();
  }
  UpdateElementName();
}

TMidiCCDevice::~TMidiCCDevice() = default;

void TMidiCCDevice::ResetOptions() {
  mLinkedInstrument = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // -1 marks the slot as off; the audio side sends nothing for it.
    mControllerNumbers[slot] = -1;
    mControllerNames[slot] = TString(u"Untitled");
  }
  UpdateControllerNames();
}

void TMidiCCDevice::LoadingBegins() {
  TInstrumentControlDevice::LoadingBegins();
  for (TObservableBaseType<TString>& name : mControllerNames) {
    name = TString();
  }
}

void TMidiCCDevice::ClearDeviceLinks() { mLinkedInstrument = -1; }

void TMidiCCDevice::PrepareAsPresetCopy(bool flag) {
  if (flag) {
    RemoveMember(&mLinkedInstrument);
  }
}

void TMidiCCDevice::SlotChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateControllerNames();
  }
}

void TMidiCCDevice::UpdateControllerNames() {
  // The linked instrument's list is fetched once and handed to every slot together with the slot's
  // own number and name.
  const TStringList published = PublishedControllerNames(LinkedInstrument());
  for (int slot = 0; slot < kSlotCount; ++slot) {
    mpControllerValues[slot]->DisplayNameObservable() = ControllerSlotName(
        mControllerNumbers[slot].Value(), mControllerNames[slot].Value(), published);
  }
}

void TMidiCCDevice::ReadLegacyChunk(TFile& file) {
  const bool tagged = ReadAndMatchChunkTag("MidiCCDevice_00", file);
  // The active byte is read only after a matching tag. The untagged form goes straight on to the
  // link and leaves the active state as it was.
  const uint8_t active = tagged ? ReadLegacyChunkByte(file) : 0;
  const int32_t linked = ReadLegacyChunkInt(file);
  struct {
    TString mName;
    int32_t mNumber;
    int32_t mValue;
  } slots[kLegacySlotCount];
  // Each slot is stored as name, number, value, and must be read in that order.
  for (auto& slot : slots) {
    file.ReadString(slot.mName, kStringEncodingUtf8);
    slot.mNumber = ReadLegacyChunkInt(file);
    slot.mValue = ReadLegacyChunkInt(file);
  }
  if (tagged) {
    SetIsActive(active != 0);
  }
  mLinkedInstrument = linked;
  for (int slot = 0; slot < kLegacySlotCount; ++slot) {
    mControllerNames[slot] = slots[slot].mName;
    mControllerNumbers[slot] = slots[slot].mNumber;
    SetFromLegacyChunkUnclamped(*mpControllerValues[slot], float(slots[slot].mValue));
  }
  UpdateControllerNames();
}

void TMidiCCDevice::ReadLegacyExtrasChunk(TFile& file) {
  // The first 22 bytes are passed over; the page value and the link follow directly.
  SkipLegacyChunkBytes(file, 22);
  const int32_t pages = ReadLegacyChunkInt(file);
  const int32_t linked = ReadLegacyChunkInt(file);
  TString names[kSlotCount];
  int32_t numbers[kSlotCount];
  // Covers all fourteen slots but holds no controller values, so the parameters keep theirs, while
  // the link and the names and numbers of slots 0 to 3 replace whatever was set before.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    file.ReadString(names[slot], kStringEncodingUtf8);
    numbers[slot] = ReadLegacyChunkInt(file);
  }
  mVisiblePages = pages;
  mLinkedInstrument = linked;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    mControllerNames[slot] = names[slot];
    mControllerNumbers[slot] = numbers[slot];
  }
  UpdateControllerNames();
}

}  // namespace velmora
