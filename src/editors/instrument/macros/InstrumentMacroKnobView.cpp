/*
 * Shows and edits one macro of whichever instrument the song has selected, and runs the mode in
 * which a click on a device parameter maps it to that macro. The layout is built once in the
 * constructor; its controls read and write through linked values that look the macro up anew at
 * each access, so they follow the selection. Pressing the mapping button registers this view as
 * owner in TMidiMappingFrameStatics and opens the shared mappings dialog; a picked parameter comes
 * back through OnStaticsChanged. AttachToMacro moves the subscriptions after a change of
 * instrument, and UpdateMappingState refreshes what shows.
 */
#include "editors/instrument/macros/InstrumentMacroKnobView.h"

#include "editors/envelopes_presets/MacroMappingRow.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/instrument/macros/InstrumentMappingsListView.h"
#include "editors/instrument/macros/MacroViewsLayout.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Dialog.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextField.h"
#include "gui/widgets/RotaryEncoder.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueField.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// A fallback for building the controls and for an index without a macro; AttachToMacro replaces it
// with the macro's own default value.
constexpr float kMacroDefaultValue = 50.0f;
const TRange<float> kMacroRange{0.0f, 100.0f};
// Equal to the fixed height of 18 given to the name and value fields, which share a row with the
// button in the knob and named slider layouts.
constexpr int32_t kButtonSize = 18;

// Hands the view back with its own type, so that a call can sit inside AddChild or a return
// statement.
template <typename TViewType>
TPtr<TViewType> Lengths(const TPtr<TViewType>& view, const TPtr<TLengthPolicy>& horizontal,
                        const TPtr<TLengthPolicy>& vertical) {
  view->SetLengths(horizontal, vertical);
  return view;
}

// The mapping frames have more than one mode, so being in a mapping mode is not enough: it has to
// be the macro one. Without preferences the answer is false.
bool IsMappingMode() {
  const TBaseViewsPrefs* prefs = TBaseViewsPrefs::Instance();
  return prefs && prefs->mMappingFrameMode.EnumValue() == TBaseViewsPrefs::kMacroMapping;
}

// Another knob's or device's mapping is none of this knob's business.
bool OwnsMacroMapping(const void* owner) {
  const TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
  return IsMappingMode() && statics && statics->MacroMappingOwner() == owner;
}

// Ends a running macro mapping, whoever owns it.
void EndMacroMapping(TInstrumentGlobalProperties* properties) {
  // Each of the three parts may be missing and is then skipped. The properties are those the
  // caller passes, so a mapping begun on another instrument keeps its index there unless the
  // caller resets it, as OnSelectedInstrumentChanged does.
  if (TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance()) {
    statics->EndMacroMapping();
  }
  if (properties) {
    properties->CurrentlyMappedMacro() = TInstrumentGlobalProperties::kNoMappedMacro;
  }
  // By now the mapped index is reset if there were properties, so the list view's destructor finds
  // nothing left to end when the dialog lets it go.
  if (TInstrumentMappingsListViewDialog* dialog = TInstrumentMappingsListViewDialog::Instance()) {
    dialog->RequestClose();
  }
}

}  // namespace

TInstrumentMacroKnobView::TInstrumentMacroKnobView(TVelmoraSong* song, int32_t macroIndex,
                                                   TKind kind, int32_t style,
                                                   const TShowParameterAction& showParameter)
    : mpSong(song),
      mShowParameterAction(showParameter),
      mMacroIndex(macroIndex),
      mStyle(style),
      mKind(kind) {
  // Has to come first: the size, the child and AttachToMacro below need mpLayout and one of the
  // three value controls. It may also change mKind, which the timer test at the end reads.
  BuildLayout();
  const TSurfaceSize minimum = mpLayout->MinimumSize();
  SetSize(minimum.mWidth, minimum.mHeight);
  AddChild(mpLayout);
  if (TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance()) {
    statics->ChangedObservable().AddObserver(this, &TInstrumentMacroKnobView::OnStaticsChanged,
                                             kDeliverDirect);
  }
  mpSong->SelectedInstrumentBang().AddObserver(
      this, &TInstrumentMacroKnobView::OnSelectedInstrumentChanged, kDeliverDirect);
  AttachToMacro();
  UpdateMappingState();
  // The other kinds have no read-out that must disappear again, so they need no timer.
  if (mKind == kNamedSlider) StartMillisecondTimer(100);
}

