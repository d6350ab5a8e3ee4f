#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "audio_io/midi/MidiIO.h"

namespace velmora {

namespace MidiTest {

// An output port with a clock of its own, so the layer hands it every
// message with its delay at once; it writes them into room reserved
// before, so that real-time rounds can send through it.
class TRecordingMidiOut : public TMidiOutDevice {
 public:
  struct TSent {
    TMidiMessageRecord mRecord;
    float mDelayMs;
  };

  explicit TRecordingMidiOut(const char16_t* name) : TMidiOutDevice(TString(name)) { mSent.reserve(4096); }
  TString TypeName() const override { return TString(u"Test"); }
  bool IsOpen() const override { return true; }
  bool Open() override { return true; }
  void Close() override {}
  bool HasOwnClock() const override { return true; }
  bool AcceptsRestrictedSends() const override { return false; }
  void SendSysex(const TMidiSysexMessageRecord& /*record*/, float /*delayMs*/) override {}
  void SendShort(const TMidiMessageRecord& record, float delayMs) override {
    if (mSent.size() < mSent.capacity()) {
      mSent.push_back({record, delayMs});
    }
  }
  // The messages as "90 77 7f", with " @82.5" for the delay when asked.
  std::vector<std::string> Texts(bool withDelays = true) const {
    std::vector<std::string> texts;
    for (const TSent& sent : mSent) {
      char text[40];
      std::snprintf(text, sizeof text, "%02x %02x %02x", sent.mRecord.mStatus, sent.mRecord.mData1,
                    sent.mRecord.mData2);
      std::string line = text;
      if (withDelays) {
        std::snprintf(text, sizeof text, " @%g", double(sent.mDelayMs));
        line += text;
      }
      texts.push_back(line);
    }
    return texts;
  }

  std::vector<TSent> mSent;
};

// The devices become the layer's additional outputs, listed at once.
template <typename TDevice>
void SetAdditionalOutputs(std::initializer_list<TPtr<TDevice>> devices) {
  TMidiOutDeviceList outputs;
  for (const TPtr<TDevice>& device : devices) {
    outputs.Append(TPtr<TMidiOutDevice>(device.Get()));
  }
  TMidiIO::Instance()->SetAdditionalOutputDevices(outputs);
  TMidiIO::Instance()->RescanDevices();
}

}  // namespace MidiTest

}  // namespace velmora
