#pragma once

#include <tuple>

namespace velmora {

// Stores a set-up's arguments in the object's fields; false when each equals
// the stored value, so that a set-up called every block skips its work.
template <typename... TArgs>
bool StoreSetUp(std::tuple<TArgs&...> stored, const TArgs&... arguments) {
  if (stored == std::tie(arguments...)) return false;
  stored = std::tie(arguments...);
  return true;
}

}  // namespace velmora
