#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/MenuEntry.h"

namespace velmora {

class TPopUpMenuDummy;

// The note scale an instrument's notes are forced into: the scale's name in
// a pop-up look-alike with step buttons, and on a click a menu of all
// scales grouped by their number of tones. Edits an index of the note
// scale table through a linked value (0 no scale, 1 to 35 the scales).
// GUI role.
class TNoteScalePopUpMenu : public TControl {
 public:
  static constexpr int kScaleCount = 36;
  // From this width on the full names are shown, below it the short ones.
  static constexpr int32_t kFullNameWidth = 120;

  explicit TNoteScalePopUpMenu(TLinkedViewValue<int>* value);
  ~TNoteScalePopUpMenu() override;

  TPopUpMenuDummy& PopUp() const { return *mpPopUp; }
  const TString& ShownText() const { return mShownText.Value(); }
  // The menu's entries as the click opens them.
  TMenuEntry::TEntries MenuEntries();
  void ShowMenu();
  void OnNextScale();
  void OnPreviousScale();

  void OnResized() override;
  void OnEnabledChanged() override;

 private:
  int Index() const;
  void SetIndex(int index);
  void UpdateText();
  void OnValueChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TPopUpMenuDummy> mpPopUp;
  TObservableBaseType<TString> mShownText;
  TWeakPtr<TLinkedViewValue<int>> mValue;
};

}  // namespace velmora
