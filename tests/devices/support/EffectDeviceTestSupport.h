#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDevice.h"
#include "document/DocumentTestSupport.h"
#include "support/ChunkBytes.h"

namespace velmora {

// A running device model and a new device of the class under test.
template <typename TDevice>
class EffectDeviceTest : public ::testing::Test {
 protected:
  TDeviceModelScope mModel;
  TPtr<TDevice> mpDevice{new TDevice()};
};

namespace VelmoraTest {

// A built-in effect's names: its class display name serves as type,
// display and short name; its XML element is the class name without "T".
void ExpectEffectNames(const TFilterDevice& device, const TString& classDisplayName,
                       const char* element);

inline constexpr int kContinuous = TFilterDeviceParameter::kContinuousParameter;
inline constexpr int kDevice = TFilterDeviceParameter::kDeviceOnly;
inline constexpr int kMixerAndDevice = TFilterDeviceParameter::kMixerAndDevice;
inline constexpr int kStepped = TFilterDeviceParameter::kStepped;

// One parameter of an effect device as its table gives it, in the order of
// the device's parameter list after IsActive. A parameter without an
// element saves no value of its own (a trigger).
struct TEffectParameterRow {
  const char* mName;
  const char* mElement;
  float mMin;
  float mMax;
  float mDefault;
  int mKind;
  int mCentred;
  int mVisualization;
  // The text of the default value.
  const char* mText;
  // The name shown when the device relabels the parameter; null for mName.
  const char* mShownName = nullptr;
  int mFlags = TFilterDeviceParameter::kDefaultFlags;
};

// The device's parameters after IsActive are exactly the rows, each with
// its flags and saved under its element.
void ExpectEffectParameters(TFilterDevice& device, const std::vector<TEffectParameterRow>& rows);

// Sets each parameter after IsActive to its value, saves, loads into a new
// device and expects the values back and the same XML.
template <typename TDevice>
void ExpectParametersRoundTrip(const std::vector<float>& values) {
  TPtr<TDevice> pDevice(new TDevice());
  for (size_t i = 0; i < values.size(); ++i) pDevice->Parameter(int(i) + 1)->SetValue(values[i]);
  const std::string xml = SavedXml(*pDevice);
  TPtr<TDevice> pRead(new TDevice());
  pRead->LoadFromMemory(ToBytes(xml));
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_FLOAT_EQ(values[i], pRead->Parameter(int(i) + 1)->Value()) << i;
  }
  EXPECT_EQ(xml, SavedXml(*pRead));
}

// One older binary chunk and what the device holds after reading it: the
// values of its first two parameters after IsActive and its activity.
struct TLegacyChunkCase {
  const char* mName;
  TChunkBytes mBytes;
  // The bytes a whole chunk consumes, which a next record then follows; 0
  // for a chunk that ends early with the file.
  int mConsumed;
  float mFirst;
  float mSecond;
  bool mActive;
  // "" when nothing is thrown.
  const char* mError;
};

inline constexpr const char* kUnexpectedEnd = "Unexpected end of file!";

// Reads each case's bytes from a file into a new device.
void ExpectLegacyChunks(const std::function<TPtr<TFilterDevice>()>& newDevice,
                        const std::vector<TLegacyChunkCase>& cases);

}  // namespace VelmoraTest

}  // namespace velmora
