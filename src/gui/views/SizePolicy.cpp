/*
 * Lets size policies share length objects: two process-wide slots hold a manual length and an
 * unbounded dynamic one, and the setters of a policy store the slot's object in place of an
 * incoming length that compares equal to it. The slots are empty until InitDefaultLengths fills
 * them and again after ReleaseDefaultLengths, and a length set at such a time is stored as it
 * came.
 */
#include "gui/views/SizePolicy.h"

namespace velmora {

namespace {

// Process-wide, GUI role only, like the views that share them.
TPtr<TLengthPolicy>& SharedManual() {
  static TPtr<TLengthPolicy> length;
  return length;
}

TPtr<TLengthPolicy>& SharedDynamic() {
  static TPtr<TLengthPolicy> length;
  return length;
}

// A length equal to a shared one becomes the shared object.
TPtr<TLengthPolicy> Shared(const TPtr<TLengthPolicy>& length) {
  // A null length equals neither filled slot and so stays null.
  if (SharedManual() && LengthsEqual(length.Get(), SharedManual().Get())) return SharedManual();
  if (SharedDynamic() && LengthsEqual(length.Get(), SharedDynamic().Get())) return SharedDynamic();
  return length;
}

}  // namespace

bool LengthsEqual(const TLengthPolicy* a, const TLengthPolicy* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  if (a->IsManual() && b->IsManual()) return true;
  // A fixed length also answers IsDynamic and is compared by its bounds alone: TFixedLength(20)
  // equals TDynamicLength(20, 20).
  if (a->IsDynamic() && b->IsDynamic()) {
    const auto* da = static_cast<const TDynamicLength*>(a);
    const auto* db = static_cast<const TDynamicLength*>(b);
    return da->Minimum() == db->Minimum() && da->Maximum() == db->Maximum();
  }
  return false;
}

TSizePolicy::TSizePolicy() {
  // Before the module's start (tests of lone views) a private manual length.
  mpHorizontal = SharedManual() ? SharedManual() : TPtr<TLengthPolicy>(new TManualLength());
  mpVertical = SharedManual() ? SharedManual() : mpHorizontal;
}

TSizePolicy::TSizePolicy(const TPtr<TLengthPolicy>& horizontal,
                         const TPtr<TLengthPolicy>& vertical) {
  SetHorizontal(horizontal);
  SetVertical(vertical);
}

void TSizePolicy::SetHorizontal(const TPtr<TLengthPolicy>& length) {
  mpHorizontal = Shared(length);
}

void TSizePolicy::SetVertical(const TPtr<TLengthPolicy>& length) { mpVertical = Shared(length); }

bool TSizePolicy::Equals(const TSizePolicy& other) const {
  return this == &other || (LengthsEqual(mpHorizontal.Get(), other.mpHorizontal.Get()) &&
                            LengthsEqual(mpVertical.Get(), other.mpVertical.Get()));
}

void InitDefaultLengths() {
  // A second call keeps the objects already there, so policies that took them earlier still share
  // them.
  if (!SharedManual()) SharedManual() = new TManualLength();
  if (!SharedDynamic()) SharedDynamic() = new TDynamicLength(0, -1);
}

void ReleaseDefaultLengths() {
  // Only the slots let go here; a policy that still holds a length keeps it alive through its own
  // reference.
  SharedManual().Reset();
  SharedDynamic().Reset();
}

TLengthPolicy* SharedManualLength() { return SharedManual().Get(); }
TLengthPolicy* SharedDynamicLength() { return SharedDynamic().Get(); }

}  // namespace velmora
