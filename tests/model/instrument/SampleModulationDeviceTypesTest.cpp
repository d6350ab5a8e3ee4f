/*
 * Checks that one registration call fills two factories alike: the device records of the
 * "Modulation" category and the creators of the matching views. A table of expected rows drives
 * the checks by index, so its order counts as much as its content. The fixture sets up the model
 * classes and the view factory around each test, and the tests call the registration themselves.
 * The last test swaps the runtime heap for one that refuses a single list's blocks, to see that a
 * failure leaves both factories as they were.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "foundation/memory/Allocators.h"
#include "foundation/memory/TestHeaps.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/DeviceViewClassesTestSupport.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/instrument/InstrumentModel.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TRecord = TFilterDeviceFactory::TDeviceInfo;

// One expected row; the display name also stands for the record's path, family and alias.
struct TModulationType {
  const char* mTypeName;
  const char* mDisplayName;
  TRecord::TVisibility mVisibility;
};

// In the order the factories list them.
const TModulationType kTypes[] = {
    {"TSampleMixerModulationDevice", "Mixer", TRecord::kHidden},
    {"TSampleCompatibilityModulationDevice", "Modulation", TRecord::kHidden},
    {"TSampleAutoAmpModulationDevice", "Follower", TRecord::kHidden},
    {"TSampleOperandModulationDevice", "Operand", TRecord::kShown},
    {"TSampleKeyTrackingModulationDevice", "Key Tracking", TRecord::kShown},
    {"TSampleVelocityTrackingModulationDevice", "Velocity Tracking", TRecord::kShown},
    {"TSampleAhdsrModulationDevice", "AHDSR", TRecord::kShown},
    {"TSampleEnvelopeModulationDevice", "Envelope", TRecord::kShown},
    {"TSampleStepperModulationDevice", "Stepper", TRecord::kShown},
    {"TSampleLfoModulationDevice", "LFO", TRecord::kShown},
    {"TSampleFaderModulationDevice", "Fader", TRecord::kShown},
};
// Taken from the table, so a new row changes the expected counts with it.
constexpr int kTypeCount = int(std::size(kTypes));

// Asks the factory anew on each call, so counts taken before and after a registration can differ.
TList<TRecord> ModulationRecords() {
  return TFilterDeviceFactory::Instance()->DeviceInfosOfCategory(Text("Modulation"));
}

// An instance's device model with its view factory, under a GUI that
// gives the test's view classes.
class SampleModulationDeviceTypes : public ::testing::Test {
 protected:
  // Both scope members are constructed before this body runs, so the classes and the view factory
  // are set up with the model and GUI in place.
  SampleModulationDeviceTypes() {
    RegisterInstrumentModelClasses();
    TFilterDeviceViewFactory::Create();
  }
  // Runs before the members are destroyed, so the view factory goes while both scopes still stand.
  ~SampleModulationDeviceTypes() override { TFilterDeviceViewFactory::Destroy(); }

  TDeviceModelScope mModel;
  TDeviceViewClassesScope mGui;
};

TEST_F(SampleModulationDeviceTypes, ElevenRecordsAndViewEntriesInTheTablesOrder) {
  RegisterSampleModulationDeviceTypes();
  const TList<TRecord> records = ModulationRecords();
  const TList<TFilterDeviceViewFactory::TDeviceInfo>& views =
      TFilterDeviceViewFactory::Instance()->Creators();
  // The counts are asserted because the loop below indexes both lists up to kTypeCount.
  ASSERT_EQ(records.Count(), kTypeCount);
  ASSERT_EQ(views.Count(), kTypeCount);
  for (int i = 0; i < kTypeCount; ++i) {
    const TModulationType& type = kTypes[i];
    const TRecord& record = records[i];
    SCOPED_TRACE(type.mTypeName);
    EXPECT_EQ(Utf8(record.mCategory), "Modulation");
    EXPECT_EQ(Utf8(record.mDisplayName), type.mDisplayName);
    EXPECT_EQ(Utf8(record.mPath), type.mDisplayName);
    EXPECT_EQ(Utf8(record.mFamily), type.mDisplayName);
    EXPECT_EQ(Utf8(record.mAlias), type.mDisplayName);
    EXPECT_EQ(record.mVisibility, type.mVisibility);
    EXPECT_EQ(Utf8(record.mTypeName), type.mTypeName);
    // The plain class name of what the record makes: no namespace, no
    // "class ".
    const TPtr<TFilterDevice> pDevice = record.mCreator();
    // Stops the test on an empty pointer, as the next line needs a device to name.
    ASSERT_TRUE(pDevice);
    EXPECT_EQ(Utf8(TFilterDevice::ClassNameOf(pDevice.Get())), type.mTypeName);
    EXPECT_EQ(Utf8(views[i].mTypeName), type.mTypeName);
    EXPECT_TRUE(views[i].mCreator);
  }
  // The older combined device is named like its group.
  EXPECT_EQ(records[1].mDisplayName, records[1].mCategory);
}

// The view comes from the class registered under the device's view class;
// a device whose view class is not there gets none.
TEST_F(SampleModulationDeviceTypes, ADeviceGetsTheViewRegisteredForItsType) {
  RegisterSampleModulationDeviceTypes();
  // The creator below captures this by reference and notes here which device it was called for.
  TFilterDevice* pShown = nullptr;
  SetNativeDeviceViewCreator(Text("TSampleLfoModulationDeviceView"),
                             [&](TFilterDevice* device) -> TFilterDeviceView* {
                               pShown = device;
                               return nullptr;
                             });
  for (const TRecord& record : ModulationRecords()) {
    SCOPED_TRACE(Utf8(record.mTypeName));
    const TPtr<TFilterDevice> pDevice = record.mCreator();
    const TFilterDeviceViewFactory::TCreator* pView =
        TFilterDeviceViewFactory::Instance()->CreatorOf(TFilterDevice::ClassNameOf(pDevice.Get()));
    // An entry has to exist for types without a registered view class too; for those, calling it
    // simply reaches no creator.
    ASSERT_NE(pView, nullptr);
    // Cleared per device: Fader comes after LFO in the table and would otherwise still see the
    // LFO's pointer.
    pShown = nullptr;
    (*pView)(pDevice.Get());
    const bool isLfo = record.mTypeName == Text("TSampleLfoModulationDevice");
    EXPECT_EQ(pShown, isLfo ? pDevice.Get() : nullptr);
  }
}

// Refuses the blocks of the view entries' list; everything else comes
// from the C heap.
class TViewListRefusingHeapScope {
 public:
  // SetRuntimeHeap hands back the heap it replaces, which the destructor installs again.
  TViewListRefusingHeapScope() : mpPrevious(SetRuntimeHeap(&kHeap)) {}
  ~TViewListRefusingHeapScope() { SetRuntimeHeap(mpPrevious); }
  // A copy would restore the previous heap a second time, so copying is ruled out.
  TViewListRefusingHeapScope(const TViewListRefusingHeapScope&) = delete;
  TViewListRefusingHeapScope& operator=(const TViewListRefusingHeapScope&) = delete;

 private:
  // Compares the tag's text, not its address. A null tag is never refused.
  static bool Refused(const char* tag) {
    return tag &&
           std::string(tag) == TDefaultArrayAllocator<TFilterDeviceViewFactory::TDeviceInfo>::Tag();
  }
  static void* Alloc(const char* tag, size_t size) {
    return Refused(tag) ? nullptr : CRuntimeHeap().mAlloc(tag, size);
  }
  static void* AllocAligned(const char* tag, size_t size, size_t alignment) {
    return Refused(tag) ? nullptr : CRuntimeHeap().mAllocAligned(tag, size, alignment);
  }
  // No tag arrives here, so resizing a block cannot be refused.
  static void* Realloc(void* block, size_t size) { return CRuntimeHeap().mRealloc(block, size); }
  static void Free(void* block) { CRuntimeHeap().mFree(block); }
  static void FreeAligned(void* block) { CRuntimeHeap().mFreeAligned(block); }
  // Filled by position, so the order has to match the members of TRuntimeHeap. Being static, it
  // outlives any scope that installs its address.
  static constexpr TRuntimeHeap kHeap = {Alloc, Realloc, Free, AllocAligned, FreeAligned};
  const TRuntimeHeap* mpPrevious;
};

TEST_F(SampleModulationDeviceTypes, AFailedAllocationHandsNeitherFactoryAnything) {
  // A baseline instead of zero, so the check holds whatever the category lists before this
  // registration.
  const int recordsBefore = ModulationRecords().Count();
  {
    // The inner block ends both scopes before the counts are read and the registration is tried
    // again.
    TExhaustedMemoryScope reserveUsedUp;
    TViewListRefusingHeapScope heap;
    EXPECT_THROW(RegisterSampleModulationDeviceTypes(), TOutOfMemoryException);
  }
  EXPECT_EQ(ModulationRecords().Count(), recordsBefore);
  EXPECT_EQ(TFilterDeviceViewFactory::Instance()->Creators().Count(), 0);
  // Once memory is there again the registration goes through.
  RegisterSampleModulationDeviceTypes();
  // Eleven in total, so the failed attempt adds nothing to what the second one registers.
  EXPECT_EQ(ModulationRecords().Count(), kTypeCount);
}

}  // namespace

}  // namespace velmora
