// The plug-in module with the tests' hooks: the product's entry and a few C
// functions the editor tests find with dlsym to install a message sink, read
// an instance and find its controls in the editor.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/ExciterDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/registry/meta/LfoDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "document/undo/UndoChain.h"
#include "editors/browser/DirectoryListView.h"
#include "editors/browser/FileListView.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceListView.h"
#include "editors/device_editors/CompatibilityEffectEditors.h"
#include "editors/device_editors/CompatibilityFilterEditors.h"
#include "editors/device_editors/ExciterDeviceEditors.h"
#include "editors/device_editors/KovvelDeviceEditors.h"
#include "editors/device_editors/FormulaDeviceEditors.h"
#include "editors/device_editors/FilterDeviceEditors.h"
#include "editors/device_editors/LfoDeviceEditors.h"
#include "editors/device_editors/MetaDeviceEditors.h"
#include "editors/device_editors/ModulationDeviceEditors.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/envelopes_presets/presets/PresetChooserDialog.h"
#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/effects/SampleEffectsMixerDeviceChainView.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/instrument/effects/SampleEffectsView.h"
#include "editors/instrument/keyzones/SampleSplitMapContainerView.h"
#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "editors/instrument/macros/InstrumentMacroKnobView.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "editors/plugin_views/PlexaDiskBrowserSplitterView.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "editors/plugin_views/PlexaEmbeddedEnvelopeEditorView.h"
#include "editors/plugin_views/PlexaPhraseGeneratorView.h"
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"
#include "editors/plugin_views/PlexaInstrumentChooser.h"
#include "editors/plugin_views/PlexaStatusView.h"
#include "files/FileHandler.h"
#include "editors/plugin_views/SampleMixerDeviceViews.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/application/Clipboard.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/Timers.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/platform/x11/MessageLoop.h"
#include "gui/skins/Skin.h"
#include "gui/views/Button.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextView.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/PopupListView.h"
#include "gui/views/ViewWindow.h"
#include "gui/widgets/RotaryEncoder.h"
#include "gui/widgets/ScriptMultiLineTextField.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/devices/presets/PresetFileCache.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PlexaSong.h"
#include "platform/ShellGuiTimer.h"
#include "platform/x11/X11Display.h"
#include "plugin_shell/VstPluginShell.h"
#include "plugin_shell/framework/FrameLoop.h"
#include "plugin_shell/plugin/PlexaKeyboardSeams.h"
#include "plugin_shell/plugin/PlexaPluginDocument.h"
#include "plugin_shell/plugin/PlexaPluginGui.h"
#include "plugin_shell/plugin/PlexaPrefs.h"

// last: its macros would clash with the names above
#include <X11/Xlib.h>

namespace velmora {

namespace {

// A found rectangle as x, y, width, height.
void WriteRect(const TRect& found, int* rect) {
  rect[0] = found.mX;
  rect[1] = found.mY;
  rect[2] = found.mWidth;
  rect[3] = found.mHeight;
}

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

// Hands over what `lines` gathered and starts it again; the text stays
// valid in `copy` until the next call.
const char* TakeLines(std::string& lines, std::string& copy) {
  const std::lock_guard<std::mutex> guard(gShownLock);
  copy.swap(lines);
  lines.clear();
  return copy.c_str();
}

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

// Runs `use` with the instance's document and editor in its context and
// GUI role; 0 without an instance or an editor.
template <typename TUse>
int WithGui(vst::TEffect* effect, const TUse& use) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  if (!shell) return 0;
  const TScopedInstanceContext context(shell->InstanceIndex());
  const TScopedGuiRole role;
  auto* gui = static_cast<TPlexaPluginGui*>(shell->Gui());
  return gui ? use(*static_cast<TPlexaPluginDocument*>(shell->Document()), *gui) : 0;
}

// The first device of the kind in the instrument's first sample FX chain,
// or null.
template <typename TDevice>
TDevice* FirstSampleFx(TPlexaPluginDocument& document) {
  TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
  if (generator.DeviceChainCount() == 0) return nullptr;
  TSampleFilterDeviceChain& chain = *generator.SampleDeviceChain(0);
  for (int i = 0; i < chain.DeviceCount(); ++i) {
    if (auto* device = dynamic_cast<TDevice*>(chain.Device(i))) return device;
  }
  return nullptr;
}

// The first view of the kind below the view that matches, depth first, or
// null.
template <typename TFound, typename TMatch>
TFound* FirstViewBelow(TView& view, const TMatch& matches) {
  if (auto* found = dynamic_cast<TFound*>(&view); found && matches(*found)) return found;
  for (const TPtr<TView>& child : view.Children())
    if (TFound* found = FirstViewBelow<TFound>(*child, matches)) return found;
  return nullptr;
}
template <typename TFound>
TFound* FirstViewBelow(TView& view) {
  return FirstViewBelow<TFound>(view, [](const TFound&) { return true; });
}

// A chain view of the chain over the editor, 1280 wide at the height `top`.
TFilterDeviceChainView& ShowChainView(TPlexaPluginGui& gui, TSampleFilterDeviceChain* chain,
                                      int top, int height) {
  const TPtr<TFilterDeviceChainView> view(new TFilterDeviceChainView(chain));
  view->SetPosition(20, top);
  view->SetSize(1280, height);
  gui.MainFrame().AddChild(view);
  return *view;
}

// The sine in `wav` as a new sample at note 69 playing through the
// instrument's first sample FX chain, which gets a Chorus 2 and an
// Exciter, and a chain view of that chain over the editor's empty page;
// no undo step. Writes, in the editor's window, the Exciter's "Low" handle
// (x, y) and the chorus' LFO meter (x, y, width, height).
// The sine in `wav` as a new sample at note 69 playing through the
// instrument's first sample FX chain with the devices appended, and a chain
// view of that chain over the editor at the height `top`; no undo step.
TFilterDeviceChainView& ShowSampleChain(TPlexaPluginDocument& document, TPlexaPluginGui& gui,
                                        const char* wav, int top,
                                        std::initializer_list<TFilterDevice*> devices) {
  TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
  if (generator.DeviceChainCount() == 0) generator.InsertDeviceChain(0);
  TSampleFilterDeviceChain* chain = generator.SampleDeviceChain(0);
  TSample& sample = *generator.InsertSample(0, false, false, 0);
  sample.LoadFromFile(TString().FromMultiByte(wav), true);
  sample.Mapping().BaseNote() = 69;
  sample.DeviceChainIndex() = 0;
  for (TFilterDevice* device : devices) chain->AppendDevice(device);
  document.Song()->ClearUndoHistory();
  return ShowChainView(gui, chain, top, 170);
}

int ShowEffectChain(vst::TEffect* effect, const char* wav, int* points) {
  return WithGui(effect, [&](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    TFilterDeviceChainView& view =
        ShowSampleChain(document, gui, wav, 140,
                        {TPtr<TChorus2Device>(new TChorus2Device()).Get(),
                         TPtr<TExciterDevice>(new TExciterDevice()).Get()});
    auto* exciter = FirstViewBelow<TExciterDeviceView>(view);
    auto* chorus = FirstViewBelow<TChorus2DeviceView>(view);
    if (!exciter || !chorus) return 0;
    const TPoint handle = exciter->ResponseView().HandlePosition(0);
    points[0] = handle.mX;
    points[1] = handle.mY;
    WriteRect(chorus->LfoMeter().AbsoluteRect(), points + 2);
    return 1;
  });
}

// The sample FX Exciter's "Low" in millionths (what 0) and, in an open
// editor, its "Low" handle's x in the editor's window (1); -1 without.
int EffectChainState(vst::TEffect* effect, int what) {
  if (what == 1) {
    const int x = WithGui(effect, [](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
      auto* view = FirstViewBelow<TExciterDeviceView>(gui.MainFrame());
      return view ? view->ResponseView().HandlePosition(0).mX : -1;
    });
    return x ? x : -1;
  }
  return WithInstance(effect, [](TPlexaPluginDocument& document) {
    const TExciterDevice* exciter = FirstSampleFx<TExciterDevice>(document);
    return exciter ? int(std::lround(exciter->mpLowFrequency->Value() * 1e6f)) : -1;
  });
}

// The Digital Filter's shown editor (the Effects page's hidden chain view
// may hold one too), or null.
TDigitalFilterDeviceView* ShownDigitalFilter(TPlexaPluginGui& gui) {
  return FirstViewBelow<TDigitalFilterDeviceView>(
      gui.MainFrame(), [](const TDigitalFilterDeviceView& view) { return view.IsShownInTree(); });
}

// The editor's model chooser: the body's chooser of five entries.
TPopUpMenu* ModelChooser(TDigitalFilterDeviceView& view) {
  return FirstViewBelow<TPopUpMenu>(
      *view.BodyView(), [](const TPopUpMenu& menu) { return menu.Names().Count() == 5; });
}

// With `wav`: the sine in it as a new sample at note 69 playing through a
// Digital Filter with its cutoff at `hertz`, the instrument's first sample
// FX chain, with a chain view of it over the editor; without: a chain view
// of the instance's first sample FX chain as it stands. 1 once the filter's
// editor shows in it.
int ShowDigitalFilter(vst::TEffect* effect, const char* wav, int hertz) {
  return WithGui(effect, [&](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    if (wav) {
      const TPtr<TDigitalFilterDevice> filter(new TDigitalFilterDevice());
      // The cutoff's value for the frequency, by halving on its curve.
      float low = 0.0f;
      float high = 1.0f;
      for (int step = 0; step < 40; ++step) {
        const float middle = (low + high) / 2.0f;
        (DigitalFilterDesign(0.0f, middle, 0.0f, 0.0f, 44100.0).mCutoff < hertz ? low : high) =
            middle;
      }
      filter->mpCutoff->SetValue(low);
      ShowSampleChain(document, gui, wav, 140, {filter.Get()});
    } else {
      TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
      if (generator.DeviceChainCount() == 0) return 0;
      const TPtr<TFilterDeviceChainView> view(
          new TFilterDeviceChainView(generator.SampleDeviceChain(0)));
      view->SetPosition(20, 140);
      view->SetSize(1280, 170);
      gui.MainFrame().AddChild(view);
    }
    return ShownDigitalFilter(gui) ? 1 : 0;
  });
}

// The sample FX Digital Filter's model (what 0), type x 10 (1) and cutoff
// x 1000 (7); in the
// shown editor whether "Q" shows (2), the model chooser's entry (3), the
// pressed type button (4), whether the model list is open (5) and whether
// its chain view shows the sample mixer's front and post views (6); -1
// without the filter or its editor.
int DigitalFilterState(vst::TEffect* effect, int what) {
  if (what < 2 || what == 7) {
    return WithInstance(effect, [what](TPlexaPluginDocument& document) {
      const TDigitalFilterDevice* filter = FirstSampleFx<TDigitalFilterDevice>(document);
      if (!filter) return -1;
      if (what == 7) return int(std::lround(filter->mpCutoff->Value() * 1000));
      return what == 0 ? filter->mModel.Value() : int(std::lround(filter->mpType->Value() * 10));
    });
  }
  return WithGui(effect, [what](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    TDigitalFilterDeviceView* view = ShownDigitalFilter(gui);
    TPopUpMenu* models = view ? ModelChooser(*view) : nullptr;
    if (!models) return -1;
    if (what == 2) return view->QSlider().IsVisible() ? 1 : 0;
    if (what == 3) return models->SelectedIndex();
    if (what == 5) return models->IsPopupOpen() ? 1 : 0;
    if (what == 6) {
      const auto shown = [](const TView& found) { return found.IsShownInTree(); };
      TView& content = *view->Parent();
      return FirstViewBelow<TSampleMixerDeviceView>(content, shown) &&
                     FirstViewBelow<TSampleMixerPostDeviceView>(content, shown)
                 ? 1
                 : 0;
    }
    const TButtonField& types = view->TypeButtons();
    int pressed = -1;
    for (int32_t i = 0; i < types.ButtonCount(); ++i)
      if (types.ButtonAt(i)->RestState() == TSkin::kButtonLookDown) pressed = i;
    return pressed;
  });
}

// In the editor's window: the shown Digital Filter's model chooser (what
// 0), its type button i (10 + i), row i of the open model list (20 + i)
// and its cutoff slider's bar (30), as x, y, width, height; 1 when found.
int DigitalFilterRect(vst::TEffect* effect, int what, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    TDigitalFilterDeviceView* view = ShownDigitalFilter(gui);
    TPopUpMenu* models = view ? ModelChooser(*view) : nullptr;
    if (!models) return 0;
    if (what == 0) {
      WriteRect(models->AbsoluteRect(), rect);
    } else if (what == 30) {
      WriteRect(view->CutoffSlider().Slider().AbsoluteRect(), rect);
    } else if (what >= 10 && what < 10 + view->TypeButtons().ButtonCount()) {
      WriteRect(view->TypeButtons().ButtonAt(what - 10)->AbsoluteRect(), rect);
    } else if (what >= 20 && models->IsPopupOpen() && gui.EditorWindow()) {
      constexpr int32_t kRow = TPopupMainFrameView::kRowHeight;
      const TPoint list = models->PopupWindow()->ClientPosition();
      const TPoint editor = gui.EditorWindow()->ClientPosition();
      const TRect row{list.mX - editor.mX, list.mY - editor.mY + (what - 20) * kRow,
                      models->PopupWindow()->ClientSize().mWidth, kRow};
      WriteRect(row, rect);
    } else {
      return 0;
    }
    return 1;
  });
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
  WriteRect(view->SelectedGraph()->AbsoluteRect(), rect);
  return 1;
}

