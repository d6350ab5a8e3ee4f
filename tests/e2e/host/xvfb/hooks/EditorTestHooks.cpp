// The plug-in module with the tests' hooks: the product's entry and a few C
// functions the editor tests find with dlsym to install a message sink, read
// an instance and find its controls in the editor.

#include <mutex>
#include <string>

#include "document/undo/UndoChain.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/windows/Window.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PlexaSong.h"
#include "platform/ShellGuiTimer.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/plugin/PlexaPluginGui.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"
#include "gui/views/Button.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"

namespace velmora {

namespace {

// The messages the sink saw, one "kind: text" line each, for every instance.
std::mutex gShownLock;
std::string gShown;
std::string gShownCopy;

void RecordMessage(void* /*owner*/, const TString& text, TMessageKind kind) {
  const std::lock_guard<std::mutex> guard(gShownLock);
  gShown +=
      std::to_string(int(kind)) + ": " + std::string(text.CString(kStringEncodingUtf8)) + "\n";
}

int gSinkOwner = 0;

// Runs `read` in the instance's context and GUI role, as the dispatcher
// would; -1 without an instance.
template <typename TRead>
int WithInstance(vst::TEffect* effect, const TRead& read) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  if (!shell) {
    return -1;
  }
  const TScopedInstanceContext context(shell->InstanceIndex());
  const TScopedGuiRole role;
  return read(*static_cast<TPlexaPluginDocument*>(shell->Document()));
}

}  // namespace

}  // namespace velmora

using velmora::TPlexaPluginDocument;

// The instance's messages go to the sink instead of its status line.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksInstallSink(
    velmora::vst::TEffect* effect) {
  return velmora::WithInstance(effect, [](TPlexaPluginDocument&) {
    velmora::SetStatusViewMessagePresenter(&velmora::gSinkOwner, &velmora::RecordMessage);
    return 1;
  });
}

// The lines the sink saw since the last call; valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksTakeMessages() {
  const std::lock_guard<std::mutex> guard(velmora::gShownLock);
  velmora::gShownCopy.swap(velmora::gShown);
  velmora::gShown.clear();
  return velmora::gShownCopy.c_str();
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksMonophonic(
    velmora::vst::TEffect* effect) {
  return velmora::WithInstance(effect, [](TPlexaPluginDocument& document) {
    return document.AttachedInstrument()->GlobalProperties().Monophonic().Value() ? 1 : 0;
  });
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksUndoSteps(
    velmora::vst::TEffect* effect) {
  return velmora::WithInstance(
      effect, [](TPlexaPluginDocument& document) { return document.Song()->UndoChain()->Count(); });
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksCurrentClipboard(
    velmora::vst::TEffect* effect) {
  return velmora::WithInstance(
      effect, [](TPlexaPluginDocument&) { return velmora::TClipboard::CurrentClipboard(); });
}

// The rectangle of the bar's "Mono" (which 0) or "Editor" (1) switch in the
// editor's window: x, y, width, height.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksSwitchRect(
    velmora::vst::TEffect* effect, int which, int* rect) {
  velmora::TVstPluginShell* shell = velmora::TVstPluginShell::FromEffect(effect);
  if (!shell) return 0;
  const velmora::TScopedInstanceContext context(shell->InstanceIndex());
  const velmora::TScopedGuiRole role;
  auto* gui = static_cast<velmora::TPlexaPluginGui*>(shell->Gui());
  velmora::TPlexaGlobalPropertiesView& bar = gui->EditorFrame().GlobalProperties();
  const velmora::TRect found =
      (which == 0 ? bar.MonoToggle() : bar.EditorToggle()).AbsoluteRect();
  rect[0] = found.mX;
  rect[1] = found.mY;
  rect[2] = found.mWidth;
  rect[3] = found.mHeight;
  return 1;
}

// The glide box's text, "Off" while disabled; valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksGlideText(
    velmora::vst::TEffect* effect) {
  static std::string sText;
  velmora::TVstPluginShell* shell = velmora::TVstPluginShell::FromEffect(effect);
  if (!shell) return "";
  const velmora::TScopedInstanceContext context(shell->InstanceIndex());
  const velmora::TScopedGuiRole role;
  auto* gui = static_cast<velmora::TPlexaPluginGui*>(shell->Gui());
  velmora::TValueBox<int>& glide = gui->EditorFrame().GlobalProperties().GlideBox();
  sText = std::string(glide.Text().CString(velmora::kStringEncodingUtf8));
  if (!glide.IsEnabled()) sText += " (disabled)";
  return sText.c_str();
}

