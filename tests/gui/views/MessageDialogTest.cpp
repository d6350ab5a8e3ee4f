/*
 * Drives the modal message box and the string prompt with simulated keys and clicks, and checks
 * their layout and the answer they return. A test first registers a callback with RunNextModalLoop
 * and then calls the show function; the callback gets the box's window in place of a user, and the
 * show function returns the answer afterwards. That order is needed, since the show call does not
 * return to the test until the box is done. The shared fixture installs a text view that records
 * its selection calls and makes a clipboard if there is none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/application/Clipboard.h"
#include "foundation/system/Messages.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/TextField.h"
#include "gui/views/ToolkitWidgets.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using BasicViewsTest::Canvas;
using DialogTest::CentreOf;
using DialogTest::CharKey;
using DialogTest::FindButton;
using DialogTest::NamedKey;
using DialogTest::TDialogRig;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// What the multi-line text view was asked, one word each.
std::vector<std::string> gTextViewCalls;

// A plain text view in place of the widgets' multi-line one: sized to the
// text, and noting the selection calls.
class TNotingTextView : public TReadOnlyTextView {
 public:
  // The width is capped at 400 and the height follows the line count: three lines give 14 * 3 + 4
  // = 46. Tests on the layout rely on these numbers.
  explicit TNotingTextView(const TString& text) {
    SetSize(std::min(TextWidthInRole(text, TFontRole::kStandard) + 8, 400),
            14 * text.CountLines() + 4);
  }
  void SelectAllText() override { gTextViewCalls.push_back("select all"); }
  void CopySelectedText() override { gTextViewCalls.push_back("copy"); }
  void ClearTextSelection() override { gTextViewCalls.push_back("clear"); }
};

TPtr<TReadOnlyTextView> MakeNotingTextView(const TString& text) {
  return TPtr<TReadOnlyTextView>(new TNotingTextView(text));
}

TStringList Captions(std::initializer_list<const char*> captions) {
  TStringList list;
  for (const char* caption : captions) list.Append(Text(caption));
  return list;
}

TString SkinFile(const char* path) { return SkinPath(Text(path)); }

// Gives each test a fresh rig, an empty call record and the noting text view. The string prompt's
// fixture derives from it and shares all of this.
class MessageDialogTest : public testing::Test {
 protected:
  MessageDialogTest() {
    TToolkitWidgetMakers makers;
    makers.mpMultilineTextView = &MakeNotingTextView;
    SetToolkitWidgetMakers(makers);
    gTextViewCalls.clear();
    // A clipboard may already exist in the process. Only one made here is destroyed again, which
    // mMadeClipboard remembers.
    if (!TClipboard::TextSlot()) {
      TClipboard::CreateInstance();
      mMadeClipboard = true;
    }
  }
  ~MessageDialogTest() override {
    if (mMadeClipboard) TClipboard::DestroyInstance();
    // The makers are process-wide, so they go back to the empty default. The rig is a member and
    // is destroyed only after this body has run.
    SetToolkitWidgetMakers(TToolkitWidgetMakers());
  }

  // The icon files read as a 32 x 32 image.
  void ProvideIcons() {
    for (const char* icon : {"Icons/Dialog_Standard.png", "Icons/Dialog_Alert.png"}) {
      // The platform finds images by their full skin path in UTF-8, so the key is built the same
      // way as the path the box loads.
      mRig.Platform().mImages[Utf8(SkinFile(icon))] = Canvas(32, 32, TColor(200, 40, 40));
    }
  }
  // A box made and run with the body as the user's input.
  TString Show(const TStringList& buttons, const std::function<void(TMessageDialog&)>& body,
               const char* text = "Something happened.", TMessageKind kind = kInfoMessage,
               const char* icon = "") {
    // Must come before the show call, which runs the modal loop and returns only afterwards. The
    // cast to a reference throws if the window is of another class.
    WindowTest::RunNextModalLoop(
        [&](TWindow& window) { body(dynamic_cast<TMessageDialog&>(window)); });
    return ShowMessageDialog(kind, Text(text), Text("Caption"), buttons, Text(icon));
  }

  TDialogRig mRig;
  bool mMadeClipboard = false;
};

TEST_F(MessageDialogTest, KeysAnswerByTheButtons) {
  // Escape takes the last button, a letter takes the button starting with it in either case, and
  // Return or Space takes the first of one or two buttons. With three buttons Return answers
  // nothing. Where mCloses is false, "Cancel" is the answer of a run that ended without a choice,
  // even if the box has no such button.
  struct TCase {
    const char* mName;
    TStringList mButtons;
    TKeyboardKey mKey;
    const char* mAnswer;
    bool mCloses;
  };
  const TStringList ok = Captions({"Ok"});
  const TStringList yesNo = Captions({"Yes", "No"});
  const TStringList three = Captions({"Yes", "No", "Cancel"});
  const TCase cases[] = {
      {"Ok: Return", ok, NamedKey(kKeyCodeReturn), "Ok", true},
      {"Ok: Space", ok, NamedKey(kKeyCodeSpace), "Ok", true},
      {"Ok: Escape", ok, NamedKey(kKeyCodeEscape), "Ok", true},
      {"Ok: o", ok, CharKey(u'o'), "Ok", true},
      {"Ok: x", ok, CharKey(u'x'), "Cancel", false},
      {"two: Escape", yesNo, NamedKey(kKeyCodeEscape), "No", true},
      {"two: Control+Escape", yesNo, NamedKey(kKeyCodeEscape, kKeyModifierControl), "No", true},
      {"two: Return", yesNo, NamedKey(kKeyCodeReturn), "Yes", true},
      {"two: Space", yesNo, NamedKey(kKeyCodeSpace), "Yes", true},
      {"two: n", yesNo, CharKey(u'n'), "No", true},
      {"two: Y", yesNo, CharKey(u'Y'), "Yes", true},
      {"three: Escape", three, NamedKey(kKeyCodeEscape), "Cancel", true},
      {"three: c", three, CharKey(u'c'), "Cancel", true},
      {"three: n", three, CharKey(u'n'), "No", true},
      {"three: Return", three, NamedKey(kKeyCodeReturn), "Cancel", false},
      {"none: Escape", TStringList(), NamedKey(kKeyCodeEscape), "Cancel", true},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    bool open = true;
    const TString answer = Show(test.mButtons, [&](TMessageDialog& dialog) {
      TDialogRig::Type(&dialog, test.mKey);
      // Read inside the callback, since the window is no longer there to ask once Show has
      // returned.
      open = dialog.IsVisible();
    });
    EXPECT_EQ(Utf8(answer), test.mAnswer);
    // Tells a "Cancel" that was chosen from one that is merely left over: "three: Escape" closes
    // the box, "three: Return" does not.
    EXPECT_EQ(open, !test.mCloses);
  }
}

TEST_F(MessageDialogTest, AHeldKeyAnswersAtItsPressOnly) {
  int pressed = 0;
  const TString answer = Show(Captions({"Yes", "No"}), [&](TMessageDialog& dialog) {
    TDialogRig::Stroke(&dialog, NamedKey(kKeyCodeReturn), 0, true);
    TDialogRig::Stroke(&dialog, NamedKey(kKeyCodeReturn), 1);
    // Checked after both Return strokes: had either of them answered, the box would be hidden and
    // the count would be 1.
    pressed += dialog.IsVisible() ? 0 : 1;
    // A plain stroke still answers, so the box was only passing over the strokes before it and had
    // not stopped taking keys.
    TDialogRig::Stroke(&dialog, CharKey(u'n'));
  });
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(Utf8(answer), "No");
}

TEST_F(MessageDialogTest, ClicksAnswerTheButtonsCaptionAndClosingAnswersCancel) {
  const TString clicked = Show(Captions({"Yes", "No", "Cancel"}), [&](TMessageDialog& dialog) {
    TButton* no = FindButton(dialog.MainFrameView(), "No");
    // A failed ASSERT leaves only this lambda. The box then ends unanswered with "Cancel", and the
    // check after Show fails as well.
    ASSERT_NE(no, nullptr);
    TDialogRig::Click(&dialog, CentreOf(*no));
  });
  EXPECT_EQ(Utf8(clicked), "No");

  const TString closed = Show(Captions({"Yes", "No"}), [](TMessageDialog& dialog) {
    EXPECT_FALSE(dialog.RequestClose());  // a modal run ends instead
  });
  // "Cancel" is the answer to closing although the box has only "Yes" and "No".
  EXPECT_EQ(Utf8(closed), "Cancel");
}

TEST_F(MessageDialogTest, ButtonsAreAtLeast80WideAnd22High) {
  const TString long_caption = Text("Replace the existing instrument");
  const int32_t textWidth = TextWidthInRole(long_caption, TFontRole::kStandard);
  // Makes sure that the long caption needs more than the minimum; otherwise both buttons would be
  // 80 wide and the growth would go untested.
  ASSERT_GT(textWidth + 20, 80);
  Show(Captions({"Ok", "Replace the existing instrument"}), [&](TMessageDialog& dialog) {
    ASSERT_EQ(dialog.Buttons().Count(), 2);
    // "Ok" falls back to the minimum of 80, while the long caption gets its text width plus 20.
    EXPECT_EQ(dialog.Buttons()[0]->Size(), (TSurfaceSize{80, 22}));
    EXPECT_EQ(dialog.Buttons()[1]->Size(), (TSurfaceSize{textWidth + 20, 22}));
    // Both in the content: 16 + the buttons.
    EXPECT_GE(dialog.ContentView()->Width(), 16 + 80 + textWidth + 20);
    // Compares right edges: the last button has to end within the content, not merely be narrow
    // enough for it.
    EXPECT_LE(dialog.Buttons()[1]->AbsoluteRect().mX + textWidth + 20,
              dialog.ContentView()->AbsoluteRect().mX + dialog.ContentView()->Width());
  });
}

TEST_F(MessageDialogTest, AShortTextIsCentredOnTheIcon) {
  ProvideIcons();
  Show(Captions({"Ok"}), [&](TMessageDialog& dialog) {
    ASSERT_NE(dialog.IconView(), nullptr);
    const TRect icon = dialog.IconView()->AbsoluteRect();
    const TRect text = dialog.MessageView()->AbsoluteRect();
    // The view is 64 x 64 although the image provided is 32 x 32.
    EXPECT_EQ(icon.mWidth, 64);
    EXPECT_EQ(icon.mHeight, 64);
    // A text view 18 high, for example, starts (64 - 18) / 2 = 23 below the icon's top.
    EXPECT_EQ(text.mY - icon.mY, (64 - text.mHeight) / 2);
    EXPECT_EQ(text.mX, icon.mX + 64 + 8);
  });
  // No icon was named, so the box chose this one by the message kind, and it read the file just
  // once.
  EXPECT_EQ(mRig.Platform().mLoads[Utf8(SkinFile("Icons/Dialog_Standard.png"))], 1);

  // Warnings and errors take the alert icon.
  Show(
      Captions({"Ok"}), [](TMessageDialog&) {}, "Careful.", kErrorMessage);
  EXPECT_EQ(mRig.Platform().mLoads[Utf8(SkinFile("Icons/Dialog_Alert.png"))], 1);
}

TEST_F(MessageDialogTest, WithoutALoadableIconTheTextStandsAlone) {
  struct TCase {
    const char* mName;
    const char* mIcon;
  };
  // A missing file, and one that cannot be read (the platform knows no
  // image of it).
  for (const TCase& test : {TCase{"missing", "Icons/No_Such_Icon.png"},
                            TCase{"unreadable", "Icons/Dialog_Alert.png"}}) {
    SCOPED_TRACE(test.mName);
    Show(
        Captions({"Ok"}),
        [](TMessageDialog& dialog) {
          EXPECT_EQ(dialog.IconView(), nullptr);
          // The message view is not a direct child of the content; one view lies between them,
          // also when there is no icon.
          EXPECT_EQ(dialog.MessageView()->Parent()->Parent(), dialog.ContentView());
          // Only the margin of 8 is left. Beside an icon the text would start another 64 + 8
          // further right.
          EXPECT_EQ(dialog.MessageView()->AbsoluteRect().mX,
                    dialog.ContentView()->AbsoluteRect().mX + 8);
        },
        "Text only.", kWarningMessage, test.mIcon);
  }
}

TEST_F(MessageDialogTest, ATextHigherThanTwoThirdsOfTheWorkAreaIsCut) {
  std::string text;
  for (int line = 0; line < 60; ++line) text += "Line " + std::to_string(line) + "\n";
  // The same formula as in TNotingTextView, without its cap of 400, which lines this short do not
  // reach.
  const int32_t fittedWidth = TextWidthInRole(Text(text), TFontRole::kStandard) + 8;
  Show(
      Captions({"Ok"}),
      [&](TMessageDialog& dialog) {
        // Integer division gives 1400 / 3 = 466. The sixty lines need at least 14 * 60 + 4 = 844,
        // so the limit applies.
        EXPECT_EQ(dialog.MessageView()->Height(), 700 * 2 / 3);
        // A cut text gets 20 more in width than the text view asked for.
        EXPECT_EQ(dialog.MessageView()->Width(), fittedWidth + 20);
      },
      text.c_str());
}

TEST_F(MessageDialogTest, ControlKeysSelectAndCopyTheText) {
  const TString answer = Show(Captions({"Copy", "Close"}), [](TMessageDialog& dialog) {
    TDialogRig::Type(&dialog, NamedKey(kKeyCodeA, kKeyModifierControl));
    // The code two after A is that of C. With Control held it must copy the text and not press the
    // button whose caption starts with that letter.
    TDialogRig::Type(&dialog, NamedKey(kKeyCodeA + 2, kKeyModifierControl));
    EXPECT_TRUE(dialog.IsVisible());  // not the "Copy" button
    TDialogRig::Type(&dialog, NamedKey(kKeyCodeEscape));
  });
  // The order counts: the selection is cleared only after it has been copied.
  EXPECT_EQ(gTextViewCalls, (std::vector<std::string>{"select all", "copy", "clear"}));
  EXPECT_EQ(Utf8(answer), "Close");

  // Without the widgets' view the box shows a plain text of its own.
  SetToolkitWidgetMakers(TToolkitWidgetMakers());
  // A known old content, so that the final check can only succeed if a copy key replaced it.
  TClipboard::SetTextContent(TClipboard::TextSlot(), Text("before"));
  Show(
      Captions({"Ok"}),
      [](TMessageDialog& dialog) {
        ASSERT_NE(dialog.MessageView(), nullptr);
        EXPECT_GT(dialog.MessageView()->Width(), 0);
        // Pressed before anything is selected, which the box has to accept. The content is checked
        // only at the end, after selecting all and copying again.
        TDialogRig::Type(&dialog, NamedKey(kKeyCodeA + 2, kKeyModifierControl));
        TDialogRig::Type(&dialog, NamedKey(kKeyCodeA, kKeyModifierControl));
        TDialogRig::Type(&dialog, NamedKey(kKeyCodeA + 2, kKeyModifierControl));
        TDialogRig::Type(&dialog, NamedKey(kKeyCodeReturn));
      },
      "Plain words.");
  EXPECT_EQ(Utf8(TClipboard::GetTextContent(TClipboard::TextSlot())), "Plain words.");
}

TEST_F(MessageDialogTest, TheMessageFunctionsShowTheBoxThroughTheHook) {
  // AskYesNoCancel reaches this box only through the hook, which is process-wide and therefore
  // reset at the end of the test.
  SetMessageBoxHook(&ShowMessageDialog);
  std::string caption;
  WindowTest::RunNextModalLoop([&](TWindow& window) {
    auto& dialog = dynamic_cast<TMessageDialog&>(window);
    // Copied out, because the window does not outlive the call that shows it.
    caption = Utf8(window.SubTitle());
    EXPECT_EQ(dialog.WindowKind(), kModalDialogKind);
    // The caller names no parent, so the box has to pick the main window itself.
    EXPECT_EQ(dialog.ParentWindow(), mRig.mpMain.Get());
    TButton* cancel = FindButton(dialog.MainFrameView(), "Cancel");
    ASSERT_NE(cancel, nullptr);
    TDialogRig::Click(&dialog, CentreOf(*cancel));
  });
  // The click on "Cancel" comes back as the number -1 instead of a caption.
  EXPECT_EQ(AskYesNoCancel(Text("Save the changes?"), Text("Question")), -1);
  EXPECT_EQ(caption, "Question");
  // The box's window is gone with its answer.
  EXPECT_EQ(mRig.mpMain->ChildWindows().Count(), 0);
  SetMessageBoxHook(nullptr);
}

TEST_F(MessageDialogTest, WithoutANativeWindowTheBoxAnswersCancelAtOnceAndThrowsNothing) {
  const TWindowImplCreator creator = WindowImplCreator();
  // Without a creator no native window can be made. The old creator was saved above and is put
  // back right after the call.
  SetWindowImplCreator(nullptr);
  bool ran = false;
  WindowTest::RunNextModalLoop([&](TWindow&) { ran = true; });
  const TString answer = ShowMessageDialog(kInfoMessage, Text("Nobody sees this."), Text("Note"),
                                           Captions({"Yes", "No"}), TString());
  SetWindowImplCreator(creator);
  // The callback was never used up and refers to the local variable ran. Left registered, it would
  // run in a later test's loop, after that variable is gone.
  WindowTest::RunNextModalLoop(nullptr);
  EXPECT_EQ(Utf8(answer), "Cancel");
  EXPECT_FALSE(ran);
  EXPECT_EQ(mRig.mpMain->ChildWindows().Count(), 0);

  // A native window that fails to be made: no exception leaves the box.
  WindowTest::TTestWindowPlatform::FailNextPlatformWindow();
  // Declared outside the macro so that the answer can still be read after the check for
  // exceptions.
  TString failed;
  EXPECT_NO_THROW(failed = ShowMessageDialog(kErrorMessage, Text("Lost?"), Text("Error"),
                                             Captions({"Ok"}), TString()));
  // The answer is "Cancel" again, although "Ok" is the only button.
  EXPECT_EQ(Utf8(failed), "Cancel");
  // A box whose making failed halfway must not stay behind among the main window's children.
  EXPECT_EQ(mRig.mpMain->ChildWindows().Count(), 0);
}

// ---- the string prompt

class GetStringDialogTest : public MessageDialogTest {
 protected:
  // The counterpart of Show for the prompt: registers the body first, then opens the prompt and
  // returns the text it answers.
  TString Ask(const char* initial, const std::function<void(TGetStringDialog&)>& body,
              bool numeric = false) {
    WindowTest::RunNextModalLoop(
        [&](TWindow& window) { body(dynamic_cast<TGetStringDialog&>(window)); });
    return ShowGetStringDialog(nullptr, Text("Name"), Text(initial), numeric);
  }
  static void TypeText(TWindow& window, const char* text) {
    // Sends one key for each byte, so the text has to be ASCII; a longer UTF-8 sequence would
    // arrive as several wrong characters.
    for (const char* c = text; *c; ++c) TDialogRig::Type(&window, CharKey(char16_t(*c)));
  }
};

TEST_F(GetStringDialogTest, TheFieldIs200To500WideAndEditsAtOnce) {
  // Long enough to need more than 500, so that the upper limit applies; the empty text tests the
  // lower one.
  const std::string longText(200, 'w');
  struct TCase {
    std::string mInitial;
    int32_t mWidth;
  };
  for (const TCase& test : {TCase{"", 200}, TCase{longText, 500}}) {
    SCOPED_TRACE(test.mWidth);
    Ask(test.mInitial.c_str(), [&](TGetStringDialog& dialog) {
      // For the empty text the content is 200 x 64, the client area 202 x 88 and the field 184 x
      // 18.
      EXPECT_EQ(dialog.ContentView()->Size(), (TSurfaceSize{test.mWidth, 64}));
      EXPECT_EQ(dialog.ClientSize(), (TSurfaceSize{test.mWidth + 2, 64 + 24}));
      EXPECT_EQ(dialog.Field()->Size(), (TSurfaceSize{test.mWidth - 16, 18}));
      EXPECT_TRUE(dialog.Field()->IsEditing());
      // Anchor at 0 and cursor at the end mean that the whole initial text is selected, so the
      // first typed character replaces it.
      EXPECT_EQ(dialog.Field()->AnchorPosition(), 0);
      EXPECT_EQ(dialog.Field()->CursorPosition(), int32_t(test.mInitial.size()));
      TDialogRig::Type(&dialog, NamedKey(kKeyCodeEscape));
    });
  }
}

TEST_F(GetStringDialogTest, ReturnAnswersTheTextAndEscapeNothing) {
  EXPECT_EQ(Utf8(Ask("Old",
                     [](TGetStringDialog& dialog) {
                       // Typed over the selected "Old", hence the answer "ab" and not "Oldab".
                       TypeText(dialog, "ab");
                       TDialogRig::Type(&dialog, NamedKey(kKeyCodeReturn));
                     })),
            "ab");
  EXPECT_EQ(Utf8(Ask("Old",
                     [](TGetStringDialog& dialog) {
                       TypeText(dialog, "ab");
                       TDialogRig::Type(&dialog, NamedKey(kKeyCodeEscape));
                       EXPECT_FALSE(dialog.IsVisible());
                       // Escape empties the value itself, so neither the typed text nor the
                       // initial "Old" is left in it.
                       EXPECT_EQ(Utf8(dialog.Value().Value()), "");
                     })),
            "");
}

TEST_F(GetStringDialogTest, ClickingOkMidEditCommitsFirstAndCancelAnswersNothing) {
  EXPECT_EQ(Utf8(Ask("Old",
                     [](TGetStringDialog& dialog) {
                       TypeText(dialog, "typed");
                       TButton* ok = FindButton(dialog.MainFrameView(), "OK");
                       ASSERT_NE(ok, nullptr);
                       // The field is still being edited at the click. Its text must reach the
                       // value before the button answers, or "Old" would come back.
                       TDialogRig::Click(&dialog, CentreOf(*ok));
                     })),
            "typed");
  bool destroyed = false;
  EXPECT_EQ(Utf8(Ask("Old",
                     [&](TGetStringDialog& dialog) {
                       TypeText(dialog, "typed");
                       TButton* cancel = FindButton(dialog.MainFrameView(), "Cancel");
                       ASSERT_NE(cancel, nullptr);
                       TDialogRig::Click(&dialog, CentreOf(*cancel));
                       // Noted inside the callback: the native window is gone as soon as the click
                       // is handled, while the dialog object can still be asked.
                       destroyed = !dialog.HasHandle();
                     })),
            "");
  EXPECT_TRUE(destroyed);
}

TEST_F(GetStringDialogTest, ANumericPromptEditsANumericField) {
  // The initial "1" is selected here too, so typing gives "25" and not "125".
  EXPECT_EQ(Utf8(Ask(
                "1",
                [](TGetStringDialog& dialog) {
                  EXPECT_TRUE(dialog.Field()->IsNumeric());
                  TypeText(dialog, "25");
                  TDialogRig::Type(&dialog, NamedKey(kKeyCodeReturn));
                },
                true)),
            "25");
}

}  // namespace

}  // namespace velmora
