#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

// The counted buffer behind TString; only the text code sees it. Like every
// counted object it dies in the GUI role when its last handle goes elsewhere.
class TString::TStringBuffer : public TReferenceCountable {
 public:
  // A buffer holding the first `length` units of the text (null for none)
  // and a terminator, with room for at least length + 1 units. Allocation
  // failures raise TOutOfMemoryException; nothing leaks.
  static TStringBuffer* Create(const char16_t* text, int length, int capacity);

  ~TStringBuffer() override;

  char16_t* mpChars;
  int32_t mCapacity;

 private:
  TStringBuffer(char16_t* chars, int32_t capacity) : mpChars(chars), mCapacity(capacity) {}
};

// Whether the units of the prefix follow at the text (folded to lower case
// when asked); the text's terminator ends the comparison.
bool StartsWithUnits(const char16_t* text, const char16_t* prefix, bool foldCase);

}  // namespace velmora