TInstrumentMacroKnobView::~TInstrumentMacroKnobView() {
  // Done while this view is still whole. Left running, the mapping would keep a destroyed view as
  // its owner.
  if (OwnsMacroMapping(this)) EndMacroMapping(Properties());
  // Takes the macro that was subscribed to, not Macro(), which goes by the current selection and
  // could name a different one. The weak pointer gives null if that macro is already gone.
  ObserveMacro(mpMacro.Get(), false);
  if (TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance()) {
    statics->ChangedObservable().RemoveObserver(this, &TInstrumentMacroKnobView::OnStaticsChanged);
  }
  mpSong->SelectedInstrumentBang().RemoveObserver(
      this, &TInstrumentMacroKnobView::OnSelectedInstrumentChanged);
}

// Looked up at each call and not kept, since the selection can change at any time. Null when no
// instrument is selected or the selected one is not a TVelmoraInstrument.
TInstrumentGlobalProperties* TInstrumentMacroKnobView::Properties() const {
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
  return instrument ? &instrument->GlobalProperties() : nullptr;
}

TInstrumentMacroParameter* TInstrumentMacroKnobView::Macro() const {
  const TInstrumentGlobalProperties* properties = Properties();
  return properties ? properties->Macro(mMacroIndex) : nullptr;
}

// BuildLayout creates exactly one of the three, so the last line may dereference the LED without a
// test. Calling this before BuildLayout would dereference null.
TControl& TInstrumentMacroKnobView::ValueControl() const {
  if (mpRotary) return *mpRotary;
  if (mpSlider) return *mpSlider;
  return *mpLed;
}

