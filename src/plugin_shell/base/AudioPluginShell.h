#pragma once

#include <cstdint>
#include <span>

#include "audio_io/AudioPlayer.h"
#include "audio_io/midi/MidiMessages.h"
#include "document/nodes/DocumentRoot.h"
#include "document/observables/Observable.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

class TWindow;

// One host MIDI message of the current block: the message as the input
// router takes it, and where in the block it falls. No aggregate, so that
// a brace list of bytes can't fill the wrong field.
struct TPluginMidiEvent {
  TPluginMidiEvent() = default;
  TPluginMidiEvent(const TMidiMessageRecord& message, int32_t frameOffset)
      : mMessage(message), mFrameOffset(frameOffset) {}

  TMidiMessageRecord mMessage;
  int32_t mFrameOffset = 0;
};

// The plug-in-format-neutral half of an instance: a shell that the host
// talks to, driving a document, an engine and a GUI (which may be absent).
// A shell for a plug-in format derives from this; the plug-in derives its
// own document, engine and GUI from the three bases below. The shell keeps
// the three alive; their back pointers to it are plain and valid while it
// lives.
class TAudioPluginShell : public TObserver, public TGlobalStorageAware {
 public:
  class TDocument;
  class TEngine;
  class TGui;

  // Attaches itself to all three; `gui` may be null.
  TAudioPluginShell(TDocument* document, TEngine* engine, TGui* gui);
  // Releases the GUI, the engine and the document, in this order.
  ~TAudioPluginShell() override;

  TDocument* Document() const { return mpDocument.Get(); }
  TEngine* Engine() const { return mpEngine.Get(); }
  TGui* Gui() const { return mpGui.Get(); }

  virtual bool CanResizeEditor() { return false; }
  virtual bool ResizeEditor(int32_t width, int32_t height) { return false; }
  // An edit gesture of the user opens and closes (the document's undo steps).
  virtual void BeginParameterEdits() {}
  virtual void EndParameterEdits() {}

 private:
  TPtr<TDocument> mpDocument;
  TPtr<TEngine> mpEngine;
  TPtr<TGui> mpGui;
};

// What the shell asks of the plug-in's content: identity, programs,
// parameters and state chunks. Parameter values are normalised to 0..1.
class TAudioPluginShell::TDocument : public TDocumentRoot {
 public:
  TDocument() = default;

  TAudioPluginShell* Shell() const { return mpShell; }

  // Undo steps of the document are the user's edit gestures.
  void ManeuverBegun() override { BeginParameterEdits(); }
  void ManeuverEnded() override { EndParameterEdits(); }
  virtual void BeginParameterEdits();
  virtual void EndParameterEdits();

  virtual int32_t VersionWord() = 0;
  // The four-character identifier, first character in the high byte.
  virtual int32_t UniqueId() = 0;
  virtual bool IsSynth() = 0;

  virtual int32_t NumPrograms() = 0;
  virtual int32_t CurrentProgram() = 0;
  virtual void SetProgram(int32_t index) = 0;
  // Fires before and after the current program changes; may be null.
  virtual TObservable* CurrentProgramChangedObservable() = 0;
  virtual TString ProgramName(int32_t index) = 0;
  virtual void SetProgramName(int32_t index, const TString& name) = 0;
  // Fires when any program name changed; may be null.
  virtual TObservable* ProgramNamesChangedObservable() = 0;

  virtual int32_t NumParameters() = 0;
  virtual float GetParameter(int32_t index) = 0;
  virtual void SetParameter(int32_t index, float value) = 0;
  // Its changes are changes of the parameter.
  virtual TObservable* ParameterObservable(int32_t index) = 0;
  // Fires before and after the set of parameters is rebuilt; may be null.
  virtual TObservable* InstrumentChangedObservable() = 0;
  // Fires when parameter names or labels changed; may be null.
  virtual TObservable* ParameterInfoChangedObservable() = 0;
  // Fires after the user changed the state (an undo step, an undo or a
  // redo), in the GUI role; may be null.
  virtual TObservable* StateEditedObservable() { return nullptr; }
  virtual TString ParameterDisplay(int32_t index, float value) = 0;
  // False when the text does not parse.
  virtual bool ParameterFromText(int32_t index, const TString& text, float& value) = 0;
  // Name and unit label.
  virtual TPair<TString, TString> ParameterName(int32_t index) = 0;

  // The getters receive an empty array and size it. The setters read the
  // host's own bytes: a chunk of samples is not copied on its way in.
  virtual void GetBankChunk(TByteArray& chunk) = 0;
  virtual void SetBankChunk(std::span<const char> chunk) = 0;
  virtual void GetProgramChunk(TByteArray& chunk) = 0;
  virtual void SetProgramChunk(std::span<const char> chunk) = 0;

 private:
  friend class TAudioPluginShell;
  TAudioPluginShell* mpShell = nullptr;
};

// What the shell asks of the plug-in's sound: pins, latency, MIDI and the
// block rendering of TAudioPlayer (44100 Hz and 256 frames until told).
class TAudioPluginShell::TEngine : public TAudioPlayer {
 public:
  explicit TEngine(TDocument* document);

  TDocument* Document() const { return mpDocument.Get(); }
  TAudioPluginShell* Shell() const { return mpShell; }

  bool IsOutputPairActive(int32_t pair) override { return true; }

  // 0 for a synth, else 1.
  virtual int32_t NumInputPairs();
  virtual TString InputPinName(int32_t pin);
  virtual int32_t NumOutputPairs() { return 1; }
  virtual TString OutputPinName(int32_t pin);
  virtual int32_t Latency() { return 0; }
  virtual bool IsAudioDisabled() { return false; }
  virtual void Suspend() {}
  virtual void Resume() {}
  virtual bool CanReceiveMidi();
  // On the audio thread, before the block the events belong to.
  virtual void ProcessMidiEvents(const TList<TPluginMidiEvent>& events) {}

 private:
  friend class TAudioPluginShell;
  TPtr<TDocument> mpDocument;
  TAudioPluginShell* mpShell = nullptr;
};

// The plug-in's editor content. Its size is the editor rectangle.
class TAudioPluginShell::TGui : public TGuiObject {
 public:
  explicit TGui(TDocument* document);

  TDocument* Document() const { return mpDocument.Get(); }
  TAudioPluginShell* Shell() const { return mpShell; }

  virtual int32_t Width() = 0;
  virtual int32_t Height() = 0;
  // Whether the host should pass key strokes now.
  virtual bool WantsKeyboardInput() { return false; }
  // Fires when WantsKeyboardInput changes; null when it never does.
  virtual TObservable* WantsKeyboardInputObservable() { return nullptr; }
  // A new window for the editor to open: a view window of the editor
  // kind whose gestures are undo steps of the document.
  virtual TPtr<TWindow> NewEditorWindow();
  // The editor's window the GUI shows in while the editor is open (it
  // installs its main frame there), null when it closes. May throw
  // TReadableException: the editor stays closed.
  virtual void SetEditorWindow(TWindow* /*window*/) {}

  // Only while a shell is attached.
  bool CanResizeEditor() { return mpShell->CanResizeEditor(); }
  bool ResizeEditor(int32_t width, int32_t height) { return mpShell->ResizeEditor(width, height); }

 private:
  friend class TAudioPluginShell;
  TPtr<TDocument> mpDocument;
  TAudioPluginShell* mpShell = nullptr;
};

}  // namespace velmora
