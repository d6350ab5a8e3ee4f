#include "gui/keybindings/KeyboardBindings.h"

#include "document/observables/ElementNames.h"
#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlNode.h"
#include "foundation/files/Directory.h"

namespace velmora {

namespace {

bool IsValidScope(TKeyBindingScope scope) {
  return scope != nullptr && *scope != typeid(TNullClass);
}

TPtr<TWindowKeyBindings> NewKeyboardBindings() {
  return TPtr<TWindowKeyBindings>(new TKeyboardBindings());
}

}  // namespace

TKeyBinding::TKeyBinding() : mKey(kKeyCodeNone, kKeyModifierNone) {
  VELMORA_ADD_MEMBER(mTopic, kMemberWritten);
  VELMORA_ADD_MEMBER(mName, kMemberWritten);
  VELMORA_ADD_MEMBER(mKey, kMemberWritten);
  UpdateElementName();
}

TKeyBinding::TKeyBinding(const TString& topic, const TString& name, const TKeyboardKey& key)
    : TKeyBinding() {
  mTopic = topic;
  mName = name;
  mKey.Assign(key);
}

TKeyboardCategory::TKeyboardCategory() : mViewClass(KeyBindingScopeOf<TNullClass>()) {
  VELMORA_ADD_MEMBER(mName, kMemberWritten);
  AddChildNode(&mBindings, MemberElementName(u"mBindings"), kMemberWritten);
  UpdateElementName();
}

TKeyboardCategory::TKeyboardCategory(const TString& name, TKeyBindingScope viewClass)
    : TKeyboardCategory() {
  mName = name;
  mViewClass = viewClass;
}

TKeyBinding* TKeyboardCategory::BindingByName(const TString& name) const {
  for (int i = 0; i < mBindings.NodeCount(); ++i) {
    if (mBindings.At(i)->mName.Value() == name) {
      return mBindings.At(i);
    }
  }
  return nullptr;
}

TKeyBindingsDocument::TKeyBindingsDocument() {
  AddChildNode(&mCategories, MemberElementName(u"mCategories"), kMemberWritten);
  UpdateElementName();
  SetRootElementName(TString(u"KeyboardBindings"));
}

void RegisterKeyBindingClasses() {
  RegisterDocumentNodeClass(u"TKeyBinding", &CreateDocumentNodeOfClass<TKeyBinding>);
  RegisterDocumentNodeClass(u"TDocumentList<TKeyBinding>",
                            &CreateDocumentNodeOfClass<TDocumentList<TKeyBinding>>);
  RegisterDocumentNodeClass(u"TKeyboardCategory", &CreateDocumentNodeOfClass<TKeyboardCategory>);
  RegisterDocumentNodeClass(u"TDocumentList<TKeyboardCategory>",
                            &CreateDocumentNodeOfClass<TDocumentList<TKeyboardCategory>>);
  SetWindowKeyBindingsCreator(&NewKeyboardBindings);
}

TKeyboardBindings::TKeyboardBindings() : mpDocument(new TKeyBindingsDocument()) {}

TString TKeyboardBindings::FilePath() {
  return TDirectory::UserPreferences().Path() + TString(u"KeyBindings.xml");
}

TKeyboardCategory* TKeyboardBindings::CategoryByName(const TString& name) const {
  for (int i = 0; i < CategoryCount(); ++i) {
    if (CategoryAt(i)->mName.Value() == name) {
      return CategoryAt(i);
    }
  }
  return nullptr;
}

TKeyboardCategory& TKeyboardBindings::AddCategory(const TString& name, TKeyBindingScope viewClass) {
  if (TKeyboardCategory* existing = CategoryByName(name)) {
    existing->mViewClass = viewClass;
    return *existing;
  }
  TPtr<TKeyboardCategory> category(new TKeyboardCategory(name, viewClass));
  mpDocument->mCategories.Append(category.Get());
  return *category;
}

TKeyBinding& TKeyboardBindings::AddBinding(const TString& category, const TString& topic,
                                           const TString& name, const TKeyBindingHandler& handler,
                                           const TKeyboardKey& defaultKey, bool autoRepeat) {
  TKeyboardCategory* owner = CategoryByName(category);
  if (!owner) {
    owner = &AddCategory(category, nullptr);
  }
  TKeyBinding* binding = owner->BindingByName(name);
  if (!binding) {
    const TKeyboardKey key =
        defaultKey.IsReservedKey() ? TKeyboardKey(kKeyCodeNone, kKeyModifierNone) : defaultKey;
    TPtr<TKeyBinding> added(new TKeyBinding(topic, name, key));
    owner->mBindings.Append(added.Get());
    binding = added.Get();
  }
  binding->mTopic = topic;
  binding->mHandler = handler;
  binding->mAutoRepeat = autoRepeat;
  return *binding;
}

TKeyBinding* TKeyboardBindings::FindBinding(const TString& category, const TString& topic,
                                            const TString& name, TKeyboardCategory** owner) const {
  TKeyboardCategory* found = CategoryByName(category);
  TKeyBinding* binding = found ? found->BindingByName(name) : nullptr;
  if (!binding || binding->mTopic.Value() != topic) {
    return nullptr;
  }
  if (owner) {
    *owner = found;
  }
  return binding;
}

bool TKeyboardBindings::HasBinding(const TString& category, const TString& topic,
                                   const TString& name) const {
  return FindBinding(category, topic, name) != nullptr;
}

TKeyboardKey TKeyboardBindings::KeyOfBinding(const TString& category, const TString& topic,
                                             const TString& name) const {
  const TKeyBinding* binding = FindBinding(category, topic, name);
  return binding ? TKeyboardKey(binding->mKey) : TKeyboardKey(kKeyCodeNone, kKeyModifierNone);
}

void TKeyboardBindings::RemoveBinding(const TString& category, const TString& topic,
                                      const TString& name) {
  TKeyboardCategory* owner = nullptr;
  if (TKeyBinding* binding = FindBinding(category, topic, name, &owner)) {
    for (int i = 0; i < owner->mBindings.NodeCount(); ++i) {
      if (owner->mBindings.At(i) == binding) {
        owner->mBindings.RemoveAt(i);
        break;
      }
    }
  }
}

bool TKeyboardBindings::HasCategoryForViewType(TKeyBindingScope viewClass) const {
  for (int i = 0; i < CategoryCount(); ++i) {
    const TKeyBindingScope scope = CategoryAt(i)->mViewClass;
    if (scope && viewClass && *scope == *viewClass) {
      return true;
    }
  }
  return false;
}

bool TKeyboardBindings::HandleKey(TKeyBindingScope viewClass, const TKeyboardKey& key,
                                  bool released, bool repeated) {
  if (!viewClass || key.KeyCode() == kKeyCodeNone || key.IsModifierKey() ||
      (mNoteInputEnabled && key.IsPianoKey())) {
    return false;
  }
  // Taken first: a handler may change the bindings.
  TList<TKeyBindingHandler> handlers;
  for (int i = 0; i < CategoryCount(); ++i) {
    const TKeyboardCategory& category = *CategoryAt(i);
    if (!category.mViewClass || *category.mViewClass != *viewClass) {
      continue;
    }
    for (int j = 0; j < category.mBindings.NodeCount(); ++j) {
      const TKeyBinding& binding = *category.mBindings.At(j);
      if (binding.mKey == key && binding.mHandler.IsSet() && (!repeated || binding.mAutoRepeat)) {
        handlers.Append(binding.mHandler);
      }
    }
  }
  for (const TKeyBindingHandler& handler : handlers) {
    handler(released, repeated);
  }
  return !handlers.IsEmpty();
}

void TKeyboardBindings::KeyForHandler(TKeyboardKey& key, const TKeyBindingHandler& handler) const {
  if (handler.IsSet()) {
    for (int i = 0; i < CategoryCount(); ++i) {
      const TKeyboardCategory& category = *CategoryAt(i);
      for (int j = 0; j < category.mBindings.NodeCount(); ++j) {
        if (category.mBindings.At(j)->mHandler == handler) {
          key.Assign(category.mBindings.At(j)->mKey);
          return;
        }
      }
    }
  }
  key.Assign(TKeyboardKey(kKeyCodeNone, kKeyModifierNone));
}

void TKeyboardBindings::RemoveInvalidBindings() {
  TDocumentList<TKeyboardCategory>& categories = mpDocument->mCategories;
  for (int i = categories.NodeCount() - 1; i >= 0; --i) {
    TKeyboardCategory& category = *categories.At(i);
    if (!IsValidScope(category.mViewClass)) {
      categories.Erase(i);
      continue;
    }
    for (int j = category.mBindings.NodeCount() - 1; j >= 0; --j) {
      TKeyBinding& binding = *category.mBindings.At(j);
      if (!binding.mHandler.IsSet()) {
        category.mBindings.Erase(j);
      } else if (binding.mKey.IsReservedKey()) {
        binding.mKey.Assign(TKeyboardKey(kKeyCodeNone, kKeyModifierNone));
      }
    }
  }
}

}  // namespace velmora
