/*
 * Builds and runs the frame around one device of a chain: background, header with name and
 * presets, button rows, body, and the narrow form of a minimised device. The device holds the
 * state, such as its name, presets, selection and whether it is maximized; clicks and menu entries
 * change the device or its container, and observers then bring the views up to date. The
 * constructor only registers observers and sets the height, so InitFrame has to run before views
 * are added to the body or the layout is changed. A device may have no container, so code that
 * acts on the chain asks for it each time and checks it.
 */
#include "editors/device_chain/FilterDeviceView.h"

#include <algorithm>

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DspChainKeyBindings.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/ViewWindow.h"
#include "model/devices/presets/PresetLibraries.h"
#include "gui/widgets/DragImages.h"
#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Colour.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"

namespace velmora {

namespace {

// The maximized button row starts at 4 and its five buttons take 18 + 18 + 14 + 14 + 18 pixels
// less four overlaps of 1, which is 78; the header follows directly at 82. Changing a button width
// or the row's spacing means changing this too.
constexpr int32_t kHeaderX = 82;
constexpr int32_t kHeaderHeight = 18;
constexpr int32_t kSideColumnWidth = 30;
constexpr int32_t kFrameBackgroundStyle = 6;
constexpr int32_t kPresetNameStyle = kBackgroundBodyCaption;
constexpr int32_t kPresetNameHoverStyle = kBackgroundStrongCaption;

TPtr<TBitmap> SkinIcon(const char16_t* path) {
  return TPtr<TBitmap>(LoadSkinBitmap<TRecolorableBitmap>(TString(path)));
}

TPtr<TButton> NewIconButton(int32_t width, int32_t height, const char16_t* bitmap) {
  TPtr<TButton> button(new TButton());
  button->SetBitmaps(SkinIcon(bitmap), SkinIcon(bitmap), true);
  button->SetSize(width, height);
  return button;
}

TColor MainColor(int index) { return TSkinColors::Instance()->MainColor(index).Value(); }

}  // namespace

// ---- TFilterDevicePresetNameView

TFilterDevicePresetNameView::TFilterDevicePresetNameView(TFilterDeviceHeaderView* header)
    : mpBackground(new TBackgroundView(kPresetNameStyle)), mHeader(header) {
  AddChild(mpBackground);
  SetSize(30, kHeaderHeight);
}

TString TFilterDevicePresetNameView::Caption() const { return mpBackground->Caption(); }

// Keeps the full text in mText and gives the background a version that fits. ToolTip() compares
// the two to find out whether something was cut, and OnResized() fits again from mText, since a
// caption already cut could not grow back.
void TFilterDevicePresetNameView::SetText(const TString& text) {
  mText = text;
  const TFontRole role = mpBackground->CaptionFontRole();
  const int32_t width = mpBackground->Width();
  // Before the first layout the width may still be 0; the text then goes in whole and is fitted by
  // the next resize.
  if (width <= 0 || TextWidthInRole(text, role) < width) {
    mpBackground->SetCaption(text);
    return;
  }
  // The modified mark stays visible however short the name gets.
  if (text.EndsWith(TString(u"*"))) {
    TString name = text;
    name.RemoveCharAt(name.Length() - 1);
    const TString star(u"*");
    // The star's own width is taken off first: with 60 pixels of room and a star of 6, the name is
    // fitted into 54 and the star is put back behind it.
    TString fitted = FitTextToWidth(name, width - TextWidthInRole(star, role), role);
    fitted.Append(star);
    mpBackground->SetCaption(fitted);
  } else {
    mpBackground->SetCaption(FitTextToWidth(text, width, role));
  }
}

TString TFilterDevicePresetNameView::ToolTip() const {
  if (mpBackground->Caption() == mText) {
    return TString(u"Click to select/add/remove or rename presets.");
  }
  return mText;
}

void TFilterDevicePresetNameView::OnResized() {
  mpBackground->SetSize(Width(), Height());
  SetText(mText);
}

bool TFilterDevicePresetNameView::WantsMouseCapture(int32_t /*x*/, int32_t /*y*/,
                                                    int32_t /*flags*/) {
  // Taking the capture on every press is what lets OpenMenu() tell a release that belongs to a
  // press on this view from a stray one.
  return true;
}

bool TFilterDevicePresetNameView::OpenMenu(int32_t flags) {
  // Without the capture the press began elsewhere. A release flagged as repeated is refused as
  // well, so that the menu isn't opened again for it.
  if (!HoldsMouseCapture(this) || (flags & kMouseFlagRepeated)) return false;
  if (TFilterDeviceHeaderView* header = mHeader.Get()) header->ShowPresetMenu();
  return true;
}

bool TFilterDevicePresetNameView::OnMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  return OpenMenu(flags);
}

bool TFilterDevicePresetNameView::OnRightMouseUp(int32_t /*x*/, int32_t /*y*/, int32_t flags) {
  return OpenMenu(flags);
}

void TFilterDevicePresetNameView::OnMouseEnter(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  // While some view holds the capture, a drag may be passing over, so the caption isn't
  // highlighted. Leaving resets the style without a test, so the highlight can't get stuck.
  if (!HasMouseCapture()) mpBackground->SetStyle(kPresetNameHoverStyle);
}

void TFilterDevicePresetNameView::OnMouseLeave(int32_t /*x*/, int32_t /*y*/, int32_t /*flags*/) {
  mpBackground->SetStyle(kPresetNameStyle);
}

// ---- TFilterDeviceHeaderView

