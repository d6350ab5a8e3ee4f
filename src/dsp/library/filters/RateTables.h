#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace velmora {

// Table sets built once per sample rate and kept, unchanged, for the rest
// of the process: instances at different rates each read their own, and a
// rate change never rewrites tables another instance is reading. A set is
// found without a lock once it exists; a missing one is built under a lock,
// which the engine does off the audio thread before it applies the rate.
// TTables is built from a rate (its constructor) and tells it (Rate()).
template <typename TTables>
class TRateTables {
 public:
  // Null for a rate that is not positive.
  const TTables* ForRate(int32_t rate) {
    if (rate <= 0) return nullptr;
    if (const TTables* found = Find(rate)) return found;
    const std::lock_guard<std::mutex> lock(mBuildLock);
    if (const TTables* found = Find(rate)) return found;
    // Kept to the end of the process (reachable from the list).
    TNode* node = new TNode{TTables(rate), mpHead.load(std::memory_order_relaxed)};
    mpHead.store(node, std::memory_order_release);
    return &node->mTables;
  }

 private:
  struct TNode {
    const TTables mTables;
    TNode* mpNext;
  };

  const TTables* Find(int32_t rate) const {
    for (const TNode* node = mpHead.load(std::memory_order_acquire); node; node = node->mpNext) {
      if (node->mTables.Rate() == rate) return &node->mTables;
    }
    return nullptr;
  }

  std::atomic<TNode*> mpHead{nullptr};
  std::mutex mBuildLock;
};

// What a bank's tables of one rate share: the set of a rate (null for a
// rate that is not positive), the 44100 Hz set banks start with, and the
// rate a set was built for.
template <typename TTables>
class TRateTableSet {
 public:
  static const TTables* ForRate(int32_t rate) { return Sets().ForRate(rate); }
  static const TTables& Default() {
    static const TTables& tables = *ForRate(44100);
    return tables;
  }
  int32_t Rate() const { return mRate; }

 protected:
  explicit TRateTableSet(int32_t rate) : mRate(rate) {}

 private:
  static TRateTables<TTables>& Sets() {
    static TRateTables<TTables> sets;
    return sets;
  }

  int32_t mRate;
};

}  // namespace velmora
