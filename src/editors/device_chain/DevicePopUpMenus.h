#pragma once

#include <cstdint>

#include "gui/views/PopUpMenu.h"

namespace velmora {

class TFilterDeviceParameter;

// Every choice on the popup reports a gesture on the parameter (true for
// the right button), and the popup always gets the parameter's frame.
void AttachPopUpMidiMappingFrame(TPopUpMenu& menu, TFilterDeviceParameter* parameter);
// A linked value of the popup that reads the parameter's GUI value as the
// nearest whole number and sets entry i as the value i.
TValue<int>* NewParameterChoiceValue(TPopUpMenu& menu, TFilterDeviceParameter* parameter);

// The chooser of a filter bank's types. Kinds 1 and 2 list the two older
// banks' 21 names as text; any other kind the newest bank's 22 names with
// their type icons. The first entry's name is the none text, with a
// separator after it. GUI role.
class TFilterBankPopUpMenu : public TPopUpMenu {
 public:
  static constexpr int32_t kNewestBank = 3;

  // On a value the caller links, without parameter or mapping frame.
  TFilterBankPopUpMenu(TValue<int>* value, int32_t bankKind);
  // On the parameter, newest bank, with its mapping frame.
  explicit TFilterBankPopUpMenu(TFilterDeviceParameter* parameter);
  ~TFilterBankPopUpMenu() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  int32_t FilterBank() const { return mBankKind; }
  const TString& NoneText() const { return mNoneText; }
  // Each rebuilds only on a change.
  void SetFilterBank(int32_t bankKind);
  void SetNoneText(const TString& text);
  void Rebuild();

 private:
  TPtr<TFilterDeviceParameter> mpParameter;
  TString mNoneText;
  int32_t mBankKind;
};

// The chooser of a stepped parameter: entry i is the value `firstValue` + i
// (the rounded value names the entry shown). GUI role.
class TFilterDevicePopUpMenu : public TPopUpMenu {
 public:
  // From 0, with the numbers as placeholders, which the owning view
  // replaces by the value names; every choice reports a gesture (true for
  // the right button) and the popup always gets the mapping frame.
  explicit TFilterDevicePopUpMenu(TFilterDeviceParameter* parameter);
  // The entries given, from `firstValue` (choosers that leave out the lower
  // values); each choice is a gesture, and the mapping frame covers it only
  // when the parameter is mappable.
  TFilterDevicePopUpMenu(TFilterDeviceParameter* parameter, const TStringList& entries,
                         int32_t firstValue = 0);
  ~TFilterDevicePopUpMenu() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  int32_t FirstValue() const { return mFirstValue; }

 private:
  int ChosenEntry() const;
  void Choose(int entry);

  TPtr<TFilterDeviceParameter> mpParameter;
  int32_t mFirstValue = 0;
  bool mGestureOnChoice = false;
};

}  // namespace velmora