TFilterDeviceHeaderView::TFilterDeviceHeaderView(TFilterDevice* device,
                                                 TFilterDeviceView* deviceView)
    : mDeviceView(deviceView), mpDevice(device) {
  // The size set here is provisional; Layout() gives the label its real one once the header has a
  // size.
  mpNameLabel = new TTextView(deviceView->DeviceDisplayName(), kTextColorStrongBody, 0,
                              TFontRole::kBold);
  mpNameLabel->SetSize(10, 10);
  AddChild(mpNameLabel);
  // Decided once, at construction. From then on a set mpPresetPart stands for "has preset
  // controls", and the destructor uses it to know which observers were added.
  if (deviceView->HasPresetControls()) {
    mpPresetButtons = new TRowRack();
    mpPresetButtons->SetMargins(0, 0, 2, 0);
    mpPresetButtons->SetSpacing(-2, 0);
    mpCompareA = NewIconButton(14, 14, u"Icons/PresetA.bmp");
    mpCompareA->SetToolTip(TString(u"Click left to restore, right to store the compare preset 'A'."));
    mpCompareA->SetClickedCallback([this] { mpDevice->RecallComparePresetA(); });
    mpCompareA->SetRightClickedCallback([this] { mpDevice->StoreComparePresetA(); });
    mpCompareB = NewIconButton(14, 14, u"Icons/PresetB.bmp");
    mpCompareB->SetToolTip(TString(u"Click left to restore, right to store the compare preset 'B'."));
    mpCompareB->SetClickedCallback([this] { mpDevice->RecallComparePresetB(); });
    mpCompareB->SetRightClickedCallback([this] { mpDevice->StoreComparePresetB(); });
    const TPtr<TView> spacer(new TView());
    spacer->SetSize(4, 4);
    mpPrevious = NewIconButton(12, 14, u"Icons/ArrowLeft.bmp");
    // Both mouse buttons step the same way, so a right click on an arrow isn't lost; on the
    // compare buttons the right click stores instead.
    mpPrevious->SetClickedCallback([this] { mpDevice->SelectPreviousPreset(); });
    mpPrevious->SetRightClickedCallback([this] { mpDevice->SelectPreviousPreset(); });
    mpNext = NewIconButton(12, 14, u"Icons/ArrowRight.bmp");
    mpNext->SetClickedCallback([this] { mpDevice->SelectNextPreset(); });
    mpNext->SetRightClickedCallback([this] { mpDevice->SelectNextPreset(); });
    for (const TPtr<TView>& view : {TPtr<TView>(mpCompareA), TPtr<TView>(mpCompareB), spacer,
                                    TPtr<TView>(mpPrevious), TPtr<TView>(mpNext)}) {
      mpPresetButtons->AddChild(view);
    }
    mpPresetPart = new TRowRack();
    mpPresetPart->SetMargin(0);
    mpPresetPart->SetSpacing(0, 0);
    mpPresetPart->AddChild(mpPresetButtons);
    mpPresetName = new TFilterDevicePresetNameView(this);
    mpPresetPart->AddChild(mpPresetName);
    AddChild(mpPresetPart);
    // Observers report later changes only, so the present state is fetched once by hand. This has
    // to follow the creation of the buttons and the name view, which these calls use without
    // checking.
    UpdatePresetButtons();
    UpdateCompareBitmaps();
    mpPresetName->SetText(PresetText());
    device->ComparePresetAObservable().AddObserver(this, &TFilterDeviceHeaderView::OnCompareChanged);
    device->ComparePresetBObservable().AddObserver(this, &TFilterDeviceHeaderView::OnCompareChanged);
    device->SelectedPresetNameObservable().AddObserver(this,
                                                       &TFilterDeviceHeaderView::OnPresetChanged);
    device->SelectedPresetIsModifiedObservable().AddObserver(
        this, &TFilterDeviceHeaderView::OnPresetChanged);
    device->PresetsChangedObservable().AddObserver(this, &TFilterDeviceHeaderView::OnPresetChanged);
  }
  device->TitleChangedBang().AddObserver(this, &TFilterDeviceHeaderView::OnNamesChanged);
}

TFilterDeviceHeaderView::~TFilterDeviceHeaderView() {
  mpDevice->TitleChangedBang().RemoveObserverObject(this);
  // Mirrors the constructor: the preset observables were observed only if the preset part was
  // built, while the title was observed in either case.
  if (mpPresetPart) {
    mpDevice->ComparePresetAObservable().RemoveObserverObject(this);
    mpDevice->ComparePresetBObservable().RemoveObserverObject(this);
    mpDevice->SelectedPresetNameObservable().RemoveObserverObject(this);
    mpDevice->SelectedPresetIsModifiedObservable().RemoveObserverObject(this);
    mpDevice->PresetsChangedObservable().RemoveObserverObject(this);
  }
}

bool TFilterDeviceHeaderView::HasPresetControls() const { return mpPresetPart.Get() != nullptr; }

// " Warm " becomes "Warm", or "Warm*" once modified. A name that is empty after trimming gives
// "empty" without a star, even if the preset counts as modified.
TString TFilterDeviceHeaderView::PresetText() const {
  TString text = mpDevice->SelectedPresetName();
  text.Trim();
  if (text.IsEmpty()) return TString(u"empty");
  if (mpDevice->SelectedPresetIsModified()) text.Append(TString(u"*"));
  return text;
}

