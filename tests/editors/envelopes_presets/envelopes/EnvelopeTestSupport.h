/*
 * Sets up the window, clipboard and document that envelope view tests run on, and gives them a way
 * to draw and look at the result. Each test gets its own clipboard instance and document, while
 * node classes are registered once per suite.
 */
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "document/xml/NodeRegistry.h"
#include "editors/envelopes_presets/envelopes/EnvelopeDocumentSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "foundation/application/Clipboard.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "model/devices/ClipboardDocuments.h"
#include "model/devices/EnvelopeSelection.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace EnvelopeViewTest {

// A 640 x 260 window with the skin, the clipboard slot of envelope
// selections and an envelope document.
class EnvelopeFixture : public ControlsTest::ControlsFixture {
 protected:
  EnvelopeFixture() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{640, 260});
    mpFrame->SetSize(640, 260);
    TClipboard::CreateInstance();
    TClipboard::RegisterSlot(ClipboardSlotNameOf(TString(u"TEnvelopeSelectionContent")));
  }
  ~EnvelopeFixture() override { TClipboard::DestroyInstance(); }
  // Hides the base's static set-up and so has to call it; a derived suite that adds its own must
  // call this one in turn.
  static void SetUpTestSuite() {
    ControlsFixture::SetUpTestSuite();
    RegisterDocumentNodeClass(u"TEnvelopeSelectionContent",
                              &CreateDocumentNodeOfClass<TEnvelopeSelectionContent>);
  }

  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "envelope-screenshots", name).empty());
  }
  // Draws anew for each pixel, so pending changes show without an explicit Draw.
  TColor PixelAt(int32_t x, int32_t y) { return Draw()->Pixel(TPoint{x, y}); }

  TPtr<TEnvelopesDocument> mpDocument{new TEnvelopesDocument(3)};
  // Refers into mpDocument, which therefore has to be declared before it.
  TEnvelope& mEnvelope = *mpDocument->mEnvelopes[0];
};

}  // namespace EnvelopeViewTest

}  // namespace velmora
