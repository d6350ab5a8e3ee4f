#pragma once

#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/text/String.h"
#include "gui/views/Dialog.h"

namespace velmora {

class TBitmapView;
class TButton;
class TReadOnlyTextView;
class TTextField;

// The system's message box: an icon by the message's kind, the text and a
// row of caption buttons, answered by a click or a key. Its result is the
// caption of the pressed button, "Cancel" until one is pressed. GUI role.
class TMessageDialog : public TDialog {
 public:
  // An empty icon path picks the icon by kind; a missing or unreadable
  // icon file shows the text alone.
  TMessageDialog(TMessageKind kind, const TString& text, const TString& caption,
                 const TStringList& buttons, const TString& iconPath);
  ~TMessageDialog() override;

  const TString& Result() const { return mResult; }
  const TStringList& ButtonCaptions() const { return mButtons; }
  TReadOnlyTextView* MessageView() const { return mpMessageView.Get(); }
  // Null without an icon.
  TBitmapView* IconView() const { return mpIconView.Get(); }
  const TList<TPtr<TButton>>& Buttons() const { return mButtonViews; }

 private:
  static bool MessageDialogKeyHandler(TDialog& dialog, const TKeyboardKey& key, int32_t released,
                                      bool repeat);
  void AddIconAndText(const TString& iconPath, TMessageKind kind, TView& row);
  // Answers the caption and closes, for a press that is not a repeat.
  void Press(const TString& caption, int32_t released, bool repeat);

  TString mResult;
  TStringList mButtons;
  TPtr<TReadOnlyTextView> mpMessageView;
  TPtr<TBitmapView> mpIconView;
  TList<TPtr<TButton>> mButtonViews;
};

// Asks for one line of text: Return or "OK" answer the text, Escape or
// "Cancel" an empty one. GUI role.
class TGetStringDialog : public TDialog {
 public:
  TGetStringDialog(TWindow* parent, const TString& title, const TString& initialText, bool numeric);
  ~TGetStringDialog() override;

  const TString& Result() const { return mResult; }
  TTextField* Field() const { return mpField.Get(); }
  TObservableBaseType<TString>& Value() { return mValue; }

 private:
  static bool StringDialogKeyHandler(void* dialog, const TKeyboardKey& key, int32_t released,
                                     bool repeat);
  void OnOk();

  TObservableBaseType<TString> mValue;
  TString mResult;
  TPtr<TTextField> mpField;
};

// The toolkit's message box as the message functions' hook: runs a
// TMessageDialog modally and answers the pressed caption ("Cancel" when
// closed without one). Without a native window (no display, or the window
// failed) the text goes to the standard output and the answer is "Cancel"
// at once.
TString ShowMessageDialog(TMessageKind kind, const TString& text, const TString& caption,
                          const TStringList& buttons, const TString& iconPath);
// Runs a TGetStringDialog modally: the text when confirmed, else empty.
TString ShowGetStringDialog(TWindow* parent, const TString& title, const TString& initialText,
                            bool numeric);

}  // namespace velmora