// Builds the menu with one index range over both lists: library presets first, then user presets
// from library.Count() on. With preset libraries, index 0 is the default preset, which is added by
// itself, so the loop starts at 1. With 3 library records and 2 user presets, the library part has
// the indexes 0 to 2 and the user presets 3 and 4.
TMenuEntry::TEntries TFilterDeviceHeaderView::PresetMenuEntries() {
  // The entries hold the header weakly: a menu may outlive it.
  const TWeakPtr<TFilterDeviceHeaderView> weak(this);
  // Actions are plain function pointers, so the lambdas passed in can't capture; the header and
  // the device reach them as arguments. After an action the preset name is refreshed whether or
  // not the device sent a notification.
  const auto on = [weak](void (*action)(TFilterDeviceHeaderView&, TFilterDevice&)) {
    return [weak, action] {
      if (TFilterDeviceHeaderView* header = weak.Get()) {
        action(*header, *header->mpDevice);
        header->RefreshPresetName();
      }
    };
  };
  TFilterDevice& device = *mpDevice;
  const bool libraries = device.UsesPresetLibraries();
  const int selected = device.SelectedPresetIndex();
  TMenuEntry::TEntries entries;
  const auto addPreset = [&](const TString& caption, int index) {
    TPtr<TMenuEntry> entry = NewMenuEntry(caption, [weak, index] {
      if (TFilterDeviceHeaderView* header = weak.Get()) {
        header->mpDevice->ApplyPresetAt(index);
        header->RefreshPresetName();
      }
    });
    // The mark is set while the menu is built and doesn't follow later changes;
    // PresetMenuEntries() is therefore called afresh each time the menu opens.
    entry->SetChecked(index == selected);
    entries.Append(entry);
    return entry;
  };
  if (libraries) addPreset(DefaultPresetName(), 0);
  const TList<TPresetDocumentNode::TPresetInfo>& library = device.LibraryPresets();
  TString lastLibrary;
  for (int i = libraries ? 1 : 0; i < library.Count(); ++i) {
    const TPtr<TMenuEntry> entry = addPreset(library[i].mName, i);
    // The second text goes to the first entry of each run of one library: for the libraries A, A,
    // B it is set on the first and the third entry. Presets of one library must therefore stand
    // together in the list, or its name appears again.
    if (library[i].mLibrary != lastLibrary) {
      entry->SetSecondaryText(true, libraries ? library[i].mLibrary : TString());
      lastLibrary = library[i].mLibrary;
    }
  }
  const TList<TPresetDocumentNode::TPresetInfo>& user = device.UserPresets();
  for (int i = 0; i < user.Count(); ++i) {
    const TPtr<TMenuEntry> entry = addPreset(user[i].mName, library.Count() + i);
    // The user presets get a heading only when library presets stand above them, from which they
    // need to be told apart.
    if (i == 0 && !library.IsEmpty()) entry->SetSecondaryText(true, user[i].mLibrary);
  }
  // A callback rather than a fixed flag, so the answer comes from the device's selection at the
  // moment of asking. A header that is gone counts as no.
  const auto userSelected = [weak] {
    const TFilterDeviceHeaderView* header = weak.Get();
    return header && header->mpDevice->IsUserLibrarySelected();
  };
  if (libraries) {
    TPtr<TMenuEntry> save = NewMenuEntry(
        TString(u"Save"), on([](TFilterDeviceHeaderView&, TFilterDevice& device) {
          device.StorePresetAs(device.SelectedPresetName(), false);
        }),
        true);
    save->SetEnabledCallback(userSelected);
    entries.Append(save);
    entries.Append(NewMenuEntry(
        TString(u"Save As..."), on([](TFilterDeviceHeaderView& header, TFilterDevice& device) {
          // The current name is suggested with a '#' in front. An empty answer stores nothing.
          const TString name =
              ShowGetStringDialog(header.OwnerWindow(), TString(u"Please enter a preset name"),
                                  TString(u"#") + device.SelectedPresetName(), false);
          if (!name.IsEmpty()) device.StorePresetAs(name, true);
        })));
    TPtr<TMenuEntry> remove =
        NewMenuEntry(TString(u"Delete"), on([](TFilterDeviceHeaderView&, TFilterDevice& device) {
          device.DeleteSelectedPreset(device.SelectedPresetIndex());
        }));
    entries.Append(remove);
    TPtr<TMenuEntry> rename = NewMenuEntry(
        TString(u"Rename..."), on([](TFilterDeviceHeaderView& header, TFilterDevice& device) {
          const TString name = ShowGetStringDialog(
              header.OwnerWindow(), TString(u"New preset name"), device.SelectedPresetName(), false);
          // An empty or unchanged answer leaves the preset alone, so confirming the dialog without
          // an edit doesn't touch the library.
          if (!name.IsEmpty() && name != device.SelectedPresetName()) {
            device.RenameSelectedPreset(device.SelectedPresetIndex(), name);
          }
        }));
    rename->SetEnabledCallback(userSelected);
    entries.Append(rename);
  }
  entries.Append(NewMenuEntry(
      TString(u"Import Preset..."),
      on([](TFilterDeviceHeaderView&, TFilterDevice& device) { device.ImportPresetWithUndo(); }),
      true));
  entries.Append(NewMenuEntry(
      TString(u"Export Preset..."),
      on([](TFilterDeviceHeaderView&, TFilterDevice& device) { device.ExportPresetFile(); })));
  if (device.HasPresetBanks()) {
    entries.Append(NewMenuEntry(TString(u"Import Bank..."),
                                on([](TFilterDeviceHeaderView&, TFilterDevice& device) {
                                  device.ImportPresetBankWithUndo();
                                }),
                                true));
    entries.Append(NewMenuEntry(
        TString(u"Export Bank..."),
        on([](TFilterDeviceHeaderView&, TFilterDevice& device) { device.ExportBankFile(); })));
  }
  return entries;
}

TWindow* TFilterDeviceHeaderView::OwnerWindow() const {
  const TMainFrameView* frame = MainFrame();
  return frame ? frame->Window() : nullptr;
}

void TFilterDeviceHeaderView::ShowPresetMenu() {
  const TFilterDeviceView* view = mDeviceView.Get();
  // Without preset controls there are no buttons to place the menu at, and nothing is opened.
  if (!view || !mpPresetButtons) return;
  // The menu's point is the lower right corner of the button row, which is also where the preset
  // name begins, as the two stand side by side without spacing.
  const TRect buttons = mpPresetButtons->AbsoluteRect();
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, view->Caption() + TString(u" Header"), PresetMenuEntries(),
                       TPoint{buttons.mX + buttons.mWidth, buttons.mY + buttons.mHeight}, false));
}

void TFilterDeviceHeaderView::RefreshName() {
  if (const TFilterDeviceView* view = mDeviceView.Get()) {
    mpNameLabel->SetText(view->DeviceDisplayName());
  }
  // The room for the presets depends on the name's width, so a new name needs the whole header
  // laid out again.
  Layout();
}

void TFilterDeviceHeaderView::RefreshPresetName() {
  if (!mpPresetName) return;
  // The text has to be set before Layout(), which measures it to find the new width. SetText()
  // fits it to the old width for now; if the width changes, OnResized() fits it again.
  mpPresetName->SetText(PresetText());
  Layout();
}

// Stepping makes no sense with no preset or a single one. The arrows exist only with preset
// controls, so this may be called only then; the preset observers, added under the same condition,
// keep to that.
void TFilterDeviceHeaderView::UpdatePresetButtons() {
  const bool several = mpDevice->PresetCount() > 1;
  mpPrevious->SetEnabled(several);
  mpNext->SetEnabled(several);
}

// Shows whether a compare slot holds something: the inactive icon stands for an empty one. One
// bitmap serves as both button states. Like UpdatePresetButtons(), it needs the preset controls to
// exist.
void TFilterDeviceHeaderView::UpdateCompareBitmaps() {
  const TPtr<TBitmap> a = SkinIcon(mpDevice->HasComparePresetA() ? u"Icons/PresetA.bmp"
                                                                 : u"Icons/InactivePresetA.bmp");
  const TPtr<TBitmap> b = SkinIcon(mpDevice->HasComparePresetB() ? u"Icons/PresetB.bmp"
                                                                 : u"Icons/InactivePresetB.bmp");
  mpCompareA->SetBitmaps(a, a, true);
  mpCompareB->SetBitmaps(b, b, true);
}

void TFilterDeviceHeaderView::OnNamesChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RefreshName();
}

void TFilterDeviceHeaderView::OnPresetChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  UpdatePresetButtons();
  RefreshPresetName();
}

void TFilterDeviceHeaderView::OnCompareChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateCompareBitmaps();
}

// The width the name may take: its text plus 16, or 0 if the view shows no name in the header. The
// name gives way so that the presets keep 40 pixels: in a header 200 wide with a button row of 62,
// a text of 120 asks for 136 but gets 200 - 62 - 40 = 98.
int32_t TFilterDeviceHeaderView::NameWidth() const {
  const TFilterDeviceView* view = mDeviceView.Get();
  if (!view || !view->ShowsNameInHeader()) return 0;
  const int32_t width = Width();
  int32_t name = TextWidthInRole(mpNameLabel->FullText(), TFontRole::kBold) + 16;
  // If the button row plus 40 pixels doesn't fit at all, the name isn't held back for the presets
  // and may take the full width.
  if (HasPresetControls() && mpPresetButtons->Width() + 40 < width) {
    name = std::min(name, width - mpPresetButtons->Width() - 40);
  }
  return std::min(name, width);
}

