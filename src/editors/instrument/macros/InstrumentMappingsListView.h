#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Observable.h"
#include "editors/envelopes_presets/MacroMappingRow.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/Dialog.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicColumnLayoutView;
class TDynamicRowLayoutView;
class TFilterDeviceParameter;
class TInstrumentGlobalProperties;
class TInstrumentMacroParameter;
class TInstrumentParameterMapping;
class TRackContentView;
class TScrollerView;
class TVelmoraInstrument;
class TVelmoraSong;

// What the owners of the macro knobs give them to show a mapped parameter:
// its modulation set or FX chain and its device become the selected ones
// and the editor shows the modulation or effects pane.
void ShowMappedParameter(TFilterDeviceParameter* parameter);

// The mappings of the macro the selected instrument is mapping, one row
// each: the target as a link, the range in the target's own units, the
// curve and a delete icon. Mappings whose target is gone get no row. GUI
// role.
class TInstrumentMappingsListView : public TView {
 public:
  using TShowParameterAction = std::function<void(TFilterDeviceParameter*)>;

  class TInstrumentMappingRow : public TMacroMappingRow {
   public:
    TInstrumentMappingRow(TInstrumentParameterMapping* mapping, TInstrumentMappingsListView* list);

    TInstrumentParameterMapping* Mapping() const { return mpMapping.Get(); }
    bool IsEditingValue() const;
    // Notified after a range was edited, and when a range field begins or
    // ends typing.
    TObservable& ChangedObservable() { return mChanged; }

    bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;

   protected:
    TFilterDeviceParameter* TargetParameter() const override;
    TFilterDevice* TargetDevice() const override;
    TString TargetName(bool shortName) const override;
    void ShowTarget(TFilterDeviceParameter* parameter) override;
    void RemoveMapping() override;

   private:
    TObservableBang mChanged;
    TPtr<TInstrumentParameterMapping> mpMapping;
    TWeakPtr<TInstrumentMappingsListView> mpListView;
  };

  TInstrumentMappingsListView(TVelmoraSong* song, const TShowParameterAction& showParameter);
  ~TInstrumentMappingsListView() override;

  void RebuildRows();
  void ScrollToTop();
  void ScrollToBottom();
  bool IsEditingAnyValue() const;
  TObservable& RowsChangedObservable() { return mRowsChanged; }
  TObservable& RowValueChangedObservable() { return mRowValueChanged; }
  TVelmoraSong* Song() const { return mpSong.Get(); }
  const TShowParameterAction& ShowParameterAction() const { return mShowParameterAction; }
  // The macro being mapped, or null.
  TInstrumentMacroParameter* MappedMacro() const;
  // The knob whose mapping the list shows; only its mapping ends with the list.
  void SetMappingOwner(const void* owner) { mpMappingOwner = owner; }

  int32_t RowCount() const;
  TInstrumentMappingRow& Row(int32_t index) const;
  TScrollerView& Scroller() const { return *mpScroller; }
  TDynamicColumnLayoutView& Column() const { return *mpColumn; }

  void OnResized() override;
  void DrawOverlay(TSurface& surface) override;

 private:
  TInstrumentGlobalProperties* Properties() const;
  void AttachToInstrument();
  void AttachToMacro();
  void OnSelectedInstrumentChanged(TObservable* sender, TNotificationKind kind);
  void OnMappedMacroChanged(TObservable* sender, TNotificationKind kind);
  void OnMappingAdded(TObservable* sender, TNotificationKind kind);
  void OnMappingRemoved(TObservable* sender, TNotificationKind kind);
  void OnRowChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicColumnLayoutView> mpColumn;
  TPtr<TScrollerView> mpScroller;
  TPtr<TRackContentView> mpRack;
  TObservableBang mRowsChanged;
  TObservableBang mRowValueChanged;
  TShowParameterAction mShowParameterAction;
  TWeakPtr<TVelmoraInstrument> mpInstrument;
  TWeakPtr<TInstrumentMacroParameter> mpMacro;
  TPtr<TVelmoraSong> mpSong;
  const void* mpMappingOwner = nullptr;
  bool mShowsEmptyText = false;
};

// The window around the list while a macro is being mapped; at most one
// per instance. Its keys go to the editor's window unless a range field is
// typing. GUI role.
class TInstrumentMappingsListViewDialog
    : public TGloballyAccessible<TInstrumentMappingsListViewDialog>,
      public TDialog {
 public:
  TInstrumentMappingsListViewDialog(TVelmoraSong* song,
                                    const TInstrumentMappingsListView::TShowParameterAction& show,
                                    TWindow* parent);
  ~TInstrumentMappingsListViewDialog() override;

  static TInstrumentMappingsListViewDialog* Instance() {
    return TGloballyAccessible<TInstrumentMappingsListViewDialog>::Instance();
  }
  TInstrumentMappingsListView* ListView() const { return mpListView.Get(); }
  // "Instrument '<name>' Mappings" for the mapped macro.
  TString Caption() const;

  void OnClientResized() override;
  void OnDestroy() override;

 private:
  // The list's two bangs: the caption and the keys' forwarding follow them.
  class TListObserver : public TObserver {
   public:
    explicit TListObserver(TInstrumentMappingsListViewDialog* dialog);
    ~TListObserver() override { DetachAll(); }
    void OnRowsChanged(TObservable* sender, TNotificationKind kind);
    void OnRowValueChanged(TObservable* sender, TNotificationKind kind);

   private:
    TInstrumentMappingsListViewDialog* mpDialog;
  };
  void Observe(bool observe);

  TListObserver mListObserver;
  TPtr<TDynamicColumnLayoutView> mpColumn;
  TPtr<TInstrumentMappingsListView> mpListView;
};

}  // namespace velmora
