#pragma once

#include <string>
#include <vector>

#include "hosting/support/FakeAudioPlugin.h"
#include "model/devices/AudioPluginDevice.h"
#include "model/devices/DeviceTestSupport.h"

namespace velmora {

using VelmoraTest::PlainPluginSetup;
using VelmoraTest::TFakeParameter;
using VelmoraTest::TFakePluginSetup;
using VelmoraTest::TLogCapture;

// A document holding one plug-in device, blank until loaded or replaced.
class TPluginDeviceDocument : public TDocumentRoot {
 public:
  explicit TPluginDeviceDocument(TAudioPluginDevice* device = new TAudioPluginDevice());

  TPtr<TAudioPluginDevice> mpDevice;
};

// An audio side that reports what it was asked.
struct TFakePlayerDevice : public TAudioPluginPlayerDevice {
  bool IsReferenced() const override { return mReferenced; }
  bool IsProcessing() const override { return mProcessing; }
  bool IsInstrumentDevice() const override { return mInstrument; }
  void Resume() override { ++mResumes; }
  void SetAutoSuspend(bool flag) override {
    mCalls.push_back(std::string("suspend ") + (flag ? "on" : "off"));
  }
  void AdoptStaticProcessing(bool flag) override {
    mCalls.push_back(std::string("static ") + (flag ? "on" : "off"));
  }
  void SetMultiProcessor(bool flag) override {
    mCalls.push_back(std::string("multi ") + (flag ? "on" : "off"));
  }
  void ConnectInputBus(int bus, bool on) override {
    mCalls.push_back("in " + std::to_string(bus) + (on ? " on" : " off"));
  }
  void ConnectOutputBus(int bus, bool on) override {
    mCalls.push_back("out " + std::to_string(bus) + (on ? " on" : " off"));
  }

  bool mReferenced = true;
  bool mProcessing = true;
  bool mInstrument = false;
  int mResumes = 0;
  std::vector<std::string> mCalls;
};

// The device model with the fake plug-in host and the plug-in device's
// classes; the wait clock advances by the pauses it is asked for.
class PluginDeviceTest : public ::testing::Test {
 protected:
  PluginDeviceTest();
  ~PluginDeviceTest() override;

  // A device of the identifier made through its document members, type
  // first (the setup is entered into the host's table under it).
  TPtr<TAudioPluginDevice> MakeDevice(const std::string& identifier, const TFakePluginSetup& setup);
  VelmoraTest::TFakeAudioPlugin& FakeOf(TAudioPluginDevice& device) const;
  // Saves the document and loads the XML into a new one.
  TPtr<TPluginDeviceDocument> SavedAndLoaded(TPluginDeviceDocument& document) const;

  static double sNow;

  TDeviceModelScope mModel;
  VelmoraTest::TFakePluginHost mHost;
};

}  // namespace velmora
