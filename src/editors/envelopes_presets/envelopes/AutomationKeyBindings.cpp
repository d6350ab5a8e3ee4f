/*
 * Binds keys to the commands of the focused envelope view. One table holds a row for each command
 * with its group, name, handler, key and modifiers; it is registered as a whole, and single
 * handlers can be fetched from it by command. The handlers keep no state: each looks up its target
 * when the key is pressed and does nothing if there is none. `TAutomationCommand` serves as the
 * row index, so the order of the rows must follow it.
 */
#include "editors/envelopes_presets/envelopes/AutomationKeyBindings.h"

#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "model/devices/Envelope.h"

namespace velmora {

namespace {

// The target's command, on the key press only.
template <void (TEnvelopeView::*Command)()>
void OnEnvelopeView(bool released, bool /*repeated*/) {
  // Handlers are called for the release as well; without this check one stroke would run a command
  // twice, and a toggle such as the draw tool would flip straight back. The repeat flag is
  // ignored, so a repeated press runs the command again.
  if (released) return;
  if (TEnvelopeView* view = FocusedEnvelopeView()) (view->*Command)();
}

// The move is a template argument, so each one becomes a function of its own with the handler's
// signature, whose address a table row can hold.
template <TEnvelopeView::TCursorMove Move>
void MoveEnvelopeCursor(bool released, bool /*repeated*/) {
  if (released) return;
  if (TEnvelopeView* view = FocusedEnvelopeView()) view->MoveCursor(Move);
}

// Own handlers, so that each keeps a key of its own; the selecting comes
// from the Shift their keys hold.
void MoveToStartAndSelect(bool released, bool repeated) {
  // The call is the same as for plain "Move to Start"; nothing about selecting is passed on.
  MoveEnvelopeCursor<TEnvelopeView::kMoveStart>(released, repeated);
}

void MoveToEndAndSelect(bool released, bool repeated) {
  MoveEnvelopeCursor<TEnvelopeView::kMoveEnd>(released, repeated);
}

// The table uses 1 for up and -1 for down.
template <int32_t Direction>
void ShiftEnvelopeValues(bool released, bool /*repeated*/) {
  if (released) return;
  if (TEnvelopeView* view = FocusedEnvelopeView()) view->ShiftValues(Direction);
}

// Here 1 stands for right and -1 for left.
template <int32_t Direction>
void ShiftEnvelopeTimes(bool released, bool /*repeated*/) {
  if (released) return;
  if (TEnvelopeView* view = FocusedEnvelopeView()) view->ShiftTimes(Direction);
}

// By a 64th up or down.
template <int32_t Sixtyfourths>
void AmplifyEnvelope(bool released, bool /*repeated*/) {
  if (released) return;
  // The conversion has to come before the division: as integers, 65 / 64 would give 1 and 63 / 64
  // would give 0. The factors are 1.015625 and 0.984375; their product is 4095 / 4096, so one step
  // up and one down do not cancel out exactly.
  if (TEnvelopeView* view = FocusedEnvelopeView()) view->Amplify(float(Sixtyfourths) / 64.0f);
}

// The shape is fixed for each row in the same way; the four rows at the table's end use it.
template <TEnvelope::TShape Shape>
void GenerateEnvelope(bool released, bool /*repeated*/) {
  if (released) return;
  if (TEnvelopeView* view = FocusedEnvelopeView()) view->Generate(Shape);
}

using TEnv = TEnvelopeView;

constexpr int32_t kEnvShift = kKeyModifierShift;
constexpr int32_t kEnvControl = kKeyModifierControl;
// A row with this value has no key of its own but still counts as a command, with its index and
// handler.
constexpr int32_t kNoKey = kKeyCodeNone;

// A row inserted or moved without the same change in `TAutomationCommand` shifts the commands
// after it onto wrong handlers. Several rows share a key and differ only in the modifiers: Left
// alone goes to the previous line, with Control to the start, and with Shift and Control to the
// start while selecting. No two rows that have a key share both key and modifiers, which a new row
// should keep up.
const TKeyBindingRow kAutomationKeys[] = {
    {u"Navigation", u"Move to Previous Line", &MoveEnvelopeCursor<TEnv::kMovePreviousLine>,
     kKeyCodeLeft, 0, true},
    {u"Navigation", u"Move to Next Line", &MoveEnvelopeCursor<TEnv::kMoveNextLine>, kKeyCodeRight,
     0, true},
    {u"Navigation", u"Move to Start", &MoveEnvelopeCursor<TEnv::kMoveStart>, kKeyCodeLeft,
     kEnvControl, false},
    {u"Navigation", u"Move to End", &MoveEnvelopeCursor<TEnv::kMoveEnd>, kKeyCodeRight, kEnvControl,
     false},
    {u"Navigation", u"Move to Start and Select", &MoveToStartAndSelect, kKeyCodeLeft,
     kEnvShift | kEnvControl, false},
    {u"Navigation", u"Move to End and Select", &MoveToEndAndSelect, kKeyCodeRight,
     kEnvShift | kEnvControl, false},
    {u"Modify Points", u"Create/Delete Point", &OnEnvelopeView<&TEnv::TogglePointAtCursor>,
     kKeyCodeReturn, 0, false},
    {u"Modify Points", u"Edit Point Time", &OnEnvelopeView<&TEnv::EditPointTime>,
     LetterKeyCode(u'T'), kEnvControl, false},
    {u"Modify Points", u"Edit Point Value", &OnEnvelopeView<&TEnv::EditPointValue>, kKeyCodeReturn,
     kEnvShift, false},
    {u"Selection", u"Begin Selection", &OnEnvelopeView<&TEnv::BeginSelection>, LetterKeyCode(u'B'),
     kEnvControl, false},
    {u"Selection", u"End Selection", &OnEnvelopeView<&TEnv::EndSelection>, LetterKeyCode(u'E'),
     kEnvControl, false},
    {u"Selection", u"Select Whole Envelope", &OnEnvelopeView<&TEnv::SelectAll>, LetterKeyCode(u'A'),
     kEnvControl, false},
    {u"Selection", u"Unselect Envelope", &OnEnvelopeView<&TEnv::Unselect>, kNoKey, 0, false},
    {u"Tools", u"Draw Tool", &OnEnvelopeView<&TEnv::ToggleDrawTool>, kNoKey, 0, false},
    {u"Tools", u"Line Tool", &OnEnvelopeView<&TEnv::ToggleLineTool>, kNoKey, 0, false},
    {u"Zoom", u"Lock Zoom", &OnEnvelopeView<&TEnv::ToggleZoomLock>, kNoKey, 0, false},
    {u"Zoom", u"Zoom Out Fully", &OnEnvelopeView<&TEnv::ZoomOutFully>, kNoKey, 0, false},
    {u"Zoom", u"Zoom to Current", &OnEnvelopeView<&TEnv::ZoomToCurrent>, kNoKey, 0, false},
    {u"Shift / Amplify", u"Shift Values Up", &ShiftEnvelopeValues<1>, kKeyCodeUp, 0, true},
    {u"Shift / Amplify", u"Shift Values Down", &ShiftEnvelopeValues<-1>, kKeyCodeDown, 0, true},
    {u"Shift / Amplify", u"Shift Values Left", &ShiftEnvelopeTimes<-1>, kKeyCodeTab, kEnvShift,
     true},
    {u"Shift / Amplify", u"Shift Values Right", &ShiftEnvelopeTimes<1>, kKeyCodeTab, 0, true},
    {u"Shift / Amplify", u"Amplify Values Up", &AmplifyEnvelope<65>, kKeyCodeUp, kEnvControl, true},
    {u"Shift / Amplify", u"Amplify Values Down", &AmplifyEnvelope<63>, kKeyCodeDown, kEnvControl,
     true},
    {u"Process", u"Delete", &OnEnvelopeView<&TEnv::DeleteSelection>, kKeyCodeDelete, 0, false},
    {u"Process", u"Cut", &OnEnvelopeView<&TEnv::CutSelection>, LetterKeyCode(u'X'), kEnvControl,
     false},
    {u"Process", u"Cut Time", &OnEnvelopeView<&TEnv::CutTime>, LetterKeyCode(u'K'), kEnvControl,
     false},
    {u"Process", u"Copy", &OnEnvelopeView<&TEnv::CopySelectionToClipboard>, LetterKeyCode(u'C'),
     kEnvControl, false},
    {u"Process", u"Paste", &OnEnvelopeView<&TEnv::Paste>, LetterKeyCode(u'V'), kEnvControl, false},
    {u"Process", u"Paste Continuously", &OnEnvelopeView<&TEnv::PasteContinuously>,
     LetterKeyCode(u'P'), kEnvControl, false},
    {u"Process", u"Insert", &OnEnvelopeView<&TEnv::InsertPaste>, LetterKeyCode(u'I'), kEnvControl,
     false},
    {u"Process", u"Delete Envelope", &OnEnvelopeView<&TEnv::DeleteEnvelope>, kNoKey, 0, false},
    {u"Process", u"Flip", &OnEnvelopeView<&TEnv::Flip>, LetterKeyCode(u'F'), kEnvControl, false},
    {u"Process", u"Mirror", &OnEnvelopeView<&TEnv::Mirror>, LetterKeyCode(u'F'),
     kEnvShift | kEnvControl, false},
    {u"Process", u"Humanize", &OnEnvelopeView<&TEnv::Humanize>, LetterKeyCode(u'R'), kEnvControl,
     false},
    {u"Generate", u"Create Linear Ramp", &GenerateEnvelope<TEnvelope::kRamp>, kNoKey, 0, false},
    {u"Generate", u"Create Exponential Ramp", &GenerateEnvelope<TEnvelope::kExponential>, kNoKey, 0,
     false},
    {u"Generate", u"Create Random Points", &GenerateEnvelope<TEnvelope::kRandom>, kNoKey, 0, false},
    {u"Generate", u"Create Sine Curve", &GenerateEnvelope<TEnvelope::kSine>, kNoKey, 0, false},
};
// Compares only the number of rows: two swapped rows would still compile and run each other's
// command.
static_assert(sizeof(kAutomationKeys) / sizeof(kAutomationKeys[0]) == kAutomationCommandCount);

}  // namespace

// May return null, which is why each handler tests the result before using it.
TEnvelopeView* FocusedEnvelopeView() { return TEnvelopeView::CommandTargetInActiveWindow(); }

// Reads the table rather than the registered bindings, so it also serves commands without a key.
// The index is not checked, so `command` must be below `kAutomationCommandCount`.
TKeyBindingHandler::TFunction AutomationKeyHandler(TAutomationCommand command) {
  return kAutomationKeys[command].mHandler;
}

void RegisterAutomationKeyBindings(TKeyboardBindings& bindings) {
  // The scope ties the rows to the envelope view, the same type the handlers look up as their
  // target.
  RegisterKeyBindingRows(bindings, TString(u"Automation"), KeyBindingScopeOf<TEnvelopeView>(),
                         kAutomationKeys);
}

}  // namespace velmora
