#pragma once

#include <string>

#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"

namespace velmora {

namespace EnvelopeViewTest {

// The panel as a frame would place it: shown with content, hidden without;
// it counts both.
class TTestEmbeddedPanel : public TEmbeddedEnvelopeEditorView {
 public:
  void ShowPanel() override {
    ++mShown;
    SetVisible(true);
  }
  void HidePanel() override {
    ++mHidden;
    SetVisible(false);
  }
  int mShown = 0;
  int mHidden = 0;
};

// An owner of a small envelope view with every hook the editor copies; it
// counts what reaches it. Destroying it leaves the view's hooks pointing at
// freed memory, as a device view's destruction does.
class TEnvelopeHookOwner {
 public:
  explicit TEnvelopeHookOwner(TEnvelopeView& view) {
    TEnvelopeViewCallbacks& hooks = view.Callbacks();
    hooks.mCreateEnvelope = [](void* context, TEnvelope*, TEnvelopePoint) {
      ++static_cast<TEnvelopeHookOwner*>(context)->mCalls;
    };
    hooks.mpCreateEnvelopeContext = this;
    hooks.mEnvelopeEmptied = [](void* context, TEnvelope*, TEnvelopeView*) {
      ++static_cast<TEnvelopeHookOwner*>(context)->mCalls;
    };
    hooks.mpEnvelopeEmptiedContext = this;
    hooks.mLine = [](void* context, int32_t, TView*, int32_t) {
      ++static_cast<TEnvelopeHookOwner*>(context)->mCalls;
    };
    hooks.mpLineContext = this;
    view.SetPlayingPositionsProvider(
        [](void* context, TEnvelope*, TEnvelopePlayingPos* positions, int32_t capacity) -> int32_t {
          auto* self = static_cast<TEnvelopeHookOwner*>(context);
          ++self->mCalls;
          if (capacity < 1) return 0;
          positions[0] = TEnvelopePlayingPos{0, self->mPosition};
          return 1;
        },
        this);
  }
  int mCalls = 0;
  float mPosition = 4.0f;
};

}  // namespace EnvelopeViewTest

}  // namespace velmora
