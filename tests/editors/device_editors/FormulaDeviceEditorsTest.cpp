/*
 * Exercises the formula device's editor and the reference dialog behind its help button. The
 * fixture gives each test a fresh device with its view and makes the test window the platform's
 * main window, under which the dialog opens as a child. State passes both ways: clicks on the view
 * change the device, and values set on the device change the view. Status texts are read after a
 * Compile and a Draw, while visibility, widths and labels are read at once.
 */
#include "editors/device_editors/FormulaDeviceEditors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/compatibility/FormulaMetaDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/views/Button.h"
#include "gui/views/TextView.h"
#include "gui/widgets/ScriptMultiLineTextField.h"
#include "gui/widgets/SwitchButton.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::DeviceEditorFixture;
using VelmoraTest::Utf8;

// The reference as the user reads it, line by line.
const char* const kReferenceLines[] = {
    "--[[ Input variables ---------------- ]]--",
    "  A        : First input parameter [0..1]",
    "  B        : Second input parameter [0..1]",
    "  C        : Third input parameter [0..1]",
    "",
    "--[[ Math constants ----------------- ]]--",
    "  PI       : Pi constant",
    "  TWOPI    : Two Pi constant",
    "  INF      : Plus infinity (huge number)",
    "",
    "--[[ Musical variables -------------- ]]--",
    "  SRATE    : Actual sampling rate",
    "  BEATS    : Current position in beats",
    "  SAMPLES  : Current position in samples",
    "  PLAYING  : Play or stopped",
    "  BPM      : Beats per minute",
    "  LPB      : Lines per beat",
    "  TPL      : Ticks per line",
    "  SPL      : Samples per line",
    "  LINE     : Line number in current pattern (integer)",
    "  LINEF    : Line number in current pattern (fractional)",
    "  NUMLINES : Number of lines in current pattern",
    "  TICK     : Tick number in current line",
    "  TICKCOUNTER : Absolute tick count",
    "  SEQPOS   : Current pattern index in sequencer",
    "  OUTPUT   : Output parameter from previous run",
    "",
    "--[[ Functions ---------------------- ]]--",
    "  abs(x)   : Absolute value",
    "  acos(x)  : Arc cosine",
    "  asin(x)  : Arc sine",
    "  atan(x)  : Arc tangent",
    "  ceil(x)  : Round number to ceil",
    "  cos(x)   : Cosine",
    "  cosh(x)  : Hyperbolic cosine",
    "  deg(x)   : Convert to degrees",
    "  exp(x)   : Exponential (e^x)",
    "  floor(x) : Round number to floor",
    "  fmod(x)  : Modulo operator for float numbers",
    "  frexp(x) : Split value in fraction and exponent",
    "  ldexp(x) : Float representation for a normalised number",
    "  lin2db(x): Convert a 0..1 number to its decibel value",
    "  db2lin(x): Convert a decibel value to its 0..1 normalised value",
    "  log(x)   : Natural logarithm of a number",
    "  log10(x) : Logarithm base 10 of a number",
    "  max(a, b [, c[, ...]]) : Maximum of two or more numbers",
    "  min(a, b [, c[, ...]]) : Minimum of two or more numbers",
    "  mod(x)   : Modulo operator",
    "  modf(x)  : Integral and fractional parts of a number ",
    "  pow(x, n): Nth power of x",
    "  rad(x)   : Convert to radians",
    "  random([a [, b [, c]]]) : Random value",
    "  randomseed(x): Seed the random number generator",
    "  sin(x)   : Sine ",
    "  sinh(x)  : Hyperbolic sine",
    "  sqrt(x)  : Square root",
    "  tan(x)   : Tangent",
    "  tanh(x)  : Hyperbolic tangent",
};

