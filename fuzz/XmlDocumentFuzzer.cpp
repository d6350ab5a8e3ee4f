// XML documents as a document file is read: parsing, the probe of the root
// element and version, the upgrade steps of the document kinds (the
// instrument, device chain, device preset, modulation set and phrase
// histories, with their value converters), and reading the values into a
// document whose members cover every value kind, a list of values, a node
// list and a child node. A document that was read must save, read and save
// again to the same bytes.

#include <cstring>

#include "FuzzSupport.h"
#include "document/nodes/DocumentListTemplate.h"
#include "document/nodes/DocumentRoot.h"
#include "document/observables/ElementNames.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/upgrades/UpgradeFixtures.h"
#include "document/upgrades/UpgradeRules.h"
#include "document/xml/NodeRegistry.h"
#include "document/xml/XmlDocument.h"
#include "document/xml/XmlLayer.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

// Outside the anonymous namespace: documents name node classes by their
// type names.
constexpr int kFuzzPersistent = kMemberWritten | kMemberUndoable;

class TFuzzItem : public TDocumentNode {
 public:
  TFuzzItem() {
    AddAttribute(&mIndex, u"index");
    VELMORA_ADD_MEMBER(mName, kFuzzPersistent);
    VELMORA_ADD_MEMBER(mValue, kFuzzPersistent);
    UpdateElementName();
  }
  TObservableBaseType<int> mIndex;
  TObservableBaseType<TString> mName;
  TObservableBaseType<float> mValue;
};

// Members named as in the instrument documents the seeds hold, so that the
// upgraded values land in them.
class TFuzzDocument : public TDocumentRoot {
 public:
  TFuzzDocument() {
    VELMORA_ADD_MEMBER(mIsActive, kFuzzPersistent);
    VELMORA_ADD_MEMBER(mChannel, kFuzzPersistent);
    VELMORA_ADD_MEMBER(mTranspose, kFuzzPersistent);
    VELMORA_ADD_MEMBER(mColor, kFuzzPersistent);
    VELMORA_ADD_MEMBER(mVolume, kFuzzPersistent);
    VELMORA_ADD_MEMBER(mFrequency, kFuzzPersistent);
    VELMORA_ADD_MEMBER(mFineTune, kFuzzPersistent);
    VELMORA_ADD_MEMBER(mKey, kFuzzPersistent);
    VELMORA_ADD_MEMBER(mName, kFuzzPersistent);
    VELMORA_ADD_LIST_MEMBER(mValues, kFuzzPersistent);
    AddChildNode(&mItems, MemberElementName(u"mItems"), kFuzzPersistent);
    AddChildNode(&mChild, MemberElementName(u"mChild"), kFuzzPersistent);
    UpdateElementName();
  }
  TObservableBaseType<bool> mIsActive;
  TObservableBaseType<int> mChannel;
  TObservableBaseType<int> mTranspose;
  TObservableBaseType<unsigned int> mColor;
  TObservableBaseType<float> mVolume;
  TObservableBaseType<double> mFrequency;
  TObservableBaseType<short> mFineTune;
  TObservableBaseType<char> mKey;
  TObservableBaseType<TString> mName;
  TObservableList<TObservableBaseType<int>> mValues;
  TDocumentList<TFuzzItem> mItems;
  TFuzzItem mChild;
};

namespace {

using VelmoraFuzz::Check;

bool SameBytes(const TMemoryStream& a, const TMemoryStream& b) {
  return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), size_t(a.Size())) == 0);
}

// The root element name the upgrades leave (kinds are renamed on the way),
// or empty when the upgrades refuse the document.
TString UpgradedRootName(const uint8_t* data, size_t size, const TString& rootName) {
  xmlDocPtr parsed = ParseXmlMemory(reinterpret_cast<const char*>(data), size);
  if (!parsed) return TString();
  TString upgraded;
  TXmlDocument upgrader(nullptr);
  upgrader.SetRootElementName(rootName);
  try {
    upgrader.CheckVersionAndUpgrade(parsed, TString(u"fuzz"));
    upgraded = rootName;
  } catch (const TReadableException&) {
    // Renamed, or newer than this program: the root tells which.
    if (xmlNodePtr root = xmlDocGetRootElement(parsed)) upgraded = RootElementNameOf(root);
  }
  xmlFreeDoc(parsed);
  return upgraded;
}

void ReadDocument(const uint8_t* data, size_t size) {
  TMemoryStream bytes;
  bytes.SetSize(int(size));
  if (size > 0) std::memcpy(bytes.Data(), data, size);
  TString rootName;
  TString error;
  int version = 0;
  if (!ReadXmlBufferRootInfo(bytes, rootName, version, error)) return;
  const TString upgraded = UpgradedRootName(data, size, rootName);
  if (upgraded.IsEmpty()) return;

  TFuzzDocument document;
  document.SetRootElementName(upgraded);
  try {
    document.LoadFromMemory(bytes);
  } catch (const TReadableException&) {
    return;
  }
  TMemoryStream saved;
  document.SaveToMemory(saved, true);
  TFuzzDocument copy;
  copy.SetRootElementName(upgraded);
  copy.LoadFromMemory(saved);
  TMemoryStream savedAgain;
  copy.SaveToMemory(savedAgain, true);
  Check(SameBytes(saved, savedAgain), "a saved document reads back to the same bytes");
}

}  // namespace

}  // namespace velmora

namespace velmora::VelmoraFuzz {

void PrepareTarget() {
  RegisterDocumentCoreClasses();
  RegisterDocumentNodeClass(u"TFuzzItem", &CreateDocumentNodeOfClass<TFuzzItem>);
  RegisterDocumentUpgradeRules();
}

void TestOneInput(const uint8_t* data, size_t size) { ReadDocument(data, size); }

// The oldest documents of every kind the upgrade tests hold, their current
// form, and a document of the values above as the program writes it.
void WriteSeedInputs(const std::string& folder) {
  const char* const fixtures[][2] = {
      {"instrument-0.xml", VelmoraTest::kInstrumentVersion0},
      {"instrument-14.xml", VelmoraTest::kInstrumentVersion14},
      {"instrument-current.xml", VelmoraTest::kInstrumentCurrent},
      {"device-chain-0.xml", VelmoraTest::kDeviceChainVersion0},
      {"device-preset-0.xml", VelmoraTest::kDevicePresetVersion0},
      {"modulation-set-0.xml", VelmoraTest::kModulationSetVersion0},
  };
  for (const auto& fixture : fixtures) WriteSeed(folder, fixture[0], fixture[1]);

  TFuzzDocument document;
  document.mIsActive = true;
  document.mChannel = 3;
  document.mTranspose = -12;
  document.mColor = 4000000000u;
  document.mVolume = 0.25f;
  document.mFrequency = 1.0 / 3.0;
  document.mFineTune = -100;
  document.mKey = 'k';
  document.mName = TString(u"a<b>&\"c\"\t\u00e9");
  document.mValues.Append(7);
  document.mValues.Append(-7);
  document.mItems.Append(new TFuzzItem());
  document.mChild.mName = TString(u"child");
  document.mChild.mIndex = 2;
  TMemoryStream bytes;
  document.SaveToMemory(bytes, true);
  WriteSeed(folder, "fuzz-document.xml", bytes.Data(), size_t(bytes.Size()));
}

}  // namespace velmora::VelmoraFuzz
