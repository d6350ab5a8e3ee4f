/*
 * Lays a tinted, clickable frame over a control while a mapping mode is on, and keeps the state of
 * a running macro mapping. Frames list themselves in the shared statics when built and leave the
 * list when destroyed; the statics point weakly at the one selected frame. The mode itself lives
 * in the base views preferences, and each frame observes it and shows or hides itself by
 * `AcceptsMapping`. In macro mode the owner's hooks decide which parameters are accepted, what
 * text is drawn and how a mapping is removed, so they have to be stored before the mode is
 * switched on.
 */
#include "editors/envelopes_presets/MidiMappingFrame.h"

#include "foundation/text/NoteText.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "model/devices/DeviceChainPlace.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

// One above 119, the last note of the range in `NoteName`, so it cannot collide with a note.
constexpr int32_t kNoteOff = 120;
constexpr int32_t kCentred = 2;

// Without preferences the mode reads as no mapping, and the frames then accept nothing.
TBaseViewsPrefs::TMappingMode CurrentMappingMode() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs ? prefs->mMappingFrameMode.EnumValue() : TBaseViewsPrefs::kNoMapping;
}

void SetMappingMode(TBaseViewsPrefs::TMappingMode mode) {
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance()) {
    prefs->mMappingFrameMode.SetEnumValue(mode);
  }
}

TString NoteName(int32_t note) { return NoteValueToString(note, TRange<int32_t>{0, 119}, kNoteOff); }

// Nested chains are not mapped from the frames.
bool LiesInNestedChain(const TFilterDeviceParameter& parameter) {
  const TFilterDevice* device = parameter.FindOwnerFilterDevice();
  return device && TDeviceChainPlace::IsNestedInDevice(device->ParentContainer());
}

}  // namespace

// ---- statics

void TMidiMappingFrameStatics::BeginMacroMapping(void* owner, const TAcceptHook& accept,
                                                 const TTextHook& text,
                                                 const TRemoveHook& remove) {
  // Clears the former owner's selection and hooks before the new ones are stored, and takes the
  // mode through `kNoMapping` first.
  EndMacroMapping();
  mpMacroMappingOwner = owner;
  mAcceptHook = accept;
  mTextHook = text;
  mRemoveHook = remove;
  // Comes last because the mode change makes the frames call `AcceptsMapping`, which already needs
  // the new accept hook.
  SetMappingMode(TBaseViewsPrefs::kMacroMapping);
}

void TMidiMappingFrameStatics::EndMacroMapping() {
  if (TMidiMappingFrame* frame = CurrentFrame()) {
    frame->Deselect();
  }
  // The mode goes off while the hooks are still set. Cleared first, they would leave frames in
  // macro mode without a hook, judged by the nested chain rule instead.
  SetMappingMode(TBaseViewsPrefs::kNoMapping);
  mpMacroMappingOwner = nullptr;
  mAcceptHook = nullptr;
  mTextHook = nullptr;
  mRemoveHook = nullptr;
}

void TMidiMappingFrameStatics::MacroMappingsChanged(bool removed) {
  if (TMidiMappingFrame* frame = CurrentFrame(); frame && removed) frame->Deselect();
  for (TMidiMappingFrame* frame : mFrames) {
    // Frames that do not accept the mapping are hidden and need no redraw.
    if (frame->Parameter() && frame->AcceptsMapping()) frame->Invalidate();
  }
}

void TMidiMappingFrameStatics::NotifyParameterViews(TFilterDeviceParameter& parameter) {
  // Reports a change without setting a value, just to make the observing controls refresh.
  parameter.GuiValueObservable().NotifyChange();
}

bool TMidiMappingFrameStatics::IsFrameSelectedWhileMapping() const {
  return CurrentFrame() && CurrentMappingMode() != TBaseViewsPrefs::kNoMapping;
}

void TMidiMappingFrameStatics::RemoveSelectedMapping() {
  // The frame may go with its control while the hook runs.
  const TPtr<TMidiMappingFrame> frame(CurrentFrame());
  if (!frame) {
    return;
  }
  if (CurrentMappingMode() == TBaseViewsPrefs::kMacroMapping && mRemoveHook) {
    // Runs a copy, since the hook may end the macro mapping, which clears `mRemoveHook` while it
    // would still be executing.
    const TRemoveHook hook = mRemoveHook;
    hook();
  }
  // Runs in macro mode too, so the parameter loses its MIDI mappings there as well.
  if (TFilterDeviceParameter* parameter = frame->Parameter()) {
    // Repeats until the list is empty; the loop ends only if each call lowers the count.
    while (parameter->MidiMappings().NodeCount() > 0) {
      parameter->ClearMidiMappings();
    }
  }
  // Harmless if the hook has already deselected the frame: the second call then only redraws.
  frame->Deselect();
}

