// The plug-in module with the tests' hooks: the product's entry and a few C
// functions the editor tests find with dlsym to install a message sink, read
// an instance and find its controls in the editor.

#include <mutex>
#include <string>

#include "devices/registry/meta/LfoDevice.h"
#include "document/undo/UndoChain.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/windows/Window.h"
#include "gui/views/MainFrameView.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PlexaSong.h"
#include "platform/ShellGuiTimer.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/plugin/PlexaPluginGui.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"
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

// The first LFO device of the instrument's first sample FX chain, or null.
TLfoDevice* FirstSampleFxLfo(TPlexaPluginDocument& document) {
  TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
  if (generator.DeviceChainCount() == 0) return nullptr;
  TSampleFilterDeviceChain& chain = *generator.SampleDeviceChain(0);
  for (int i = 0; i < chain.DeviceCount(); ++i) {
    if (auto* lfo = dynamic_cast<TLfoDevice*>(chain.Device(i))) return lfo;
  }
  return nullptr;
}

// An LFO device put into the instrument's first sample FX chain, and an
// envelope view with the draw tool over the editor showing the device's
// custom envelope, as its device view will; the rectangle of the view's
// graph in the editor's window: x, y, width, height.
int ShowLfoEnvelope(vst::TEffect* effect, int* rect) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  if (!shell) return 0;
  const TScopedInstanceContext context(shell->InstanceIndex());
  const TScopedGuiRole role;
  auto& document = *static_cast<TPlexaPluginDocument*>(shell->Document());
  TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
  if (generator.DeviceChainCount() == 0) generator.InsertDeviceChain(0);
  const TPtr<TLfoDevice> lfo(new TLfoDevice());
  generator.SampleDeviceChain(0)->AppendDevice(lfo.Get());
  auto* gui = static_cast<TPlexaPluginGui*>(shell->Gui());
  const TPtr<TEnvelopeView> view(new TEnvelopeView(false));
  // in the editor's empty page, below its tabs
  view->SetPosition(260, 140);
  view->SetSize(800, 300);
  gui->MainFrame().AddChild(view);
  view->SetRowMargin(4);
  view->SetEnvelope(lfo->mpCustomEnvelope.Get(), TString(u"Custom"));
  view->SetDrawToolEnabled(true);
  const TRect found = view->SelectedGraph()->AbsoluteRect();
  rect[0] = found.mX;
  rect[1] = found.mY;
  rect[2] = found.mWidth;
  rect[3] = found.mHeight;
  return 1;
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

// The points of the first sample FX LFO's custom envelope, -1 without one.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksLfoEnvelopePoints(
    velmora::vst::TEffect* effect) {
  return velmora::WithInstance(effect, [](TPlexaPluginDocument& document) {
    const velmora::TLfoDevice* lfo = velmora::FirstSampleFxLfo(document);
    return lfo ? lfo->mpCustomEnvelope->PointCount() : -1;
  });
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowLfoEnvelope(
    velmora::vst::TEffect* effect, int* rect) {
  return velmora::ShowLfoEnvelope(effect, rect);
}
