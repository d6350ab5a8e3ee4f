#pragma once

#include "gui/skins/SkinTestSupport.h"

namespace velmora {

namespace PhraseEditorViewTest {

// The skin's images decoded for real, on surfaces that copy as the device
// does (the line cache's blits).
class TPhraseEditorPort : public SkinRig::TImageFilePort {
 public:
  TPtr<TSurface> CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                              const TRestoreCallback& restoreCallback) override;
  TPtr<TSurface> CreateWindowSurface(TWindow& window, const TSurfaceSize& size) override;
};

}  // namespace PhraseEditorViewTest

}  // namespace velmora
