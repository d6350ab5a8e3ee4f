#include "editors/instrument/effects/SampleEffectsMixerKeyBindings.h"

#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/platform/events/KeyboardKey.h"

namespace velmora {

namespace {

// A command of the instance's mixer, on the key's press.
template <void (TSampleEffectsMixerView::*kCommand)()>
void OnMixer(bool released, bool /*repeated*/) {
  if (released) return;
  if (TSampleEffectsMixerView* mixer = TSampleEffectsMixerView::Instance()) (mixer->*kCommand)();
}

// The in-place rename starts when the key comes up, so that its release
// does not reach the new field.
void RenameChainOnRelease(bool released, bool /*repeated*/) {
  if (!released) return;
  if (TSampleEffectsMixerView* mixer = TSampleEffectsMixerView::Instance()) mixer->RenameSelectedChain();
}

template <TSampleEffectsMixerView::TMoveKind kKind>
void MoveSelection(bool released, bool /*repeated*/) {
  if (released) return;
  if (TSampleEffectsMixerView* mixer = TSampleEffectsMixerView::Instance()) {
    mixer->MoveDeviceSelection(kKind);
  }
}

using TMixer = TSampleEffectsMixerView;

const TKeyBindingRow kMixerKeys[] = {
    {u"Navigation", u"Move Left", &MoveSelection<TMixer::kMoveLeft>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Move Right", &MoveSelection<TMixer::kMoveRight>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Select First Device", &MoveSelection<TMixer::kSelectFirst>, kKeyCodeNone, 0, false},
    {u"Navigation", u"Select Last Device", &MoveSelection<TMixer::kSelectLast>, kKeyCodeNone, 0, false},
    {u"Navigation", u"Move Up", &MoveSelection<TMixer::kMoveUp>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Move Down", &MoveSelection<TMixer::kMoveDown>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Select Next Chain", &OnMixer<&TMixer::SelectNextChain>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Select Previous Chain", &OnMixer<&TMixer::SelectPreviousChain>, kKeyCodeNone, 0,
     true},
    {u"Device", u"Delete Device", &OnMixer<&TMixer::DeleteSelectedDevice>, kKeyCodeNone, 0, false},
    {u"Device", u"Delete Device (2nd)", &OnMixer<&TMixer::DeleteSelectedDevice>, kKeyCodeNone, 0, false},
    {u"Device", u"Cut Device", &OnMixer<&TMixer::CutSelectedDevice>, kKeyCodeNone, 0, false},
    {u"Device", u"Copy Device", &OnMixer<&TMixer::CopySelectedDevice>, kKeyCodeNone, 0, false},
    {u"Device", u"Copy Device Settings", &OnMixer<&TMixer::CopySelectedDevice>, kKeyCodeNone, 0, false},
    {u"Device", u"Insert Device", &OnMixer<&TMixer::PasteDevice>, kKeyCodeNone, 0, false},
    {u"Device", u"Paste Device Settings", &OnMixer<&TMixer::PasteDeviceSettings>, kKeyCodeNone, 0,
     false},
    {u"Device", u"Init Device Settings", &OnMixer<&TMixer::InitSelectedDeviceSettings>, kKeyCodeNone, 0,
     false},
    {u"Device", u"Init Device Settings (2nd)", &OnMixer<&TMixer::InitSelectedDeviceSettings>,
     kKeyCodeNone, 0, false},
    {u"Device", u"Rename Device", &OnMixer<&TMixer::RenameSelectedDevice>, kKeyCodeNone, 0, false},
    {u"Device", u"Move Device Left", &OnMixer<&TMixer::MoveSelectedDeviceLeft>, kKeyCodeNone, 0, false},
    {u"Device", u"Move Device Right", &OnMixer<&TMixer::MoveSelectedDeviceRight>, kKeyCodeNone, 0,
     false},
    {u"Device", u"Bypass/Activate Device", &OnMixer<&TMixer::ToggleSelectedDeviceBypass>, kKeyCodeNone,
     0, false},
    {u"Device", u"Open Editor", &OnMixer<&TMixer::ToggleSelectedDeviceEditor>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Insert New Chain", &OnMixer<&TMixer::InsertNewChain>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Delete Chain", &OnMixer<&TMixer::DeleteSelectedChain>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Duplicate Chain", &OnMixer<&TMixer::DuplicateSelectedChain>, kKeyCodeNone, 0,
     false},
    {u"Device Chain", u"Rename Chain", &RenameChainOnRelease, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Cut All Devices", &OnMixer<&TMixer::CutAllDevices>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Copy All Devices", &OnMixer<&TMixer::CopyAllDevices>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Paste All Devices", &OnMixer<&TMixer::PasteAllDevices>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Delete All Devices", &OnMixer<&TMixer::DeleteAllDevices>, kKeyCodeNone, 0,
     false},
    {u"Device Chain", u"Load DSP Chain...", &OnMixer<&TMixer::LoadDeviceChain>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Save DSP Chain As...", &OnMixer<&TMixer::SaveDeviceChainAs>, kKeyCodeNone, 0,
     false},
};

}  // namespace

void RegisterSampleEffectsMixerKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope mixerClass) {
  const TString category(u"Sample FX Mixer");
  bindings.AddCategory(category, mixerClass);
  for (const TKeyBindingRow& row : kMixerKeys) {
    bindings.AddBindingVA(category, TString(row.mTopic), TString(row.mName), row.mHandler,
                          TKeyboardKey(row.mKeyCode, row.mModifiers), row.mAutoRepeat);
  }
}

}  // namespace velmora
