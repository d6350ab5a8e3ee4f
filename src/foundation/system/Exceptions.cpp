#include <new>

#include "foundation/memory/Memory.h"

// Placeholder until the exception classes land.
void ThrowOutOfMemoryException() { throw std::bad_alloc(); }
