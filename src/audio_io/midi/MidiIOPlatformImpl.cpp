/*
 * Turns the ports of an ALSA sequencer into named input and output devices, picks default master
 * inputs among them, and schedules a rescan when hardware comes or goes. Enumeration appends
 * devices to the base layer's lists, and the defaults are chosen by walking the input list in that
 * same order. Hardware events reach the layer through a listener, which only notes the time. The
 * actual rescan happens later, from Idle, so Idle has to be called regularly for changes to show
 * up.
 */
#include "audio_io/midi/MidiIOPlatformImpl.h"

#include <atomic>
#include <cstdio>

#include "audio_io/midi/AlsaMidiDevices.h"
#include "foundation/system/Log.h"

namespace velmora {

namespace {

constexpr double kRescanDelayMs = 1000.0;

// Software loopback ports: ALSA's own "Midi Through" and the cables of
// other systems' drivers.
constexpr const char16_t* kVirtualCableNames[] = {u"Midi Through", u"MIDI Yoke", u"Maple Midi", u"LoopBe"};

std::atomic<TAlsaSequencer*> gSequencer{nullptr};

// Relies on indexOf answering -1 for a free name. With "Keys" and "Keys #2" taken, a third "Keys"
// tries number 2, then returns "Keys #3".
template <typename TIndexOf>
TString UniqueName(const TString& name, TIndexOf indexOf) {
  if (indexOf(name) == -1) {
    return name;
  }
  for (int number = 2;; ++number) {
    char suffix[16];
    snprintf(suffix, sizeof(suffix), " #%d", number);
    const TString candidate = name + TString(suffix);
    if (indexOf(candidate) == -1) {
      return candidate;
    }
  }
}

}  // namespace

// Passes hardware events on to the layer that owns it. It holds a plain reference, so it must not
// outlive that layer. It returns true for every event, acted on or not.
class TMidiIOPlatformImpl::THardwareChangeListener : public TApplicationEventListener {
 public:
  explicit THardwareChangeListener(TMidiIOPlatformImpl& layer) : mLayer(layer) {}
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (dynamic_cast<const THardwareDevicesConnectedOrRemovedEvent*>(&event)) {
      mLayer.HardwareChanged();
    }
    return true;
  }

 private:
  TMidiIOPlatformImpl& mLayer;
};

void TMidiIOPlatformImpl::SetSequencer(TAlsaSequencer* sequencer) { gSequencer.store(sequencer); }

// The sequencer is bound once, as a reference, so a later SetSequencer doesn't affect this layer,
// and the chosen sequencer must outlive it.
TMidiIOPlatformImpl::TMidiIOPlatformImpl()
    : mSequencer(gSequencer.load() ? *gSequencer.load() : SystemAlsaSequencer()) {
  UpdateElementName();
}

// Deactivates here because the base destructor can no longer reach this class's override.
TMidiIOPlatformImpl::~TMidiIOPlatformImpl() { DeactivatePlatform(); }

bool TMidiIOPlatformImpl::IsVirtualCableName(const TString& name) {
  for (const char16_t* cable : kVirtualCableNames) {
    // Matches anywhere in the name and ignores case, so a numbered port such as "Midi Through
    // Port-0" counts too.
    if (name.ContainsNoCase(TString(cable))) {
      return true;
    }
  }
  return false;
}

TString TMidiIOPlatformImpl::UniqueInputName(const TString& name) const {
  return UniqueName(name, [this](const TString& candidate) { return InputDeviceIndex(candidate); });
}

TString TMidiIOPlatformImpl::UniqueOutputName(const TString& name) const {
  return UniqueName(name, [this](const TString& candidate) { return OutputDeviceIndex(candidate); });
}

void TMidiIOPlatformImpl::EnumerateDevices() {
  TLog::Log("MIDI", "Enumerating ALSA sequencer MIDI devices...");
  if (!mSequencer.IsAvailable()) {
    TLog::Log("MIDI", "No ALSA sequencer found: Skipping device enumeration!");
    return;
  }
  const TAlsaSeqPortList ports = mSequencer.Ports();
  for (const TAlsaSeqPort& port : ports) {
    // A port that is both readable and writable becomes two devices, whose names are made unique
    // separately. Each device is appended before the next port is named, which is how a second
    // port of the same name comes to get " #2".
    if (port.mReadable) {
      const TString name = UniqueInputName(port.mName);
      TLog::Log("MIDI", "Adding ALSA in-device '%s'", name.CString());
      AppendInputDevice(new TAlsaMidiInDevice(mSequencer, port, name));
    }
    if (port.mWritable) {
      const TString name = UniqueOutputName(port.mName);
      TLog::Log("MIDI", "Adding ALSA out-device '%s'", name.CString());
      AppendOutputDevice(new TAlsaMidiOutDevice(mSequencer, port, name));
    }
  }
  TLog::Log("MIDI", "Finished device enumeration");
}

TString TMidiIOPlatformImpl::DefaultMasterInDeviceA() {
  for (int i = 0; i < InputDeviceCount(); ++i) {
    const TString name = InputDeviceName(i);
    if (!IsVirtualCableName(name)) {
      return name;
    }
  }
  return TString();
}

// The prefix test works both ways and also skips A itself. With "Keys", "Keys #2" and "Pads", A is
// "Keys" and B is "Pads".
TString TMidiIOPlatformImpl::DefaultMasterInDeviceB() {
  const TString first = DefaultMasterInDeviceA();
  for (int i = 0; i < InputDeviceCount(); ++i) {
    const TString name = InputDeviceName(i);
    // A second port of the first interface only adds " #2" to its name.
    if (!IsVirtualCableName(name) && !name.StartsWith(first) && !first.StartsWith(name)) {
      return name;
    }
  }
  return TString();
}

void TMidiIOPlatformImpl::ActivatePlatform() {
  // Both guards keep a repeated activation from making a second listener or port watch.
  if (!mpListener) {
    mpListener.reset(new THardwareChangeListener(*this));
  }
  if (!mpPortWatch && (MidiDeviceMode() & kMidiDeviceModeSystemDevices)) {
    mpPortWatch = std::make_unique<TSystemEventRelay>(nullptr, NewAlsaHardwareChangeSource(mSequencer));
  }
}

void TMidiIOPlatformImpl::DeactivatePlatform() {
  mpPortWatch.reset();
  mpListener.reset();
}

void TMidiIOPlatformImpl::HardwareChanged() {
  // Each change restarts the wait, so changes at 0, 400 and 900 ms lead to one rescan, at the
  // first Idle after 1900 ms.
  mHardwareChanged = true;
  mHardwareChangeMs = Clock().NowMs();
}

void TMidiIOPlatformImpl::Idle() {
  TMidiIOImpl::Idle();
  if (mHardwareChanged && Clock().NowMs() - mHardwareChangeMs > kRescanDelayMs) {
    // Cleared before the rescan, so that a change reported while it runs starts a new wait instead
    // of being lost.
    mHardwareChanged = false;
    mHardwareChangeMs = Clock().NowMs();
    RescanDevices();
  }
}

}  // namespace velmora
