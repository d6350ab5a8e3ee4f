/*
 * Builds one plug-in instance with a fake GUI and lets a test act as its host. Calls go in through
 * the effect's dispatcher; frame events, shown messages and executed commands come back as
 * counters and texts on the fixture. The destructor closes the editor, then releases the listener
 * before its queue, and closes the instance last.
 */
#include "VstEditorFixture.h"

#include "FakeHost.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "platform/ShellGuiTimer.h"
#include "plugin_shell/PluginEntry.h"
#include "support/TestText.h"

namespace velmora {

namespace EditorTest {

namespace {

int gFrameRate = 0;

// The owner is the fixture registered in the constructor. The kind's number leads the text, as in
// "2 Failed to initialize...".
void RecordMessage(void* owner, const TString& text, TMessageKind kind) {
  static_cast<TEditorFixture*>(owner)->mMessages.push_back(std::to_string(kind) + " " +
                                                           VelmoraTest::Utf8(text));
}

class TNoteCommand : public TCommand {
 public:
  explicit TNoteCommand(int& notes) : mNotes(notes) {}
  void Execute() override { ++mNotes; }
  int& mNotes;
};

}  // namespace

bool TFrameCounter::HandleApplicationEvent(const TApplicationEvent& event) {
  if (IsEventOf<TBeginOfNewFrameEvent>(event)) {
    // Counted before the test's step runs, so the step sees its own frame in mBegins.
    ++mBegins;
    if (mOnBegin) mOnBegin();
  }
  mEnds += IsEventOf<TEndOfFrameEvent>(event) ? 1 : 0;
  mIdles += IsEventOf<TGuiIdleEvent>(event) ? 1 : 0;
  return true;
}

TEditorFixture::TEditorFixture() {
  // The fakes are set before the instance is created, since it is built from them.
  gHost.Reset();
  gFakeParts = TFakePluginParts();
  gFakeParts.mMakesGui = true;
  mpEffect = CreatePluginInstance(FakeHostCallback);
  mpShell = TVstPluginShell::FromEffect(mpEffect);
  mpGui = gFakeParts.mpLastGui;
  mIndex = mpShell->InstanceIndex();
  TScopedInstanceContext context(mIndex);
  TScopedGuiRole role;
  TApplicationEventQueue::CreateInstance(false);
  mpFrames = std::make_unique<TFrameCounter>();
  SetStatusViewMessagePresenter(this, &RecordMessage);
  SetApplicationFrameRateQuery([] { return gFrameRate; });
}

TEditorFixture::~TEditorFixture() {
  {
    TScopedInstanceContext context(mIndex);
    TScopedGuiRole role;
    if (Editor()->IsOpen()) Editor()->Close();
    ClearStatusViewMessagePresenter(this, &RecordMessage);
    mpFrames.reset();
    TApplicationEventQueue::DestroyInstance();
  }
  // Sent after the block above has ended its instance context and GUI role.
  Dispatch(vst::kEffClose);
  SetApplicationFrameRateQuery(nullptr);
  gFrameRate = 0;
}

vst::TIntPtr TEditorFixture::Dispatch(int32_t opcode, int32_t index, vst::TIntPtr value,
                                      void* ptr) {
  return mpEffect->mDispatcher(mpEffect, opcode, index, value, ptr, 0.0f);
}

void TEditorFixture::SetFrameRate(int framesPerSecond) { gFrameRate = framesPerSecond; }

void TEditorFixture::SetWantsKeys(bool wants) {
  TScopedInstanceContext context(mIndex);
  TScopedGuiRole role;
  mpGui->SetWantsKeys(wants);
}

void TEditorFixture::PostNoteCommand() {
  // The context selects this instance's communicator; mNotes rises only once the GUI role serves
  // the command.
  TScopedInstanceContext context(mIndex);
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleGui, new TNoteCommand(mNotes));
}

}  // namespace EditorTest

}  // namespace velmora
