/*
 * Builds the formula device's editor and the modeless window with its reference text. The view has
 * the destination row and three named inputs on the left, and on the right a column with two text
 * panels, of which one shows at a time. Whether that column is open and which panel shows are
 * values of the device: buttons write them, and the observers OnEditorVisibleChanged() and
 * OnPanelChanged() do the layout. A change made elsewhere therefore has the same effect as a
 * click. The text panels edit the device's own paragraphs.
 */
#include "editors/device_editors/FormulaDeviceEditors.h"

#include "devices/compatibility/FormulaMetaDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "gui/views/AlignerRack.h"
#include "gui/views/Button.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "gui/widgets/ScriptMultiLineTextField.h"
#include "gui/widgets/SwitchButton.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

// The blanks at the ends of the "modf" and "sin" lines belong to the text.
constexpr const char16_t* kFormulaReference =
    u"--[[ Input variables ---------------- ]]--\n"
    u"  A        : First input parameter [0..1]\n"
    u"  B        : Second input parameter [0..1]\n"
    u"  C        : Third input parameter [0..1]\n"
    u"\n"
    u"--[[ Math constants ----------------- ]]--\n"
    u"  PI       : Pi constant\n"
    u"  TWOPI    : Two Pi constant\n"
    u"  INF      : Plus infinity (huge number)\n"
    u"\n"
    u"--[[ Musical variables -------------- ]]--\n"
    u"  SRATE    : Actual sampling rate\n"
    u"  BEATS    : Current position in beats\n"
    u"  SAMPLES  : Current position in samples\n"
    u"  PLAYING  : Play or stopped\n"
    u"  BPM      : Beats per minute\n"
    u"  LPB      : Lines per beat\n"
    u"  TPL      : Ticks per line\n"
    u"  SPL      : Samples per line\n"
    u"  LINE     : Line number in current pattern (integer)\n"
    u"  LINEF    : Line number in current pattern (fractional)\n"
    u"  NUMLINES : Number of lines in current pattern\n"
    u"  TICK     : Tick number in current line\n"
    u"  TICKCOUNTER : Absolute tick count\n"
    u"  SEQPOS   : Current pattern index in sequencer\n"
    u"  OUTPUT   : Output parameter from previous run\n"
    u"\n"
    u"--[[ Functions ---------------------- ]]--\n"
    u"  abs(x)   : Absolute value\n"
    u"  acos(x)  : Arc cosine\n"
    u"  asin(x)  : Arc sine\n"
    u"  atan(x)  : Arc tangent\n"
    u"  ceil(x)  : Round number to ceil\n"
    u"  cos(x)   : Cosine\n"
    u"  cosh(x)  : Hyperbolic cosine\n"
    u"  deg(x)   : Convert to degrees\n"
    u"  exp(x)   : Exponential (e^x)\n"
    u"  floor(x) : Round number to floor\n"
    u"  fmod(x)  : Modulo operator for float numbers\n"
    u"  frexp(x) : Split value in fraction and exponent\n"
    u"  ldexp(x) : Float representation for a normalised number\n"
    u"  lin2db(x): Convert a 0..1 number to its decibel value\n"
    u"  db2lin(x): Convert a decibel value to its 0..1 normalised value\n"
    u"  log(x)   : Natural logarithm of a number\n"
    u"  log10(x) : Logarithm base 10 of a number\n"
    u"  max(a, b [, c[, ...]]) : Maximum of two or more numbers\n"
    u"  min(a, b [, c[, ...]]) : Minimum of two or more numbers\n"
    u"  mod(x)   : Modulo operator\n"
    u"  modf(x)  : Integral and fractional parts of a number \n"
    u"  pow(x, n): Nth power of x\n"
    u"  rad(x)   : Convert to radians\n"
    u"  random([a [, b [, c]]]) : Random value\n"
    u"  randomseed(x): Seed the random number generator\n"
    u"  sin(x)   : Sine \n"
    u"  sinh(x)  : Hyperbolic sine\n"
    u"  sqrt(x)  : Square root\n"
    u"  tan(x)   : Tangent\n"
    u"  tanh(x)  : Hyperbolic tangent\n";

