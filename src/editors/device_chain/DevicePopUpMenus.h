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

// The chooser of a stepped parameter: entry i is the value i. It starts
// with the numbers as placeholders, which the owning view replaces by the
// value names. GUI role.
class TFilterDevicePopUpMenu : public TPopUpMenu {
 public:
  explicit TFilterDevicePopUpMenu(TFilterDeviceParameter* parameter);
  ~TFilterDevicePopUpMenu() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }

 private:
  TPtr<TFilterDeviceParameter> mpParameter;
};

}  // namespace velmora
