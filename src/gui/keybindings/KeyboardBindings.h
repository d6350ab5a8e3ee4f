#pragma once

#include <cstdint>
#include <typeinfo>

#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentRoot.h"
#include "foundation/files/Directory.h"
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

  bool HasKey() const { return mKey.KeyCode() != kKeyCodeNone; }
  // Observers hear of it only when the key changes.
  void SetKey(const TKeyboardKey& key) { mKey.Assign(key); }
  // Topic and name as the user sees them, any case.
  bool IsNamed(const TString& topic, const TString& name) const;

  TObservableBaseType<TString> mTopic;
  TObservableBaseType<TString> mBinding;
  TKeyboardKey mKey;

  TKeyBindingHandler mHandler;
  bool mAutoRepeat = true;
};

// The bindings of one focus-view class.
class TKeyboardCategory : public TDocumentNode {
 public:
  TKeyboardCategory();
  TKeyboardCategory(const TString& name, TKeyBindingScope viewClass);

  // The first binding of the name (any topic), any case; null when none.
  TKeyBinding* BindingByName(const TString& name) const;
  // The first binding of the topic and name, any case; null when none.
  TKeyBinding* FindBinding(const TString& topic, const TString& name) const;
  // The first binding other than `skip` whose key is the key; null when none.
  TKeyBinding* FindBindingWithKey(const TKeyBinding* skip, const TKeyboardKey& key) const;
  // False while no registration claimed the category.
  bool HasViewType() const;
  void SetViewType(TKeyBindingScope viewClass);

  TObservableBaseType<TString> mIdentifier;
  TDocumentList<TKeyBinding> mKeyBindings;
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

// Makes "KeyBindings.xslt" available beside the file: the one in the
// preferences folder, else a copy of the resources' "Stylesheets" one (an
// existing copy is never overwritten). True when the preferences folder
// holds it afterwards.
bool ProvideKeyBindingsStyleSheet(const TDirectory& resources, const TDirectory& preferences);

// The key bindings of one window: categories of commands bound to focus
// view classes, each command with a key. Registrations give the commands
// their handlers; keys a user set (read from the file) stay. Names of
// categories, topics and bindings are compared ignoring case. GUI role.
class TKeyboardBindings : public TWindowKeyBindings {
 public:
  // An empty document; it names the stylesheet when the process's first
  // registry found or copied one.
  TKeyboardBindings();

  static TString FilePath();

  TKeyBindingsDocument& Document() const { return *mpDocument; }
  int32_t CategoryCount() const { return mpDocument->mCategories.NodeCount(); }
  TKeyboardCategory* CategoryAt(int32_t index) const { return mpDocument->mCategories.At(index); }
  TStringList CategoryNames() const;
  // The first of the name; null when none.
  TKeyboardCategory* CategoryByName(const TString& name) const;
  // The last registered for exactly this class; null when none.
  TKeyboardCategory* CategoryForViewType(TKeyBindingScope viewClass) const;
  bool HasCategoryForViewType(TKeyBindingScope viewClass) const {
    return CategoryForViewType(viewClass) != nullptr;
  }

  // Gives an existing category of the name the class, else adds one.
  TKeyboardCategory& AddCategory(const TString& name, TKeyBindingScope viewClass);
  // A binding the category holds already takes the texts, handler and
  // flag and keeps its key; a new one takes the default key. A missing
  // category is made, unclaimed.
  TKeyBinding& AddBinding(const TString& category, const TString& topic, const TString& name,
                          const TKeyBindingHandler& handler, const TKeyboardKey& defaultKey,
                          bool autoRepeat);
  // The tables' form: a plain function, null for none.
  TKeyBinding& AddBindingVA(const TString& category, const TString& topic, const TString& name,
                            TKeyBindingHandler::TFunction function, const TKeyboardKey& defaultKey,
                            bool autoRepeat);

  bool HasBinding(const TString& category, const TString& topic, const TString& name) const;
  // Its key; code -1 when there is no such binding or it has no key.
  TKeyboardKey KeyOfBinding(const TString& category, const TString& topic,
                            const TString& name) const;
  // The first such binding; nothing when there is none.
  void RemoveBinding(const TString& category, const TString& topic, const TString& name);

  // Runs the handler of every binding of the class's category whose key is
  // the key (a selection key as its plain key); repeats reach only bindings
  // that repeat. Modifier keys alone run nothing. True when a handler ran.
  bool HandleKey(TKeyBindingScope viewClass, const TKeyboardKey& key, bool released, bool repeated);
  // The key of the first binding with the handler; code -1 when none.
  void KeyForHandler(TKeyboardKey& key, const TKeyBindingHandler& handler) const;
  TKeyboardKey KeyForHandlerFunction(TKeyBindingHandler::TFunction function) const;
  // The category of the first binding with the handler; empty when none.
  TString CategoryOfHandler(const TKeyBindingHandler& handler) const;
  // The binding other than `skip` a key in the category would clash with:
  // in the category itself or in "Global"; a "Global" key clashes
  // everywhere. Null when none, and for no key.
  TKeyBinding* FindConflict(const TKeyBinding* skip, const TString& category,
                            const TKeyboardKey& key) const;

  bool IsNoteInputEnabled() const override { return mNoteInputEnabled; }
  void SetNoteInputEnabled(bool enabled) override { mNoteInputEnabled = enabled; }

  // After the tables ran: drops categories no table claimed and bindings
  // without a handler, unbinds reserved, selection and (with note input)
  // piano keys, and settles shared keys: "Global" keeps its keys, and
  // within "Global" the first binding, elsewhere the last one.
  void RemoveInvalidBindings();

 private:
  TKeyBinding* FindBinding(const TString& category, const TString& topic, const TString& name,
                           TKeyboardCategory** owner = nullptr) const;
  template <typename TVisit>
  const TKeyBinding* FirstBindingWithHandler(const TKeyBindingHandler& handler,
                                             TVisit&& visit) const;

  TPtr<TKeyBindingsDocument> mpDocument;
  bool mNoteInputEnabled = false;
};

// The application's operations on the main window's bindings, which rank
// above; the application fills them. Unset ones do nothing.
struct TKeyBindingsApplicationHooks {
  // Loads the file into the registry (its defaults back after an error) and
  // rebuilds the bindings and menus.
  void (*mpImportKeyBindings)(const TString& path) = nullptr;
  void (*mpExportKeyBindings)(const TString& path) = nullptr;
  // Every key back at its default, then the bindings and menus rebuilt.
  void (*mpRestoreDefaultKeyBindings)() = nullptr;
  void (*mpRebuildMenu)() = nullptr;
  // Notified before and after each rebuild of the bindings; null without
  // an application.
  TObservable* (*mpKeyBindingBang)() = nullptr;
};
TKeyBindingsApplicationHooks& KeyBindingsApplicationHooks();

// The key bindings of the application's main window; null without a main
// window.
const TKeyboardBindings* MainWindowKeyboardBindings();
// The key a control or menu entry shows: with a handler and a main window
// the key bound to the handler now (code -1 when none), else its own key.
TKeyboardKey ShownKeyOf(const TKeyBindingHandler& handler, const TKeyboardKey& ownKey);

}  // namespace velmora
