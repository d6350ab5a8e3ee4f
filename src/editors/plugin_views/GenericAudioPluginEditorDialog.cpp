/*
 * Shows a hosted plug-in's parameters as a scrolling column of sliders in a modeless window, with
 * a button that randomises them. InstallGenericAudioPluginEditor registers the function that opens
 * the window; the dialog then builds a rack, and the rack one slider per parameter. Slider moves
 * go to the plug-in through TPluginParameterSource, and the plug-in's change notification comes
 * back to the rack, which refreshes names and value texts. The plug-in is held weakly, so each
 * access checks that it is still there. On closing, the window's place is stored first and then
 * the editor is told, once.
 */
#include "editors/plugin_views/GenericAudioPluginEditorDialog.h"

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/ViewPair.h"
#include "hosting/api/AudioPlugin.h"
#include "hosting/editors/PluginEditorGuiServices.h"

namespace velmora {

namespace {

constexpr int32_t kEditorSliderLength = 152;
constexpr int32_t kEditorValueWidth = 110;
constexpr int32_t kEditorMinNameWidth = 40;
constexpr int32_t kEditorRowHeight = 18;
constexpr int32_t kRandomButtonWidth = 60;
constexpr int32_t kEditorScrollBarWidth = 18;
// Holding one of these is enough to turn a wheel step into a page.
constexpr int32_t kPageWheelModifiers = kMouseFlagShift | kMouseFlagControl | kMouseFlagAlt;

// A plug-in's text on one line: control characters (line breaks, tabs)
// become blanks.
TString OneLineText(TString text) {
  // Characters are replaced one for one, so the length stays the same: "Low", a line break and
  // "Pass" become "Low Pass".
  for (int i = 0; i < text.Length(); ++i) {
    if (text.CharAt(i) < u' ') text.SetCharAt(i, u' ');
  }
  return text;
}

// A missing plug-in or an index past its end gives an empty default info. Only the upper end is
// checked, so the index must not be negative.
TAudioPluginParameterInfo InfoOf(const TAudioPlugin* plugin, int32_t index) {
  return plugin && index < plugin->NumParameters() ? plugin->ParameterName(index)
                                                    : TAudioPluginParameterInfo();
}

TGenericEditorWindow* OpenGenericEditorWindow(TGenericAudioPluginEditor& editor,
                                              void* parentWindow) {
  TAudioPlugin* plugin = editor.Plugin();
  if (!plugin) return nullptr;
  // The handle is an X11 window id. If no TWindow belongs to it, or none was given, the default
  // dialog parent is used instead.
  TWindow* parent =
      parentWindow ? TX11WindowImpl::WindowOfHandle(reinterpret_cast<unsigned long>(parentWindow))
                   : nullptr;
  if (!parent) parent = DefaultDialogParent();
  return new TGenericAudioPluginEditorDialog(&editor, plugin, parent);
}

}  // namespace

// ---- TPluginParameterSource

float TPluginParameterSource::Read() const {
  // A plug-in that is gone reads as 0, and writes to it are dropped.
  const TAudioPlugin* plugin = mPlugin.Get();
  return plugin ? plugin->CachedOrPluginParameterValue(mIndex) : 0.0f;
}

void TPluginParameterSource::Write(float value) {
  if (TAudioPlugin* plugin = mPlugin.Get()) plugin->SetParameterAndNotify(mIndex, value);
}

// ---- TAudioPluginEditorSlider

TAudioPluginEditorSlider::TAudioPluginEditorSlider(TView* owner, TAudioPlugin* plugin,
                                                   int32_t index)
    : TPluginParameterSource{TWeakPtr<TAudioPlugin>(plugin), index},
      TDeviceSlider<float>(
          new TLinkedViewValue<float>(
              owner, TLinkedGetter<float>(static_cast<TPluginParameterSource*>(this),
                                          &TPluginParameterSource::Read),
              TLinkedSetter<float>(static_cast<TPluginParameterSource*>(this),
                                   &TPluginParameterSource::Write)),
          TRange<float>{0.0f, 1.0f}, std::clamp(InfoOf(plugin, index).mValue, 0.0f, 1.0f), false,
          false) {
  // The source base has to be made before the slider base, whose linked value reads and writes
  // through it. The parameter's value at opening is clamped into the slider's range, so a reported
  // 1.2 goes in as 1.
  RefreshName();
  // The base wrote its converter's text before this class could answer.
  UpdateValueText();
}

TAudioPluginEditorSlider::~TAudioPluginEditorSlider() = default;

// Static, so that the rack can measure the names before a slider exists and get the same texts the
// sliders will show. A blank name at index 3 becomes "Parameter3".
TString TAudioPluginEditorSlider::NameOf(const TAudioPlugin* plugin, int32_t index) {
  TString name;
  if (plugin && index < plugin->NumParameters()) name = OneLineText(InfoOf(plugin, index).mName);
  // A nameless parameter still shows which it is.
  if (name.Trim().IsEmpty()) name = TString(u"Parameter") + IntToString(index);
  return name;
}

void TAudioPluginEditorSlider::RefreshName() { SetLabel(NameOf(mPlugin.Get(), mIndex)); }

TString TAudioPluginEditorSlider::ValueText() const {
  const TAudioPlugin* plugin = mPlugin.Get();
  // The plug-in may have fewer parameters now than when the slider was made, so the index is
  // checked on each call.
  if (!plugin || mIndex >= plugin->NumParameters()) {
    return ExpandProductMacros(TString(u"Value"));
  }
  // A display of "-6.0" with the unit "dB" gives "-6.0 dB". Without a unit the joining blank is
  // trimmed off again, and the result is cut to fit the value field.
  TString text = plugin->ParameterDisplay(mIndex);
  text.Append(TString(u" "));
  text.Append(InfoOf(plugin, mIndex).mUnitLabel);
  return FitTextToWidth(OneLineText(text).Trim(), CurrentValueWidth(), TFontRole::kStandard);
}

// ---- TGenericAudioPluginEditorMainRack

TGenericAudioPluginEditorMainRack::TGenericAudioPluginEditorMainRack(TAudioPlugin* plugin,
                                                                     TDialog* dialog)
    : mPlugin(plugin), mDialog(dialog) {
  // A negative count is treated as no parameters.
  const int32_t count = std::max(plugin->NumParameters(), 0);
  // A pass of its own, since all sliders share one name width and it must be known before the
  // first is made. Widest texts of 62 and 85 give 95, unless mNameWidth started out larger.
  for (int32_t i = 0; i < count; ++i) {
    mNameWidth = std::max(
        mNameWidth,
        TextWidthInRole(TAudioPluginEditorSlider::NameOf(plugin, i), TFontRole::kStandard) + 10);
  }
  const TPtr<TColumnRack> column(new TColumnRack());
  column->SetMargin(4);
  column->SetSpacing(0, 0);
  mpSliderColumn = column;
  for (int32_t i = 0; i < count; ++i) {
    TPtr<TAudioPluginEditorSlider> slider(new TAudioPluginEditorSlider(this, plugin, i));
    slider->SetSliderLength(kEditorSliderLength);
    slider->SetValueWidth(kEditorValueWidth);
    slider->SetNameWidth(mNameWidth);
    slider->SetTextEditStateHandler([this] { OnTextEditStateChanged(); });
    // All sliders are made now, but only the first page is visible; scrolling merely changes which
    // ones are.
    slider->SetVisible(i < kVisibleRows);
    mSliders.Append(slider);
    column->AddChild(TPtr<TView>(slider.Get()));
  }
  // The text stands in for the sliders, so the column is not left empty; mSliders stays empty and
  // no scroll bar is made.
  if (count == 0) {
    mpEmptyText = new TTextView(ExpandProductMacros(TString(u"No parameters available.")),
                                kTextColorBody, 0);
    mpEmptyText->SetSize(200, kEditorRowHeight);
    column->AddChild(TPtr<TView>(mpEmptyText.Get()));
  }

  mpRandomButton = new TButton();
  mpRandomButton->SetCaption(ExpandProductMacros(TString(u"Random")));
  mpRandomButton->SetSize(kRandomButtonWidth, kEditorRowHeight);
  mpRandomButton->SetClickedCallback([this] {
    // Looked up at each click, as the plug-in or the dialog may have gone since the button was
    // made.
    TAudioPlugin* shown = mPlugin.Get();
    TDialog* dialog = mDialog.Get();
    // One click, one step, however many parameters it moves, also in a
    // window without a document of its own.
    if (shown && dialog) dialog->TWindow::Gesture([shown] { shown->RandomizeParameters(); });
  });
  const TPtr<TView> spacer(new TView());
  // Pushes the button to the right: in a column 330 wide the spacer gets 262, so the button ends
  // at 322, 8 short of the edge. A column narrower than that gets no spacer width.
  spacer->SetSize(std::max(column->Width() - kRandomButtonWidth - 8, 0), kEditorRowHeight);
  const TPtr<TRowRack> buttons(new TRowRack());
  buttons->AddChild(TPtr<TView>(new TViewPair(spacer, mpRandomButton, 0)));
  mpButtonRow = buttons;

  const TPtr<TUniformedColumnRack> main(new TUniformedColumnRack());
  main->SetMargin(0);
  main->SetSpacing(0, 0);
  main->AddChild(mpSliderColumn);
  main->AddChild(mpButtonRow);
  mpMainColumn = main;
  AddChild(mpMainColumn);
  int32_t width = main->Width();
  // Made only when the rows do not fit on one page, so mpScrollBar may be null elsewhere. The bar
  // keeps no position of its own: it reads and writes mFirstVisibleRow through the linked values.
  if (count > kVisibleRows) {
    mpScrollBar = new TScrollBar(
        new TLinkedViewValue<int>(
            this,
            TLinkedGetter<int>(this, &TGenericAudioPluginEditorMainRack::FirstVisibleRow),
            TLinkedSetter<int>(this, &TGenericAudioPluginEditorMainRack::SetFirstVisibleRow)),
        new TConstLinkedViewValue<int>(
            this, TLinkedGetter<int>(this, &TGenericAudioPluginEditorMainRack::PageSize)),
        new TConstLinkedViewValue<int>(
            this, TLinkedGetter<int>(this, &TGenericAudioPluginEditorMainRack::ScrollRange)),
        kScrollBarVertical, 0);
    // The bar reaches 3 into the main column and ends 3 before the rack's edge: with a column of
    // 330 it spans 327 to 345 in a rack 348 wide. Above and below it 3 stay free as well.
    mpScrollBar->SetPosition(width - 3, 3);
    mpScrollBar->SetSize(kEditorScrollBarWidth, main->Height() - 6);
    AddChild(TPtr<TView>(mpScrollBar.Get()));
    width += kEditorScrollBarWidth;
  }
  SetSize(width, main->Height());
  // Done last, so a notification finds the sliders complete.
  plugin->ParametersChangedObservable().AddObserver(
      this, &TGenericAudioPluginEditorMainRack::OnParametersChanged);
}

TGenericAudioPluginEditorMainRack::~TGenericAudioPluginEditorMainRack() {
  if (TAudioPlugin* plugin = mPlugin.Get()) {
    plugin->ParametersChangedObservable().RemoveObserverObject(this);
  }
}

void TGenericAudioPluginEditorMainRack::SetFirstVisibleRow(int32_t row) {
  // The last page stays full: with five sliders more than kVisibleRows, the highest first row is
  // 5. With fewer sliders than a page the row stays 0.
  row = std::clamp(row, 0, std::max(mSliders.Count() - kVisibleRows, 0));
  if (row == mFirstVisibleRow) return;
  mFirstVisibleRow = row;
  for (int32_t i = 0; i < mSliders.Count(); ++i) {
    mSliders[i]->SetVisible(i >= row && i < row + kVisibleRows);
  }
}

bool TGenericAudioPluginEditorMainRack::ScrollByWheel(int32_t x, int32_t y, int32_t flags,
                                                      int32_t direction) {
  // False leaves the wheel event unhandled: there is nothing to scroll, or the pointer is not over
  // the sliders. At either end of the list the event still counts as handled, though the rows
  // stay.
  if (!mpScrollBar || !mpSliderColumn->ContainsPoint(x, y)) return false;
  mpScrollBar->ScrollBy(direction * ((flags & kPageWheelModifiers) ? kVisibleRows : 1));
  return true;
}

bool TGenericAudioPluginEditorMainRack::OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) {
  return ScrollByWheel(x, y, flags, -1);
}

