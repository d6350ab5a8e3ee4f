/*
 * Gives device model tests their surroundings: devices that log structural notices as text, a
 * document that owns one, and a scope that starts and ends the device model. DeviceModelTest
 * declares that scope ahead of its document, so the model is running before the first device is
 * made and ends after the last one is gone. The message recorder and the dialog script divert
 * messages and dialogs from construction to destruction; answers and paths are queued before the
 * tested code runs, and the logs are read afterwards. The expectation helpers check XML order and
 * mixer parameters.
 */
#include "model/devices/DeviceTestSupport.h"

#include "document/xml/NodeRegistry.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/DeviceModel.h"
#include "model/devices/presets/PresetLibraries.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::RangeText;

}  // namespace

TTestDevice::TTestDevice() : TTestDevice(u"Test") {}

TTestDevice::TTestDevice(const char16_t* typeName)
    : TEffectDevice(TString(typeName), TString(), TString()),
      mpLevel(new TFilterDeviceParameter(TString(u"Level"), TRange<float>{0.0f, 1.0f}, 0.25f,
                                         TFilterDeviceParameter::kContinuousParameter, 0,
                                         TFilterDeviceParameter::kDeviceOnly)),
      mpPan(new TFilterDeviceParameter(TString(u"Pan"), TRange<float>{0.0f, 1.0f}, 0.5f,
                                       TFilterDeviceParameter::kContinuousParameter, 1,
                                       TFilterDeviceParameter::kMixerAndDevice)),
      mpSwitch(new TFilterDeviceParameter(TString(u"Switch"), TRange<float>{0.0f, 1.0f}, 0.0f,
                                          TFilterDeviceParameter::kSwitch, 0,
                                          TFilterDeviceParameter::kDontShow)),
      mpSteps(new TFilterDeviceParameter(TString(u"Steps"), TRange<float>{0.0f, 10.0f}, 0.0f,
                                         TFilterDeviceParameter::kStepped, 0,
                                         TFilterDeviceParameter::kDeviceOnly)),
      mpTarget(new TNonContinuesDeviceParameter(TString(u"Target"))) {
  RegisterParameter(mpLevel.Get(), u"mpLevel");
  RegisterParameter(mpPan.Get(), u"mpPan");
  RegisterParameter(mpSwitch.Get(), u"mpSwitch");
  RegisterParameter(mpSteps.Get(), u"mpSteps");
  RegisterParameter(mpTarget.Get(), u"mpTarget");
  // The derived kinds call this again in their own constructors, because while this constructor
  // runs the object's dynamic type is still TTestDevice.
  UpdateElementName();
}

// Notices are plain text with the arguments in parameter order. Shifting chains 2 to 5 by 1 is
// logged as "ChainsShifted {2,5} 1".
void TTestDevice::ChainsShifted(const TIndexRange& chains, int delta) {
  Heard("ChainsShifted " + RangeText(chains) + " " + std::to_string(delta));
}
void TTestDevice::ChainRemoved(int chain) { Heard("ChainRemoved " + std::to_string(chain)); }
void TTestDevice::ChainsSwapped(int chainA, int chainB) {
  Heard("ChainsSwapped " + std::to_string(chainA) + " " + std::to_string(chainB));
}
void TTestDevice::DevicesShifted(const TIndexRange& devices, int delta) {
  Heard("DevicesShifted " + RangeText(devices) + " " + std::to_string(delta));
}
void TTestDevice::DeviceRemoved(int device) { Heard("DeviceRemoved " + std::to_string(device)); }
void TTestDevice::DevicesSwapped(int deviceA, int deviceB) {
  Heard("DevicesSwapped " + std::to_string(deviceA) + " " + std::to_string(deviceB));
}
// The chain comes first, then the devices within it: devices 2 to 4 of chain 1 moved by -1 give
// "DevicesShiftedInChain 1 {2,4} -1".
void TTestDevice::DevicesShiftedInChain(int chain, const TIndexRange& devices, int delta) {
  Heard("DevicesShiftedInChain " + std::to_string(chain) + " " + RangeText(devices) + " " +
        std::to_string(delta));
}
void TTestDevice::DeviceRemovedInChain(int chain, int device) {
  Heard("DeviceRemovedInChain " + std::to_string(chain) + " " + std::to_string(device));
}
void TTestDevice::DevicesSwappedInChain(int chain, int deviceA, int deviceB) {
  Heard("DevicesSwappedInChain " + std::to_string(chain) + " " + std::to_string(deviceA) + " " +
        std::to_string(deviceB));
}
void TTestDevice::SamplesShifted(const TIndexRange& samples, int delta) {
  Heard("SamplesShifted " + RangeText(samples) + " " + std::to_string(delta));
}
void TTestDevice::SampleRemoved(int sample) { Heard("SampleRemoved " + std::to_string(sample)); }
void TTestDevice::SamplesSwapped(int sampleA, int sampleB) {
  Heard("SamplesSwapped " + std::to_string(sampleA) + " " + std::to_string(sampleB));
}

