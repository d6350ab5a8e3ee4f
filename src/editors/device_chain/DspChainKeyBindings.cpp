/*
 * Defines the keyboard commands of the device chain as one table and registers them for the chain
 * view's scope. A key press runs a small template handler that looks up the chain view at that
 * moment and calls one of its member functions. The table row, the command enum and the handler
 * pointer belong together: a menu asks for a command's handler by enum value and uses it to show
 * the key bound to it. Rows and enum must therefore stay in the same order.
 */
#include "editors/device_chain/DspChainKeyBindings.h"

#include "editors/device_chain/FilterDeviceChainView.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/views/MainFrameView.h"

namespace velmora {

namespace {

// The target's command, on the key press only.
template <void (TFilterDeviceChainView::*Command)()>
void OnChainView(bool released, bool /*repeated*/) {
  // A press and its release both arrive here; without this return a command would run twice for
  // one keystroke.
  if (released) return;
  // The target is looked up anew on each press, so a table row holds no view pointer that could go
  // stale. With no chain view to act on, the key does nothing.
  if (TFilterDeviceChainView* view = FocusedDeviceChainView()) (view->*Command)();
}

// Own handlers, so that each key of a pair is found and kept on its own.
void DeleteDeviceSecondKey(bool released, bool repeated) {
  // Naming OnChainView with the same command again would yield the same function address as the
  // first key's row; a separate function gives this row a handler of its own.
  OnChainView<&TFilterDeviceChainView::DeleteDevice>(released, repeated);
}

// Separate for the same reason as DeleteDeviceSecondKey.
void InitDeviceSettingsSecondKey(bool released, bool repeated) {
  OnChainView<&TFilterDeviceChainView::InitDeviceSettings>(released, repeated);
}

constexpr int32_t kShift = kKeyModifierShift;
constexpr int32_t kAlt = kKeyModifierAlt;
constexpr int32_t kControl = kKeyModifierControl;

using TChain = TFilterDeviceChainView;

// Row i must be the command whose enum value is i, because DspChainKeyHandler indexes this table:
// kDeleteDevice is 17, and row 17 is "Delete Device". A new command needs its row and its enum
// entry at the same place. Rows with kKeyCodeNone have no default key but still supply a handler
// for menus.
const TKeyBindingRow kDspChainKeys[] = {
    {u"Navigation", u"Set Focus to List", &OnChainView<&TChain::SetFocusToList>, kKeyCodeTab, 0,
     false},
    {u"Navigation", u"Select Previous Device", &OnChainView<&TChain::SelectPreviousDevice>,
     kKeyCodeLeft, 0, true},
    {u"Navigation", u"Select Next Device", &OnChainView<&TChain::SelectNextDevice>, kKeyCodeRight,
     0, true},
    {u"Navigation", u"Select First Device", &OnChainView<&TChain::SelectFirstDevice>, kKeyCodeHome,
     0, true},
    {u"Navigation", u"Select Last Device", &OnChainView<&TChain::SelectLastDevice>, kKeyCodeEnd, 0,
     true},
    {u"Navigation", u"Maximize Device", &OnChainView<&TChain::MaximizeDevice>, kKeyCodeUp, 0,
     false},
    {u"Navigation", u"Minimize Device", &OnChainView<&TChain::MinimizeDevice>, kKeyCodeDown, 0,
     false},
    {u"Navigation", u"Maximize All", &OnChainView<&TChain::MaximizeAll>, kKeyCodeUp, kControl,
     false},
    {u"Navigation", u"Minimize All", &OnChainView<&TChain::MinimizeAll>, kKeyCodeDown, kControl,
     false},
    {u"Edit", u"Delete Device Chain", &OnChainView<&TChain::DeleteDeviceChain>, kKeyCodeNone, 0,
     false},
    {u"Edit", u"Cut Device Chain", &OnChainView<&TChain::CutDeviceChain>, LetterKeyCode(u'X'),
     kShift | kAlt, false},
    {u"Edit", u"Copy Device Chain", &OnChainView<&TChain::CopyDeviceChain>, LetterKeyCode(u'C'),
     kShift | kAlt, false},
    {u"Edit", u"Paste Device Chain", &OnChainView<&TChain::PasteDeviceChain>, LetterKeyCode(u'V'),
     kShift | kAlt, false},
    {u"Edit", u"Append Device Chain", &OnChainView<&TChain::AppendDeviceChain>, LetterKeyCode(u'I'),
     kShift | kAlt, false},
    {u"Edit", u"Combine Devices into Kovvel", &OnChainView<&TChain::CombineDevicesIntoKovvel>,
     LetterKeyCode(u'D'), kShift | kAlt, false},
    {u"Edit", u"Load DSP Chain", &OnChainView<&TChain::LoadDeviceChain>, kKeyCodeNone, 0, false},
    {u"Edit", u"Save DSP Chain", &OnChainView<&TChain::SaveDeviceChain>, kKeyCodeNone, 0, false},
    {u"Edit", u"Delete Device", &OnChainView<&TChain::DeleteDevice>, kKeyCodeDelete, 0, false},
    {u"Edit", u"Delete Device (2nd)", &DeleteDeviceSecondKey, kKeyCodeBack, 0, false},
    {u"Edit", u"Cut Device", &OnChainView<&TChain::CutDevice>, LetterKeyCode(u'X'), kControl,
     false},
    {u"Edit", u"Copy Device", &OnChainView<&TChain::CopyDevice>, LetterKeyCode(u'C'), kControl,
     false},
    {u"Edit", u"Paste Device", &OnChainView<&TChain::PasteDevice>, LetterKeyCode(u'V'), kControl,
     false},
    {u"Edit", u"Rename Device", &OnChainView<&TChain::RenameDevice>, LetterKeyCode(u'R'), kControl,
     false},
    {u"Edit", u"Move Device Left", &OnChainView<&TChain::MoveDeviceLeft>, kKeyCodeLeft,
     kAlt | kControl, true},
    {u"Edit", u"Move Device Right", &OnChainView<&TChain::MoveDeviceRight>, kKeyCodeRight,
     kAlt | kControl, true},
    {u"Edit", u"Init Device Settings", &OnChainView<&TChain::InitDeviceSettings>, kKeyCodeDelete,
     kShift | kControl, false},
    {u"Edit", u"Init Device Settings (2nd)", &InitDeviceSettingsSecondKey, kKeyCodeBack,
     kShift | kControl, false},
    {u"Edit", u"Paste Device Settings", &OnChainView<&TChain::PasteDeviceSettings>,
     LetterKeyCode(u'V'), kShift | kControl, false},
    {u"Edit", u"Bypass/Activate Device", &OnChainView<&TChain::BypassOrActivateDevice>,
     kKeyCodeReturn, 0, false},
    {u"Edit", u"Open Editor", &OnChainView<&TChain::OpenEditor>, kKeyCodeReturn, kControl, false},
};
// This catches a row or enum entry added alone. It compares counts, not order, so two swapped rows
// would still compile.
static_assert(sizeof(kDspChainKeys) / sizeof(kDspChainKeys[0]) == kDspChainCommandCount);

}  // namespace

TFilterDeviceChainView* FocusedDeviceChainView() {
  // Chains nest (a Kovvel's inner chain): the innermost one was meant.
  return KeyCommandTargetOf<TFilterDeviceChainView>(TViewUnderPoint::kInnermost);
}

// The command must be a real row; kDspChainCommandCount is one past the end.
TKeyBindingHandler::TFunction DspChainKeyHandler(TDspChainCommand command) {
  return kDspChainKeys[command].mHandler;
}

// The scope is derived from the chain view's type, the same type FocusedDeviceChainView searches
// for when a handler runs.
void RegisterDspChainKeyBindings(TKeyboardBindings& bindings) {
  RegisterKeyBindingRows(bindings, TString(u"DSP Chain"),
                         KeyBindingScopeOf<TFilterDeviceChainView>(), kDspChainKeys);
}

}  // namespace velmora
