#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "document/nodes/DocumentRoot.h"
#include "document/xml/NodeRegistry.h"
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

// A document holding envelopes, so that their edits record undo steps.
class TEnvelopesDocument : public TDocumentRoot {
 public:
  explicit TEnvelopesDocument(int count = 1) {
    for (int i = 0; i < count; ++i) {
      mEnvelopes.push_back(TPtr<TEnvelope>(new TEnvelope()));
      static const char16_t* const kNames[] = {u"EnvelopeA", u"EnvelopeB", u"EnvelopeC"};
      AddChildNode(mEnvelopes.back().Get(), TString(kNames[i % 3]), kMemberWritten | kMemberUndoable);
    }
    UpdateElementName();
    for (const TPtr<TEnvelope>& envelope : mEnvelopes) {
      envelope->PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
    }
  }
  std::vector<TPtr<TEnvelope>> mEnvelopes;
};

// The envelope's points as "time:value" pairs.
inline std::string PointsOf(const TEnvelope& envelope) {
  std::string text;
  for (int i = 0; i < envelope.PointCount(); ++i) {
    const TEnvelopePoint point = envelope.Point(i);
    char item[48];
    std::snprintf(item, sizeof item, "%s%d:%g", text.empty() ? "" : " ", point.mTime,
                  double(point.mValue) + 0.0);  // no "-0"
    text += item;
  }
  return text;
}

// Without interpolation unless the test sets a play mode: copies then
// carry exactly the points.
inline void Given(TEnvelope& envelope, int length, const std::vector<TEnvelopePoint>& points) {
  envelope.LengthObservable() = length;
  envelope.DeleteAllPoints();
  for (const TEnvelopePoint& point : points) envelope.AddPoint(point.mTime, point.mValue);
  envelope.Selection().Clear();
}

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
  static void SetUpTestSuite() {
    ControlsFixture::SetUpTestSuite();
    RegisterDocumentNodeClass(u"TEnvelopeSelectionContent",
                              &CreateDocumentNodeOfClass<TEnvelopeSelectionContent>);
  }

  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  void Screenshot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    const std::string path = VelmoraTest::TempRoot() + "/envelope-screenshots/" + name + ".png";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(ViewTest::WritePng(path, ViewTest::ImageOf(*surface)));
  }
  TColor PixelAt(int32_t x, int32_t y) { return Draw()->Pixel(TPoint{x, y}); }

  TEnvelopesDocument mDocument{3};
  TEnvelope& mEnvelope = *mDocument.mEnvelopes[0];
};

}  // namespace EnvelopeViewTest

}  // namespace velmora