void TInstrumentMacroKnobView::BuildLayout() {
  // One linked value for the main control; whichever branch of the switch runs hands it to a
  // single control. It reads through MacroValue and writes through SetMacroValue, so no copy of
  // the value is kept in this view.
  auto* value = new TLinkedViewValue<float>(
      this, TLinkedGetter<float>(this, &TInstrumentMacroKnobView::MacroValue),
      TLinkedSetter<float>(this, &TInstrumentMacroKnobView::SetMacroValue));
  // Creates mpValueField as a side effect and returns it ready for a row. The cast on the inert
  // branch gives both arms of the conditional the common type TValue<float>*, as the two linked
  // classes are different types.
  const auto newValueField = [this](TValueDraggerMode mode) {
    // Serves until UpdateMappingState finds a macro and puts that macro's own converter in its
    // place.
    const TPtr<TValueConverter<float>> converter(new TValueConverter<float>(
        kMacroRange, TString(), TString(), TString(u"%.1f"), TString(u"%g")));
    const TLinkedGetter<float> getter(this, &TInstrumentMacroKnobView::MacroValue);
    // The read-out writes nothing; the editable field the same as the control.
    TValue<float>* fieldValue =
        mode == kValueDraggerInert
            ? static_cast<TValue<float>*>(new TConstLinkedViewValue<float>(this, getter))
            : new TLinkedViewValue<float>(
                  this, getter,
                  TLinkedSetter<float>(this, &TInstrumentMacroKnobView::SetMacroValue));
    mpValueField = new TValueField<float>(*fieldValue, kMacroRange, converter, mode);
    mpValueField->SetCaptionAlignment(0);
    return Lengths(mpValueField, NewGrowingLength(), NewFixedLength(18));
  };
  const auto newNameField = [this](int32_t style) {
    mpNameField =
        new TTextField(*new TLinkedViewValue<TString>(
                           this, TLinkedGetter<TString>(this, &TInstrumentMacroKnobView::MacroName),
                           TLinkedSetter<TString>(this, &TInstrumentMacroKnobView::SetMacroName)),
                       style);
    mpNameField->SetTextAlignment(0);
    return Lengths(mpNameField, NewGrowingLength(), NewFixedLength(18));
  };
  mpMappingButton = new TSwitchButton<bool>(
      *new TLinkedViewValue<bool>(
          this, TLinkedGetter<bool>(this, &TInstrumentMacroKnobView::IsMappingThisMacro),
          TLinkedSetter<bool>(this, &TInstrumentMacroKnobView::SetMappingThisMacro)),
      kSwitchIconRounded);
  mpMappingButton->SetToolTip(
      MacroLayout::Text(u"Click to map this macro to parameters in the instrument."));
  FixedSized(mpMappingButton, kButtonSize, kButtonSize);
  // Style 1 selects the bipolar look; other values give the plain one.
  const bool bipolar = mStyle == 1;

  switch (mKind) {
    case kKnob: {
      mpLayout = new TDynamicRowLayoutView();
      mpLayout->SetBackgroundStyle(kBackgroundInnerBodyPanel);
      mpLayout->SetMargin(4);
      mpRotary = new TRotaryEncoder<float>(*value, kMacroRange, kMacroDefaultValue,
                                           bipolar ? kRotaryBipolar : kRotaryPlain);
      mpRotary->SetSnapToDefault(true);
      mpLayout->AddChild(FixedSized(mpRotary, 36, 36));
      const TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
      column->AddChild(newNameField(kBackgroundBodyCaption));
      const TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
      row->AddChild(mpMappingButton);
      row->AddChild(newValueField(kValueDraggerClickToType));
      FitToContent(*row);
      column->AddChild(row);
      FitToContent(*column);
      mpLayout->AddChild(column);
      break;
    }
    case kNamedSlider: {
      mpLayout = new TDynamicColumnLayoutView();
      mpLayout->SetSpacing(-4);
      const TPtr<TDynamicRowLayoutView> sliderRow(new TDynamicRowLayoutView());
      sliderRow->SetMargins(-1, -1, 0, 0);
      mpSlider = new TMiniSlider<float>(value, kMacroRange, kMacroDefaultValue, bipolar);
      sliderRow->AddChild(Lengths(mpSlider, NewGrowingLength(38), NewFixedLength(14)));
      FitToContent(*sliderRow);
      mpLayout->AddChild(sliderRow);
      const TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
      row->AddChild(newNameField(kBackgroundBodyCaption));
      mpNameField->SetReadOnly(true);
      row->AddChild(newValueField(kValueDraggerInert));
      // The field starts hidden with the name in its place; ShowValueReadout swaps the two and
      // OnTimer swaps them back.
      mpValueField->SetVisible(false);
      row->AddChild(mpMappingButton);
      FitToContent(*row);
      mpLayout->AddChild(row);
      break;
    }
    case kSlider: {
      mpLayout = new TDynamicColumnLayoutView();
      mpLayout->SetHorizontalAlignment(kLayoutAlignCenter);
      const TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
      column->SetMargins(0, 0, -1, -1);
      mpSlider = new TMiniSlider<float>(value, kMacroRange, kMacroDefaultValue, bipolar);
      column->AddChild(Lengths(mpSlider, NewFixedLength(14), NewGrowingLength(38)));
      FitToContent(*column);
      mpLayout->AddChild(column);
      mpLayout->AddChild(mpMappingButton);
      break;
    }
    case kLed:
    default: {
      // A kind outside the enum ends here too. Writing kLed back keeps later tests of mKind in
      // step with the control that was really built: a kind of 7, say, is an LED from now on.
      mKind = kLed;
      mpLayout = new TDynamicColumnLayoutView();
      mpLayout->SetSpacing(1);
      mpLayout->SetHorizontalAlignment(kLayoutAlignCenter);
      mpLed = new TLedSliderView<float>(value, kMacroRange, kMacroDefaultValue, bipolar);
      mpLayout->AddChild(FixedSized(mpLed, 12, 12));
      mpLayout->AddChild(mpMappingButton);
      break;
    }
  }
  // Pitch bend and channel pressure rest at their default when let go.
  const bool springs = mMacroIndex == TInstrumentGlobalProperties::kPitchbendMacro ||
                       mMacroIndex == TInstrumentGlobalProperties::kChannelPressureMacro;
  // So indices -1 and -3 spring back, while the modulation wheel at -2 and the numbered macros 0
  // to 7 stay where they are put. The kinds without a slider or an LED skip the call.
  if (mpSlider) mpSlider->SetSpringBack(springs);
  if (mpLed) mpLed->SetSpringBack(springs);
  // Comes after the children are in, because the constructor takes the view's first size from the
  // minimum of this layout.
  FitToContent(*mpLayout);
}

// ---- linked values

float TInstrumentMacroKnobView::MacroValue() const {
  const TInstrumentMacroParameter* macro = Macro();
  // A numbered macro without mappings reads 0 whatever it has stored: index 2 holding 50 shows 0
  // until its first mapping. The negative indices skip this test, so an unmapped modulation wheel
  // at 50 shows 50.
  if (!macro || (mMacroIndex >= 0 && !macro->HasMappings())) return 0.0f;
  return macro->Value();
}