// The name is placed first and the presets share what is left. If nothing is left beside the
// button row, the whole preset part is hidden rather than squeezed.
void TFilterDeviceHeaderView::Layout() {
  const int32_t nameWidth = NameWidth();
  mpNameLabel->SetVisible(nameWidth > 0);
  if (nameWidth > 0) {
    mpNameLabel->SetPosition(0, 0);
    mpNameLabel->SetSize(nameWidth, Height());
  }
  if (!HasPresetControls()) return;
  // Carrying on the numbers of NameWidth(): 200 - 62 - 98 leaves 40 pixels for the preset name.
  const int32_t room = Width() - mpPresetButtons->Width() - nameWidth;
  int32_t presetWidth = 0;
  if (room > 0) {
    TString measured = mpPresetName->Text();
    // Measured with the star even when the preset is unmodified, so the field doesn't jump in
    // width at the first edit.
    if (!measured.EndsWith(TString(u"*"))) measured.Append(TString(u"*"));
    presetWidth = std::min(TextWidthInRole(measured, TFontRole::kStandard) + 2, room);
  }
  mpPresetPart->SetVisible(presetWidth > 0);
  if (presetWidth <= 0) return;
  mpPresetPart->SetPosition(nameWidth, 0);
  mpPresetName->SetSize(presetWidth, Height());
}

void TFilterDeviceHeaderView::OnResized() { Layout(); }

TString TFilterDeviceHeaderView::ToolTip() const {
  const TString full = mpNameLabel->FullText();
  // The full name appears as a tool tip only when the label had to shorten it; otherwise there is
  // none.
  return mpNameLabel->DisplayText() == full ? TString() : full;
}

// Tells TFilterDeviceView where a press may start a drag. The point is absolute. The preset
// buttons and the preset name are left out because they need the press themselves, but only while
// the preset part is shown.
bool TFilterDeviceHeaderView::IsInDragArea(const TPoint& point) const {
  if (!RectContains(AbsoluteRect(), point)) return false;
  if (mpPresetPart && mpPresetPart->IsVisible() &&
      (RectContains(mpPresetButtons->AbsoluteRect(), point) ||
       RectContains(mpPresetName->AbsoluteRect(), point))) {
    return false;
  }
  return true;
}

bool TFilterDeviceHeaderView::IsOverRenameField(const TPoint& point) const {
  return mpRenameField && RectContains(mpRenameField->AbsoluteRect(), point);
}

bool TFilterDeviceHeaderView::OnMouseDoubleClick(int32_t x, int32_t /*y*/, int32_t /*flags*/) {
  // x is absolute, so the header's left edge is taken off before comparing with the label's width.
  // Returning false outside the name lets the device view go on and treat the double click as its
  // own.
  if (!mpNameLabel->IsVisible() || x - AbsoluteRect().mX >= mpNameLabel->Width()) return false;
  BeginRename();
  return true;
}

void TFilterDeviceHeaderView::BeginRename() {
  // Ends a rename still under way first, so there is never more than one field over the name.
  EndRename();
  // The field edits the device's custom name directly; no text has to be copied back when editing
  // ends.
  mpRenameField = new TTextField(mpDevice->CustomNameObservable(), 2);
  mpRenameField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TFilterDeviceHeaderView::OnRenameStateChanged));
  mpRenameField->SetPosition(2, 0);
  // With a hidden name NameWidth() is 0 and the difference would be -4; the lower bound of 40
  // keeps the field usable.
  mpRenameField->SetSize(std::max(NameWidth() - 4, 40), Height());
  AddChild(mpRenameField);
  // Has to be cleared before BeginEditing(), whose state change sets it. Until the field has been
  // seen editing, a report of "not editing" must not remove it.
  mRenameStarted = false;
  mpRenameField->BeginEditing();
}

void TFilterDeviceHeaderView::OnRenameStateChanged() {
  if (!mpRenameField) return;
  if (mpRenameField->IsEditing()) {
    mRenameStarted = true;
  } else if (mRenameStarted) {
    EndRename();
  }
}

void TFilterDeviceHeaderView::EndRename() {
  // May run from within the field's own callback, so the local pointer keeps the field alive until
  // the end. The member is cleared before RemoveChild(), so that a state change set off by the
  // removal finds no field and returns.
  const TPtr<TTextField> field = mpRenameField;
  if (!field) return;
  mpRenameField.Reset();
  RemoveChild(field.Get());
}

// ---- TFilterDeviceView

TFilterDeviceView::TFilterDeviceView(TFilterDevice* device)
    : mCaption(u"DSP Device"), mpDevice(device) {
  device->IsActiveParameter()->GuiValueObservable().AddObserver(
      this, &TFilterDeviceView::OnDeviceChanged);
  device->TitleChangedBang().AddObserver(this, &TFilterDeviceView::OnDeviceChanged);
  device->IsSelectedObservable().AddObserver(this, &TFilterDeviceView::OnDeviceChanged);
  // This one has its own handler because it changes the view's size and which parts are visible; a
  // change of the other three only needs a repaint.
  device->IsMaximizedObservable().AddObserver(this, &TFilterDeviceView::OnMaximizedChanged);
  // The selection corners and the minimised name go over the background.
  SetDrawOrder(0);
  SetEventOrder(0);
  // The width stays 0 until InitFrame() lays the frame out.
  SetSize(0, kHeight);
}

TFilterDeviceView::~TFilterDeviceView() {
  mpDevice->IsActiveParameter()->GuiValueObservable().RemoveObserverObject(this);
  mpDevice->TitleChangedBang().RemoveObserverObject(this);
  mpDevice->IsSelectedObservable().RemoveObserverObject(this);
  mpDevice->IsMaximizedObservable().RemoveObserverObject(this);
}

bool TFilterDeviceView::IsMaximized() const { return mpDevice->IsMaximizedObservable().Value(); }

// Drops everything up to the colon that is found: "EQ:Band" gives "Band", and a name without a
// colon stays whole.
TString TFilterDeviceView::DeviceDisplayName() const {
  TString name = mpDevice->DisplayName();
  const int colon = name.FindChar(u':');
  if (colon >= 0) name = name.SubString(colon + 1);
  return name;
}