// The focus root's part of the editor: "samples", "pane", "phrases",
// "envelope", "folders", "files", "browser", or "other".
const char* FocusRootName(TPlexaPluginGui& gui, const TFocusRootView* root) {
  TPlexaEditorFrameView& editor = gui.EditorFrame();
  TPlexaPhraseGeneratorView& phrases = editor.PhraseGenerator();
  const struct {
    const TFocusRootView* mpRoot;
    const char* mpName;
  } parts[] = {
      {&editor.SampleNavigator().SampleList(), "samples"},
      {editor.SampleGeneratorPlace().ActivePaneView(), "pane"},
      {&phrases.PhraseEditor(), "phrases"},
      {&phrases.PhraseGrid(), "phrases"},
      {&phrases.KeymapView(), "phrases"},
      {editor.EmbeddedEnvelopeEditor().ContentEnvelopeView(), "envelope"},
      {gui.DiskBrowser().DirectoryListView(), "folders"},
      {gui.DiskBrowser().FileListView(), "files"},
      {&gui.DiskBrowser(), "browser"},
  };
  for (const auto& part : parts) {
    if (part.mpRoot == root) return part.mpName;
  }
  return "other";
}

// The window's shown focus roots in tab order, then "|" and the place of
// the one that holds the keys among them (-1 for none), e.g.
// "samples pane files|1".
std::string FocusCycle(TPlexaPluginGui& gui) {
  TMainFrameView& frame = gui.MainFrame();
  TList<TFocusRootView*> order;
  frame.TabOrder(order);
  std::string text;
  int focused = -1;
  int shown = 0;
  for (TFocusRootView* root : order) {
    if (!root->IsShownInTree()) continue;
    if (root == frame.FocusedView()) focused = shown;
    if (shown++ > 0) text += " ";
    text += FocusRootName(gui, root);
  }
  return text + "|" + std::to_string(focused);
}

// An LFO with the waveform "Custom" put into the instrument's first sample
// FX chain; no undo step.
int AddCustomLfo(vst::TEffect* effect) {
  return WithInstance(effect, [](TPlexaPluginDocument& document) {
    TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
    if (generator.DeviceChainCount() == 0) generator.InsertDeviceChain(0);
    const TPtr<TLfoDevice> lfo(new TLfoDevice());
    generator.SampleDeviceChain(0)->AppendDevice(lfo.Get());
    lfo->mpType->GuiValueObservable().SetValue(float(TLfoDevice::kCustom));
    document.Song()->ClearUndoHistory();
    return 1;
  });
}

// The first shown LFO view of the editor's window (the Effects page may
// hold a hidden one of the same chain), or null.
TLfoDeviceView* ShownLfoView(TPlexaPluginGui& gui) {
  return FirstViewBelow<TLfoDeviceView>(
      gui.MainFrame(), [](const TLfoDeviceView& view) { return view.IsShownInTree(); });
}

// The shown "Ext. Editor" switch of the first shown LFO editor in the
// editor's window: x, y, width, height; 0 when there is none.
int LfoExtEditorRect(vst::TEffect* effect, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    TLfoDeviceView* view = ShownLfoView(gui);
    TButton* button = view ? FirstViewBelow<TButton>(*view, [](const TButton& below) {
      return below.IsShownInTree() && below.Caption() == TString(u"Ext. Editor");
    }) : nullptr;
    if (!button) return 0;
    WriteRect(button->AbsoluteRect(), rect);
    return 1;
  });
}

// 1 while the editor's envelope panel shows the first sample FX LFO's
// envelope, 0 otherwise.
int LfoPanelShown(vst::TEffect* effect) {
  return WithGui(effect, [](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    const TLfoDevice* lfo = FirstSampleFx<TLfoDevice>(document);
    TPlexaEditorFrameView& editor = gui.EditorFrame();
    const TEnvelopeView* content = editor.EmbeddedEnvelopeEditor().ContentEnvelopeView();
    return lfo && editor.IsEmbeddedEnvelopeEditorVisible() && content &&
                   content->SelectedEnvelope() == lfo->mpCustomEnvelope.Get()
               ? 1
               : 0;
  });
}

// In the editor's shown envelope panel, its toolbar's draw switch (what 0)
// or its envelope's graph (1): x, y, width, height; 0 when not shown.
int EnvelopePanelRect(vst::TEffect* effect, int what, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    TPlexaEditorFrameView& editor = gui.EditorFrame();
    TEmbeddedEnvelopeEditorView& panel = editor.EmbeddedEnvelopeEditor();
    if (!editor.IsEmbeddedEnvelopeEditorVisible() || !panel.ContentEnvelopeView()) return 0;
    const TString drawTip(u"Enable to draw envelope points. Hold down Shift to select in draw mode.");
    const TView* found =
        what == 0 ? FirstViewBelow<TView>(panel, [&](const TView& view) {
          return view.ToolTipText() == drawTip;
        })
        : what == 1 ? panel.ContentEnvelopeView()->SelectedGraph()
                    : nullptr;
    if (!found || !found->IsShownInTree()) return 0;
    WriteRect(found->AbsoluteRect(), rect);
    return 1;
  });
}

