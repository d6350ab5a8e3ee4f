#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Observable.h"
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
class TPopUpMenu;
class TRackContentView;
class TRecolorableBitmapView;
class TScrollerView;
class TTextLinkView;
class TVelmoraInstrument;
class TVelmoraSong;
template <typename T>
class TValueField;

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

  class TInstrumentMappingRow : public TView {
   public:
    TInstrumentMappingRow(TInstrumentParameterMapping* mapping, TInstrumentMappingsListView* list);
    ~TInstrumentMappingRow() override;

    TInstrumentParameterMapping* Mapping() const { return mpMapping.Get(); }
    void UpdateTargetName();
    void UpdateConverters();
    bool IsEditingValue() const;
    // Notified after a range was edited, and when a range field begins or
    // ends typing.
    TObservable& ChangedObservable() { return mChanged; }

    TTextLinkView& TargetLink() const { return *mpTargetLink; }
    TValueField<float>& MinField() const { return *mpMinField; }
    TValueField<float>& MaxField() const { return *mpMaxField; }
    TPopUpMenu& ScalingPopup() const { return *mpScalingPopup; }
    TRecolorableBitmapView& DeleteIcon() const { return *mpDeleteIcon; }

    void OnResized() override;
    void OnSkinChanged() override;
    bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;

   private:
    void ObserveTarget(bool observe);
    void OnTargetNameChanged(TObservable* sender, TNotificationKind kind);
    void OnTargetChanged(TObservable* sender, TNotificationKind kind);

    TPtr<TDynamicRowLayoutView> mpLayout;
    TPtr<TTextLinkView> mpTargetLink;
    TPtr<TValueField<float>> mpMinField;
    TPtr<TValueField<float>> mpMaxField;
    TPtr<TPopUpMenu> mpScalingPopup;
    TPtr<TRecolorableBitmapView> mpDeleteIcon;
    TObservableBang mChanged;
    TPtr<TInstrumentParameterMapping> mpMapping;
    TWeakPtr<TInstrumentMappingsListView> mpListView;
    // What the row observes, kept to unregister from.
    TWeakPtr<TFilterDeviceParameter> mObservedParameter;
    TWeakPtr<TDocumentNode> mObservedDevice;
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