// The name drawn on a minimised device: the user's own name if there is one, otherwise the short
// form.
TString TFilterDeviceView::HeaderName() const {
  const TString custom = mpDevice->CustomName();
  return custom.IsEmpty() ? mpDevice->ShortDisplayName() : custom;
}

TPtr<TButton> TFilterDeviceView::NewFrameButton(int32_t width, const char16_t* bitmap,
                                                const char16_t* toolTip) {
  TPtr<TButton> button = NewIconButton(width, kHeaderHeight, bitmap);
  button->SetToolTip(ExpandProductMacros(TString(toolTip)));
  return button;
}

// Called once for each button row. Both switches work on the same parameter, so the maximized and
// the minimised form agree.
TPtr<TSwitchButton<float>> TFilterDeviceView::NewEnableSwitch(int32_t width) {
  TFilterDeviceParameter* active = mpDevice->IsActiveParameter();
  TPtr<TFilterDeviceSwitchButton> enable(new TFilterDeviceSwitchButton(active, kSwitchIconPlain));
  enable->SetSize(width, kHeaderHeight);
  enable->SetToolTip(ExpandProductMacros(TString(u"Enable/bypass this effect.")));
  // The handler is stored in the switch itself; a counted pointer to the switch in there would
  // keep it alive for good, so it holds a plain one.
  TSwitchButton<float>* raw = enable.Get();
  enable->SetClickHandler([this, raw, active](TMouseButton button) {
    NotifyParameterGesture(active, button == kMouseButtonRight);
    CallDeviceViewHook(mpDevice.Get(), raw->IsOn(), nullptr);
  });
  return enable;
}

// Builds the header and two complete button rows, one for each form of the frame.
// ApplyMinimizedState() later switches between them by visibility and creates nothing, so both
// rows must exist before it runs.
void TFilterDeviceView::BuildFrameButtons() {
  mpHeader = new TFilterDeviceHeaderView(mpDevice.Get(), this);
  AddChild(mpHeader);

  mpMaximizedButtons = new TRowRack();
  mpMaximizedButtons->SetMargin(0);
  mpMaximizedButtons->SetSpacing(-1, 0);
  mpDeleteButton = NewFrameButton(18, u"Icons/ExitSmall.bmp", u"Delete this effect.");
  mpMinimizeButton = NewFrameButton(18, u"Icons/MinimizeSmall.bmp",
                                    u"Minimize this effect in the signal chain.");
  mpMoveLeftButton = NewFrameButton(
      14, u"Icons/ArrowLeft.bmp", u"Move this effect one position to the left in the signal chain.");
  mpMoveRightButton =
      NewFrameButton(14, u"Icons/ArrowRight.bmp",
                     u"Move this effect one position to the right in the signal chain.");
  mpEnableSwitch = NewEnableSwitch(18);
  for (const TPtr<TView>& view :
       {TPtr<TView>(mpDeleteButton), TPtr<TView>(mpMinimizeButton), TPtr<TView>(mpMoveLeftButton),
        TPtr<TView>(mpMoveRightButton), TPtr<TView>(mpEnableSwitch)}) {
    mpMaximizedButtons->AddChild(view);
  }
  AddChild(mpMaximizedButtons);

  mpMinimizedButtons = new TRowRack();
  mpMinimizedButtons->SetMargin(0);
  mpMinimizedButtons->SetSpacing(-1, 0);
  const TPtr<TButton> minimizedDelete =
      NewFrameButton(18, u"Icons/ExitSmall.bmp", u"Delete this effect.");
  mpMaximizeButton = NewFrameButton(18, u"Icons/MaximizeSmall.bmp",
                                    u"Maximize this effect in the signal chain.");
  mpMinimizedEnableSwitch = NewEnableSwitch(16);
  for (const TPtr<TView>& view : {TPtr<TView>(minimizedDelete), TPtr<TView>(mpMaximizeButton),
                                  TPtr<TView>(mpMinimizedEnableSwitch)}) {
    mpMinimizedButtons->AddChild(view);
  }
  mpMinimizedButtons->SetVisible(false);
  mpMinimizedButtons->SetPosition(4, 4);
  AddChild(mpMinimizedButtons);
  // Starts empty and hidden. Whatever is put into it takes its height from the room of the name on
  // a minimised device, see MinimizedNameRect().
  mpMinimizedExtras = new TRowRack();
  mpMinimizedExtras->SetVisible(false);
  AddChild(mpMinimizedExtras);

  for (TButton* button : {mpDeleteButton.Get(), minimizedDelete.Get()}) {
    button->SetClickedCallback([this] {
      // The container is looked up at the click, not here, since the device may have changed
      // chains by then or be in none.
      if (TFilterDeviceContainer* chain = mpDevice->ParentContainer()) {
        chain->RemoveDevice(mpDevice.Get());
      }
    });
  }
  for (TButton* button : {mpMinimizeButton.Get(), mpMaximizeButton.Get()}) {
    button->SetClickedCallback([this] { ToggleMaximized(); });
    button->SetRightClickedCallback([this] { MaximizeAlone(); });
  }
  mpMoveLeftButton->SetClickedCallback([this] {
    if (TFilterDeviceContainer* chain = mpDevice->ParentContainer()) {
      chain->MoveDeviceLeftIfAllowed(mpDevice.Get());
    }
  });
  mpMoveLeftButton->SetRightClickedCallback([this] { MoveToEnd(true); });
  mpMoveRightButton->SetClickedCallback([this] {
    if (TFilterDeviceContainer* chain = mpDevice->ParentContainer()) {
      chain->MoveDeviceRightIfAllowed(mpDevice.Get());
    }
  });
  mpMoveRightButton->SetRightClickedCallback([this] { MoveToEnd(false); });
  // Sets the first state only. No observer in this class repeats the call, so whoever changes the
  // order of the chain has to call UpdateMoveButtons() again.
  UpdateMoveButtons();
}

// Puts the frame together, in an order that matters: the background becomes the first child, and
// LayoutFrame() needs the body and, with frame controls, the header and both button rows.
void TFilterDeviceView::InitFrame(int32_t width, int32_t headerWidth) {
  mpBackground = new TBackgroundView(kFrameBackgroundStyle);
  mpBackground->SetPosition(0, 0);
  mpBackground->SetSize(width, kHeight);
  AddChild(mpBackground);
  if (HasFrameControls()) BuildFrameButtons();
  mpBody = new TView();
  AddChild(mpBody);
  LayoutFrame(width, headerWidth);
  // Runs once the body exists, so views can be added to it here. The state is applied again
  // afterwards, so that visibility and size are right whatever the call added.
  OnFrameInitialized();
  ApplyMinimizedState(IsMaximized());
}