void TInstrumentMacroKnobView::SetMacroValue(float value) {
  TInstrumentMacroParameter* macro = Macro();
  if (!macro) return;
  macro->SetValue(value);
  // The read-out comes up only for changes made through this view's own controls. A value changed
  // elsewhere arrives in OnMacroChanged, which refreshes the text without showing the field.
  if (mKind == kNamedSlider) ShowValueReadout();
}

TString TInstrumentMacroKnobView::MacroName() const {
  const TInstrumentMacroParameter* macro = Macro();
  // Empty while nothing is mapped, which leaves the field to the placeholder chosen in
  // UpdateMappingState.
  return macro && macro->HasMappings() ? macro->DisplayName() : TString();
}

void TInstrumentMacroKnobView::SetMacroName(TString name) {
  if (TInstrumentMacroParameter* macro = Macro()) macro->DisplayNameObservable() = name;
}

void TInstrumentMacroKnobView::ShowValueReadout() {
  if (mpNameField) mpNameField->SetVisible(false);
  if (mpValueField) mpValueField->SetVisible(true);
  mShowingValue = true;
  // Renewed by each change, so the read-out stays up throughout a drag and the waiting time counts
  // from the last movement.
  mLastValueChange = GuiClockNow();
}

void TInstrumentMacroKnobView::OnTimer() {
  // The timer ticks every 100 ms and the limit itself still counts as shown. With the last change
  // at 5000, a tick at 6000 gives 1000 and leaves the value up; the tick at 6100 gives 1100 and
  // brings the name back.
  if (mKind != kNamedSlider || !mShowingValue ||
      GuiClockNow() - mLastValueChange <= kValueShownMs) {
    return;
  }
  mShowingValue = false;
  if (mpNameField) mpNameField->SetVisible(true);
  if (mpValueField) mpValueField->SetVisible(false);
}

// ---- mapping state

TSurfaceSize TInstrumentMacroKnobView::MinimumSize() const { return mpLayout->MinimumSize(); }

void TInstrumentMacroKnobView::SetCompact(bool compact) {
  if (compact == mCompact) return;
  // Taken before UpdateMappingState hides or shows the button, since that changes the minimum of
  // the layout.
  const TSurfaceSize oldMinimum = mpLayout->MinimumSize();
  mCompact = compact;
  UpdateMappingState();
  const TSurfaceSize minimum = mpLayout->MinimumSize();
  // Only a view that sat exactly at its old minimum follows to the new one. If the minimum drops
  // from 60 by 40 to 42 by 40, a view of 60 by 40 shrinks, while one its parent had stretched to
  // 90 by 40 keeps that size.
  const bool hadMinimum = Width() == oldMinimum.mWidth && Height() == oldMinimum.mHeight;
  if (hadMinimum &&
      (minimum.mWidth != oldMinimum.mWidth || minimum.mHeight != oldMinimum.mHeight)) {
    SetSize(minimum.mWidth, minimum.mHeight);
  }
}

// Derives the visible state from the macro and the flags mCompact and mShowingValue, and changes
// neither macro nor flags. It can therefore be called again at any time after BuildLayout.
void TInstrumentMacroKnobView::UpdateMappingState() {
  mpMappingButton->SetVisible(!mCompact);
  const TInstrumentMacroParameter* macro = Macro();
  const bool mapped = macro && macro->HasMappings();
  TString tooltip;
  if (macro) {
    const TString name = macro->ShownName();
    if (mapped) {
      tooltip = TString::Format(u"Macro '%s':", name) + u"\n";
      for (int i = 0; i < macro->MappingCount(); ++i) {
        // The line break goes before every entry but the first, so the text has none at its end:
        // two mappings give the heading, then "- A" and "- B" on lines of their own.
        tooltip += (i ? TString(u"\n") : TString()) + u"- " + macro->Mapping(i)->DisplayName();
      }
    } else {
      tooltip = TString::Format(u"%s - Not mapped.", name);
    }
  }
  // Without a macro the text is still empty here, which clears a tooltip left over from the
  // previous instrument.
  ValueControl().SetToolTip(tooltip);
  // The eight numbered macros act only once they map something.
  const bool active = macro && (mMacroIndex < 0 || mapped);
  switch (mKind) {
    case kKnob:
    case kNamedSlider:
      ValueControl().SetEnabled(active);
      // The knob has room for name and value side by side. The named slider shows exactly one of
      // them: if the last mapping goes while the value is up, the name returns at once, although
      // mShowingValue stays set until the timer clears it.
      if (mKind == kKnob) {
        mpValueField->SetVisible(mapped);
      } else {
        mpValueField->SetVisible(mapped && mShowingValue);
        mpNameField->SetVisible(!(mapped && mShowingValue));
      }
      mpNameField->SetReadOnly(mCompact);
      mpNameField->SetPlaceholderText(
          MacroLayout::Text(mapped ? u"Untitled" : (mKind == kKnob ? u"N/A" : u"Unmapped")));
      break;
    // The bare slider and the LED ask for a macro but not for a mapping, and they have no text
    // fields to update.
    default: ValueControl().SetEnabled(macro != nullptr); break;
  }
  const TPtr<TBitmap> icon = MacroMappedIcon(mapped);
  mpMappingButton->SetIcons(icon, icon, true);
  // The bare slider and the LED have no value field. Without a macro the field keeps the converter
  // it had.
  if (mpValueField && macro) {
    mpValueField->SetValueConverter(macro->ValueConverter());
  }
}

