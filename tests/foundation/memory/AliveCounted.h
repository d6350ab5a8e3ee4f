#pragma once

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// A reference-counted object that keeps `*alive` at the number of its
// instances, to see when a container lets go of its references.
class TAliveCounted : public TReferenceCountable {
 public:
  explicit TAliveCounted(int* alive) : mpAlive(alive) { ++*mpAlive; }
  ~TAliveCounted() override { --*mpAlive; }

 private:
  int* mpAlive;
};

}  // namespace velmora