int32_t TFilterDeviceView::SideWidth() const {
  return mpSideColumn ? mpSideColumn->Width() : 0;
}

// Places the parts for a body of the given width and remembers both widths, so that
// AddSideColumn() can repeat the layout later. mBodyWidth has to be set before
// ApplyMinimizedState(), which takes the view's size from it.
void TFilterDeviceView::LayoutFrame(int32_t width, int32_t headerWidth) {
  const int32_t side = SideWidth();
  mHeaderWidth = headerWidth;
  if (HasFrameControls()) {
    mpHeader->SetPosition(side + kHeaderX, 4);
    // A headerWidth of -1 means as wide as possible. Without a side column a width of 300 gives
    // 300 - 86 = 214; starting at 82, the header ends at 296 and leaves the 4 pixels of margin
    // used on the left as well.
    mpHeader->SetSize(headerWidth == -1 ? width - side - 86 : headerWidth, kHeaderHeight);
    mpHeader->RefreshName();
    mpMaximizedButtons->SetPosition(side + 4, 4);
    mpMinimizedButtons->SetPosition(side + 4, 4);
  }
  mpBody->SetPosition(side, 0);
  mpBody->SetSize(width, kHeight);
  mBodyWidth = width;
  ApplyMinimizedState(IsMaximized());
}

// Switches between the two forms and sets the view's size for the chain. Minimised, the frame is
// as wide as its buttons plus 4 pixels on each side: 18 + 18 + 16 less two overlaps of 1 is 50, so
// 58. A side column stays visible in both forms and adds its width.
void TFilterDeviceView::ApplyMinimizedState(bool maximized) {
  // The device can report a change as soon as the constructor has registered, before InitFrame()
  // has built anything to switch.
  if (!mpBody) return;
  const int32_t side = SideWidth();
  const bool frame = HasFrameControls();
  // Without frame controls there are no button rows and no way to restore the view, so it is shown
  // in full whatever the device says.
  if (maximized || !frame) {
    mpBody->SetVisible(true);
    if (frame) {
      mpMaximizedButtons->SetVisible(true);
      mpMinimizedButtons->SetVisible(false);
      mpMinimizedExtras->SetVisible(false);
    }
    mpBackground->SetPosition(side, 0);
    mpBackground->SetSize(mBodyWidth, kHeight);
    SetSize(side + mBodyWidth, kHeight);
  } else {
    mpBody->SetVisible(false);
    mpMaximizedButtons->SetVisible(false);
    mpMinimizedButtons->SetVisible(true);
    mpMinimizedExtras->SetVisible(true);
    const int32_t buttons = mpMinimizedButtons->Width();
    mpBackground->SetPosition(side, 0);
    mpBackground->SetSize(buttons + 8, kHeight);
    SetSize(side + buttons + 8, kHeight);
  }
  Invalidate();
}

void TFilterDeviceView::AddBodyView(const TPtr<TView>& view) { mpBody->AddChild(view); }

void TFilterDeviceView::RemoveBodyView(const TPtr<TView>& view) { mpBody->RemoveChild(view.Get()); }

// Adds the column at the left and lays the frame out again with the remembered widths, which moves
// background, buttons and body 30 pixels to the right: a body of 300 makes a view of 330 when
// maximized. InitFrame() has to come first, since LayoutFrame() uses the body.
void TFilterDeviceView::AddSideColumn() {
  mpSideColumn = new TView();
  mpSideColumn->SetSize(kSideColumnWidth, kHeight);
  AddChild(mpSideColumn);
  LayoutFrame(mBodyWidth, mHeaderWidth);
}

void TFilterDeviceView::AddSideColumnView(const TPtr<TView>& view) {
  // Without a column the view is silently not added, so AddSideColumn() has to be called before.
  if (mpSideColumn) mpSideColumn->AddChild(view);
}

void TFilterDeviceView::UpdateMoveButtons() {
  // The left button stands for both: they are created together, and not at all without frame
  // controls. A device without a container gets both disabled.
  if (!mpMoveLeftButton) return;
  const TFilterDeviceContainer* chain = mpDevice->ParentContainer();
  mpMoveLeftButton->SetEnabled(chain && chain->CanMoveDeviceLeft(mpDevice.Get()));
  mpMoveRightButton->SetEnabled(chain && chain->CanMoveDeviceRight(mpDevice.Get()));
}

void TFilterDeviceView::BeginRename() {
  if (mpHeader) mpHeader->BeginRename();
}

void TFilterDeviceView::ToggleMaximized() {
  // Only writes the device's value; the change of size follows through OnMaximizedChanged().
  mpDevice->IsMaximizedObservable().SetValue(!IsMaximized());
}

// Maximizes this device and minimises the others from index 1 on. The device at index 0 keeps its
// state unless it is this one; SetAllMaximized() does include it.
void TFilterDeviceView::MaximizeAlone() {
  mpDevice->IsMaximizedObservable().SetValue(true);
  TFilterDeviceContainer* chain = mpDevice->ParentContainer();
  if (!chain) return;
  for (int i = 1; i < chain->DeviceCount(); ++i) {
    TFilterDevice* other = chain->Device(i);
    if (other != mpDevice.Get()) other->IsMaximizedObservable().SetValue(false);
  }
}

void TFilterDeviceView::MoveToEnd(bool left) {
  TFilterDeviceContainer* chain = mpDevice->ParentContainer();
  if (!chain) return;
  TFilterDevice* device = mpDevice.Get();
  // Moves step by step and asks the container before each one, so the device stops wherever the
  // container forbids the next step, and that need not be the very end of the chain.
  if (left) {
    while (chain->CanMoveDeviceLeft(device)) chain->MoveDeviceLeft(device);
  } else {
    while (chain->CanMoveDeviceRight(device)) chain->MoveDeviceRight(device);
  }
}

void TFilterDeviceView::OnDeviceChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

void TFilterDeviceView::OnMaximizedChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) ApplyMinimizedState(IsMaximized());
}

// The capture taken here is what OnMouseDrag() requires, so this decides where a drag can start:
// anywhere on a minimised device, otherwise in the free part of the header. The rename field is
// left out so that the mouse can select text in it.
bool TFilterDeviceView::WantsMouseCapture(int32_t x, int32_t y, int32_t /*flags*/) {
  if (!HasFrameControls()) return false;
  if (!IsMaximized()) return true;
  const TPoint point{x, y};
  return mpHeader->IsInDragArea(point) && !mpHeader->IsOverRenameField(point) &&
         !RectContains(mpMaximizedButtons->AbsoluteRect(), point);
}

