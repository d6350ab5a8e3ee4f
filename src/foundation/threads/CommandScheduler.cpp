/*
 * Keeps waiting commands in a linked list sorted by due frame, holding one reference on each.
 * Schedule inserts, while Process and AdvanceTo take commands off the head through RunHead. The
 * clock stands at a command's due time while RunHead runs it, so delays it schedules count from
 * that frame.
 */
#include "foundation/threads/CommandScheduler.h"

#include <algorithm>
#include <climits>

namespace velmora {

TCommandScheduler::~TCommandScheduler() { Clear(); }

void TCommandScheduler::Schedule(TCommand* command, int32_t delayFrames) {
  if (!command) {
    return;
  }
  command->AddReference();
  if (delayFrames <= 0) {
    RunAndReleaseCommand(command);
    return;
  }
  command->mDueTime = mCurrentTime + delayFrames;
  TCommand** link = &mpHead;
  // Equal due times pass the test here and in the walk below, so the new command lands behind its
  // equals.
  if (mpTail && mpTail->mDueTime <= command->mDueTime) {
    link = &mpTail->mpNext;
  } else {
    // A block's events in due order, ahead of a later command: the walk
    // starts at the one scheduled last, not at the head.
    if (mpLastScheduled && mpLastScheduled->mDueTime <= command->mDueTime) {
      link = &mpLastScheduled->mpNext;
    }
    while (*link && (*link)->mDueTime <= command->mDueTime) {
      link = &(*link)->mpNext;
    }
  }
  command->mpNext = *link;
  *link = command;
  if (!command->mpNext) {
    mpTail = command;
  }
  mpLastScheduled = command;
  UpdateNextDue();
}

void TCommandScheduler::RemoveMatching(TCommandMatch& match) {
  bool removed = false;
  TCommand** link = &mpHead;
  mpTail = nullptr;
  mpLastScheduled = nullptr;
  while (*link) {
    TCommand* command = *link;
    if (match.Matches(command)) {
      *link = command->mpNext;
      command->mpNext = nullptr;
      command->ReleaseReference();
      removed = true;
    } else {
      mpTail = command;
      link = &command->mpNext;
    }
  }
  if (removed) {
    UpdateNextDue();
  }
}

void TCommandScheduler::Clear() {
  while (mpHead) {
    TCommand* command = mpHead;
    mpHead = command->mpNext;
    command->mpNext = nullptr;
    command->ReleaseReference();
  }
  mpTail = nullptr;
  mpLastScheduled = nullptr;
  mFramesUntilNextDue = -1;
}

void TCommandScheduler::UpdateNextDue() {
  mFramesUntilNextDue = -1;
  // Commands already due are passed over; if nothing later follows, the result is 0 or negative,
  // which ProcessDue takes as no cut.
  for (TCommand* command = mpHead; command; command = command->mpNext) {
    mFramesUntilNextDue = static_cast<int32_t>(command->mDueTime - mCurrentTime);
    if (mFramesUntilNextDue > 0) {
      break;
    }
  }
}

void TCommandScheduler::RunHead() {
  // Unlinked before it runs, since Execute may itself schedule into this list.
  TCommand* command = mpHead;
  mpHead = command->mpNext;
  if (!mpHead) {
    mpTail = nullptr;
  }
  if (command == mpLastScheduled) {
    mpLastScheduled = nullptr;
  }
  command->mpNext = nullptr;
  mCurrentTime = command->mDueTime;
  RunAndReleaseCommand(command);
}

void TCommandScheduler::AdvanceTo(int64_t time) {
  while (mpHead && mpHead->mDueTime < time) {
    RunHead();
  }
  mCurrentTime = time;
  UpdateNextDue();
}

int32_t TCommandScheduler::ProcessDue(int32_t frames) {
  const int64_t entry = mCurrentTime;
  // At time 100 with commands due at 100 and 130, a request for 64 frames steps 30: the first
  // runs, the second waits for the next call.
  auto step = [&] {
    const int32_t distance = mFramesUntilNextDue <= 0 ? INT32_MAX : mFramesUntilNextDue;
    return std::min(frames, distance);
  };
  int64_t limit = mCurrentTime + step();
  while (mpHead && mpHead->mDueTime < limit) {
    RunHead();
    // Worked out again because the command just run may have scheduled one that is due sooner.
    limit = mCurrentTime + step();
  }
  mCurrentTime = limit;
  UpdateNextDue();
  return static_cast<int32_t>(limit - entry);
}

}  // namespace velmora
