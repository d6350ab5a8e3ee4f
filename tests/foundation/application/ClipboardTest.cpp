#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/application/Clipboard.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

namespace {

TByteArray Bytes(const std::string& text) {
  TByteArray bytes;
  bytes.SetSize(int(text.size()));
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[int(i)] = text[i];
  }
  return bytes;
}

std::string Text(const TByteArray& bytes) { return std::string(bytes.Data(), size_t(bytes.Size())); }

// A plug-in instance of its own with its clipboard made, torn down again
// with the process-wide names and the registration for later instances, as
// the last instance's shutdown leaves them: later tests of the program make
// instances of their own.
class Clipboard : public ::testing::Test {
 protected:
  Clipboard() : mIndex(CreateInstanceGlobals()), mContext(mIndex) { TClipboard::CreateInstance(); }
  ~Clipboard() override {
    TClipboard::DestroyInstance();
    DestroyInstanceGlobals(mIndex);
    ResetGlobalSlotTables();
  }

  const int32_t mIndex;
  TScopedInstanceContext mContext;
};

TEST_F(Clipboard, NamedSlotsHoldTheirOwnContent) {
  EXPECT_EQ(nullptr, TClipboard::Find(u"FilterDeviceClipboard"));
  EXPECT_FALSE(TClipboard::RegisterSlot(u"FilterDeviceClipboard"));
  TClipboard::RegisterSlot(u"FilterDeviceContainerClipboard");
  TClipboard* pDevice = TClipboard::Find(u"FilterDeviceClipboard");
  TClipboard* pChain = TClipboard::Find(u"FilterDeviceContainerClipboard");
  ASSERT_NE(nullptr, pDevice);
  ASSERT_NE(nullptr, pChain);
  EXPECT_NE(pDevice, pChain);
  EXPECT_EQ(TClipboard::kNamedContent, pDevice->Kind());
  EXPECT_EQ(0, TClipboard::CurrentClipboard());

  // Registering a name again keeps the slot and what it holds.
  TClipboard::SetContent(pDevice, Bytes("<device/>"));
  TClipboard::RegisterSlot(u"FilterDeviceClipboard");
  EXPECT_EQ(pDevice, TClipboard::Find(u"FilterDeviceClipboard"));

  EXPECT_TRUE(TClipboard::HasContent(pDevice));
  EXPECT_FALSE(TClipboard::HasContent(pChain));
  TByteArray bytes;
  TClipboard::GetContent(pDevice, bytes);
  EXPECT_EQ("<device/>", Text(bytes));
  EXPECT_EQ(pDevice, TClipboard::Owner());

  TClipboard::SetContent(pChain, Bytes("<chain/>"));
  EXPECT_EQ(pChain, TClipboard::Owner());
  TClipboard::GetContent(pDevice, bytes);
  EXPECT_EQ("<device/>", Text(bytes));
}

TEST_F(Clipboard, NullSlotsHoldAndTakeNothing) {
  TByteArray bytes = Bytes("left over");
  TClipboard::GetContent(nullptr, bytes);
  EXPECT_TRUE(bytes.IsEmpty());
  EXPECT_FALSE(TClipboard::HasContent(nullptr));
  TClipboard::SetContent(nullptr, Bytes("x"));
  EXPECT_EQ(nullptr, TClipboard::Owner());
}

TEST_F(Clipboard, LaterInstancesMakeTheRegisteredSlotsWithEmptyContent) {
  TClipboard::RegisterSlot(u"PatternClipboard");
  TClipboard::SetContent(TClipboard::Find(u"PatternClipboard"), Bytes("<pattern/>"));
  const int32_t second = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(second);
    TClipboard* pSlot = TClipboard::Find(u"PatternClipboard");
    ASSERT_NE(nullptr, pSlot);
    EXPECT_FALSE(TClipboard::HasContent(pSlot));
  }
  DestroyInstanceGlobals(second);
  EXPECT_TRUE(TClipboard::HasContent(TClipboard::Find(u"PatternClipboard")));
}

TEST_F(Clipboard, DestroyingForgetsTheNames) {
  TClipboard::RegisterSlot(u"ModulationSetClipboard");
  TClipboard::DestroyInstance();
  EXPECT_EQ(nullptr, TClipboard::Find(u"ModulationSetClipboard"));
  TClipboard::CreateInstance();
  EXPECT_EQ(nullptr, TClipboard::Find(u"ModulationSetClipboard"));
}

// Transfers that record what was asked and take what the test says.
std::vector<std::string> gAsked;
std::vector<std::string> gTakers;

std::string SlotName(const TClipboard& slot) {
  return slot.Kind() == TClipboard::kTextContent     ? "text"
         : slot.Kind() == TClipboard::kSampleContent ? "audio"
                                                     : std::string(slot.Name().CString());
}

