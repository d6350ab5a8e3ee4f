/*
 * Provides device chains that log their hook calls as plain text, plus the document and
 * registration scope that let tests use them. Each hook appends one line to mHooks, so a test can
 * compare both what a container operation reported and in which order. The document owns one plain
 * and one fixed chain as child nodes, and the scope makes both chain classes creatable by name.
 */
#include "model/devices/ChainTestSupport.h"

#include "document/xml/NodeRegistry.h"

namespace velmora {

namespace {

// Hooks may be handed a null device, so the log line then reads "null" instead of dereferencing
// it.
std::string Name(const TFilterDevice* device) {
  return device ? VelmoraTest::Utf8(device->DisplayName()) : std::string("null");
}

}  // namespace

TTestChain::TTestChain() { UpdateElementName(); }

// The cast of a null pointer yields null, so null counts as accepted here; only a mixer is turned
// down.
bool TTestChain::AcceptsDevice(const TFilterDevice* device) const {
  return !dynamic_cast<const TMixerTestDevice*>(device);
}

void TTestChain::BeforeInsertDevice(TFilterDevice* device, int index) {
  // Logged before the callback runs, so that anything the callback does to the chain shows up
  // after this entry.
  mHooks.push_back("BeforeInsertDevice " + Name(device) + " " + std::to_string(index));
  if (mpBeforeInsert) {
    mpBeforeInsert(this);
  }
}

void TTestChain::AfterInsertDevice(TFilterDevice* device, int index) {
  mHooks.push_back("AfterInsertDevice " + Name(device) + " " + std::to_string(index));
}

void TTestChain::BeforeRemoveDevice(TFilterDevice* device, int index) {
  mHooks.push_back("BeforeRemoveDevice " + Name(device) + " " + std::to_string(index));
}

void TTestChain::AfterRemoveDevice(TFilterDevice* device, int index) {
  mHooks.push_back("AfterRemoveDevice " + Name(device) + " " + std::to_string(index));
}

void TTestChain::BeforeSwapDevices(TFilterDevice* a, TFilterDevice* b) {
  mHooks.push_back("BeforeSwapDevices " + Name(a) + " " + Name(b));
}

void TTestChain::AfterSwapDevices(TFilterDevice* a, TFilterDevice* b) {
  mHooks.push_back("AfterSwapDevices " + Name(a) + " " + Name(b));
}

void TTestChain::BeforePasteDeviceSettings(TFilterDevice* source, TFilterDevice* target) {
  mHooks.push_back("BeforePasteDeviceSettings " + Name(source) + " " + Name(target));
}

void TTestChain::DeviceIndicesShifted(const TIndexRange& range, int delta) {
  mHooks.push_back("DeviceIndicesShifted {" + std::to_string(range.mMin) + "," +
                   std::to_string(range.mMax) + "} " + std::to_string(delta));
}

void TTestChain::DeviceRemovedAt(int index) {
  mHooks.push_back("DeviceRemovedAt " + std::to_string(index));
}

void TTestChain::DevicesSwappedAt(int a, int b) {
  mHooks.push_back("DevicesSwappedAt " + std::to_string(a) + " " + std::to_string(b));
}

bool TFixedTestChain::IsFixedDeviceKind(const TFilterDevice* device) const {
  return dynamic_cast<const TMixerTestDevice*>(device) != nullptr;
}

TChainTestDocument::TChainTestDocument()
    : mpChain(new TTestChain()), mpFixed(new TFixedTestChain()) {
  // Both chains are written to files and covered by undo, as the two flags ask.
  AddChildNode(mpChain.Get(), u"Chain", kMemberWritten | kMemberUndoable);
  AddChildNode(mpFixed.Get(), u"Fixed", kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

TChainTestScope::TChainTestScope() {
  // The registered names are the class names, each paired with the function that creates that
  // class.
  RegisterDocumentNodeClass(u"TTestChain", &CreateDocumentNodeOfClass<TTestChain>);
  RegisterDocumentNodeClass(u"TFixedTestChain", &CreateDocumentNodeOfClass<TFixedTestChain>);
}

namespace VelmoraTest {

std::vector<std::string> DeviceNames(const TFilterDeviceContainer& chain) {
  std::vector<std::string> names;
  for (int i = 0; i < chain.DeviceCount(); ++i) {
    names.push_back(Utf8(chain.Device(i)->DisplayName()));
  }
  return names;
}

}  // namespace VelmoraTest

}  // namespace velmora
