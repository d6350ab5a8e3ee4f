#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/ZippedDocumentTestSupport.h"
#include "files/legacy/LegacyFileWriter.h"
#include "foundation/files/File.h"
#include "model/devices/DeviceTestSupport.h"

namespace velmora {

// A test device that writes down the legacy calls it gets, in order.
class TLegacyTestDevice : public TTestDevice {
 public:
  // With `withReset`, a parameter "Reset" too.
  explicit TLegacyTestDevice(const char16_t* typeName, bool withReset = false);

  void ReadLegacyChunk(TFile& file) override;
  void ReadLegacyExtrasChunk(TFile& file) override;
  void EnsureParameterCount(int count) override;

  // Bytes the own chunk and the extras read (an int32 each by default).
  int mChunkBytes = 4;
  int mExtrasBytes = 0;
  std::vector<std::string> mCalls;
  TPtr<TFilterDeviceParameter> mpReset;
};

// The file handler's fixture with older files written into its folder and
// the test devices listed under the names older chains use.
class LegacyFilesTest : public ZippedDocumentTest {
 protected:
  LegacyFilesTest();
  ~LegacyFilesTest() override;

  TDirectory Folder() const;
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  // The bytes in a file opened for reading at their start.
  std::unique_ptr<TFile> Open(const std::vector<uint8_t>& bytes) const;
  // Lists a creator of test devices of the type name under the category;
  // the creator makes legacy test devices unless another is given.
  static void ListTestDevice(const std::string& category, const char16_t* typeName,
                             std::function<TPtr<TFilterDevice>()> creator = nullptr,
                             const char16_t* className = u"TTestDevice");
  // The messages shown since the last call, "kind: text" each.
  std::vector<std::string> TakeMessages();

  // "category: name" of each test device the factory made.
  static std::vector<std::string> mRequests;
};

}  // namespace velmora
