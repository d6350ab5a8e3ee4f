/*
 * Tests a device chain as a whole: inserting, removing, moving, swapping, selecting, naming,
 * pasting, presets and stored form. Fill puts test devices into a chain, and both devices and
 * chains write the notices they hear into string lists, which the tests compare entry by entry.
 * Edits whose undo step matters run inside Gesture, so that LastStepName and Undo see one step.
 * Filling produces notices of its own, so a test that compares notices clears them before the edit
 * it looks at.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "document/undo/UndoChain.h"
#include "foundation/application/Clipboard.h"
#include "model/devices/ChainTestSupport.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/SongTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::DeviceNames;
using VelmoraTest::FromBytes;
using VelmoraTest::ProcessCommands;
using VelmoraTest::SavedXml;
using VelmoraTest::Text;
using VelmoraTest::TMessageRecorder;
using VelmoraTest::ToBytes;
using VelmoraTest::Utf8;

using TStrings = std::vector<std::string>;

// Puts the new object under a TPtr at once, so no test has to delete a device by hand.
template <typename T>
TPtr<T> New() {
  return TPtr<T>(new T());
}

// Devices a test made, kept alive after they left their chain.
struct THeldDevices {
  // The index is the order of making, not the place in the chain: after a swap or a removal
  // devices[0] is still the device made first.
  TTestDevice* operator[](size_t index) const { return mDevices[index]; }
  std::vector<TTestDevice*>::const_iterator begin() const { return mDevices.begin(); }
  std::vector<TTestDevice*>::const_iterator end() const { return mDevices.end(); }

  // mHeld keeps the devices alive, while mDevices lists the same ones in the same order as plain
  // pointers, ready to be passed to chain calls. Both must grow together.
  std::vector<TPtr<TTestDevice>> mHeld;
  std::vector<TTestDevice*> mDevices;
};

class FilterDeviceContainer : public ::testing::Test, protected VelmoraTest::TGestures {
 protected:
  // Names the document that the gesture helpers work on. A test that edits another document has to
  // open its own undo scope.
  TDocumentRoot& GestureDocument() override { return mDocument; }

  // Fills a chain with the devices, each made by the function given.
  template <typename... TDevices>
  THeldDevices Fill(TFilterDeviceContainer& chain) {
    // The fold over the comma operator runs the lambda once for each type, from left to right.
    // Fill<A, B, C> on an empty chain therefore leaves devices[0], devices[1] and devices[2] at
    // the chain indices 0, 1 and 2.
    THeldDevices devices;
    (
        [&] {
          TPtr<TDevices> device = New<TDevices>();
          chain.AppendDevice(device.Get());
          // A second pointer is taken from the raw one, so the device outlives both the local
          // pointer and a later removal from the chain.
          devices.mHeld.push_back(TPtr<TTestDevice>(device.Get()));
          devices.mDevices.push_back(device.Get());
        }(),
        ...);
    return devices;
  }
  // Empties the notices the devices and the chain heard so far.
  void Forget(const THeldDevices& devices) {
    for (TTestDevice* device : devices) {
      device->mHeard.clear();
    }
    // Both chains of the fixture are cleared, whichever one holds the devices. A chain in another
    // document keeps its hooks and must be cleared by the test.
    mChain.mHooks.clear();
    mFixed.mHooks.clear();
  }

  // The order of these members matters: the model scope is built before the document and destroyed
  // after it, and the two references can be bound once the document exists.
  TChainTestScope mModel;
  TChainTestDocument mDocument;
  TTestChain& mChain = *mDocument.mpChain;
  TFixedTestChain& mFixed = *mDocument.mpFixed;
};

// One insertion: the index, the notices that each device already in the chain hears, and the hooks
// of the chain in the order of their calls.
struct TInsertCase {
  int mIndex;
  TStrings mEachHeard;
  TStrings mHooks;
};

TEST_F(FilterDeviceContainer, InsertingShiftsTheDevicesAtAndAfterTheIndex) {
  // The braces hold the first and last shifted index as they were before the insertion. With three
  // devices, index 0 shifts {0,2}, index 2 shifts {2,2}, and index 3 appends, so nothing shifts
  // and no shift notice is sent. The new device is plain "Delay" before it is in the chain and
  // gets its number afterwards: "Delay (2)" at index 2, behind one other Delay.
  const std::vector<TInsertCase> cases = {
      {0, {"DevicesShifted {0,2} 1"},
       {"BeforeInsertDevice Delay 0", "DeviceIndicesShifted {0,2} 1", "AfterInsertDevice Delay 0",
        "DevicesChanged"}},
      {2, {"DevicesShifted {2,2} 1"},
       {"BeforeInsertDevice Delay 2", "DeviceIndicesShifted {2,2} 1",
        "AfterInsertDevice Delay (2) 2", "DevicesChanged"}},
      {3, {}, {"BeforeInsertDevice Delay 3", "AfterInsertDevice Delay (3) 3", "DevicesChanged"}},
  };
  for (const TInsertCase& test : cases) {
    SCOPED_TRACE(test.mIndex);
    // A new document for each case keeps the starting point at three devices; otherwise the
    // insertions would add up and the ranges would no longer fit.
    TChainTestDocument document;
    TFixedTestChain& chain = *document.mpFixed;
    const THeldDevices devices = Fill<TMixerTestDevice, TDelayTestDevice, TDelayTestDevice>(chain);
    Forget(devices);
    // Forget has emptied the hooks of the fixture's chains, not those of this local one.
    chain.mHooks.clear();
    TPtr<TDelayTestDevice> added = New<TDelayTestDevice>();
    {
      // The inner block ends the scope before the checks, so the step is complete when its name is
      // read.
      TUndoManeuverScope scope(&document);
      chain.InsertDevice(added.Get(), test.mIndex);
    }
    for (TTestDevice* device : devices) {
      EXPECT_EQ(test.mEachHeard, device->mHeard);
    }
    // The device being inserted is not told of the shift it causes.
    EXPECT_TRUE(added->mHeard.empty());
    EXPECT_EQ(test.mHooks, chain.mHooks);
    EXPECT_EQ("Insert Device", Utf8(document.UndoChain()->UndoName()));
  }
}

// A container device put into its own chain, or into one nested in it,
// would hold itself: the chain refuses it, changing nothing.
TEST_F(FilterDeviceContainer, AChainRefusesADeviceThatHoldsIt) {
  // The nesting is mChain, outer, outer's chain, inner, inner's chain. The three attempts below
  // cover a device put into its own chain, into a chain two levels down, and the same direct case
  // for a device that is itself nested.
  TPtr<TTestContainerDevice> outer = New<TTestContainerDevice>();
  TPtr<TTestContainerDevice> inner = New<TTestContainerDevice>();
  mChain.AppendDevice(outer.Get());
  outer->Chain().AppendDevice(inner.Get());
  mChain.mHooks.clear();
  // The saved text reveals a change anywhere in the document, and the step count reveals an undo
  // step that was recorded without a change.
  const std::string before = SavedXml(mDocument);
  const int steps = mDocument.UndoChain()->Count();

  Gesture([&] { outer->Chain().InsertDevice(outer.Get(), 0); });
  Gesture([&] { inner->Chain().InsertDevice(outer.Get(), 0); });
  Gesture([&] { inner->Chain().AppendDevice(inner.Get()); });

  EXPECT_EQ(before, SavedXml(mDocument));
  EXPECT_EQ(steps, mDocument.UndoChain()->Count());
  EXPECT_EQ(0, inner->Chain().DeviceCount());
  EXPECT_TRUE(mChain.mHooks.empty());
}

TEST_F(FilterDeviceContainer, RemovingTellsEveryDeviceAndShiftsOnlyTheFollowers) {
  THeldDevices devices = Fill<TDelayTestDevice, TReverbTestDevice, TDelayTestDevice>(mChain);
  Forget(devices);
  Gesture([&] { mChain.RemoveDevice(devices[0]); });
  // The removed device still hears of its own removal, but gets no shift, since it has no index
  // any more.
  EXPECT_EQ((TStrings{"DeviceRemoved 0"}), devices[0]->mHeard);
  // The shift range counts in the old indices: removing 0 of three devices moves {1,2} by -1, to 0
  // and 1.
  EXPECT_EQ((TStrings{"DeviceRemoved 0", "DevicesShifted {1,2} -1"}), devices[1]->mHeard);
  EXPECT_EQ((TStrings{"DeviceRemoved 0", "DevicesShifted {1,2} -1"}), devices[2]->mHeard);
  EXPECT_EQ((TStrings{"BeforeRemoveDevice Delay 0", "DeviceRemovedAt 0",
                      "DeviceIndicesShifted {1,2} -1", "AfterRemoveDevice Delay 0", "DevicesChanged"}),
            mChain.mHooks);
  EXPECT_EQ("Remove Device", LastStepName());
  // The second "Delay" is the first one now.
  EXPECT_EQ((TStrings{"Reverb", "Delay"}), DeviceNames(mChain));

  Forget(devices);
  // devices[2] now sits at index 1, the end of the chain, so the removal is announced with 1 and
  // no shift follows.
  Gesture([&] { mChain.RemoveDevice(devices[2]); });
  EXPECT_EQ((TStrings{"DeviceRemoved 1"}), devices[1]->mHeard);
  EXPECT_EQ((TStrings{"DeviceRemoved 1"}), devices[2]->mHeard);

  // This takes back the second removal alone; the Delay removed first stays out, which leaves two
  // names and not three.
  mDocument.Undo();
  EXPECT_EQ((TStrings{"Reverb", "Delay"}), DeviceNames(mChain));
}

TEST_F(FilterDeviceContainer, RemovingAllKeepsAFixedFirstDevice) {
  Fill<TMixerTestDevice, TDelayTestDevice, TReverbTestDevice>(mFixed);
  Fill<TDelayTestDevice, TReverbTestDevice>(mChain);
  Gesture([&] { mFixed.RemoveAllDevices(); });
  EXPECT_EQ((TStrings{"Mixer"}), DeviceNames(mFixed));
  EXPECT_EQ("Remove All Devices", LastStepName());
  // A fixed first device does not count as a user device, so the chain reports none although the
  // mixer is still in it.
  EXPECT_TRUE(mFixed.HasNoUserDevices());
  Gesture([&] { mChain.RemoveAllDevices(); });
  EXPECT_EQ(0, mChain.DeviceCount());
  EXPECT_TRUE(mChain.HasNoUserDevices());

  // Undo reverts the latest gesture, the one on mChain, and brings both of its devices back in
  // their old order.
  mDocument.Undo();
  EXPECT_EQ((TStrings{"Delay", "Reverb"}), DeviceNames(mChain));
}

// Here mFixed is a flag that picks the chain, not the chain itself. mLeft and mRight say whether
// the device at mIndex may move that way.
struct TMoveCase {
  bool mFixed;
  int mIndex;
  bool mLeft;
  bool mRight;
};

TEST_F(FilterDeviceContainer, DevicesMoveOnlyWhereTheChainAllows) {
  Fill<TMixerTestDevice, TDelayTestDevice, TReverbTestDevice>(mFixed);
  Fill<TDelayTestDevice, TReverbTestDevice, TDelayTestDevice>(mChain);
  // In the fixed chain the mixer at 0 can not move at all, and the device at 1 can not go left, as
  // that would displace the mixer. In the free chain just the two ends limit a move.
  const std::vector<TMoveCase> cases = {
      {true, 0, false, false}, {true, 1, false, true}, {true, 2, true, false},
      {false, 0, false, true}, {false, 1, true, true}, {false, 2, true, false},
  };
  for (const TMoveCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mFixed) + " " + std::to_string(test.mIndex));
    // The two chains have different types; the cast gives the conditional one base type to refer
    // to, so no chain is copied.
    TFilterDeviceContainer& chain = test.mFixed ? static_cast<TFilterDeviceContainer&>(mFixed) : mChain;
    EXPECT_EQ(test.mLeft, chain.CanMoveDeviceLeft(chain.Device(test.mIndex)));
    EXPECT_EQ(test.mRight, chain.CanMoveDeviceRight(chain.Device(test.mIndex)));
  }

  // Moving the mixer or past it does nothing.
  mFixed.MoveDeviceLeftIfAllowed(mFixed.Device(1));
  // This is the same swap as the one above, asked for from the other side, so both directions have
  // to refuse it.
  mFixed.MoveDeviceRightIfAllowed(mFixed.Device(0));
  EXPECT_EQ((TStrings{"Mixer", "Delay", "Reverb"}), DeviceNames(mFixed));

  // Moving the selected device keeps it selected.
  mChain.SelectDevice(mChain.Device(0));
  Gesture([&] { mChain.MoveSelectedDeviceRight(); });
  // The two Delays keep their order when the first one passes the Reverb, so their numbers stay as
  // they were.
  EXPECT_EQ((TStrings{"Reverb", "Delay", "Delay (2)"}), DeviceNames(mChain));
  EXPECT_EQ(1, mChain.SelectedDeviceIndex());
  EXPECT_EQ("Swap Devices", LastStepName());
}

TEST_F(FilterDeviceContainer, SwappingTellsEveryDeviceTheTwoIndices) {
  THeldDevices devices = Fill<TDelayTestDevice, TReverbTestDevice, TDelayTestDevice>(mChain);
  Forget(devices);
  Gesture([&] { mChain.SwapDevices(devices[0], devices[2]); });
  // The device in the middle keeps its index 1 but hears of the swap too, with the same two
  // indices as the swapped ones.
  for (TTestDevice* device : devices) {
    EXPECT_EQ((TStrings{"DevicesSwapped 0 2"}), device->mHeard);
  }
  // Both hooks name the same two devices in the same order. The names differ because the numbering
  // has been renewed by the time of the second hook.
  EXPECT_EQ((TStrings{"BeforeSwapDevices Delay Delay (2)", "AfterSwapDevices Delay (2) Delay",
                      "DevicesSwappedAt 0 2", "DevicesChanged"}),
            mChain.mHooks);
  // Numbering follows the order: the first "Delay" keeps the plain name.
  EXPECT_EQ("Delay", Utf8(devices[2]->DisplayName()));
  EXPECT_EQ("Delay (2)", Utf8(devices[0]->DisplayName()));
}

// One step of the selection: the index selected before, the direction, and the index expected
// after. An mSelected of -1 stands for no selection.
struct TSelectCase {
  int mSelected;
  bool mNext;
  int mExpected;
};

TEST_F(FilterDeviceContainer, SelectingPreviousAndNextStopsAtTheEnds) {
  Fill<TDelayTestDevice, TReverbTestDevice, TDelayTestDevice>(mChain);
  // At an end the selection stays where it is and does not wrap around: previous from 0 gives 0,
  // next from 2 gives 2. Without a selection, previous starts at the last device and next at the
  // first.
  const std::vector<TSelectCase> cases = {
      {0, false, 0}, {1, false, 0}, {2, true, 2}, {1, true, 2}, {-1, false, 2}, {-1, true, 0},
  };
  for (const TSelectCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mSelected) + (test.mNext ? " next" : " previous"));
    mChain.SelectDevice(mChain.Device(test.mSelected));
    if (test.mNext) {
      mChain.SelectNextDevice();
    } else {
      mChain.SelectPreviousDevice();
    }
    EXPECT_EQ(test.mExpected, mChain.SelectedDeviceIndex());
  }
  // A device that arrives selected takes the selection alone.
  TPtr<TReverbTestDevice> selected = New<TReverbTestDevice>();
  // The flag is set while the device is still outside, so the chain has to settle the conflict
  // with its own selected device during the append.
  selected->SetSelected(true);
  mChain.AppendDevice(selected.Get());
  EXPECT_EQ(3, mChain.SelectedDeviceIndex());
  // The selected index names one device and would not show a second one whose flag was left on, so
  // the flags themselves are counted.
  int selectedCount = 0;
  for (int i = 0; i < mChain.DeviceCount(); ++i) {
    selectedCount += mChain.Device(i)->IsSelected() ? 1 : 0;
  }
  EXPECT_EQ(1, selectedCount);
  mChain.SelectDevice(nullptr);
  EXPECT_EQ(nullptr, mChain.SelectedDevice());
}

TEST_F(FilterDeviceContainer, NumberingLooksAtDisplayNamesOnly) {
  THeldDevices devices =
      Fill<TDelayTestDevice, TReverbTestDevice, TDelayTestDevice, TDelayTestDevice>(mChain);
  // DisplayName gives the custom name where there is one, while DisplayNameCopy gives the numbered
  // display name. A device called "Slapback" is still the first "Delay" in the count, so the later
  // ones remain "Delay (2)" and "Delay (3)".
  devices[0]->SetCustomName(Text("Slapback"));
  devices[2]->SetCustomName(Text("Echo"));
  EXPECT_EQ((TStrings{"Delay", "Reverb", "Delay (2)", "Delay (3)"}),
            (TStrings{Utf8(devices[0]->DisplayNameCopy()), Utf8(devices[1]->DisplayNameCopy()),
                      Utf8(devices[2]->DisplayNameCopy()), Utf8(devices[3]->DisplayNameCopy())}));
  EXPECT_EQ("Delay (3)", Utf8(devices[3]->ShortDisplayName()));
  EXPECT_EQ("Echo", Utf8(devices[2]->DisplayName()));
  // The search by display name takes the number into account, so it can tell devices of one kind
  // apart.
  EXPECT_EQ(devices[3], mChain.DeviceByDisplayName(Text("Delay (3)")));
  EXPECT_EQ(devices[1], mChain.DeviceByTypeName(Text("Reverb")));

  // Renaming a device renumbers the others.
  devices[0]->SetDisplayName(Text("Tape"));
  // Unlike a custom name, a new display name takes devices[0] out of the count of Delays, and the
  // other two move up by one.
  EXPECT_EQ("Delay", Utf8(devices[2]->DisplayNameCopy()));
  EXPECT_EQ("Delay (2)", Utf8(devices[3]->DisplayNameCopy()));
}

// Records a command's delivery.
using VelmoraTest::TRecordingCommand;

// Lives outside the test so that the lambda can reach it without a capture. The test resets it
// first, as it would keep its value if the test ran again.
bool gDelivered = false;

TEST_F(FilterDeviceContainer, ACommandPostedDuringAnEditIsDeliveredAfterIt) {
  gDelivered = false;
  // The hook runs in the middle of the insertion. It posts a command and even asks for delivery,
  // which must be held back, because the command would otherwise meet a half-changed chain.
  mChain.mpBeforeInsert = [](TTestChain*) {
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleGui, new TRecordingCommand(&gDelivered));
    ProcessCommands();
    EXPECT_FALSE(gDelivered);
  };
  Gesture([&] { mChain.AppendDevice(New<TDelayTestDevice>().Get()); });
  // The end of the gesture does not deliver the command by itself; that takes the next
  // ProcessCommands.
  EXPECT_FALSE(gDelivered);
  ProcessCommands();
  EXPECT_TRUE(gDelivered);
}

TEST_F(FilterDeviceContainer, DeviceActivityAndSelectionBangsFire) {
  THeldDevices devices = Fill<TDelayTestDevice, TReverbTestDevice>(mChain);
  // Keeps the kinds in the order they arrive, which also shows how often a bang fired.
  struct TCounter : public TGuiObject {
    void Heard(TObservable*, TNotificationKind kind) { mKinds.push_back(kind); }
    std::vector<int> mKinds;
  };
  TPtr<TCounter> activity(new TCounter());
  TPtr<TCounter> selection(new TCounter());
  mChain.DeviceActivityBang().AddObserver(activity.Get(), &TCounter::Heard);
  mChain.SelectionChangedBang().AddObserver(selection.Get(), &TCounter::Heard);
  devices[1]->IsActiveParameter()->SetValue(0.0f);
  mChain.SelectDevice(devices[0]);
  // One firing reaches an observer three times, once for each kind. Three entries therefore mean
  // one firing, and a second one would make six.
  EXPECT_EQ((std::vector<int>{0, 2, 3}), activity->mKinds);
  EXPECT_EQ((std::vector<int>{0, 2, 3}), selection->mKinds);

  // A removed device is no longer heard.
  mChain.RemoveDevice(devices[1]);
  // The value goes from 0 back to 1, a real change, so the silence comes from the removal and not
  // from an unchanged value. The device is still alive through devices.
  devices[1]->IsActiveParameter()->SetValue(1.0f);
  EXPECT_EQ(3u, activity->mKinds.size());
  // The counters die with this test body while the chain belongs to the fixture, so they must be
  // unhooked first.
  mChain.DeviceActivityBang().RemoveObserver(activity.Get(), &TCounter::Heard);
  mChain.SelectionChangedBang().RemoveObserver(selection.Get(), &TCounter::Heard);
}

TEST_F(FilterDeviceContainer, FanOutsReachEveryDeviceWithTheChainIndex) {
  THeldDevices devices = Fill<TDelayTestDevice, TReverbTestDevice>(mChain);
  Forget(devices);
  // The chain index 4 and the ranges are passed on as given, without a check against the chain:
  // index 2 does not exist in a chain of two devices.
  mChain.ForEachDeviceShifted(4, {1, 2}, 1);
  mChain.ForEachDeviceRemoved(4, 0);
  mChain.ForEachDeviceSwapped(4, 0, 1);
  for (TTestDevice* device : devices) {
    EXPECT_EQ((TStrings{"DevicesShiftedInChain 4 {1,2} 1", "DeviceRemovedInChain 4 0",
                        "DevicesSwappedInChain 4 0 1"}),
              device->mHeard);
  }
}

TEST_F(FilterDeviceContainer, DevicesFindTheirChainAlsoFromACompareSlot) {
  THeldDevices devices = Fill<TDelayTestDevice, TReverbTestDevice>(mChain);
  EXPECT_EQ(&mChain, devices[1]->ParentContainer());
  EXPECT_EQ(1, devices[1]->IndexInContainer());
  // The device in a compare slot is a separate object that is not listed in the chain. It still
  // has to report the chain and index of the device it was stored from.
  devices[1]->StoreComparePresetA();
  TFilterDevice* pCompare = devices[1]->ComparePresetDeviceA();
  ASSERT_NE(nullptr, pCompare);
  EXPECT_EQ(&mChain, pCompare->ParentContainer());
  EXPECT_EQ(1, pCompare->IndexInContainer());
  TPtr<TDelayTestDevice> loose = New<TDelayTestDevice>();
  // A device outside any chain answers with null and -1.
  EXPECT_EQ(nullptr, loose->ParentContainer());
  EXPECT_EQ(-1, loose->IndexInContainer());
  EXPECT_EQ(&mChain, mChain.RootContainer());
  EXPECT_EQ(&mChain, TFilterDeviceContainer::FindOwnerDeviceContainer(devices[0]));
}

// ---- clipboard

TEST_F(FilterDeviceContainer, ChainsRoundTripThroughTheirClipboard) {
  THeldDevices devices = Fill<TDelayTestDevice, TReverbTestDevice>(mChain);
  devices[0]->mpLevel->SetValue(0.75f);
  // The test relies on starting without a chain in the clipboard; one left from elsewhere would
  // make this check fail.
  EXPECT_FALSE(mChain.CanPasteDeviceChain());
  mChain.CopyDeviceChain();
  ASSERT_TRUE(mChain.CanPasteDeviceChain());
  TByteArray bytes;
  TClipboard::GetContent(TClipboard::Find(u"FilterDeviceContainerClipboard"), bytes);
  const std::string xml = FromBytes(bytes);
  EXPECT_NE(std::string::npos, xml.find("<FilterDeviceContainerClipboard")) << xml;
  EXPECT_NE(std::string::npos, xml.find("<DelayTestDevice")) << xml;

  Fill<TMixerTestDevice, TReverbTestDevice>(mFixed);
  // Pasting replaces the Reverb of the fixed chain with the two copied devices, but the mixer
  // keeps its place in front.
  Gesture([&] { mFixed.PasteDeviceChain(); });
  EXPECT_EQ((TStrings{"Mixer", "Delay", "Reverb"}), DeviceNames(mFixed));
  // The level set before copying proves that the settings travel along and not just the kinds of
  // device.
  EXPECT_FLOAT_EQ(0.75f, dynamic_cast<TTestDevice*>(mFixed.Device(1))->mpLevel->Value());
  // Appending keeps what is there, so the copied devices meet their originals and are numbered
  // "(2)".
  Gesture([&] { mChain.AppendDeviceChain(); });
  EXPECT_EQ((TStrings{"Delay", "Reverb", "Delay (2)", "Reverb (2)"}), DeviceNames(mChain));
}

TEST_F(FilterDeviceContainer, DevicesRoundTripThroughTheirClipboard) {
  THeldDevices devices = Fill<TDelayTestDevice, TReverbTestDevice>(mChain);
  devices[1]->mpSteps->SetValue(7.0f);
  EXPECT_FALSE(mChain.CanPasteDevice());
  mChain.CopyDevice(devices[1]);
  TByteArray bytes;
  TClipboard::GetContent(TClipboard::Find(u"FilterDeviceClipboard"), bytes);
  EXPECT_NE(std::string::npos, FromBytes(bytes).find("<FilterDeviceClipboard"));

  Gesture([&] { mChain.PasteNewDevice(0); });
  EXPECT_EQ("Paste New Device", LastStepName());
  // The copy lands before its original, so the copy becomes "Reverb" and the original "Reverb
  // (2)".
  EXPECT_EQ((TStrings{"Reverb", "Delay", "Reverb (2)"}), DeviceNames(mChain));
  EXPECT_FLOAT_EQ(7.0f, dynamic_cast<TTestDevice*>(mChain.Device(0))->mpSteps->Value());

  // Settings go onto a device of the same kind; a selected one stays so.
  TPtr<TReverbTestDevice> target = New<TReverbTestDevice>();
  mChain.AppendDevice(target.Get());
  mChain.SelectDevice(target.Get());
  // Emptied here so that the list below holds the hooks of the paste alone, without those of the
  // append.
  mChain.mHooks.clear();
  Gesture([&] { mChain.PasteDeviceSettings(target.Get()); });
  EXPECT_EQ("Paste Device Settings", LastStepName());
  EXPECT_FLOAT_EQ(7.0f, target->mpSteps->Value());
  EXPECT_TRUE(target->IsSelected());
  // The first name is that of the pasted device, which is in no chain and has no number; the
  // second is the target, third among the Reverbs. No insert or remove hook appears, so the target
  // stayed in place.
  EXPECT_EQ((TStrings{"BeforePasteDeviceSettings Reverb Reverb (3)"}), mChain.mHooks);
}

// One paste of a copied mixer: the chain to use, the messages expected, and the device names
// afterwards. An empty mMessages means that the refusal is silent.
struct TPasteCase {
  const char* mWhat;
  bool mIntoFixed;
  TStrings mMessages;
  TStrings mNames;
};

TEST_F(FilterDeviceContainer, PastingRefusesWhatAChainCanNotTake) {
  Fill<TMixerTestDevice, TDelayTestDevice>(mFixed);
  Fill<TDelayTestDevice>(mChain);
  mFixed.CopyDevice(mFixed.Device(0));
  const std::vector<TPasteCase> cases = {
      {"a mixer into the fixed chain", true, {}, {"Mixer", "Delay"}},
      {"a mixer into a chain that does not take it", false,
       {"1: Can not add this device into this type of device chain."}, {"Delay"}},
  };
  for (const TPasteCase& test : cases) {
    SCOPED_TRACE(test.mWhat);
    // A recorder for each case, so the messages of one do not show up in the next.
    TMessageRecorder messages;
    TFilterDeviceContainer& chain = test.mIntoFixed ? static_cast<TFilterDeviceContainer&>(mFixed) : mChain;
    Gesture([&] { chain.PasteNewDevice(1); });
    EXPECT_EQ(test.mMessages, messages.mMessages);
    EXPECT_EQ(test.mNames, DeviceNames(chain));
  }

  // Settings of a "Delay" do not go onto a "Reverb".
  mChain.CopyDevice(mChain.Device(0));
  TPtr<TReverbTestDevice> reverb = New<TReverbTestDevice>();
  // A value unlike the copied one would show if the refused paste had still written any of it.
  reverb->mpLevel->SetValue(0.9f);
  mChain.AppendDevice(reverb.Get());
  TMessageRecorder messages;
  mChain.PasteDeviceSettings(reverb.Get());
  EXPECT_EQ((TStrings{"1: Can not copy device settings from a 'Delay' to a 'Reverb' !"}),
            messages.mMessages);
  EXPECT_FLOAT_EQ(0.9f, reverb->mpLevel->Value());
}

TEST_F(FilterDeviceContainer, PastedDevicesLandInsideTheChainBehindAFixedFirstDevice) {
  Fill<TMixerTestDevice, TDelayTestDevice>(mFixed);
  mFixed.CopyDevice(mFixed.Device(1));
  // The three indices ask for the mixer's own place, one before the chain and one far behind it.
  // Each is brought into the allowed range instead of being refused, so two devices and three
  // pastes make five.
  for (const int index : {0, -3, 99}) {
    SCOPED_TRACE(index);
    Gesture([&] { mFixed.PasteNewDevice(index); });
    EXPECT_EQ("Mixer", DeviceNames(mFixed).front());
  }
  EXPECT_EQ(5, mFixed.DeviceCount());
}

TEST_F(FilterDeviceContainer, BrokenClipboardsChangeNothing) {
  Fill<TDelayTestDevice, TReverbTestDevice>(mChain);
  // A device clipboard whose slot holds no device.
  TClipboard::SetContent(TClipboard::Find(u"FilterDeviceClipboard"),
                         ToBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<FilterDeviceClipboard><DeviceSlot/></FilterDeviceClipboard>\n"));
  // The device clipboard above is well-formed but empty, while this one can not be parsed at all,
  // so the two fail at different stages.
  TClipboard::SetContent(TClipboard::Find(u"FilterDeviceContainerClipboard"), ToBytes("<broken"));
  TMessageRecorder messages;
  // The order of these four calls is the order of the messages checked below.
  mChain.PasteNewDevice(0);
  mChain.PasteDeviceSettings(mChain.Device(0));
  mChain.PasteDeviceChain();
  mChain.AppendDeviceChain();
  ASSERT_EQ(4u, messages.mMessages.size());
  EXPECT_EQ("2: Failed to create a new device from the clipboard!", messages.mMessages[0]);
  EXPECT_EQ("2: Failed to create a new device from the clipboard!", messages.mMessages[1]);
  // The rest of the text comes from the parser, so just the beginning is compared: a find result
  // of 0 means that the message starts with it.
  EXPECT_EQ(0u, messages.mMessages[2].find("2: Paste failed with the error: '")) << messages.mMessages[2];
  EXPECT_EQ(0u, messages.mMessages[3].find("2: Appending failed with the error: '"))
      << messages.mMessages[3];
  EXPECT_EQ((TStrings{"Delay", "Reverb"}), DeviceNames(mChain));
}

// ---- the chain as a preset

TEST_F(FilterDeviceContainer, ChainPresetFilesLoadSaveAndRefuseBrokenOnes) {
  Fill<TDelayTestDevice, TReverbTestDevice>(mChain);
  const std::string folder = VelmoraTest::CurrentTestFolder("chain-");
  const TString path = Text(folder + "Chain.xml");
  ASSERT_TRUE(mChain.SavePresetToFile(path));
  // The preset takes its name from the file, without folder and extension, and belongs to no
  // library.
  EXPECT_EQ("Chain", Utf8(mChain.SelectedPresetName()));
  EXPECT_EQ("", Utf8(mChain.SelectedPresetLibrary()));

  // Preset 0 empties the chain, so the devices found after loading must come from the file.
  Gesture([&] { mChain.ApplyPreset(0); });
  EXPECT_EQ(0, mChain.DeviceCount());
  EXPECT_EQ("Apply Preset", LastStepName());
  Gesture([&] { EXPECT_TRUE(mChain.LoadPreset(path)); });
  EXPECT_EQ("Load Preset", LastStepName());
  EXPECT_EQ((TStrings{"Delay", "Reverb"}), DeviceNames(mChain));

  VelmoraTest::WriteFileText(folder + "Broken.xml",
                             "<FilterDeviceContainer><Devices><DelayTestDevice");
  VelmoraTest::TDialogScript dialogs;
  // A failed load must leave the devices and the selected preset name as they were, which the
  // checks after the dialog confirm.
  EXPECT_FALSE(mChain.LoadPreset(Text(folder + "Broken.xml")));
  ASSERT_EQ(1u, dialogs.mShown.size());
  EXPECT_EQ(0u, dialogs.mShown[0].find("Import Failed: Failed to import '" + folder + "Broken.xml':\n"))
      << dialogs.mShown[0];
  EXPECT_EQ((TStrings{"Delay", "Reverb"}), DeviceNames(mChain));
  EXPECT_EQ("Chain", Utf8(mChain.SelectedPresetName()));

  // The folder does not exist, so the file can not be opened for writing.
  EXPECT_FALSE(mChain.SavePresetFile(Text(folder + "missing/sub/Chain.xml")));
  // The XML layer names the file it could not open first.
  EXPECT_EQ(0u, dialogs.mShown.back().find("Export Failed: Failed to export '" + folder +
                                           "missing/sub/Chain.xml':\n"))
      << dialogs.mShown.back();
}

TEST_F(FilterDeviceContainer, ChainListsTakeOnlyTheAcceptedDeviceClasses) {
  TFilterDeviceList& list = mChain.Devices();
  TPtr<TDelayTestDevice> delay = New<TDelayTestDevice>();
  TPtr<TReverbTestDevice> reverb = New<TReverbTestDevice>();
  TPtr<TFilterDevice> plain(new TFilterDevice(Text("Plain"), TString(), TString()));
  EXPECT_TRUE(list.AcceptsElement(delay.Get()));
  // A plain TFilterDevice is refused by the chain's list even before the test sets any classes.
  EXPECT_FALSE(list.AcceptsElement(plain.Get()));
  TList<TString> onlyDelay;
  // The list goes by the C++ class name, including the leading T, not by the display name "Delay".
  onlyDelay.Append(Text("TDelayTestDevice"));
  list.SetAcceptedDeviceClasses(onlyDelay);
  EXPECT_TRUE(list.AcceptsElement(delay.Get()));
  EXPECT_FALSE(list.AcceptsElement(reverb.Get()));
  // An empty list does not lift the limit: the Reverb is still refused.
  list.SetAcceptedDeviceClasses(TList<TString>());
  EXPECT_FALSE(list.AcceptsElement(reverb.Get()));

  // Stored chains read their devices back by class.
  Fill<TReverbTestDevice>(mFixed);
  TChainTestDocument copy;
  copy.LoadFromMemory(ToBytes(SavedXml(mDocument)));
  EXPECT_EQ((TStrings{"Reverb"}), DeviceNames(*copy.mpFixed));
  // The name could match on a device of another class, so the cast checks the class that was
  // really created.
  EXPECT_NE(nullptr, dynamic_cast<TReverbTestDevice*>(copy.mpFixed->Device(0)));
}

}  // namespace

}  // namespace velmora
