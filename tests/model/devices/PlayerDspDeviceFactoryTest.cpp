/*
 * Checks how the player's DSP factory picks a creator for a device, how the mixer classes plug
 * into it, and what the device model's start hook sets up for each plug-in instance. Creators made
 * by Maker stamp their name on the TDspDevice they return, so a test can tell from the result
 * which one ran. The mixers' factory registers with the player's factory and therefore has to be
 * created after it; the fixture creates the player's factory first and tears the two down in the
 * opposite order. Processor creators are set by class name through a static call and are shared
 * between instances, while the factories belong to one instance each.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/xml/NodeRegistry.h"
#include "foundation/application/Clipboard.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/devices/DeviceModel.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/devices/presets/PresetFileCache.h"

namespace velmora {

// The player's audio side of a device, as far as these tests need one: it
// tells who made it and for which kind of use.
class TDspDevice : public TReferenceCountable {
 public:
  TDspDevice(std::string maker, TPlayerDspDeviceFactory::TDeviceType type)
      : mMaker(std::move(maker)), mType(type) {}
  // Both fields are fixed at construction, so they report what the creator was given.
  const std::string mMaker;
  const TPlayerDspDeviceFactory::TDeviceType mType;
};

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The creator copies the name but keeps only the pointer to the counter, so the counter must live
// as long as the creator can be called. An empty name gives a creator that is counted but makes
// nothing, which is how the tests tell "asked in vain" from "not asked".
TPlayerDspDeviceFactory::TCreator Maker(const std::string& name, int* calls = nullptr) {
  return [name, calls](TFilterDevice*, TPlayerDspDeviceFactory::TDeviceType type) {
    if (calls) {
      ++*calls;
    }
    return name.empty() ? TPtr<TDspDevice>() : TPtr<TDspDevice>(new TDspDevice(name, type));
  };
}

// Turns a missing device into "none", so every outcome can be compared as text.
std::string MakerOf(const TPtr<TDspDevice>& device) {
  return device ? device->mMaker : "none";
}

class PlayerDspDeviceFactoryTest : public DeviceModelTest {
 protected:
  // Every test starts with an empty player factory, which the mixers' factory needs before its own
  // Create.
  PlayerDspDeviceFactoryTest() { TPlayerDspDeviceFactory::Create(); }
  ~PlayerDspDeviceFactoryTest() override {
    // The mixers' factory goes before the player's factory it depends on. A test may already have
    // destroyed either one or never made it, so both calls also have to work on an empty slot.
    TVelmoraSongMixerDeviceFactory::Destroy();
    TPlayerDspDeviceFactory::Destroy();
    // The processor creators outlive the factories. Without this reset a later test would find
    // mixers that already have processors.
    for (const TString& name : TVelmoraSongMixerDeviceFactory::MixerClassNames()) {
      TVelmoraSongMixerDeviceFactory::SetProcessorCreator(name, nullptr);
    }
  }
  // Looks the instance up on each call, so it stays right after a test destroys and recreates the
  // factory; one must exist at the time of the call.
  TPlayerDspDeviceFactory& Factory() { return *TPlayerDspDeviceFactory::Instance(); }
};

// The first info of the exact class decides, also when it makes nothing;
// fallbacks serve classes without an info, the first that makes one wins.
TEST_F(PlayerDspDeviceFactoryTest, InfosByExactClassNameBeforeFallbacks) {
  int fallbackCalls = 0;
  // Two infos name TTestDevice to show that the earlier one decides. The one for TDelayTestDevice
  // makes nothing, which must end the search without asking a fallback.
  TList<TPlayerDspDeviceFactory::TDeviceInfo> infos;
  infos.Append({Text("TTestDevice"), Maker("test info")});
  infos.Append({Text("TDelayTestDevice"), Maker("")});
  infos.Append({Text("TTestDevice"), Maker("later test info")});
  Factory().RegisterDeviceInfos(infos);
  // Registration order is the order of asking: the first fallback is counted but makes nothing,
  // the second succeeds, and the third is not reached, hence the count of 2 in the table.
  Factory().RegisterFallbackCreator(Maker("", &fallbackCalls));
  Factory().RegisterFallbackCreator(Maker("fallback", &fallbackCalls));
  Factory().RegisterFallbackCreator(Maker("last fallback", &fallbackCalls));

  TTestDevice test;
  TDelayTestDevice delay;
  TReverbTestDevice reverb;  // a test device of its own class
  struct TCase {
    TFilterDevice* mpDevice;
    const char* mMaker;
    int mFallbackCalls;
  };
  // A null device has no class to look up, so it goes to the fallbacks just as the reverb does.
  const TCase cases[] = {
      {&test, "test info", 0},
      {&delay, "none", 0},
      {&reverb, "fallback", 2},
      {nullptr, "fallback", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mMaker);
    // Reset for each row, because the counter is shared by the three fallbacks.
    fallbackCalls = 0;
    const TPtr<TDspDevice> device =
        Factory().CreateDspDevice(c.mpDevice, TPlayerDspDeviceFactory::kPluginInstrument);
    EXPECT_EQ(c.mMaker, MakerOf(device));
    EXPECT_EQ(c.mFallbackCalls, fallbackCalls);
    if (device) {
      // The requested type must reach the creator unchanged.
      EXPECT_EQ(TPlayerDspDeviceFactory::kPluginInstrument, device->mType);
    }
  }

  // A new factory starts without infos or fallbacks, so the class served above now gets nothing.
  TPlayerDspDeviceFactory::Destroy();
  TPlayerDspDeviceFactory::Create();
  EXPECT_EQ("none", MakerOf(Factory().CreateDspDevice(&test, TPlayerDspDeviceFactory::kChainDevice)));
}

// The mixer classes are registered by name; their processors come from
// the player, and until it installs them the mixers get none (no fallback
// is asked either).
TEST_F(PlayerDspDeviceFactoryTest, SongMixerClasses) {
  // The order of the names is checked as well as the names themselves.
  TList<TString> names = TVelmoraSongMixerDeviceFactory::MixerClassNames();
  ASSERT_EQ(5, names.Count());
  EXPECT_EQ("TTrackMixerDevice", Utf8(names[0]));
  EXPECT_EQ("TGroupTrackMixerDevice", Utf8(names[1]));
  EXPECT_EQ("TMasterTrackMixerDevice", Utf8(names[2]));
  EXPECT_EQ("TSendTrackMixerDevice", Utf8(names[3]));
  EXPECT_EQ("TSampleMixerDevice", Utf8(names[4]));

  TVelmoraSongMixerDeviceFactory::Create();
  // This fallback would serve any class without an info, so "none" below shows that the mixers are
  // registered even while they have no processor.
  Factory().RegisterFallbackCreator(Maker("fallback"));
  TTrackMixerDevice track;
  TGroupTrackMixerDevice group;  // derives from the send mixer
  TMasterTrackMixerDevice master;
  TSendTrackMixerDevice send;
  TSampleMixerDevice sample;
  TFilterDevice* const mixers[] = {&track, &group, &master, &send, &sample};
  for (TFilterDevice* pMixer : mixers) {
    EXPECT_EQ("none",
              MakerOf(Factory().CreateDspDevice(pMixer, TPlayerDspDeviceFactory::kChainDevice)));
  }
  for (const TString& name : names) {
    // Set after Create and still effective, so the processor's creator is looked up when a device
    // is made and not when the class is registered.
    TVelmoraSongMixerDeviceFactory::SetProcessorCreator(name, Maker(Utf8(name) + " processor"));
  }
  for (TFilterDevice* pMixer : mixers) {
    // The expected name comes from each device's own class. The group mixer must therefore get its
    // own processor and not that of the send mixer it derives from.
    const std::string className = Utf8(TFilterDevice::ClassNameOf(pMixer));
    EXPECT_EQ(className + " processor",
              MakerOf(Factory().CreateDspDevice(pMixer, TPlayerDspDeviceFactory::kChainDevice)));
  }
}

// Made before the player's DSP factory, the mixers' factory fails and its
// slot stays empty.
TEST_F(PlayerDspDeviceFactoryTest, SongMixerFactoryNeedsThePlayerFactory) {
  // Takes away the factory that the fixture's constructor made.
  TPlayerDspDeviceFactory::Destroy();
  try {
    TVelmoraSongMixerDeviceFactory::Create();
    // Reached only if Create returns; without it a missing exception would pass unnoticed.
    FAIL() << "no exception";
  } catch (const TReadableException& exception) {
    EXPECT_EQ("The mixer devices' factory needs the player's DSP device factory first.",
              Utf8(exception.Message()));
  }
  EXPECT_FALSE(TVelmoraSongMixerDeviceFactory::Instance());
}

// The start hook registers its twenty classes, each made by its name, and
// four clipboard slots; a second run keeps the slots and their content,
// and the instance's objects.
TEST_F(PlayerDspDeviceFactoryTest, DeviceModelStartHook) {
  const char* const classes[] = {
      "TTimeTrackSelection",          "TClipInstance",
      "TClipList",                    "TDocumentPtr<TClip>",
      "TDocumentPtr<TClipInstance>",  "TFilterDevicePreset",
      "TFilterDeviceInputPort",       "TFilterDeviceOutputPort",
      "TFilterDeviceGraph",           "TFilterDeviceGraphConnection",
      "TFilterDeviceClipboard",       "TFilterDeviceContainerClipboard",
      "TMidiMapping",                 "TDocumentList<TMidiMapping>",
      "TDocumentPtr<TFilterDevicePort>", "TDocumentPtr<TFilterDevice>",
      "TEnvelope",                    "TDocumentList<TEnvelope>",
      "TEnvelopeSelection",           "TEnvelopeSelectionContent",
  };
  for (const char* pClass : classes) {
    SCOPED_TRACE(pClass);
    // The hook has already run before the test body, so the classes can be made by name straight
    // away.
    const TPtr<TDocumentNode> node(CreateDocumentNodeByName(Text(pClass)));
    ASSERT_TRUE(node);
    // The name has to survive the round trip: the node made for a name reports that same name.
    EXPECT_EQ(pClass, Utf8(DocumentNodeClassName(node.Get())));
  }
  const char* const slots[] = {"Envelope", "EnvelopeSelectionContent", "FilterDeviceClipboard",
                               "FilterDeviceContainerClipboard"};
  for (const char* pSlot : slots) {
    EXPECT_TRUE(TClipboard::Find(Text(pSlot))) << pSlot;
  }
  // Remembered by address, to show below that a second run of the hook keeps these objects instead
  // of making new ones.
  TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
  TPresetFileCache* pCache = TPresetFileCache::Instance();
  ASSERT_TRUE(pFactory);
  ASSERT_TRUE(pCache);

  TClipboard* pEnvelopeSlot = TClipboard::Find(Text("Envelope"));
  // Content put in before the second run would be lost if the hook replaced the slot.
  TClipboard::SetContent(pEnvelopeSlot, VelmoraTest::ToBytes("kept"));
  RegisterDeviceModelDocumentClasses();
  EXPECT_EQ(pEnvelopeSlot, TClipboard::Find(Text("Envelope")));
  EXPECT_TRUE(TClipboard::HasContent(pEnvelopeSlot));
  EXPECT_EQ(pFactory, TFilterDeviceFactory::Instance());
  EXPECT_EQ(pCache, TPresetFileCache::Instance());

  // Ends the instance's device factory and preset cache; running the hook again afterwards has to
  // make both anew, which also leaves the instance set up as it was found.
  FinalizeDeviceModel();
  EXPECT_FALSE(TFilterDeviceFactory::Instance());
  EXPECT_FALSE(TPresetFileCache::Instance());
  RegisterDeviceModelDocumentClasses();
  EXPECT_TRUE(TFilterDeviceFactory::Instance());
  EXPECT_TRUE(TPresetFileCache::Instance());
}

// Every plug-in instance started later gets a device factory, a preset
// file cache and a player DSP factory of its own (with the mixers'
// registrations); ending one instance leaves the others' alone.
TEST_F(PlayerDspDeviceFactoryTest, EachInstanceHasItsOwnFactories) {
  TVelmoraSongMixerDeviceFactory::Create();
  // Set before the later instances exist and only from this one, yet the third instance's mixer
  // gets the processor below.
  TVelmoraSongMixerDeviceFactory::SetProcessorCreator(Text("TSampleMixerDevice"),
                                                      Maker("sample mixer processor"));
  // The member initialisers run at construction, so each new TObjects is a snapshot of the
  // instance that is current at that moment.
  struct TObjects {
    TFilterDeviceFactory* mpFactory = TFilterDeviceFactory::Instance();
    TPresetFileCache* mpCache = TPresetFileCache::Instance();
    TPlayerDspDeviceFactory* mpDspFactory = TPlayerDspDeviceFactory::Instance();
    TVelmoraSongMixerDeviceFactory* mpMixerFactory = TVelmoraSongMixerDeviceFactory::Instance();
  };
  const TObjects first;
  TSampleMixerDevice mixer;

  const int32_t second = CreateInstanceGlobals();
  const int32_t third = CreateInstanceGlobals();
  // These two start out with the first instance's pointers. The assignments inside the scoped
  // contexts must replace them, or the inequality checks below fail.
  TObjects inSecond;
  TObjects inThird;
  {
    // The context is current only within this block, and the snapshot has to be taken inside it.
    TScopedInstanceContext context(second);
    inSecond = TObjects();
  }
  {
    TScopedInstanceContext context(third);
    inThird = TObjects();
    // The mixer was made while the first instance was current; the third instance's factory still
    // finds its creator by class name.
    EXPECT_EQ("sample mixer processor",
              MakerOf(inThird.mpDspFactory->CreateDspDevice(
                  &mixer, TPlayerDspDeviceFactory::kChainDevice)));
  }
  for (const TObjects* pObjects : {&inSecond, &inThird}) {
    EXPECT_TRUE(pObjects->mpFactory);
    EXPECT_TRUE(pObjects->mpCache);
    EXPECT_TRUE(pObjects->mpDspFactory);
    EXPECT_TRUE(pObjects->mpMixerFactory);
    EXPECT_NE(first.mpFactory, pObjects->mpFactory);
    EXPECT_NE(first.mpCache, pObjects->mpCache);
    EXPECT_NE(first.mpDspFactory, pObjects->mpDspFactory);
    EXPECT_NE(first.mpMixerFactory, pObjects->mpMixerFactory);
  }
  // The loop compares each later instance with the first one only, so the two are compared with
  // each other here.
  EXPECT_NE(inSecond.mpDspFactory, inThird.mpDspFactory);

  // The pointers in inSecond are not used from here on, since the objects behind them belonged to
  // the instance that ends.
  DestroyInstanceGlobals(second);
  {
    TScopedInstanceContext context(third);
    // A new snapshot in the third instance: equal addresses show that its objects were neither
    // ended nor replaced.
    const TObjects still;
    EXPECT_EQ(inThird.mpFactory, still.mpFactory);
    EXPECT_EQ(inThird.mpCache, still.mpCache);
    EXPECT_EQ(inThird.mpDspFactory, still.mpDspFactory);
    EXPECT_EQ(inThird.mpMixerFactory, still.mpMixerFactory);
  }
  DestroyInstanceGlobals(third);
  // Taken outside any scoped context, so it reads the first instance again.
  const TObjects after;
  EXPECT_EQ(first.mpFactory, after.mpFactory);
  EXPECT_EQ(first.mpDspFactory, after.mpDspFactory);
}

}  // namespace

}  // namespace velmora
