#pragma once

#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"

namespace velmora {

class TPlexaEditorFrameView;

// The large envelope editor laid over the frame's editor area: the frame
// places, shows and focuses it when it gets an envelope and hides it when
// it is emptied. GUI role.
class TPlexaEmbeddedEnvelopeEditorView : public TEmbeddedEnvelopeEditorView {
 public:
  explicit TPlexaEmbeddedEnvelopeEditorView(TPlexaEditorFrameView* frame);

  void ShowPanel() override;
  void HidePanel() override;

 private:
  TWeakPtr<TPlexaEditorFrameView> mFrame;
};

}  // namespace velmora
