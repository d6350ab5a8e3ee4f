#pragma once

#include "gui/views/TextField.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

// The window a field of the main window edits in: a frameless transient
// editor window placed exactly over the field, with a field of its own on
// the same value whose edit the source field mirrors. It closes when its
// field stops editing (Return, Escape, focus loss) and when the owner's
// main frame is clicked; the source field then commits what it mirrored.
// GUI role.
class TTextFieldWindow : public TViewWindow {
 public:
  TTextFieldWindow(TWindow* parent, TTextField* source);
  ~TTextFieldWindow() override;

  TTextField* Field() const { return mpField.Get(); }
  // Null once the source field dropped the edit.
  TTextField* SourceField() const { return mpSourceField.Get(); }
  // Starts the edit of the window's field.
  void BeginFieldEdit();

  void OnDestroy() override;

 private:
  friend class TTextField;

  void OnWindowFieldEditState();

  TPtr<TTextField> mpSourceField;
  TPtr<TTextField> mpField;
};

}  // namespace velmora
