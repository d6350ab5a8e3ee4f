/*
 * Limits the time a thread spends compiling scripts during one load. The outermost budget
 * registers itself in a thread-local pointer, through which the static methods find it.
 */
#include "scripting/engine/ScriptCompileBudget.h"

#include <algorithm>

namespace velmora {

namespace {

thread_local TScriptCompileBudget* tpCurrentCompileBudget = nullptr;

}  // namespace

TScriptCompileBudget::TScriptCompileBudget(uint32_t milliseconds, uint32_t sliceMilliseconds)
    : mActive(tpCurrentCompileBudget == nullptr), mLeft(milliseconds), mSlice(sliceMilliseconds) {
  if (mActive) {
    tpCurrentCompileBudget = this;
  }
}

TScriptCompileBudget::~TScriptCompileBudget() {
  if (mActive) {
    tpCurrentCompileBudget = nullptr;
  }
}

uint32_t TScriptCompileBudget::GrantedMilliseconds(uint32_t limit) {
  const TScriptCompileBudget* pBudget = tpCurrentCompileBudget;
  if (!pBudget) {
    return limit;
  }
  // With a limit of 500, a slice of 200 and 50 left, this grants 50.
  return uint32_t(std::min<uint64_t>({limit, pBudget->mSlice, pBudget->mLeft}));
}

void TScriptCompileBudget::Spend(uint64_t milliseconds) {
  if (TScriptCompileBudget* pBudget = tpCurrentCompileBudget) {
    // Capped at the rest, so the unsigned count stops at 0 and cannot wrap.
    pBudget->mLeft -= std::min(milliseconds, pBudget->mLeft);
  }
}

}  // namespace velmora
