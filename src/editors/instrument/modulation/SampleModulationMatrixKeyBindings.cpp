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
  if (released) return;
  if (TMatrix* matrix = TMatrix::Current()) (matrix->*kCommand)();
}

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

const TKeyBindingRow kMatrixKeys[] = {
    {u"Navigation", u"Move Left", &MoveSetSelection<TMatrix::kMoveLeft>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Move Right", &MoveSetSelection<TMatrix::kMoveRight>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Move Up", &MoveSetSelection<TMatrix::kMoveUp>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Move Down", &MoveSetSelection<TMatrix::kMoveDown>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Select First Set", &MoveSetSelection<TMatrix::kSelectFirstSet>, kKeyCodeNone, 0,
     false},
    {u"Navigation", u"Select Last Set", &MoveSetSelection<TMatrix::kSelectLastSet>, kKeyCodeNone, 0,
     false},
    {u"Navigation", u"Select Next Set", &OnMatrix<&TMatrix::SelectNextSet>, kKeyCodeNone, 0, true},
    {u"Navigation", u"Select Previous Set", &OnMatrix<&TMatrix::SelectPreviousSet>, kKeyCodeNone, 0,
     true},
    {u"Sets", u"Insert New Set", &OnMatrix<&TMatrix::InsertNewSet>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Delete Set", &OnMatrix<&TMatrix::DeleteSelectedSet>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Duplicate Chain", &OnMatrix<&TMatrix::DuplicateSelectedSet>, kKeyCodeNone, 0,
     false},
    {u"Device Chain", u"Rename Set", &RenameSetOnRelease, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Cut All Devices", &OnMatrix<&TMatrix::CutAllDevices>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Copy All Devices", &OnMatrix<&TMatrix::CopyAllDevices>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Paste All Devices", &OnMatrix<&TMatrix::PasteAllDevices>, kKeyCodeNone, 0,
     false},
    {u"Device Chain", u"Delete All Devices", &OnMatrix<&TMatrix::DeleteAllDevices>, kKeyCodeNone, 0,
     false},
    {u"Device Chain", u"Load Set...", &OnMatrix<&TMatrix::LoadSet>, kKeyCodeNone, 0, false},
    {u"Device Chain", u"Save Set As...", &OnMatrix<&TMatrix::SaveSetAs>, kKeyCodeNone, 0, false},
};

}  // namespace

void RegisterSampleModulationMatrixKeyBindings(TKeyboardBindings& bindings,
                                               TKeyBindingScope matrixClass) {
  const TString category(u"Sample Modulation Matrix");
  bindings.AddCategory(category, matrixClass);
  for (const TKeyBindingRow& row : kMatrixKeys) {
    bindings.AddBindingVA(category, TString(row.mTopic), TString(row.mName), row.mHandler,
                          TKeyboardKey(row.mKeyCode, row.mModifiers), row.mAutoRepeat);
  }
}

}  // namespace velmora
