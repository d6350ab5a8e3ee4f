#include "gui/views/TextFieldWindow.h"

#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/MainFrameView.h"

namespace velmora {

TTextFieldWindow::TTextFieldWindow(TWindow* parent, TTextField* source)
    : TViewWindow(parent, kFrameWindowKind), mpSourceField(source) {
  // A click in the owner's main frame closes it.
  SetTransient(true);
  // In the source's own style, so that the window looks like the field.
  mpField = new TTextField(*source->mValue.Get(), source->Background()->Style());
  mpField->mSourceField = source;
  mpField->SetFontRole(source->FontRole());
  mpField->SetAcceptsTextInput(source->AcceptsTextInput());
  mpField->SetNumeric(source->IsNumeric());
  mpField->SetUpperCase(source->IsUpperCase());
  mpField->SetLiveUpdate(source->IsLiveUpdate());
  mpField->SetNoKeyRepeat(source->NoKeyRepeat());
  mpField->SetTextDirection(source->TextDirection());
  mpField->SetSize(source->Width(), source->Height());
  mpField->SetEditStateCallback(
      TTextField::TEditStateCallback(this, &TTextFieldWindow::OnWindowFieldEditState));
  const TPtr<TMainFrameView> frame(new TMainFrameView());
  frame->AddChild(mpField);
  frame->SetSize(source->Width(), source->Height());
  SetMainFrameView(frame);
  SetHasSystemFrame(false);
  const TPoint origin = source->AbsoluteOrigin();
  const TPoint client = parent ? parent->ClientPosition() : TPoint{};
  SetClientRect(
      TRect{origin.mX + client.mX, origin.mY + client.mY, source->Width(), source->Height()});
  Show(false, true);
}

TTextFieldWindow::~TTextFieldWindow() = default;

void TTextFieldWindow::BeginFieldEdit() {
  if (const TPtr<TTextField> field = mpField) field->BeginEditing();
}

void TTextFieldWindow::OnWindowFieldEditState() {
  if (!mpField || mpField->IsEditing()) return;
  // Closed from inside its field's key handling: the window lives on until
  // the GUI role's next turn.
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    AddReference();
    const TPtr<TCommand> release(new TDecRefCommand(this));
    communicator->PostCommand(kThreadRoleGui, release.Get());
  }
  RequestClose();
}

void TTextFieldWindow::OnDestroy() {
  const TPtr<TTextFieldWindow> keep(this);
  // The source commits inside the gesture that closes the window.
  if (const TPtr<TTextField> source = mpSourceField) {
    mpSourceField.Reset();
    source->OnTextFieldWindowClosed();
  }
  TViewWindow::OnDestroy();
}

}  // namespace velmora
