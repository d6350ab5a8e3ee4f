#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"

namespace velmora {

class TTextField;

// The name of a row of the sample FX mixer or the modulation matrix: the
// chain's number and name ("01: Delay", "None" for the row without chain),
// marked while the row is selected, renamed in place by a double click.
// Bound to values its row provides; knows nothing of chains. GUI role.
class TSampleDeviceChainHeaderView : public TControl {
 public:
  // Index and name may be null; the selected value may not.
  TSampleDeviceChainHeaderView(TConstValue<int>* indexValue, TValue<TString>* nameValue,
                               TValue<bool>* selectedValue);
  ~TSampleDeviceChainHeaderView() override;

  TString HeaderText() const;
  // The text as drawn, fitted to the header's width.
  TString FittedText() const;
  bool HasIndexValue() const { return mpIndexValue.Get() != nullptr; }
  // The index value's value; -1 without one.
  int IndexValue() const;
  bool HasNameValue() const { return mpNameValue.Get() != nullptr; }
  bool IsSelectedRow() const;

  void BeginRename();
  void EndRename();
  TTextField* RenameField() const { return mpRenameField.Get(); }

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  TString ToolTip() const override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TTextField> mpRenameField;
  TWeakPtr<TConstValue<int>> mpIndexValue;
  TWeakPtr<TValue<TString>> mpNameValue;
  TWeakPtr<TValue<bool>> mpSelectedValue;
};

}  // namespace velmora
