#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/keybindings/KeyboardBindings.h"

namespace velmora {

// The code of a capital letter's key.
constexpr int32_t LetterKeyCode(char16_t letter) { return kKeyCodeA + (letter - u'A'); }

// One row of a registration table: a command of a category with its
// handler, default key and repeat flag.
struct TKeyBindingRow {
  const char16_t* mTopic;
  const char16_t* mName;
  TKeyBindingHandler::TFunction mHandler;
  int32_t mKeyCode;
  int32_t mModifiers;
  bool mAutoRepeat;
};

// A table's category for the focus-view class, then its rows in order.
template <size_t N>
void RegisterKeyBindingRows(TKeyboardBindings& bindings, const TString& category,
                            TKeyBindingScope viewClass, const TKeyBindingRow (&rows)[N]) {
  bindings.AddCategory(category, viewClass);
  for (const TKeyBindingRow& row : rows) {
    bindings.AddBindingVA(category, TString(row.mTopic), TString(row.mName), row.mHandler,
                          TKeyboardKey(row.mKeyCode, row.mModifiers), row.mAutoRepeat);
  }
}

// The key a menu entry of a row shows: what the main window binds to the
// row now, else its default. For rows sharing a handler, where a lookup by
// handler finds the first row's key.
inline TKeyboardKey ShownKeyOfRow(const TString& category, const TKeyBindingRow& row) {
  if (const TKeyboardBindings* bindings = MainWindowKeyboardBindings()) {
    return bindings->KeyOfBinding(category, TString(row.mTopic), TString(row.mName));
  }
  return TKeyboardKey(row.mKeyCode, row.mModifiers);
}

}  // namespace velmora
