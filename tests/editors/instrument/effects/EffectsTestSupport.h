#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/MenuEntry.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace EffectsTest {

using VelmoraTest::Utf8;

// The chains' names of a generator.
inline std::string ChainNames(const TInstrumentSampleGenerator& generator) {
  std::string names;
  for (int i = 0; i < generator.DeviceChainCount(); ++i) {
    names += (i ? " " : "") + Utf8(generator.SampleDeviceChain(i)->Name());
  }
  return names;
}

// Each entry as "| caption (off) [ children ]": its line, state and
// sub-menu.
inline std::vector<std::string> DescribeMenu(const TMenuEntry::TEntries& entries) {
  std::vector<std::string> lines;
  for (const TPtr<TMenuEntry>& entry : entries) {
    std::string line = (entry->mSeparatorAbove ? "| " : "") + Utf8(entry->mCaption);
    if (!entry->IsEnabled()) line += " (off)";
    if (entry->HasChildren()) {
      line += " [";
      for (const TPtr<TMenuEntry>& child : entry->Children()) {
        line += (child->mSeparatorAbove ? " | " : " ") + Utf8(child->mCaption) +
                (child->IsEnabled() ? "" : " (off)") + (child->HasChildren() ? " [..]" : "");
      }
      line += " ]";
    }
    lines.push_back(line);
  }
  return lines;
}

// Tab or Shift + Tab, pressed or held, over three chains or sets: the
// selection before and after.
struct TTabCase {
  const char* mWhat;
  int mFrom;
  TKeyboardKey mKey;
  bool mRepeated;
  int mTo;
};

inline std::vector<TTabCase> TabCasesOverThree() {
  const TKeyboardKey tab(kKeyCodeTab, 0);
  const TKeyboardKey shiftTab(kKeyCodeTab, kKeyModifierShift);
  return {
      {"Tab on the last selects the first", 2, tab, false, 0},
      {"Tab with none selects the first", -1, tab, false, 0},
      {"Tab held moves on", 0, tab, true, 1},
      {"Shift Tab on the first selects the last", 0, shiftTab, false, 2},
      {"Shift Tab with none selects the last", -1, shiftTab, false, 2},
      {"Shift Tab held moves back", 2, shiftTab, true, 1},
  };
}

// A load a preset chain or set must refuse: the paths the dialog answers
// and the boxes shown (the dialog, then the error).
struct TRefusedLoad {
  const char* mWhat;
  std::vector<std::string> mPaths;
  size_t mBoxes;
};

// A cancelled dialog, a broken file and one of another kind, the files
// written into the folder under the extension.
inline std::vector<TRefusedLoad> RefusedLoads(const std::string& folder,
                                              const std::string& extension) {
  const std::string broken = folder + "/broken" + extension;
  std::ofstream(broken) << "not a preset";
  const std::string other = folder + "/other" + extension;
  std::ofstream(other)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Instrument doc_version=\"1\"/>\n";
  return {{"cancelled", {}, 1}, {"broken", {broken}, 2}, {"another kind", {other}, 2}};
}

// The user devices' names of a chain.
inline std::string DeviceNames(const TFilterDeviceContainer& chain) {
  std::string names;
  for (int i = 1; i < chain.DeviceCount(); ++i) {
    names += (i > 1 ? " " : "") + Utf8(chain.Device(i)->DisplayName());
  }
  return names;
}

// The texts a view's drawing (or its overlay's) writes, without their
// places.
template <typename TDraw>
std::vector<std::string> DrawnTexts(int width, int height, TDraw draw) {
  const TPtr<SkinRig::TTextSurface> surface = SkinRig::MakeTextSurface(width, height);
  draw(*surface);
  std::vector<std::string> texts;
  for (const std::string& text : surface->mTexts) texts.push_back(text.substr(text.find(':') + 1));
  return texts;
}

}  // namespace EffectsTest

// A song of one instrument without chains, with "Delay" and "Reverb"
// listed as effects the factory makes.
class SampleEffectsTest : public KeyzonesTest {
 protected:
  SampleEffectsTest() {
    TList<TFilterDeviceFactory::TDeviceInfo> records;
    records.Append(Record(u"Delay", u"TDelayTestDevice",
                          [] { return TPtr<TFilterDevice>(new TDelayTestDevice()); }));
    records.Append(Record(u"Reverb", u"TReverbTestDevice",
                          [] { return TPtr<TFilterDevice>(new TReverbTestDevice()); }));
    TFilterDeviceFactory::Instance()->RegisterDevices(records, TString(u"Audio/Effects"));
    // A new instrument comes with a chain; the tests make their own.
    while (Samples().DeviceChainCount() > 0) Samples().DeleteDeviceChain(0);
    mpSong->ClearUndoHistory();
  }
  static TFilterDeviceFactory::TDeviceInfo Record(const char16_t* name, const char16_t* type,
                                                  const TFilterDeviceFactory::TCreator& creator) {
    TFilterDeviceFactory::TDeviceInfo record;
    record.mCategory = TString(u"Audio/Effects");
    record.mDisplayName = TString(name);
    record.mPath = TString(name);
    record.mTypeName = TString(type);
    record.mCreator = creator;
    return record;
  }
  // Chains named "A", "B", ... with the given user devices each.
  void AddChains(const std::vector<std::vector<const char*>>& chains) {
    for (size_t c = 0; c < chains.size(); ++c) {
      Samples().InsertDeviceChain(int(c));
      TSampleFilterDeviceChain& chain = *Samples().SampleDeviceChain(int(c));
      static const char16_t* const kNames[] = {u"A", u"B", u"C", u"D"};
      chain.SetName(TString(kNames[c]));
      for (const char* name : chains[c]) {
        TPtr<TFilterDevice> device(std::string(name) == "Reverb"
                                       ? static_cast<TFilterDevice*>(new TReverbTestDevice())
                                       : new TDelayTestDevice());
        device->SetCustomName(VelmoraTest::Text(name));
        chain.AppendDevice(device.Get());
      }
    }
    mpSong->ClearUndoHistory();
  }
  void AddSamples(int count) {
    for (int i = 0; i < count; ++i) Samples().InsertSample(Samples().SampleCount(), false, false, 0);
    mpSong->ClearUndoHistory();
  }
  TSampleFilterDeviceChain& Chain(int index) const { return *Samples().SampleDeviceChain(index); }
  // The selected chain and the selected device's index in it.
  std::pair<int, int> Selection() const {
    const TSampleFilterDeviceChain* chain = Samples().SelectedDeviceChain();
    return {Samples().SelectedDeviceChainIndex(), chain ? chain->SelectedDeviceIndex() : -1};
  }
  void Select(int chain, int device) {
    Samples().SetSelectedDeviceChainIndex(chain);
    if (chain >= 0 && device >= 0) Chain(chain).SelectDevice(Chain(chain).Device(device));
  }
  void Shot(const std::string& name) {
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "effects-screenshots", name).empty());
  }
};

}  // namespace velmora
