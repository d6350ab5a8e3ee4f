#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/MainFrameView.h"

namespace velmora {

class TPopUpMenu;

// The main frame of a popup menu's window: the list of entries over the
// whole frame, on the theme's main background. GUI role.
class TPopupMainFrameView : public TMainFrameView {
 public:
  TPopupMainFrameView(TPopUpMenu* menu, TValue<int>* value, const TStringList& entryTexts,
                      bool setsValue);
  ~TPopupMainFrameView() override;

  // New entries while the popup is open.
  void SetEntries(const TStringList& entryTexts, bool setsValue);
  bool SetsValue() const { return mSetsValue; }
  const TStringList& EntryTexts() const { return mEntryTexts; }
  TPopUpMenu* Menu() const { return mMenu.Get(); }

  void Draw(TSurface& surface) override;
  void OnResized() override;

 private:
  TWeakPtr<TValue<int>> mValue;
  TWeakPtr<TPopUpMenu> mMenu;
  TStringList mEntryTexts;
  bool mSetsValue;
};

}  // namespace velmora
