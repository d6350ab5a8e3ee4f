#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "foundation/memory/NeverDestroyed.h"

namespace velmora {

// Table sets built once per sample rate and kept, unchanged, for the rest
// of the process: instances at different rates each read their own, and a
// rate change never rewrites tables another instance is reading. A set is
// found without a lock once it exists; a missing one is built under a lock,
// which the engine does off the audio thread before it applies the rate.
// The biquads, the bulk of a set, only some filters read: a set gets them
// once a filter that may read them exists in the process, and every set
// built after that gets them with the rest.
// TTables is built from a rate (its constructor), tells it (Rate()) and
// adds its biquads (BuildBiquads()).
template <typename TTables>
class TRateTables {
 public:
  TRateTables() = default;
  TRateTables(const TRateTables&) = delete;
  TRateTables& operator=(const TRateTables&) = delete;
  ~TRateTables() {
    for (TNode* node = mpHead.load(std::memory_order_acquire); node;) {
      delete std::exchange(node, node->mpNext);
    }
  }

  // Null for a rate that is not positive.
  const TTables* ForRate(int32_t rate) {
    if (rate <= 0) return nullptr;
    if (const TTables* found = Find(rate)) return found;
    const std::lock_guard<std::mutex> lock(mBuildLock);
    if (const TTables* found = Find(rate)) return found;
    // Kept as long as the list.
    TNode* node = new TNode{TTables(rate), mpHead.load(std::memory_order_relaxed)};
    if (mBiquadsNeeded.load(std::memory_order_relaxed)) node->mTables.BuildBiquads();
    mpHead.store(node, std::memory_order_release);
    return &node->mTables;
  }

  // Gives every set its biquads, now and from now on. Called off the audio
  // thread by the owner of a filter that may read them, before the filter
  // can process; once done it takes no lock.
  void NeedBiquads() {
    if (mBiquadsNeeded.load(std::memory_order_acquire)) return;
    const std::lock_guard<std::mutex> lock(mBuildLock);
    if (mBiquadsNeeded.load(std::memory_order_relaxed)) return;
    for (TNode* node = mpHead.load(std::memory_order_relaxed); node; node = node->mpNext) {
      node->mTables.BuildBiquads();
    }
    mBiquadsNeeded.store(true, std::memory_order_release);
  }

 private:
  struct TNode {
    TTables mTables;
    TNode* mpNext;
  };

  const TTables* Find(int32_t rate) const {
    for (const TNode* node = mpHead.load(std::memory_order_acquire); node; node = node->mpNext) {
      if (node->mTables.Rate() == rate) return &node->mTables;
    }
    return nullptr;
  }

  std::atomic<TNode*> mpHead{nullptr};
  std::atomic<bool> mBiquadsNeeded{false};
  std::mutex mBuildLock;
};

// What a bank's tables of one rate share: the set of a rate (null for a
// rate that is not positive), the 44100 Hz set banks start with, the rate a
// set was built for, and the biquads of every set on demand (see
// TRateTables::NeedBiquads).
template <typename TTables>
class TRateTableSet {
 public:
  static const TTables* ForRate(int32_t rate) { return Sets().ForRate(rate); }
  static void NeedBiquads() { Sets().NeedBiquads(); }
  static const TTables& Default() {
    static const TTables& tables = *ForRate(44100);
    return tables;
  }
  int32_t Rate() const { return mRate; }

 protected:
  explicit TRateTableSet(int32_t rate) : mRate(rate) {}

 private:
  static TRateTables<TTables>& Sets() {
    // A host may exit with engines still open.
    static TNeverDestroyed<TRateTables<TTables>> sets;
    return *sets;
  }

  int32_t mRate;
};

}  // namespace velmora
