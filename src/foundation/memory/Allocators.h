#pragma once

#include <array>
#include <cstddef>
#include <new>
#include <string_view>
#include <type_traits>

#include "foundation/memory/Memory.h"
#include "foundation/memory/ScopeExit.h"

namespace velmora {

// The readable name of a type as the compiler spells it ("TAlignedAllocator<
// float, 32>"), made at compile time so that asking for it never allocates.
template <typename T>
class TTypeName {
 public:
  static constexpr const char* CStr() { return kStorage.data(); }

 private:
  static constexpr const char* Raw() { return __PRETTY_FUNCTION__; }
  static constexpr std::string_view View() {
    const std::string_view raw = Raw();
    const size_t begin = raw.find("T = ") + 4;
    return raw.substr(begin, raw.rfind(']') - begin);
  }
  // The project's namespace is left out of the tags.
  static constexpr std::string_view kNamespace = "velmora::";
  static constexpr size_t Length() {
    size_t length = 0;
    for (size_t i = 0; i < View().size();) {
      if (View().substr(i, kNamespace.size()) == kNamespace) {
        i += kNamespace.size();
      } else {
        ++i;
        ++length;
      }
    }
    return length;
  }
  static constexpr auto kStorage = [] {
    std::array<char, Length() + 1> text{};
    size_t out = 0;
    for (size_t i = 0; i < View().size();) {
      if (View().substr(i, kNamespace.size()) == kNamespace) {
        i += kNamespace.size();
      } else {
        text[out++] = View()[i++];
      }
    }
    return text;
  }();
};

// Element types without construction (ints, floats, raw pointers, small
// records) live in uninitialised slots; all others are constructed in every
// slot a container allocates.
template <typename T>
inline constexpr bool kIsPlainElement = std::is_trivially_default_constructible_v<T> &&
                                        std::is_trivially_destructible_v<T> &&
                                        std::is_trivially_copyable_v<T>;

template <typename T>
void DestroyElements(T* elements, int count) {
  if constexpr (!kIsPlainElement<T>) {
    for (int i = 0; i < count; ++i) elements[i].~T();
  }
}

// Default-constructs count elements in raw storage; frees the storage with
// `release` and passes the exception on when a constructor throws.
template <typename T, typename TRelease>
T* ConstructElements(void* storage, int count, TRelease release) {
  T* elements = static_cast<T*>(storage);
  if constexpr (!kIsPlainElement<T>) {
    int built = 0;
    TScopeExit releaseOnFailure([&] {
      DestroyElements(elements, built);
      release(storage);
    });
    for (; built < count; ++built) ::new (static_cast<void*>(elements + built)) T();
    releaseOnFailure.Dismiss();
  }
  return elements;
}

// Blocks of the containers from MemAlloc, tagged with this allocator's name.
template <typename T>
class TDefaultArrayAllocator {
 public:
  static const char* Tag() { return TTypeName<TDefaultArrayAllocator<T>>::CStr(); }

  // A block of count (> 0) elements, constructed when T has construction.
  static T* Allocate(int count) {
    void* storage = MemAlloc(Tag(), sizeof(T) * static_cast<size_t>(count));
    return ConstructElements<T>(storage, count, [](void* p) { MemFree(p); });
  }
  // Destroys count elements and frees the block; null is ignored.
  static void Free(T* block, int count) {
    if (!block) return;
    DestroyElements(block, count);
    MemFree(block);
  }
};

// Blocks whose address is a multiple of Alignment bytes (DSP buffers).
template <typename T, int Alignment = 16>
class TAlignedAllocator {
  static_assert(Alignment > 0 && (Alignment & (Alignment - 1)) == 0,
                "alignment must be a power of two");
  static_assert(Alignment >= static_cast<int>(alignof(T)), "alignment below the element's own");

 public:
  static const char* Tag() { return TTypeName<TAlignedAllocator<T, Alignment>>::CStr(); }

  static T* Allocate(int count) {
    void* storage =
        MemAllocAligned(sizeof(T) * static_cast<size_t>(count), Alignment, Tag());
    return ConstructElements<T>(storage, count, [](void* p) { MemFreeAligned(p); });
  }
  static void Free(T* block, int count) {
    if (!block) return;
    DestroyElements(block, count);
    MemFreeAligned(block);
  }
};

}  // namespace velmora
