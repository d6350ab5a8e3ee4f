/*
 * Ties a shell to its document, engine and optional GUI by plain back pointers, which the
 * constructor sets and the destructor takes back. Edit gestures travel from the document through
 * its pointer to the shell's virtual methods, and go nowhere while no shell is attached. The
 * engine's defaults for input pairs and MIDI follow from whether the document is a synth.
 */
#include "plugin_shell/base/AudioPluginShell.h"

#include "gui/platform/windows/Window.h"
#include "gui/views/ViewWindow.h"

namespace velmora {

TAudioPluginShell::TAudioPluginShell(TDocument* document, TEngine* engine, TGui* gui)
    : TObserver(kThreadRoleGui), mpDocument(document), mpEngine(engine), mpGui(gui) {
  document->mpShell = this;
  engine->mpShell = this;
  if (gui) {
    gui->mpShell = this;
  }
}

TAudioPluginShell::~TAudioPluginShell() {
  // The parts may outlive the shell; they must not call it afterwards.
  if (mpDocument && mpDocument->mpShell == this) {
    // Cleared only while it still names this shell: a part since attached to another shell keeps
    // that one.
    mpDocument->mpShell = nullptr;
  }
  if (mpEngine && mpEngine->mpShell == this) {
    mpEngine->mpShell = nullptr;
  }
  if (mpGui && mpGui->mpShell == this) {
    mpGui->mpShell = nullptr;
  }
  mpGui = nullptr;
  mpEngine = nullptr;
  mpDocument = nullptr;
}

void TAudioPluginShell::TDocument::BeginParameterEdits() {
  if (mpShell) {
    mpShell->BeginParameterEdits();
  }
}

void TAudioPluginShell::TDocument::EndParameterEdits() {
  if (mpShell) {
    mpShell->EndParameterEdits();
  }
}

TAudioPluginShell::TEngine::TEngine(TDocument* document) : TAudioPlayer(44100, 256), mpDocument(document) {}

int32_t TAudioPluginShell::TEngine::NumInputPairs() { return mpDocument->IsSynth() ? 0 : 1; }

TString TAudioPluginShell::TEngine::InputPinName(int32_t pin) {
  return TString(u"Output ") + IntToString(pin / 2 + 1);
}

TString TAudioPluginShell::TEngine::OutputPinName(int32_t pin) {
  // Pins count in twos: 0 and 1 both give "Output 1", 2 and 3 give "Output 2".
  return TString(u"Output ") + IntToString(pin / 2 + 1);
}

bool TAudioPluginShell::TEngine::CanReceiveMidi() { return mpDocument->IsSynth(); }

TAudioPluginShell::TGui::TGui(TDocument* document) : mpDocument(document) {}

TPtr<TWindow> TAudioPluginShell::TGui::NewEditorWindow() {
  TPtr<TViewWindow> window(new TViewWindow(nullptr, kFrameWindowKind));
  window->SetDocumentRoot(mpDocument.Get());
  return window;
}

}  // namespace velmora
