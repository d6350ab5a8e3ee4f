/*
 * Checks the registered upgrade rules from end to end: whole documents go in as XML and the result
 * is compared with the expected text. A document's doc_version is the index of the first step it
 * still needs, and a kind's version is its number of steps, so an equal version runs nothing and a
 * higher one is refused. A second group of tests loads real document objects and records which
 * model callbacks the steps trigger, in order. Rules and callbacks are held globally, so
 * registration has to tolerate repetition and plugged-in callbacks are taken out after each test.
 * The last tests cover the parameter index tables and the building of steps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/nodes/DocumentRoot.h"
#include "document/upgrades/UpgradeCallbacks.h"
#include "document/upgrades/UpgradeFixtures.h"
#include "document/upgrades/UpgradeRules.h"
#include "document/upgrades/UpgradeTestSupport.h"
#include "document/upgrades/XmlProcessors.h"
#include "support/ThrownText.h"

namespace velmora {

namespace {

using namespace VelmoraTest;

// The fixture's text with "doc_version" set on its root element.
std::string WithVersion(const char* xml, const std::string& version) {
  std::string text = xml;
  // The raw string fixtures begin with a line break, so the root element isn't at position 0.
  const size_t rootStart = text.find('<');
  // Stops at a space or at '>', so the attribute lands right behind the name whether or not others
  // follow: in "\n<Instrument>" the '<' is at 1 and the insertion point at 12. The root must have
  // a separate end tag, since in "<A/>" the text would go behind the slash.
  const size_t rootNameEnd = text.find_first_of(" >", rootStart);
  text.insert(rootNameEnd, " doc_version=\"" + version + "\"");
  return text;
}

// The quoted name is "[BinStream]" because the tests pass the XML as text and there is no file
// name to report.
std::string NewerVersionMessage() {
  return TString::Format(
             u"'%s' was saved with an incompatible, more recent version of $MProductString.",
             u"[BinStream]")
      .CString(kStringEncodingUtf8);
}

class UpgradeRulesTest : public ::testing::Test {
 protected:
  // Runs once per test suite, and UpgradeCallbacksTest inherits it, so the rules can be registered
  // more than once in a process. That is harmless as long as a repeated registration leaves the
  // versions alone, which KindsHaveTheirVersions checks.
  static void SetUpTestSuite() { RegisterDocumentUpgradeRules(); }
};

TEST_F(UpgradeRulesTest, KindsHaveTheirVersions) {
  const struct {
    const char16_t* mRoot;
    int mVersion;
  } kinds[] = {
      {u"Instrument", 31},          {u"VelmoraInstrument", 31}, {u"FilterDeviceContainer", 19},
      {u"VelmoraDeviceChain", 19},  {u"FilterDevicePreset", 10}, {u"SampleModulationSet", 4},
      {u"InstrumentPhrase", 2},
  };
  for (const auto& kind : kinds) {
    TDocumentTranslator* pTranslator = FindDocumentTranslator(kind.mRoot);
    // Has to be an ASSERT, as the next line dereferences the pointer.
    ASSERT_NE(pTranslator, nullptr) << TString(kind.mRoot).CString();
    EXPECT_EQ(pTranslator->Version(), kind.mVersion) << TString(kind.mRoot).CString();
  }
  // Chained kinds share one history.
  for (int step = 0; step < 31; ++step) {
    // Compares pointers: both names must lead to the very same step objects, not to equal copies,
    // so that a rule added to one is there for the other.
    EXPECT_EQ(FindDocumentTranslator(u"Instrument")->Step(step),
              FindDocumentTranslator(u"VelmoraInstrument")->Step(step));
  }
  // Registering again changes nothing.
  RegisterDocumentUpgradeRules();
  EXPECT_EQ(FindDocumentTranslator(u"Instrument")->Version(), 31);
  EXPECT_EQ(FindDocumentTranslator(u"VelmoraDeviceChain")->Version(), 19);
}

struct TKindFixture {
  const char* mName;
  const char* mOldest;
  // The root name a current document has and the loader expects, which can differ from the one in
  // mOldest: an "Instrument" text is loaded as "VelmoraInstrument".
  const char16_t* mRoot;
  const char* mCurrent;
  // The number of steps of this kind, and so the doc_version of an up-to-date document.
  int mVersion;
};

// InstrumentPhrase has no fixture pair and is left out; its versions are tried in
// StepsCallTheModelsInStepOrder.
const TKindFixture kKinds[] = {
    {"instrument", kInstrumentVersion0, u"VelmoraInstrument", kInstrumentCurrent, 31},
    {"device chain", kDeviceChainVersion0, u"VelmoraDeviceChain", kDeviceChainCurrent, 19},
    {"device preset", kDevicePresetVersion0, u"FilterDevicePreset", kDevicePresetCurrent, 10},
    {"modulation set", kModulationSetVersion0, u"SampleModulationSet", kModulationSetCurrent, 4},
};

TEST_F(UpgradeRulesTest, OldestDocumentsBecomeCurrent) {
  for (const TKindFixture& kind : kKinds) {
    // Without "doc_version", with version 0 and with one that is no number,
    // every step runs.
    EXPECT_EQ(UpgradeDocumentXml(kind.mOldest, kind.mRoot), NormalizedXml(kind.mCurrent))
        << kind.mName;
    // The expected text gets the same odd version, since the upgrade reads the attribute but
    // doesn't rewrite it.
    for (const char* version : {"0", "old", "-3"}) {
      EXPECT_EQ(UpgradeDocumentXml(WithVersion(kind.mOldest, version), kind.mRoot),
                NormalizedXml(WithVersion(kind.mCurrent, version)))
          << kind.mName << " version " << version;
    }
  }
}

TEST_F(UpgradeRulesTest, CurrentDocumentsStayAndNewerOnesAreRefused) {
  for (const TKindFixture& kind : kKinds) {
    // With a version equal to the number of steps no step is left to run, so the text must come
    // back as it went in.
    const std::string current = WithVersion(kind.mCurrent, std::to_string(kind.mVersion));
    EXPECT_EQ(UpgradeDocumentXml(current, kind.mRoot), NormalizedXml(current)) << kind.mName;

    // A version beyond the int range is newer still, not the oldest.
    for (const std::string& version : {std::to_string(kind.mVersion + 1), std::string("2147483648"),
                                       std::string("99999999999999999999")}) {
      // 2147483648 is one more than a 32-bit int holds, and the twenty nines don't fit 64 bits
      // either. If the number wrapped or failed to parse, the document would count as old and be
      // put through all steps again.
      const std::string newer = WithVersion(kind.mCurrent, version);
      EXPECT_EQ(ThrownText([&] { UpgradeDocumentXml(newer, kind.mRoot); }),
                NewerVersionMessage())
          << kind.mName << " " << version;
    }
  }
}

// Steps 14 to 30 run, and the earlier ones must not.
TEST_F(UpgradeRulesTest, LaterVersionsRunOnlyTheMissingSteps) {
  EXPECT_EQ(UpgradeDocumentXml(kInstrumentVersion14, u"VelmoraInstrument"),
            NormalizedXml(kInstrumentVersion14Current));
}

TEST_F(UpgradeRulesTest, ChainedKindsRunThroughTheWholeHistory) {
  const char* envelope = "<Envelopes><Volume><State>true</State></Volume></Envelopes>";
  // Builds the same small body under either root name, so that differences in the result come from
  // the name and version alone.
  const auto instrument = [&](const char* root, const char* version) {
    return std::string("<") + root + " doc_version=\"" + version + "\">" + envelope + "</" +
           root + ">";
  };
  // Version 0 runs step 0 (State becomes IsActive); version 1 skips it, but
  // the root element is renamed by step 1 all the same.
  EXPECT_EQ(UpgradeDocumentXml(instrument("Instrument", "0"), u"VelmoraInstrument"),
            NormalizedXml("<VelmoraInstrument doc_version=\"0\"><SampleEnvelopes><Volume>"
                          "<IsActive>true</IsActive></Volume></SampleEnvelopes>"
                          "</VelmoraInstrument>"));
  // State survives because step 0 is skipped, while the later move to SampleEnvelopes still
  // happens.
  EXPECT_EQ(UpgradeDocumentXml(instrument("Instrument", "1"), u"VelmoraInstrument"),
            NormalizedXml("<VelmoraInstrument doc_version=\"1\"><SampleEnvelopes><Volume>"
                          "<State>true</State></Volume></SampleEnvelopes>"
                          "</VelmoraInstrument>"));
  // A document of the new kind with an old version gets the old steps too.
  EXPECT_EQ(UpgradeDocumentXml(instrument("VelmoraInstrument", "0"), u"VelmoraInstrument"),
            NormalizedXml("<VelmoraInstrument doc_version=\"0\"><SampleEnvelopes><Volume>"
                          "<IsActive>true</IsActive></Volume></SampleEnvelopes>"
                          "</VelmoraInstrument>"));
  // The limit is that of the new kind, 19 steps, even though the text still has the old root name.
  EXPECT_EQ(ThrownText([] {
              UpgradeDocumentXml("<FilterDeviceContainer doc_version=\"20\"/>",
                                 u"VelmoraDeviceChain");
            }),
            NewerVersionMessage());
  EXPECT_EQ(UpgradeDocumentXml("<FilterDeviceContainer doc_version=\"2\"/>",
                               u"VelmoraDeviceChain"),
            NormalizedXml("<VelmoraDeviceChain doc_version=\"2\"/>"));
}

// ---- node callbacks, with recording fakes in place of the models

std::vector<std::string> gCalls;
// The document being loaded; RecordCall checks that the steps pass this very node to the
// callbacks. CallsWhileLoading sets it before each load.
const TDocumentNode* gpExpectedNode = nullptr;

// Callbacks are plain function pointers that receive just the node, so the id has to be part of
// the type: each id gets its own function, which knows the name to record.
template <int kId>
void RecordCall(TDocumentNode* node) {
  EXPECT_EQ(node, gpExpectedNode);
  gCalls.push_back(
      TString(UpgradeNodeCallbackName(TUpgradeNodeCallbackId(kId))).CString(kStringEncodingUtf8));
}

// Unfolds into one SetUpgradeNodeCallback call per id. The ids must run from 0 without gaps, as
// the caller passes the sequence 0 to kNumberOfUpgradeNodeCallbacks - 1.
template <int... kIds>
void PlugInRecorders(std::integer_sequence<int, kIds...>) {
  (SetUpgradeNodeCallback(TUpgradeNodeCallbackId(kIds), &RecordCall<kIds>), ...);
}

void UnplugAll() {
  for (int id = 0; id < kNumberOfUpgradeNodeCallbacks; ++id) {
    SetUpgradeNodeCallback(TUpgradeNodeCallbackId(id), nullptr);
  }
}

// A document without members of its own that expects the root element.
class TUpgradedTestDocument : public TDocumentRoot {
 public:
  explicit TUpgradedTestDocument(const char16_t* root) { SetRootElementName(root); }
};

// Clears the record and sets the expected node before loading, because the callbacks fire inside
// LoadFromMemory. The result is a copy, so a later call can't change it.
std::vector<std::string> CallsWhileLoading(const char16_t* root, const std::string& xml) {
  TUpgradedTestDocument document(root);
  gCalls.clear();
  gpExpectedNode = &document;
  document.LoadFromMemory(ToBytes(xml));
  return gCalls;
}

class UpgradeCallbacksTest : public UpgradeRulesTest {
 protected:
  void SetUp() override {
    PlugInRecorders(std::make_integer_sequence<int, kNumberOfUpgradeNodeCallbacks>());
  }
  // The callback slots are global. A recorder left behind would run in other tests' loads and
  // compare their nodes with an outdated gpExpectedNode.
  void TearDown() override { UnplugAll(); }
};

// The version 14 instrument lacks the first two calls of version 0, which places those two below
// step 14 and the other six at or above it. The modulation set makes no calls at all.
TEST_F(UpgradeCallbacksTest, StepsCallTheModelsInStepOrder) {
  using TCalls = std::vector<std::string>;
  EXPECT_EQ(CallsWhileLoading(u"VelmoraInstrument", kInstrumentVersion0),
            (TCalls{"UpgradeLegacySplitMap", "UpgradeActiveGeneratorTab",
                    "MergeModulationDevicesIntoCompatibilityDevices", "NameInstrumentMacros",
                    "ResetActiveGeneratorTab", "ShiftInstrumentParameterIndices",
                    "ShowUsedPhraseColumns", "SetPhraseLoopEnds"}));
  EXPECT_EQ(CallsWhileLoading(u"VelmoraInstrument", kInstrumentVersion14),
            (TCalls{"MergeModulationDevicesIntoCompatibilityDevices", "NameInstrumentMacros",
                    "ResetActiveGeneratorTab", "ShiftInstrumentParameterIndices",
                    "ShowUsedPhraseColumns", "SetPhraseLoopEnds"}));
  EXPECT_EQ(CallsWhileLoading(u"VelmoraDeviceChain", kDeviceChainVersion0),
            (TCalls{"RemapModulatorParameterIndices", "RemapEffectParameterIndices",
                    "RemapSendParameterIndices", "ShiftChainParameterIndices"}));
  EXPECT_EQ(CallsWhileLoading(u"FilterDevicePreset", kDevicePresetVersion0),
            (TCalls{"ShiftKovvelPresetParameterIndices"}));
  EXPECT_EQ(CallsWhileLoading(u"SampleModulationSet", kModulationSetVersion0), TCalls{});

  const char* phrase =
      "<InstrumentPhrase doc_version=\"%d\"><NumberOfLines>16</NumberOfLines></InstrumentPhrase>";
  // Versions 0 and 1 both record a single call and version 2 none, so SetPhraseLoopEnd belongs to
  // step 1.
  for (int version = 0; version <= 2; ++version) {
    char xml[128];
    std::snprintf(xml, sizeof xml, phrase, version);
    EXPECT_EQ(CallsWhileLoading(u"InstrumentPhrase", xml),
              version < 2 ? TCalls{"SetPhraseLoopEnd"} : TCalls{})
        << "version " << version;
  }
}

TEST_F(UpgradeCallbacksTest, CallbacksNotPluggedInAreSkipped) {
  // Takes out the recorders that SetUp has just plugged in, leaving room for a single one.
  UnplugAll();
  SetUpgradeNodeCallback(kSetPhraseLoopEnds, &RecordCall<kSetPhraseLoopEnds>);
  EXPECT_EQ(UpgradeNodeCallback(kSetPhraseLoopEnds), &RecordCall<kSetPhraseLoopEnds>);
  EXPECT_EQ(UpgradeNodeCallback(kNameInstrumentMacros), nullptr);
  // The load must run to its end with the other slots empty; the recorded call comes from one of
  // the last steps.
  EXPECT_EQ(CallsWhileLoading(u"VelmoraInstrument", kInstrumentVersion0),
            std::vector<std::string>{"SetPhraseLoopEnds"});
}

TEST_F(UpgradeRulesTest, AFailingProcessorFailsTheRead) {
  // The registry outlives the test, so a repeated run in the same process finds the translator
  // already there and must not register a second one.
  if (!FindDocumentTranslator(u"BrokenUpgrade")) {
    auto* pTranslator = new TDocumentTranslator();
    pTranslator->BeginVersion();
    // Gives the following move a node to work on, so that it is the target that fails.
    pTranslator->AddNode(u"/BrokenUpgrade", u"Added", u"");
    // "//[" is no valid XPath expression, which makes this processor fail when the step runs.
    pTranslator->MoveNode(u"//Added", u"//[");
    pTranslator->EndVersion();
    RegisterDocumentTranslator(u"BrokenUpgrade", pTranslator);
  }
  TUpgradedTestDocument document(u"BrokenUpgrade");
  // The text has two parts: a general line and below it the message of the processor that failed,
  // with both of its paths.
  EXPECT_EQ(ThrownText([&] { document.LoadFromMemory(ToBytes("<BrokenUpgrade/>")); }),
            "There was an error while upgrading a document:\n"
            "Failed to move the node(s) '//Added' to '//['.");
}

// ---- parameter index remappings

int MapByName(const TMetaDeviceRemap* remaps, int count, const char16_t* name, int index) {
  for (int i = 0; i < count; ++i) {
    if (TString(remaps[i].mDeviceName) == name) {
      // The offset is checked with each lookup, so no separate test walks through it.
      EXPECT_EQ(remaps[i].mOffset, 1);
      return remaps[i].mMapping(index);
    }
  }
  // Fails the test but lets it go on; the index comes back unchanged.
  ADD_FAILURE() << "no remapping for " << TString(name).CString();
  return index;
}

TEST(UpgradeRemapTest, ParameterIndicesMoveToTheirNewPlaces) {
  int modulators = 0;
  int effects = 0;
  int sends = 0;
  const TMetaDeviceRemap* pModulators = ModulatorParameterRemaps(modulators);
  const TMetaDeviceRemap* pEffects = EffectParameterRemaps(effects);
  const TMetaDeviceRemap* pSends = SendParameterRemaps(sends);
  EXPECT_EQ(modulators, 4);
  EXPECT_EQ(effects, 3);
  EXPECT_EQ(sends, 1);

  // Each pair is an old index and its new one. For *Hydra, indices from 1 move up by one, from 5
  // by two and at 9 by three, as new parameters were put in between, while -1 stays -1. Delay and
  // *Signal Follower list their whole range, 0 to 11 and 0 to 14, and each new index occurs once,
  // so no two parameters collide. The eight devices match the counts checked above, 4, 3 and 1; a
  // new remapping needs a case here too.
  const struct {
    const TMetaDeviceRemap* mList;
    int mCount;
    const char16_t* mDevice;
    std::vector<std::pair<int, int>> mMoves;
  } cases[] = {
      {pModulators, modulators, u"*Hydra",
       {{-1, -1}, {0, 0}, {1, 2}, {4, 5}, {5, 7}, {8, 10}, {9, 12}}},
      {pModulators, modulators, u"*LFO", {{0, 1}, {6, 7}}},
      {pModulators, modulators, u"*Velocity Tracker", {{0, 1}}},
      {pModulators, modulators, u"*Key Tracker", {{3, 4}}},
      {pEffects, effects, u"Delay",
       {{0, 4}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 6}, {6, 7}, {7, 10}, {8, 8}, {9, 9},
        {10, 5}, {11, 11}}},
      {pEffects, effects, u"Cabinet Simulator", {{0, 0}, {1, 2}, {2, 1}, {3, 3}}},
      {pEffects, effects, u"*Signal Follower",
       {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 9}, {6, 0}, {7, 1}, {8, 2}, {9, 10},
        {10, 12}, {11, 11}, {12, 3}, {13, 13}, {14, 14}}},
      {pSends, sends, u"#Send", {{0, 0}, {1, 2}, {2, 3}, {5, 6}}},
  };
  for (const auto& c : cases) {
    for (const auto& [from, to] : c.mMoves) {
      EXPECT_EQ(MapByName(c.mList, c.mCount, c.mDevice, from), to)
          << TString(c.mDevice).CString() << " " << from;
    }
  }
}

}  // namespace

namespace {

// Does nothing when called; the test only asks how many callbacks a step holds.
void CountingCallback(TDocumentNode*) {}

TEST(DocumentTranslatorTest, RulesOutsideAStepAreDropped) {
  TPtr<TDocumentTranslator> translator(new TDocumentTranslator());
  // No BeginVersion has come yet, so this rule, the callback and the EndVersion below must leave
  // no trace.
  translator->AddNode(u"/R", u"A", u"");
  translator->AddCallback(CountingCallback);
  translator->EndVersion();
  EXPECT_EQ(translator->Version(), 0);

  // An empty pair still makes a step. That matters because steps are numbered by position:
  // dropping it would shift the later ones and no longer fit the doc_version of saved documents.
  translator->BeginVersion();
  translator->EndVersion();
  translator->BeginVersion();
  translator->RemoveNode(u"//A");
  translator->AddCallback(CountingCallback);
  translator->EndVersion();
  // Guards the accesses to Step(0) and Step(1) below.
  ASSERT_EQ(translator->Version(), 2);
  // Shows that the early rules weren't kept back and put into the first step that opened.
  EXPECT_EQ(translator->Step(0)->ProcessorCount(), 0);
  EXPECT_EQ(translator->StepCallbacks(0).Count(), 0);
  EXPECT_EQ(translator->Step(1)->ProcessorCount(), 1);
  EXPECT_EQ(translator->StepCallbacks(1).Count(), 1);
}

}  // namespace

}  // namespace velmora
