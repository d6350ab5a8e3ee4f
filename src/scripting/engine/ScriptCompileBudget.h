#pragma once

#include <cstdint>

namespace velmora {

// The script compile time one load may spend, shared by everything it
// compiles: a file of many scripts that never end costs this budget, not
// each script its own time limit. The outermost budget of a thread counts;
// one made inside it changes nothing. Without a budget compiles keep their
// own limits.
class TScriptCompileBudget {
 public:
  // `milliseconds` in all, at most `sliceMilliseconds` for one compile.
  TScriptCompileBudget(uint32_t milliseconds, uint32_t sliceMilliseconds);
  ~TScriptCompileBudget();
  TScriptCompileBudget(const TScriptCompileBudget&) = delete;
  TScriptCompileBudget& operator=(const TScriptCompileBudget&) = delete;

  // The time limit a compile of this thread runs under: `limit`, or less
  // inside a budget; 0 once the budget is spent (the compile is refused).
  static uint32_t GrantedMilliseconds(uint32_t limit);
  // What a compile took, taken from the thread's budget.
  static void Spend(uint64_t milliseconds);

 private:
  bool mActive;
  uint64_t mLeft;
  uint32_t mSlice;
};

}  // namespace velmora
