#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Control.h"

namespace velmora {

// The names of an enumeration value as a column of choice marks, one row
// each; a click or the wheel picks a row. GUI role.
class TChooser : public TControl {
 public:
  static constexpr int32_t kRowHeight = 14;

  // Takes the value's names as rows and sizes itself to them.
  explicit TChooser(TObservableEnumBase* value);
  ~TChooser() override;

  int32_t RowCount() const { return mNames.Count(); }
  const TList<TString>& Names() const { return mNames; }

  void Draw(TSurface& surface) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;

 private:
  void OnValueChanged(TObservable* sender, TNotificationKind kind);
  // The row under the point set as the value; false off the rows.
  bool PickRowAt(int32_t y);
  bool StepBy(int32_t step);

  TList<TString> mNames;
  TWeakPtr<TObservableEnumBase> mValue;
};

}  // namespace velmora
