#pragma once

#include <atomic>
#include <concepts>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora {

// A seam: what a higher layer fills for a lower one (a maker of platform
// objects, hooks, a presenter), filled when that layer starts and cleared
// when it ends. Seams are constant-initialized, so static initializers may
// fill them, and every seam once filled is listed by name, so that a test
// finds the ones left filled.
class TSeamBase {
 public:
  constexpr explicit TSeamBase(const char* name) : mpName(name) {}
  TSeamBase(const TSeamBase&) = delete;
  TSeamBase& operator=(const TSeamBase&) = delete;

  const char* Name() const { return mpName; }
  bool IsFilled() const { return mFilled.load(); }

 protected:
  void MarkFilled(bool filled);

 private:
  const char* mpName;
  std::atomic<bool> mFilled{false};
  std::atomic<bool> mListed{false};
};

// The names of the seams filled now, in the order they were first filled.
std::vector<std::string> FilledSeamNames();

// Pointers (functions, objects) are kept atomically; other fills (a table
// of hooks) under a lock, and Get answers a copy. Setting a null pointer, or
// a table equal to an empty one, clears the seam.
template <typename TFill>
class TSeam : public TSeamBase {
 public:
  constexpr explicit TSeam(const char* name) : TSeamBase(name) {}

  void Set(const TFill& fill) {
    if constexpr (kAtomic) {
      if (fill == nullptr) {
        Clear();
        return;
      }
      mStore.store(fill);
    } else {
      if constexpr (std::equality_comparable<TFill>) {
        if (fill == TFill()) {
          Clear();
          return;
        }
      }
      const std::lock_guard<std::mutex> guard(mStore.mLock);
      mStore.mFill = fill;
    }
    MarkFilled(true);
  }
  void Clear() {
    if constexpr (kAtomic) {
      mStore.store(nullptr);
    } else {
      const std::lock_guard<std::mutex> guard(mStore.mLock);
      mStore.mFill = TFill();
    }
    MarkFilled(false);
  }
  // The fill, or the empty value (null, a default table) while cleared.
  TFill Get() const {
    if constexpr (kAtomic) {
      return mStore.load();
    } else {
      const std::lock_guard<std::mutex> guard(mStore.mLock);
      return mStore.mFill;
    }
  }

 private:
  static constexpr bool kAtomic = std::is_pointer_v<TFill>;
  struct TLocked {
    mutable std::mutex mLock;
    TFill mFill{};
  };
  std::conditional_t<kAtomic, std::atomic<TFill>, TLocked> mStore{};
};

}  // namespace velmora
