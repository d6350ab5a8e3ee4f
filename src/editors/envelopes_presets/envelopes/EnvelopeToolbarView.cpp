/*
 * Builds a row of controls that edit the selected envelope of a TEnvelopeView, with the groups
 * chosen by flags at construction. Most controls are bound to getter and setter pairs of the
 * toolbar, which forward to the view through a weak pointer and fall back to neutral values once
 * it is gone; the snap controls work directly on the shared observables. In the other direction,
 * the view calls two hooks that start typing in the time or value box. Clipboard paste and preset
 * recall both end in PasteEnvelope.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeToolbarView.h"

#include <algorithm>
#include <cmath>

#include "foundation/application/Clipboard.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/ClipboardDocuments.h"

namespace velmora {

namespace {

constexpr int32_t kToolbarHeight = 18;
constexpr int32_t kSeparatorStyle = 22;
// Upper end of the range of both the time step box and the value divisions box.
constexpr int32_t kMaxSnap = 128;
// Names the clipboard slot in CanPasteEnvelope and the document in PasteFromClipboard; the two
// must agree, or the paste button would be enabled for content that the paste doesn't read.
const char16_t* const kEnvelopeClass = u"TEnvelope";

TString ToolbarText(const char16_t* text) { return ExpandProductMacros(TString(text)); }

// Returns the view under its own type, so callers can go on to use its specific setters.
template <typename TViewType>
TPtr<TViewType> ToolbarSized(const TPtr<TViewType>& view, int32_t width,
                             int32_t height = kToolbarHeight) {
  return FixedSized(view, width, height);
}

TPtr<TView> ToolbarSpacer() { return ToolbarSized(TPtr<TView>(new TView()), 8, 8); }

// The pair's own size is what gets fixed, not the standard toolbar height.
TPtr<TView> FixedPair(const TPtr<TView>& first, const TPtr<TView>& second, int32_t gap) {
  TPtr<TViewPair> pair(new TViewPair(first, second, gap));
  return ToolbarSized(TPtr<TView>(pair.Get()), pair->Width(), pair->Height());
}

TPtr<TBitmap> ToolbarIcon(const TString& path) {
  return TPtr<TBitmap>(LoadKeyedSkinIcon(path).Get());
}

// A switch with one caption or one icon for both states.
TPtr<TSwitchButton<bool>> ToolbarSwitch(TValue<bool>& value, const char16_t* caption,
                                        const char16_t* icon, const char16_t* toolTip,
                                        int32_t width) {
  TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(value, kSwitchIconRounded));
  // Caption and icon may each be null: the draw and line switches have both, the snap toggles only
  // an icon, the zoom lock only a caption. Both states get the same look, so a state change swaps
  // neither text nor icon.
  if (caption) button->SetTexts(ToolbarText(caption), ToolbarText(caption));
  if (icon) {
    const TPtr<TBitmap> bitmap = ToolbarIcon(TString(icon));
    button->SetIcons(bitmap, bitmap, caption == nullptr);
  }
  button->SetToolTip(ToolbarText(toolTip));
  return ToolbarSized(button, width);
}

TPtr<TButton> IconButton(const char16_t* icon, const char16_t* toolTip, int32_t width) {
  TPtr<TButton> button(new TButton());
  const TPtr<TBitmap> bitmap = ToolbarIcon(TString(icon));
  button->SetBitmaps(bitmap, bitmap, true);
  button->SetToolTip(ToolbarText(toolTip));
  return ToolbarSized(button, width);
}

// Nearest whole number, halves away from zero.
int32_t RoundedAway(float value) { return int32_t(std::lround(value)); }

// The buttons after the clipboard and shift groups, in order.
struct TToolbarButton {
  const char16_t* mIcon;
  const char16_t* mToolTip;
  // Takes the toolbar and not the view, so that the view is looked up at the time of the click and
  // may have gone by then.
  void (*mAction)(TEnvelopeToolbarView& toolbar);
  // Set for the two shift arrows, where holding the button to repeat is useful; flipping,
  // mirroring and humanizing run once per click.
  bool mAutoRepeat;
  // Pairs with the button before it (gap -2).
  bool mPairsWithPrevious;
};

// This and the next two actions check for points again, although the button's enabled callback has
// already asked the same of the view.
void FlipPoints(TEnvelopeToolbarView& toolbar) {
  if (TEnvelopeView* view = toolbar.EnvelopeView(); view && view->SelectedEnvelopeHasPoints())
    view->Flip();
}
void MirrorPoints(TEnvelopeToolbarView& toolbar) {
  if (TEnvelopeView* view = toolbar.EnvelopeView(); view && view->SelectedEnvelopeHasPoints())
    view->Mirror();
}
void HumanizePoints(TEnvelopeToolbarView& toolbar) {
  if (TEnvelopeView* view = toolbar.EnvelopeView(); view && view->SelectedEnvelopeHasPoints())
    view->Humanize();
}
// Passes just a direction. The check for points is left to the button's enabled callback.
void ShiftLeft(TEnvelopeToolbarView& toolbar) {
  if (TEnvelopeView* view = toolbar.EnvelopeView()) view->ShiftTimes(-1);
}
void ShiftRight(TEnvelopeToolbarView& toolbar) {
  if (TEnvelopeView* view = toolbar.EnvelopeView()) view->ShiftTimes(1);
}

// Table order is the order on screen. An entry that pairs with the previous one can't come first,
// because BuildButtons takes the button before it out of the row to join the two.
const TToolbarButton kShiftFlipButtons[] = {
    {u"Icons/ArrowLeft.bmp",
     u"Shift/rotate selected points or the whole envelope to the left by the current snap amount.",
     &ShiftLeft, true, false},
    {u"Icons/ArrowRight.bmp",
     u"Shift/rotate selected points or the whole envelope to the right by the current snap amount.",
     &ShiftRight, true, true},
    {u"Icons/Flip.bmp", u"Flip the selected envelope points.", &FlipPoints, false, false},
    {u"Icons/Mirror.bmp", u"Mirror the selected envelope points.", &MirrorPoints, false, true},
    {u"Icons/Random.bmp", u"Humanize the selected envelope points.", &HumanizePoints, false, false},
};

// The context is the toolbar pointer that InstallEditHooks registered, so the cast relies on both
// using the same type. A toolbar built without the time box ignores the request.
void EditTimeHook(void* context, TEnvelope*) {
  auto* toolbar = static_cast<TEnvelopeToolbarView*>(context);
  if (TValueBox<float>* box = toolbar->TimeBox()) box->Dragger().BeginTyping();
}

void EditValueHook(void* context, TEnvelope*) {
  auto* toolbar = static_cast<TEnvelopeToolbarView*>(context);
  if (TValueBox<float>* box = toolbar->ValueBox()) box->Dragger().BeginTyping();
}

}  // namespace

// Numbers start at 1: slot 3 gives "Icons/Preset3.bmp" when filled and "Icons/InactivePreset3.bmp"
// when empty.
TString PresetSlotBitmapPath(int32_t number, bool filled) {
  return TString(filled ? u"Icons/Preset" : u"Icons/InactivePreset") + IntToString(number) +
         TString(u".bmp");
}

TEnvelopeToolbarView::TEnvelopeToolbarView(TEnvelopeView* envelopeView,
                                           const TPtr<TObservables>& observables, int32_t flags,
                                           bool showLabels)
    : mpObservables(observables), mEnvelopeView(envelopeView), mShowLabels(showLabels) {
  mpRow = new TDynamicRowLayoutView();
  mpRow->SetMargins(0, 0, 2, 2);
  // The order of these calls is the order of the groups from left to right. It also decides where
  // separators appear, since AddSeparator looks at whether anything has been added before.
  BuildTools(flags);
  BuildTimeGroup(flags);
  BuildValueGroup(flags);
  if (flags & kZoom) BuildZoomGroup();
  BuildButtons(flags);
  InstallEditHooks();
  AddChild(mpRow);
  // Called last, because the zoom icon it colours exists only after BuildZoomGroup.
  OnSkinChanged();
}

// The view may already be gone, in which case there is nothing to undo. Each hook is cleared only
// if its context is still this toolbar, so hooks that another toolbar has since installed on the
// same view stay in place.
TEnvelopeToolbarView::~TEnvelopeToolbarView() {
  TEnvelopeView* view = mEnvelopeView.Get();
  if (!view) return;
  // Leave no hook pointing at a dead toolbar.
  if (view->Callbacks().mpEditPointTimeContext == this) view->SetEditTimeCallback(nullptr, nullptr);
  if (view->Callbacks().mpEditPointValueContext == this)
    view->SetEditValueCallback(nullptr, nullptr);
}

void TEnvelopeToolbarView::InstallEditHooks() {
  TEnvelopeView* view = mEnvelopeView.Get();
  if (!view) return;
  // The view gets a raw pointer to this toolbar as context, which is why the destructor has to
  // take it back.
  view->SetEditTimeCallback(&EditTimeHook, this);
  view->SetEditValueCallback(&EditValueHook, this);
}

// ---- construction

void TEnvelopeToolbarView::AddGroup(const TPtr<TView>& view) {
  mpRow->AddChild(view);
  mHasControls = true;
}

void TEnvelopeToolbarView::AddSeparator() {
  // Keeps the row from opening with a separator when the groups before it were left out by the
  // flags. Spacers go straight into the row and don't count as controls; labels do, because they
  // pass through AddGroup.
  if (!mHasControls) return;
  mpRow->AddChild(ToolbarSpacer());
  mpRow->AddChild(ToolbarSized(TPtr<TView>(new TBackgroundView(kSeparatorStyle)), 3));
  mpRow->AddChild(ToolbarSpacer());
}

void TEnvelopeToolbarView::AddLabel(const char16_t* text) {
  if (!mShowLabels) return;
  TPtr<TTextView> label(new TTextView(ToolbarText(text)));
  AddGroup(ToolbarSized(label, label->Width()));
}

void TEnvelopeToolbarView::BuildTools(int32_t flags) {
  if (flags & kDrawTool) {
    // The switch reads and writes through the two member functions, so the view remains the place
    // where the tool state lives.
    auto* value = new TLinkedViewValue<bool>(
        this, TLinkedGetter<bool>(this, &TEnvelopeToolbarView::DrawToolOn),
        TLinkedSetter<bool>(this, &TEnvelopeToolbarView::SetDrawToolOn));
    AddGroup(ToolbarSwitch(
        *value, u"Draw", u"Icons/EnvelopeEd_DrawTool.bmp",
        u"Enable to draw envelope points. Hold down Shift to select in draw mode.", 54));
  }
  if (flags & kLineTool) {
    auto* value = new TLinkedViewValue<bool>(
        this, TLinkedGetter<bool>(this, &TEnvelopeToolbarView::LineToolOn),
        TLinkedSetter<bool>(this, &TEnvelopeToolbarView::SetLineToolOn));
    AddGroup(ToolbarSwitch(*value, u"Line", u"Icons/EnvelopeEd_LineTool.bmp",
                           u"Enable to draw a linear ramp over multiple patterns.", 48));
  }
}

void TEnvelopeToolbarView::BuildTimeGroup(int32_t flags) {
  TEnvelopeView* view = mEnvelopeView.Get();
  // The caption depends on the tools as well: without a draw or line switch before it, the time
  // group starts directly with its controls. The value group below is captioned whenever it has a
  // control.
  if ((flags & (kDrawTool | kLineTool)) && (flags & (kTimeBox | kTimeSnap))) {
    AddSeparator();
    AddLabel(u"Time");
  }
  // The time box takes its limits from the range of envelope lengths. This reads the view
  // directly, so the view has to be alive while the toolbar is being built.
  const TRange<float> lengths{float(view->LengthRange().mMin), float(view->LengthRange().mMax)};
  if (flags & kTimeBox) {
    auto* value = new TLinkedViewValue<float>(
        this, TLinkedGetter<float>(this, &TEnvelopeToolbarView::PointTime),
        TLinkedSetter<float>(this, &TEnvelopeToolbarView::SetPointTime));
    mpTimeBox = ToolbarSized(TPtr<TValueBox<float>>(new TValueBox<float>(*value, lengths)), 75);
    mpTimeBox->ClearFontRole();
    mpTimeBox->SetToolTip(ToolbarText(u"The selected point's time."));
    // With no row shown or no point selected there is no time to edit, and the box is disabled.
    mpTimeBox->SetEnabledCallback([this] { return ShowsRow() && HasSelectedPoint(); });
    // The converter is optional; without one the box keeps its own way of showing numbers.
    if (const TPtr<TValueConverter<float>> converter = view->TimeTextConverter()) {
      mpTimeBox->SetValueConverter(converter);
    }
    AddGroup(mpTimeBox);
  }
  TValue<bool>* enabled = mpObservables->mTimeSnapEnabled.Get();
  TValue<int>* snap = mpObservables->mTimeSnap.Get();
  // The flag alone isn't enough: the owner must supply both the on/off value and the step,
  // otherwise the snap controls are left out.
  if ((flags & kTimeSnap) && enabled && snap) {
    if (mpTimeBox) mpRow->AddChild(ToolbarSpacer());
    TPtr<TSwitchButton<bool>> toggle = ToolbarSwitch(
        *enabled, nullptr, u"Icons/SnapX.png",
        u"Enable to snap the time of envelope points when creating and dragging.", 22);
    TPtr<TControl> control;
    // The same integer is edited in one of two ways. With mode names it is a choice in a menu,
    // without them a plain step from 1 to 128.
    if (!mpObservables->mTimeSnapModeNames.IsEmpty()) {
      mpTimeSnapMenu = ToolbarSized(TPtr<TPopUpMenu>(new TPopUpMenu(snap)), 60);
      mpTimeSnapMenu->SetEntries(mpObservables->mTimeSnapModeNames);
      mpTimeSnapMenu->SetToolTip(ToolbarText(u"Set what to snap time to."));
      control = TPtr<TControl>(mpTimeSnapMenu.Get());
    } else {
      TPtr<TValueBox<int>> box(new TValueBox<int>(*snap, TRange<int>{1, kMaxSnap}));
      box->SetToolTip(ToolbarText(u"Set snap step for the time."));
      control = ToolbarSized(TPtr<TControl>(box.Get()), 55);
    }
    // The callback holds the value weakly, so it neither keeps it alive nor reads it after its
    // end; once the value is gone the control counts as disabled.
    TWeakPtr<TValue<bool>> link(enabled);
    control->SetEnabledCallback([link] { return link.Get() && link.Get()->Value(); });
    AddGroup(FixedPair(TPtr<TView>(toggle.Get()), TPtr<TView>(control.Get()), 0));
  }
}

void TEnvelopeToolbarView::BuildValueGroup(int32_t flags) {
  TEnvelopeView* view = mEnvelopeView.Get();
  if (flags & (kValueBox | kValueSnap)) {
    AddSeparator();
    AddLabel(u"Value");
  }
  if (flags & kValueBox) {
    auto* value = new TLinkedViewValue<float>(
        this, TLinkedGetter<float>(this, &TEnvelopeToolbarView::PointValue),
        TLinkedSetter<float>(this, &TEnvelopeToolbarView::SetPointValue));
    mpValueBox = ToolbarSized(
        TPtr<TValueBox<float>>(new TValueBox<float>(*value, view->ShownValueRange())), 84);
    mpValueBox->ClearFontRole();
    mpValueBox->SetToolTip(ToolbarText(u"The selected point's value."));
    mpValueBox->SetEnabledCallback([this] { return ShowsRow() && HasSelectedPoint(); });
    AddGroup(mpValueBox);
    // Must follow the creation of the box, since SetValueDisplay returns at once while there is
    // none.
    SetValueDisplay(view->ShownValueRange(), view->ValueTextConverter(),
                    view->ValueStepConverter());
  }
  TValue<bool>* enabled = mpObservables->mValueSnapEnabled.Get();
  TValue<int>* divisions = mpObservables->mValueSnapDivisions.Get();
  // As with the time snap, both observables have to be present for the controls to appear.
  if ((flags & kValueSnap) && enabled && divisions) {
    if (mpValueBox) mpRow->AddChild(ToolbarSpacer());
    TPtr<TSwitchButton<bool>> toggle = ToolbarSwitch(
        *enabled, nullptr, u"Icons/SnapY.png",
        u"Enable to snap the value of envelope points when creating and dragging.", 22);
    TPtr<TValueBox<int>> box = ToolbarSized(
        TPtr<TValueBox<int>>(new TValueBox<int>(*divisions, TRange<int>{1, kMaxSnap})), 55);
    box->SetToolTip(ToolbarText(u"Set number of snap divisions for the value."));
    TWeakPtr<TValue<bool>> link(enabled);
    box->SetEnabledCallback([link] { return link.Get() && link.Get()->Value(); });
    AddGroup(FixedPair(TPtr<TView>(toggle.Get()), TPtr<TView>(box.Get()), 0));
  }
}

void TEnvelopeToolbarView::BuildZoomGroup() {
  AddSeparator();
  TPtr<TRowRack> iconRack(new TRowRack());
  iconRack->SetMargins(0, 0, 3, 0);
  // Kept as a member so that OnSkinChanged can colour it again when the skin changes.
  mpZoomIcon = new TRecolorableBitmapView(LoadKeyedSkinIcon(TString(u"Icons/Zoom.bmp")));
  iconRack->AddChild(mpZoomIcon);
  // The extra 3 pixels match the rack's margin, leaving the icon its full height.
  iconRack->SetSizeFromSize(TSurfaceSize{mpZoomIcon->Width(), mpZoomIcon->Height() + 3});
  AddGroup(ToolbarSized(TPtr<TView>(iconRack.Get()), iconRack->Width(), kToolbarHeight));
  auto* locked =
      new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TEnvelopeToolbarView::ZoomLocked),
                                 TLinkedSetter<bool>(this, &TEnvelopeToolbarView::SetZoomLocked));
  AddGroup(ToolbarSwitch(*locked, u"Lock", nullptr,
                         u"Enable to lock zooming to envelope boundaries, disable to zoom freely.",
                         40));
  // The menu works on the level number itself, so the names have to come in the order of the
  // levels.
  auto* level =
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TEnvelopeToolbarView::ZoomLevel),
                                TLinkedSetter<int>(this, &TEnvelopeToolbarView::ChooseZoomLevel));
  TPtr<TPopUpMenu> menu = ToolbarSized(TPtr<TPopUpMenu>(new TPopUpMenu(level)), 60);
  TStringList names;
  TEnvelopeView::TZoomLevelNames::Names(names);
  menu->SetEntries(names);
  menu->SetToolTip(ToolbarText(u"Number of envelopes to show."));
  // A level is a number of whole envelopes, which applies to the locked zoom; while zooming is
  // free the menu is disabled.
  menu->SetEnabledCallback([this] { return ZoomLocked(); });
  AddGroup(menu);
}

void TEnvelopeToolbarView::BuildButtons(int32_t flags) {
  TEnvelopeView* view = mEnvelopeView.Get();
  const TRange<float> lengths{float(view->LengthRange().mMin), float(view->LengthRange().mMax)};
  // Shared by cut, copy and the shift and flip buttons, all of which need an envelope with points
  // in a shown row.
  const auto editable = [this] { return ShowsRow() && SelectedEnvelopeHasPoints(); };
  if (flags & kInterpolation) {
    AddSeparator();
    auto* mode = new TLinkedViewValue<int>(
        this, TLinkedGetter<int>(this, &TEnvelopeToolbarView::InterpolationValue),
        TLinkedSetter<int>(this, &TEnvelopeToolbarView::SetInterpolationValue));
    TPtr<TPopUpMenu> menu = ToolbarSized(TPtr<TPopUpMenu>(new TPopUpMenu(mode)), 60);
    TStringList names;
    TEnvelope::TPlayModeNames::Names(names);
    menu->SetEntries(names);
    menu->SetToolTip(ToolbarText(u"Set the envelope interpolation type."));
    // Asks CanEditEnvelope instead of the shared condition above, so replacing that operation also
    // changes when this menu is usable.
    menu->SetEnabledCallback([this] { return CanEditEnvelope(); });
    AddGroup(menu);
  }
  if (flags & kLengthBox) {
    AddSeparator();
    auto* length = new TLinkedViewValue<float>(
        this, TLinkedGetter<float>(this, &TEnvelopeToolbarView::ShownLength),
        TLinkedSetter<float>(this, &TEnvelopeToolbarView::SetShownLength));
    mpLengthBox = ToolbarSized(TPtr<TValueBox<float>>(new TValueBox<float>(*length, lengths)), 105);
    mpLengthBox->SetToolTip(ToolbarText(u"Set the envelope length."));
    // Needs only a shown row: the length can be set before the envelope has any points.
    mpLengthBox->SetEnabledCallback([this] { return ShowsRow(); });
    if (const TPtr<TValueConverter<float>> converter = view->TimeTextConverter()) {
      mpLengthBox->SetValueConverter(converter);
    }
    AddGroup(mpLengthBox);
  }
  if (flags & kClipboard) {
    AddSeparator();
    TPtr<TButton> cut = IconButton(u"Icons/Cut.bmp", u"Cut the whole envelope.", 22);
    cut->SetClickedCallback([this] { CutEnvelope(); });
    cut->SetEnabledCallback(editable);
    TPtr<TButton> copy = IconButton(u"Icons/Copy.bmp", u"Copy the whole envelope.", 22);
    copy->SetClickedCallback([this] { CopyEnvelope(); });
    copy->SetEnabledCallback(editable);
    TPtr<TButton> paste = IconButton(u"Icons/Paste.bmp", u"Paste the whole envelope.", 22);
    paste->SetClickedCallback([this] { PasteFromClipboard(); });
    // Depends on the clipboard and not on existing points, so an empty envelope can be pasted
    // into.
    paste->SetEnabledCallback([this] { return CanPasteEnvelope(); });
    AddGroup(cut);
    AddGroup(copy);
    AddGroup(paste);
  }
  TDocumentList<TEnvelope>* slots = PresetSlots();
  if ((flags & kPresetSlots) && slots) {
    AddSeparator();
    const int32_t count = slots->NodeCount();
    // Each slot gets 18 pixels, so 8 slots make a field 144 pixels wide. The number of buttons is
    // fixed here and doesn't follow later changes of the list.
    mpPresetButtons = ToolbarSized(TPtr<TButtonField>(new TButtonField(count, false)), count * 18);
    mpPresetButtons->SetClickHandler([this](int32_t index) { RecallPreset(index); });
    mpPresetButtons->SetRightClickHandler([this](int32_t index) { StorePreset(index); });
    AddGroup(mpPresetButtons);
    // The buttons get their bitmaps and tool tips only from this call.
    RefreshPresetButtons();
  }
  if (flags & kShiftFlip) {
    AddSeparator();
    TPtr<TView> previous;
    for (const TToolbarButton& entry : kShiftFlipButtons) {
      TPtr<TButton> button = IconButton(entry.mIcon, entry.mToolTip, 18);
      // Copies the function pointer out of the table entry, so the callback doesn't capture the
      // loop's reference.
      auto action = entry.mAction;
      button->SetClickedCallback([this, action] { action(*this); });
      button->SetAutoRepeat(entry.mAutoRepeat);
      button->SetEnabledCallback(editable);
      if (entry.mPairsWithPrevious) {
        // The previous round added that button to the row on its own. It has to leave the row
        // before it goes into the pair, and `previous` holds on to it in between.
        mpRow->RemoveChild(previous.Get());
        AddGroup(FixedPair(previous, TPtr<TView>(button.Get()), -2));
      } else {
        AddGroup(TPtr<TView>(button.Get()));
      }
      previous = TPtr<TView>(button.Get());
    }
  }
}

// ---- settings from the owner

void TEnvelopeToolbarView::SetValueDisplay(const TRange<float>& shownRange,
                                           const TPtr<TValueConverter<float>>& valueTexts,
                                           const TPtr<TValueConverter<float>>& valueSteps) {
  // A toolbar without the value box ignores the call. A null converter leaves the present one in
  // place, while the range is set each time. The text converter goes to the box, the step
  // converter to its dragger.
  if (!mpValueBox) return;
  mpValueBox->SetValueRange(shownRange);
  if (valueTexts) mpValueBox->SetValueConverter(valueTexts);
  if (valueSteps) mpValueBox->Dragger().SetValueConverter(valueSteps);
}

void TEnvelopeToolbarView::SetTimeTextConverter(const TPtr<TValueConverter<float>>& converter) {
  // A null converter skips only the boxes; the snap menu below is still refreshed from the current
  // mode names.
  if (converter) {
    if (mpTimeBox) mpTimeBox->SetValueConverter(converter);
    if (mpLengthBox) mpLengthBox->SetValueConverter(converter);
  }
  if (!mpTimeSnapMenu) return;
  mpTimeSnapMenu->SetEntries(mpObservables->mTimeSnapModeNames);
  const int32_t count = mpTimeSnapMenu->EntryCount();
  // A shorter list of names can leave the selection past its end: with 4 names, index 5 moves to
  // 3. An empty list has no entry to move to and is left alone.
  if (count > 0 && mpTimeSnapMenu->SelectedIndex() >= count) mpTimeSnapMenu->SelectIndex(count - 1);
}

void TEnvelopeToolbarView::RefreshPresetButtons() {
  TDocumentList<TEnvelope>* slots = PresetSlots();
  if (!mpPresetButtons || !slots) return;
  // Rebuilt in step with the loop, so that entry i is the path shown by button i.
  mPresetBitmapPaths = TStringList();
  for (int32_t i = 0; i < mpPresetButtons->ButtonCount(); ++i) {
    // The list may by now be shorter than the row of buttons; a button without a slot is drawn as
    // an empty one.
    const TEnvelope* stored = i < slots->NodeCount() ? slots->At(i) : nullptr;
    const bool filled = stored && stored->HasPoints();
    const TString path = PresetSlotBitmapPath(i + 1, filled);
    const TPtr<TBitmap> bitmap = ToolbarIcon(path);
    mpPresetButtons->SetButtonBitmaps(i, bitmap, bitmap, true);
    mpPresetButtons->SetButtonToolTip(
        i, ToolbarText(filled ? u"Click to recall the stored preset."
                              : u"No preset stored. Right-click to store a preset."));
    mPresetBitmapPaths.Append(path);
  }
}

TSurfaceSize TEnvelopeToolbarView::MinimumSize() const { return mpRow->MinimumSize(); }

// ---- replaceable operations

bool TEnvelopeToolbarView::CanEditEnvelope() const { return SelectedEnvelopeHasPoints(); }

// Without a selected envelope the mode last set through the toolbar is shown.
int TEnvelopeToolbarView::InterpolationMode() const {
  const TEnvelope* envelope = SelectedEnvelope();
  return envelope ? int(envelope->PlayMode()) : mInterpolationFallback;
}

void TEnvelopeToolbarView::SetInterpolationMode(int mode) {
  if (TEnvelope* envelope = SelectedEnvelope()) envelope->PlayModeObservable().SetValue(mode);
  // Remembered even when an envelope took the mode, so the menu has something to show once nothing
  // is selected.
  mInterpolationFallback = mode;
}

bool TEnvelopeToolbarView::CanPasteEnvelope() const {
  // Asked on every paint pass: the name is made once.
  static const TString sSlotName = ClipboardSlotNameOf(TString(kEnvelopeClass));
  // Asks only whether the slot holds something. Whether it can be read as an envelope turns out in
  // PasteFromClipboard.
  return ShowsRow() && TClipboard::HasContent(TClipboard::Find(sSlotName));
}

// Shared end of clipboard paste and preset recall. A source without points is ignored, so neither
// of them can empty the selected envelope.
void TEnvelopeToolbarView::PasteEnvelope(const TEnvelope& envelope) {
  TEnvelope* selected = SelectedEnvelope();
  if (selected && envelope.HasPoints()) selected->Assign(envelope);
}

// ---- actions

void TEnvelopeToolbarView::CopyEnvelope() {
  TEnvelope* envelope = SelectedEnvelope();
  if (!ShowsRow() || !envelope || !envelope->HasPoints()) return;
  try {
    envelope->CopyToClipboard();
    // Inside the try block on purpose: a copy that throws skips it and shows the exception's
    // message instead.
    ShowMessage(ToolbarText(u"Copied current envelope to the clipboard."), kInfoMessage);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

void TEnvelopeToolbarView::CutEnvelope() {
  TEnvelopeView* view = mEnvelopeView.Get();
  if (!view || !ShowsRow() || !SelectedEnvelopeHasPoints()) return;
  // Has to run before the deletion, as it reads the envelope that is about to be removed.
  CopyEnvelope();
  view->DeleteEnvelope();
}

void TEnvelopeToolbarView::PasteFromClipboard() {
  if (!CanPasteEnvelope()) return;
  try {
    const TPtr<TDocumentNode> node = ReadClipboardDocument(TString(kEnvelopeClass));
    // The cast gives null both for a missing node and for a node of another type, and the paste
    // then does nothing.
    if (const auto* envelope = dynamic_cast<const TEnvelope*>(node.Get())) PasteEnvelope(*envelope);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

void TEnvelopeToolbarView::RecallPreset(int32_t slot) {
  TDocumentList<TEnvelope>* slots = PresetSlots();
  if (!slots || slot < 0 || slot >= slots->NodeCount()) return;
  const TEnvelope* stored = slots->At(slot);
  // Clicking an empty slot leaves the selected envelope as it is.
  if (stored && stored->HasPoints()) PasteEnvelope(*stored);
}

void TEnvelopeToolbarView::StorePreset(int32_t slot) {
  TDocumentList<TEnvelope>* slots = PresetSlots();
  const TEnvelope* envelope = SelectedEnvelope();
  // An envelope without points isn't stored, so a filled slot can be overwritten here but not
  // emptied.
  if (!slots || slot < 0 || slot >= slots->NodeCount() || !envelope || !envelope->HasPoints())
    return;
  slots->At(slot)->Assign(*envelope);
  // The slot may just have gone from empty to filled, which changes its bitmap and tool tip.
  RefreshPresetButtons();
}

// ---- the envelope view's state

bool TEnvelopeToolbarView::ShowsRow() const {
  // Like the other queries in this section, answers for a view that has gone as if there were
  // nothing to show, so enabled callbacks can ask at any time.
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view && view->HasRacks();
}

bool TEnvelopeToolbarView::HasSelectedPoint() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view && view->HasSelectedPoint();
}

bool TEnvelopeToolbarView::SelectedEnvelopeHasPoints() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view && view->SelectedEnvelopeHasPoints();
}

TEnvelope* TEnvelopeToolbarView::SelectedEnvelope() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view ? view->SelectedEnvelope() : nullptr;
}

bool TEnvelopeToolbarView::DrawToolOn() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view && view->IsDrawToolEnabled();
}

void TEnvelopeToolbarView::SetDrawToolOn(bool on) {
  if (TEnvelopeView* view = mEnvelopeView.Get()) view->SetDrawToolEnabled(on);
}

bool TEnvelopeToolbarView::LineToolOn() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view && view->IsLineToolEnabled();
}

void TEnvelopeToolbarView::SetLineToolOn(bool on) {
  if (TEnvelopeView* view = mEnvelopeView.Get()) view->SetLineToolEnabled(on);
}

bool TEnvelopeToolbarView::ZoomLocked() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view && view->IsZoomLocked();
}

void TEnvelopeToolbarView::SetZoomLocked(bool locked) {
  TEnvelopeView* view = mEnvelopeView.Get();
  if (!view) return;
  locked ? view->LockZoom() : view->UnlockZoom();
}

int TEnvelopeToolbarView::ZoomLevel() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  // Without a view the menu still needs a valid level to show.
  return view ? view->ZoomLevel() : int(TEnvelopeView::kZoom1);
}

void TEnvelopeToolbarView::ChooseZoomLevel(int level) {
  TEnvelopeView* view = mEnvelopeView.Get();
  if (!view) return;
  // Has to be asked before the level changes, since the new zoom alters which racks are in sight.
  // The selected rack is scrolled back into view only if it was mostly visible before; someone who
  // had scrolled away from it isn't pulled back.
  const bool visible = view->IsRackMostlyVisible(view->SelectedRack());
  view->SetZoomLevel(level);
  if (visible) view->ScrollToRack(view->SelectedRack());
}

float TEnvelopeToolbarView::PointTime() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view ? float(view->SelectedPointTime()) : 0.0f;
}

void TEnvelopeToolbarView::SetPointTime(float time) {
  // The box edits a float but the view takes whole times: 12.5 becomes 13.
  if (TEnvelopeView* view = mEnvelopeView.Get()) view->SetSelectedPointTime(RoundedAway(time));
}

float TEnvelopeToolbarView::PointValue() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  return view ? view->SelectedPointValue() : 0.0f;
}

void TEnvelopeToolbarView::SetPointValue(float value) {
  if (TEnvelopeView* view = mEnvelopeView.Get()) view->SetSelectedPointValue(value);
}

float TEnvelopeToolbarView::ShownLength() const {
  const TEnvelopeView* view = mEnvelopeView.Get();
  const TEnvelope* envelope = SelectedEnvelope();
  if (!view || !envelope) return 0.0f;
  // Unless the view shows the full length, the last position is left out: an envelope of length 64
  // reads 63. SetShownLength must stay the exact inverse, or the value would shift by one with
  // each edit.
  return float(view->ShowsFullLength() ? envelope->Length() : envelope->Length() - 1);
}

void TEnvelopeToolbarView::SetShownLength(float length) {
  const TEnvelopeView* view = mEnvelopeView.Get();
  TEnvelope* envelope = SelectedEnvelope();
  if (!view || !envelope) return;
  // Rounded before the hidden position is added back: entering 63 stores 64, or 63 when the full
  // length is shown.
  const int32_t rounded = RoundedAway(length);
  envelope->LengthObservable() = view->ShowsFullLength() ? rounded : rounded + 1;
}

// ---- view overrides

void TEnvelopeToolbarView::OnSkinChanged() {
  // The icon exists only in a toolbar built with the zoom group.
  if (mpZoomIcon) {
    mpZoomIcon->SetRecolorColors(MainThemeColor(TSkinColors::kBodyFont),
                                 MainThemeColor(TSkinColors::kBodyBack));
  }
}

void TEnvelopeToolbarView::OnResized() { mpRow->SetSize(Width(), Height()); }

}  // namespace velmora
