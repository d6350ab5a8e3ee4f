#include "foundation/system/Seam.h"

namespace velmora {

namespace {

// Seams are never destroyed before the process ends, so the list keeps
// plain pointers; it is made on first use, whatever the static order.
std::mutex& SeamListLock() {
  static std::mutex lock;
  return lock;
}

std::vector<const TSeamBase*>& SeamList() {
  static std::vector<const TSeamBase*> list;
  return list;
}

}  // namespace

void TSeamBase::MarkFilled(bool filled) {
  mFilled.store(filled);
  if (filled && !mListed.exchange(true)) {
    const std::lock_guard<std::mutex> guard(SeamListLock());
    SeamList().push_back(this);
  }
}

std::vector<std::string> FilledSeamNames() {
  std::vector<std::string> names;
  const std::lock_guard<std::mutex> guard(SeamListLock());
  for (const TSeamBase* pSeam : SeamList()) {
    if (pSeam->IsFilled()) names.push_back(pSeam->Name());
  }
  return names;
}

}  // namespace velmora
