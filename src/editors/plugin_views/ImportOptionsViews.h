#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "gui/views/PopUpMenu.h"

namespace velmora {

class TDeviceChainImportPrefs;
class TMidiDevicePopup;
class TMidiImportPrefs;
class TObservableEnumBase;
class TRawSampleImportPrefs;
class TView;
class TWavImportPrefs;
template <typename T>
class TValue;

// The option panels of the import dialogs and of the file preferences
// page. Compact ones (the dialogs') are a plain column; the page's are a
// page column headed by the group's caption. The controls edit the
// options they are given at once. GUI role.
TPtr<TView> BuildWavImportOptionsView(bool compact, TWavImportPrefs& options);
TPtr<TView> BuildRawImportOptionsView(bool compact, TRawSampleImportPrefs& options);
TPtr<TView> BuildDeviceChainImportOptionsView(bool compact, TDeviceChainImportPrefs& options);
TPtr<TView> BuildMidiImportOptionsView(bool compact, TMidiImportPrefs& options);

// The menu of the MIDI output device a MIDI import uses: "None" and the
// MIDI layer's outputs, rebuilt when they change; a pick names the device.
class TMidiDevicePopUpMenu : public TPopUpMenu {
 public:
  explicit TMidiDevicePopUpMenu(TObservableBaseType<TString>& deviceName);
  ~TMidiDevicePopUpMenu() override;

  TMidiDevicePopup& Chooser() const { return *mpChooser; }

 private:
  int ChosenIndex() const;
  void Choose(int index);
  void OnItemsChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TMidiDevicePopup> mpChooser;
};

// A pop-up menu of the enumeration's value names, bound to it.
TPtr<TPopUpMenu> NewEnumPopUp(TObservableEnumBase& value, int32_t width);

}  // namespace velmora
