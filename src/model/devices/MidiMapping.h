#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/threads/MemberCallback.h"
#include "scripting/engine/MidiActionMessage.h"

namespace velmora {

class TMidiMapping;

// Where a mapping delivers the messages that match it: the object that owns
// the handlers and the three handlers. Unbound, the handlers are empty.
struct TMidiMappingAction {
  enum TBindingKind : int { kUnbound = -2, kBoundToParameter = 2, kBoundToScriptAction = 3 };

  using TNoteOnHandler = TCallbackSlot<int>;  // the velocity
  using TNoteOffHandler = TCallbackSlot<>;
  using TControllerHandler = TCallbackSlot<int>;  // the controller value

  void Assign(TReferenceCountable* invoker, const TNoteOnHandler& noteOn,
              const TNoteOffHandler& noteOff, const TControllerHandler& controller,
              int bindingKind);
  void Clear();

  TReferenceCountable* mpInvoker = nullptr;
  TNoteOnHandler mNoteOnHandler;
  TNoteOffHandler mNoteOffHandler;
  TControllerHandler mControllerHandler;
  int mBindingKind = kUnbound;
};

// The event a mapping fires around each change of one of its members.
class TMidiMappingChangedObservable : public TObservableOneShotBang {
 public:
  explicit TMidiMappingChangedObservable(TMidiMapping* mapping);

  // Null for the mapping's permanent observable and once the mapping died.
  TMidiMapping* Mapping() const;

 private:
  TWeakPtr<TMidiMapping> mMapping;
};

// Ties one MIDI message (a controller or a note on one channel) to a target:
// a device parameter or a script action. It tells how the message's value
// is read and which part of the target's range it covers; the target binds
// the action record and receives the matching messages through it.
class TMidiMapping : public TDocumentNode {
 public:
  enum TMappingMode : int { kControllers = 0, kNotes = 1 };
  enum TControllerMode : int {
    kAbsolute7Bit = 0,
    kRelativeSignedBit = 1,
    kRelativeSignedBit2 = 2,
    kRelativeBinOffset = 3,
    kRelativeTwosComp = 4
  };
  enum TNoteMode : int { kTrigger = 0, kGate = 1, kValue = 2 };

  struct TMappingModeNames {
    static void Names(TList<TString>& names);
  };
  struct TControllerModeNames {
    static void Names(TList<TString>& names);
  };
  struct TNoteModeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableMappingMode = TObservableEnum<TMappingMode, TMappingModeNames>;
  using TObservableControllerMode = TObservableEnum<TControllerMode, TControllerModeNames>;
  using TObservableNoteMode = TObservableEnum<TNoteMode, TNoteModeNames>;

  TMidiMapping();
  ~TMidiMapping() override;

  // The reset: channel and number 0.
  void NodeHookA() override;

  TObservableMappingMode& MappingModeObservable() { return mMappingMode; }
  TObservableControllerMode& ControllerModeObservable() { return mControllerMode; }
  TObservableNoteMode& NoteModeObservable() { return mNoteMode; }
  TObservableBaseType<int>& ChannelObservable() { return mChannel; }
  TObservableBaseType<int>& CCNumberOrNoteObservable() { return mCCNumberOrNote; }
  TObservableBaseType<float>& MinObservable() { return mMin; }
  TObservableBaseType<float>& MaxObservable() { return mMax; }
  TObservableBaseType<bool>& InverseObservable() { return mInverse; }

  int MappingMode() const { return mMappingMode.Value(); }
  int ControllerMode() const { return mControllerMode.Value(); }
  int NoteMode() const { return mNoteMode.Value(); }
  int Channel() const { return mChannel.Value(); }
  int CCNumberOrNote() const { return mCCNumberOrNote.Value(); }
  float Min() const { return mMin.Value(); }
  float Max() const { return mMax.Value(); }
  bool Inverse() const { return mInverse.Value(); }

  // Observers of the permanent observable receive one before and one after
  // event, each naming this mapping, for every change of a member.
  TMidiMappingChangedObservable& ChangedObservable() { return *mpChangedObservable; }

  TMidiMappingAction& Action() { return mAction; }
  // The action record: the three handlers, then the binding kind. The MIDI
  // mappers copy it into their tables.
  const TMidiMappingAction* MappingDescriptor() const { return &mAction; }

  // The messages a script action gets for a note-on, a note-off and a
  // controller value. "mInverse" is not applied to them.
  TMidiActionMessage ToTriggerDescriptor(int velocity) const;
  TMidiActionMessage ToValueDescriptor() const;
  TMidiActionMessage ToRelativeDescriptor(int value) const;

 private:
  void MemberChanged(TObservable* sender, TNotificationKind kind);
  TMidiActionMessage Message(int kind, int value, bool boolean) const;

  TObservableMappingMode mMappingMode;
  TObservableControllerMode mControllerMode;
  TObservableNoteMode mNoteMode;
  TObservableBaseType<int> mChannel;
  TObservableBaseType<int> mCCNumberOrNote;
  TObservableBaseType<float> mMin;
  TObservableBaseType<float> mMax;
  // Read from older documents only, never written.
  TObservableBaseType<bool> mInverse;

  TMidiMappingAction mAction;
  TPtr<TMidiMappingChangedObservable> mpChangedObservable;
};

// The signed step a relative controller's 7-bit value stands for in the
// controller mode (an unknown mode decodes as "Relative signed bit").
int DecodeRelativeControllerValue(int controllerMode, int value);

}  // namespace velmora
