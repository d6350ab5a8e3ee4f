/*
 * Starting creates the preferences and registers three create functions, each under the fixed name
 * by which a snapshot class is looked up. Stopping destroys the preferences and leaves those
 * registrations as they are.
 */
#include "editors/sample/SampleEditorModule.h"

#include "editors/sample/RestoreableSampleState.h"
#include "editors/sample/SampleEditorPrefs.h"

namespace velmora {

void InitializeSampleEditor() {
  TSampleEditorPrefs::Create();
  RegisterRestorableStateClass(TString(u"TRestoreableSampleState"), &CreateRestoreableSampleState);
  RegisterRestorableStateClass(TString(u"TRestoreableSampleRangeState"),
                               &CreateRestoreableSampleRangeState);
  RegisterRestorableStateClass(TString(u"TVoidRestoreableSampleState"),
                               &CreateVoidRestoreableSampleState);
}

void FinalizeSampleEditor() { TSampleEditorPrefs::Destroy(); }

}  // namespace velmora