// The formula editor of a device in the rig's window, which stands in for
// the main window the reference dialog opens over.
class FormulaDeviceEditorsTest : public DeviceEditorFixture {
 protected:
  // The main window is set before the view exists, so a click on the help button finds a parent
  // for its dialog.
  FormulaDeviceEditorsTest() {
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    mpDevice = Add<TFormulaMetaDevice>();
    mpView = Show<TFormulaMetaDeviceView>(mpDevice);
  }
  // Runs before the base fixture is torn down, so the window still exists. Dialogs are closed
  // first, because TForumulaDeviceHelpDialog::Instance() is shared by the whole process and one
  // left open would be seen by the next test. Then the platform's pointer is cleared so that it
  // does not outlast the window.
  ~FormulaDeviceEditorsTest() override {
    mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    mRig.mpPlatform->mpMainWindow = nullptr;
  }
  std::vector<std::string> Paragraphs(const TScriptMultiLineTextField& field) {
    std::vector<std::string> lines;
    // One string per paragraph, in order, so a comparison with a vector checks the number of lines
    // as well as their text.
    for (int32_t i = 0; i < field.ParagraphCount(); ++i)
      lines.push_back(Utf8(field.Paragraphs().Paragraph(i)->Text()));
    return lines;
  }
  // Sends a pair of key events for one character. The window is held by a reference throughout,
  // because handling the first event may close it and the second still names it.
  void Type(TWindow* window, char16_t character) {
    const TPtr<TWindow> keep(window);
    const TKeyboardKey key = TKeyboardKey::ForCharacter(character, kKeyModifierNone);
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 0, false, window));
    ViewTest::TViewRig::Send(new TKeyboardEvent(key, 1, false, window));
  }

  // A plain pointer as Add returns it; the fixture does not release it.
  TFormulaMetaDevice* mpDevice = nullptr;
  TPtr<TFormulaMetaDeviceView> mpView;
};

TEST_F(FormulaDeviceEditorsTest, ReferenceHasItsFiftyEightLines) {
  const TStringList lines = FormulaReferenceLines();
  // Asserted because the loop below indexes both lists up to 58. A line added to the reference has
  // to be added to kReferenceLines and to the counts in this file too.
  ASSERT_EQ(lines.Count(), 58);
  // The added number is the line counted from 1, as an editor would show it.
  for (int32_t i = 0; i < 58; ++i) EXPECT_EQ(Utf8(lines[i]), kReferenceLines[i]) << i + 1;
}

// A new device hides its editor: the frame ends with the inputs and only
// the show arrow stands at its place; showing widens the frame.
TEST_F(FormulaDeviceEditorsTest, EditorShowsAndHidesWithTheDevice) {
  EXPECT_FALSE(mpDevice->mEditorVisible.Value());
  // The hidden editor takes no width, so the input rack alone sets the frame's width. This value
  // is the base for the checks after showing and hiding.
  const int32_t inputs = mpView->InputRack().Width();
  EXPECT_EQ(mpView->Width(), inputs);
  EXPECT_TRUE(mpView->ShowEditorButton().IsVisible());
  EXPECT_FALSE(mpView->HideEditorButton().IsVisible());
  // Both arrows share one place and exactly one is visible, so the user can toggle without moving
  // the mouse.
  EXPECT_EQ(mpView->ShowEditorButton().Position(), (TPoint{306, 102}));
  EXPECT_EQ(mpView->HideEditorButton().Position(), (TPoint{306, 102}));
  EXPECT_EQ(Utf8(mpView->ShowEditorButton().ToolTipText()), "Show the formula editor.");
  Screenshot("formula-hidden");

  Draw();
  ClickCentre(mpView->ShowEditorButton());
  EXPECT_TRUE(mpDevice->mEditorVisible.Value());
  // The editor column starts where the inputs end, and 4 more pixels follow on its right.
  EXPECT_EQ(mpView->Width(), inputs + mpView->EditorColumn().Width() + 4);
  EXPECT_EQ(mpView->EditorColumn().Position(), (TPoint{inputs, 4}));
  EXPECT_FALSE(mpView->ShowEditorButton().IsVisible());
  EXPECT_TRUE(mpView->HideEditorButton().IsVisible());
  // The formula a new device starts with, held as a single paragraph.
  EXPECT_EQ(Paragraphs(mpView->FormulaPanel()),
            (std::vector<std::string>{"A * sin(LINEF / NUMLINES * TWOPI * B) + C"}));
  Screenshot("formula-shown");

  Draw();
  ClickCentre(mpView->HideEditorButton());
  EXPECT_FALSE(mpDevice->mEditorVisible.Value());
  EXPECT_EQ(mpView->Width(), inputs);
}

