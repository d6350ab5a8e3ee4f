#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/observables/Observable.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/keybindings/pages/KeyboardBindingListView.h"
#include "gui/keybindings/pages/KeyboardConfigsView.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/BaseViewsPrefs.h"
#include "support/TestText.h"

namespace velmora {

namespace KeyboardPageTest {

// Empty types that serve as template arguments of KeyBindingScopeOf in Rebuild(), a different one
// for each category, so that the categories get scopes of different types.
struct TGlobalScope {};
struct TPhraseScope {};
struct TBrowserScope {};
struct TAutomationScope {};

// Each binding its own handler, so that each row's key is its own.
template <int kIndex>
void Handler(bool /*released*/, bool /*repeated*/) {}

struct TTestRow {
  const char16_t* mCategory;
  const char16_t* mTopic;
  const char16_t* mName;
  TKeyBindingHandler::TFunction mHandler;
  int32_t mCode;
  int32_t mModifiers;
};

constexpr int32_t kCtrl = kKeyModifierControl;
constexpr int32_t kAlt = kKeyModifierAlt;

// The application's table: topics out of alphabetical order, names that
// sort naturally ("Slot 2" before "Slot 10"), a topic-less binding, one
// without a key, and Ctrl+Z in two categories besides "Global".
inline const std::vector<TTestRow>& TestRows() {
  // Function and letter keys are written as offsets: kKeyCodeF1 + 4 is F5 and kKeyCodeA + 2 is C.
  // Tests rely on exact keys here, for instance on Play holding F5 without a modifier, so a
  // changed row can turn an expected "No conflicts" into a clash.
  static const std::vector<TTestRow> rows = {
      {u"Global", u"Window", u"Preferences", &Handler<0>, kKeyCodeComma, kCtrl},
      {u"Global", u"Transport", u"Play", &Handler<1>, kKeyCodeF1 + 4, 0},
      {u"Global", u"", u"Panic", &Handler<2>, kKeyCodeF1 + 11, 0},
      {u"Phrase Editor", u"Navigation", u"Slot 10", &Handler<3>, kKeyCodeDigit0 + 1, kAlt},
      {u"Phrase Editor", u"Navigation", u"Slot 2", &Handler<4>, kKeyCodeDigit0 + 2, kAlt},
      {u"Phrase Editor", u"Edit", u"Undo", &Handler<5>, kKeyCodeZ, kCtrl},
      {u"Phrase Editor", u"Edit", u"Copy", &Handler<6>, kKeyCodeA + 2, kCtrl},
      {u"Phrase Editor", u"", u"Zoom In", &Handler<7>, kKeyCodeEquals, kCtrl},
      {u"Phrase Editor", u"", u"Apply", &Handler<8>, kKeyCodeNone, 0},
      {u"Disk Browser", u"Edit", u"Copy", &Handler<9>, kKeyCodeA + 2, kCtrl},
      {u"Disk Browser", u"Edit", u"Delete", &Handler<10>, kKeyCodeDelete, 0},
      {u"Automation", u"Edit", u"Undo", &Handler<11>, kKeyCodeZ, kCtrl},
  };
  return rows;
}

// Stands in for the application above the page: it registers the table,
// rebuilds around its bang, counts the menu rebuilds and imports, exports
// and resets the main window's bindings as the application does.
class TTestKeyApplication {
 public:
  explicit TTestKeyApplication(TWindow& window) : mpWindow(&window) {
    // Must be set before the hooks are used, as the lambdas capture nothing and reach the instance
    // through this pointer.
    sCurrent = this;
    // Copied before the reference below overwrites the live hooks, so that the destructor can put
    // the former ones back.
    mSavedHooks = KeyBindingsApplicationHooks();
    TKeyBindingsApplicationHooks& hooks = KeyBindingsApplicationHooks();
    hooks.mpImportKeyBindings = [](const TString& path) { sCurrent->Import(path); };
    hooks.mpExportKeyBindings = [](const TString& path) { sCurrent->Export(path); };
    hooks.mpRestoreDefaultKeyBindings = [] {
      // The reset comes first and the table is registered again afterwards, which also adds one to
      // mMenuRebuilds.
      sCurrent->mpWindow->ResetKeyBindings();
      sCurrent->Rebuild();
    };
    hooks.mpRebuildMenu = [] { ++sCurrent->mMenuRebuilds; };
    hooks.mpKeyBindingBang = []() -> TObservable* { return &sCurrent->mBang; };
    // Runs last, with the hooks in place. It counts as a rebuild, so mMenuRebuilds is already 1
    // when a test gets the object.
    Rebuild();
  }
  ~TTestKeyApplication() {
    KeyBindingsApplicationHooks() = mSavedHooks;
    sCurrent = nullptr;
  }
  TTestKeyApplication(const TTestKeyApplication&) = delete;
  TTestKeyApplication& operator=(const TTestKeyApplication&) = delete;

