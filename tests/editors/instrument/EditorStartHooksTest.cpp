/*
 * Checks how the editor modules' start and end hooks fill and empty singleton slots when several
 * plug-in instances live in one process. A start hook fills the slots of the running instance and
 * leaves creators behind, from which an instance made later gets its own objects; the end hook
 * empties the slots again. TSecondInstance plays the later instance and reads its slots under its
 * own context. The first tests use the real modules, the last ones the same slot code with
 * singletons that log their lifetime into gHeard. Hooks change process-wide state, so each test
 * has to end what it starts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editors/device_chain/DeviceViewsModule.h"
#include "editors/device_chain/FilterDeviceListPopup.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/envelopes_presets/envelopes/EnvelopeEditorViews.h"
#include "editors/instrument/InstrumentEditorModule.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleModulationDeviceFactory.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/SingletonHooks.h"
#include "foundation/threads/WeakPtr.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "player/engine/RenderToInstrumentOptions.h"

namespace velmora {

namespace {

// A second plug-in instance while it lives.
class TSecondInstance {
 public:
  // Making the globals also makes the objects of the creators registered by then, so a start hook
  // has to run before this constructor if its slots are to be filled.
  TSecondInstance() : mIndex(CreateInstanceGlobals()) {}
  ~TSecondInstance() { Destroy(); }
  // A copy would hold the same index and destroy the globals a second time.
  TSecondInstance(const TSecondInstance&) = delete;
  TSecondInstance& operator=(const TSecondInstance&) = delete;

  template <typename T>
  T* InstanceOf() const {
    // Makes the second instance the current one just for this lookup; afterwards T::Instance()
    // answers for the first instance again.
    TScopedInstanceContext context(mIndex);
    return T::Instance();
  }
  // Can be called early to watch the objects go; the index of -1 then keeps the destructor from
  // destroying the globals again.
  void Destroy() {
    if (mIndex >= 0) DestroyInstanceGlobals(mIndex);
    mIndex = -1;
  }

 private:
  // Index of the instance's globals, or -1 once they are destroyed.
  int32_t mIndex;
};

// One slot through its hooks, with two instances: each gets its own
// object, the second's goes with it, the slot holds one reference of a
// counted object, and an end on empty slots does nothing.
template <typename T, void (*Start)(), void (*End)()>
void ExpectTheHooksKeepTheSlot() {
  // The slot must start empty, or an object left by an earlier test would pass for the one made by
  // Start.
  ASSERT_EQ(T::Instance(), nullptr);
  Start();
  T* const pFirst = T::Instance();
  ASSERT_NE(pFirst, nullptr);
  TSecondInstance second;
  T* const pSecond = second.InstanceOf<T>();
  ASSERT_NE(pSecond, nullptr);
  EXPECT_NE(pSecond, pFirst);

  // Counted objects can be held past the end of their slot, so their references are checked; for
  // the others only the slot itself can be looked at.
  if constexpr (std::is_base_of_v<TReferenceCountable, T>) {
    EXPECT_EQ(pFirst->ReferenceCount(), 1);
    EXPECT_EQ(pSecond->ReferenceCount(), 1);
    // A weak pointer adds nothing to the count and turns null with the object, so it can tell
    // whether destroying the instance freed it.
    const TWeakPtr<T> secondsObject(pSecond);
    second.Destroy();
    EXPECT_TRUE(secondsObject.IsNull());
    EXPECT_EQ(T::Instance(), pFirst);
    EXPECT_EQ(pFirst->ReferenceCount(), 1);

    // A view that still holds the object keeps it past the end.
    TPtr<T> pHeld(pFirst);
    // From here the count is 2, one for the slot and one for pHeld. End takes the slot's share and
    // leaves 1, and clearing pHeld then frees the object.
    const TWeakPtr<T> firstsObject(pFirst);
    End();
    EXPECT_EQ(T::Instance(), nullptr);
    ASSERT_FALSE(firstsObject.IsNull());
    EXPECT_EQ(pHeld->ReferenceCount(), 1);
    pHeld = nullptr;
    EXPECT_TRUE(firstsObject.IsNull());
  } else {
    second.Destroy();
    EXPECT_EQ(T::Instance(), pFirst);
    End();
    EXPECT_EQ(T::Instance(), nullptr);
  }
  // The slot is empty by now, so a second end has nothing to release and must not throw.
  EXPECT_NO_THROW(End());
  EXPECT_EQ(T::Instance(), nullptr);
}

TEST(EditorStartHooksTest, EachSlotGetsOneObjectPerInstanceAndReleasesOnlyItsOwn) {
  // The template is instantiated per slot, which leaves plain function pointers for the table.
  // Each check runs its module's hooks from start to end, so modules with several slots are also
  // started again after an end.
  struct TSlot {
    const char* mName;
    void (*mCheck)();
  } const slots[] = {
      {"instrument editor preferences",
       &ExpectTheHooksKeepTheSlot<TInstrumentEditorPrefs, &InstrumentEditorModuleInit,
                                  &InstrumentEditorModuleExit>},
      {"modulation device factory",
       &ExpectTheHooksKeepTheSlot<TSampleModulationDeviceFactory, &InstrumentEditorModuleInit,
                                  &InstrumentEditorModuleExit>},
      {"device view factory",
       &ExpectTheHooksKeepTheSlot<TFilterDeviceViewFactory, &DeviceViewsModuleInit,
                                  &DeviceViewsModuleExit>},
      {"mapping frames' statics",
       &ExpectTheHooksKeepTheSlot<TMidiMappingFrameStatics, &DeviceViewsModuleInit,
                                  &DeviceViewsModuleExit>},
      {"device browser's popup lists",
       &ExpectTheHooksKeepTheSlot<TDeviceBrowserPopupLists, &DeviceViewsModuleInit,
                                  &DeviceViewsModuleExit>},
      {"external envelope editor",
       &ExpectTheHooksKeepTheSlot<TExternalEnvelopeView, &DeviceViewsModuleInit,
                                  &DeviceViewsModuleExit>},
  };
  for (const TSlot& slot : slots) {
    // Names the slot in a failure message, as the checks share the same lines of code.
    SCOPED_TRACE(slot.mName);
    slot.mCheck();
  }
}

// Stands in as a creator; the tests look only at its registration, so it makes no view.
TFilterDeviceView* NoSetUpTestView(TFilterDevice* /*device*/) { return nullptr; }
void GiveSetUpTestCreator(TFilterDeviceViewFactory& factory) {
  TList<TFilterDeviceViewFactory::TDeviceInfo> infos;
  infos.Append({TString(u"TSetUpTestDevice"), &NoSetUpTestView});
  factory.RegisterCreators(infos);
}

