/*
 * Compares effect devices with tables of expected values. One check covers the names, another the
 * parameters and the order of their elements in the saved XML, and the last feeds legacy chunks
 * through real files to new devices. The first two expect a device still in its initial state.
 */
#include "devices/support/EffectDeviceTestSupport.h"

#include <gtest/gtest.h>

#include "foundation/files/File.h"
#include "model/devices/DeviceTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

namespace VelmoraTest {

void ExpectEffectNames(const TFilterDevice& device, const TString& classDisplayName,
                       const char* element) {
  const std::string name = Utf8(classDisplayName);
  EXPECT_EQ(name, Utf8(device.DeviceTypeName()));
  EXPECT_EQ(name, Utf8(device.DisplayName()));
  EXPECT_EQ(name, Utf8(device.ShortDisplayName()));
  EXPECT_EQ(element, Utf8(device.RootElementName()));
}

void ExpectEffectParameters(TFilterDevice& device, const std::vector<TEffectParameterRow>& rows) {
  // Parameter 0 is IsActive and has no row, so row i describes parameter i + 1. A wrong count ends
  // the check here, before a row could ask for a parameter that does not exist.
  ASSERT_EQ(int(rows.size()) + 1, device.ParameterCount());
  EXPECT_EQ("IsActive", Utf8(device.Parameter(0)->Name()));
  std::vector<std::string> elements = {"<IsActive>"};
  for (size_t i = 0; i < rows.size(); ++i) {
    const TEffectParameterRow& row = rows[i];
    TFilterDeviceParameter& parameter = *device.Parameter(int(i) + 1);
    SCOPED_TRACE(row.mName);
    EXPECT_EQ(row.mName, Utf8(parameter.Name()));
    EXPECT_EQ(row.mShownName ? row.mShownName : row.mName, Utf8(parameter.DisplayName()));
    EXPECT_FLOAT_EQ(row.mMin, parameter.Range().mMin);
    EXPECT_FLOAT_EQ(row.mMax, parameter.Range().mMax);
    EXPECT_FLOAT_EQ(row.mDefault, parameter.DefaultValue());
    EXPECT_FLOAT_EQ(row.mDefault, parameter.Value());
    EXPECT_EQ(row.mKind, parameter.ValueKind());
    EXPECT_EQ(row.mCentred, parameter.Bipolar());
    EXPECT_EQ(row.mVisualization, parameter.VisualizationObservable().Value());
    EXPECT_EQ(row.mFlags, parameter.Flags());
    EXPECT_EQ(row.mText, Utf8(parameter.ValueText()));
    // A row without an element name is left out of the XML check: Volume, none, Panning looks for
    // IsActive, Volume, Panning in that order.
    if (row.mElement) {
      elements.push_back(std::string("<") + row.mElement + ">");
    }
  }
  // The pointers are taken once the list is complete, since a growing vector may move its strings
  // and leave earlier pointers dangling.
  std::vector<const char*> inOrder;
  for (const std::string& element : elements) inOrder.push_back(element.c_str());
  ExpectElementsInOrder(SavedXml(device), inOrder);
}

void ExpectLegacyChunks(const std::function<TPtr<TFilterDevice>()>& newDevice,
                        const std::vector<TLegacyChunkCase>& cases) {
  for (const TLegacyChunkCase& test : cases) {
    SCOPED_TRACE(test.mName);
    const TPtr<TFilterDevice> device = newDevice();
    std::vector<uint8_t> content = test.mBytes.mBytes;
    // Another chunk is placed behind the tested one, so a reader that goes too far finds more
    // bytes instead of the end of the file. The position check then shows whether it stopped where
    // it should; with mConsumed at 0 neither is done.
    if (test.mConsumed > 0) {
      TChunkBytes next;
      next.Tag("DspDevice00").Int(1).Int(2).Int(3);
      content.insert(content.end(), next.mBytes.begin(), next.mBytes.end());
    }
    const std::string path = CurrentTestFolder(std::string(test.mName) + "-") + "chunk.bin";
    ASSERT_TRUE(WriteFileBytes(path, content));
    TFile file(Text(path));
    ASSERT_TRUE(file.Open(TFile::kRead));
    EXPECT_EQ(test.mError, ThrownText([&] { device->ReadLegacyChunk(file); }));
    if (test.mConsumed > 0) {
      EXPECT_EQ(test.mConsumed, file.Position());
    }
    file.Close();
    // Values are compared even when an error was expected, so such a case also states what the
    // device holds after the failed read.
    EXPECT_FLOAT_EQ(test.mFirst, device->Parameter(1)->Value());
    EXPECT_FLOAT_EQ(test.mSecond, device->Parameter(2)->Value());
    EXPECT_EQ(test.mActive, device->IsActive());
  }
}

}  // namespace VelmoraTest

}  // namespace velmora
