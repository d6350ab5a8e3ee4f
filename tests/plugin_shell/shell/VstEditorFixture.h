#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakePluginParts.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "plugin_shell/VstEditor.h"
#include "plugin_shell/framework/FakeFrameClock.h"

namespace velmora {

namespace EditorTest {

// Counts the frame events that reach the instance's listeners, and runs
// the test's step at each begin.
class TFrameCounter : public TApplicationEventListener {
 public:
  bool HandleApplicationEvent(const TApplicationEvent& event) override;
  std::function<void()> mOnBegin;
  int mBegins = 0;
  int mEnds = 0;
  int mIdles = 0;
};

// An instance of the fake parts with an editor, its event queue, the fake
// clock and the frame rate the test sets; messages shown are recorded.
class TEditorFixture {
 public:
  TEditorFixture();
  ~TEditorFixture();

  vst::TIntPtr Dispatch(int32_t opcode, int32_t index = 0, vst::TIntPtr value = 0,
                        void* ptr = nullptr);
  TVstPluginShell::TVstEditor* Editor() const { return mpShell->Editor(); }
  // 0: no limit.
  static void SetFrameRate(int framesPerSecond);
  void SetWantsKeys(bool wants);
  // A command to the GUI role that counts mNotes up.
  void PostNoteCommand();

  TFakeFrameClock mClock;
  vst::TEffect* mpEffect = nullptr;
  TVstPluginShell* mpShell = nullptr;
  TFakeGui* mpGui = nullptr;
  int32_t mIndex = -1;
  std::unique_ptr<TFrameCounter> mpFrames;
  std::vector<std::string> mMessages;
  int mNotes = 0;
};

}  // namespace EditorTest

}  // namespace velmora
