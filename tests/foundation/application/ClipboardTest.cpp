/*
 * Exercises the clipboard slots of an instance: the text slot, the sample slot and slots
 * registered by name, with separate content under each format index. The system clipboard is
 * replaced by transfer functions that write down the requests in gAsked or gCopied and, when
 * pasting, take content for the slots named in gTakers. Creating the clipboard already asks for a
 * paste, so transfers meant to see that must be installed first. Fixtures take down clipboard,
 * instance and process-wide tables in that order, so that later tests start without registered
 * names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/Clipboard.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/Timers.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

// Copies exactly the characters of the string, without a terminating zero, so sizes and
// comparisons match the text.
TByteArray Bytes(const std::string& text) {
  TByteArray bytes;
  bytes.SetSize(int(text.size()));
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[int(i)] = text[i];
  }
  return bytes;
}

// Uses the stored size and does not look for a terminator, which the bytes need not have.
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
  // False means that the new slot took nothing from the system clipboard; it does not mean that
  // registering failed, as the Find below shows.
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
  // The owner is the slot stored to last, so it moves to the chain slot below while the device
  // slot keeps its content.
  EXPECT_EQ(pDevice, TClipboard::Owner());

  TClipboard::SetContent(pChain, Bytes("<chain/>"));
  EXPECT_EQ(pChain, TClipboard::Owner());
  TClipboard::GetContent(pDevice, bytes);
  EXPECT_EQ("<device/>", Text(bytes));
}

TEST_F(Clipboard, NullSlotsHoldAndTakeNothing) {
  // Filled beforehand to show that reading a null slot empties the caller's array and does not
  // leave it as it was.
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
  // Names are shared by the process but content is per instance: making the globals alone gives
  // the second instance its slot, empty, although the first one's is filled.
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
  // Creating the clipboard again does not bring the name back, so it was dropped from the
  // registration too and not just from this instance.
  TClipboard::CreateInstance();
  EXPECT_EQ(nullptr, TClipboard::Find(u"ModulationSetClipboard"));
}

// Transfers that record what was asked and take what the test says.
std::vector<std::string> gAsked;
// Names as SlotName gives them; a paste succeeds for the slots listed here.
std::vector<std::string> gTakers;

// The text and sample slots get fixed words and the others their registered name, so one string
// identifies a slot in logs and in gTakers.
std::string SlotName(const TClipboard& slot) {
  return slot.Kind() == TClipboard::kTextContent     ? "text"
         : slot.Kind() == TClipboard::kSampleContent ? "audio"
                                                     : std::string(slot.Name().CString());
}

// Adds recording transfers to the plain fixture and leaves it to the test to create the clipboard,
// so that the pastes made on creation are recorded.
class SystemClipboard : public Clipboard {
 protected:
  SystemClipboard() {
    // The base constructor has already made a clipboard without these transfers; it is removed so
    // that the test's own CreateInstance starts afresh.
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
          // Content goes in under the requested index before the answer, so a true result means
          // the slot is filled.
          if (takes) slot.SetContentOf(index, Bytes("taken"));
          return takes;
        }});
  }
  // Runs before the base destructor, so the transfers are gone by the time the clipboard is
  // destroyed.
  ~SystemClipboard() override { SetSystemClipboardTransfers(TSystemClipboardTransfers{}); }
};

// Text is asked first, and audio follows only if text took nothing. The named slots are asked
// either way, in order of registration: with text as taker the audio request is missing, but B and
// A are still there.
TEST_F(SystemClipboard, TheGlobalsTakeTheSystemClipboardIntoTheirSlotsInOrder) {
  struct TCase {
    std::vector<std::string> mTakers;
    std::vector<std::string> mAsked;
  } const cases[] = {
      {{"text"}, {"paste text 0", "paste B 0", "paste A 0"}},
      {{"audio", "A"}, {"paste text 0", "paste audio 0", "paste B 0", "paste A 0"}},
  };
  for (const TCase& c : cases) {
    // Repeated in each round, because destroying the clipboard at the end of the round forgets the
    // names. B comes before A to tell registration order from alphabetical order.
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
    EXPECT_EQ(globals->mpSampleSlot->Kind(), TClipboard::kSampleContent);
    ASSERT_EQ(globals->mNamedSlots.Count(), 2);
    EXPECT_EQ(globals->mNamedSlots[0]->Name(), TString(u"B"));
    for (const char* name : {"text", "audio", "A"}) {
      // The expectation follows from the takers of the case: a slot has content exactly when it
      // was listed and asked.
      const bool took = std::find(c.mTakers.begin(), c.mTakers.end(), name) != c.mTakers.end();
      TClipboard* slot = std::string(name) == "text"    ? TClipboard::TextSlot()
                         : std::string(name) == "audio" ? TClipboard::SampleSlot()
                                                        : TClipboard::Find(u"A");
      EXPECT_EQ(TClipboard::HasContent(slot), took) << name;
    }
    TClipboard::DestroyInstance();
  }
}

TEST_F(SystemClipboard, RegisteringAnswersWhetherTheNewSlotTookContent) {
  TClipboard::CreateInstance();
  // Set after creation, so the paste that counts is the one made by RegisterSlot.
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
  // Selects the index that SetContent stores under; the owner's index is recorded along with the
  // owner.
  TClipboardGlobals::Instance()->mCurrentFormatIndex = 2;
  TClipboard::SetContent(text, Bytes("two"));
  EXPECT_EQ(TClipboard::Owner(), text);
  EXPECT_EQ(TClipboardGlobals::Instance()->mOwnerFormatIndex, 2);
  EXPECT_EQ(Text(text->ContentOf(2)), "two");
  EXPECT_TRUE(text->ContentOf(0).IsEmpty());
  // Index 4 lies beyond the four formats and reads as empty.
  EXPECT_TRUE(text->ContentOf(4).IsEmpty());
  gAsked.clear();
  text->CopyToSystemClipboard(2);
  text->CopyToSystemClipboard(4);
  gTakers = {"text"};
  EXPECT_TRUE(text->PasteFromSystemClipboard(3));
  EXPECT_FALSE(text->PasteFromSystemClipboard(-1));
  // Four calls but two requests: copying index 4 and pasting index -1 are turned down before a
  // transfer is called.
  EXPECT_EQ(gAsked, (std::vector<std::string>{"copy text 2", "paste text 3"}));
  EXPECT_EQ(Text(text->ContentOf(3)), "taken");
  // Without transfers nothing is exchanged.
  SetSystemClipboardTransfers(TSystemClipboardTransfers{});
  EXPECT_FALSE(text->PasteFromSystemClipboard(0));
}

// The four clipboards of an instance with its event queue, whose
// announcements of clipboard changes the test counts, and transfers that
// write down what goes to the system clipboard.
std::vector<std::string> gCopied;

class TChangeCounter : public TApplicationEventListener {
 public:
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    // Counts clipboard changes alone, as activation events pass through the same queue. The
    // handler returns true so that listeners behind it hear the event as well.
    if (IsEventOf<TClipboardContentChangedEvent>(event)) ++mChanges;
    return true;
  }
  int mChanges = 0;
};

// Gives the instance an event queue as well as a clipboard, with a counter on the queue and a
// transfer that records copies together with their content.
class FourClipboards : public ::testing::Test {
 protected:
  FourClipboards() : mIndex(CreateInstanceGlobals()), mContext(mIndex) {
    TApplicationEventQueue::CreateInstance(false);
    // Made after the queue, since it registers on construction, and before the clipboard.
    mpCounter = std::make_unique<TChangeCounter>();
    SetSystemClipboardTransfers(
        TSystemClipboardTransfers{[](TClipboard& slot, int index) {
                                    gCopied.push_back(SlotName(slot) + " " + std::to_string(index) +
                                                      " " + Text(slot.ContentOf(index)));
                                  },
                                  nullptr});
    gCopied.clear();
    TClipboard::CreateInstance();
    mFolder = VelmoraTest::CurrentTestFolder();
  }
  // Transfers go first, so taking down the clipboard writes nothing to gCopied. The counter leaves
  // before its queue is destroyed.
  ~FourClipboards() override {
    SetSystemClipboardTransfers(TSystemClipboardTransfers{});
    TClipboard::DestroyInstance();
    mpCounter.reset();
    TApplicationEventQueue::DestroyInstance();
    DestroyInstanceGlobals(mIndex);
    ResetGlobalSlotTables();
  }
  int Changes() const { return mpCounter->mChanges; }
  // Puts the name straight behind the folder, with no separator added.
  TString PathOf(const std::string& name) const { return VelmoraTest::Text(mFolder + name); }

  const int32_t mIndex;
  TScopedInstanceContext mContext;
  std::unique_ptr<TChangeCounter> mpCounter;
  std::string mFolder;
};

TEST_F(FourClipboards, SelectingAnotherClipboardAnnouncesItAndNothingElseDoes) {
  const struct {
    int mIndex;
    int mCurrent;
    int mChanges;
  } cases[] = {{0, 0, 0}, {3, 3, 1}, {3, 3, 1}, {4, 3, 1}, {-1, 3, 1}, {1, 1, 2}};
  // The cases build on each other and the counts add up, so their order matters. Choosing 3 again
  // changes nothing, 4 and -1 are refused and leave 3 current, and going to 1 brings the second
  // announcement.
  for (const auto& c : cases) {
    TClipboard::SelectClipboard(c.mIndex);
    EXPECT_EQ(TClipboard::CurrentClipboard(), c.mCurrent) << c.mIndex;
    EXPECT_EQ(Changes(), c.mChanges) << c.mIndex;
  }
}

// The owner's clipboard is the one current at the store; the system
// clipboard gets that one's content, once, and only the last owner's.
TEST_F(FourClipboards, TheLastStoreOwnsAndTakesItsClipboardAlong) {
  TClipboard* text = TClipboard::TextSlot();
  TClipboard* sample = TClipboard::SampleSlot();
  TClipboard::SelectClipboard(2);
  TClipboard::SetTextContent(text, TString(u"zwei \u00FC"));
  TClipboard::SelectClipboard(0);
  // The text was stored under clipboard 2; with 0 current the same slot looks empty.
  EXPECT_FALSE(TClipboard::HasContent(text));
  EXPECT_EQ(TClipboard::GetTextContent(text), TString());
  TClipboard::WriteSystemClipboard();
  // Written from index 2, where the owner stored, although clipboard 0 is current. The two last
  // bytes are the UTF-8 form of the umlaut.
  EXPECT_EQ(gCopied, std::vector<std::string>{"text 2 zwei \xC3\xBC"});
  // Writing gives up ownership, which is why the second call copies nothing.
  EXPECT_EQ(TClipboard::Owner(), nullptr);
  TClipboard::WriteSystemClipboard();
  EXPECT_EQ(gCopied.size(), 1u);

  gCopied.clear();
  TClipboard::SetTextContent(text, TString(u"first"));
  TClipboard::SetContent(sample, Bytes("/tmp/none.wav"));
  // The selections are 0 to 2 and back, the stores "zwei", "first" and the sample path. Writing to
  // the system clipboard announces nothing.
  EXPECT_EQ(Changes(), 5);  // two selections, three stores
  TClipboard::WriteSystemClipboard();
  EXPECT_EQ(gCopied, std::vector<std::string>{"audio 0 /tmp/none.wav"});
  EXPECT_EQ(TClipboard::GetTextContent(text), TString(u"first"));
  // A store restarts the slot's clock.
  const THighResolutionTimer before;
  // The comparison timer was started before this store, so the slot's restarted clock should not
  // be ahead of it. Without a restart the slot would still count from the store of "first".
  TClipboard::SetTextContent(text, TString(u"again"));
  EXPECT_LE(TClipboard::TimeSinceChange(text), before.ElapsedMs());
  EXPECT_GE(TClipboard::TimeSinceChange(text), 0.0f);
}

// Activation takes what changed outside, leaving gives the owner's.
TEST_F(FourClipboards, SlotsListenToTheApplicationsActivation) {
  EXPECT_EQ(TClipboard::TextSlot()->EventKindMask(), 4);
  gTakers = {"text"};
  SetSystemClipboardTransfers(TSystemClipboardTransfers{
      [](TClipboard& slot, int index) {
        gCopied.push_back(SlotName(slot) + " " + std::to_string(index));
      },
      [](TClipboard& slot, int index) {
        const bool takes =
            std::find(gTakers.begin(), gTakers.end(), SlotName(slot)) != gTakers.end();
        if (takes) slot.SetContentOf(index, Bytes("taken"));
        return takes;
      }});
  TClipboard::SelectClipboard(1);
  TClipboard::SetContent(TClipboard::SampleSlot(), Bytes("x.wav"));
  // Taken after the selection and the store, so that what follows counts only the changes made by
  // leaving and returning.
  const int before = Changes();
  // Leaving hands out the sample slot's content under index 1, where it was stored, and ends its
  // ownership.
  TApplicationEventQueue::Instance()->SendEvent(new TAppDeactivatedEvent());
  EXPECT_EQ(gCopied, std::vector<std::string>{"audio 1"});
  EXPECT_EQ(TClipboard::Owner(), nullptr);
  TApplicationEventQueue::Instance()->SendEvent(new TAppActivatedEvent());
  EXPECT_EQ(TClipboard::GetTextContent(TClipboard::TextSlot()), TString(u"taken"));
  // Leaving announces nothing and the paste on return announces one change.
  EXPECT_EQ(Changes(), before + 1);
  // The list is global, so it is emptied for the tests that follow.
  gTakers.clear();
}

TEST_F(FourClipboards, TheSampleSlotOwnsTheFilesOfItsPaths) {
  TClipboard* sample = TClipboard::SampleSlot();
  // The last name holds non-ASCII characters as UTF-8 bytes, to check that such a path survives
  // the round trip and its file can be deleted.
  const std::string names[] = {"old.wav", "new.wav", "other.wav", "gr\xC3\xBC\xC3\x9F.wav"};
  for (const std::string& name : names) VelmoraTest::WriteFileText(mFolder + name, name);
  // A path whose file is gone is replaced without a fuss.
  TClipboard::SetFilePath(sample, PathOf("missing.wav"));
  TClipboard::SetFilePath(sample, PathOf("old.wav"));
  // Storing a different path deletes the file of the old one under the same clipboard: old.wav
  // goes here, and the file named here goes with the next store.
  TClipboard::SetFilePath(sample, PathOf(names[3]));
  EXPECT_EQ(TClipboard::GetFilePath(sample), PathOf(names[3]));
  EXPECT_FALSE(std::filesystem::exists(mFolder + "old.wav"));
  TClipboard::SetFilePath(sample, PathOf("new.wav"));
  EXPECT_FALSE(std::filesystem::exists(mFolder + names[3]));
  // The same path again is no replacement.
  TClipboard::SetFilePath(sample, PathOf("new.wav"));
  // Deleting the old path's file here would destroy the very file the slot now refers to.
  EXPECT_TRUE(std::filesystem::exists(mFolder + "new.wav"));
  TClipboard::SelectClipboard(3);
  // Stored under clipboard 3, so it replaces nothing and new.wav stays with clipboard 0.
  TClipboard::SetFilePath(sample, PathOf("other.wav"));
  TClipboard::SelectClipboard(0);
  // Going, the slot takes its current clipboard's file only.
  TClipboard::DestroyInstance();
  EXPECT_FALSE(std::filesystem::exists(mFolder + "new.wav"));
  // Clipboard 0 is current when the slot goes, so new.wav is deleted and the file kept under
  // clipboard 3 remains.
  EXPECT_TRUE(std::filesystem::exists(mFolder + "other.wav"));
}

}  // namespace

}  // namespace velmora