constexpr int32_t kCaptionButtonClose = 1;
constexpr int32_t kReferenceMargin = 8;
constexpr int32_t kReferenceButtonRow = 38;
constexpr int32_t kInputNameStyle = 26;
constexpr int32_t kInputRowWidth = 314;
// Shared by the show and the hide button, which lie on the same spot; OnEditorVisibleChanged()
// keeps exactly one of them visible.
constexpr TPoint kEditorArrowsAt{306, 102};
constexpr TSurfaceSize kEditorArrowSize{14, 18};
constexpr int32_t kMonospacedFont = 4;
constexpr int32_t kCodeDrawMode = 2;

// An editable name stands where a fixed label would, as wide as the label column so that the
// sliders line up. The field works on the device's own string, so the view has no name to copy
// back.
TPtr<TView> NewInputRow(TObservableBaseType<TString>& name, TFilterDeviceParameter* input) {
  TPtr<TTextField> field(new TTextField(name, kInputNameStyle));
  field->SetSize(DeviceEditor::kLabelWidth, DeviceEditor::kLineHeight);
  TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(input, 0));
  HideValueText(*slider);
  return TPtr<TView>(new TViewPair(field, slider, 0));
}

// The names come from FormulaVariableNames() and not from the reference text above. A new variable
// has to be entered in both places, or the editor's keywords and the reference will disagree.
TStringList FormulaKeywords() {
  TStringList keywords;
  for (const char16_t* name : FormulaVariableNames()) keywords.Append(TString(name));
  return keywords;
}

}  // namespace

// Blank lines inside the text stay as entries of their own. RemoveLast() relies on the final line
// feed: "a\nb\n" splits into "a", "b" and an empty entry, but without that line feed the last real
// line would be dropped.
TStringList FormulaReferenceLines() {
  // The text ends with a line feed: the empty entry after it is no line.
  TStringList lines = TString(kFormulaReference).Split(u'\n');
  lines.RemoveLast();
  return lines;
}

// ---- TForumulaDeviceHelpDialog

TForumulaDeviceHelpDialog::TForumulaDeviceHelpDialog()
    : TDialog(nullptr, kModelessDialogKind, kCaptionButtonClose, true) {
  // The text field below is built on mLines, a member, so the lines live as long as the dialog
  // does.
  for (const TString& line : FormulaReferenceLines()) mLines.Append(line);
  // Both handlers end the dialog, just as the "Dismiss" button does; there is no result to hand
  // back.
  SetButtonHandlers([this] { Destroy(); }, u'p', [this] { Destroy(); }, u'c');
  const TSurfaceSize content{kContentWidth, kContentHeight};
  const TSurfaceSize windowSize =
      SetupFrame(TString(u"Formula Variables and Functions Reference"), content);
  mpTextField = new TScriptMultiLineTextField(mLines);
  mpTextField->SetFont(kMonospacedFont);
  mpTextField->SetContentDrawMode(kCodeDrawMode);
  mpTextField->SetVerticalScrollBarAutoHide(true);
  // The empty list takes the place of the keywords the field has by default, so no word of the
  // reference is treated as one.
  mpTextField->SetKeywords(TStringList());
  mpTextField->SetReadOnly(true);
  mpTextField->SetPosition(kReferenceMargin, kReferenceMargin);
  // The text ends at 8 + 480 = 488 and the button row starts 38 above the bottom, so a
  // kContentHeight below 526 would make them overlap.
  mpTextField->SetSize(430, 480);
  ContentView()->AddChild(mpTextField);
  const TPtr<THorizontalAligner> buttons = NewHorizontalAligner(kReferenceMargin);
  mpDismissButton = AddTextButton(
      *buttons, TPoint{}, TSurfaceSize{80, 22}, TString(u"Dismiss"), [this] { Destroy(); },
      TButton::THandler());
  buttons->SetSize(kContentWidth, kReferenceButtonRow);
  buttons->SetPosition(0, kContentHeight - kReferenceButtonRow);
  ContentView()->AddChild(TPtr<TView>(buttons.Get()));
  SetupWindow(windowSize, false);
}

TForumulaDeviceHelpDialog::~TForumulaDeviceHelpDialog() = default;

// While Instance() returns a dialog a further call does nothing, so repeated clicks on "?" do not
// pile up windows. The new object is not kept here; its own handlers end it through Destroy().
void TForumulaDeviceHelpDialog::Open() {
  if (!Instance()) new TForumulaDeviceHelpDialog();
}

// ---- TFormulaMetaDeviceView

