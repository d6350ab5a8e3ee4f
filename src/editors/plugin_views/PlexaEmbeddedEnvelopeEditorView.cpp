/*
 * Hands the envelope editor's requests to show or hide its panel to the frame, which is held
 * weakly, so both calls do nothing once the frame is gone.
 */
#include "editors/plugin_views/PlexaEmbeddedEnvelopeEditorView.h"

#include "editors/plugin_views/PlexaEditorFrameView.h"

namespace velmora {

TPlexaEmbeddedEnvelopeEditorView::TPlexaEmbeddedEnvelopeEditorView(TPlexaEditorFrameView* frame)
    : mFrame(frame) {}

void TPlexaEmbeddedEnvelopeEditorView::ShowPanel() {
  if (TPlexaEditorFrameView* frame = mFrame.Get()) frame->ShowEmbeddedEnvelopeEditor();
}

void TPlexaEmbeddedEnvelopeEditorView::HidePanel() {
  if (TPlexaEditorFrameView* frame = mFrame.Get()) frame->HideEmbeddedEnvelopeEditor();
}

}  // namespace velmora
