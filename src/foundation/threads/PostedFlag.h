#pragma once

#include <atomic>

namespace velmora {

// Raised by posters after each post, lowered by the one receiver before it
// looks: a receiver with nothing posted reads one line instead of its
// queues. Lowering is a full barrier, so a post the queues do not show yet
// has raised it again, for the next look. On a line of its own, which its
// posters and its receiver write.
class alignas(64) TPostedFlag {
 public:
  void Raise() { mRaised.store(true); }
  // A look without lowering: a receiver's cheap early-out.
  bool IsRaised() const { return mRaised.load(std::memory_order_relaxed); }
  // True when something was posted since the last look.
  bool Lower() { return IsRaised() && mRaised.exchange(false); }

 private:
  std::atomic<bool> mRaised{false};
};

}  // namespace velmora
