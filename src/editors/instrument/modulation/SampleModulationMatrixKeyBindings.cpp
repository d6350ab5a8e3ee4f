/*
 * Maps keys to the commands of the sample modulation matrix. Each table row joins a category, a
 * name, a handler and a default key; the handlers are plain functions that look up the current
 * matrix at the moment of the key event, so the table holds no pointer to a view. The same table
 * serves registration with the keyboard bindings and the lookup of a handler by command.
 */
#include "editors/instrument/modulation/SampleModulationMatrixKeyBindings.h"

#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "gui/keybindings/KeyBindingRow.h"
#include "gui/platform/events/KeyboardKey.h"

namespace velmora {

namespace {

using TMatrix = TSampleModulationMatrixView;

// A command of the instance's matrix, on the key's press.
template <void (TMatrix::*kCommand)()>
void OnMatrix(bool released, bool /*repeated*/) {
  // Press and release both arrive here; without this test a command would run twice per keystroke.
  // If there is no current matrix, the key does nothing.
  if (released) return;
  if (TMatrix* matrix = TMatrix::Current()) (matrix->*kCommand)();
}

// A separate template because MoveSelection takes an argument: each move kind becomes its own
// function that fits the table's handler type.
template <TMatrix::TMoveKind kKind>
void MoveSetSelection(bool released, bool /*repeated*/) {
  if (released) return;
  if (TMatrix* matrix = TMatrix::Current()) matrix->MoveSelection(kKind);
}

// The in-place rename starts when the key comes up, so that its release
// does not reach the new field.
void RenameSetOnRelease(bool released, bool /*repeated*/) {
  if (!released) return;
  if (TMatrix* matrix = TMatrix::Current()) matrix->RenameSelectedSet();
}

constexpr int32_t kMatrixShift = kKeyModifierShift;
constexpr int32_t kMatrixControl = kKeyModifierControl;

// Control with X, C and V moves whole sets here, not single devices.
const TKeyBindingRow kMatrixKeys[] = {
    {u"Navigation", u"Move Left", &MoveSetSelection<TMatrix::kMoveLeft>, kKeyCodeLeft, 0, true},
    {u"Navigation", u"Move Right", &MoveSetSelection<TMatrix::kMoveRight>, kKeyCodeRight, 0, true},
    {u"Navigation", u"Move Up", &MoveSetSelection<TMatrix::kMoveUp>, kKeyCodeUp, 0, true},
    {u"Navigation", u"Move Down", &MoveSetSelection<TMatrix::kMoveDown>, kKeyCodeDown, 0, true},
    {u"Navigation", u"Select First Set", &MoveSetSelection<TMatrix::kSelectFirstSet>, kKeyCodeHome,
     0, false},
    {u"Navigation", u"Select Last Set", &MoveSetSelection<TMatrix::kSelectLastSet>, kKeyCodeEnd, 0,
     false},
    {u"Navigation", u"Select Next Set", &OnMatrix<&TMatrix::SelectNextSet>, kKeyCodeTab, 0, true},
    {u"Navigation", u"Select Previous Set", &OnMatrix<&TMatrix::SelectPreviousSet>, kKeyCodeTab,
     kMatrixShift, true},
    {u"Sets", u"Insert New Set", &OnMatrix<&TMatrix::InsertNewSet>, LetterKeyCode(u'T'),
     kMatrixControl, false},
    {u"Device Chain", u"Delete Set", &OnMatrix<&TMatrix::DeleteSelectedSet>, LetterKeyCode(u'T'),
     kMatrixShift | kMatrixControl, false},
    {u"Device Chain", u"Duplicate Chain", &OnMatrix<&TMatrix::DuplicateSelectedSet>,
     LetterKeyCode(u'D'), kMatrixControl, false},
    {u"Device Chain", u"Rename Set", &RenameSetOnRelease, LetterKeyCode(u'R'), kMatrixControl,
     false},
    {u"Device Chain", u"Cut All Devices", &OnMatrix<&TMatrix::CutAllDevices>, LetterKeyCode(u'X'),
     kMatrixControl, false},
    {u"Device Chain", u"Copy All Devices", &OnMatrix<&TMatrix::CopyAllDevices>, LetterKeyCode(u'C'),
     kMatrixControl, false},
    {u"Device Chain", u"Paste All Devices", &OnMatrix<&TMatrix::PasteAllDevices>,
     LetterKeyCode(u'V'), kMatrixControl, false},
    {u"Device Chain", u"Delete All Devices", &OnMatrix<&TMatrix::DeleteAllDevices>, kKeyCodeNone, 0,
     false},
    {u"Device Chain", u"Load Set...", &OnMatrix<&TMatrix::LoadSet>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Save Set As...", &OnMatrix<&TMatrix::SaveSetAs>, kKeyCodeNone, 0, false},
};
// Catches a row added without its command, or the reverse. It compares only the counts, so two
// swapped rows still compile and would exchange their handlers in the lookup below.
static_assert(sizeof(kMatrixKeys) / sizeof(kMatrixKeys[0]) == kSampleModulationMatrixCommandCount);

}  // namespace

// The command's value is the row's index, so the rows must stand in the order of the enum. The
// index is not checked: the command has to be below kSampleModulationMatrixCommandCount.
TKeyBindingHandler::TFunction SampleModulationMatrixKeyHandler(
    TSampleModulationMatrixCommand command) {
  return kMatrixKeys[command].mHandler;
}

// Hands over the whole table, including the rows with kKeyCodeNone, which name a command without
// giving it a default key.
void RegisterSampleModulationMatrixKeyBindings(TKeyboardBindings& bindings,
                                               TKeyBindingScope matrixClass) {
  RegisterKeyBindingRows(bindings, TString(u"Sample Modulation Matrix"), matrixClass, kMatrixKeys);
}

}  // namespace velmora
