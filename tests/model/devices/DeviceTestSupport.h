#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/DocumentTestSupport.h"
#include "document/undo/ActionRecord.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "model/devices/FilterDevice.h"
#include "support/TestText.h"

namespace velmora {

// A device with a parameter of every kind. It writes down the structural
// notices it hears, with the instance it heard them on.
class TTestDevice : public TEffectDevice {
 public:
  TTestDevice();
  // A test device of another kind, shown under its type name.
  explicit TTestDevice(const char16_t* typeName);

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
  void ShiftOwnParameterMappings() override { Heard("ShiftOwnParameterMappings"); }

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

// Test devices of three kinds, for chains: "Delay", "Reverb" and the
// "Mixer" that test chains keep first.
class TDelayTestDevice : public TTestDevice {
 public:
  TDelayTestDevice() : TTestDevice(u"Delay") { UpdateElementName(); }
};
class TReverbTestDevice : public TTestDevice {
 public:
  TReverbTestDevice() : TTestDevice(u"Reverb") { UpdateElementName(); }
};
class TMixerTestDevice : public TTestDevice {
 public:
  TMixerTestDevice() : TTestDevice(u"Mixer") { UpdateElementName(); }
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

// The device model's start hook, the test classes registered while it
// lives, the instance's clipboard, factory and preset cache, and the
// library folders on a fresh tree below the test's folder (factory
// content, installed libraries, user library); the end hook runs when it
// goes.
class TDeviceModelScope {
 public:
  TDeviceModelScope();
  ~TDeviceModelScope();
  TDeviceModelScope(const TDeviceModelScope&) = delete;
  TDeviceModelScope& operator=(const TDeviceModelScope&) = delete;

  // Each with its trailing '/'.
  std::string mFactoryFolder;
  std::string mInstalledFolder;
  std::string mUserFolder;
};

// The fixture of the device model's tests: a document with a test device,
// made after the model started.
class DeviceModelTest : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  TDocumentRoot& GestureDocument() override { return mDocument; }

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
  static void Present(void* owner, const TString& text, TMessageKind kind);
};

// Answers the questions and file dialogs of its lifetime from scripted
// answers and writes down every box it was shown ("title: text").
class TDialogScript {
 public:
  TDialogScript();
  ~TDialogScript();
  TDialogScript(const TDialogScript&) = delete;
  TDialogScript& operator=(const TDialogScript&) = delete;

  // Answers of the question boxes in order ("Yes", "No"); none left: "No".
  std::vector<std::string> mAnswers;
  // Paths the open and save dialogs choose in order; none left: cancel.
  std::vector<std::string> mChosenPaths;
  // "title: text" of every box; "open: title" and "save: title" of every
  // file dialog.
  std::vector<std::string> mShown;
  // The folder every file dialog started in.
  std::vector<std::string> mStartFolders;
  // The filters of every file dialog joined by ";", and the name every
  // save dialog proposed.
  std::vector<std::string> mFilters;
  std::vector<std::string> mProposedNames;

 private:
  static TString MessageBox(TMessageKind kind, const TString& text, const TString& caption,
                            const TStringList& buttons, const TString& icon);
  // Every path left, at once.
  static TStringList OpenMultipleFiles(const TStringList& filters, const TDirectory& startFolder,
                                       const TString& title);
  static TString OpenFile(const TStringList& filters, const TDirectory& startFolder,
                          const TString& title);
  static TString SaveFile(const TStringList& filters, const TDirectory& startFolder,
                          const TString& proposedName, const TString& title);
  TString NextPath();
  void NoteFilters(const TStringList& filters);

  static TDialogScript* sCurrent;
};

// A range as the recorders write it: "{min,max}".
inline std::string RangeText(const TRange<int>& range) {
  return "{" + std::to_string(range.mMin) + "," + std::to_string(range.mMax) + "}";
}

// Whether a file or folder is there.
inline bool FileThere(const std::string& path) { return std::filesystem::exists(path); }

// A rename (or delete) of the preset at an index that must be refused, with
// the message shown.
struct TRefusal {
  const char* mWhat;
  int mIndex;
  bool mRename;
  std::string mMessage;
};

// Counts a bang's after-change notifications.
struct TBangCounter : public TGuiObject {
  void Heard(TObservable*, TNotificationKind kind) { mCount += kind == kNotifyAfterChange ? 1 : 0; }
  int mCount = 0;
};

// Each element stands in the XML after the one before it.
void ExpectElementsInOrder(const std::string& xml, const std::vector<const char*>& elements);

// One parameter of a mixer device, in the order of its parameter list:
// ranges start at 0, and every parameter shows in the device only.
struct TMixerParameterRow {
  static constexpr int kAnyCommandIndex = -2;

  const char* mName;
  float mMax;
  float mDefault;
  int mBipolar;
  int mFlags;
  const char* mText;
  int mCommandIndex = kAnyCommandIndex;
};
void ExpectMixerParameters(const TFilterDevice& mixer, const std::vector<TMixerParameterRow>& rows);

}  // namespace VelmoraTest

}  // namespace velmora