// The sine in `wav` playing through an LFO and a Gainer in the instrument's
// first sample FX chain, the LFO driving the Gainer's "Gain" at two lines a
// cycle, shown by a chain view over the editor's lower part, which the
// envelope panel leaves free; no undo step.
int ShowLfoGainerChain(vst::TEffect* effect, const char* wav) {
  return WithGui(effect, [&](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    const TPtr<TLfoDevice> lfo(new TLfoDevice());
    const TPtr<TGainerDevice> gainer(new TGainerDevice());
    float frequency = 0.0f;
    if (!TLfoDeviceTpcConverter().FromString(frequency, TString(u"2"), lfo->mpFrequency->Range())) {
      return 0;
    }
    lfo->mpFrequency->SetValue(frequency);
    ShowSampleChain(document, gui, wav, 548, {lfo.Get(), gainer.Get()});
    lfo->Link(0).SetDestination(gainer->mpVolume.Get());
    document.Song()->ClearUndoHistory();
    return lfo->Link(0).DestinationParameter() == gainer->mpVolume.Get() ? 1 : 0;
  });
}

// In the first shown LFO view of the editor's window, the waveform button
// `what` (0 .. 4), preset slot `what` - 10 (11 .. 16) or the envelope's
// graph (20): x, y, width, height; 0 when it is not shown.
int LfoViewRect(vst::TEffect* effect, int what, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    TLfoDeviceView* view = ShownLfoView(gui);
    if (!view) return 0;
    const TView* found = nullptr;
    if (what >= 0 && what <= 4) {
      auto* waves = FirstViewBelow<TFilterDeviceSwitchButtonField>(
          *view, [](const TFilterDeviceSwitchButtonField& field) {
            return field.ButtonCount() == TLfoDevice::kCustom + 1;
          });
      found = waves ? waves->ButtonAt(what) : nullptr;
    } else if (what >= 11 && what <= 10 + TLfoDeviceView::kPresetSlots) {
      found = view->PresetButtons(what <= 13 ? 0 : 1).ButtonAt((what - 11) % 3);
    } else if (what == 20) {
      found = view->EnvelopeView().SelectedGraph();
    }
    if (!found || !found->IsShownInTree()) return 0;
    WriteRect(found->AbsoluteRect(), rect);
    return 1;
  });
}

// Of the first sample FX LFO: its waveform (what 0), its shown phase in
// whole degrees (1); the Gainer's "Gain" in thousandths (2); -1 without.
int LfoState(vst::TEffect* effect, int what) {
  return WithInstance(effect, [&](TPlexaPluginDocument& document) {
    const TLfoDevice* lfo = FirstSampleFx<TLfoDevice>(document);
    const TGainerDevice* gainer = FirstSampleFx<TGainerDevice>(document);
    if (!lfo) return -1;
    switch (what) {
      case 0: return int(std::lround(lfo->mpType->Value()));
      case 1: return int(lfo->DisplayedPhase());
      case 2: return gainer ? int(std::lround(gainer->mpVolume->Value() * 1000.0f)) : -1;
      default: return -1;
    }
  });
}

// The first sample FX LFO's custom envelope as "time:percent" points, e.g.
// "0:0 63:100"; empty without one.
std::string gLfoEnvelopeText;

const char* LfoEnvelopeText(vst::TEffect* effect) {
  gLfoEnvelopeText.clear();
  WithInstance(effect, [](TPlexaPluginDocument& document) {
    const TLfoDevice* lfo = FirstSampleFx<TLfoDevice>(document);
    if (!lfo) return 0;
    const TEnvelope& envelope = *lfo->mpCustomEnvelope;
    for (int i = 0; i < envelope.PointCount(); ++i) {
      const TEnvelopePoint point = envelope.Point(i);
      if (i > 0) gLfoEnvelopeText += " ";
      gLfoEnvelopeText +=
          std::to_string(point.mTime) + ":" + std::to_string(std::lround(point.mValue * 100.0f));
    }
    return 1;
  });
  return gLfoEnvelopeText.c_str();
}

// The bitmaps of the first shown LFO view's six preset slots, a space
// between.
std::string gLfoPresetIcons;

const char* LfoPresetIcons(vst::TEffect* effect) {
  gLfoPresetIcons.clear();
  WithGui(effect, [](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    TLfoDeviceView* view = ShownLfoView(gui);
    if (!view) return 0;
    for (const TString& path : view->PresetBitmapPaths()) {
      if (!gLfoPresetIcons.empty()) gLfoPresetIcons += " ";
      gLfoPresetIcons += path.CString(kStringEncodingUtf8);
    }
    return 1;
  });
  return gLfoPresetIcons.c_str();
}

// The sine in `wav` playing through a Kovvel holding a Gainer in the
// instrument's first sample FX chain, shown by a chain view over the
// editor; no undo step.
int ShowKovvelGainerChain(vst::TEffect* effect, const char* wav) {
  return WithGui(effect, [&](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    const TPtr<TKovvelDevice> kovvel(new TKovvelDevice());
    const TPtr<TGainerDevice> gainer(new TGainerDevice());
    kovvel->InnerChain().AppendDevice(gainer.Get());
    TFilterDeviceChainView& view = ShowSampleChain(document, gui, wav, 140, {kovvel.Get()});
    return FirstViewBelow<TKovvelDeviceView>(view) ? 1 : 0;
  });
}

// The Gainer inside the first sample FX Kovvel, or null.
TGainerDevice* KovvelGainer(TPlexaPluginDocument& document) {
  TKovvelDevice* kovvel = FirstSampleFx<TKovvelDevice>(document);
  if (!kovvel) return nullptr;
  for (int i = 0; i < kovvel->InnerChain().DeviceCount(); ++i) {
    if (auto* gainer = dynamic_cast<TGainerDevice*>(kovvel->InnerChain().Device(i))) return gainer;
  }
  return nullptr;
}

// In the shown Kovvel view, Macro 1's map button (what 0), the mapping
// frame over the inner Gainer's "Gain" (1) or Macro 1's knob (2): x, y,
// width, height; 0 when it is not shown.
int KovvelRect(vst::TEffect* effect, int what, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    // The effects page may hold a hidden view of the same chain.
    auto* view = FirstViewBelow<TKovvelDeviceView>(
        gui.MainFrame(), [](const TKovvelDeviceView& shown) { return shown.IsShownInTree(); });
    const TGainerDevice* gainer = KovvelGainer(document);
    if (!view || !gainer || view->KnobCount() == 0) return 0;
    const TView* found = nullptr;
    if (what == 0) {
      found = &view->Knob(0).MapButton();
    } else if (what == 1) {
      found = FirstViewBelow<TMidiMappingFrame>(
          view->InnerChainView(), [&](const TMidiMappingFrame& frame) {
            return frame.Parameter() == gainer->mpVolume.Get();
          });
    } else if (what == 2) {
      found = &view->Knob(0).Rotary();
    }
    if (!found || !found->IsShownInTree()) return 0;
    WriteRect(found->AbsoluteRect(), rect);
    return 1;
  });
}

// Of the first sample FX Kovvel: Macro 1's mapping count (what 0), its
// value in thousandths (1), the inner Gainer's "Gain" in thousandths (2),
// the macro being mapped (3); -1 without.
int KovvelState(vst::TEffect* effect, int what) {
  return WithInstance(effect, [&](TPlexaPluginDocument& document) {
    const TKovvelDevice* kovvel = FirstSampleFx<TKovvelDevice>(document);
    const TGainerDevice* gainer = KovvelGainer(document);
    if (!kovvel || !gainer) return -1;
    switch (what) {
      case 0: return int(kovvel->Macro(0).MappingCount());
      case 1: return int(std::lround(kovvel->Macro(0).Value() * 1000.0f));
      case 2: return int(std::lround(gainer->mpVolume->Value() * 1000.0f));
      case 3: return int(kovvel->mSelectedMacro.Value());
      default: return -1;
    }
  });
}

// Empties the instance's six LFO presets, which its close saves for the
// instances after it.
int ClearLfoPresets(vst::TEffect* effect) {
  return WithInstance(effect, [](TPlexaPluginDocument&) {
    TVelmoraTrackDspsPrefs* prefs = TVelmoraTrackDspsPrefs::Instance();
    if (!prefs) return 0;
    TDocumentList<TEnvelope>& slots = prefs->LfoDeviceEnvelopePresets();
    for (int i = 0; i < slots.NodeCount(); ++i) slots.At(i)->DeleteAllPoints();
    return 1;
  });
}

// The older devices' editors of the instrument's first sample FX chain as
// a loaded file left it: a chain view over the editor's lower part; 1 when
// it shows a Filter 2, a Distortion and a formula editor.
int ShowOlderChain(vst::TEffect* effect) {
  return WithGui(effect, [](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
    if (generator.DeviceChainCount() == 0) return 0;
    TFilterDeviceChainView& view = ShowChainView(gui, generator.SampleDeviceChain(0), 400, 300);
    return FirstViewBelow<TFilter2DeviceView>(view) && FirstViewBelow<TDistortionDeviceView>(view) &&
                   FirstViewBelow<TFormulaMetaDeviceView>(view)
               ? 1
               : 0;
  });
}

