#pragma once

#include <cstdint>

#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TButton;
class TMultilineTextField;
class TRowRack;
class TTextField;

// The one-row bar a multi-line text field shows along its bottom edge to
// search and replace: close and options buttons, the find text with its
// "Next", the replacement with "Next" and "All". Its text fields edit the
// field's find and replace texts directly. GUI role.
class TFindAndReplacePanel : public TView {
 public:
  explicit TFindAndReplacePanel(TMultilineTextField* field);
  ~TFindAndReplacePanel() override;

  // One of the two text fields is in editing.
  bool IsEditing() const;
  void EditFindText();
  void EditReplaceText();
  void Close();
  void ShowOptionsMenu();

  TTextField* FindField() const { return mpFindField.Get(); }
  TTextField* ReplaceField() const { return mpReplaceField.Get(); }
  TButton* CloseButton() const { return mpCloseButton.Get(); }
  TButton* OptionsButton() const { return mpOptionsButton.Get(); }
  TButton* FindNextButton() const { return mpFindNextButton.Get(); }
  TButton* ReplaceNextButton() const { return mpReplaceNextButton.Get(); }
  TButton* ReplaceAllButton() const { return mpReplaceAllButton.Get(); }

  void OnResized() override;

 private:
  static bool OnFindFieldKey(void* panel, const TKeyboardKey& key, int32_t released, bool repeat);
  static bool OnReplaceFieldKey(void* panel, const TKeyboardKey& key, int32_t released,
                                bool repeat);
  bool HandleFieldKey(int32_t index, const TKeyboardKey& key, int32_t released);

  TPtr<TRowRack> mpRack;
  TPtr<TTextField> mpFindField;
  TPtr<TTextField> mpReplaceField;
  TPtr<TButton> mpCloseButton;
  TPtr<TButton> mpOptionsButton;
  TPtr<TButton> mpFindNextButton;
  TPtr<TButton> mpReplaceNextButton;
  TPtr<TButton> mpReplaceAllButton;
  TWeakPtr<TMultilineTextField> mpField;
};

}  // namespace velmora