TFormulaMetaDeviceView::TFormulaMetaDeviceView(TFormulaMetaDevice* device)
    : TMetaDeviceView(device) {
  // Both columns are filled completely before the frame is set up further down, since the frame's
  // width is computed from theirs.
  const TPtr<TColumnRack> inputs = NewShortBodyRack();
  const TPtr<TColumnRack> rows = NewPlainColumn();
  AddSpacer(*rows, TSurfaceSize{kInputRowWidth, 9});
  rows->AddChild(CreateDestinationRow());
  AddSpacer(*rows, TSurfaceSize{kInputRowWidth, 9});
  rows->AddChild(NewInputRow(device->mInputNameA, device->mpInputA.Get()));
  rows->AddChild(NewInputRow(device->mInputNameB, device->mpInputB.Get()));
  rows->AddChild(NewInputRow(device->mInputNameC, device->mpInputC.Get()));
  inputs->AddChild(rows);
  // Kept because OnEditorVisibleChanged() needs this rack's width again each time the editor opens
  // or closes.
  mpInputRack = inputs;

  const TPtr<TColumnRack> editor = NewPlainColumn(2);
  // The switch works directly on the device's value: button 0 stands for the formula panel, button
  // 1 for the functions panel, and OnPanelChanged() goes by the same numbers.
  mpPanelSwitch = new TSwitchButtonField<int>(device->mPanelVisible, 2, false);
  mpPanelSwitch->SetButtonCaption(0, TString(u"Formula"));
  mpPanelSwitch->SetButtonCaption(1, TString(u"User"));
  mpPanelSwitch->SetSize(150, DeviceEditor::kLineHeight);
  mpStatusText = new TTextView(device->ErrorText(), kTextColorBody, 2);
  // The switch, the status text and the help button add up to 150 + 186 + 14 = 350, the width
  // NewFormulaPanel() gives the text fields. Change one and another has to give way.
  mpStatusText->SetSize(186, DeviceEditor::kLineHeight);
  mpHelpButton = new TButton();
  mpHelpButton->SetCaption(TString(u"?"));
  mpHelpButton->SetSize(14, DeviceEditor::kLineHeight);
  mpHelpButton->SetToolTip(ExpandedText(u"Open the formula functions and variables reference."));
  mpHelpButton->SetClickedCallback([] { TForumulaDeviceHelpDialog::Open(); });
  // A pair takes two views, so the three widgets of this row need one pair inside another.
  editor->AddChild(TPtr<TView>(
      new TViewPair(TPtr<TView>(new TViewPair(mpPanelSwitch, mpStatusText, 0)), mpHelpButton, 0)));
  const TStringList variables = FormulaKeywords();
  mpFormulaPanel = NewFormulaPanel(device->mFormulaParagraphs, variables);
  TStringList functionKeywords;
  // The empty list makes NewFormulaPanel() leave the field's default keywords in place. They are
  // then joined with the variables, so this panel knows both sets, while the formula panel gets
  // the variables only.
  TPtr<TScriptMultiLineTextField> functions = NewFormulaPanel(device->mFunctionsParagraphs, {});
  for (const TString& keyword : functions->Keywords()) functionKeywords.Append(keyword);
  for (const TString& keyword : variables) functionKeywords.Append(keyword);
  functions->SetKeywords(functionKeywords);
  mpFunctionsPanel = functions;
  // Each field gets a column of its own, and that column is remembered, because OnPanelChanged()
  // shows and hides the columns and not the fields.
  for (const TPtr<TScriptMultiLineTextField>& field : {mpFormulaPanel, mpFunctionsPanel}) {
    const TPtr<TColumnRack> panel = NewPlainColumn();
    panel->AddChild(field);
    editor->AddChild(panel);
    (field == mpFormulaPanel ? mpFormulaPanelRack : mpFunctionsPanelRack) = panel;
  }
  const TPtr<TRowRack> meterRow = NewPlainRow();
  meterRow->SetMargins(2, 0, 6, 0);
  meterRow->AddChild(CreateSecondMeter());
  const TPtr<TColumnRack> column = NewPlainColumn();
  column->AddChild(TPtr<TView>(new TViewPair(editor, meterRow, 0)));
  mpEditorColumn = column;

  const int32_t inputWidth = inputs->Width();
  // This is the width for an open editor. OnEditorVisibleChanged() uses the same sum, including
  // the 4, so the two have to be changed together.
  InitFrame(inputWidth + column->Width() + 4, inputWidth - 86);
  AddBodyRack(*this, inputs);
  column->SetPosition(inputWidth, DeviceEditor::kHeaderRowY);
  AddBodyView(column);
  const TPtr<TRecolorableBitmap> right = LoadKeyedSkinIcon(TString(u"Icons/ArrowRight.bmp"));
  mpShowEditorButton = AddBitmapButton(
      *BodyView(), kEditorArrowsAt, kEditorArrowSize, right, right,
      [this] {
        // Writes only when the value differs, and leaves the layout to the observer.
        if (!Formula().mEditorVisible.Value()) Formula().mEditorVisible = true;
      },
      nullptr);
  mpShowEditorButton->SetToolTip(ExpandedText(u"Show the formula editor."));
  const TPtr<TRecolorableBitmap> left = LoadKeyedSkinIcon(TString(u"Icons/ArrowLeft.bmp"));
  mpHideEditorButton = AddBitmapButton(
      *BodyView(), kEditorArrowsAt, kEditorArrowSize, left, left,
      [this] {
        if (Formula().mEditorVisible.Value()) Formula().mEditorVisible = false;
      },
      nullptr);
  mpHideEditorButton->SetToolTip(ExpandedText(u"Hide the formula editor."));

  // The observers come after everything they touch: their handlers also act on the attach
  // notification and use both arrow buttons and all the racks. No direct call sets the initial
  // state here, unlike in the filter views.
  device->mEditorVisible.AddObserver(this, &TFormulaMetaDeviceView::OnEditorVisibleChanged);
  device->mPanelVisible.AddObserver(this, &TFormulaMetaDeviceView::OnPanelChanged);
  RefreshTargetChoosers();
  RefreshEffectChoosers();
  RefreshParameterChoosers();
}

