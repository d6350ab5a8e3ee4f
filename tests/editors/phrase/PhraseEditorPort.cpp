/*
 * Makes the port's offscreen and window surfaces as counting in-memory ones, both through one
 * function.
 */
#include "editors/phrase/PhraseEditorPort.h"

#include "editors/phrase/PhraseRendererRig.h"

namespace velmora {

namespace PhraseEditorViewTest {

TPtr<TSurface> TPhraseEditorPort::CreateLockedOffscreenSurface(
    const TSurfaceSize& size, const TRestoreCallback& restoreCallback) {
  TPtr<PhraseLinesTest::TCountingSurface> surface(new PhraseLinesTest::TCountingSurface(size));
  // Locked before the fill, and handed to the caller still locked.
  surface->TMemorySurface::Lock();
  surface->Fill(TColor());
  surface->SetRestoreCallback(restoreCallback);
  return TPtr<TSurface>(surface.Get());
}

TPtr<TSurface> TPhraseEditorPort::CreateWindowSurface(TWindow& /*window*/,
                                                      const TSurfaceSize& size) {
  // The window plays no part, and an empty callback is passed on.
  return CreateLockedOffscreenSurface(size, TRestoreCallback());
}

}  // namespace PhraseEditorViewTest

}  // namespace velmora
