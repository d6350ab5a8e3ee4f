/*
 * Brings up the factories the native device tests need and turns what they and the log hold into
 * plain strings and a count. The constructor creates the DSP and view factories before it
 * registers the document classes, and the destructor undoes the three steps in reverse. The
 * listing functions go through Instance(), so they are meant to be called while a scope is alive.
 */
#include "devices/support/NativeDevicesScope.h"

#include "foundation/system/Log.h"
#include "support/TestEnvironment.h"

namespace velmora {

TNativeDevicesScope::TNativeDevicesScope() {
  TPlayerDspDeviceFactory::Create();
  TFilterDeviceViewFactory::Create();
  RegisterTrackDeviceDocumentClasses();
}

TNativeDevicesScope::~TNativeDevicesScope() {
  FinalizeTrackDeviceDocumentClasses();
  TFilterDeviceViewFactory::Destroy();
  TPlayerDspDeviceFactory::Destroy();
}

namespace VelmoraTest {

std::vector<std::string> NativeRecordLines() {
  std::vector<std::string> lines;
  for (const auto& record : TFilterDeviceFactory::Instance()->DeviceInfosOfCategory(
           TString(TVelmoraTrackDspsFactory::kCategory))) {
    lines.push_back(Utf8(record.mDisplayName) + " | " + Utf8(record.mPath) + " | " +
                    Utf8(record.mFamily) + " | " + Utf8(record.mAlias) + " | " +
                    std::to_string(record.mVisibility) + " | " + Utf8(record.mTypeName));
  }
  return lines;
}

std::vector<std::string> DspTypeNames() {
  std::vector<std::string> names;
  for (const auto& info : TPlayerDspDeviceFactory::Instance()->DeviceInfos()) {
    names.push_back(Utf8(info.mClassName));
  }
  return names;
}

std::vector<std::string> ViewTypeNames() {
  std::vector<std::string> names;
  for (const auto& info : TFilterDeviceViewFactory::Instance()->Creators()) {
    names.push_back(Utf8(info.mTypeName));
  }
  return names;
}

int RegisteringLogLines() {
  const std::string text = ReadFileText(Utf8(TLog::Instance()->FileName()));
  const std::string line = "DspDevices: Registering native DSP effects...";
  int count = 0;
  // The search resumes one character after each hit, so a hit isn't found twice; a log without the
  // text gives 0.
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace VelmoraTest

}  // namespace velmora
