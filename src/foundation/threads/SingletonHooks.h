#pragma once

#include "foundation/threads/Singleton.h"

namespace velmora {

// The start and end hooks of several singletons: each created in turn (one
// whose constructor throws leaves its slot empty and the later ones
// uncreated, and the exception reaches the caller), each destroyed in turn.
template <typename... T>
void CreateSingletons() {
  (T::Create(), ...);
}
template <typename... T>
void DestroySingletons() {
  (T::Destroy(), ...);
}

}  // namespace velmora
