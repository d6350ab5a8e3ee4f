#include <gtest/gtest.h>

#include <string>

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

}  // namespace

}  // namespace velmora