// ---- frame

TMidiMappingFrame::TMidiMappingFrame(TFilterDeviceParameter* parameter) : mpParameter(parameter) {
  Attach();
}

// `mpParameter` stays null here, so `FirstMapping` gives null and the frame accepts MIDI mapping
// but never macro mapping.
TMidiMappingFrame::TMidiMappingFrame(const TString& mappingName, const TString& secondName,
                                     TValueConverter<float>* converter)
    : mMappingName(mappingName), mSecondName(secondName), mpValueConverter(converter) {
  Attach();
}

void TMidiMappingFrame::Attach() {
  if (TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance()) {
    statics->mFrames.Append(this);
  }
  mpMappingValue = new TConstLinkedViewValue<TMidiMapping*>(
      this, TLinkedGetter<TMidiMapping*>(this, &TMidiMappingFrame::FirstMapping));
  mpMappingValue->AddObserver(this, &TMidiMappingFrame::OnMappingValueChanged, kDeliverDirect);
  // The observer hears only later changes, so the mapping that already exists is taken up by hand.
  ObserveMapping(mpMappingValue->Value());
  if (TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance()) {
    // Kept weakly so that the destructor can tell whether the preferences still exist before it
    // unregisters.
    mPrefs = prefs;
    prefs->mMappingFrameMode.AddObserver(this, &TMidiMappingFrame::OnModeChanged, kDeliverDirect);
  }
  UpdateVisibility();
}

TMidiMappingFrame::~TMidiMappingFrame() {
  // The view deletes the link later, when this part is gone already.
  mpMappingValue->RemoveObserver(this, &TMidiMappingFrame::OnMappingValueChanged);
  if (TBaseViewsPrefs* prefs = mPrefs.Get()) {
    prefs->mMappingFrameMode.RemoveObserver(this, &TMidiMappingFrame::OnModeChanged);
  }
  // Passing null only unregisters from the mapping observed last.
  ObserveMapping(nullptr);
  if (TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance()) {
    TList<TMidiMappingFrame*>& frames = statics->mFrames;
    for (int i = frames.Count() - 1; i >= 0; --i) {
      if (frames[i] == this) {
        frames.RemoveAt(i);
        break;
      }
    }
    if (frames.Count() == 0) {
      frames.ReleaseAll();
    }
  }
}

TMidiMapping* TMidiMappingFrame::FirstMapping() const {
  return mpParameter ? mpParameter->FirstMidiMapping() : nullptr;
}

void TMidiMappingFrame::Select() {
  TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
  if (!statics || statics->CurrentFrame() == this) {
    return;
  }
  // The former frame goes first, while it is still the current one, so that its `Deselect` clears
  // the shared pointer. Moving the selection therefore notifies twice: once with no current frame,
  // once with the new one.
  if (TMidiMappingFrame* other = statics->CurrentFrame()) {
    other->Deselect();
  }
  statics->mSelectedFrame = this;
  mSelected = true;
  statics->mChanged.NotifyAfterChange();
  Invalidate();
}

void TMidiMappingFrame::Deselect() {
  mSelected = false;
  TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
  // Only the current frame may clear the shared selection; any other just resets its own flag and
  // redraws.
  if (statics && statics->CurrentFrame() == this) {
    statics->mSelectedFrame = nullptr;
    statics->mChanged.NotifyAfterChange();
  }
  Invalidate();
}

bool TMidiMappingFrame::AcceptsMapping() const {
  switch (CurrentMappingMode()) {
    case TBaseViewsPrefs::kMidiMapping:
      return !mpParameter || !LiesInNestedChain(*mpParameter);
    case TBaseViewsPrefs::kMacroMapping: {
      if (!mpParameter) {
        return false;
      }
      const TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
      if (statics && statics->AcceptHook()) {
        // The hook's answer replaces the nested chain rule altogether; that rule applies only when
        // no hook is set.
        return statics->AcceptHook()(mpParameter.Get());
      }
      return !LiesInNestedChain(*mpParameter);
    }
    default:
      return false;
  }
}

void TMidiMappingFrame::UpdateVisibility() { SetVisible(AcceptsMapping()); }

