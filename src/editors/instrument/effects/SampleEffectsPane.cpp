/*
 * Builds the mixer and the chain editor for the Effects pane in a creator function handed to
 * TSampleGeneratorView, and finds a body's mixer again by casting its effects view.
 */
#include "editors/instrument/effects/SampleEffectsPane.h"

#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/instrument/effects/SampleEffectsView.h"

namespace velmora {

namespace {

TSampleGeneratorView::TEffectsViews MakeEffectsViews(TVelmoraSong* song) {
  TPtr<TSampleEffectsView> chainEditor(new TSampleEffectsView(song));
  // The mixer holds the chain editor by weak pointer, so the returned pair has to carry both
  // views.
  TPtr<TFocusRootView> mixer(new TSampleEffectsMixerView(chainEditor.Get(), song));
  return TSampleGeneratorView::TEffectsViews{mixer, chainEditor};
}

}  // namespace

void InstallSampleEffectsPane() { TSampleGeneratorView::InstallEffectsViewsCreator(&MakeEffectsViews); }

TSampleEffectsMixerView* SampleEffectsMixerOf(const TSampleGeneratorView& body) {
  return dynamic_cast<TSampleEffectsMixerView*>(body.EffectsMixerView());
}

}  // namespace velmora
