#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "foundation/threads/WeakPtr.h"
#include "model/devices/MetaDeviceLink.h"
#include "gui/views/View.h"

namespace velmora {

class TBitmap;
class TDocumentNode;
class TDynamicRowLayoutView;
class TFilterDevice;
class TFilterDeviceParameter;
class TPopUpMenu;
class TRecolorableBitmapView;
class TTextLinkView;
template <typename T>
class TValueConverterProxy;
template <typename T>
class TValueField;

// One mapping of a macro in a list of its mappings: the target as a link,
// the start and end of the range in the target's own units, the curve and
// a delete icon. The macro's owner names the target, follows the link and
// removes the mapping; a subclass calls `AttachTarget` once it can answer.
// GUI role.
class TMacroMappingRow : public TView {
 public:
  static constexpr int32_t kRowHeight = 18;
  static constexpr int32_t kLinkWidth = 140;
  static constexpr int32_t kRangeWidth = 65;
  static constexpr int32_t kScalingWidth = 45;

  TMacroMappingRow(TObservableBaseType<float>& min, TObservableBaseType<float>& max,
                   TObservableSignalScaling& scaling);
  ~TMacroMappingRow() override;

  TTextLinkView& TargetLink() const { return *mpTargetLink; }
  TValueField<float>& MinField() const { return *mpMinField; }
  TValueField<float>& MaxField() const { return *mpMaxField; }
  TPopUpMenu& ScalingPopup() const { return *mpScalingPopup; }
  TRecolorableBitmapView& DeleteIcon() const { return *mpDeleteIcon; }

  // The long name, or the short one where the long does not fit the link;
  // unchanged without a target.
  void UpdateTargetName();
  // The range fields read and take the target's units.
  void UpdateConverters();

  void OnResized() override;
  void OnSkinChanged() override;

 protected:
  virtual TFilterDeviceParameter* TargetParameter() const = 0;
  virtual TFilterDevice* TargetDevice() const = 0;
  virtual TString TargetName(bool shortName) const = 0;
  virtual void ShowTarget(TFilterDeviceParameter* parameter) = 0;
  virtual void RemoveMapping() = 0;

  // Observes the target's names and converter and shows them.
  void AttachTarget();

 private:
  void ObserveTarget(bool observe);
  void OnTargetNameChanged(TObservable* sender, TNotificationKind kind);
  void OnTargetChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicRowLayoutView> mpLayout;
  TPtr<TTextLinkView> mpTargetLink;
  TPtr<TValueField<float>> mpMinField;
  TPtr<TValueField<float>> mpMaxField;
  TPtr<TValueConverterProxy<float>> mpMinConverter;
  TPtr<TValueConverterProxy<float>> mpMaxConverter;
  TPtr<TPopUpMenu> mpScalingPopup;
  TPtr<TRecolorableBitmapView> mpDeleteIcon;
  // What the row observes, kept to unregister from.
  TWeakPtr<TFilterDeviceParameter> mObservedParameter;
  TWeakPtr<TDocumentNode> mObservedDevice;
  bool mAttached = false;
};

// The header over the rows: "Parameter" (growing with the list), "Min",
// "Max", "Scaling" and the delete icon's column.
TPtr<TDynamicRowLayoutView> NewMacroMappingsHeader();

// The map button's icon: a closed connection while the macro maps
// anything.
TPtr<TBitmap> MacroMappedIcon(bool mapped);

}  // namespace velmora