TEST_F(FormulaDeviceEditorsTest, UserPanelShowsTheFunctions) {
  // Set on the device and not by a click: the view has to follow the device's value as well.
  mpDevice->mEditorVisible = true;
  EXPECT_TRUE(mpView->FormulaPanel().IsShownInTree());
  EXPECT_FALSE(mpView->FunctionsPanel().IsShownInTree());
  Draw();
  // The button's index is the value stored in the device: 0 for the formula panel, 1 for the user
  // functions.
  ClickCentre(*mpView->PanelSwitch().ButtonAt(1));
  EXPECT_EQ(mpDevice->mPanelVisible.Value(), 1);
  EXPECT_FALSE(mpView->FormulaPanel().IsShownInTree());
  EXPECT_TRUE(mpView->FunctionsPanel().IsShownInTree());
  EXPECT_EQ(Paragraphs(mpView->FunctionsPanel()),
            (std::vector<std::string>{"function inv(x)", "  return (1.0 - x)", "end"}));
  // The user panel knows the language's words and the formula's names.
  const TStringList& keywords = mpView->FunctionsPanel().Keywords();
  EXPECT_TRUE(keywords.Contains(TString(u"function")));
  EXPECT_TRUE(keywords.Contains(TString(u"LINEF")));
  // The formula panel must not offer "function", which belongs to the user panel alone.
  EXPECT_FALSE(mpView->FormulaPanel().Keywords().Contains(TString(u"function")));
  Screenshot("formula-user");
}

// The status line is the model's: a formula that does not compile shows
// the model's text, and so does one that fails when run (its evaluation
// puts the runtime error into the model); a good one clears it.
TEST_F(FormulaDeviceEditorsTest, StatusShowsTheModelsErrorText) {
  mpDevice->mEditorVisible = true;
  // Two parentheses are opened and never closed, so this cannot compile.
  mpDevice->mFormulaParagraphs[0].SetValue(TString(u"A * (("));
  mpDevice->Compile();
  Draw();
  // First the device's text is compared with the constant, then the view's with the device's. A
  // failure thus tells whether the device or the view is wrong.
  EXPECT_EQ(Utf8(mpDevice->ErrorText().Value()), Utf8(TString(TFormulaErrorTexts::kWrongFormula)));
  EXPECT_EQ(Utf8(mpView->StatusText().FullText()), Utf8(mpDevice->ErrorText().Value()));
  // Calling an unknown name is valid syntax and is noticed only when the formula runs. Compile
  // therefore clears the earlier error and the status line is empty.
  mpDevice->mFormulaParagraphs[0].SetValue(TString(u"no_such_function(A)"));
  mpDevice->Compile();
  Draw();
  EXPECT_EQ(Utf8(mpView->StatusText().FullText()), "");
  // The error is put in by hand, in place of an evaluation that fails, so this step covers the way
  // from the device's text to the status line.
  mpDevice->ErrorText() = TString(TFormulaErrorTexts::kRuntimeError);
  Draw();
  EXPECT_EQ(Utf8(mpView->StatusText().FullText()), "! Formula runtime error !");
  Screenshot("formula-error");
  mpDevice->mFormulaParagraphs[0].SetValue(TString(u"A * 0.5"));
  mpDevice->Compile();
  Draw();
  EXPECT_EQ(Utf8(mpView->StatusText().FullText()), "");
}

