/*
 * Throws the full-list error here, so the template header needs no exception class.
 */
#include "foundation/memory/StackList.h"

#include "foundation/system/Exceptions.h"

namespace velmora {

void ThrowStackListFull() { throw TReadableException(u"Fatal error in a stack based list. Out of memory"); }

}  // namespace velmora
