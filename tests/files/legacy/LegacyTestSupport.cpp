/*
 * Supports the legacy file tests with a scripted device, temporary files and a log of device
 * requests. Listed devices add to the log when they are created, and the fixture's constructor
 * clears it for the next test.
 */
#include "files/legacy/LegacyTestSupport.h"

#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/LegacyChunks.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;

TLegacyTestDevice::TLegacyTestDevice(const char16_t* typeName, bool withReset) : TTestDevice(typeName) {
  if (withReset) {
    // The extra parameter exists only on request, so tests can have devices with and without it.
    mpReset = new TFilterDeviceParameter(TString(u"Reset"), TRange<float>{0.0f, 1.0f}, 0.0f,
                                         TFilterDeviceParameter::kContinuousParameter, 0,
                                         TFilterDeviceParameter::kDeviceOnly);
    RegisterParameter(mpReset.Get(), u"mpReset");
  }
}

void TLegacyTestDevice::ReadLegacyChunk(TFile& file) {
  mCalls.push_back("chunk");
  // Skipping the configured number of bytes leaves the file where a real device's reader would, so
  // whatever follows the chunk can still be read.
  SkipLegacyChunkBytes(file, mChunkBytes);
}

void TLegacyTestDevice::ReadLegacyExtrasChunk(TFile& file) {
  mCalls.push_back("extras");
  SkipLegacyChunkBytes(file, mExtrasBytes);
}

void TLegacyTestDevice::EnsureParameterCount(int count) { mCalls.push_back("count " + std::to_string(count)); }

// Shared by all fixtures because the creators run without one at hand.
std::vector<std::string> LegacyFilesTest::mRequests;

LegacyFilesTest::LegacyFilesTest() { mRequests.clear(); }
LegacyFilesTest::~LegacyFilesTest() = default;

TDirectory LegacyFilesTest::Folder() const { return TDirectory(Text(mFolder)); }

void LegacyFilesTest::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  ASSERT_TRUE(VelmoraTest::WriteFileBytes(mFolder + name, bytes));
}

std::unique_ptr<TFile> LegacyFilesTest::Open(const std::vector<uint8_t>& bytes) const {
  // Counting across all tests gives every file its own path, so opening a second one never
  // overwrites bytes still being read.
  static int sCount = 0;
  const std::string path = mFolder + "bytes" + std::to_string(++sCount) + ".bin";
  EXPECT_TRUE(VelmoraTest::WriteFileBytes(path, bytes));
  auto file = std::make_unique<TFile>(Text(path));
  EXPECT_TRUE(file->Open(TFile::kRead));
  return file;
}

void LegacyFilesTest::ListTestDevice(const std::string& category, const char16_t* typeName,
                                     std::function<TPtr<TFilterDevice>()> creator, const char16_t* className) {
  TFilterDeviceFactory::TDeviceInfo info;
  info.mCategory = Text(category);
  info.mDisplayName = TString(typeName);
  info.mTypeName = TString(className);
  // The lambda keeps the bare typeName pointer, so the text must outlive the registration, as a
  // literal does. Category and name are read when the device is created, not when it is listed.
  info.mCreator = [typeName, creator] {
    const TFilterDeviceFactory& factory = *TFilterDeviceFactory::Instance();
    mRequests.push_back(VelmoraTest::Utf8(factory.CurrentCategory()) + ": " + VelmoraTest::Utf8(factory.CurrentName()));
    return creator ? creator() : TPtr<TFilterDevice>(new TLegacyTestDevice(typeName));
  };
  // Registration takes a category's whole list, so the existing records are passed along with the
  // new one.
  TList<TFilterDeviceFactory::TDeviceInfo> records =
      TFilterDeviceFactory::Instance()->DeviceInfosOfCategory(Text(category));
  records.Append(info);
  TFilterDeviceFactory::Instance()->RegisterDevices(records, Text(category));
}

std::vector<std::string> LegacyFilesTest::TakeMessages() {
  std::vector<std::string> messages;
  // Swapping with an empty list hands over the messages and clears the log in one step.
  messages.swap(mMessages.mMessages);
  return messages;
}

}  // namespace velmora
