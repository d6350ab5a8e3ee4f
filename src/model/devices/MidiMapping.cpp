/*
 * Holds how one MIDI message is read and turns notes and controller values into action messages.
 * The descriptor methods choose kind and value by the note or controller mode, and Message adds
 * the present Min and Max. Member changes take another path: MemberChanged repackages them as
 * events that name this mapping and fires them at the permanent observable. The action record
 * stands apart from both and is filled or emptied as a whole.
 */
#include "model/devices/MidiMapping.h"

#include "document/observables/ElementNames.h"

namespace velmora {

// ---- action record

void TMidiMappingAction::Assign(TReferenceCountable* invoker, const TNoteOnHandler& noteOn,
                                const TNoteOffHandler& noteOff,
                                const TControllerHandler& controller, int bindingKind) {
  // A plain pointer, so the record doesn't keep the invoker alive; the binding must be cleared or
  // replaced before the invoker goes.
  mpInvoker = invoker;
  mNoteOnHandler = noteOn;
  mNoteOffHandler = noteOff;
  mControllerHandler = controller;
  mBindingKind = bindingKind;
}

void TMidiMappingAction::Clear() { Assign(nullptr, {}, {}, {}, kUnbound); }

// ---- change event

TMidiMappingChangedObservable::TMidiMappingChangedObservable(TMidiMapping* mapping)
    : mMapping(mapping) {}

TMidiMapping* TMidiMappingChangedObservable::Mapping() const { return mMapping.Get(); }

// ---- names

void TMidiMapping::TMappingModeNames::Names(TList<TString>& names) {
  names.Append(u"Controllers");
  names.Append(u"Notes");
}

void TMidiMapping::TControllerModeNames::Names(TList<TString>& names) {
  names.Append(u"Absolute 7 bit");
  names.Append(u"Relative signed bit");
  names.Append(u"Relative signed bit 2");
  names.Append(u"Relative bin offset");
  names.Append(u"Relative two's comp");
}

void TMidiMapping::TNoteModeNames::Names(TList<TString>& names) {
  names.Append(u"Trigger");
  names.Append(u"Gate");
  names.Append(u"Value");
}

// ---- mapping

TMidiMapping::TMidiMapping()
    : mMappingMode(kControllers),
      mControllerMode(kAbsolute7Bit),
      mNoteMode(kValue),
      mChannel(-1),
      mCCNumberOrNote(-1),
      mMin(0.0f),
      mMax(1.0f),
      mInverse(false),
      mpChangedObservable(new TMidiMappingChangedObservable(nullptr)) {
  VELMORA_ADD_MEMBER(mMappingMode, kMemberStored);
  VELMORA_ADD_MEMBER(mControllerMode, kMemberStored);
  VELMORA_ADD_MEMBER(mNoteMode, kMemberStored);
  VELMORA_ADD_MEMBER(mChannel, kMemberStored);
  VELMORA_ADD_MEMBER(mCCNumberOrNote, kMemberStored);
  VELMORA_ADD_MEMBER(mMin, kMemberStored);
  VELMORA_ADD_MEMBER(mMax, kMemberStored);
  VELMORA_ADD_MEMBER(mInverse, kMemberRead);
  UpdateElementName();
  for (TObservable* pMember : {static_cast<TObservable*>(&mMappingMode),
                               static_cast<TObservable*>(&mControllerMode),
                               static_cast<TObservable*>(&mNoteMode),
                               static_cast<TObservable*>(&mChannel),
                               static_cast<TObservable*>(&mCCNumberOrNote),
                               static_cast<TObservable*>(&mMin), static_cast<TObservable*>(&mMax),
                               static_cast<TObservable*>(&mInverse)}) {
    pMember->AddObserver(this, &TMidiMapping::MemberChanged);
  }
}

TMidiMapping::~TMidiMapping() { DetachAll(); }

void TMidiMapping::NodeHookA() {
  // A reset goes to 0, while a new mapping starts at -1 in both; the modes, Min and Max stay as
  // they are.
  mChannel = 0;
  mCCNumberOrNote = 0;
}

void TMidiMapping::MemberChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (!IsChangeKind(kind) || !mpChangedObservable->HasObservers()) {
    return;
  }
  // Each notification gets a fresh event, because the permanent observable itself names no
  // mapping.
  TPtr<TMidiMappingChangedObservable> event(new TMidiMappingChangedObservable(this));
  if (kind == kNotifyBeforeChange) {
    event->FireBefore(*mpChangedObservable);
  } else {
    event->FireAfter(*mpChangedObservable);
  }
}

TMidiActionMessage TMidiMapping::Message(int kind, int value, bool boolean) const {
  TMidiActionMessage message;
  message.mKind = kind;
  message.mIntValue = value;
  message.mBooleanValue = boolean;
  message.mMinScaling = mMin.Value();
  message.mMaxScaling = mMax.Value();
  return message;
}

TMidiActionMessage TMidiMapping::ToTriggerDescriptor(int velocity) const {
  switch (mNoteMode.Value()) {
    case kTrigger:
      // A trigger carries no value, so the velocity is dropped and -1 fills the field.
      return Message(TMidiActionMessage::kTrigger, -1, false);
    case kGate:
      // The velocity is ignored: a gate gives 127 until the note-off gives 0 through
      // ToValueDescriptor.
      return Message(TMidiActionMessage::kAbsoluteValue, 127, true);
    case kValue:
      // Velocity 64 still gives false, 65 gives true.
      return Message(TMidiActionMessage::kAbsoluteValue, velocity, velocity > 64);
    default:
      return Message(TMidiActionMessage::kNothing, -1, false);
  }
}

TMidiActionMessage TMidiMapping::ToValueDescriptor() const {
  if (mNoteMode.Value() == kGate) {
    return Message(TMidiActionMessage::kAbsoluteValue, 0, false);
  }
  return Message(TMidiActionMessage::kNothing, -1, false);
}

TMidiActionMessage TMidiMapping::ToRelativeDescriptor(int value) const {
  if (mControllerMode.Value() != kAbsolute7Bit) {
    // The step's sign becomes the boolean: in "Relative signed bit" 67 gives step 3 and true,
    // while 3 gives step -3 and false.
    const int step = DecodeRelativeControllerValue(mControllerMode.Value(), value);
    return Message(TMidiActionMessage::kRelativeValue, step, step > 0);
  }
  return Message(TMidiActionMessage::kAbsoluteValue, value, value > 64);
}

int DecodeRelativeControllerValue(int controllerMode, int value) {
  switch (controllerMode) {
    case TMidiMapping::kRelativeSignedBit2:
      // 5 gives 5, and 67 gives -3.
      return value <= 63 ? value : 64 - value;
    case TMidiMapping::kRelativeBinOffset:
      // 64 means no movement: 66 gives 2, and 60 gives -4.
      return value - 64;
    case TMidiMapping::kRelativeTwosComp:
      // 1 gives 1, and 127 gives -1.
      return value <= 64 ? value : value - 128;
    case TMidiMapping::kRelativeSignedBit:
    default:
      // The signs run opposite to kRelativeSignedBit2: 67 gives 3, and 3 gives -3.
      return value >= 65 ? value - 64 : -value;
  }
}

}  // namespace velmora
