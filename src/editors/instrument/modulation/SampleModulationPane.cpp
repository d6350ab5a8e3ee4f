/*
 * Supplies the factory that makes the editor, matrix and preview for a generator view's Modulation
 * pane, and finds the matrix again from such a view.
 */
#include "editors/instrument/modulation/SampleModulationPane.h"

#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/instrument/modulation/SampleModulationPreviewView.h"
#include "editors/instrument/modulation/SampleModulationView.h"

namespace velmora {

namespace {

// The static_cast is unchecked: the view must be the editor made by MakeModulationViews.
TList<TFocusRootView*> ModulationEditorFocusRoots(const TView& editor) {
  return static_cast<const TSampleModulationView&>(editor).FocusableViews();
}

TSampleGeneratorView::TModulationViews MakeModulationViews(TVelmoraSong* song) {
  // The editor comes first because matrix and preview both take it.
  const TPtr<TSampleModulationView> editor(new TSampleModulationView(song));
  const TPtr<TSampleModulationMatrixView> matrix(new TSampleModulationMatrixView(song, editor.Get()));
  const TPtr<TView> preview(new TSampleModulationPreviewView(song, editor.Get()));
  // The width pointer refers into the matrix, so it is valid only while the matrix lives.
  return TSampleGeneratorView::TModulationViews{TPtr<TFocusRootView>(matrix), preview, TPtr<TView>(editor),
                                                &matrix->PreferredWidth(), &ModulationEditorFocusRoots};
}

}  // namespace

void InstallSampleModulationPane() {
  TSampleGeneratorView::InstallModulationViewsCreator(&MakeModulationViews);
}

TSampleModulationMatrixView* SampleModulationMatrixOf(const TSampleGeneratorView& body) {
  return dynamic_cast<TSampleModulationMatrixView*>(body.ModulationMatrixView());
}

}  // namespace velmora
