#pragma once

#include <exception>
#include <utility>

namespace velmora {

// Runs a function when the scope ends, by return or by exception, unless
// dismissed first. Dismissing it once the work succeeded makes it a clean-up
// for failures only:
//
//   TScopeExit freeOnFailure([&] { MemFree(memory); });
//   Fill(memory);
//   freeOnFailure.Dismiss();
//
// On a normal exit an exception from the function reaches the caller. While
// an exception unwinds the scope, one from the function is dropped: the
// first failure is the one to report, and a second one would terminate.
template <typename TFunction>
class TScopeExit {
 public:
  explicit TScopeExit(TFunction function)
      : mFunction(std::move(function)), mUncaughtOnEntry(std::uncaught_exceptions()) {}
  ~TScopeExit() noexcept(false) {
    if (!mArmed) {
      return;
    }
    if (std::uncaught_exceptions() > mUncaughtOnEntry) {
      try {
        mFunction();
      } catch (...) {
      }
    } else {
      mFunction();
    }
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

  void Dismiss() { mArmed = false; }

 private:
  TFunction mFunction;
  int mUncaughtOnEntry;
  bool mArmed = true;
};

// Raises a nesting counter for a scope, so that code can tell it runs
// inside a change it started itself.
class TDepthScope {
 public:
  explicit TDepthScope(int& depth) : mDepth(depth) { ++mDepth; }
  ~TDepthScope() { --mDepth; }
  TDepthScope(const TDepthScope&) = delete;
  TDepthScope& operator=(const TDepthScope&) = delete;

 private:
  int& mDepth;
};

}  // namespace velmora