// Selecting is a side effect: both paths return false, so the press counts as unhandled. Through
// the container it is the chain that selects; a device without one just gets its own flag set.
bool TFilterDeviceView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (!SelectsOnClickAt(TPoint{x, y}, flags)) return false;
  if (TFilterDeviceContainer* chain = mpDevice->ParentContainer()) {
    chain->SelectDevice(mpDevice.Get());
  } else {
    mpDevice->SetSelected(true);
  }
  return false;
}

bool TFilterDeviceView::OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) {
  if (!HasFrameControls()) return false;
  const TPoint point{x, y};
  // The view holds the capture over the header: the name's double click
  // renames.
  if (IsMaximized() && RectContains(mpHeader->AbsoluteRect(), point) &&
      mpHeader->OnMouseDoubleClick(x, y, flags)) {
    return true;
  }
  if (!CanMinimize()) return false;
  // Controls and text fields keep their own double clicks.
  for (const TPtr<TView>& child : Children()) {
    if (!child->IsVisible()) continue;
    if (FindControlAt(child.Get(), point) || FindFocusRootAt(child.Get(), point)) return false;
  }
  ToggleMaximized();
  return true;
}

bool TFilterDeviceView::OnMouseDrag(int32_t x, int32_t y, int32_t flags) {
  // The capture only starts where a drag may: the header's free part or a
  // minimised device.
  if (!HoldsMouseCapture(this) || !mpHeader) return false;
  // Left and middle button drag; a held right button is kept for the menu.
  if (!(flags & (kMouseFlagLeftHeld | kMouseFlagMiddleHeld))) return false;
  if (!DragThresholdPassed(x, y)) return false;
  constexpr int32_t kImageLeft = -12;
  const TPtr<TView> text(new TDefaultDragImage(DeviceDisplayName()));
  TDragContent::TDragImages images;
  images.Append(TDragContent::TDragImage(TPtr<TView>(new TCaptureView(text.Get())),
                                         TPoint{kImageLeft, 0}));
  const TPtr<TDragContent> content(
      new TExistingFilterDeviceDragContent(Parent(), mpDevice.Get(), images));
  // Letting go of the capture and handing over the drag may drop the last other reference to this
  // view, so it holds itself until the return.
  const TPtr<TView> keep(this);
  // The capture has to end before the drag begins, or further mouse moves would still come to this
  // view.
  ReleaseMouseCapture(x, y, 0);
  SetDragContent(content.Get());
  return true;
}

bool TFilterDeviceView::OnRightMouseUp(int32_t x, int32_t y, int32_t flags) {
  if (flags & kMouseFlagRepeated) return false;
  // In a chain the menu also holds the chain's entries.
  if (auto* chain = dynamic_cast<TFilterDeviceChainContentView*>(Parent())) {
    chain->ShowContextMenu(TPoint{x, y});
    return true;
  }
  ShowContextMenu(TPoint{x, y}, TMenuEntry::TEntries());
  return true;
}

// Makes the clicked device the selected one before its menu appears. Unlike OnMouseDown() it
// leaves a device without a container unselected.
void TFilterDeviceView::SelectForMenu(const TPoint& point) {
  if (!SelectsOnClickAt(point, 0)) return;
  if (TFilterDeviceContainer* chain = mpDevice->ParentContainer()) {
    chain->SelectDevice(mpDevice.Get());
  }
}

void TFilterDeviceView::SetAllMaximized(bool maximized) {
  // Without a container the command still works, for this device alone.
  TFilterDeviceContainer* chain = mpDevice->ParentContainer();
  if (!chain) {
    mpDevice->IsMaximizedObservable().SetValue(maximized);
    return;
  }
  for (int i = 0; i < chain->DeviceCount(); ++i) {
    chain->Device(i)->IsMaximizedObservable().SetValue(maximized);
  }
}