// The owner test tells apart two views of the same macro: if both stand for index 3, only the one
// whose button began the mapping shows as switched on. Serves as the button's getter and as the
// filter in OnStaticsChanged.
bool TInstrumentMacroKnobView::IsMappingThisMacro() const {
  const TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
  TInstrumentGlobalProperties* properties = Properties();
  return IsMappingMode() && statics && properties && statics->MacroMappingOwner() == this &&
         properties->CurrentlyMappedMacro().Value() == mMacroIndex;
}

void TInstrumentMacroKnobView::SetMappingThisMacro(bool on) {
  TInstrumentGlobalProperties* properties = Properties();
  TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
  if (!on) {
    EndMacroMapping(properties);
    return;
  }
  if (!properties || !statics || !Macro()) return;
  // Set before the dialog is opened, because a new list view reads this index while it is
  // constructed. A list that is already open observes it and switches to the new macro.
  properties->CurrentlyMappedMacro() = mMacroIndex;
  // The callbacks below capture the song and the index, not this view, so they do not depend on
  // its lifetime. They look the instrument up when called and thus answer for the one selected at
  // that moment.
  const TPtr<TVelmoraSong> song = mpSong;
  const int32_t index = mMacroIndex;
  const auto propertiesOf = [song]() -> TInstrumentGlobalProperties* {
    auto* instrument = dynamic_cast<TVelmoraInstrument*>(song->SelectedInstrument());
    return instrument ? &instrument->GlobalProperties() : nullptr;
  };
  statics->BeginMacroMapping(
      this,
      [propertiesOf](TFilterDeviceParameter* parameter) {
        // With no instrument selected, no parameter counts as mappable.
        const TInstrumentGlobalProperties* current = propertiesOf();
        return current && current->CanMapMacroTo(parameter);
      },
      [propertiesOf](TFilterDeviceParameter* parameter) {
        const TInstrumentGlobalProperties* current = propertiesOf();
        return current ? current->MacroNamesMappedTo(parameter) : TString();
      },
      [propertiesOf, index]() {
        TMidiMappingFrameStatics* current = TMidiMappingFrameStatics::Instance();
        const TInstrumentGlobalProperties* owner = propertiesOf();
        TInstrumentMacroParameter* macro = owner ? owner->Macro(index) : nullptr;
        if (current && macro) current->RemoveMacroMappingsOfFrame(*macro);
      });
  // One dialog serves every knob: an open one is reused, so starting a mapping from a second knob
  // changes its content and opens no second window.
  TInstrumentMappingsListViewDialog* dialog = TInstrumentMappingsListViewDialog::Instance();
  if (!dialog) {
    dialog = new TInstrumentMappingsListViewDialog(mpSong.Get(), mShowParameterAction,
                                                   DialogParentOfView(this));
  }
  // Tells the list whose mapping it shows. Its destructor compares this owner with the running one
  // before it ends the mapping in the statics.
  if (dialog->ListView()) dialog->ListView()->SetMappingOwner(this);
}

// ---- observers