TString TMidiMappingFrame::Text() const {
  const TBaseViewsPrefs::TMappingMode mode = CurrentMappingMode();
  if (mode == TBaseViewsPrefs::kMacroMapping && mpParameter) {
    const TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
    // The macro text comes from the hook alone, and is empty without one, whatever MIDI mapping
    // the parameter has.
    return statics && statics->TextHook() ? statics->TextHook()(mpParameter.Get()) : TString();
  }
  const TMidiMapping* mapping = FirstMapping();
  if (mode != TBaseViewsPrefs::kMidiMapping || !mapping) {
    return TString();
  }
  const bool notes = mapping->MappingMode() == TMidiMapping::kNotes;
  const int32_t number = mapping->CCNumberOrNote();
  // The narrower the frame, the shorter the text: stored channel 0 with controller 7 gives
  // "Ch1|CC7" at width 60, "7" at width 30 and "[*]" at width 15.
  if (Width() < 20) {
    return TString(u"[*]");
  }
  if (Width() < 41) {
    return notes ? NoteName(number).ReplaceAll(TString(u"-"), TString()) : IntToString(number);
  }
  TString text = TString(u"Ch") + IntToString(mapping->Channel() + 1);
  text += notes ? TString(u"|") + NoteName(number) : TString(u"|CC") + IntToString(number);
  return text;
}

bool TMidiMappingFrame::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return true;
}

bool TMidiMappingFrame::OnMouseDown(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  Select();
  return true;
}

// Only reports the event as handled, like the three handlers after it; the selecting was done on
// the press.
bool TMidiMappingFrame::OnMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return true;
}

bool TMidiMappingFrame::OnRightMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return true;
}

bool TMidiMappingFrame::OnMiddleMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return true;
}

bool TMidiMappingFrame::OnMouseDoubleClick(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  return true;
}

void TMidiMappingFrame::Draw(TSurface& surface) {
  // The outline sits one pixel inside the bounds, so anything smaller leaves no room to draw.
  if (Width() < 3 || Height() < 3) {
    return;
  }
  const TString text = Text();
  const float opacity = text.IsEmpty() ? 0.55f : 0.85f;
  const TColor back = MainThemeColor(TSkinColors::kMidiMappingBack);
  const TColor font = MainThemeColor(TSkinColors::kMidiMappingFont);
  const TRect r = ShrunkRect(AbsoluteRect(), 1);
  if (mSelected) {
    surface.FillRect(r, back, opacity);
    // Two pixels wide: the target stands out among the other frames.
    surface.DrawRect(r, font, 1.0f);
    surface.DrawRect(ShrunkRect(r, 1), font, 1.0f);
  } else {
    surface.FillRect(ShrunkRect(r, 1), back, opacity);
    surface.DrawRect(r, font, 1.0f);
  }
  if (text.IsEmpty()) {
    return;
  }
  // Outlined in the back colour, inside the frame's outline: the control's
  // own caption shows through the tint and would run into the text.
  const TFontRole role = mSelected ? TFontRole::kBold : TFontRole::kStandard;
  // The inset equals the outline's thickness, two pixels when selected and one otherwise, so the
  // text stays clear of it.
  const TRect inner = ShrunkRect(r, mSelected ? 2 : 1);
  // Tall frames get rotated text fitted to their height: 18 by 40 rotates, 18 by 36 does not.
  // `Text` still goes by the width, so both show "[*]" for a MIDI mapping.
  if (Height() > 2 * Width()) {
    DrawOutlinedRotatedSkinText(surface, inner, FitTextToWidth(text, inner.mHeight, role),
                                kCentred, font, back, 3, role);
  } else {
    DrawOutlinedSkinText(surface, inner, FitTextToWidth(text, inner.mWidth, role), kCentred,
                         font, back, role);
  }
}

void TMidiMappingFrame::OnModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateVisibility();
    Invalidate();
  }
}

void TMidiMappingFrame::OnMappingValueChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // The first mapping may now be another object, so the observer moves over to it.
    ObserveMapping(mpMappingValue->Value());
    Invalidate();
  }
}

void TMidiMappingFrame::OnMappingChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    Invalidate();
  }
}

void TMidiMappingFrame::ObserveMapping(TMidiMapping* mapping) {
  // The weak pointer yields null for a mapping deleted in the meantime, which then needs no
  // unregistering.
  if (TMidiMapping* old = mObservedMapping.Get()) {
    old->ChangedObservable().RemoveObserver(this, &TMidiMappingFrame::OnMappingChanged);
  }
  mObservedMapping = mapping;
  if (mapping) {
    mapping->ChangedObservable().AddObserver(this, &TMidiMappingFrame::OnMappingChanged,
                                             kDeliverDirect);
  }
}

}  // namespace velmora
