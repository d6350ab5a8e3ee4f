/*
 * Binds keys to the commands of the sample effects mixer. The table kMixerKeys holds the rows that
 * RegisterSampleFxMixerKeyBindings hands to the key binding registry under one category name. When
 * a key fires, the row's handler gets only the released and repeated flags, so it looks up the
 * mixer through TSampleEffectsMixerView::Instance() and calls the member function built into it as
 * a template argument. The two lookup functions index the same table with TSampleFxMixerCommand,
 * so table order and enum order have to agree.
 */
#include "editors/instrument/effects/SampleEffectsMixerKeyBindings.h"

#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/platform/events/KeyboardKey.h"

namespace velmora {

namespace {

// A command of the instance's mixer, on the key's press.
template <void (TSampleEffectsMixerView::*kCommand)()>
void OnMixer(bool released, bool /*repeated*/) {
  // A key stroke reports both press and release; without this test the command would run twice.
  // The repeated flag is not looked at, so a repeat that reaches this handler runs the command
  // again.
  if (released) return;
  // Instance() may be null, and then the key does nothing.
  if (TSampleEffectsMixerView* mixer = TSampleEffectsMixerView::Instance()) (mixer->*kCommand)();
}

// The in-place rename starts when the key comes up, so that its release
// does not reach the new field.
void RenameChainOnRelease(bool released, bool /*repeated*/) {
  // The test is the reverse of the one in OnMixer: the press is ignored and the release does the
  // work.
  if (!released) return;
  if (TSampleEffectsMixerView* mixer = TSampleEffectsMixerView::Instance()) mixer->RenameSelectedChain();
}

// The direction is a template argument because a table row stores a plain function, which has no
// place for an extra value. Each kind thus becomes a handler of its own, and Move Left and Move
// Right can be told apart by handler.
template <TSampleEffectsMixerView::TMoveKind kKind>
void MoveSelection(bool released, bool /*repeated*/) {
  if (released) return;
  if (TSampleEffectsMixerView* mixer = TSampleEffectsMixerView::Instance()) {
    mixer->MoveDeviceSelection(kKind);
  }
}

// Own handlers, so that each key of a pair is found and kept on its own.
void DeleteMixerDeviceSecondKey(bool released, bool repeated) {
  // Runs the same command as the Delete row, but as a separate function with its own address.
  // Pointing both rows at OnMixer directly would give them one and the same handler.
  OnMixer<&TSampleEffectsMixerView::DeleteSelectedDevice>(released, repeated);
}

void InitMixerDeviceSettingsSecondKey(bool released, bool repeated) {
  // The row of this handler has kKeyCodeNone, so it comes without a default key.
  OnMixer<&TSampleEffectsMixerView::InitSelectedDeviceSettings>(released, repeated);
}

using TMixer = TSampleEffectsMixerView;

// Registration and the row lookup below both use this name; they have to pass the same text for a
// row to be found again.
constexpr const char16_t* kMixerCategory = u"Sample FX Mixer";
constexpr int32_t kMixerShift = kKeyModifierShift;
constexpr int32_t kMixerAlt = kKeyModifierAlt;
constexpr int32_t kMixerControl = kKeyModifierControl;

// Row order must follow TSampleFxMixerCommand, since the enum value is the array index:
// kMixerCutDevice is 10, and row 10 counted from 0 is "Cut Device". A new command needs its row
// and its enum value at the same place. Rows with kKeyCodeNone have no default key.
const TKeyBindingRow kMixerKeys[] = {
    {u"Navigation", u"Move Left", &MoveSelection<TMixer::kMoveLeft>, kKeyCodeLeft, 0, true},
    {u"Navigation", u"Move Right", &MoveSelection<TMixer::kMoveRight>, kKeyCodeRight, 0, true},
    {u"Navigation", u"Move Up", &MoveSelection<TMixer::kMoveUp>, kKeyCodeUp, 0, true},
    {u"Navigation", u"Move Down", &MoveSelection<TMixer::kMoveDown>, kKeyCodeDown, 0, true},
    {u"Navigation", u"Select First Device", &MoveSelection<TMixer::kSelectFirst>, kKeyCodeHome, 0,
     false},
    {u"Navigation", u"Select Last Device", &MoveSelection<TMixer::kSelectLast>, kKeyCodeEnd, 0,
     false},
    {u"Navigation", u"Select Next Chain", &OnMixer<&TMixer::SelectNextChain>, kKeyCodeTab, 0, true},
    {u"Navigation", u"Select Previous Chain", &OnMixer<&TMixer::SelectPreviousChain>, kKeyCodeTab,
     kMixerShift, true},
    {u"Device", u"Delete Device", &OnMixer<&TMixer::DeleteSelectedDevice>, kKeyCodeDelete, 0,
     false},
    {u"Device", u"Delete Device (2nd)", &DeleteMixerDeviceSecondKey, kKeyCodeBack, 0, false},
    {u"Device", u"Cut Device", &OnMixer<&TMixer::CutSelectedDevice>, LetterKeyCode(u'X'),
     kMixerControl, false},
    {u"Device", u"Copy Device", &OnMixer<&TMixer::CopySelectedDevice>, LetterKeyCode(u'C'),
     kMixerControl, false},
    {u"Device", u"Insert Device", &OnMixer<&TMixer::PasteDevice>, LetterKeyCode(u'V'),
     kMixerControl, false},
    {u"Device", u"Rename Device", &OnMixer<&TMixer::RenameSelectedDevice>, LetterKeyCode(u'R'),
     kMixerControl, false},
    {u"Device", u"Move Device Left", &OnMixer<&TMixer::MoveSelectedDeviceLeft>, kKeyCodeLeft,
     kMixerAlt | kMixerControl, true},
    {u"Device", u"Move Device Right", &OnMixer<&TMixer::MoveSelectedDeviceRight>, kKeyCodeRight,
     kMixerAlt | kMixerControl, true},
    // One handler with "Copy Device": the device clipboard serves both.
    {u"Device", u"Copy Device Settings", &OnMixer<&TMixer::CopySelectedDevice>, LetterKeyCode(u'C'),
     kMixerShift | kMixerControl, false},
    {u"Device", u"Paste Device Settings", &OnMixer<&TMixer::PasteDeviceSettings>,
     LetterKeyCode(u'V'), kMixerShift | kMixerControl, false},
    {u"Device", u"Init Device Settings", &OnMixer<&TMixer::InitSelectedDeviceSettings>,
     kKeyCodeDelete, kMixerShift | kMixerControl, false},
    {u"Device", u"Init Device Settings (2nd)", &InitMixerDeviceSettingsSecondKey, kKeyCodeNone, 0,
     false},
    {u"Device", u"Bypass/Activate Device", &OnMixer<&TMixer::ToggleSelectedDeviceBypass>,
     kKeyCodeReturn, 0, false},
    {u"Device", u"Open Editor", &OnMixer<&TMixer::ToggleSelectedDeviceEditor>, kKeyCodeReturn,
     kMixerControl, false},
    {u"Device Chain", u"Insert New Chain", &OnMixer<&TMixer::InsertNewChain>, LetterKeyCode(u'T'),
     kMixerControl, false},
    {u"Device Chain", u"Delete Chain", &OnMixer<&TMixer::DeleteSelectedChain>, LetterKeyCode(u'T'),
     kMixerShift | kMixerControl, false},
    {u"Device Chain", u"Duplicate Chain", &OnMixer<&TMixer::DuplicateSelectedChain>,
     LetterKeyCode(u'D'), kMixerControl, false},
    {u"Device Chain", u"Rename Chain", &RenameChainOnRelease, LetterKeyCode(u'R'),
     kMixerShift | kMixerControl, false},
    {u"Device Chain", u"Cut All Devices", &OnMixer<&TMixer::CutAllDevices>, LetterKeyCode(u'X'),
     kMixerShift | kMixerAlt, false},
    {u"Device Chain", u"Copy All Devices", &OnMixer<&TMixer::CopyAllDevices>, LetterKeyCode(u'C'),
     kMixerShift | kMixerAlt, false},
    {u"Device Chain", u"Paste All Devices", &OnMixer<&TMixer::PasteAllDevices>, LetterKeyCode(u'V'),
     kMixerShift | kMixerAlt, false},
    {u"Device Chain", u"Delete All Devices", &OnMixer<&TMixer::DeleteAllDevices>, kKeyCodeNone, 0,
     false},
    {u"Device Chain", u"Load DSP Chain...", &OnMixer<&TMixer::LoadDeviceChain>, kKeyCodeNone, 0,
     false},
    {u"Device Chain", u"Save DSP Chain As...", &OnMixer<&TMixer::SaveDeviceChainAs>, kKeyCodeNone,
     0, false},
};
// Catches a row or an enum value added alone, but not two rows in the wrong order, as it compares
// counts only.
static_assert(sizeof(kMixerKeys) / sizeof(kMixerKeys[0]) == kSampleFxMixerCommandCount);

}  // namespace

TKeyBindingHandler::TFunction SampleEffectsMixerKeyHandler(TSampleFxMixerCommand command) {
  // The command is used as an index without a range check, so kSampleFxMixerCommandCount itself
  // must not be passed.
  return kMixerKeys[command].mHandler;
}

TKeyboardKey SampleEffectsMixerRowKey(TSampleFxMixerCommand command) {
  // Goes by the row and not by its handler: kMixerCopyDeviceSettings (16) and kMixerCopyDevice
  // (11) share a handler but have different default keys, with and without Shift.
  return ShownKeyOfRow(TString(kMixerCategory), kMixerKeys[command]);
}

void RegisterSampleFxMixerKeyBindings(TKeyboardBindings& bindings, TKeyBindingScope mixerClass) {
  RegisterKeyBindingRows(bindings, TString(kMixerCategory), mixerClass, kMixerKeys);
}

}  // namespace velmora
