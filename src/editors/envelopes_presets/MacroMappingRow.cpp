/*
 * Builds one row of the mappings table, with a target link, two range fields, a scaling pop-up and
 * a delete icon, and keeps its name and units in step with the target parameter. The constructor
 * makes the controls without touching the target. AttachTarget must follow once the subclass is
 * built: it starts observing the target and fills in the name and the converters. From then on,
 * notifications and resizes refresh only what they affect. NewMacroMappingsHeader lays out the
 * matching column titles from the same widths.
 */
#include "editors/envelopes_presets/MacroMappingRow.h"

#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/widgets/TextLinkView.h"
#include "gui/widgets/ValueDragger.h"
#include "gui/widgets/ValueField.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

constexpr int32_t kMappingsHeaderHeight = 14;
// The delete icon's column with the scroll bar beside the rows.
constexpr int32_t kDeleteColumnWidth = 37;

TPtr<TBackgroundView> MappingsHeaderCell(const char16_t* caption,
                                         const TPtr<TLengthPolicy>& width, int32_t size) {
  const TPtr<TBackgroundView> cell(new TBackgroundView(kBackgroundControlBar));
  cell->SetCaption(TString(caption));
  cell->SetCaptionAlignment(0);
  cell->SetSize(size, kMappingsHeaderHeight);
  cell->SetLengths(width, NewFixedLength(kMappingsHeaderHeight));
  return cell;
}

}  // namespace

// The range fields need a converter at once, but the target is not known yet. Each field therefore
// gets a proxy, which UpdateConverters later points at the target's own converter.
TMacroMappingRow::TMacroMappingRow(TObservableBaseType<float>& min,
                                   TObservableBaseType<float>& max,
                                   TObservableSignalScaling& scaling)
    : mpLayout(new TDynamicRowLayoutView()),
      mpMinConverter(new TValueConverterProxy<float>()),
      mpMaxConverter(new TValueConverterProxy<float>()) {
  mpLayout->SetSpacing(1);
  mpTargetLink = new TTextLinkView(TString());
  mpTargetLink->SetToolTip(TString(u"Click to scroll to parameter."));
  mpTargetLink->SetLengths(NewGrowingLength(kLinkWidth), NewFixedLength(kRowHeight));
  mpTargetLink->SetSize(kLinkWidth, kRowHeight);
  // The target is looked up at the click rather than captured here, so a mapping that has lost its
  // target simply does nothing.
  mpTargetLink->SetClickedCallback([this] {
    if (TFilterDeviceParameter* parameter = TargetParameter()) ShowTarget(parameter);
  });
  mpLayout->AddChild(mpTargetLink);

  // Stored 0 .. 1 of the target's range, shown in the target's units.
  const auto rangeField = [this](TObservableBaseType<float>& value,
                                 const TPtr<TValueConverterProxy<float>>& converter,
                                 const char16_t* toolTip) {
    const TPtr<TValueField<float>> field(
        new TValueField<float>(value, TRange<float>{0.0f, 1.0f},
                               TPtr<TValueConverter<float>>(converter.Get()), kValueDraggerDrag));
    field->SetBackgroundStyleOne();
    field->SetToolTip(TString(toolTip));
    mpLayout->AddChild(FixedSized(field, kRangeWidth, kRowHeight));
    return field;
  };
  mpMinField = rangeField(min, mpMinConverter, u"Set start of mapped range.");
  mpMaxField = rangeField(max, mpMaxConverter, u"Set end of mapped range.");

  mpScalingPopup = new TPopUpMenu(&scaling);
  mpScalingPopup->SetEntryBitmaps(ScalingCurveIcons());
  mpScalingPopup->SetToolTip(TString(u"Set scaling applied to mapped range."));
  mpLayout->AddChild(FixedSized(mpScalingPopup, kScalingWidth, kRowHeight));

  const TPtr<TRecolorableBitmap> cross = LoadKeyedSkinIcon(TString(u"Icons/Delete.bmp"));
  mpDeleteIcon = new TRecolorableBitmapView(cross);
  mpDeleteIcon->SetHoverBitmap(cross);
  mpDeleteIcon->SetToolTip(TString(u"Delete mapping."));
  mpDeleteIcon->SetClickHandler([this] {
    // The removal drops this row and the icon whose handler runs.
    const TPtr<TMacroMappingRow> keep(this);
    RemoveMapping();
  });
  mpLayout->AddChild(FixedSized(mpDeleteIcon, kRowHeight, kRowHeight));

  // The layout is fitted first, because its minimum size becomes the row's own size and the lower
  // limit of its growing width.
  FitToContent(*mpLayout);
  const TSurfaceSize minimum = mpLayout->MinimumSize();
  SetSize(minimum.mWidth, minimum.mHeight);
  SetLengths(NewGrowingLength(minimum.mWidth), NewFixedLength(minimum.mHeight));
  AddChild(mpLayout);
  // Gives the delete icon its first colours; the icon must exist by now. Inside the constructor
  // this runs this class's version, not a subclass's.
  OnSkinChanged();
}

// The subclass part is already gone here, so the removal works from the remembered parameter and
// device instead of asking for the target.
TMacroMappingRow::~TMacroMappingRow() { ObserveTarget(false); }