void TInstrumentMacroKnobView::ObserveMacro(TInstrumentMacroParameter* macro, bool observe) {
  // Null is accepted so that callers can pass an expired weak pointer or a missing macro. The two
  // branches must stay mirror images, or a subscription outlives its removal.
  if (!macro) return;
  if (observe) {
    macro->MappingAddedObservable().AddObserver(this, &TInstrumentMacroKnobView::OnMappingAdded,
                                                kDeliverDirect);
    macro->MappingRemovedObservable().AddObserver(this, &TInstrumentMacroKnobView::OnMappingRemoved,
                                                  kDeliverDirect);
    macro->ChangedObservable().AddObserver(this, &TInstrumentMacroKnobView::OnMacroChanged,
                                           kDeliverDirect);
  } else {
    macro->MappingAddedObservable().RemoveObserver(this, &TInstrumentMacroKnobView::OnMappingAdded);
    macro->MappingRemovedObservable().RemoveObserver(this,
                                                     &TInstrumentMacroKnobView::OnMappingRemoved);
    macro->ChangedObservable().RemoveObserver(this, &TInstrumentMacroKnobView::OnMacroChanged);
  }
}

void TInstrumentMacroKnobView::AttachToMacro() {
  TInstrumentMacroParameter* macro = Macro();
  // For the same macro the subscriptions are left alone, as adding them again would double them.
  // Overlay, defaults and state below are refreshed in either case.
  if (macro != mpMacro.Get()) {
    ObserveMacro(mpMacro.Get(), false);
    ObserveMacro(macro, true);
    mpMacro = macro;
  }
  TControl& control = ValueControl();
  // The mapping frame is bound to one macro, so it is made anew here. A macro without the flag, or
  // none, clears the overlay and with it the frame of the previous macro.
  if (macro && (macro->Flags() & TFilterDeviceParameter::kMidiMappable) != 0) {
    control.SetOverlayView(TPtr<TView>(new TMidiMappingFrame(macro)));
  } else {
    control.SetOverlayView(TPtr<TView>());
  }
  const float defaultValue = macro ? macro->DefaultValue() : kMacroDefaultValue;
  if (mpRotary) mpRotary->SetDefaultValue(defaultValue);
  if (mpSlider) mpSlider->SetDefaultValue(defaultValue);
  if (mpLed) mpLed->SetDefaultValue(defaultValue);
  UpdateMappingState();
}

void TInstrumentMacroKnobView::OnStaticsChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The statics notify every knob; only the one that is mapping goes on, so a click on a parameter
  // makes one mapping and not one for each view.
  if (kind != kNotifyAfterChange || !IsMappingThisMacro()) return;
  const TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance();
  TInstrumentMacroParameter* macro = Macro();
  TFilterDeviceParameter* parameter = statics && macro ? statics->NewMacroTarget(*macro) : nullptr;
  if (!parameter) return;
  const TPtr<TInstrumentParameterMapping> mapping(new TInstrumentParameterMapping());
  // Attached before it joins the macro, so that observers of the addition find its target. The
  // mappings list makes no row for a mapping that does not resolve.
  mapping->AttachToParameter(parameter);
  macro->AppendMapping(mapping.Get());
}

void TInstrumentMacroKnobView::OnSelectedInstrumentChanged(TObservable* /*sender*/,
                                                           TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (OwnsMacroMapping(this)) {
    // The instrument left behind stops mapping too.
    const TInstrumentMacroParameter* old = mpMacro.Get();
    // The selection has already moved on, so Properties() gives the new instrument. The old one is
    // reached through mpMacro, which still points at its macro; this must therefore happen before
    // AttachToMacro replaces that pointer.
    if (TInstrumentGlobalProperties* previous = old ? old->GlobalProperties() : nullptr) {
      previous->CurrentlyMappedMacro() = TInstrumentGlobalProperties::kNoMappedMacro;
    }
    SetMappingThisMacro(false);
  }
  AttachToMacro();
}

void TInstrumentMacroKnobView::MappingListChanged(bool removed) {
  // Passes the change on to the mapping frames, which show macro names too, before this view
  // updates its own state.
  if (TMidiMappingFrameStatics* statics = TMidiMappingFrameStatics::Instance())
    statics->MacroMappingsChanged(removed);
  UpdateMappingState();
}

void TInstrumentMacroKnobView::OnMappingAdded(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) MappingListChanged(false);
}

void TInstrumentMacroKnobView::OnMappingRemoved(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) MappingListChanged(true);
}

void TInstrumentMacroKnobView::OnMacroChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The kinds without a value field have no text to refresh.
  if (kind == kNotifyAfterChange && mpValueField) mpValueField->RefreshText();
}

void TInstrumentMacroKnobView::OnResized() { mpLayout->SetSize(Width(), Height()); }

}  // namespace velmora