bool TGenericAudioPluginEditorMainRack::OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) {
  return ScrollByWheel(x, y, flags, 1);
}

void TGenericAudioPluginEditorMainRack::OnParametersChanged(TObservable* /*sender*/,
                                                            TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // Only texts are refreshed; the set of sliders stays as built. One whose index the plug-in no
  // longer has falls back to its numbered name and the text "Value".
  for (const TPtr<TAudioPluginEditorSlider>& slider : mSliders) {
    slider->RefreshName();
    slider->UpdateValueText();
  }
}

void TGenericAudioPluginEditorMainRack::OnTextEditStateChanged() {
  // The handler is not told which slider changed, so all are asked. While a value is being typed
  // the keys must stay in this window; otherwise they go on to the parent.
  const bool editing = std::any_of(
      mSliders.begin(), mSliders.end(),
      [](const TPtr<TAudioPluginEditorSlider>& slider) { return slider->IsEditingValueText(); });
  if (TDialog* dialog = mDialog.Get()) dialog->SetForwardsKeysToParent(!editing);
}

// ---- TGenericAudioPluginEditorDialog

TGenericAudioPluginEditorDialog::TGenericAudioPluginEditorDialog(
    TGenericAudioPluginEditor* editor, TAudioPlugin* plugin, TWindow* parent)
    : TDialog(parent, kModelessDialogKind, 1, true),
      mEditor(editor),
      mPlugin(plugin),
      mPosition(editor->PositionObservable()) {
  // Matches the state without a text edit; the rack switches it when one starts or ends.
  SetForwardsKeysToParent(true);
  mpRack = new TGenericAudioPluginEditorMainRack(plugin, this);
  ContentView()->AddChild(TPtr<TView>(mpRack.Get()));
  const TSurfaceSize client = SetupFrame(OneLineText(EditorWindowTitle(*plugin)), mpRack->Size());
  const TPluginWindowPositionObservable* position = mPosition.Get();
  // A default position means that none has been stored yet, and the window is then placed by
  // SetupWindow. Otherwise only the place is restored; the size comes from the rack just built.
  if (position && position->Value() != TPluginWindowPosition{}) {
    const TPluginWindowPosition place = position->Value();
    ShowAt(TRect{place.mX, place.mY, client.mWidth, client.mHeight}, false, true);
  } else {
    SetupWindow(client, false);
  }
}