std::string Utf8Of(const TString& text) { return text.CString(kStringEncodingUtf8); }

// The first shown view of the kind below the editor's frame (the Effects
// page may hold a hidden one of the same chain), or null.
template <typename TFound>
TFound* FirstShownView(TPlexaPluginGui& gui) {
  return FirstViewBelow<TFound>(gui.MainFrame(),
                                [](const TFound& view) { return view.IsShownInTree(); });
}

// The caption of the field's pressed button, "-" for none.
std::string PressedCaption(const TButtonField& field) {
  for (int32_t i = 0; i < field.ButtonCount(); ++i) {
    if (field.ButtonAt(i)->RestState() == TSkin::kButtonLookDown)
      return Utf8Of(field.ButtonAt(i)->Caption());
  }
  return "-";
}

// What the older editors show, "|" between the parts: Filter 2's category
// and pressed type (which 0); the Distortion's pressed type, slider labels
// and mode caption (1); the formula editor's shown switch, formula lines
// ("/" between), input A's slider label and status (2). The formula
// device's own formula and error text (3), with no editor. "editing"
// while the formula field has the keyboard focus (4). Empty when missing.
std::string OlderChainText(vst::TEffect* effect, int which) {
  std::string text;
  if (which == 3) {
    WithInstance(effect, [&](TPlexaPluginDocument& document) {
      TFormulaMetaDevice* formula = FirstSampleFx<TFormulaMetaDevice>(document);
      if (!formula) return 0;
      for (int i = 0; i < formula->mFormulaParagraphs.Count(); ++i)
        text += (i > 0 ? "/" : "") + Utf8Of(formula->mFormulaParagraphs[i].Value());
      text += "|" + Utf8Of(formula->ErrorText().Value());
      return 1;
    });
    return text;
  }
  WithGui(effect, [&](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    if (which == 0) {
      auto* view = FirstShownView<TFilter2DeviceView>(gui);
      if (!view) return 0;
      const TPopUpMenu& menu = view->SwitchBox().CategoryMenu();
      const int32_t category = menu.SelectedIndex();
      if (category < 0 || category >= menu.Names().Count()) return 0;
      text = Utf8Of(menu.Names()[category]) + "|" + PressedCaption(view->SwitchBox().TypeField());
    } else if (which == 1) {
      auto* view = FirstShownView<TDistortionDeviceView>(gui);
      if (!view) return 0;
      TFilterDeviceSwitchButton& type = view->TypeSwitch();
      const TButton& pressed =
          type.OnButton().RestState() == TSkin::kButtonLookDown ? type.OnButton() : type.OffButton();
      text = Utf8Of(pressed.Caption()) + "|" + Utf8Of(view->FirstSlider().Label()) + "|" +
             Utf8Of(view->SecondSlider().Label()) + "|" + Utf8Of(view->ModeCaption().Caption());
    } else if (which == 2) {
      auto* view = FirstShownView<TFormulaMetaDeviceView>(gui);
      TFormulaMetaDevice* formula = FirstSampleFx<TFormulaMetaDevice>(document);
      if (!view || !formula) return 0;
      const auto* slider = FirstViewBelow<TFilterDeviceSlider>(
          view->InputRack(), [&](const TFilterDeviceSlider& found) {
            return found.Parameter() == formula->mpInputA.Get();
          });
      if (!slider) return 0;
      const TScriptMultiLineTextField& field = view->FormulaPanel();
      text = formula->mEditorVisible.Value() ? "shown|" : "hidden|";
      for (int32_t i = 0; i < field.ParagraphCount(); ++i)
        text += (i > 0 ? "/" : "") + Utf8Of(field.Paragraphs().Paragraph(i)->Text());
      text += "|" + Utf8Of(slider->Label()) + "|" + Utf8Of(view->StatusText().FullText());
    } else if (which == 4) {
      auto* view = FirstShownView<TFormulaMetaDeviceView>(gui);
      if (view && view->FormulaPanel().HasKeyboardFocus()) text = "editing";
    }
    return 1;
  });
  return text;
}

// In the formula editor of the older chain: its show button (which 0),
// its formula field (1) or its "?" (2): x, y, width, height; 0 when not
// shown.
int OlderChainRect(vst::TEffect* effect, int which, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    auto* view = FirstShownView<TFormulaMetaDeviceView>(gui);
    if (!view) return 0;
    const TView& found = which == 0   ? static_cast<const TView&>(view->ShowEditorButton())
                         : which == 1 ? static_cast<const TView&>(view->FormulaPanel())
                                      : view->HelpButton();
    if (!found.IsShownInTree()) return 0;
    WriteRect(found.AbsoluteRect(), rect);
    return 1;
  });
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

namespace velmora {

namespace {

// The X11 frame loop on a clock the tests can move ahead: the real one
// plus the time settling added, so a settled idle always runs a frame.
class TSettlingFrameLoopPlatform : public TFrameLoopPlatform {
 public:
  uint64_t NowMs() override { return MillisecondClock() + mAheadMs.load(); }
  bool DispatchMessages() override { return ProcessPendingMessages(); }
  bool WaitForInput(int milliseconds) override { return WaitForInputMessage(milliseconds); }
  void WaitForWake(TThreadEvent& event, int milliseconds) override { event.Wait(milliseconds); }
  std::atomic<uint64_t> mAheadMs{0};
};

TSettlingFrameLoopPlatform gSettlingPlatform;
const bool gSettlingInstalled = [] {
  SetFrameLoopPlatform(&gSettlingPlatform);
  return true;
}();

}  // namespace

}  // namespace velmora

// A round trip on the instance's own X connection, so every event the
// server made for the editor before this call waits in its queue, and the
// frame clock a frame ahead, so the next idle handles them.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksSyncDisplay() {
  auto* display = static_cast<Display*>(velmora::X11::NativeDisplay());
  if (!display) return 0;
  XSync(display, False);
  velmora::gSettlingPlatform.mAheadMs += 100;
  return 1;
}

// The lines the sink saw since the last call; valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksTakeMessages() {
  return velmora::TakeLines(velmora::gShown, velmora::gShownCopy);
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

// The undo chain's position: -1 with nothing to undo, -2 without an
// instance.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksUndoPosition(
    velmora::vst::TEffect* effect) {
  return velmora::WithInstance(effect, [](TPlexaPluginDocument& document) {
    return document.Song()->UndoChain()->Position() + 2;
  }) - 2;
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
  velmora::WriteRect(found, rect);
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

std::string gNotes;
std::string gNotesCopy;

// Writes down the notes the instance's keyboard plays, "on N" or "off N".
class TNoteRecorder : public TLiveNoteInputOverride {
 public:
  void PostNoteOn(int32_t /*sample*/, int32_t note, int32_t /*velocity*/,
                  bool /*octaveRelative*/) override {
    Record("on " + std::to_string(note));
  }
  void PostNoteOff(int32_t note) override { Record("off " + std::to_string(note)); }
  void PostStopAllNotes() override { Record("stop all"); }
  bool IsTrackSounding(int32_t /*track*/) const override { return false; }

 private:
  static void Record(const std::string& line) {
    const std::lock_guard<std::mutex> guard(gShownLock);
    gNotes += line + "\n";
  }
};

TNoteRecorder* gpNoteRecorder = nullptr;

TSampleSplitMapView* KeyzoneMap(vst::TEffect* effect) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  auto* gui = shell ? static_cast<TPlexaPluginGui*>(shell->Gui()) : nullptr;
  return gui ? &gui->EditorFrame().SampleGeneratorPlace().SampleSplitMapView() : nullptr;
}

// In the editor's window, on the Effects tab: the mixer's "Create FX
// Chain" button while it shows (which -1), its Minus button while enabled
// (-2), the header of the first chain's row (-3), the device browser's row
// showing `text` (which 0) or the current chain's device view i (1 + i).
int SampleFxRect(vst::TEffect* effect, int which, const char* text, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    if (which < 0) {
      TSampleEffectsMixerView* mixer = FirstViewBelow<TSampleEffectsMixerView>(gui.MainFrame());
      if (!mixer || !mixer->IsShownInTree()) return 0;
      const TView* shown = nullptr;
      if (which == -1) {
        shown = &mixer->CreateChainButton();
      } else if (which == -2 && mixer->DeleteChainButton().IsEnabled()) {
        shown = &mixer->DeleteChainButton();
      } else if (which == -3 && mixer->CurrentPage() && mixer->CurrentPage()->ChainRow(0)) {
        shown = &mixer->CurrentPage()->ChainRow(0)->Header();
      }
      if (!shown || !shown->IsShownInTree()) return 0;
      WriteRect(shown->AbsoluteRect(), rect);
      return 1;
    }
    TSampleEffectsView* pane = FirstViewBelow<TSampleEffectsView>(gui.MainFrame());
    if (!pane || !pane->IsShownInTree()) return 0;
    if (which == 0) {
      TFilterDeviceListView& list = pane->DeviceList();
      for (int32_t row = 0; row < list.ItemCount(); ++row) {
        if (list.NodeAtRow(row)->DisplayText() == TString().FromMultiByte(text)) {
          WriteRect(list.RowRect(row), rect);
          return 1;
        }
      }
      return 0;
    }
    TSampleEffectChainView* chain = pane->CurrentChainView();
    if (!chain) return 0;
    const auto& views = chain->Content()->DeviceViews();
    if (which - 1 >= int(views.Count())) return 0;
    WriteRect(views[which - 1]->AbsoluteRect(), rect);
    return 1;
  });
}

