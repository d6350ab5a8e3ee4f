#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "model/devices/FilterDevice.h"
#include "support/TestText.h"

namespace velmora {

// A device with a parameter of every kind. It writes down the structural
// notices it hears, with the instance it heard them on.
class TTestDevice : public TEffectDevice {
 public:
  TTestDevice();

  void ResetOptions() override { Heard("ResetOptions"); }
  void CopiedFrom(TFilterDevice* source) override { mpCopiedFrom = source; }
  void ClearDeviceLinks() override { Heard("ClearDeviceLinks"); }
  void ClearExternalLinks() override { Heard("ClearExternalLinks"); }
  void ChainsShifted(const TIndexRange& chains, int delta) override;
  void ChainRemoved(int chain) override;
  void ChainsSwapped(int chainA, int chainB) override;
  void DevicesShifted(const TIndexRange& devices, int delta) override;
  void DeviceRemoved(int device) override;
  void DevicesSwapped(int deviceA, int deviceB) override;
  void DevicesShiftedInChain(int chain, const TIndexRange& devices, int delta) override;
  void DeviceRemovedInChain(int chain, int device) override;
  void DevicesSwappedInChain(int chain, int deviceA, int deviceB) override;
  void SamplesShifted(const TIndexRange& samples, int delta) override;
  void SampleRemoved(int sample) override;
  void SamplesSwapped(int sampleA, int sampleB) override;

  void Heard(const std::string& notice) { mHeard.push_back(notice); }

  // Continuous 0 .. 1 resting at 0.25.
  TPtr<TFilterDeviceParameter> mpLevel;
  // Continuous, bipolar, 0 .. 1 resting in the middle.
  TPtr<TFilterDeviceParameter> mpPan;
  TPtr<TFilterDeviceParameter> mpSwitch;
  // Stepped 0 .. 10.
  TPtr<TFilterDeviceParameter> mpSteps;
  TPtr<TNonContinuesDeviceParameter> mpTarget;

  std::vector<std::string> mHeard;
  TFilterDevice* mpCopiedFrom = nullptr;
};

// A device whose reading fails with a readable error.
class TUnreadableTestDevice : public TEffectDevice {
 public:
  TUnreadableTestDevice();
  void LoadingEnds(bool success) override;
};

// A document holding one test device.
class TTestDeviceDocument : public TDocumentRoot {
 public:
  TTestDeviceDocument();

  TPtr<TTestDevice> mpDevice;
};

// The device model's start hook and the test classes registered while it
// lives; the end hook runs when it goes.
class TDeviceModelScope {
 public:
  TDeviceModelScope();
  ~TDeviceModelScope();
  TDeviceModelScope(const TDeviceModelScope&) = delete;
  TDeviceModelScope& operator=(const TDeviceModelScope&) = delete;
};

// The fixture of the device model's tests: a document with a test device,
// made after the model started.
class DeviceModelTest : public ::testing::Test {
 protected:
  // The changes of the function form one recorded step.
  template <typename TFunction>
  void Gesture(TFunction function) {
    TUndoManeuverScope scope(&mDocument);
    function();
  }

  TDeviceModelScope mModel;
  TTestDeviceDocument mDocument;
  TTestDevice& mDevice = *mDocument.mpDevice;
};

namespace VelmoraTest {

// Shows the messages of its lifetime to itself instead of the user (the
// dialogs of the test program are unsuppressed meanwhile, so that warnings
// and errors keep their kind).
class TMessageRecorder {
 public:
  TMessageRecorder();
  ~TMessageRecorder();
  TMessageRecorder(const TMessageRecorder&) = delete;
  TMessageRecorder& operator=(const TMessageRecorder&) = delete;

  // "kind: text" each.
  std::vector<std::string> mMessages;

 private:
  static void Present(void* owner, const TString& text, int kind);
};

// The XML of a node as it saves it.
std::string SavedXml(TDocumentNode& node);

}  // namespace VelmoraTest

}  // namespace velmora