// Dropped without being destroyed (its parent went first): the editor
// must not think it still open.
TGenericAudioPluginEditorDialog::~TGenericAudioPluginEditorDialog() { TellEditorClosed(); }

void TGenericAudioPluginEditorDialog::TellEditorClosed() {
  if (TGenericAudioPluginEditor* editor = mEditor.Get()) {
    // Cleared before the call, so the editor hears of the closing once, even though OnDestroy and
    // the destructor both come here.
    mEditor = nullptr;
    editor->OnWindowClosed();
  }
}

void TGenericAudioPluginEditorDialog::OnDestroy() {
  TDialog::OnDestroy();
  // The platform side still knows where the window last stood; a
  // minimised one's place is none to reopen at.
  const bool minimized = Impl() && Impl()->IsMinimized();
  if (TPluginWindowPositionObservable* position = mPosition.Get(); position && !minimized) {
    position->SetValue(EditorPosition());
  }
  // The place is stored by now, and the editor is told last, when the rack is already gone.
  if (mpRack) ContentView()->RemoveChild(mpRack.Get());
  mpRack = nullptr;
  TellEditorClosed();
}

void TGenericAudioPluginEditorDialog::CloseEditorWindow() {
  // The editor let go of it: no word back.
  mEditor = nullptr;
  // The window's place is still stored on this way out; only the notice to the editor is left out.
  Destroy();
}

TPluginEditorSize TGenericAudioPluginEditorDialog::EditorSize() const {
  const TSurfaceSize size = ClientSize();
  return TPluginEditorSize{size.mWidth, size.mHeight};
}

// The client area's place, not the frame's, so that a stored value can be given back to
// SetEditorPosition unchanged.
TPluginWindowPosition TGenericAudioPluginEditorDialog::EditorPosition() const {
  const TPoint place = ClientPosition();
  return TPluginWindowPosition{place.mX, place.mY};
}

void TGenericAudioPluginEditorDialog::SetEditorPosition(const TPluginWindowPosition& position) {
  SetClientPosition(TPoint{position.mX, position.mY});
}

void InstallGenericAudioPluginEditor() {
  // Starts from the services already set, so that only this entry is replaced and the others stay.
  TPluginEditorGuiServices services = PluginEditorGuiServices();
  services.mpOpenGenericEditorWindow = &OpenGenericEditorWindow;
  SetPluginEditorGuiServices(services);
}

}  // namespace velmora