TUnreadableTestDevice::TUnreadableTestDevice()
    : TEffectDevice(TString(u"Unreadable"), TString(), TString()) {
  UpdateElementName();
}

// Throws whatever the outcome passed in, so even a load that went well up to this point ends in
// the readable error.
void TUnreadableTestDevice::LoadingEnds(bool /*success*/) {
  throw TReadableException(TString(u"The device could not be read."));
}

// The device is added as a written and undoable child, so saving the document and its undo history
// both cover it.
TTestDeviceDocument::TTestDeviceDocument() : mpDevice(new TTestDevice()) {
  AddChildNode(mpDevice.Get(), u"Device", kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

// The sibling folders are made by cutting the 8 characters of "Factory/" off the factory path, so
// a change to that name needs a change to the 8. mFactoryFolder must stay declared first, since
// members are initialised in declaration order and the other two read it. The folders and the
// clipboard are set up before the device model's classes are registered.
TDeviceModelScope::TDeviceModelScope()
    : mFactoryFolder(VelmoraTest::CurrentTestFolder("libraries-") + "Factory/"),
      mInstalledFolder(mFactoryFolder.substr(0, mFactoryFolder.size() - 8) + "Installed/"),
      mUserFolder(mFactoryFolder.substr(0, mFactoryFolder.size() - 8) + "User/") {
  SetFactoryLibraryFolder(VelmoraTest::Text(mFactoryFolder));
  SetInstalledLibrariesFolder(VelmoraTest::Text(mInstalledFolder));
  SetUserLibraryFolder(VelmoraTest::Text(mUserFolder));
  TClipboard::CreateInstance();
  RegisterDeviceModelDocumentClasses();
  RegisterDocumentNodeClass(u"TTestDevice", &CreateDocumentNodeOfClass<TTestDevice>);
  RegisterDocumentNodeClass(u"TDelayTestDevice", &CreateDocumentNodeOfClass<TDelayTestDevice>);
  RegisterDocumentNodeClass(u"TReverbTestDevice", &CreateDocumentNodeOfClass<TReverbTestDevice>);
  RegisterDocumentNodeClass(u"TMixerTestDevice", &CreateDocumentNodeOfClass<TMixerTestDevice>);
  RegisterDocumentNodeClass(u"TUnreadableTestDevice",
                            &CreateDocumentNodeOfClass<TUnreadableTestDevice>);
}

// Runs against the order of the constructor: the device model ends while the clipboard and the
// library folders are still in place, and only then are those taken away.
TDeviceModelScope::~TDeviceModelScope() {
  FinalizeDeviceModel();
  TClipboard::DestroyInstance();
  SetFactoryLibraryFolder(TString());
  SetInstalledLibrariesFolder(TString());
  SetUserLibraryFolder(TString());
}

namespace VelmoraTest {

TMessageRecorder::TMessageRecorder() {
  EndSuppressDialogs();
  SetStatusViewMessagePresenter(this, &TMessageRecorder::Present);
}

// Clears with the same owner and function pair that was set, then restores the suppression that
// the constructor lifted.
TMessageRecorder::~TMessageRecorder() {
  ClearStatusViewMessagePresenter(this, &TMessageRecorder::Present);
  BeginSuppressDialogs();
}

// A static function, so the recorder arrives as the untyped owner given at registration. The kind
// is written as its number: a kind with the value 2 and the text "Full" gives "2: Full".
void TMessageRecorder::Present(void* owner, const TString& text, TMessageKind kind) {
  static_cast<TMessageRecorder*>(owner)->mMessages.push_back(std::to_string(kind) + ": " +
                                                             Utf8(text));
}

TDialogScript* TDialogScript::sCurrent = nullptr;

// The hooks are static functions that reach the script through sCurrent, so it is set before they
// are installed. There is one such pointer, so only one script may live at a time.
TDialogScript::TDialogScript() {
  sCurrent = this;
  EndSuppressDialogs();
  SetMessageBoxHook(&TDialogScript::MessageBox);
  TFileDialogHooks hooks;
  hooks.mpOpenFile = &TDialogScript::OpenFile;
  hooks.mpOpenMultipleFiles = &TDialogScript::OpenMultipleFiles;
  hooks.mpSaveFile = &TDialogScript::SaveFile;
  InstallFileDialogHooks(hooks);
}

// Empty hooks go in before sCurrent is cleared, because an installed hook dereferences it without
// a check.
TDialogScript::~TDialogScript() {
  InstallFileDialogHooks(TFileDialogHooks());
  SetMessageBoxHook(nullptr);
  BeginSuppressDialogs();
  sCurrent = nullptr;
}

// A box with one button returns that button, and a box with none returns an empty text; neither
// uses up an answer. With two or more buttons the front answer is taken, whatever the buttons say.
// With mAnswers holding just "Yes", the first question gets "Yes" and the second "No".
TString TDialogScript::MessageBox(TMessageKind /*kind*/, const TString& text,
                                  const TString& caption, const TStringList& buttons,
                                  const TString& /*icon*/) {
  TDialogScript& script = *sCurrent;
  script.mShown.push_back(Utf8(caption) + ": " + Utf8(text));
  if (buttons.Count() < 2) {
    return buttons.IsEmpty() ? TString() : buttons[0];
  }
  std::string answer = "No";
  if (!script.mAnswers.empty()) {
    answer = script.mAnswers.front();
    script.mAnswers.erase(script.mAnswers.begin());
  }
  return Text(answer);
}

void TDialogScript::NoteFilters(const TStringList& filters) {
  std::string joined;
  for (const TString& filter : filters) joined += (joined.empty() ? "" : ";") + Utf8(filter);
  mFilters.push_back(joined);
}

TString TDialogScript::NextPath() {
  if (mChosenPaths.empty()) {
    return TString();
  }
  // Copied rather than referenced, because the erase below removes the front element.
  const std::string path = mChosenPaths.front();
  mChosenPaths.erase(mChosenPaths.begin());
  return Text(path);
}

TString TDialogScript::OpenFile(const TStringList& filters, const TDirectory& startFolder,
                                const TString& title) {
  sCurrent->mShown.push_back("open: " + Utf8(title));
  sCurrent->mStartFolders.push_back(Utf8(startFolder.Path()));
  sCurrent->NoteFilters(filters);
  return sCurrent->NextPath();
}

TStringList TDialogScript::OpenMultipleFiles(const TStringList& /*filters*/,
                                             const TDirectory& startFolder, const TString& title) {
  sCurrent->mShown.push_back("open: " + Utf8(title));
  sCurrent->mStartFolders.push_back(Utf8(startFolder.Path()));
  // Uses up the whole queue, so a later dialog of the same script finds no path and counts as
  // cancelled.
  TStringList paths;
  while (!sCurrent->mChosenPaths.empty()) paths.Append(sCurrent->NextPath());
  return paths;
}

TString TDialogScript::SaveFile(const TStringList& filters, const TDirectory& startFolder,
                                const TString& proposedName, const TString& title) {
  sCurrent->mShown.push_back("save: " + Utf8(title));
  sCurrent->mStartFolders.push_back(Utf8(startFolder.Path()));
  sCurrent->NoteFilters(filters);
  // Grows on save dialogs alone, so its indices count saves and not all file dialogs.
  sCurrent->mProposedNames.push_back(Utf8(proposedName));
  return sCurrent->NextPath();
}

void ExpectElementsInOrder(const std::string& xml, const std::vector<const char*>& elements) {
  size_t at = 0;
  for (const char* element : elements) {
    // Searching from the last match skips earlier occurrences. In "<A><B><A>", looking for "<B"
    // and then "<A" finds 3 and then 6, not the "<A" at 0.
    const size_t found = xml.find(element, at);
    // A fatal assertion leaves only this helper; the calling test goes on after it.
    ASSERT_NE(std::string::npos, found) << element << "\n" << xml;
    at = found;
  }
}

void ExpectMixerParameters(const TFilterDevice& mixer,
                           const std::vector<TMixerParameterRow>& rows) {
  // Must be fatal, because the loop uses the parameter index to read from rows.
  ASSERT_EQ(int(rows.size()), mixer.ParameterCount());
  for (int i = 0; i < mixer.ParameterCount(); ++i) {
    TFilterDeviceParameter& parameter = *mixer.Parameter(i);
    const TMixerParameterRow& row = rows[size_t(i)];
    SCOPED_TRACE(row.mName);
    EXPECT_EQ(row.mName, Utf8(parameter.Name()));
    EXPECT_FLOAT_EQ(0.0f, parameter.Range().mMin);
    EXPECT_FLOAT_EQ(row.mMax, parameter.Range().mMax);
    // The current value is compared with the default, so the mixer has to be fresh, with no
    // parameter changed yet.
    EXPECT_FLOAT_EQ(row.mDefault, parameter.Value());
    EXPECT_EQ(row.mBipolar, parameter.Bipolar());
    EXPECT_EQ(row.mFlags, parameter.Flags());
    if (row.mCommandIndex != TMixerParameterRow::kAnyCommandIndex) {
      EXPECT_EQ(row.mCommandIndex, parameter.CommandIndex());
    }
    EXPECT_EQ(TFilterDeviceParameter::kDeviceOnly, parameter.VisualizationObservable().Value());
    EXPECT_EQ(row.mText, Utf8(parameter.ValueText()));
  }
}

}  // namespace VelmoraTest

}  // namespace velmora