void TMacroMappingRow::AttachTarget() {
  // From here on OnResized may ask for the target's name as well.
  mAttached = true;
  ObserveTarget(true);
  UpdateTargetName();
  UpdateConverters();
}

// Adds or removes all observers of the target in one place, so the two lists stay equal. Adding
// asks for the current target; removing uses the remembered one, which may differ by then. Only
// one target is remembered, so observers must be taken off the old one before a new one is
// observed.
void TMacroMappingRow::ObserveTarget(bool observe) {
  TFilterDeviceParameter* parameter = observe ? TargetParameter() : mObservedParameter.Get();
  TFilterDevice* device = nullptr;
  if (observe) {
    device = parameter ? TargetDevice() : nullptr;
  } else {
    device = dynamic_cast<TFilterDevice*>(mObservedDevice.Get());
  }
  if (device) {
    // Either of these can alter the name shown in the link, and so can the parameter's own display
    // name below.
    for (TObservable* name : {&device->TitleChangedBang(), &device->BaseDisplayNameObservable()}) {
      if (observe) {
        name->AddObserver(this, &TMacroMappingRow::OnTargetNameChanged, kDeliverDirect);
      } else {
        name->RemoveObserver(this, &TMacroMappingRow::OnTargetNameChanged);
      }
    }
  }
  if (parameter) {
    if (observe) {
      parameter->DisplayNameObservable().AddObserver(this, &TMacroMappingRow::OnTargetNameChanged,
                                                     kDeliverDirect);
      parameter->ConverterChangedBang().AddObserver(this, &TMacroMappingRow::OnTargetChanged,
                                                    kDeliverDirect);
    } else {
      parameter->DisplayNameObservable().RemoveObserver(this,
                                                        &TMacroMappingRow::OnTargetNameChanged);
      parameter->ConverterChangedBang().RemoveObserver(this, &TMacroMappingRow::OnTargetChanged);
    }
  }
  // Clearing both after a removal makes a second removal do nothing.
  mObservedParameter = observe ? parameter : nullptr;
  mObservedDevice = observe ? device : nullptr;
}

void TMacroMappingRow::UpdateTargetName() {
  if (!TargetParameter() || !TargetDevice()) return;
  TString text = TargetName(false);
  // The first form of the name is kept if it fits the link exactly or with room to spare;
  // otherwise the second form is used without being measured again. The outcome depends on the
  // width, so OnResized calls this too.
  if (TextWidthInRole(text, mpTargetLink->FontRole()) > mpTargetLink->Width())
    text = TargetName(true);
  mpTargetLink->SetText(text);
}

void TMacroMappingRow::UpdateConverters() {
  const TFilterDeviceParameter* parameter = TargetParameter();
  if (!parameter) return;
  // Both proxies get the same converter and range. The stored values do not change here, so the
  // fields have to be told to refresh their text, and only after the proxies have their new
  // target.
  for (const TPtr<TValueConverterProxy<float>>& proxy : {mpMinConverter, mpMaxConverter})
    proxy->SetTarget(parameter->EffectiveValueConverter(), parameter->Range());
  mpMinField->RefreshText();
  mpMaxField->RefreshText();
}

void TMacroMappingRow::OnResized() {
  // The layout is resized first, because the name is then measured against the link's new width.
  mpLayout->SetSize(Width(), Height());
  // Before the subclass is built there is no target to ask.
  if (mAttached) UpdateTargetName();
}

void TMacroMappingRow::OnSkinChanged() {
  mpDeleteIcon->SetRecolorColors(MainThemeColor(TSkinColors::kMainFont),
                                 MainThemeColor(TSkinColors::kMainBack));
}

void TMacroMappingRow::OnTargetNameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Notifications of other kinds are skipped, so the name is read only once the change is done.
  if (kind == kNotifyAfterChange) UpdateTargetName();
}

void TMacroMappingRow::OnTargetChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateConverters();
}

// The spacing and widths repeat those of the row, so the titles stand above their columns: the
// first cell grows as the link does and the others are fixed. A column changed in the row must be
// changed here too.
TPtr<TDynamicRowLayoutView> NewMacroMappingsHeader() {
  const TPtr<TDynamicRowLayoutView> header(new TDynamicRowLayoutView());
  header->SetSpacing(1);
  header->AddChild(MappingsHeaderCell(u"Parameter", NewGrowingLength(TMacroMappingRow::kLinkWidth),
                                      TMacroMappingRow::kLinkWidth));
  for (const char16_t* caption : {u"Min", u"Max"}) {
    header->AddChild(MappingsHeaderCell(caption, NewFixedLength(TMacroMappingRow::kRangeWidth),
                                        TMacroMappingRow::kRangeWidth));
  }
  header->AddChild(MappingsHeaderCell(u"Scaling", NewFixedLength(TMacroMappingRow::kScalingWidth),
                                      TMacroMappingRow::kScalingWidth));
  header->AddChild(
      MappingsHeaderCell(u"", NewFixedLength(kDeleteColumnWidth), kDeleteColumnWidth));
  FitToContent(*header);
  return header;
}

TPtr<TBitmap> MacroMappedIcon(bool mapped) {
  return LoadKeyedSkinIcon(
      TString(mapped ? u"Icons/ConnectionClosed.bmp" : u"Icons/ConnectionOpen.bmp"));
}

}  // namespace velmora