// A new name renames the input's parameter, and its slider follows at
// once.
TEST_F(FormulaDeviceEditorsTest, InputNameRenamesItsSlider) {
  // Walks the tree by position: the rack's first child holds the rows, its fourth child is the row
  // of input A, and that row's second child is the slider.
  const TView* rows = mpView->InputRack().Children()[0].Get();
  const TView* rowA = rows->Children()[3].Get();
  auto* slider = dynamic_cast<TFilterDeviceSlider*>(rowA->Children()[1].Get());
  ASSERT_NE(slider, nullptr);
  // Makes sure the walk ended at input A before anything is renamed.
  EXPECT_EQ(slider->Parameter(), mpDevice->mpInputA.Get());
  EXPECT_FALSE(slider->ValueTextView().IsVisible());
  // The name passes from the device's input name to the parameter's display name and on to the
  // slider's label, with no Compile or Draw needed.
  mpDevice->mInputNameA = TString(u"Depth");
  EXPECT_EQ(Utf8(mpDevice->mpInputA->DisplayName()), "Depth");
  EXPECT_EQ(Utf8(slider->Label()), "Depth");
}

// "?" opens the reference once; its buttons and keys close it.
TEST_F(FormulaDeviceEditorsTest, HelpOpensOneReference) {
  mpDevice->mEditorVisible = true;
  Draw();
  EXPECT_EQ(TForumulaDeviceHelpDialog::Instance(), nullptr);
  ClickCentre(mpView->HelpButton());
  TForumulaDeviceHelpDialog* dialog = TForumulaDeviceHelpDialog::Instance();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Utf8(dialog->SubTitle()), "Formula Variables and Functions Reference");
  EXPECT_EQ(dialog->ContentView()->Size(), (TSurfaceSize{446, 526}));
  EXPECT_EQ(dialog->TextField().Size(), (TSurfaceSize{430, 480}));
  EXPECT_TRUE(dialog->TextField().IsReadOnly());
  EXPECT_EQ(dialog->Lines().Count(), 58);
  EXPECT_EQ(Utf8(dialog->Lines()[53].Value()), "  sin(x)   : Sine ");
  EXPECT_EQ(dialog->DismissButton().Size(), (TSurfaceSize{80, 22}));
  // The dialog is modeless, so the button can be clicked again while it is open. That must leave
  // the same object and no second child window.
  ClickCentre(mpView->HelpButton());
  EXPECT_EQ(TForumulaDeviceHelpDialog::Instance(), dialog);
  EXPECT_EQ(mpWindow->ChildWindows().Count(), 1);

  // Dismiss, p and c each close it.
  {
    // Keeps the dialog alive until both mouse events are sent, since the click closes it. After
    // this block the plain pointer must not be used any more.
    const TPtr<TWindow> keep(dialog);
    // The click goes to the dialog's own window, so its position is worked out here from the
    // button's rectangle in that window.
    const TRect rect = dialog->DismissButton().AbsoluteRect();
    const TPoint centre{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
    ViewTest::TViewRig::Mouse(kMouseLeftDown, dialog, false, centre);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, dialog, false, centre);
  }
  EXPECT_EQ(TForumulaDeviceHelpDialog::Instance(), nullptr);
  // Each pass needs a closed dialog to start with, which Dismiss or the pass before has left. The
  // assertion keeps a null window from reaching Type.
  for (const char16_t key : {u'p', u'c'}) {
    ClickCentre(mpView->HelpButton());
    ASSERT_NE(TForumulaDeviceHelpDialog::Instance(), nullptr);
    Type(TForumulaDeviceHelpDialog::Instance(), key);
    EXPECT_EQ(TForumulaDeviceHelpDialog::Instance(), nullptr);
  }
}

}  // namespace

}  // namespace velmora
