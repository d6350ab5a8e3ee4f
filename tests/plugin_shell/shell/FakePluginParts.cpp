/*
 * Stands in for the document, engine and GUI behind the plug-in shell, and for the functions that
 * create them. Each creating function leaves a plain pointer to its newest object in gFakeParts;
 * through it a test sets failure switches and reads what the shell did. Those pointers don't keep
 * the objects alive. Failures are thrown as exceptions, in places as plain std::runtime_error
 * instead of TReadableException.
 */
#include "FakePluginParts.h"

#include <cstring>
#include <stdexcept>

#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "platform/ShellGuiTimer.h"

namespace velmora {

TFakePluginParts gFakeParts;

TFakeDocument::TFakeDocument() {
  AddMember(&mFlag, u"Flag", kMemberWritten | kMemberUndoable);
  UpdateElementName();
  ++gFakeParts.mLiveDocuments;
}

TFakeDocument::~TFakeDocument() { --gFakeParts.mLiveDocuments; }

void TFakeDocument::CountCallOutsideGuiRole() {
  if (mWatchesGuiRole.load() && !IsGuiRoleLockHeld()) {
    ++mCallsOutsideGuiRole;
  }
}

float TFakeDocument::GetParameter(int32_t index) {
  CountCallOutsideGuiRole();
  if (mWhileReading) {
    // Moved out and cleared before it runs, so a callback that itself calls GetParameter isn't
    // started again. The value is read afterwards, so a change the callback makes is already in
    // the result.
    std::function<void()> reading = std::move(mWhileReading);
    mWhileReading = nullptr;
    reading();
  }
  return mValues[index];
}

void TFakeDocument::SetProgram(int32_t index) {
  // An index outside 0 to 127, or the current one, is ignored without any notification.
  if (index >= 0 && index < 128 && index != mProgram) {
    mProgramChanged.NotifyBeforeChange();
    mProgram = index;
    mProgramChanged.NotifyAfterChange();
  }
}

TString TFakeDocument::ProgramName(int32_t index) {
  if (mThrows) {
    throw std::runtime_error("program names are gone");
  }
  // Unnamed programs get a zero-based name: index 5 gives "Program 5". The index isn't checked
  // here and must be 0 to 127.
  return mProgramNames[size_t(index)].IsEmpty() ? TString(u"Program ") + IntToString(index)
                                                : mProgramNames[size_t(index)];
}

void TFakeDocument::SetProgramName(int32_t index, const TString& name) {
  mProgramNames[size_t(index)] = name;
  mProgramNamesChanged.NotifyChange();
}

void TFakeDocument::SetParameter(int32_t index, float value) {
  CountCallOutsideGuiRole();
  if (mThrows) {
    throw TReadableException(TString(u"parameters are gone"));
  }
  if (mReplacesInstrumentOnNextSet) {
    // The switch is cleared and the parameter set flipped before the notification, so a listener
    // that asks ParameterObservable again while being notified already gets the other set.
    mReplacesInstrumentOnNextSet = false;
    mUsesOtherParameters = !mUsesOtherParameters;
    ReplaceInstrument();
  }
  if (mValues[index] != value) {
    mValueChanged[index].NotifyBeforeChange();
    mValues[index] = value;
    mValueChanged[index].NotifyAfterChange();
  }
}

TString TFakeDocument::ParameterDisplay(int32_t index, float value) {
  // Rounds to whole percent for values from zero up: 0.125 becomes 12.5, then 13.0 with the half
  // added, shown as "13 %".
  return IntToString(int(value * 100.0f + 0.5f)) + TString(u" %");
}

bool TFakeDocument::ParameterFromText(int32_t index, const TString& text, float& value) {
  const char* bytes = text.CString();
  char* end = nullptr;
  // Parsing stops at the first character that isn't part of the number, so "25 %" gives 0.25. Text
  // without a leading number returns false and leaves value alone; nothing is clamped, so "150"
  // gives 1.5.
  const double percent = std::strtod(bytes, &end);
  if (end == bytes) {
    return false;
  }
  value = float(percent / 100.0);
  return true;
}

TPair<TString, TString> TFakeDocument::ParameterName(int32_t index) {
  return {TString(u"Macro ") + IntToString(index + 1) + TString(u" (N/A)"), TString(u"%")};
}

void TFakeDocument::GetBankChunk(TByteArray& chunk) {
  chunk.SetSize(int(sizeof(mValues)));
  std::memcpy(chunk.Data(), mValues, sizeof(mValues));
}

void TFakeDocument::SetBankChunk(std::span<const char> chunk) {
  // Noted before the size check, so a test can see where even a rejected chunk was read from. A
  // wrong size throws before any value changes or listener hears of it.
  mpSetChunkBytes = chunk.data();
  if (chunk.size() != sizeof(mValues)) {
    throw TReadableException(TString(u"Instr chunk reading FAILED: bad size"));
  }
  mInstrumentChanged.NotifyBeforeChange();
  std::memcpy(mValues, chunk.data(), sizeof(mValues));
  mInstrumentChanged.NotifyAfterChange();
}

void TFakeDocument::ReplaceInstrument() {
  mInstrumentChanged.NotifyBeforeChange();
  mInstrumentChanged.NotifyAfterChange();
}

TString TFakeEngine::InputPinName(int32_t pin) {
  // Both pins of a pair share a name: pins 0 and 1 are "In 01".
  return TString(u"In ") + IntToString(pin / 2 + 1, TString(u"%02d"));
}

TString TFakeEngine::OutputPinName(int32_t pin) {
  return TString(u"Out ") + IntToString(pin / 2 + 1, TString(u"%02d"));
}

void TFakeEngine::ProcessMidiEvents(const TList<TPluginMidiEvent>& events) {
  // Failing calls are counted too. With mMidiFailures at 2, two calls throw and lose their events,
  // and the third takes its own.
  ++mMidiCalls;
  if (mMidiFailures > 0) {
    --mMidiFailures;
    throw TReadableException(TString(u"no MIDI today"));
  }
  for (const TPluginMidiEvent& event : events) {
    // Events beyond the reserved capacity are dropped, since growing the list would allocate
    // during processing.
    if (mReceived.Count() < mReceived.Capacity()) {
      mReceived.Append(event);
    }
  }
}

void TFakeEngine::ProcessBlock(const TAudioInputChannels& inputsLeft, const TAudioInputChannels& inputsRight,
                               const TAudioOutputChannels& outputsLeft, const TAudioOutputChannels& outputsRight,
                               int32_t frames, TAudioTimeInfo* info) {
  if (mThrowInProcess) {
    throw TReadableException(TString(u"engine failure"));
  }
  ++mBlocks;
  mLastFrames = frames;
  // Touches the last frame's slot in the working buffer, as a real render would. A block that
  // doesn't fit is only counted, and zero frames are skipped because the index would wrap around.
  if (size_t(frames) > mWork.size()) {
    ++mBlocksBeyondWork;
  } else if (frames > 0) {
    mWork[size_t(frames) - 1] = kEngineLevel;
  }
  mHadTimeInfo = info != nullptr;
  if (info) {
    mLastTimeInfo = *info;
  }
  mGenerations[0] = inputsLeft.mGeneration;
  mGenerations[1] = inputsRight.mGeneration;
  mGenerations[2] = outputsLeft.mGeneration;
  mGenerations[3] = outputsRight.mGeneration;
  // Slots past a list's count are set to null, so no pointer from an earlier block remains.
  for (int32_t pair = 0; pair < 12; ++pair) {
    mListed[0][pair] = pair < inputsLeft.mCount ? inputsLeft.mpChannels[pair] : nullptr;
    mListed[1][pair] = pair < inputsRight.mCount ? inputsRight.mpChannels[pair] : nullptr;
    mListed[2][pair] = pair < outputsLeft.mCount ? outputsLeft.mpChannels[pair] : nullptr;
    mListed[3][pair] = pair < outputsRight.mCount ? outputsRight.mpChannels[pair] : nullptr;
  }
  // The left list's count drives both sides, so the right list must hold as many channels. With
  // one input pair and twelve output pairs, pair 0 carries the input and pairs 1 to 11 the
  // constant level.
  for (int32_t pair = 0; pair < outputsLeft.mCount; ++pair) {
    for (int32_t frame = 0; frame < frames; ++frame) {
      const bool copy = pair == 0 && inputsLeft.mCount > 0;
      outputsLeft.mpChannels[pair][frame] = copy ? inputsLeft.mpChannels[0][frame] : kEngineLevel;
      outputsRight.mpChannels[pair][frame] = copy ? inputsRight.mpChannels[0][frame] : kEngineLevel;
    }
  }
}

// ---- the seams

void InitializeProcessApi() { ++gFakeParts.mProcessApiStarts; }
void FinalizeProcessApi() {
  // Counted before the throw, so a test sees the call even when it fails.
  ++gFakeParts.mProcessApiEnds;
  if (gFakeParts.mFailFinalizing) {
    throw TReadableException(TString(u"the API won't end"));
  }
}
void CreatePluginApplication() { ++gFakeParts.mApplications; }
void ReleasePluginApplication() {
  --gFakeParts.mApplications;
  if (gFakeParts.mFailReleasingApplication) {
    throw std::runtime_error("the application won't go");
  }
}

TPtr<TAudioPluginShell::TDocument> CreatePluginDocument() {
  if (gFakeParts.mFailDocument) {
    throw TReadableException(TString(u"no document today"));
  }
  auto* document = new TFakeDocument();
  gFakeParts.mpLastDocument = document;
  return TPtr<TAudioPluginShell::TDocument>(document);
}

TPtr<TAudioPluginShell::TEngine> CreatePluginEngine(TAudioPluginShell::TDocument* document) {
  auto* engine = new TFakeEngine(document);
  gFakeParts.mpLastEngine = engine;
  return TPtr<TAudioPluginShell::TEngine>(engine);
}

void TFakeGui::SetEditorWindow(TWindow* window) {
  // Only a real window can be refused; null gets through, so the editor can still be detached. A
  // refusal leaves mpWindow and the count unchanged.
  if (window && mRefusesWindow) {
    throw TReadableException(TString(u"no skin"));
  }
  mpWindow = window;
  mWindowsShownIn += window ? 1 : 0;
  if (window && mpInstallViews) mpInstallViews(*this, *window);
}

void TFakeGui::SetWantsKeys(bool wants) {
  mWantsKeysChanged.NotifyBeforeChange();
  mWantsKeys = wants;
  mWantsKeysChanged.NotifyAfterChange();
}

TPtr<TAudioPluginShell::TGui> CreatePluginGui(TAudioPluginShell::TDocument* document) {
  // Without mMakesGui the shell gets null, an instance that has no editor, and mpLastGui stays as
  // it was.
  if (!gFakeParts.mMakesGui) {
    return nullptr;
  }
  auto* gui = new TFakeGui(document);
  gFakeParts.mpLastGui = gui;
  return TPtr<TAudioPluginShell::TGui>(gui);
}

}  // namespace velmora
