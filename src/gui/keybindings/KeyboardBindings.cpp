/*
 * Maps key presses to commands for one window and keeps the mapping in an XML document. The
 * document holds categories, each tied to a view class, and their bindings; registration through
 * AddCategory and AddBinding lays view classes, handlers and repeat flags over whatever the
 * document already holds. RemoveInvalidBindings has to run after registration, since it erases
 * everything still lacking a class or handler, and then settles key clashes. From there HandleKey
 * goes from view class and key to handlers, while KeyForHandler and ShownKeyOf go back from a
 * handler to its key.
 */
#include "gui/keybindings/KeyboardBindings.h"

#include "document/observables/ElementNames.h"
#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlNode.h"
#include "foundation/files/Directory.h"
#include "gui/platform/windows/Window.h"

namespace velmora {

namespace {

const char16_t kGlobalCategory[] = u"Global";
const char16_t kStyleSheetName[] = u"KeyBindings.xslt";

// Stands for "no class", so that a category's mViewClass can be dereferenced without a null check.
TKeyBindingScope NullScope() { return KeyBindingScopeOf<TNullClass>(); }

// Compares the type_info objects, not their addresses: the language does not promise one address
// per type.
bool IsClaimedScope(TKeyBindingScope scope) { return scope != nullptr && *scope != *NullScope(); }

TPtr<TWindowKeyBindings> NewKeyboardBindings() {
  return TPtr<TWindowKeyBindings>(new TKeyboardBindings());
}

TKeyboardKey NoKey() { return TKeyboardKey(kKeyCodeNone, kKeyModifierNone); }

// Worked out by the process's first registry.
bool IsStyleSheetAvailable() {
  // A failed first attempt is remembered as well, so registries made later in the same process go
  // without the stylesheet too.
  static const bool sAvailable =
      ProvideKeyBindingsStyleSheet(TDirectory::Resources(), TDirectory::UserPreferences());
  return sAvailable;
}

}  // namespace

TKeyBinding::TKeyBinding() : mKey(kKeyCodeNone, kKeyModifierNone) {
  VELMORA_ADD_MEMBER(mTopic, kMemberWritten);
  VELMORA_ADD_MEMBER(mBinding, kMemberWritten);
  VELMORA_ADD_MEMBER(mKey, kMemberWritten);
  UpdateElementName();
}

// Delegates first, so the members are already registered with the node when their values are set.
TKeyBinding::TKeyBinding(const TString& topic, const TString& name, const TKeyboardKey& key)
    : TKeyBinding() {
  mTopic = topic;
  mBinding = name;
  mKey.Assign(key);
}

bool TKeyBinding::IsNamed(const TString& topic, const TString& name) const {
  return mBinding.Value().EqualsNoCase(name) && mTopic.Value().EqualsNoCase(topic);
}

TKeyboardCategory::TKeyboardCategory() : mViewClass(NullScope()) {
  VELMORA_ADD_MEMBER(mIdentifier, kMemberWritten);
  AddChildNode(&mKeyBindings, MemberElementName(u"mKeyBindings"), kMemberWritten);
  UpdateElementName();
}

TKeyboardCategory::TKeyboardCategory(const TString& name, TKeyBindingScope viewClass)
    : TKeyboardCategory() {
  mIdentifier = name;
  SetViewType(viewClass);
}

// When two topics share a name, list order decides; FindBinding tells them apart.
TKeyBinding* TKeyboardCategory::BindingByName(const TString& name) const {
  for (int i = 0; i < mKeyBindings.NodeCount(); ++i) {
    if (mKeyBindings.At(i)->mBinding.Value().EqualsNoCase(name)) {
      return mKeyBindings.At(i);
    }
  }
  return nullptr;
}

TKeyBinding* TKeyboardCategory::FindBinding(const TString& topic, const TString& name) const {
  for (int i = 0; i < mKeyBindings.NodeCount(); ++i) {
    if (mKeyBindings.At(i)->IsNamed(topic, name)) {
      return mKeyBindings.At(i);
    }
  }
  return nullptr;
}

// `skip` is matched by address, so null excludes nothing. A key without a code is not filtered out
// here; FindConflict does that before calling.
TKeyBinding* TKeyboardCategory::FindBindingWithKey(const TKeyBinding* skip,
                                                   const TKeyboardKey& key) const {
  for (int i = 0; i < mKeyBindings.NodeCount(); ++i) {
    TKeyBinding* binding = mKeyBindings.At(i);
    if (binding != skip && binding->mKey == key) {
      return binding;
    }
  }
  return nullptr;
}

bool TKeyboardCategory::HasViewType() const { return IsClaimedScope(mViewClass); }

void TKeyboardCategory::SetViewType(TKeyBindingScope viewClass) {
  // Null is turned into the null class here because CategoryForViewType dereferences mViewClass
  // unchecked. AddBinding relies on this when it makes a category with a null class.
  mViewClass = viewClass ? viewClass : NullScope();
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

// The target is looked for before the resources folder is considered, so an existing copy is
// enough even when `resources` is empty. File names are appended straight to Path(), which
// therefore has to end in a separator.
bool ProvideKeyBindingsStyleSheet(const TDirectory& resources, const TDirectory& preferences) {
  if (preferences.IsEmpty()) {
    return false;
  }
  const TString target = preferences.Path() + kStyleSheetName;
  if (FileExists(target)) {
    return true;
  }
  if (resources.IsEmpty()) {
    return false;
  }
  const TString source = resources.Path() + u"Stylesheets/" + kStyleSheetName;
  // The target is checked once more after the copy, because the result speaks for the file being
  // there and not for the copy call.
  return FileExists(source) && CopyFileOrDirectory(source, target) && FileExists(target);
}

TKeyboardBindings::TKeyboardBindings() : mpDocument(new TKeyBindingsDocument()) {
  if (IsStyleSheetAvailable()) {
    // Only the bare file name is given, which fits because FilePath puts the XML in the same
    // preferences folder as the stylesheet.
    mpDocument->SetXmlStyleSheet(TString(kStyleSheetName));
  }
}

TString TKeyboardBindings::FilePath() {
  return TDirectory::UserPreferences().Path() + TString(u"KeyBindings.xml");
}

TStringList TKeyboardBindings::CategoryNames() const {
  TStringList names;
  for (int i = 0; i < CategoryCount(); ++i) {
    names.Append(CategoryAt(i)->mIdentifier.Value());
  }
  return names;
}

TKeyboardCategory* TKeyboardBindings::CategoryByName(const TString& name) const {
  for (int i = 0; i < CategoryCount(); ++i) {
    if (CategoryAt(i)->mIdentifier.Value().EqualsNoCase(name)) {
      return CategoryAt(i);
    }
  }
  return nullptr;
}

// Walks backwards so that the category furthest down the list wins when several have the class.
// The match is on the exact type: a view derived from a registered class does not find the
// category of its base.
TKeyboardCategory* TKeyboardBindings::CategoryForViewType(TKeyBindingScope viewClass) const {
  if (!viewClass) {
    return nullptr;
  }
  for (int i = CategoryCount() - 1; i >= 0; --i) {
    if (*CategoryAt(i)->mViewClass == *viewClass) {
      return CategoryAt(i);
    }
  }
  return nullptr;
}

TKeyboardCategory& TKeyboardBindings::AddCategory(const TString& name, TKeyBindingScope viewClass) {
  if (TKeyboardCategory* existing = CategoryByName(name)) {
    // The class is replaced even by a null one, which makes the category unclaimed again. Its
    // position in the list and the spelling of its identifier stay as they were.
    existing->SetViewType(viewClass);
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
    // Made without a class, so RemoveInvalidBindings drops it with all its bindings unless
    // AddCategory names a class for it before then.
    owner = &AddCategory(category, nullptr);
  }
  TKeyBinding* binding = owner->FindBinding(topic, name);
  // `defaultKey` is ignored for a binding that exists, even if that binding has no key: a command
  // stored as unbound does not get its default back.
  if (binding) {
    // The latest registration's texts; the key stays the user's.
    binding->mBinding = name;
    binding->mTopic = topic;
  } else {
    TPtr<TKeyBinding> added(new TKeyBinding(topic, name, defaultKey));
    owner->mKeyBindings.Append(added.Get());
    binding = added.Get();
  }
  binding->mHandler = handler;
  binding->mAutoRepeat = autoRepeat;
  return *binding;
}

// A null function leaves the handler unset, so HandleKey passes the binding over and
// RemoveInvalidBindings erases it.
TKeyBinding& TKeyboardBindings::AddBindingVA(const TString& category, const TString& topic,
                                             const TString& name,
                                             TKeyBindingHandler::TFunction function,
                                             const TKeyboardKey& defaultKey, bool autoRepeat) {
  return AddBinding(category, topic, name,
                    function ? TKeyBindingHandler(function) : TKeyBindingHandler(), defaultKey,
                    autoRepeat);
}

TKeyBinding* TKeyboardBindings::FindBinding(const TString& category, const TString& topic,
                                            const TString& name, TKeyboardCategory** owner) const {
  TKeyboardCategory* found = CategoryByName(category);
  TKeyBinding* binding = found ? found->FindBinding(topic, name) : nullptr;
  // `*owner` is written only on success, so callers have to initialise it themselves.
  if (binding && owner) {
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
  // A missing binding and one without a key look the same here; HasBinding tells them apart.
  return binding ? TKeyboardKey(binding->mKey) : NoKey();
}

void TKeyboardBindings::RemoveBinding(const TString& category, const TString& topic,
                                      const TString& name) {
  TKeyboardCategory* owner = nullptr;
  if (TKeyBinding* binding = FindBinding(category, topic, name, &owner)) {
    for (int i = 0; i < owner->mKeyBindings.NodeCount(); ++i) {
      // Compared by address to remove exactly the binding found. The loop must stop after
      // RemoveAt, as the indexes have shifted and the binding may be gone.
      if (owner->mKeyBindings.At(i) == binding) {
        owner->mKeyBindings.RemoveAt(i);
        break;
      }
    }
  }
}

// Handlers run on press and on release alike and have to look at `released` themselves. Only the
// category of `viewClass` is searched; "Global" is not tried as a fallback, so its bindings need a
// call with their own class.
bool TKeyboardBindings::HandleKey(TKeyBindingScope viewClass, const TKeyboardKey& key,
                                  bool released, bool repeated) {
  if (key.KeyCode() == kKeyCodeNone || key.IsModifierKey()) {
    return false;
  }
  // Shift with Down runs the bindings of Down: selecting is the view's.
  const TKeyboardKey lookup =
      key.IsSelectionKey() ? TKeyboardKey(key.KeyCode(), kKeyModifierNone) : TKeyboardKey(key);
  const TKeyboardCategory* category = CategoryForViewType(viewClass);
  if (!category) {
    return false;
  }
  // Taken first: a handler may change the bindings.
  TList<TKeyBindingHandler> handlers;
  for (int i = 0; i < category->mKeyBindings.NodeCount(); ++i) {
    const TKeyBinding& binding = *category->mKeyBindings.At(i);
    // If the key is held down and its only binding has mAutoRepeat off, nothing is collected and
    // the repeat is reported as not handled.
    if (binding.mKey == lookup && binding.mHandler.IsSet() && (!repeated || binding.mAutoRepeat)) {
      handlers.Append(binding.mHandler);
    }
  }
  for (const TKeyBindingHandler& handler : handlers) {
    handler(released, repeated);
  }
  return !handlers.IsEmpty();
}

template <typename TVisit>
const TKeyBinding* TKeyboardBindings::FirstBindingWithHandler(const TKeyBindingHandler& handler,
                                                              TVisit&& visit) const {
  // Two unset handlers compare equal, so without this check an unset one would match the first
  // binding that has no handler.
  if (handler.IsSet()) {
    for (int i = 0; i < CategoryCount(); ++i) {
      const TKeyboardCategory& category = *CategoryAt(i);
      for (int j = 0; j < category.mKeyBindings.NodeCount(); ++j) {
        if (category.mKeyBindings.At(j)->mHandler == handler) {
          visit(category);
          return category.mKeyBindings.At(j);
        }
      }
    }
  }
  return nullptr;
}

// The search ends at the first binding with the handler even if that one has no key, so a key on a
// later binding with the same handler is not reported.
void TKeyboardBindings::KeyForHandler(TKeyboardKey& key, const TKeyBindingHandler& handler) const {
  const TKeyBinding* binding = FirstBindingWithHandler(handler, [](const TKeyboardCategory&) {});
  key.Assign(binding ? binding->mKey : NoKey());
}

TKeyboardKey TKeyboardBindings::KeyForHandlerFunction(
    TKeyBindingHandler::TFunction function) const {
  TKeyboardKey key(kKeyCodeNone, kKeyModifierNone);
  if (function) {
    KeyForHandler(key, TKeyBindingHandler(function));
  }
  return key;
}

TString TKeyboardBindings::CategoryOfHandler(const TKeyBindingHandler& handler) const {
  TString name;
  FirstBindingWithHandler(
      handler, [&name](const TKeyboardCategory& category) { name = category.mIdentifier.Value(); });
  return name;
}

// Two ordinary categories may share a key: F5 in "Editor" and F5 in "Mixer" do not clash, but F5
// in "Global" clashes with both. The category's own bindings are searched before those of
// "Global", so a hit there is returned first.
TKeyBinding* TKeyboardBindings::FindConflict(const TKeyBinding* skip, const TString& category,
                                             const TKeyboardKey& key) const {
  if (key.KeyCode() == kKeyCodeNone) {
    return nullptr;
  }
  // Exactly "Global": its keys clash everywhere.
  if (category == kGlobalCategory) {
    for (int i = 0; i < CategoryCount(); ++i) {
      if (TKeyBinding* hit = CategoryAt(i)->FindBindingWithKey(skip, key)) {
        return hit;
      }
    }
    return nullptr;
  }
  if (const TKeyboardCategory* own = CategoryByName(category)) {
    if (TKeyBinding* hit = own->FindBindingWithKey(skip, key)) {
      return hit;
    }
  }
  const TKeyboardCategory* global = CategoryByName(TString(kGlobalCategory));
  return global ? global->FindBindingWithKey(skip, key) : nullptr;
}

void TKeyboardBindings::RemoveInvalidBindings() {
  TDocumentList<TKeyboardCategory>& categories = mpDocument->mCategories;
  // Runs from the end so that Erase does not shift entries still to be visited; the loop over the
  // bindings does the same.
  for (int i = categories.NodeCount() - 1; i >= 0; --i) {
    TKeyboardCategory& category = *categories.At(i);
    if (!category.HasViewType()) {
      categories.Erase(i);
      continue;
    }
    for (int j = category.mKeyBindings.NodeCount() - 1; j >= 0; --j) {
      if (!category.mKeyBindings.At(j)->mHandler.IsSet()) {
        category.mKeyBindings.Erase(j);
      }
    }
  }
  // Needs the erasing finished first, or a binding about to vanish could take a key from one that
  // stays.
  for (int i = 0; i < categories.NodeCount(); ++i) {
    const TKeyboardCategory& category = *categories.At(i);
    const TString& identifier = category.mIdentifier.Value();
    for (int j = 0; j < category.mKeyBindings.NodeCount(); ++j) {
      TKeyBinding& binding = *category.mKeyBindings.At(j);
      if (!binding.HasKey()) {
        continue;
      }
      const TKeyboardKey& key = binding.mKey;
      // The note input flag counts only at the moment of this call. Piano keys unbound here do not
      // come back when note input is turned off later.
      if (key.IsReservedKey() || (mNoteInputEnabled && key.IsPianoKey()) || key.IsSelectionKey()) {
        binding.SetKey(NoKey());
      }
      // Each round clears one key, so the loop ends. With F5 on A and B in "Editor", A comes
      // first, finds B and loses its key, so B keeps it. In "Global", A would clear B instead,
      // then any other category's F5.
      while (TKeyBinding* other =
                 binding.HasKey() ? FindConflict(&binding, identifier, binding.mKey) : nullptr) {
        (identifier == kGlobalCategory ? *other : binding).SetKey(NoKey());
      }
    }
  }
}

TKeyBindingsApplicationHooks& KeyBindingsApplicationHooks() {
  // Created on first use, so it can be filled in during static initialisation of other files.
  static TKeyBindingsApplicationHooks sHooks;
  return sHooks;
}

const TKeyboardBindings* MainWindowKeyboardBindings() {
  const TWindowApplicationHooks& hooks = WindowApplicationHooks();
  TWindow* mainWindow = hooks.mpMainWindow ? hooks.mpMainWindow() : nullptr;
  // The cast also gives null when the window's bindings are of another class.
  return mainWindow ? dynamic_cast<const TKeyboardBindings*>(mainWindow->KeyBindings()) : nullptr;
}

// The key is looked up afresh on each call, so a changed binding shows the next time a caller
// asks.
TKeyboardKey ShownKeyOf(const TKeyBindingHandler& handler, const TKeyboardKey& ownKey) {
  const TKeyboardBindings* bindings = MainWindowKeyboardBindings();
  if (!bindings || !handler.IsSet()) return ownKey;
  TKeyboardKey key(kKeyCodeNone, kKeyModifierNone);
  bindings->KeyForHandler(key, handler);
  return key;
}

}  // namespace velmora