// Builds the device's menu. The first device of a chain that keeps it fixed can't be cut, copied,
// deleted, renamed or bypassed here, so its menu is reduced to initialising, pasting behind it,
// the extra entries and the two commands for all devices.
TMenuEntry::TEntries TFilterDeviceView::ContextMenuEntries(
    const TMenuEntry::TEntries& extraEntries) {
  // The entries hold the view weakly: a menu may outlive it.
  const TWeakPtr<TFilterDeviceView> weak(this);
  // For actions that need the chain: view and container are looked up when the entry is chosen,
  // and without either nothing happens. "Init Settings", "Minimize All" and "Maximize All" don't
  // use it, because they also work without a container.
  const auto on = [weak](void (*action)(TFilterDeviceView&, TFilterDevice&,
                                        TFilterDeviceContainer&)) {
    return [weak, action] {
      TFilterDeviceView* view = weak.Get();
      TFilterDeviceContainer* chain = view ? view->mpDevice->ParentContainer() : nullptr;
      if (chain) action(*view, *view->mpDevice, *chain);
    };
  };
  // Asked through a callback, as what can be pasted may change after the entries were built.
  const auto canPaste = [weak] {
    const TFilterDeviceView* view = weak.Get();
    const TFilterDeviceContainer* chain = view ? view->mpDevice->ParentContainer() : nullptr;
    return chain && chain->CanPasteDevice();
  };
  const auto paste = on([](TFilterDeviceView&, TFilterDevice& device,
                           TFilterDeviceContainer& chain) {
    // Inserts directly behind this device: with the device at index 2 the new one goes to 3.
    chain.PasteNewDevice(chain.IndexOfDevice(&device) + 1);
  });
  const TFilterDeviceContainer* chain = mpDevice->ParentContainer();
  const bool fixed = chain && chain->HasFixedFirstDevice() && chain->DeviceCount() > 0 &&
                     chain->Device(0) == mpDevice.Get();
  // Entries show the keys their "DSP Chain" commands have now.
  const auto keyed = [](TPtr<TMenuEntry> entry, TDspChainCommand command) {
    entry->SetFunctionHandler(DspChainKeyHandler(command));
    return entry;
  };
  TMenuEntry::TEntries entries;
  if (!fixed) {
    entries.Append(
        keyed(NewMenuEntry(TString(u"Cut"), on([](TFilterDeviceView&, TFilterDevice& device,
                                                  TFilterDeviceContainer& chain) {
                             // Copying has to come first, since the device may not outlive its
                             // removal from the chain.
                             chain.CopyDevice(&device);
                             chain.RemoveDevice(&device);
                           })),
              kCutDevice));
    entries.Append(
        keyed(NewMenuEntry(TString(u"Copy"),
                           on([](TFilterDeviceView&, TFilterDevice& device,
                                 TFilterDeviceContainer& chain) { chain.CopyDevice(&device); })),
              kCopyDevice));
    TPtr<TMenuEntry> pasteEntry = NewMenuEntry(TString(u"Paste"), paste);
    pasteEntry->SetEnabledCallback(canPaste);
    entries.Append(keyed(pasteEntry, kPasteDevice));
    entries.Append(
        keyed(NewMenuEntry(TString(u"Delete"),
                           on([](TFilterDeviceView&, TFilterDevice& device,
                                 TFilterDeviceContainer& chain) { chain.RemoveDevice(&device); }),
                           true),
              kDeleteDevice));
    entries.Append(keyed(
        NewMenuEntry(TString(u"Rename"), on([](TFilterDeviceView& view, TFilterDevice&,
                                               TFilterDeviceContainer&) { view.BeginRename(); })),
        kRenameDevice));
    entries.Append(keyed(
        NewMenuEntry(TString(u"Bypass/Activate"),
                     on([](TFilterDeviceView&, TFilterDevice& device, TFilterDeviceContainer&) {
                       device.SetIsActive(!device.IsActive());
                     }),
                     true),
        kBypassOrActivateDevice));
    if (mpDevice->HasEditor()) {
      entries.Append(keyed(
          NewMenuEntry(TString(u"Open External Editor"),
                       on([](TFilterDeviceView&, TFilterDevice& device, TFilterDeviceContainer&) {
                         device.ShowEditor(!device.IsEditorOpen());
                       })),
          kOpenEditor));
    }
    // Does the same as "Copy" and shows the same key. The difference lies in the pasting: "Paste"
    // adds a new device, while "Paste Settings" puts the copied settings into this one.
    entries.Append(
        keyed(NewMenuEntry(TString(u"Copy Settings"),
                           on([](TFilterDeviceView&, TFilterDevice& device,
                                 TFilterDeviceContainer& chain) { chain.CopyDevice(&device); }),
                           true),
              kCopyDevice));
    TPtr<TMenuEntry> pasteSettings =
        NewMenuEntry(TString(u"Paste Settings"),
                     on([](TFilterDeviceView&, TFilterDevice& device,
                           TFilterDeviceContainer& chain) { chain.PasteDeviceSettings(&device); }));
    pasteSettings->SetEnabledCallback(canPaste);
    entries.Append(keyed(pasteSettings, kPasteDeviceSettings));
  }
  entries.Append(keyed(NewMenuEntry(TString(u"Init Settings"),
                                    [weak] {
                                      if (TFilterDeviceView* view = weak.Get())
                                        view->mpDevice->InitParameters();
                                    }),
                       kInitDeviceSettings));
  // For the fixed first device "Paste" comes after "Init Settings"; the new device lands at index
  // 1, so the fixed one stays first.
  if (fixed) {
    TPtr<TMenuEntry> pasteEntry = NewMenuEntry(TString(u"Paste"), paste, true);
    pasteEntry->SetEnabledCallback(canPaste);
    entries.Append(keyed(pasteEntry, kPasteDevice));
  }
  entries.AppendList(extraEntries);
  entries.Append(keyed(NewMenuEntry(
                           TString(u"Minimize All"),
                           [weak] {
                             if (TFilterDeviceView* view = weak.Get()) view->SetAllMaximized(false);
                           },
                           true),
                       kMinimizeAll));
  entries.Append(keyed(NewMenuEntry(TString(u"Maximize All"),
                                    [weak] {
                                      if (TFilterDeviceView* view = weak.Get())
                                        view->SetAllMaximized(true);
                                    }),
                       kMaximizeAll));
  return entries;
}

void TFilterDeviceView::ShowContextMenu(const TPoint& point,
                                        const TMenuEntry::TEntries& extraEntries) {
  // Selects before the entries are built, so the menu is made for a chain whose selection already
  // is this device.
  SelectForMenu(point);
  const TPtr<TContextMenu> menu(
      new TContextMenu(this, mCaption, ContextMenuEntries(extraEntries), point, true));
}

TRect TFilterDeviceView::MinimizedNameRect() const {
  const TRect back = mpBackground->AbsoluteRect();
  // The name starts 26 below the top: 4 of margin, 18 of button and 4 of gap. Taking 30 off the
  // height leaves 4 at the bottom as well.
  TRect rect{back.mX + 4, back.mY + 26, back.mWidth - 4, back.mHeight - 30};
  if (mpMinimizedExtras && mpMinimizedExtras->IsVisible()) {
    // Only the height shrinks, so the room for the extras is taken from the bottom and the name
    // still starts right under the buttons.
    rect.mHeight -= mpMinimizedExtras->Height();
  }
  return rect;
}

TString TFilterDeviceView::MinimizedNameText() const {
  // The text is drawn turned by a quarter, so the height of the rectangle is the room for its
  // length.
  return FitTextToWidth(HeaderName(), MinimizedNameRect().mHeight, TFontRole::kBold);
}

void TFilterDeviceView::Draw(TSurface& surface) {
  if (!mpBackground) return;
  const TSkin* skin = TSkin::Instance();
  const TFilterDeviceContainer* chain = mpDevice->ParentContainer();
  // A container that itself belongs to a device marks a nested chain, whose devices get no
  // selection corners.
  const bool nested = chain && TFilterDeviceContainer::FindOwnerDeviceContainer(chain);
  if (skin && mpDevice->IsSelected() && !nested) {
    // Full strength while the view's root has the keyboard focus.
    const TColor color = HasFocusFlag()
                             ? SelectionBackColor()
                             : ScaleColor(MainColor(TSkinColors::kSelectionBack), 0.7f);
    skin->DrawFocusCorners(surface, mpBackground->AbsoluteRect(), color, 1.0f);
  }
  // Only a minimised device has its name drawn here; a maximized one shows it in the header's
  // label.
  if (HasFrameControls() && !IsMaximized()) {
    const TRect rect = MinimizedNameRect();
    DrawRotatedSkinText(surface, rect, MinimizedNameText(), 0, MainColor(TSkinColors::kBodyFont),
                        static_cast<int>(TTextDirection::kUp), TFontRole::kBold);
    if (!mpDevice->IsActive()) {
      // Strikes out the name of a bypassed device. The text runs upwards, so the line is vertical:
      // in a rectangle 54 wide it stands (54 - 7) / 2 = 23 pixels from the left.
      surface.DrawVerticalLine(TPoint{rect.mX + (rect.mWidth - 7) / 2, rect.mY}, rect.mHeight,
                               MainColor(TSkinColors::kBodyFont), 1.0f);
    }
  }
}

TString TFilterDeviceView::ToolTip() const {
  if (!HasFrameControls() || IsMaximized()) return TString();
  const TString name = HeaderName();
  // The name as a tool tip appears only when it was shortened to fit. A maximized device gives
  // none, as its header has a tip of its own.
  return MinimizedNameText() == name ? TString() : name;
}

}  // namespace velmora
