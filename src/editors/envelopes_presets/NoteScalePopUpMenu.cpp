/*
 * Shows the chosen scale's name and changes the choice by step buttons or a menu. The index is not
 * stored here: each edit goes through `SetIndex` to the linked value, whose notification returns
 * to `OnValueChanged` and rewrites the text the pop-up shows. The button and menu callbacks hold
 * the control weakly, so one that runs after the control is gone does nothing.
 */
#include "editors/envelopes_presets/NoteScalePopUpMenu.h"

#include "foundation/product/ProductMacros.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/PopUpMenu.h"
#include "model/instrument/NoteScale.h"

namespace velmora {

namespace {

static_assert(TNoteScale::kScaleCount == TNoteScalePopUpMenu::kScaleCount);

// The scales by their number of tones: name, first and last index.
struct TScaleGroup {
  const char16_t* mName;
  int mFirst;
  int mLast;
};
// The ranges join without gaps from 3 to 35; `MenuEntries` adds 0 to 2 itself. A change to the
// scale table means adapting these by hand, since the assertion above checks only the count.
constexpr TScaleGroup kScaleGroups[] = {
    {u"5-tone Scales", 3, 5},   {u"6-tone Scales", 6, 11},  {u"7-tone Scales", 12, 31},
    {u"8-tone Scales", 32, 34}, {u"9-tone Scales", 35, 35},
};

const TStringList& ScaleNames() {
  static const TStringList names = TNoteScale::ScaleNameList();
  return names;
}

const TStringList& ScaleShortNames() {
  static const TStringList names = TNoteScale::ScaleShortNameList();
  return names;
}

TString NoScaleText() { return ExpandProductMacros(TString(u"No scale")); }

}  // namespace

TNoteScalePopUpMenu::TNoteScalePopUpMenu(TLinkedViewValue<int>* value) : mValue(value) {
  const TWeakPtr<TNoteScalePopUpMenu> self(this);
  mpPopUp = new TPopUpMenuDummy(
      &mShownText,
      [self] {
        if (TNoteScalePopUpMenu* menu = self.Get()) menu->ShowMenu();
      },
      0);
  mpPopUp->SetStepHandlers(
      [self] {
        if (TNoteScalePopUpMenu* menu = self.Get()) menu->OnNextScale();
      },
      [self] {
        if (TNoteScalePopUpMenu* menu = self.Get()) menu->OnPreviousScale();
      });
  mpPopUp->ToggleStepButtons();
  mpPopUp->SetSize(152, 18);
  AddChild(mpPopUp);
  // `OnResized` passes the size on to `mpPopUp` unchecked, so the pop-up has to exist by now.
  SetSize(152, 18);
  if (value) value->AddObserver(this, &TNoteScalePopUpMenu::OnValueChanged, kDeliverDirect);
  UpdateText();
}

TNoteScalePopUpMenu::~TNoteScalePopUpMenu() {
  // The value may be gone before the control, hence the weak pointer.
  if (TLinkedViewValue<int>* value = mValue.Get()) {
    value->RemoveObserver(this, &TNoteScalePopUpMenu::OnValueChanged);
  }
}

int TNoteScalePopUpMenu::Index() const {
  const TLinkedViewValue<int>* value = mValue.Get();
  return value ? value->Value() : 0;
}

void TNoteScalePopUpMenu::SetIndex(int index) {
  if (TLinkedViewValue<int>* value = mValue.Get()) value->SetValue(index);
}

void TNoteScalePopUpMenu::UpdateText() {
  const int index = Index();
  TString text;
  // Also catches an index outside the table, such as -1 or 36, before it is used to look up a
  // name.
  if (index < 1 || index >= kScaleCount) {
    text = NoScaleText();
  } else {
    text = Width() >= kFullNameWidth ? ScaleNames()[index] : ScaleShortNames()[index];
  }
  mShownText.SetValue(text);
}

void TNoteScalePopUpMenu::OnValueChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateText();
}

// Stops at the last scale, 35, instead of wrapping round.
void TNoteScalePopUpMenu::OnNextScale() {
  const int index = Index();
  if (index < kScaleCount - 1) SetIndex(index + 1);
}

// Stops at 0, so stepping back from scale 1 ends at no scale.
void TNoteScalePopUpMenu::OnPreviousScale() {
  const int index = Index();
  if (index >= 1) SetIndex(index - 1);
}

TMenuEntry::TEntries TNoteScalePopUpMenu::MenuEntries() {
  const int current = Index();
  const TWeakPtr<TNoteScalePopUpMenu> self(this);
  const auto scaleEntry = [&](int index, const TString& caption) {
    // Captures the index by value, because the callback outlives this builder and its references.
    TPtr<TMenuEntry> entry(new TMenuEntry([self, index] {
      if (TNoteScalePopUpMenu* menu = self.Get()) menu->SetIndex(index);
    }));
    entry->SetCaption(caption);
    entry->SetPayload(uint64_t(index));
    entry->SetChecked(index == current);
    return entry;
  };
  TMenuEntry::TEntries entries;
  entries.Append(scaleEntry(0, NoScaleText()));
  for (int index = 1; index <= 2; ++index) entries.Append(scaleEntry(index, ScaleNames()[index]));
  // Place 0 holds "No scale", so this is the entry of scale 1.
  entries[1]->SetSecondaryText(true, TString());
  for (const TScaleGroup& group : kScaleGroups) {
    TMenuEntry::TEntries children;
    for (int index = group.mFirst; index <= group.mLast; ++index) {
      children.Append(scaleEntry(index, ScaleNames()[index]));
    }
    const TPtr<TMenuEntry> subMenu = TMenuEntry::ConstructSubMenu(children);
    subMenu->SetCaption(TString(group.mName));
    subMenu->SetSecondaryText(true, TString());
    // Marks the group that holds the current scale: index 20 checks "7-tone Scales".
    subMenu->SetChecked(current >= group.mFirst && current <= group.mLast);
    entries.Append(subMenu);
  }
  return entries;
}

void TNoteScalePopUpMenu::ShowMenu() {
  const TRect rect = AbsoluteRect();
  const TPtr<TContextMenu> menu(new TContextMenu(
      this, TString(), MenuEntries(), TPoint{rect.mX, rect.mY + rect.mHeight - 1}, false));
}

void TNoteScalePopUpMenu::OnResized() {
  TControl::OnResized();
  mpPopUp->SetSize(Width(), Height());
  // The new width may cross `kFullNameWidth` and swap the full name for the short one, or back.
  UpdateText();
}

void TNoteScalePopUpMenu::OnEnabledChanged() {
  TControl::OnEnabledChanged();
  mpPopUp->SetEnabled(IsEnabled());
}

}  // namespace velmora