  TKeyboardBindings& Bindings() const {
    // The cast result is dereferenced at once, so the window's bindings must be a
    // TKeyboardBindings.
    return *dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  }
  TKeyBinding& Binding(const char16_t* category, const char16_t* topic, const char16_t* name) {
    // For names that are in the table; category, topic and name must all match, with an empty
    // topic for a binding that has none.
    return *Bindings().CategoryByName(TString(category))->FindBinding(TString(topic),
                                                                      TString(name));
  }

  void Rebuild() {
    // Everything that alters the bindings stays between this call and NotifyAfterChange(), so
    // observers hear of one change for the whole rebuild.
    mBang.NotifyBeforeChange();
    TKeyboardBindings& bindings = Bindings();
    bindings.SetNoteInputEnabled(mNoteInput);
    bindings.AddCategory(u"Global", KeyBindingScopeOf<TGlobalScope>());
    bindings.AddCategory(u"Phrase Editor", KeyBindingScopeOf<TPhraseScope>());
    bindings.AddCategory(u"Disk Browser", KeyBindingScopeOf<TBrowserScope>());
    bindings.AddCategory(u"Automation", KeyBindingScopeOf<TAutomationScope>());
    for (const TTestRow& row : TestRows()) {
      bindings.AddBindingVA(row.mCategory, row.mTopic, row.mName, row.mHandler,
                            TKeyboardKey(row.mCode, row.mModifiers), true);
    }
    // Follows the loop, so that the table's bindings are registered again before invalid ones are
    // dropped.
    bindings.RemoveInvalidBindings();
    mBang.NotifyAfterChange();
    ++mMenuRebuilds;
  }

  void Import(const TString& path) {
    try {
      Bindings().Document().LoadFromFile(path);
    } catch (const TReadableException& exception) {
      ShowMessage(exception.Message(), kWarningMessage);
      // A file that cannot be loaded leaves the window with reset bindings after the warning.
      mpWindow->ResetKeyBindings();
    }
    // Reached after success and after a caught failure alike, so either way the table is
    // registered again and the bang fires.
    Rebuild();
  }
  void Export(const TString& path) {
    try {
      Bindings().Document().SaveToFile(path);
    } catch (const TReadableException& exception) {
      ShowMessage(exception.Message(), kWarningMessage);
    }
  }

  // Read on each Rebuild(); a test that changes it has to rebuild before the bindings follow.
  bool mNoteInput = true;
  int mMenuRebuilds = 0;
  // Its address is handed out by the hook, so whatever observes it has to be gone before this
  // object is.
  TObservableBang mBang;

 private:
  static inline TTestKeyApplication* sCurrent = nullptr;
  TWindow* mpWindow;
  TKeyBindingsApplicationHooks mSavedHooks;
};

// The preferences the page's options write, and the key names, for the
// fixture's lifetime.
class TScopedKeyboardPrefs {
 public:
  TScopedKeyboardPrefs() {
    TBaseViewsPrefs::Create(false);
    TGraphPortPrefs::Create(false);
    TKeyboardTranslator::Create(false);
  }
  // Destroys in the reverse order of creation.
  ~TScopedKeyboardPrefs() {
    TKeyboardTranslator::Destroy();
    TGraphPortPrefs::Destroy();
    TBaseViewsPrefs::Destroy();
  }
  TScopedKeyboardPrefs(const TScopedKeyboardPrefs&) = delete;
  TScopedKeyboardPrefs& operator=(const TScopedKeyboardPrefs&) = delete;
};

// The row texts of the list, two blanks a level below the hidden root.
inline std::vector<std::string> RowTexts(const TKeyboardBindingListView& list) {
  std::vector<std::string> rows;
  for (int32_t row = 0; row < list.ItemCount(); ++row) {
    const TNodeListViewNode* node = list.NodeAtRow(row);
    // A node directly below the root has depth 1 and gets no blanks, one of depth 3 gets four. The
    // root itself, at depth 0, must not appear as a row, since the count would be negative.
    rows.push_back(std::string(2 * (node->Depth() - 1), ' ') +
                   VelmoraTest::Utf8(node->DisplayText()));
  }
  return rows;
}

}  // namespace KeyboardPageTest

}  // namespace velmora