// A later instance's view factory gets what the start hooks gave the
// first one's, once each, until the end hook.
TEST(EditorStartHooksTest, ALaterInstancesViewFactoryIsSetUpAsTheFirst) {
  DeviceViewsModuleInit();
  // Added twice on purpose: the later factory must still end up with one creator.
  AddViewFactorySetUp(&GiveSetUpTestCreator);
  AddViewFactorySetUp(&GiveSetUpTestCreator);
  TFilterDeviceViewFactory* const first = TFilterDeviceViewFactory::Instance();
  ASSERT_NE(first, nullptr);
  {
    TSecondInstance second;
    TFilterDeviceViewFactory* const later = second.InstanceOf<TFilterDeviceViewFactory>();
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later, first);
    EXPECT_EQ(later->Creators().Count(), 1);
    EXPECT_NE(later->CreatorOf(TString(u"TSetUpTestDevice")), nullptr);
  }
  // The end hook must forget the set-up functions as well. After the restart nobody adds them
  // again, so a new instance's factory has 0 creators.
  DeviceViewsModuleExit();
  DeviceViewsModuleInit();
  {
    TSecondInstance second;
    TFilterDeviceViewFactory* const later = second.InstanceOf<TFilterDeviceViewFactory>();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->Creators().Count(), 0);
  }
  DeviceViewsModuleExit();
}

// The instrument editor's hooks hold one shared render-to-instrument
// options object from start to end; a holder that takes another releases
// the one before.
TEST(EditorStartHooksTest, TheInstrumentEditorHoldsTheRenderOptions) {
  ASSERT_EQ(TRenderToInstrumentOptions::Shared(), nullptr);
  InstrumentEditorModuleInit();
  TRenderToInstrumentOptions* options = TRenderToInstrumentOptions::Shared();
  ASSERT_NE(options, nullptr);
  // One reference, that of the shared holder. The test's own pointer below raises it to 2, and
  // SetShared brings it back to 1 by releasing the holder's.
  EXPECT_EQ(options->ReferenceCount(), 1);
  const TPtr<TRenderToInstrumentOptions> first(options);
  TPtr<TRenderToInstrumentOptions> other(new TRenderToInstrumentOptions());
  TRenderToInstrumentOptions::SetShared(other.Get());
  EXPECT_EQ(first->ReferenceCount(), 1) << "released by the holder";
  // One reference from the test and one from the holder.
  EXPECT_EQ(other->ReferenceCount(), 2);
  // Releases whichever object is shared at that time, here the replacement, whose count drops from
  // 2 to 1.
  InstrumentEditorModuleExit();
  EXPECT_EQ(TRenderToInstrumentOptions::Shared(), nullptr);
  EXPECT_EQ(other->ReferenceCount(), 1);
}