// Both values belong to the device, so the two observers added in the constructor are taken off
// while Device() can still be reached.
TFormulaMetaDeviceView::~TFormulaMetaDeviceView() {
  Formula().mEditorVisible.RemoveObserverObject(this);
  Formula().mPanelVisible.RemoveObserverObject(this);
}

// The constructor takes nothing but a TFormulaMetaDevice, so the cast holds.
TFormulaMetaDevice& TFormulaMetaDeviceView::Formula() const {
  return static_cast<TFormulaMetaDevice&>(*Device());
}

// The paragraphs are passed by reference and edited in place, so they must outlive the field. An
// empty keyword list means "keep the field's own" and not "none"; to clear them, SetKeywords() has
// to be called directly, as the help dialog does.
TPtr<TScriptMultiLineTextField> TFormulaMetaDeviceView::NewFormulaPanel(
    TParagraphStrings& paragraphs, const TStringList& keywords) {
  TPtr<TScriptMultiLineTextField> field(new TScriptMultiLineTextField(paragraphs));
  field->SetFont(kMonospacedFont);
  field->SetVerticalScrollBarAutoHide(true);
  if (keywords.Count() > 0) field->SetKeywords(keywords);
  field->SetContentDrawMode(kCodeDrawMode);
  field->SetReadOnly(false);
  field->SetSize(350, 88);
  return field;
}

// Closing the editor only narrows the frame; the editor column itself is not hidden. With an input
// rack 330 wide and a column of 380, the frame is 330 + 380 + 4 = 714 when open and 330 when
// closed. The width is computed from the racks each time, so nothing has to be remembered between
// the two states.
void TFormulaMetaDeviceView::OnEditorVisibleChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  const bool shown = Formula().mEditorVisible.Value();
  const int32_t inputWidth = mpInputRack->Width();
  mpShowEditorButton->SetVisible(!shown);
  mpHideEditorButton->SetVisible(shown);
  LayoutFrame(shown ? inputWidth + mpEditorColumn->Width() + 4 : inputWidth, -1);
}

// Hides both columns before showing one, so the two are never visible together, not even in
// between. The value 1 selects the functions panel; anything else falls back to the formula panel,
// so one of them always shows.
void TFormulaMetaDeviceView::OnPanelChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAttached && kind != kNotifyAfterChange) return;
  mpFormulaPanelRack->SetVisible(false);
  mpFunctionsPanelRack->SetVisible(false);
  (Formula().mPanelVisible.Value() == 1 ? mpFunctionsPanelRack : mpFormulaPanelRack)
      ->SetVisible(true);
}

}  // namespace velmora