// The Effects tab's browser rows (which 0) or the display names of the
// instrument's first sample FX chain's devices (1), one a line.
std::string SampleFxText(vst::TEffect* effect, int which) {
  std::string lines;
  const auto add = [&lines](const TString& text) {
    lines += text.CString(kStringEncodingUtf8);
    lines += "\n";
  };
  if (which == 0) {
    WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
      TSampleEffectsView* pane = FirstViewBelow<TSampleEffectsView>(gui.MainFrame());
      if (!pane) return 0;
      for (int32_t row = 0; row < pane->DeviceList().ItemCount(); ++row) {
        add(pane->DeviceList().NodeAtRow(row)->DisplayText());
      }
      return 1;
    });
    return lines;
  }
  WithInstance(effect, [&](TPlexaPluginDocument& document) {
    TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
    if (generator.DeviceChainCount() == 0) return 0;
    TSampleFilterDeviceChain& chain = *generator.SampleDeviceChain(0);
    for (int i = 0; i < chain.DeviceCount(); ++i) add(chain.Device(i)->DisplayName());
    return 1;
  });
  return lines;
}

}  // namespace

}  // namespace velmora

// While on, the instance's keyboard notes are written down instead of
// played; off before the instance closes.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksRecordNotes(
    velmora::vst::TEffect* effect, int on) {
  return velmora::WithInstance(effect, [on](TPlexaPluginDocument&) {
    delete velmora::gpNoteRecorder;
    velmora::gpNoteRecorder = on ? new velmora::TNoteRecorder() : nullptr;
    return 1;
  });
}

// The notes written down since the last call; valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksTakeNotes() {
  return velmora::TakeLines(velmora::gNotes, velmora::gNotesCopy);
}

// The instance log's text as it is now; valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksLogText() {
  static std::string sText;
  sText.clear();
  if (const velmora::TLog* log = velmora::TLog::Instance()) {
    std::ifstream file(log->FileName().CString(velmora::kStringEncodingUtf8), std::ios::binary);
    sText.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return sText.c_str();
}

// Sets the stored full size and whether the editor shows full, the latter
// through the editor's own switch where it has one; the editor's size
// request follows them.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksSetEditorSize(
    velmora::vst::TEffect* effect, int width, int height, int full) {
  velmora::TVstPluginShell* shell = velmora::TVstPluginShell::FromEffect(effect);
  return velmora::WithInstance(effect, [=](TPlexaPluginDocument&) {
    velmora::TGraphPortPrefs::Instance()->mWindowedModeSize = velmora::TPoint{width, height};
    if (auto* gui = static_cast<velmora::TPlexaPluginGui*>(shell->Gui())) {
      gui->SetEditorVisible(full != 0);
    } else {
      velmora::TPlexaPrefs::Instance()->mEditorIsVisible = full != 0;
    }
    return 1;
  });
}

// The stored full size: width and height.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksStoredSize(
    velmora::vst::TEffect* effect, int* size) {
  return velmora::WithInstance(effect, [size](TPlexaPluginDocument&) {
    const velmora::TPoint stored = velmora::TGraphPortPrefs::Instance()->mWindowedModeSize.Value();
    size[0] = stored.mX;
    size[1] = stored.mY;
    return 1;
  });
}

// Where the key bindings are kept; valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksKeyBindingsPath(
    velmora::vst::TEffect* effect) {
  static std::string sPath;
  velmora::WithInstance(effect, [](TPlexaPluginDocument&) {
    sPath = velmora::TKeyboardBindings::FilePath().CString(velmora::kStringEncodingUtf8);
    return 1;
  });
  return sPath.c_str();
}

// Stores the instrument's glide, shown once mono is on.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksSetGlide(
    velmora::vst::TEffect* effect, int glide) {
  return velmora::WithInstance(effect, [glide](TPlexaPluginDocument& document) {
    document.AttachedInstrument()->GlobalProperties().MonophonicGlide() = glide;
    return 1;
  });
}

// The text on the instance's current clipboard; valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksClipboardText(
    velmora::vst::TEffect* effect) {
  static std::string sText;
  velmora::WithInstance(effect, [](TPlexaPluginDocument&) {
    sText = velmora::TClipboard::GetTextContent(velmora::TClipboard::TextSlot())
                .CString(velmora::kStringEncodingUtf8);
    return 1;
  });
  return sText.c_str();
}

// The skin's frame colour as 0xRRGGBB.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksFrameColor(
    velmora::vst::TEffect* effect) {
  return velmora::WithInstance(effect, [](TPlexaPluginDocument&) {
    const velmora::TColor color = velmora::TSkin::Instance()->BodyFrameColor();
    return (color.mRed << 16) | (color.mGreen << 8) | color.mBlue;
  });
}

// The status line presents the instance's messages again, in place of the
// sink; its text area's rectangle: x, y, width, height.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksUseStatusLine(
    velmora::vst::TEffect* effect, int* rect) {
  velmora::TVstPluginShell* shell = velmora::TVstPluginShell::FromEffect(effect);
  if (!shell) return 0;
  const velmora::TScopedInstanceContext context(shell->InstanceIndex());
  const velmora::TScopedGuiRole role;
  auto* gui = static_cast<velmora::TPlexaPluginGui*>(shell->Gui());
  velmora::TPlexaStatusView& status = gui->EditorFrame().StatusView();
  status.Presenter().Install();
  const velmora::TRect found = status.TextArea().AbsoluteRect();
  velmora::WriteRect(found, rect);
  return 1;
}

// Shows an information message from the GUI role, or from a thread in the
// audio role, then calls `look` while still holding the GUI role: no timer
// tick can draw a frame meanwhile.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowMessage(
    velmora::vst::TEffect* effect, const char* text, int fromAudio, void (*look)(void*),
    void* lookContext) {
  velmora::TVstPluginShell* shell = velmora::TVstPluginShell::FromEffect(effect);
  if (!shell) return 0;
  const int32_t instance = shell->InstanceIndex();
  velmora::TString message;
  message.FromMultiByte(text);
  const velmora::TScopedInstanceContext context(instance);
  const velmora::TScopedGuiRole role;
  if (fromAudio) {
    std::thread([&] {
      const velmora::TScopedInstanceContext audioContext(instance);
      const velmora::TScopedThreadRole audio(velmora::kThreadRoleAudio);
      velmora::ShowMessage(message, velmora::kInfoMessage);
    }).join();
  } else {
    velmora::ShowMessage(message, velmora::kInfoMessage);
  }
  look(lookContext);
  return 1;
}

// The points of the first sample FX LFO's custom envelope, -1 without one.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksLfoEnvelopePoints(
    velmora::vst::TEffect* effect) {
  return velmora::WithInstance(effect, [](TPlexaPluginDocument& document) {
    const velmora::TLfoDevice* lfo = velmora::FirstSampleFx<velmora::TLfoDevice>(document);
    return lfo ? lfo->mpCustomEnvelope->PointCount() : -1;
  });
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowLfoEnvelope(
    velmora::vst::TEffect* effect, int* rect) {
  return velmora::ShowLfoEnvelope(effect, rect);
}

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

// In the editor's window: macro i's mapping button (which i, 0 to 7), its
// knob (10 + i), or the bar's "Macros" switch (20).
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksMacroRect(
    velmora::vst::TEffect* effect, int which, int* rect) {
  return velmora::WithGui(effect, [&](TPlexaPluginDocument&, velmora::TPlexaPluginGui& gui) {
    velmora::TPlexaGlobalPropertiesView& bar = gui.EditorFrame().GlobalProperties();
    if (which == 20) {
      velmora::WriteRect(bar.MacrosToggle().AbsoluteRect(), rect);
    } else if (which >= 0 && which < 8) {
      velmora::WriteRect(bar.MacroKnob(which).MappingButton().AbsoluteRect(), rect);
    } else if (which >= 10 && which < 18) {
      velmora::WriteRect(bar.MacroKnob(which - 10).ValueControl().AbsoluteRect(), rect);
    } else {
      return 0;
    }
    return 1;
  });
}

// An LFO put into the instrument's first sample FX chain and a mapping
// frame over its amplitude low in the editor's right side (clear of the
// mappings dialog centred on the editor), as its device view lays one over
// the slider; the frame's rectangle.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowMappableParameter(
    velmora::vst::TEffect* effect, int* rect) {
  return velmora::WithGui(effect,
                          [&](TPlexaPluginDocument& document, velmora::TPlexaPluginGui& gui) {
                            velmora::TInstrumentSampleGenerator& generator =
                                document.AttachedInstrument()->SampleGenerator();
                            if (generator.DeviceChainCount() == 0) generator.InsertDeviceChain(0);
                            const velmora::TPtr<velmora::TLfoDevice> lfo(new velmora::TLfoDevice());
                            generator.SampleDeviceChain(0)->AppendDevice(lfo.Get());
                            document.Song()->ClearUndoHistory();
                            const velmora::TPtr<velmora::TView> frame(
                                new velmora::TMidiMappingFrame(lfo->mpAmplitude.Get()));
                            frame->SetPosition(1180, 600);
                            frame->SetSize(90, 24);
                            gui.MainFrame().AddChild(frame);
                            velmora::WriteRect(frame->AbsoluteRect(), rect);
                            return 1;
                          });
}