class SystemClipboard : public Clipboard {
 protected:
  SystemClipboard() {
    TClipboard::DestroyInstance();
    gAsked.clear();
    SetSystemClipboardTransfers(TSystemClipboardTransfers{
        [](TClipboard& slot, int index) {
          gAsked.push_back("copy " + SlotName(slot) + " " + std::to_string(index));
        },
        [](TClipboard& slot, int index) {
          gAsked.push_back("paste " + SlotName(slot) + " " + std::to_string(index));
          const bool takes =
              std::find(gTakers.begin(), gTakers.end(), SlotName(slot)) != gTakers.end();
          if (takes) slot.SetContentOf(index, Bytes("taken"));
          return takes;
        }});
  }
  ~SystemClipboard() override { SetSystemClipboardTransfers(TSystemClipboardTransfers{}); }
};

TEST_F(SystemClipboard, TheGlobalsTakeTheSystemClipboardIntoTheirSlotsInOrder) {
  struct TCase {
    std::vector<std::string> mTakers;
    std::vector<std::string> mAsked;
  } const cases[] = {
      {{"text"}, {"paste text 0", "paste B 0", "paste A 0"}},
      {{"audio", "A"}, {"paste text 0", "paste audio 0", "paste B 0", "paste A 0"}},
  };
  for (const TCase& c : cases) {
    TClipboardGlobals::Register(u"B");
    TClipboardGlobals::Register(u"A");
    gTakers = c.mTakers;
    gAsked.clear();
    TClipboard::CreateInstance();
    EXPECT_EQ(gAsked, c.mAsked);
    const TClipboardGlobals* globals = TClipboardGlobals::Instance();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->mLastSequenceNumber, -1);
    EXPECT_EQ(globals->mpTextSlot->Kind(), TClipboard::kTextContent);
    EXPECT_EQ(globals->mpAudioSlot->Kind(), TClipboard::kSampleContent);
    ASSERT_EQ(globals->mNamedSlots.Count(), 2);
    EXPECT_EQ(globals->mNamedSlots[0]->Name(), TString(u"B"));
    for (const char* name : {"text", "audio", "A"}) {
      const bool took = std::find(c.mTakers.begin(), c.mTakers.end(), name) != c.mTakers.end();
      TClipboard* slot = std::string(name) == "text"    ? TClipboard::TextSlot()
                         : std::string(name) == "audio" ? TClipboard::AudioSlot()
                                                        : TClipboard::Find(u"A");
      EXPECT_EQ(TClipboard::HasContent(slot), took) << name;
    }
    TClipboard::DestroyInstance();
  }
}

TEST_F(SystemClipboard, RegisteringAnswersWhetherTheNewSlotTookContent) {
  TClipboard::CreateInstance();
  gTakers = {"Taker"};
  EXPECT_TRUE(TClipboard::RegisterSlot(u"Taker"));
  EXPECT_FALSE(TClipboard::RegisterSlot(u"Other"));
  gAsked.clear();
  EXPECT_FALSE(TClipboard::RegisterSlot(u"Taker"));  // has its slot: not asked again
  EXPECT_TRUE(gAsked.empty());
}

TEST_F(SystemClipboard, EachFormatIndexHoldsItsOwnContentAndTransfersTheIndexGiven) {
  TClipboard::CreateInstance();
  TClipboard* text = TClipboard::TextSlot();
  TClipboardGlobals::Instance()->mCurrentFormatIndex = 2;
  TClipboard::SetContent(text, Bytes("two"));
  EXPECT_EQ(TClipboard::Owner(), text);
  EXPECT_EQ(TClipboardGlobals::Instance()->mOwnerFormatIndex, 2);
  EXPECT_EQ(Text(text->ContentOf(2)), "two");
  EXPECT_TRUE(text->ContentOf(0).IsEmpty());
  EXPECT_TRUE(text->ContentOf(4).IsEmpty());
  gAsked.clear();
  text->CopyToSystemClipboard(2);
  text->CopyToSystemClipboard(4);
  gTakers = {"text"};
  EXPECT_TRUE(text->PasteFromSystemClipboard(3));
  EXPECT_FALSE(text->PasteFromSystemClipboard(-1));
  EXPECT_EQ(gAsked, (std::vector<std::string>{"copy text 2", "paste text 3"}));
  EXPECT_EQ(Text(text->ContentOf(3)), "taken");
  // Without transfers nothing is exchanged.
  SetSystemClipboardTransfers(TSystemClipboardTransfers{});
  EXPECT_FALSE(text->PasteFromSystemClipboard(0));
}

}  // namespace

}  // namespace velmora
