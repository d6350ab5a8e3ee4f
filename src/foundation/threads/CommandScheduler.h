#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Command.h"

namespace velmora {

// Says which scheduled commands RemoveMatching drops.
class TCommandMatch {
 public:
  virtual ~TCommandMatch() = default;
  virtual bool Matches(TCommand* command) = 0;
};

// Runs commands at sample times inside the blocks its owner renders, and
// cuts those blocks at the commands' due times. Belongs to one thread and
// takes no locks. Commands with equal due times run in scheduling order.
class TCommandScheduler : public TReferenceCountable {
 public:
  TCommandScheduler() = default;
  ~TCommandScheduler() override;

  // A delay of 0 or less runs the command at once.
  void Schedule(TCommand* command, int32_t delayFrames);
  void RemoveMatching(TCommandMatch& match);
  void Clear();

  void Advance(int32_t frames) { AdvanceTo(mCurrentTime + frames); }
  // Runs the commands due before `time`, then stands at `time`.
  void AdvanceTo(int64_t time);
  // Advances by at most `frames`, up to the next due command, running the
  // commands due at the start of the step; returns the frames advanced.
  int32_t Process(int32_t frames) {
    // Empty, as in most blocks: the whole step, without the call.
    if (!mpHead) {
      mCurrentTime += frames;
      mFramesUntilNextDue = -1;
      return frames;
    }
    return ProcessDue(frames);
  }
  void UpdateNextDue();

  int64_t CurrentTime() const { return mCurrentTime; }
  // Frames until the first command still in the future; -1 when empty.
  int32_t FramesUntilNextDue() const { return mFramesUntilNextDue; }
  bool IsEmpty() const { return mpHead == nullptr; }

 private:
  // Unlinks the head, moves the clock to its due time and runs it.
  void RunHead();
  int32_t ProcessDue(int32_t frames);

  int64_t mCurrentTime = 0;
  int32_t mFramesUntilNextDue = -1;
  TCommand* mpHead = nullptr;
  // The last command: a flood due in order is appended without a walk.
  TCommand* mpTail = nullptr;
  // The command scheduled last while it waits: where the next insertion
  // due no earlier starts its walk.
  TCommand* mpLastScheduled = nullptr;
};

}  // namespace velmora