// A Value device on the Volume target of the instrument's first modulation
// set, made without an undo step (what 0, writing the editor's "Modulation"
// tab button), or the mapping frame over its value as the device's view in
// the shown chain lays it over the slider (1; 0 while that slider is not
// shown).
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowModulationParameter(
    velmora::vst::TEffect* effect, int what, int* rect) {
  return velmora::WithGui(effect, [&](TPlexaPluginDocument& document,
                                      velmora::TPlexaPluginGui& gui) {
    velmora::TInstrumentSampleGenerator& samples =
        document.AttachedInstrument()->SampleGenerator();
    if (what == 0) {
      if (samples.ModulationSetCount() == 0) samples.InsertModulationSet(0);
      samples.SetSelectedModulationSetIndex(0);
      const velmora::TPtr<velmora::TSampleOperandModulationDevice> device(
          new velmora::TSampleOperandModulationDevice());
      samples.ModulationSet(0)->InsertDeviceForTarget(device.Get(),
                                                      velmora::TInstrumentTypes::kVolume);
      document.Song()->ClearUndoHistory();
      velmora::WriteRect(
          gui.EditorFrame().TabField().ButtonAt(velmora::TPlexaEditorFrameView::kTabModulation)
              ->AbsoluteRect(),
          rect);
      return 1;
    }
    if (samples.ModulationSetCount() == 0) return 0;
    const velmora::TSampleModulationSet& set = *samples.ModulationSet(0);
    for (int i = 0; i < set.DeviceCount(); ++i) {
      auto* device = dynamic_cast<velmora::TSampleOperandModulationDevice*>(set.Device(i));
      if (!device) continue;
      const velmora::TMidiMappingFrame* frame = velmora::FirstViewBelow<velmora::TMidiMappingFrame>(
          gui.MainFrame(), [&](const velmora::TMidiMappingFrame& found) {
            // Hidden itself until a mapping mode: its slider must show.
            return found.Parameter() == device->Value() && found.Parent() &&
                   found.Parent()->IsShownInTree();
          });
      if (!frame) return 0;
      velmora::WriteRect(frame->AbsoluteRect(), rect);
      return 1;
    }
    return 0;
  });
}

