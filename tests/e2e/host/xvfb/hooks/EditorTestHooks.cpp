// The plug-in module with the tests' hooks: the product's entry, a click
// hook installed when the module loads, and a few C functions the editor
// tests find with dlsym to install a message sink and read an instance.

#include <mutex>
#include <string>

#include "document/undo/UndoChain.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/windows/Window.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PlexaSong.h"
#include "platform/ShellGuiTimer.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/plugin/PlexaPluginGui.h"

namespace velmora {

namespace {

// A left click in the editor toggles the instrument's monophonic switch as
// one gesture.
void ToggleMonophonicOnClick(TPlexaPluginGui& gui, TWindow& window, const TPoint& /*position*/) {
  auto* document = static_cast<TPlexaPluginDocument*>(gui.Document());
  TObservableBaseType<bool>& mono = document->AttachedInstrument()->GlobalProperties().Monophonic();
  window.Gesture([&mono] { mono = !mono.Value(); });
}

const bool gClickHookInstalled = [] {
  SetPlexaEditorClickHook(&ToggleMonophonicOnClick);
  return true;
}();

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