namespace velmora {

namespace {

TSampleSplitMapView* KeyzoneMap(vst::TEffect* effect) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  auto* gui = shell ? static_cast<TPlexaPluginGui*>(shell->Gui()) : nullptr;
  return gui ? &gui->EditorFrame().SampleGeneratorPlace().SampleSplitMapView() : nullptr;
}

void WriteRect(const TRect& found, int* rect) {
  rect[0] = found.mX;
  rect[1] = found.mY;
  rect[2] = found.mWidth;
  rect[3] = found.mHeight;
}

}  // namespace

}  // namespace velmora

// A new sample whose keyzone spans the notes; no undo step. Its index.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksAddKeyzone(
    velmora::vst::TEffect* effect, int noteStart, int noteEnd) {
  return velmora::WithInstance(effect, [&](TPlexaPluginDocument& document) {
    velmora::TInstrumentSampleGenerator& samples = document.AttachedInstrument()->SampleGenerator();
    const int index = samples.SampleCount();
    velmora::TSample* sample = samples.InsertSample(index, false, false, 0);
    sample->Mapping().SetNoteRange(velmora::TRange<int>{noteStart, noteEnd});
    document.Song()->ClearUndoHistory();
    return index;
  });
}

// The keyzone's last note, -1 without that sample.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksKeyzoneEnd(
    velmora::vst::TEffect* effect, int index) {
  return velmora::WithInstance(effect, [&](TPlexaPluginDocument& document) {
    velmora::TInstrumentSampleGenerator& samples = document.AttachedInstrument()->SampleGenerator();
    return index >= 0 && index < samples.SampleCount() ? samples.Sample(index)->Mapping().NoteEnd().Value()
                                                       : -1;
  });
}

// The name of the step Undo takes; valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksUndoName(
    velmora::vst::TEffect* effect) {
  static std::string sName;
  sName.clear();
  velmora::WithInstance(effect, [](TPlexaPluginDocument& document) {
    sName = document.Song()->UndoChain()->UndoName().CString(velmora::kStringEncodingUtf8);
    return 1;
  });
  return sName.c_str();
}

// In the editor's window: the frame's tab (which 0 to 4), or with which
// 10 + i the box of sample i's keyzone, or with 100 + n the note n's left
// edge in the keyzone map (width and height 0).
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksKeyzonesRect(
    velmora::vst::TEffect* effect, int which, int* rect) {
  velmora::TVstPluginShell* shell = velmora::TVstPluginShell::FromEffect(effect);
  if (!shell) return 0;
  const velmora::TScopedInstanceContext context(shell->InstanceIndex());
  const velmora::TScopedGuiRole role;
  auto* gui = static_cast<velmora::TPlexaPluginGui*>(shell->Gui());
  velmora::TSampleSplitMapView* map = velmora::KeyzoneMap(effect);
  if (!gui || !map) return 0;
  velmora::TSampleSplitMapContainerView& zones = map->Container();
  if (which >= 0 && which < 5) {
    velmora::WriteRect(gui->EditorFrame().TabField().ButtonAt(which)->AbsoluteRect(), rect);
  } else if (which >= 100) {
    velmora::WriteRect(velmora::TRect{zones.XOfNote(which - 100), zones.AbsoluteRect().mY, 0, 0}, rect);
  } else {
    auto* document = static_cast<TPlexaPluginDocument*>(shell->Document());
    velmora::TInstrumentSampleGenerator& samples = document->AttachedInstrument()->SampleGenerator();
    const int index = which - 10;
    if (index < 0 || index >= samples.SampleCount()) return 0;
    auto* view = zones.ViewOf(&samples.Sample(index)->Mapping());
    if (!view) return 0;
    velmora::WriteRect(view->AbsoluteRect(), rect);
  }
  return 1;
}