// The hooks' slot code with singletons of the test that write down what
// happens to them.
std::vector<std::string> gHeard;

// Each N makes a type of its own and with it a slot of its own; the number ends each log line,
// which HeardBy uses to tell them apart.
template <int N>
class THeardSingleton : public TSingleton<THeardSingleton<N>> {
 public:
  THeardSingleton() { gHeard.push_back("new " + std::to_string(N)); }
  ~THeardSingleton() override { gHeard.push_back("delete " + std::to_string(N)); }
  void OnCreate() override { gHeard.push_back("Initialize " + std::to_string(N)); }
  void OnRelease() override { gHeard.push_back("Finalize " + std::to_string(N)); }
};

// Throws before the object exists, so there is nothing that could be put into the slot.
class TFailingSingleton : public TSingleton<TFailingSingleton> {
 public:
  TFailingSingleton() { throw TReadableException(TString(u"No room for the singleton")); }
};

using TStrings = std::vector<std::string>;

// What the singletons N and M heard: later instances of other tests make
// every test singleton registered before.
TStrings HeardBy(int n, int m) {
  TStrings heard;
  for (const std::string& line : gHeard) {
    // Reads the number after the last space and compares it as a whole: "Initialize 2" gives 2,
    // and a 12 would not pass for it.
    const int who = std::stoi(line.substr(line.rfind(' ') + 1));
    if (who == n || who == m) heard.push_back(line);
  }
  return heard;
}

TEST(EditorStartHooksTest, InitializeAndFinalizeRunOnlyForTheStartingInstancesObjects) {
  using TFirst = THeardSingleton<1>;
  using TSecond = THeardSingleton<2>;
  gHeard.clear();
  CreateSingletons<TFirst, TSecond>();
  // The first singleton is made and initialized before the second is constructed, so a later one
  // can count on those before it.
  EXPECT_EQ(HeardBy(1, 2), (TStrings{"new 1", "Initialize 1", "new 2", "Initialize 2"}));

  gHeard.clear();
  {
    TSecondInstance second;
    EXPECT_NE(second.InstanceOf<TFirst>(), TFirst::Instance());
    EXPECT_NE(second.InstanceOf<TSecond>(), nullptr);
  }
  // The second instance's objects are made in the order of registration and deleted in reverse,
  // without Initialize or Finalize.
  EXPECT_EQ(HeardBy(1, 2), (TStrings{"new 1", "new 2", "delete 2", "delete 1"}));

  gHeard.clear();
  DestroySingletons<TSecond, TFirst>();
  // The repeated call finds empty slots and must add no line to the log.
  DestroySingletons<TSecond, TFirst>();
  EXPECT_EQ(HeardBy(1, 2), (TStrings{"Finalize 2", "delete 2", "Finalize 1", "delete 1"}));
  EXPECT_EQ(TFirst::Instance(), nullptr);
  EXPECT_EQ(TSecond::Instance(), nullptr);
}

// A constructor that fails leaves its slot empty and no creator behind,
// skips the singletons after it and reaches the caller.
TEST(EditorStartHooksTest, AFailingConstructorStopsTheHookAndRegistersNothing) {
  using TBefore = THeardSingleton<3>;
  using TAfter = THeardSingleton<4>;
  gHeard.clear();
  // The inner parentheses keep the commas of the template arguments from splitting the macro's
  // arguments.
  EXPECT_THROW((CreateSingletons<TBefore, TFailingSingleton, TAfter>()), TReadableException);
  EXPECT_EQ(HeardBy(3, 4), (TStrings{"new 3", "Initialize 3"}));
  EXPECT_EQ(TFailingSingleton::Instance(), nullptr);
  EXPECT_EQ(TAfter::Instance(), nullptr);

  gHeard.clear();
  {
    // An optional lets the construction stand inside the assertion while the instance lives on for
    // the checks after it.
    std::optional<TSecondInstance> second;
    // Would throw if the failing singleton had left a creator, since a new instance runs the
    // creators registered so far.
    ASSERT_NO_THROW(second.emplace());
    EXPECT_EQ(second->InstanceOf<TFailingSingleton>(), nullptr);
    EXPECT_EQ(second->InstanceOf<TAfter>(), nullptr);
  }
  // The singleton before the failing one stays registered, so the new instance still gets and
  // deletes its own.
  EXPECT_EQ(HeardBy(3, 4), (TStrings{"new 3", "delete 3"}));
  // The failed call left the first singleton in its slot, so the test ends it here.
  DestroySingletons<TBefore>();
}

}  // namespace

}  // namespace velmora