// Of macro i: its mapping count (what 0), its value times ten (1), its
// first mapping's target's normalised value times 1000 (2, -1 without one);
// the instrument's mapped macro (3).
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksMacroState(
    velmora::vst::TEffect* effect, int macro, int what) {
  return velmora::WithInstance(effect, [&](TPlexaPluginDocument& document) {
    velmora::TInstrumentGlobalProperties& properties =
        document.AttachedInstrument()->GlobalProperties();
    const velmora::TInstrumentMacroParameter& parameter = *properties.Macro(macro);
    switch (what) {
      case 0: return parameter.MappingCount();
      case 1: return int(parameter.Value() * 10.0f + 0.5f);
      case 2: {
        const velmora::TFilterDeviceParameter* target =
            parameter.HasMappings() ? parameter.Mapping(0)->Parameter() : nullptr;
        return target ? int(target->NormalizedValue() * 1000.0f + 0.5f) : -1;
      }
      default: return properties.CurrentlyMappedMacro().Value();
    }
  });
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowEffectChain(
    velmora::vst::TEffect* effect, const char* wav, int* points) {
  return velmora::ShowEffectChain(effect, wav, points);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksEffectChainState(
    velmora::vst::TEffect* effect, int what) {
  return velmora::EffectChainState(effect, what);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowDigitalFilter(
    velmora::vst::TEffect* effect, const char* wav, int hertz) {
  return velmora::ShowDigitalFilter(effect, wav, hertz);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksDigitalFilterState(
    velmora::vst::TEffect* effect, int what) {
  return velmora::DigitalFilterState(effect, what);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksDigitalFilterRect(
    velmora::vst::TEffect* effect, int what, int* rect) {
  return velmora::DigitalFilterRect(effect, what, rect);
}

// Where the keyboard handler sends keys now: 1 this editor's window, 2
// another window of the plug-in, 0 none or not yet taken by a poll (keys
// it buffers then are dropped).
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksKeyTarget(
    velmora::vst::TEffect* effect) {
  return velmora::WithGui(effect, [](TPlexaPluginDocument&, velmora::TPlexaPluginGui& gui) {
    const velmora::TWinKeyboardHandler* keyboard = velmora::TWinKeyboardHandler::Instance();
    const velmora::TWindow* target = keyboard ? keyboard->TargetWindow() : nullptr;
    if (!target || !keyboard->IsAcquired()) return 0;
    return target == static_cast<velmora::TWindow*>(gui.EditorWindow()) ? 1 : 2;
  });
}

extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksFocusCycle(
    velmora::vst::TEffect* effect) {
  static std::string sCycle;
  sCycle.clear();
  velmora::WithGui(effect, [](TPlexaPluginDocument&, velmora::TPlexaPluginGui& gui) {
    sCycle = velmora::FocusCycle(gui);
    return 1;
  });
  return sCycle.c_str();
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksAddCustomLfo(
    velmora::vst::TEffect* effect) {
  return velmora::AddCustomLfo(effect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksLfoExtEditorRect(
    velmora::vst::TEffect* effect, int* rect) {
  return velmora::LfoExtEditorRect(effect, rect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksLfoPanelShown(
    velmora::vst::TEffect* effect) {
  return velmora::LfoPanelShown(effect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowLfoGainerChain(
    velmora::vst::TEffect* effect, const char* wav) {
  return velmora::ShowLfoGainerChain(effect, wav);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksLfoViewRect(
    velmora::vst::TEffect* effect, int what, int* rect) {
  return velmora::LfoViewRect(effect, what, rect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksLfoState(
    velmora::vst::TEffect* effect, int what) {
  return velmora::LfoState(effect, what);
}

extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksLfoEnvelopeText(
    velmora::vst::TEffect* effect) {
  return velmora::LfoEnvelopeText(effect);
}

extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksLfoPresetIcons(
    velmora::vst::TEffect* effect) {
  return velmora::LfoPresetIcons(effect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksEnvelopePanelRect(
    velmora::vst::TEffect* effect, int what, int* rect) {
  return velmora::EnvelopePanelRect(effect, what, rect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksClearLfoPresets(
    velmora::vst::TEffect* effect) {
  return velmora::ClearLfoPresets(effect);
}

// A first sample FX chain for the instrument when it has none, selected;
// no undo step.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksAddSampleFxChain(
    velmora::vst::TEffect* effect) {
  return velmora::WithInstance(effect, [](TPlexaPluginDocument& document) {
    velmora::TInstrumentSampleGenerator& generator =
        document.AttachedInstrument()->SampleGenerator();
    if (generator.DeviceChainCount() == 0) generator.InsertDeviceChain(0);
    generator.SetSelectedDeviceChainIndex(0);
    document.Song()->ClearUndoHistory();
    return 1;
  });
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksSampleFxRect(
    velmora::vst::TEffect* effect, int which, const char* text, int* rect) {
  return velmora::SampleFxRect(effect, which, text, rect);
}

// Valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksSampleFxText(
    velmora::vst::TEffect* effect, int which) {
  static std::string sText;
  sText = velmora::SampleFxText(effect, which);
  return sText.c_str();
}

// ---- the preset browser in the bar's instrument chooser

namespace velmora {

namespace {

// Points the factory library at `folder` (an empty text: the product's
// own) and, with a wav, writes there "Instruments/<name>.xvmi" through the
// instance's file handler: the instrument with the wav as its one sample
// at note 69, named after the file. The instance's instrument keeps its
// samples and name, unmodified and without undo steps.
int WriteFactoryInstrument(vst::TEffect* effect, const char* folder, const char* wav,
                           const char* name) {
  return WithInstance(effect, [&](TPlexaPluginDocument& document) {
    SetFactoryLibraryFolder(TString().FromMultiByte(folder));
    int written = 1;
    if (*folder && *wav) {
      TVelmoraInstrument& instrument = *document.AttachedInstrument();
      TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
      const TString oldName = instrument.Name().Value();
      const std::string path(name);
      const size_t slash = path.rfind('/');
      TDirectory target(TString().FromMultiByte(folder));
      target.Descend(TString(u"Instruments"));
      if (slash != std::string::npos) {
        target.Descend(TString().FromMultiByte(path.substr(0, slash).c_str()));
      }
      const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
      TSample& sample = *generator.InsertSample(generator.SampleCount(), false, false, 0);
      sample.LoadFromFile(TString().FromMultiByte(wav), true);
      sample.Mapping().BaseNote() = 69;
      instrument.Name().SetValue(TString().FromMultiByte(file.c_str()));
      target.Create(true);
      written = TFileHandler::Instance()->SaveInstrument(
                    target, TString().FromMultiByte((file + ".xvmi").c_str()))
                    ? 1
                    : 0;
      generator.DeleteSample(generator.SampleCount() - 1, false, false);
      instrument.Name().SetValue(oldName);
      instrument.MarkUnmodified();
      document.Song()->ClearUndoHistory();
    }
    if (TPresetFileCache* cache = TPresetFileCache::Instance()) cache->InvalidateLibrary();
    return written;
  });
}

// The bar's instrument chooser in the editor's window: x, y, width,
// height; 0 without an editor.
int InstrumentChooserRect(vst::TEffect* effect, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    WriteRect(gui.EditorFrame().GlobalProperties().InstrumentChooser().AbsoluteRect(), rect);
    return 1;
  });
}

// The screen point inside the open preset browser's row that shows
// `text`; 0 while no browser shows or no row does.
int PresetBrowserRow(vst::TEffect* effect, const char* text, int* point) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui&) {
    TPresetChooserDialog* dialog = TPresetChooserDialog::Instance();
    if (!dialog || !dialog->IsVisible()) return 0;
    TNodeListView& list = dialog->MainFrame().PresetList();
    const TString wanted = TString().FromMultiByte(text);
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      if (list.NodeAtRow(row)->DisplayText() != wanted) continue;
      const TRect rect = list.RowRect(row);
      const TPoint origin = dialog->ClientPosition();
      point[0] = origin.mX + rect.mX + rect.mWidth / 2;
      point[1] = origin.mY + rect.mY + rect.mHeight / 2;
      return 1;
    }
    return 0;
  });
}

// "name|preset|modified|samples|chooser" of the instance's instrument: its
// name, the selected preset's name, 1 when modified, its sample count and,
// with an editor, the bar chooser's text.
std::string InstrumentPresetText(vst::TEffect* effect) {
  std::string text;
  WithInstance(effect, [&](TPlexaPluginDocument& document) {
    TVelmoraInstrument& instrument = *document.AttachedInstrument();
    const auto utf8 = [](const TString& value) { return std::string(value.CString(kStringEncodingUtf8)); };
    text = utf8(instrument.Name().Value()) + "|" + utf8(instrument.SelectedPresetName()) + "|" +
           (instrument.SelectedPresetIsModified() ? "1" : "0") + "|" +
           std::to_string(instrument.SampleGenerator().SampleCount()) + "|";
    return 1;
  });
  WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    text += std::string(gui.EditorFrame()
                            .GlobalProperties()
                            .InstrumentChooser()
                            .PresetChooser()
                            .DisplayText()
                            .CString(kStringEncodingUtf8));
    return 1;
  });
  return text;
}

// The disk browser's part in the editor's window: the browser (0), the
// tab bar (1) or category button 10 + i; 1 while it shows.
int BrowserRect(vst::TEffect* effect, int which, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    TPlexaDiskBrowserView& browser = gui.DiskBrowser();
    TView* part = which == 0   ? static_cast<TView*>(&browser)
                  : which == 1 ? static_cast<TView*>(&gui.DiskBrowserTabBar())
                  : which >= 10 && which < 10 + TPlexaDiskBrowserView::kCategoryCount
                      ? browser.CategorySwitch().ButtonAt(which - 10)
                      : nullptr;
    if (!part || !part->IsShownInTree()) return 0;
    WriteRect(part->AbsoluteRect(), rect);
    return 1;
  });
}

// Browses the folder in the browser's list.
int BrowseFolder(vst::TEffect* effect, const char* folder) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    TStringList paths;
    paths.Append(TString().FromMultiByte(folder));
    gui.DiskBrowser().OpenFiles(paths, false, false);
    return 1;
  });
}

// The browser list's row that shows `text`, in the editor's window; 0
// while none does.
int BrowserRow(vst::TEffect* effect, const char* text, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    TFileListView& files = *gui.DiskBrowser().FileListView();
    const TString wanted = TString().FromMultiByte(text);
    for (int32_t row = 0; row < files.ItemCount(); ++row) {
      if (files.NodeAtRow(row)->DisplayText() != wanted) continue;
      WriteRect(files.RowRect(row), rect);
      return 1;
    }
    return 0;
  });
}

// "category|selected file|tab|sample|focus" of the open editor: the
// browser's category, the list's selected file, the editor's tab, the
// selected sample's name ("-" while it holds no data) and the focused
// root's part (FocusRootName).
std::string BrowserState(vst::TEffect* effect) {
  std::string text;
  WithGui(effect, [&](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    const auto utf8 = [](const TString& value) { return std::string(value.CString(kStringEncodingUtf8)); };
    TPlexaDiskBrowserView& browser = gui.DiskBrowser();
    TInstrumentSampleGenerator& samples = document.AttachedInstrument()->SampleGenerator();
    const int32_t selected = samples.SelectedSampleIndex();
    TSample* sample =
        selected >= 0 && selected < samples.SampleCount() ? samples.Sample(selected) : nullptr;
    text = std::to_string(browser.Category()) + "|" + utf8(browser.FileListView()->SelectedFileName()) +
           "|" + std::to_string(gui.EditorFrame().CurrentTab()) + "|" +
           (sample && sample->HasSampleData() ? utf8(sample->Name().Value()) : "-") + "|" +
           FocusRootName(gui, gui.MainFrame().FocusedView());
    return 1;
  });
  return text;
}

}  // namespace

}  // namespace velmora

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksWriteFactoryInstrument(
    velmora::vst::TEffect* effect, const char* folder, const char* wav, const char* name) {
  return velmora::WriteFactoryInstrument(effect, folder, wav, name);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksInstrumentChooserRect(
    velmora::vst::TEffect* effect, int* rect) {
  return velmora::InstrumentChooserRect(effect, rect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksPresetBrowserRow(
    velmora::vst::TEffect* effect, const char* text, int* point) {
  return velmora::PresetBrowserRow(effect, text, point);
}

// Valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksInstrumentPresetText(
    velmora::vst::TEffect* effect) {
  static std::string sText;
  sText = velmora::InstrumentPresetText(effect);
  return sText.c_str();
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowKovvelGainerChain(
    velmora::vst::TEffect* effect, const char* wav) {
  return velmora::ShowKovvelGainerChain(effect, wav);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksKovvelRect(
    velmora::vst::TEffect* effect, int what, int* rect) {
  return velmora::KovvelRect(effect, what, rect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksKovvelState(
    velmora::vst::TEffect* effect, int what) {
  return velmora::KovvelState(effect, what);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowOlderChain(
    velmora::vst::TEffect* effect) {
  return velmora::ShowOlderChain(effect);
}

// Valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksOlderChainText(
    velmora::vst::TEffect* effect, int which) {
  static std::string sText;
  sText = velmora::OlderChainText(effect, which);
  return sText.c_str();
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksOlderChainRect(
    velmora::vst::TEffect* effect, int which, int* rect) {
  return velmora::OlderChainRect(effect, which, rect);
}

// ---- the XY pad driving a Gainer in the sample FX chain

namespace velmora {

namespace {

// The sine in `wav` playing through an XY pad and a Gainer in the
// instrument's first sample FX chain, the pad's X driving the Gainer's
// "Gain", shown by a chain view over the editor; no undo step.
int ShowXYPadGainerChain(vst::TEffect* effect, const char* wav) {
  return WithGui(effect, [&](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    const TPtr<TXYPadDevice> pad(new TXYPadDevice());
    const TPtr<TGainerDevice> gainer(new TGainerDevice());
    TFilterDeviceChainView& view =
        ShowSampleChain(document, gui, wav, 140, {pad.Get(), gainer.Get()});
    pad->Link(0).SetDestination(gainer->mpVolume.Get());
    document.Song()->ClearUndoHistory();
    return pad->Link(0).DestinationParameter() == gainer->mpVolume.Get() &&
                   FirstViewBelow<TXYPadDeviceView>(view)
               ? 1
               : 0;
  });
}

// In the shown XY pad view, the pad (what 0) or the "Auto Reset" switch
// (1): x, y, width, height; 0 when it is not shown.
int XYPadRect(vst::TEffect* effect, int what, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    // The effects page may hold a hidden view of the same chain.
    auto* view = FirstViewBelow<TXYPadDeviceView>(
        gui.MainFrame(), [](const TXYPadDeviceView& shown) { return shown.IsShownInTree(); });
    if (!view) return 0;
    const TView* found = what == 0   ? static_cast<const TView*>(&view->Pad())
                         : what == 1 ? &view->AutoResetPair().Switch()
                                     : nullptr;
    if (!found || !found->IsShownInTree()) return 0;
    WriteRect(found->AbsoluteRect(), rect);
    return 1;
  });
}

// Of the first sample FX XY pad: X (what 0) and Y (1) in thousandths, its
// auto reset (2), the Gainer's "Gain" in thousandths (3), 1 when link 0
// drives that Gain (4); -1 without.
int XYPadState(vst::TEffect* effect, int what) {
  return WithInstance(effect, [&](TPlexaPluginDocument& document) {
    const TXYPadDevice* pad = FirstSampleFx<TXYPadDevice>(document);
    const TGainerDevice* gainer = FirstSampleFx<TGainerDevice>(document);
    if (!pad || !gainer) return -1;
    switch (what) {
      case 0: return int(std::lround(pad->mpValueX->Value() * 1000.0f));
      case 1: return int(std::lround(pad->mpValueY->Value() * 1000.0f));
      case 2: return pad->mResetOnRelease.Value() ? 1 : 0;
      case 3: return int(std::lround(gainer->mpVolume->Value() * 1000.0f));
      case 4: return pad->Link(0).DestinationParameter() == gainer->mpVolume.Get() ? 1 : 0;
      default: return -1;
    }
  });
}

}  // namespace

}  // namespace velmora

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowXYPadGainerChain(
    velmora::vst::TEffect* effect, const char* wav) {
  return velmora::ShowXYPadGainerChain(effect, wav);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksXYPadRect(
    velmora::vst::TEffect* effect, int what, int* rect) {
  return velmora::XYPadRect(effect, what, rect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksXYPadState(
    velmora::vst::TEffect* effect, int what) {
  return velmora::XYPadState(effect, what);
}
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksBrowserRect(
    velmora::vst::TEffect* effect, int which, int* rect) {
  return velmora::BrowserRect(effect, which, rect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksBrowseFolder(
    velmora::vst::TEffect* effect, const char* folder) {
  return velmora::BrowseFolder(effect, folder);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksBrowserRow(
    velmora::vst::TEffect* effect, const char* text, int* rect) {
  return velmora::BrowserRow(effect, text, rect);
}

// Valid until the next call.
extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksBrowserState(
    velmora::vst::TEffect* effect) {
  static std::string sText;
  sText = velmora::BrowserState(effect);
  return sText.c_str();
}

// The selected sample given `frames` of a mono saw, its whole length shown.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksFillSelectedSample(
    velmora::vst::TEffect* effect, int frames) {
  return velmora::WithInstance(effect, [&](TPlexaPluginDocument& document) {
    velmora::TInstrumentSampleGenerator& samples = document.AttachedInstrument()->SampleGenerator();
    velmora::TSample* sample = samples.SelectedSample();
    if (!sample || frames <= 0 || !sample->CreateSampleData(frames, 1, 16, 44100)) return 0;
    float* data = sample->Buffer()->ChannelData(0);
    for (int i = 0; i < frames; ++i) data[i] = float((i % 400) * 80 - 16000);
    sample->UpdateOverviewRange(0, frames);
    sample->SetDisplayRange(velmora::TRange<int>{0, frames});
    document.Song()->ClearUndoHistory();
    return 1;
  });
}

// The waveform tab's sample editor: its waveform's rect, then the selected
// sample's selection start and end; 0 unless it shows the selected sample
// and is the instance's sample editor.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksWaveformState(
    velmora::vst::TEffect* effect, int* values) {
  return velmora::WithGui(effect, [&](TPlexaPluginDocument& document, velmora::TPlexaPluginGui& gui) {
    velmora::TSampleEditorView* editor = gui.EditorFrame().SampleGeneratorPlace().SampleEditorView();
    velmora::TSample* sample = document.AttachedInstrument()->SampleGenerator().SelectedSample();
    if (!editor || editor != velmora::TSampleEditorView::Instance() || !sample ||
        editor->WaveView().Sample() != sample || !editor->WaveView().IsShownInTree()) {
      return 0;
    }
    velmora::WriteRect(editor->WaveView().AbsoluteRect(), values);
    values[4] = sample->SelectionRangeStart().Value();
    values[5] = sample->SelectionRangeEnd().Value();
    return 1;
  });
}

// ---- the Convolver and the Compressor in the sample FX chain

#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "editors/device_editors/CompressorDeviceEditors.h"
#include "editors/device_editors/ReverbDeviceEditors.h"

namespace velmora {

namespace {

// The loud sine in `loud` for notes 60 and up (at its pitch) and the click
// in `click` below (at its pitch), both playing through a Compressor and a
// Convolver in the instrument's first sample FX chain, shown by a chain
// view over the editor's lower part; no undo step.
int ShowConvolverCompressorChain(vst::TEffect* effect, const char* loud, const char* click) {
  return WithGui(effect, [&](TPlexaPluginDocument& document, TPlexaPluginGui& gui) {
    const TPtr<TCompressorDevice> compressor(new TCompressorDevice());
    const TPtr<TConvolverDevice> convolver(new TConvolverDevice());
    ShowSampleChain(document, gui, loud, 548, {compressor.Get(), convolver.Get()});
    TInstrumentSampleGenerator& generator = document.AttachedInstrument()->SampleGenerator();
    TSample& sine = *generator.Sample(0);
    TSample& clicks = *generator.InsertSample(1, false, false, 0);
    clicks.LoadFromFile(TString().FromMultiByte(click), true);
    clicks.DeviceChainIndex() = 0;
    for (TSample* sample : {&sine, &clicks}) sample->Mapping().MapKeyToPitch() = false;
    clicks.Mapping().NoteEnd() = 59;
    sine.Mapping().NoteStart() = 60;
    document.Song()->ClearUndoHistory();
    return clicks.HasSampleData() && sine.HasSampleData() ? 1 : 0;
  });
}

// The shown view of the kind, or null.
template <typename TDeviceView>
TDeviceView* ShownTimeDynamicsView(TPlexaPluginGui& gui) {
  return FirstViewBelow<TDeviceView>(gui.MainFrame(),
                                     [](const TDeviceView& view) { return view.IsShownInTree(); });
}

// In the editor's window: the shown Convolver's name display (what 0), the
// shown Compressor's input (1) and gain (2) meters: x, y, width, height; 0
// when not shown.
int ConvolverCompressorRect(vst::TEffect* effect, int what, int* rect) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    const TView* found = nullptr;
    if (what == 0) {
      if (const auto* view = ShownTimeDynamicsView<TConvolverDeviceView>(gui))
        found = &view->NameView();
    } else if (const auto* view = ShownTimeDynamicsView<TCompressorDeviceView>(gui)) {
      found = what == 1 ? view->Meters().mpInput.Get() : view->Meters().mpGain.Get();
    }
    if (!found || !found->IsShownInTree()) return 0;
    WriteRect(found->AbsoluteRect(), rect);
    return 1;
  });
}

// What the shown Compressor's input (which 0), gain (1) and output (2)
// meters read, left, in sample units; -1 when not shown.
int CompressorMeterReading(vst::TEffect* effect, int which) {
  return WithGui(effect, [&](TPlexaPluginDocument&, TPlexaPluginGui& gui) {
    const TCompressorDeviceView* view = ShownTimeDynamicsView<TCompressorDeviceView>(gui);
    if (!view || which < 0 || which > 2) return -1;
    const TDynamicsMeterViews& meters = view->Meters();
    const TAudioMeterView& meter = which == 0   ? *meters.mpInput
                                   : which == 1 ? *meters.mpGain
                                                : *meters.mpOutput;
    return int(std::lround(meter.ReadReport().mLeft));
  });
}

// Of the first sample FX Convolver: its impulse's frames (what 0) and
// channels (1); -1 without one.
int ConvolverState(vst::TEffect* effect, int what) {
  return WithInstance(effect, [&](TPlexaPluginDocument& document) {
    const TConvolverDevice* convolver = FirstSampleFx<TConvolverDevice>(document);
    if (!convolver) return -1;
    const TConvolverDevice::TImpulseBuffer* impulse = convolver->Impulse().Get();
    if (!impulse) return 0;
    return what == 0 ? impulse->Frames() : impulse->ChannelCount();
  });
}

// The first sample FX Convolver's shown file name and folder, a line each.
std::string gConvolverFileText;

const char* ConvolverFileText(vst::TEffect* effect) {
  gConvolverFileText.clear();
  WithInstance(effect, [](TPlexaPluginDocument& document) {
    const TConvolverDevice* convolver = FirstSampleFx<TConvolverDevice>(document);
    if (!convolver) return 0;
    gConvolverFileText = std::string(convolver->mSampleName.Value().CString(kStringEncodingUtf8)) +
                         "\n" +
                         convolver->mSampleDirectoryPath.Value().CString(kStringEncodingUtf8);
    return 1;
  });
  return gConvolverFileText.c_str();
}

}  // namespace

}  // namespace velmora

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksShowConvolverCompressorChain(
    velmora::vst::TEffect* effect, const char* loud, const char* click) {
  return velmora::ShowConvolverCompressorChain(effect, loud, click);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksConvolverCompressorRect(
    velmora::vst::TEffect* effect, int what, int* rect) {
  return velmora::ConvolverCompressorRect(effect, what, rect);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksCompressorMeterReading(
    velmora::vst::TEffect* effect, int which) {
  return velmora::CompressorMeterReading(effect, which);
}

extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksConvolverState(
    velmora::vst::TEffect* effect, int what) {
  return velmora::ConvolverState(effect, what);
}

extern "C" __attribute__((visibility("default"))) const char* VelmoraTestHooksConvolverFileText(
    velmora::vst::TEffect* effect) {
  return velmora::ConvolverFileText(effect);
}
// The selected sample's first channel: up to `capacity` frames copied into
// `frames`, its base note into `baseNote`; gives its frame count, -1
// without data.
extern "C" __attribute__((visibility("default"))) int VelmoraTestHooksSelectedSampleFrames(
    velmora::vst::TEffect* effect, float* frames, int capacity, int* baseNote) {
  return velmora::WithInstance(effect, [&](TPlexaPluginDocument& document) {
    velmora::TSample* sample = document.AttachedInstrument()->SampleGenerator().SelectedSample();
    if (!sample || !sample->HasSampleData()) return -1;
    const int count = sample->FrameCount();
    const float* data = sample->Buffer()->ChannelData(0);
    std::copy(data, data + std::min(count, capacity), frames);
    *baseNote = sample->Mapping().BaseNote().Value();
    return count;
  });
}
