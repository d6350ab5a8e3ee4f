#pragma once

#include <cstdint>
#include <functional>

#include "document/observables/Observable.h"
#include "foundation/text/ValueConverter.h"
#include "foundation/threads/Singleton.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/View.h"

namespace velmora {

class TBaseViewsPrefs;
class TFilterDeviceParameter;
class TMidiMapping;
class TMidiMappingFrame;

// The instance's mapping frames, the selected one and the hooks of a
// running macro mapping. GUI role.
class TMidiMappingFrameStatics : public TSingleton<TMidiMappingFrameStatics> {
 public:
  using TRemoveHook = std::function<void()>;
  using TTextHook = std::function<TString(TFilterDeviceParameter*)>;
  using TAcceptHook = std::function<bool(TFilterDeviceParameter*)>;

  TMidiMappingFrame* CurrentFrame() const { return mSelectedFrame.Get(); }
  TList<TMidiMappingFrame*> AllFrames() const { return mFrames; }
  // Notified after the selected frame changed.
  TObservableBang& ChangedObservable() { return mChanged; }
  void* MacroMappingOwner() const { return mpMacroMappingOwner; }
  TRemoveHook RemoveHook() const { return mRemoveHook; }
  const TTextHook& TextHook() const { return mTextHook; }
  const TAcceptHook& AcceptHook() const { return mAcceptHook; }

  // Ends a running macro mapping first; then mapping mode 2.
  void BeginMacroMapping(void* owner, const TAcceptHook& accept, const TTextHook& text,
                         const TRemoveHook& remove);
  // Deselects, mapping mode 0, no owner, no hooks.
  void EndMacroMapping();

  // What the plug-in's Delete key asks and does: a frame is selected while
  // a mapping mode is on; the macro owner unmaps, the parameter loses its
  // MIDI mappings, the frame is deselected.
  bool IsFrameSelectedWhileMapping() const;
  void RemoveSelectedMapping();

  // ---- what every macro owner does with the frames: a macro is a
  // document parameter with `IsMappedTo` and `RemoveMappingsTo`

  // The selected frame's parameter when the running mapping takes it as a
  // new target of the macro (the accept hook agrees, not mapped yet); its
  // controls are told, so that they show the link. Else null.
  template <typename TMacro>
  TFilterDeviceParameter* NewMacroTarget(const TMacro& macro) const;
  // The macro's mappings to the selected frame's parameter go, and the
  // frame is deselected.
  template <typename TMacro>
  void RemoveMacroMappingsOfFrame(TMacro& macro);
  // After a macro's mappings came or went: a removal deselects the frame,
  // and the frames showing macro names redraw.
  void MacroMappingsChanged(bool removed);

 private:
  friend class TMidiMappingFrame;

  TWeakPtr<TMidiMappingFrame> mSelectedFrame;
  TList<TMidiMappingFrame*> mFrames;
  TObservableBang mChanged;
  TRemoveHook mRemoveHook;
  TTextHook mTextHook;
  TAcceptHook mAcceptHook;
  void* mpMacroMappingOwner = nullptr;

  static void NotifyParameterViews(TFilterDeviceParameter& parameter);
};

// Laid over a mappable control: invisible in normal use; in a mapping mode
// a tinted rectangle telling the control's MIDI mapping, which a click
// selects as the target of the next mapping. The press never reaches the
// control below.
class TMidiMappingFrame : public TView {
 public:
  explicit TMidiMappingFrame(TFilterDeviceParameter* parameter);
  // A control without a document parameter, known by its names.
  TMidiMappingFrame(const TString& mappingName, const TString& secondName,
                    TValueConverter<float>* converter);
  ~TMidiMappingFrame() override;

  TFilterDeviceParameter* Parameter() const { return mpParameter.Get(); }
  const TString& MappingName() const { return mMappingName; }
  const TString& SecondName() const { return mSecondName; }
  TValueConverter<float>* ValueConverter() const { return mpValueConverter.Get(); }

  bool IsSelected() const { return mSelected; }
  void Select();
  void Deselect();
  bool AcceptsMapping() const;
  void UpdateVisibility();
  // The text drawn at the frame's width in the current mode.
  TString Text() const;

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMiddleMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;

 private:
  void Attach();
  TMidiMapping* FirstMapping() const;
  void OnModeChanged(TObservable* sender, TNotificationKind kind);
  void OnMappingValueChanged(TObservable* sender, TNotificationKind kind);
  void OnMappingChanged(TObservable* sender, TNotificationKind kind);
  void ObserveMapping(TMidiMapping* mapping);

  TPtr<TFilterDeviceParameter> mpParameter;
  TString mMappingName;
  TString mSecondName;
  TPtr<TValueConverter<float>> mpValueConverter;
  bool mSelected = false;
  TConstLinkedViewValue<TMidiMapping*>* mpMappingValue = nullptr;
  TWeakPtr<TMidiMapping> mObservedMapping;
  TWeakPtr<TBaseViewsPrefs> mPrefs;
};

template <typename TMacro>
TFilterDeviceParameter* TMidiMappingFrameStatics::NewMacroTarget(const TMacro& macro) const {
  const TMidiMappingFrame* frame = CurrentFrame();
  TFilterDeviceParameter* parameter = frame ? frame->Parameter() : nullptr;
  // The frame's own rule, so what it shows as mappable is what maps.
  if (!parameter || macro.IsMappedTo(parameter) || !frame->AcceptsMapping()) return nullptr;
  NotifyParameterViews(*parameter);
  return parameter;
}

template <typename TMacro>
void TMidiMappingFrameStatics::RemoveMacroMappingsOfFrame(TMacro& macro) {
  // The removal may take the frame's control away.
  const TPtr<TMidiMappingFrame> frame(CurrentFrame());
  if (!frame || !macro.IsMappedTo(frame->Parameter())) return;
  macro.RemoveMappingsTo(frame->Parameter());
  if (frame->IsSelected()) frame->Deselect();
}

}  // namespace velmora
