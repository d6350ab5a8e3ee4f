#pragma once

#include <cstdint>
#include <typeinfo>

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentRoot.h"
#include "foundation/threads/MemberCallback.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

// What a binding runs: a plain function or an object's member function,
// called with the key-release flag and the auto-repeat flag. Two handlers
// are equal when they call the same function on the same object, which is
// how menus find the key of their command.
class TKeyBindingHandler {
 public:
  using TFunction = void (*)(bool released, bool repeated);

  TKeyBindingHandler() = default;
  TKeyBindingHandler(TFunction function) : mpFunction(function) {}  // NOLINT: a handler's form
  template <typename T>
  TKeyBindingHandler(T* object, void (T::*member)(bool, bool)) : mMember(object, member) {}

  bool IsSet() const { return mpFunction != nullptr || mMember.IsSet(); }
  void operator()(bool released, bool repeated) const {
    if (mpFunction) {
      mpFunction(released, repeated);
    } else {
      mMember(released, repeated);
    }
  }
  bool operator==(const TKeyBindingHandler& other) const {
    return mpFunction == other.mpFunction && mMember == other.mMember;
  }
  bool operator!=(const TKeyBindingHandler& other) const { return !(*this == other); }

 private:
  TFunction mpFunction = nullptr;
  TCallbackSlot<bool, bool> mMember;
};

// The run-time type of a focus view, by which its category is found.
using TKeyBindingScope = const std::type_info*;
// The view class of a category read from a file until a registration
// names its class.
struct TNullClass {};
template <typename T>
TKeyBindingScope KeyBindingScopeOf() {
  return &typeid(T);
}

// One command of "KeyBindings.xml": its topic, name and key are stored; the
// handler and the auto-repeat flag come from the registration.
class TKeyBinding : public TDocumentNode {
 public:
  TKeyBinding();
  TKeyBinding(const TString& topic, const TString& name, const TKeyboardKey& key);

  TObservableBaseType<TString> mTopic;
  TObservableBaseType<TString> mName;
  TKeyboardKey mKey;

  TKeyBindingHandler mHandler;
  bool mAutoRepeat = false;
};

// The bindings of one focus-view class.
class TKeyboardCategory : public TDocumentNode {
 public:
  TKeyboardCategory();
  TKeyboardCategory(const TString& name, TKeyBindingScope viewClass);

  TKeyBinding* BindingByName(const TString& name) const;

  TObservableBaseType<TString> mName;
  TDocumentList<TKeyBinding> mBindings;
  TKeyBindingScope mViewClass;
};

// The content of "KeyBindings.xml".
class TKeyBindingsDocument : public TDocumentRoot {
 public:
  TKeyBindingsDocument();
  TDocumentList<TKeyboardCategory> mCategories;
};

// Makes the document classes of "KeyBindings.xml" known to the reader, and
// installs the windows' maker of key bindings.
void RegisterKeyBindingClasses();

// The key bindings of one window: categories of commands bound to focus
// view classes, each command with a key. Registrations give the commands
// their handlers; keys a user set (read from the file) stay. GUI role.
class TKeyboardBindings : public TWindowKeyBindings {
 public:
  // An empty document.
  TKeyboardBindings();

  static TString FilePath();

  TKeyBindingsDocument& Document() const { return *mpDocument; }
  int32_t CategoryCount() const { return mpDocument->mCategories.NodeCount(); }
  TKeyboardCategory* CategoryAt(int32_t index) const { return mpDocument->mCategories.At(index); }
  // Null when no category has the name.
  TKeyboardCategory* CategoryByName(const TString& name) const;

  // Gives an existing category of the name the class, else adds one.
  TKeyboardCategory& AddCategory(const TString& name, TKeyBindingScope viewClass);
  // A binding the category holds already keeps its key and takes the
  // handler, topic and flag; a new one takes the default key. A reserved
  // key binds nothing: the command stays, without a key.
  TKeyBinding& AddBinding(const TString& category, const TString& topic, const TString& name,
                          const TKeyBindingHandler& handler, const TKeyboardKey& defaultKey,
                          bool autoRepeat);

  // A binding named so in the category, of the topic.
  bool HasBinding(const TString& category, const TString& topic, const TString& name) const;
  // Its key; code -1 when there is no such binding or it has no key.
  TKeyboardKey KeyOfBinding(const TString& category, const TString& topic,
                            const TString& name) const;
  // Nothing when there is no such binding.
  void RemoveBinding(const TString& category, const TString& topic, const TString& name);

  bool HasCategoryForViewType(TKeyBindingScope viewClass) const;
  // Runs the handler of every binding of the view class's categories whose
  // key is the key; auto-repeated keys only reach bindings that repeat.
  // Modifier keys alone, and piano keys while note input is on, run
  // nothing. True when a handler ran.
  bool HandleKey(TKeyBindingScope viewClass, const TKeyboardKey& key, bool released, bool repeated);
  // The key of the first binding with the handler; code -1 when none.
  void KeyForHandler(TKeyboardKey& key, const TKeyBindingHandler& handler) const;

  bool IsNoteInputEnabled() const override { return mNoteInputEnabled; }
  void SetNoteInputEnabled(bool enabled) override { mNoteInputEnabled = enabled; }

  // Drops categories without a view class and bindings without a handler,
  // and unbinds reserved keys.
  void RemoveInvalidBindings();

 private:
  TKeyBinding* FindBinding(const TString& category, const TString& topic, const TString& name,
                           TKeyboardCategory** owner = nullptr) const;

  TPtr<TKeyBindingsDocument> mpDocument;
  bool mNoteInputEnabled = false;
};

}  // namespace velmora
