/*
 * Drives the formula device's editor and its reference dialog with real X clicks and key strokes,
 * then reads the outcome from both the device and the view. The fixture supplies the two hooks
 * that the base fixture calls from SetUp and TearDown, and makes the test window the platform's
 * main window in between. The one test is a chain of stages that must stay in order: the name and
 * formula fields can only be clicked once the editor column has been opened. X input arrives
 * asynchronously, so a stage waits for the model or dialog to change before it checks.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "devices/compatibility/FormulaMetaDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/FormulaDeviceEditors.h"
#include "editors/device_editors/xvfb/DeviceEditorsXvfbTestSupport.h"
#include "gui/platform/x11/xvfb/X11TestSupport.h"
#include "gui/views/Button.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/widgets/ScriptMultiLineTextField.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorsXvfb::EditorWindowXvfbTest;
using VelmoraTest::Utf8;
using ViewsXvfbTest::WindowScreenshot;

// A formula device's editor in a main window, which the reference dialog
// opens over.
class FormulaEditorXvfbTest : public EditorWindowXvfbTest {
 protected:
  void AddEditors() override {
    mpPlatform->mpMainWindow = mpWindow.Get();
    mpFormula = mScene->Add(TPtr<TFormulaMetaDevice>(new TFormulaMetaDevice()));
    mpView = Show<TFormulaMetaDeviceView>(u"TFormulaMetaDeviceView", mpFormula, 8);
    mShotPrefix = "formula-x11-";
  }
  // Also after a skip without a display, when nothing was opened.
  void ReleaseEditors() override {
    // The dialog goes first, while the window it was opened over still exists; the base fixture
    // closes that window soon after this hook.
    if (mpWindow) mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    mpView.Reset();
    // Cleared before the window is closed, so the platform does not go on naming a window that is
    // gone.
    if (mpPlatform) mpPlatform->mpMainWindow = nullptr;
  }
  // The shown reference, once it can take keys.
  TForumulaDeviceHelpDialog* OpenReference() {
    // Gives null if either wait runs out. The second wait matters because X delivers keys to the
    // focused window: a stroke sent as soon as the dialog exists could still land in the main
    // window.
    Click(CentreOf(mpView->HelpButton()));
    if (!WaitUntil([&] { return Pump() || TForumulaDeviceHelpDialog::Instance(); })) return nullptr;
    TForumulaDeviceHelpDialog* dialog = TForumulaDeviceHelpDialog::Instance();
    if (!WaitUntil([&] { return Pump() || dialog->HasSystemFocus(); })) return nullptr;
    return dialog;
  }
  bool ReferenceClosed() {
    // Closing shows as Instance() turning null, so a dialog pointer obtained earlier must not be
    // used after this returns true.
    return WaitUntil([&] { return Pump() || !TForumulaDeviceHelpDialog::Instance(); });
  }

  TFormulaMetaDevice* mpFormula = nullptr;
  TPtr<TFormulaMetaDeviceView> mpView;
};

TEST_F(FormulaEditorXvfbTest, EditorNamesFormulaAndReferenceByMouseAndKeys) {
  ASSERT_NE(mpView.Get(), nullptr);
  // A new device: the editor hidden, the frame as wide as the inputs.
  EXPECT_EQ(mpView->Width(), mpView->InputRack().Width());
  EXPECT_TRUE(mpView->ShowEditorButton().IsVisible());
  EXPECT_FALSE(mpView->HideEditorButton().IsVisible());
  EXPECT_EQ(mpView->ShowEditorButton().Position(), (TPoint{306, 102}));
  Screenshot("new");

  Click(CentreOf(mpView->ShowEditorButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpFormula->mEditorVisible.Value(); }));
  EXPECT_EQ(mpView->Width(), mpView->InputRack().Width() + mpView->EditorColumn().Width() + 4);
  EXPECT_TRUE(mpView->HideEditorButton().IsVisible());
  Pump();
  Screenshot("editor");

  // A typed name renames the input and its slider at once.
  const TView& rowA = *mpView->InputRack().Children()[0]->Children()[3];
  // The name field and slider are reached by their place in the row, so a changed row layout gives
  // null here and stops the test at the asserts below.
  auto* name = dynamic_cast<TTextField*>(rowA.Children()[0].Get());
  auto* slider = dynamic_cast<TFilterDeviceSlider*>(rowA.Children()[1].Get());
  ASSERT_NE(name, nullptr);
  ASSERT_NE(slider, nullptr);
  Click(CentreOf(*name));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || name->IsEditing(); }));
  // The expected name is exactly "dep", so whatever the field held before must be replaced by the
  // typing, not added to.
  Stroke(XK_d);
  Stroke(XK_e);
  Stroke(XK_p);
  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !name->IsEditing(); }));
  EXPECT_EQ(Utf8(mpFormula->mInputNameA.Value()), "dep");
  EXPECT_EQ(Utf8(mpFormula->mpInputA->DisplayName()), "dep");
  EXPECT_EQ(Utf8(slider->Label()), "dep");

  // A bracket typed at the formula's end breaks it: the model's error
  // text shows; taking it back clears it.
  TScriptMultiLineTextField& formula = mpView->FormulaPanel();
  const TRect field = formula.AbsoluteRect();
  Click(TPoint{field.mX + field.mWidth - 20, field.mY + 8});
  // End takes the caret behind the last character, so it does not matter which column the click
  // hit, only that it hit the first line.
  Stroke(XK_End);
  Stroke(XK_parenright, XK_Shift_L);
  ASSERT_TRUE(WaitUntil([&] {
    return Pump() || mpFormula->ErrorText().Value() == TString(TFormulaErrorTexts::kWrongFormula);
  }));
  // The text now has one opening bracket, after "sin", and two closing ones, after "B" and after
  // "C"; the last is the typed one.
  EXPECT_EQ(Utf8(mpFormula->mFormulaParagraphs[0].Value()),
            "A * sin(LINEF / NUMLINES * TWOPI * B) + C)");
  Pump();
  EXPECT_EQ(Utf8(mpView->StatusText().FullText()), Utf8(mpFormula->ErrorText().Value()));
  Screenshot("wrong-formula");
  // The caret still stands right behind the typed bracket, so one BackSpace restores the valid
  // formula.
  Stroke(XK_BackSpace);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpFormula->ErrorText().Value().IsEmpty(); }));

  // "User" shows the user functions.
  Click(CentreOf(*mpView->PanelSwitch().ButtonAt(1)));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpFormula->mPanelVisible.Value() == 1; }));
  EXPECT_TRUE(mpView->FunctionsPanel().IsShownInTree());
  EXPECT_FALSE(mpView->FormulaPanel().IsShownInTree());
  const TScriptMultiLineTextField& functions = mpView->FunctionsPanel();
  // Fatal on a wrong count, because the loop below fetches paragraphs 0 to 2 by index.
  ASSERT_EQ(functions.ParagraphCount(), 3);
  const char* const user[] = {"function inv(x)", "  return (1.0 - x)", "end"};
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(Utf8(functions.Paragraphs().Paragraph(i)->Text()), user[i]);
  Pump();
  Screenshot("user-functions");

  // "?" opens the reference; Dismiss, p and c close it, and while one
  // is open "?" opens no second.
  TForumulaDeviceHelpDialog* dialog = OpenReference();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->ContentView()->Size(), (TSurfaceSize{446, 526}));
  EXPECT_EQ(dialog->Lines().Count(), 58);
  WindowScreenshot(*dialog, "formula-x11-reference");
  ClickIn(*dialog, dialog->DismissButton());
  ASSERT_TRUE(ReferenceClosed());

  dialog = OpenReference();
  ASSERT_NE(dialog, nullptr);
  Click(CentreOf(mpView->HelpButton()));
  Pump();
  EXPECT_EQ(TForumulaDeviceHelpDialog::Instance(), dialog);
  // Comparing Instance() alone would miss a second dialog that never became the instance; the
  // count of child windows catches it.
  EXPECT_EQ(mpWindow->ChildWindows().Count(), 1);
  // The click on "?" went to the main window and may have taken the focus along, so the dialog is
  // clicked and its focus awaited before the key is sent.
  ClickIn(*dialog, dialog->TextField());
  ASSERT_TRUE(WaitUntil([&] { return Pump() || dialog->HasSystemFocus(); }));
  Stroke(XK_p);
  ASSERT_TRUE(ReferenceClosed());

  ASSERT_NE(OpenReference(), nullptr);
  Stroke(XK_c);
  ASSERT_TRUE(ReferenceClosed());
}

}  // namespace

}  // namespace velmora
