/*
 * Exercises the device chain view, its content view with drop positions and marker, its menus and
 * its key table against a small document holding a plain chain and a chain with a fixed first
 * device. A test fills a chain, shows it through the fixture, acts by command, simulated drag,
 * mouse or key, then compares the chain, its views and the undo step made. Changes that should be
 * undoable run inside Gesture, whose returned text is compared with the expected step name. The
 * key tests build on the same fixture and add a bindings table plus a main window, because key
 * commands must first find the chain view they apply to. Several tests change shared singletons
 * such as the view factory, so creators have to be registered before a view is shown.
 */
#include "editors/device_chain/FilterDeviceChainView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/device_chain/DefaultFilterDeviceView.h"
#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/DspChainKeyBindings.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "foundation/application/TimerDispatcher.h"
#include "gui/support/GoldenImage.h"
#include "gui/keybindings/KeyBindingTableCheck.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntry.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ScrollerView.h"
#include "gui/widgets/DragImages.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;
using DeviceViewTest::TDeviceScene;
using DeviceViewTest::TScopedViewFactory;
using VelmoraTest::DeviceNames;
using VelmoraTest::Gesture;
using VelmoraTest::LastStepName;
using VelmoraTest::TDialogScript;
using VelmoraTest::TMessageRecorder;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Chain views of the scene's plain and fixed chains in a 900 x 300 window.
class FilterDeviceChainViewTest : public ControlsFixture {
 protected:
  // The window and the frame get the same size, so frame coordinates and the window points passed
  // to mouse and drag calls cover one 900 x 300 area. The body colour is set on the frame so that
  // it paints a background behind the chains in the screenshots.
  FilterDeviceChainViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{900, 300});
    mpFrame->SetSize(900, 300);
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
  }
  // The frame comes from the base fixture and outlives the members below, so the views have to be
  // taken out of it here, before the scene with their chains is destroyed. The drag is cancelled
  // first, while the views it may have marked still exist.
  ~FilterDeviceChainViewTest() override {
    CancelDrag();
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
  }

  // Test devices named "Delay", "Delay (2)", ...
  void AddDevices(TFilterDeviceContainer& chain, int count) {
    // The chain receives a bare new pointer; the test keeps none and fetches devices again by
    // index.
    for (int i = 0; i < count; ++i) chain.AppendDevice(new TDelayTestDevice());
  }
  // Places a view of the chain at 10, 10 and 146 high, and records it so that the destructor can
  // take it out of the frame. Showing a second chain puts it on the same spot: the first ends at y
  // = 10 + 146 = 156, so tests with two chains move the second to y = 160.
  TPtr<TFilterDeviceChainView> Show(TFilterDeviceContainer& chain, int32_t width = 880) {
    TPtr<TFilterDeviceChainView> view(new TFilterDeviceChainView(&chain));
    Place(view, TRect{10, 10, width, 146});
    mViews.push_back(view);
    return view;
  }
  // A window point inside the device's view, at the fraction of its width.
  static TPoint PointIn(const TFilterDeviceChainView& view, int index, float fraction) {
    // The index counts device views, which match the chain's devices one to one, and must be in
    // range. The point uses the current rectangle, not the target position, so take it before a
    // drag pushes the views apart. With a view 200 wide at x = 100, fraction 0.25 gives x = 150,
    // which is in its left half.
    const TFilterDeviceView& device = *view.Content()->DeviceViews()[index];
    const TRect rect = device.AbsoluteRect();
    return TPoint{rect.mX + int32_t(fraction * float(rect.mWidth)), rect.mY + 40};
  }
  // Drags the content over the point and drops it there, as the mouse
  // handler does, as one gesture.
  std::string DropAt(TFilterDeviceChainView& view, TDragContent* content, const TPoint& at,
                     int32_t operation = kDragMove) {
    TFilterDeviceChainContentView* target = view.Content();
    // The result is the text Gesture gives back, so a test can check the drop and its undo step in
    // one comparison.
    return Gesture(Document(), [&] {
      // The content has to be set as the current drag before the target is told of it; enter, over
      // and drop then follow in the order a real drag has.
      SetDragContent(content);
      DragEnter(target, at.mX, at.mY, content);
      DragOver(target, at.mX, at.mY, content);
      // The target is asked first and the drop happens only if it agrees. A refusal cancels the
      // drag, so that no marker or drag state stays behind for the next drop in the same test.
      if (target->CanAcceptDrop(at.mX, at.mY, content, operation)) {
        DropDragContent(target, at.mX, at.mY, content, operation);
      } else {
        CancelDrag();
      }
    });
  }
  // Wraps a device that already sits in a chain, with the view it was dragged from and no images.
  // The device is passed as it is, not copied, so a drop within its chain can move that very
  // object.
  TPtr<TDragContent> Existing(TFilterDevice* device, TView* source) {
    return TPtr<TDragContent>(
        new TExistingFilterDeviceDragContent(source, device, TDragContent::TDragImages()));
  }
  // Undo and the step names belong to the document, and both chains live in it, so a gesture that
  // touches the two chains can be undone as one.
  TDocumentRoot& Document() { return mScene.Document(); }
  TTestChain& Plain() { return mScene.Chain(); }
  TFixedTestChain& Fixed() { return *mScene.Document().mpFixed; }
  void Screenshot(const std::string& name) {
    // Draw may give no surface; then nothing is written and the test goes on. The picture is only
    // written out, not compared with anything, so it cannot fail a test.
    if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
      ViewTest::WriteScreenshot(*surface, "device-chain-screenshots", name);
    }
  }

  TScopedFonts mFonts;
  // Declared before mViews, and members are destroyed in reverse order, so the fixture lets go of
  // its views before the document and chains they show.
  TDeviceScene mScene;
  TScopedViewFactory mFactory;
  std::vector<TPtr<TView>> mViews;
};

// Traces one chain through each kind of change. Three delays D1 D2 D3 become D1 R D2 D3 after the
// insert at 1, then D3 R D2 D1 after swapping 0 and 3, which are not neighbours, then D3 D2 D1
// after removing index 1. The views must give the same names in the same order after every change.
TEST_F(FilterDeviceChainViewTest, ViewsFollowInsertsRemovesAndSwapsInChainOrder) {
  AddDevices(Plain(), 3);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  const auto shown = [&] {
    std::vector<std::string> names;
    // -1 stands for "no view seen yet", so that the first view is checked against the margin of 4
    // instead of a predecessor's right edge plus 8.
    int32_t x = -1;
    for (const TPtr<TFilterDeviceView>& device : view->Content()->DeviceViews()) {
      // The target position is read because a view may still be sliding there; the order and
      // spacing are decided at the moment the chain changes.
      names.push_back(Utf8(device->Device()->DisplayName()));
      // Left to right, 8 apart, the first at the margin.
      EXPECT_EQ(device->TargetPosition().mX, x == -1 ? 4 : x + 8);
      x = device->TargetPosition().mX + device->Width();
    }
    return names;
  };
  EXPECT_EQ(shown(), DeviceNames(Plain()));
  Plain().InsertDevice(new TReverbTestDevice(), 1);
  EXPECT_EQ(shown(), DeviceNames(Plain()));
  Plain().SwapDevices(Plain().Device(0), Plain().Device(3));
  EXPECT_EQ(shown(), DeviceNames(Plain()));
  Plain().RemoveDevice(Plain().Device(1));
  EXPECT_EQ(shown(), DeviceNames(Plain()));
  EXPECT_EQ(view->Content()->DeviceViews().Count(), 3);
}

// A device the view factory makes no view for keeps its place with a view
// that never shows: the others stay matched to their devices through
// inserts, removes and swaps, and drops land at the chain's indexes.
TEST_F(FilterDeviceChainViewTest, ADeviceWithoutAViewKeepsTheOthersInStep) {
  // The one rule for which devices get no view, shared by the creator and by the checks below, so
  // the two cannot disagree.
  const auto viewless = [](const TFilterDevice* device) {
    return dynamic_cast<const TReverbTestDevice*>(device) != nullptr;
  };
  // Has to be set before Show, which makes the views for the devices already in the chain. The
  // rule is captured by value because the factory's singleton can hold the creator longer than
  // this test body runs.
  TFilterDeviceViewFactory::Instance()->SetDefaultViewCreator(
      [viewless](TFilterDevice* device) -> TFilterDeviceView* {
        return viewless(device) ? nullptr : new TDefaultFilterDeviceView(device);
      });
  // Starts as D1 R D2 D3, where R is the reverb that gets no view of its own.
  AddDevices(Plain(), 3);
  Plain().InsertDevice(new TReverbTestDevice(), 1);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  const TFilterDeviceChainContentView& content = *view->Content();
  const auto inStep = [&] {
    const TList<TPtr<TFilterDeviceView>>& views = content.DeviceViews();
    // Inside a lambda a failed ASSERT leaves only the lambda, so the remaining steps still run. It
    // protects the loop below, which uses one index for both the views and the devices.
    ASSERT_EQ(views.Count(), Plain().DeviceCount());
    int32_t x = 4;
    for (int32_t i = 0; i < views.Count(); ++i) {
      const TFilterDevice* device = Plain().Device(i);
      const bool shown = !viewless(device);
      EXPECT_EQ(views[i]->Device(), device) << i;
      EXPECT_EQ(views[i]->IsVisible(), shown) << i;
      // The lookup must find the view of a device that shows and must not hand out the placeholder
      // of one that does not. Comparing the equality with shown covers both cases in one line.
      EXPECT_EQ(content.DeviceViewOf(device) == views[i].Get(), shown) << i;
      if (!shown) continue;
      // The views that show sit 8 apart: the stand-in takes no room.
      EXPECT_EQ(views[i]->TargetPosition().mX, x) << i;
      // x moves on only for views that show. In D1 R D2 the view of D2 therefore stands 8 after
      // D1, as if R were not there, although its index is 2.
      x += views[i]->Width() + 8;
      // A drop on either half lands at the device's own index.
      const TPoint left = PointIn(*view, i, 0.25f);
      const TPoint right = PointIn(*view, i, 0.75f);
      // Indexes count devices, not visible views. In D1 R D2 D3 the right half of D1 gives 1 and
      // the left half of D2 gives 2: the two points meet at the same visible gap but lie before
      // and behind the hidden R.
      EXPECT_EQ(content.DropPositionAt(left.mX, left.mY).mIndex, i) << i;
      EXPECT_EQ(content.DropPositionAt(right.mX, right.mY).mIndex, i + 1) << i;
    }
  };
  // The steps build on each other and must stay in this order. From D1 R D2 D3 they lead to D1 R
  // D3, then R D1 D3, then R D1 R2 D3, then the same with a delay added at the end, and finally D1
  // R2 D3 and that delay, which are the 4 devices counted at the end.
  const struct {
    const char* mStep;
    std::function<void()> mChange;
  } steps[] = {
      {"shown", [] {}},
      {"the device after the stand-in removed", [&] { Plain().RemoveDevice(Plain().Device(2)); }},
      {"the stand-in swapped to the front", [&] { Plain().SwapDevices(Plain().Device(0), Plain().Device(1)); }},
      {"another one inserted", [&] { Plain().InsertDevice(new TReverbTestDevice(), 2); }},
      {"a device with a view appended", [&] { AddDevices(Plain(), 1); }},
      {"the first stand-in removed", [&] { Plain().RemoveDevice(Plain().Device(0)); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.mStep);
    step.mChange();
    inStep();
  }
  EXPECT_EQ(Plain().DeviceCount(), 4);
}

// A point in the left half of a view means "before this device", one in the right half "behind
// it". The cases add the two ends of the strip and the limit set by a fixed first device.
TEST_F(FilterDeviceChainViewTest, DropPositionsFollowTheHalvesOfTheViews) {
  AddDevices(Plain(), 4);
  Fixed().AppendDevice(new TMixerTestDevice());
  AddDevices(Fixed(), 2);
  // Minimised, so that every view fits.
  for (int i = 0; i < Plain().DeviceCount(); ++i) {
    Plain().Device(i)->IsMaximizedObservable().SetValue(false);
  }
  const TPtr<TFilterDeviceChainView> plain = Show(Plain());
  const TPtr<TFilterDeviceChainView> fixed = Show(Fixed());
  // Moved below the plain chain's view, which would otherwise cover the same points.
  fixed->SetPosition(10, 160);
  struct TCase {
    const char* mWhat;
    TFilterDeviceChainView* mView;
    // A function rather than a point, so that the position is read from the views when the case
    // runs, after both chains have been laid out.
    std::function<TPoint()> mAt;
    int32_t mIndex;
  };
  TFilterDeviceChainContentView& content = *plain->Content();
  // The views are numbered from 0, so index 3 is the last of the four; a point 20 to the right of
  // it is still in the strip but over no device.
  const TRect last = content.DeviceViews()[3]->AbsoluteRect();
  // The expected index for a point beyond the last view is the device count, 4, which means
  // append. The left part of the fixed chain's mixer gives 1, not 0, because nothing may go in
  // front of the fixed device.
  for (const TCase& c : {
           TCase{"left half of the third", plain.Get(), [&] { return PointIn(*plain, 2, 0.25f); }, 2},
           TCase{"right half of the third", plain.Get(), [&] { return PointIn(*plain, 2, 0.75f); }, 3},
           TCase{"the first's left edge", plain.Get(), [&] { return PointIn(*plain, 0, 0.0f); }, 0},
           TCase{"beyond the last", plain.Get(),
                 [&] { return TPoint{last.mX + last.mWidth + 20, last.mY + 40}; }, 4},
           TCase{"left of the fixed mixer", fixed.Get(), [&] { return PointIn(*fixed, 0, 0.1f); }, 1},
       }) {
    SCOPED_TRACE(c.mWhat);
    const TPoint at = c.mAt();
    EXPECT_EQ(c.mView->Content()->DropPositionAt(at.mX, at.mY).mIndex, c.mIndex);
  }
  // Outside the strip: nowhere.
  EXPECT_EQ(content.DropPositionAt(5, 5).mIndex, -1);
}

// The drop index is a gap counted with the dragged device still in the chain. Moving to the right
// therefore ends one lower, since the device's own slot closes: from 1 dropped at 5 it ends at 4.
// Moving left has no such shift: from 3 dropped at 1 it ends at 1. The gaps on either side of the
// device, 2 and 3 for device 2, leave it where it is.
TEST_F(FilterDeviceChainViewTest, MovingADeviceInsideTheChainSwapsItStepByStep) {
  AddDevices(Plain(), 6);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  const std::vector<std::string> before = DeviceNames(Plain());
  struct TCase {
    int mFrom;
    int mIndex;
    int mEndsAt;
  };
  for (const TCase& c : {TCase{3, 1, 1}, TCase{1, 5, 4}, TCase{2, 2, 2}, TCase{2, 3, 2}}) {
    SCOPED_TRACE(testing::Message() << c.mFrom << " dropped at " << c.mIndex);
    TFilterDevice* device = Plain().Device(c.mFrom);
    Gesture(Document(), [&] { view->DropExistingDevice(device, c.mIndex, kDragMove); });
    EXPECT_EQ(Plain().IndexOfDevice(device), c.mEndsAt);
    EXPECT_EQ(Plain().DeviceCount(), 6);
    // A drop that moves nothing has no step of its own, so there is nothing to undo. After a real
    // move one Undo must bring back the starting order, which also gives the next case its
    // starting point.
    if (c.mEndsAt != c.mFrom) {
      EXPECT_EQ(LastStepName(Document()), "Swap Devices");
      Document().Undo();
    }
    EXPECT_EQ(DeviceNames(Plain()), before);
  }
}

// Covers the drag twice: first held over the chain to look at the marker and cancelled, then
// carried through to the drop. The cancel in between shows that a drag alone leaves no trace.
TEST_F(FilterDeviceChainViewTest, DraggingOverShowsTheMarkerAndTheDropIsOneStep) {
  AddDevices(Plain(), 4);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  TFilterDeviceChainContentView& content = *view->Content();
  TFilterDevice* fourth = Plain().Device(3);
  const TPtr<TDragContent> drag = Existing(fourth, &content);
  // Taken before the drag starts, because the marker pushes the second view to the right. The same
  // point serves for the drop later, when the cancelled drag has closed the gap again.
  const TPoint at = PointIn(*view, 1, 0.25f);
  SetDragContent(drag.Get());
  DragEnter(&content, at.mX, at.mY, drag.Get());
  DragOver(&content, at.mX, at.mY, drag.Get());
  EXPECT_EQ(content.DropPositionState().mIndex, 1);
  ASSERT_TRUE(content.DropMarker()->IsVisible());
  // The marker stands where the second view stood; the views behind move.
  EXPECT_EQ(content.DropMarker()->Position().mX,
            content.DeviceViews()[0]->TargetPosition().mX + content.DeviceViews()[0]->Width() + 8);
  // The marker takes part in the row like a device view: the next view stands behind the marker's
  // own width plus the usual gap of 8.
  EXPECT_EQ(content.DeviceViews()[1]->TargetPosition().mX,
            content.DropMarker()->Position().mX + TFilterDeviceDragDestView::kWidth + 8);
  Screenshot("chain-during-drag");
  CancelDrag();
  EXPECT_FALSE(content.DropMarker()->IsVisible());

  EXPECT_EQ(DropAt(*view, drag.Get(), at), "Swap Devices");
  // The same object is looked up again, so this also proves that a move inside one chain keeps the
  // device instead of replacing it by a copy.
  EXPECT_EQ(Plain().IndexOfDevice(fourth), 1);
  EXPECT_FALSE(content.DropMarker()->IsVisible());
  // One step: a single undo puts it back.
  Document().Undo();
  EXPECT_EQ(Plain().IndexOfDevice(fourth), 3);
}

// Goes through the three ways a new device can arrive: with no preset, with a preset that cannot
// be found, and refused by the chain or missing altogether.
TEST_F(FilterDeviceChainViewTest, NewDevicesAreInsertedAtTheDropAsOneInsertStep) {
  AddDevices(Plain(), 2);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  // Set up before the drops so that the message about the missing preset is recorded and can be
  // read below.
  TMessageRecorder messages;
  // The test holds its own reference, so the pointer stays valid after the undo has taken the
  // device out of the chain and can still be looked up there.
  const TPtr<TFilterDevice> made(new TReverbTestDevice());
  const TPtr<TDragContent> drag(new TNewFilterDeviceDragContent(
      view.Get(), made.Get(), TNewFilterDeviceDragContent::TPresetReference{},
      TDragContent::TDragImages()));
  EXPECT_EQ(DropAt(*view, drag.Get(), PointIn(*view, 1, 0.2f)), "Insert Device");
  EXPECT_EQ(Plain().IndexOfDevice(made.Get()), 1);
  ASSERT_NE(view->Content()->DeviceViewOf(made.Get()), nullptr);
  Document().Undo();
  EXPECT_EQ(Plain().IndexOfDevice(made.Get()), -1);
  // The undo has to remove the view together with the device; a view left behind would put the
  // views out of step with the chain's indexes.
  EXPECT_EQ(view->Content()->DeviceViewOf(made.Get()), nullptr);

  // A preset that is not there is reported; the device comes anyway.
  const TPtr<TFilterDevice> other(new TReverbTestDevice());
  view->DropNewDevice(other.Get(), TNewFilterDeviceDragContent::TPresetReference{
                                       TString(u"Gone"), TString(u"Bundled Content")},
                      0);
  EXPECT_EQ(Plain().IndexOfDevice(other.Get()), 0);
  ASSERT_FALSE(messages.mMessages.empty());
  // A find result of 0 means that the message starts with this text; what follows it is left open.
  EXPECT_EQ(messages.mMessages.back().find("2: Preset 'Gone' does not or no longer exist"), 0u);
  // A device the chain refuses is not inserted, nor is none.
  const TPtr<TFilterDevice> mixer(new TMixerTestDevice());
  const TPtr<TDragContent> refused(new TNewFilterDeviceDragContent(
      view.Get(), mixer.Get(), {}, TDragContent::TDragImages()));
  const TPoint at = PointIn(*view, 0, 0.2f);
  // The mixer is a kind that the plain chain does not accept, so the refusal already shows before
  // a drop, while the user is still dragging.
  EXPECT_FALSE(view->Content()->CanAcceptDrop(at.mX, at.mY, refused.Get(), kDragMove));
  view->DropNewDevice(nullptr, {}, 0);
  // Two delays plus the device with the missing preset. The undone insert, the refused mixer and
  // the null device add nothing.
  EXPECT_EQ(Plain().DeviceCount(), 3);
}

// Between chains a device is moved by copying it and then removing the original. The cases check
// that the original goes only when the copy has really been inserted, and that otherwise both
// chains stay as they were.
TEST_F(FilterDeviceChainViewTest, DropsOntoOtherChainsCloneOrRefuseWithoutLosingTheDevice) {
  AddDevices(Plain(), 2);
  Fixed().AppendDevice(new TMixerTestDevice());
  Fixed().AppendDevice(new TReverbTestDevice());
  const TPtr<TFilterDeviceChainView> plain = Show(Plain());
  const TPtr<TFilterDeviceChainView> fixed = Show(Fixed());
  fixed->SetPosition(10, 160);
  TMessageRecorder messages;

  // Moved across: removed there, a copy inserted here, one gesture.
  TFilterDevice* reverb = Fixed().Device(1);
  EXPECT_FALSE(Gesture(Document(), [&] { plain->DropExistingDevice(reverb, 1, kDragMove); }).empty());
  EXPECT_EQ(Fixed().DeviceCount(), 1);
  EXPECT_EQ(Plain().DeviceCount(), 3);
  // Compared by type name because the inserted device is a copy and the old pointer says nothing
  // about it.
  EXPECT_EQ(Utf8(Plain().Device(1)->DeviceTypeName()), "Reverb");
  // One undo has to restore both counts, 1 back to 2 and 3 back to 2. If the removal and the
  // insert were separate steps, one of the two checks below would fail.
  Document().Undo();
  EXPECT_EQ(Fixed().DeviceCount(), 2);
  EXPECT_EQ(Plain().DeviceCount(), 2);

  // Control onto a chain refusing the kind: neither chain changes.
  TFilterDevice* mixer = Fixed().Device(0);
  const TPoint at = PointIn(*plain, 0, 0.2f);
  const TPtr<TDragContent> drag = Existing(mixer, fixed->Content());
  EXPECT_FALSE(plain->Content()->CanAcceptDrop(at.mX, at.mY, drag.Get(), kDragCopy));
  // Called directly, without asking CanAcceptDrop first, to show that the drop checks the kind
  // itself. With the move operation a missing check would cost the mixer its place in the fixed
  // chain.
  plain->DropExistingDevice(mixer, 0, kDragCopy);
  plain->DropExistingDevice(mixer, 0, kDragMove);
  EXPECT_EQ(Fixed().DeviceCount(), 2);
  EXPECT_EQ(Plain().DeviceCount(), 2);

  // A device whose copy fails stays where it was; the copy's error shows.
  auto* unreadable = new TUnreadableTestDevice();
  Plain().AppendDevice(unreadable);
  // Emptied so that exactly one message can be expected from the next drop, whatever was reported
  // before.
  messages.mMessages.clear();
  fixed->DropExistingDevice(unreadable, 1, kDragMove);
  // Index 2 is where it was appended behind the two delays. Were it removed before the copy was
  // known to be good, the device would be lost here.
  EXPECT_EQ(Plain().IndexOfDevice(unreadable), 2);
  EXPECT_EQ(Fixed().DeviceCount(), 2);
  ASSERT_EQ(messages.mMessages.size(), 1u);
  EXPECT_NE(messages.mMessages[0].find("The device could not be read."), std::string::npos);
}

// The dropped list is searched in order for a file the chain can load. Files of another kind
// before it are skipped, and a missing file behind it does no harm, because the search has already
// ended.
TEST_F(FilterDeviceChainViewTest, ChainFilesLoadTheFirstMatchAndForeignFilesAreRefused) {
  AddDevices(Plain(), 2);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  const std::string folder = VelmoraTest::CurrentTestFolder("chain-files-");
  const TString chainFile = Text(folder + "Two Delays.xml");
  // The file is written from the chain itself, and the chain is then emptied, so the two devices
  // after the drop can come only from the file.
  ASSERT_TRUE(Plain().SavePresetFile(chainFile));
  Plain().RemoveAllDevices();
  TFilterDeviceChainContentView& content = *view->Content();
  // There are no device views to aim at in an empty chain, so the point is measured from the
  // content's own left edge.
  const TPoint at{content.AbsoluteRect().mX + 300, content.AbsoluteRect().mY + 40};
  TList<TString> foreign;
  foreign.Append(Text(folder + "notes.txt"));
  const TPtr<TDragContent> refused(new TFileDragContent(nullptr, foreign, {}));
  // With nothing but a text file in the list the drop is refused before any file is opened.
  EXPECT_FALSE(content.CanAcceptDrop(at.mX, at.mY, refused.Get(), kDragMove));
  TList<TString> files = foreign;
  files.Append(chainFile);
  files.Append(Text(folder + "missing.xml"));
  const TPtr<TDragContent> drop(new TFileDragContent(nullptr, files, {}));
  // The list is now notes.txt, Two Delays.xml, missing.xml, and the second entry is the one that
  // loads.
  EXPECT_EQ(DropAt(*view, drop.Get(), at), "Load Preset");
  EXPECT_EQ(Plain().DeviceCount(), 2);
  Document().Undo();
  EXPECT_EQ(Plain().DeviceCount(), 0);
}

// The chain starts empty and the options are switched on one after the other; each expected width
// builds on the options set before it.
TEST_F(FilterDeviceChainViewTest, EmptyHintAndWidthsFollowTheLayoutOptions) {
  const TPtr<TFilterDeviceChainView> view = Show(Plain(), 300);
  TFilterDeviceChainContentView& content = *view->Content();
  // Without views: the visible width.
  EXPECT_EQ(content.Width(), 300);
  EXPECT_FALSE(content.ShowsEmptyHint());
  view->EnableLayoutOptionA();
  EXPECT_TRUE(content.ShowsEmptyHint());
  Screenshot("empty-hint");
  view->EnableLayoutOptionB();
  // Sized to the content: at least 120 while the hint shows.
  EXPECT_EQ(content.Width(), 120);
  EXPECT_EQ(view->Width(), 120);
  Plain().AppendDevice(new TDelayTestDevice());
  EXPECT_FALSE(content.ShowsEmptyHint());
  const TFilterDeviceView& only = *content.DeviceViews()[0];
  // With a device the hint and its minimum are gone: the width is the device's own plus the margin
  // of 4 on either side. The reference is not used after the devices are removed below, as its
  // view goes with them.
  EXPECT_EQ(content.Width(), 4 + only.Width() + 4);
  Plain().RemoveAllDevices();
  view->SetDeviceSpacing(80);
  // The margin never counts without views; twice the spacing then.
  EXPECT_EQ(content.Width(), 160);
}

// Scrolling during a drag is driven by a timer; the test calls OnTimer itself, so each call is
// exactly one tick and no waiting is needed.
TEST_F(FilterDeviceChainViewTest, DragsNearTheEdgesScrollFiveEachTickAndMoveTheMarker) {
  AddDevices(Plain(), 8);
  const TPtr<TFilterDeviceChainView> view = Show(Plain(), 400);
  TFilterDeviceChainContentView& content = *view->Content();
  // Scrolling needs more content than the 400 wide view can show; without it the tick checks below
  // would say nothing.
  ASSERT_TRUE(content.IsLargerThanVisibleArea());
  const TPtr<TDragContent> drag = Existing(Plain().Device(0), &content);
  const TRect visible = content.VisibleAreaRect();
  const TPoint nearRight{visible.mX + visible.mWidth - 10, visible.mY + 40};
  SetDragContent(drag.Get());
  DragEnter(&content, nearRight.mX, nearRight.mY, drag.Get());
  DragOver(&content, nearRight.mX, nearRight.mY, drag.Get());
  const int32_t marker = content.DropPositionState().mIndex;
  // Forty ticks of 5 reach 200. The mouse sends nothing in between, so the tick itself has to work
  // out the drop position again.
  for (int tick = 1; tick <= 40; ++tick) {
    content.OnTimer();
    ASSERT_EQ(content.ScrollOffset().mX, 5 * tick);
  }
  // The marker follows the content under the still mouse.
  EXPECT_GT(content.DropPositionState().mIndex, marker);
  // The stored position must equal one worked out afresh for the same point; a stale one would let
  // the device drop somewhere other than the marker shows.
  EXPECT_EQ(content.DropPositionState(), content.DropPositionAt(nearRight.mX, nearRight.mY));
  // Back near the left edge it scrolls back; in the middle nothing.
  const TPoint middle{visible.mX + visible.mWidth / 2, nearRight.mY};
  DragOver(&content, middle.mX, middle.mY, drag.Get());
  content.OnTimer();
  // Away from the edges a tick leaves the offset at the 200 reached above.
  EXPECT_EQ(content.ScrollOffset().mX, 200);
  const TPoint nearLeft{visible.mX + 20, nearRight.mY};
  DragOver(&content, nearLeft.mX, nearLeft.mY, drag.Get());
  content.OnTimer();
  // One tick back to the left: 200 - 5 = 195.
  EXPECT_EQ(content.ScrollOffset().mX, 195);
  // Another kind of drag never scrolls.
  CancelDrag();
  TList<TString> files;
  // Only the path is needed here. The file is never dropped, so it does not have to exist.
  files.Append(TString(u"/tmp/a.xml"));
  const TPtr<TDragContent> fileDrag(new TFileDragContent(nullptr, files, {}));
  SetDragContent(fileDrag.Get());
  DragOver(&content, nearLeft.mX, nearLeft.mY, fileDrag.Get());
  content.OnTimer();
  EXPECT_EQ(content.ScrollOffset().mX, 195);
  // No drop index is kept for a file drag, as files are loaded into the chain and not placed
  // between devices.
  EXPECT_EQ(content.DropPositionState().mIndex, -1);
}

// The commands do not wrap around. Without a selection the next device is the first and the
// previous one is the last, so either key gets the user into the chain.
TEST_F(FilterDeviceChainViewTest, SelectionCommandsStopAtTheEnds) {
  AddDevices(Plain(), 3);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  using TCommand = void (TFilterDeviceChainView::*)();
  struct TCase {
    const char* mWhat;
    int mSelected;
    TCommand mCommand;
    int mThen;
  };
  for (const TCase& c : {
           TCase{"next without selection", -1, &TFilterDeviceChainView::SelectNextDevice, 0},
           TCase{"next at the last", 2, &TFilterDeviceChainView::SelectNextDevice, 2},
           TCase{"next", 0, &TFilterDeviceChainView::SelectNextDevice, 1},
           TCase{"previous without selection", -1, &TFilterDeviceChainView::SelectPreviousDevice, 2},
           TCase{"previous at the first", 0, &TFilterDeviceChainView::SelectPreviousDevice, 0},
           TCase{"first", 2, &TFilterDeviceChainView::SelectFirstDevice, 0},
           TCase{"last", 0, &TFilterDeviceChainView::SelectLastDevice, 2},
       }) {
    SCOPED_TRACE(c.mWhat);
    // -1 stands for no selection, and SelectDevice takes null for it. Setting it for each case
    // keeps the cases independent of their order.
    Plain().SelectDevice(c.mSelected == -1 ? nullptr : Plain().Device(c.mSelected));
    ((*view).*c.mCommand)();
    EXPECT_EQ(Plain().SelectedDeviceIndex(), c.mThen);
    EXPECT_EQ(view->SelectedDevice(), Plain().Device(c.mThen));
  }
}

// Each row gives the selection before, the command, the undo step it should make, and the device
// count and selection after it. An empty step name marks commands that must do nothing.
TEST_F(FilterDeviceChainViewTest, DeviceCommandsChangeTheChainAsOneStepEach) {
  AddDevices(Plain(), 4);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  const std::vector<std::string> before = DeviceNames(Plain());
  using TCommand = void (TFilterDeviceChainView::*)();
  struct TCase {
    const char* mWhat;
    int mSelected;
    TCommand mCommand;
    std::string mStep;
    int mCount;
    int mSelectedAfter;
  };
  // After a delete the selection stays in the chain: removing index 2 of four leaves 2 selected,
  // which is the former fourth device, and removing the last, index 3, moves the selection to 2.
  // Moves take the selection along with the device.
  for (const TCase& c : {
           TCase{"delete the third", 2, &TFilterDeviceChainView::DeleteDevice, "Remove Device", 3, 2},
           TCase{"delete the last", 3, &TFilterDeviceChainView::DeleteDevice, "Remove Device", 3, 2},
           TCase{"delete the first", 0, &TFilterDeviceChainView::DeleteDevice, "Remove Device", 3, 1},
           TCase{"delete without selection", -1, &TFilterDeviceChainView::DeleteDevice, "", 4, -1},
           TCase{"move left", 2, &TFilterDeviceChainView::MoveDeviceLeft, "Swap Devices", 4, 1},
           TCase{"move right", 2, &TFilterDeviceChainView::MoveDeviceRight, "Swap Devices", 4, 3},
           TCase{"move the first left", 0, &TFilterDeviceChainView::MoveDeviceLeft, "", 4, 0},
           TCase{"delete the chain", 1, &TFilterDeviceChainView::DeleteDeviceChain,
                 "Remove All Devices", 0, -1},
       }) {
    SCOPED_TRACE(c.mWhat);
    Plain().SelectDevice(c.mSelected == -1 ? nullptr : Plain().Device(c.mSelected));
    const std::string step = Gesture(Document(), [&] { ((*view).*c.mCommand)(); });
    EXPECT_EQ(Plain().DeviceCount(), c.mCount);
    EXPECT_EQ(Plain().SelectedDeviceIndex(), c.mSelectedAfter);
    EXPECT_EQ(view->Content()->DeviceViews().Count(), c.mCount);
    // A command without effect has made no step, so an undo here would have nothing of its own to
    // take back; the order is compared directly instead.
    if (c.mStep.empty()) {
      EXPECT_EQ(DeviceNames(Plain()), before);
      continue;
    }
    EXPECT_EQ(step, c.mStep);
    Document().Undo();
    // One undo must be enough even for the whole chain, whose four devices were removed in a
    // single gesture. It also resets the chain for the next row.
    EXPECT_EQ(DeviceNames(Plain()), before);
  }
}

// The mixer at index 0 is fixed. Commands for one device must skip it when it is selected, and
// commands for the whole chain must act on the other devices around it.
TEST_F(FilterDeviceChainViewTest, ChainCommandsKeepTheFixedDevice) {
  Fixed().AppendDevice(new TMixerTestDevice());
  AddDevices(Fixed(), 3);
  const TPtr<TFilterDeviceChainView> view = Show(Fixed());
  TFilterDevice* mixer = Fixed().Device(0);
  EXPECT_EQ(Gesture(Document(), [&] { view->DeleteDeviceChain(); }), "Remove All Devices");
  // Four devices, of which the three delays go. An ASSERT, because the next line reads index 0.
  ASSERT_EQ(Fixed().DeviceCount(), 1);
  EXPECT_EQ(Fixed().Device(0), mixer);
  Document().Undo();
  EXPECT_EQ(Fixed().DeviceCount(), 4);
  // The fixed device is neither deleted, moved, renamed nor minimised.
  Fixed().SelectDevice(mixer);
  // The prompt would answer with a real name, so if the rename got as far as asking, the empty
  // custom name checked below would give it away.
  view->SetNamePrompt([](const TString&, const TString&) { return TString(u"Renamed"); });
  view->DeleteDevice();
  view->MoveDeviceRight();
  view->CutDevice();
  view->MinimizeDevice();
  view->MinimizeAll();
  view->RenameDevice();
  EXPECT_EQ(Fixed().Device(0), mixer);
  EXPECT_EQ(Fixed().DeviceCount(), 4);
  EXPECT_TRUE(mixer->IsMaximizedObservable().Value());
  // Shows that MinimizeAll did run and left out just the mixer; without this the line above could
  // pass because nothing happened at all.
  EXPECT_FALSE(Fixed().Device(1)->IsMaximizedObservable().Value());
  EXPECT_TRUE(mixer->CustomName().IsEmpty());
  view->MaximizeAll();
  EXPECT_TRUE(Fixed().Device(1)->IsMaximizedObservable().Value());
  // Bypass switches the selected device; without an editor nothing opens.
  Fixed().SelectDevice(Fixed().Device(2));
  view->BypassOrActivateDevice();
  // Calls the command twice to show that it toggles, and that it acts on the selected device.
  EXPECT_FALSE(Fixed().Device(2)->IsActive());
  view->BypassOrActivateDevice();
  EXPECT_TRUE(Fixed().Device(2)->IsActive());
  view->OpenEditor();
  EXPECT_FALSE(Fixed().Device(2)->IsEditorOpen());
}

// Devices and whole chains are kept apart on the clipboard: copying a chain later does not depend
// on the device copied first. The counts follow the two chains through each paste.
TEST_F(FilterDeviceChainViewTest, CopyAndPasteOfDevicesAndChains) {
  AddDevices(Plain(), 2);
  Fixed().AppendDevice(new TMixerTestDevice());
  const TPtr<TFilterDeviceChainView> plain = Show(Plain());
  const TPtr<TFilterDeviceChainView> fixed = Show(Fixed());
  fixed->SetPosition(10, 160);
  // Nothing on the clipboard: no change, the selection stays.
  Plain().SelectDevice(Plain().Device(0));
  plain->PasteDevice();
  plain->PasteDeviceChain();
  plain->AppendDeviceChain();
  EXPECT_EQ(Plain().DeviceCount(), 2);
  EXPECT_EQ(Plain().SelectedDeviceIndex(), 0);
  EXPECT_FALSE(Document().CanUndo());

  // A copied device goes in after the selection and becomes selected.
  plain->CopyDevice();
  // The selection is at 0, so the copy goes in at 1 and takes the selection, which makes a second
  // paste continue behind it.
  EXPECT_EQ(Gesture(Document(), [&] { plain->PasteDevice(); }), "Paste New Device");
  EXPECT_EQ(Plain().DeviceCount(), 3);
  EXPECT_EQ(Plain().SelectedDeviceIndex(), 1);
  // Into the fixed chain without a selection: at the end.
  fixed->PasteDevice();
  EXPECT_EQ(Fixed().DeviceCount(), 2);
  EXPECT_EQ(Fixed().SelectedDeviceIndex(), 1);

  // The chain through its clipboard: appended, then replacing.
  plain->CopyDeviceChain();
  fixed->AppendDeviceChain();
  // Two devices already in the fixed chain plus the three copied from the plain one.
  EXPECT_EQ(Fixed().DeviceCount(), 5);
  EXPECT_EQ(Gesture(Document(), [&] { fixed->PasteDeviceChain(); }).empty(), false);
  // Pasting replaces only what can be removed: the mixer stays and the three copied devices
  // follow, 1 + 3 = 4. The type check below shows that the first device is still the mixer.
  EXPECT_EQ(Fixed().DeviceCount(), 4);
  EXPECT_NE(dynamic_cast<TMixerTestDevice*>(Fixed().Device(0)), nullptr);
  // Cut: copied, then all removable devices gone.
  plain->CutDeviceChain();
  EXPECT_EQ(Plain().DeviceCount(), 0);
  fixed->DeleteDeviceChain();
  fixed->PasteDeviceChain();
  // The delete leaves the mixer alone, and the paste adds the three devices that were cut.
  EXPECT_EQ(Fixed().DeviceCount(), 4);
}

// A maximised device has a header in which the name is edited in place; a minimised one is renamed
// through the prompt. The test records every question the prompt gets.
TEST_F(FilterDeviceChainViewTest, RenameAsksForMinimisedDevicesAndCancelKeepsTheName) {
  AddDevices(Plain(), 2);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  TFilterDevice* device = Plain().Device(1);
  std::vector<std::string> asked;
  // Captured by reference in the prompt, so assigning to it changes the answer to the next
  // question.
  TString answer;
  view->SetNamePrompt([&](const TString& title, const TString& suggestion) {
    asked.push_back(Utf8(title) + ": " + Utf8(suggestion));
    return answer;
  });
  Plain().SelectDevice(device);
  // Maximised and shown: renamed in its header, nobody asked.
  view->RenameDevice();
  EXPECT_TRUE(asked.empty());
  TFilterDeviceHeaderView* header = view->Content()->DeviceViewOf(device)->Header();
  ASSERT_NE(header->RenameField(), nullptr);
  // Ends the editing in the header before the device is minimised and renamed by the other way.
  header->EndRename();

  view->MinimizeDevice();
  answer = TString(u"Echo");
  view->RenameDevice();
  EXPECT_EQ(Utf8(device->CustomName()), "Echo");
  // Cancel answers "": the custom name stays; the suggestion is no change.
  answer = TString();
  view->RenameDevice();
  EXPECT_EQ(Utf8(device->CustomName()), "Echo");
  answer = TString(u"Echo");
  view->RenameDevice();
  // Three questions for three renames of the minimised device. The first suggests the display
  // name, the later two the custom name, which also shows that the cancelled one did not clear it.
  EXPECT_EQ(asked, (std::vector<std::string>{"Rename Device: Delay (2)", "Rename Device: Echo",
                                             "Rename Device: Echo"}));
  EXPECT_EQ(Utf8(device->CustomName()), "Echo");
}

// Entries are turned into text so that captions, separators, enabled state and sub-menus can be
// compared in one go: "| " stands for a separator above, "(off)" for a disabled entry, brackets
// for children.
TEST_F(FilterDeviceChainViewTest, ContextMenuEntriesFollowTheSelectionAndClipboard) {
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  view->SetPresetTypeName(TString(u"DSP Chain"));
  TFilterDeviceChainContentView& content = *view->Content();
  const auto describe = [](const TMenuEntry::TEntries& entries) {
    std::vector<std::string> lines;
    for (const TPtr<TMenuEntry>& entry : entries) {
      std::string line = (entry->mSeparatorAbove ? "| " : "") + Utf8(entry->mCaption);
      if (!entry->IsEnabled()) line += " (off)";
      if (entry->HasChildren()) {
        line += " [";
        for (const TPtr<TMenuEntry>& child : entry->Children()) {
          line += (child->mSeparatorAbove ? " | " : " ") + Utf8(child->mCaption) +
                  (child->IsEnabled() ? "" : " (off)");
        }
        line += " ]";
      }
      lines.push_back(line);
    }
    return lines;
  };
  // With an empty chain and nothing copied, the sub-menu leaves only Load enabled, because the
  // other entries need devices or a filled clipboard.
  EXPECT_EQ(describe(content.ContextMenuEntries(false)),
            (std::vector<std::string>{
                "Paste (off)",
                "| DSP Chain [ Cut (off) Copy (off) Paste (off) Append (off) Delete (off) | Load... "
                "Save As... (off) ]",
                "| Minimize All", "Maximize All"}));
  AddDevices(Plain(), 2);
  Plain().SelectDevice(Plain().Device(0));
  view->CopyDevice();
  view->CopyDeviceChain();
  EXPECT_EQ(describe(content.ContextMenuEntries(false))[0], "Paste");
  // With true the result is the chain's sub-menu alone, without the general paste and the minimise
  // and maximise entries.
  EXPECT_EQ(describe(content.ContextMenuEntries(true)),
            (std::vector<std::string>{"| DSP Chain [ Cut Copy Paste Append Delete | Load... "
                                      "Save As... ]"}));
}

TEST_F(FilterDeviceChainViewTest, WheelScrollsBy64AndFocusClicksFollowTheLock) {
  AddDevices(Plain(), 6);
  const TPtr<TFilterDeviceChainView> view = Show(Plain(), 400);
  TFilterDeviceChainContentView& content = *view->Content();
  // A point in the window, which stays the same while the content scrolls beneath it.
  const TPoint at = PointIn(*view, 0, 0.5f);
  EXPECT_TRUE(view->OnMouseWheelDown(at.mX, at.mY, 0));
  EXPECT_EQ(content.ScrollOffset().mX, 64);
  EXPECT_TRUE(view->OnMouseWheelDown(at.mX, at.mY, 0));
  EXPECT_TRUE(view->OnMouseWheelUp(at.mX, at.mY, 0));
  // Down, down and up add 64 + 64 - 64, so one step remains.
  EXPECT_EQ(content.ScrollOffset().mX, 64);
  // Outside the content the wheel is not the view's.
  EXPECT_FALSE(view->OnMouseWheelDown(5, 5, 0));

  struct TCase {
    bool mLocked;
    int32_t mFlags;
    bool mTakesFocus;
  };
  // With the lock on, a plain left click does not take the focus, while the middle button or Alt
  // with the left button does; adding Shift to Alt turns that off again. With the lock off the
  // plain left click is enough.
  for (const TCase& c : {TCase{true, kMouseFlagLeftHeld, false}, TCase{true, kMouseFlagMiddleHeld, true},
                         TCase{true, kMouseFlagAlt | kMouseFlagLeftHeld, true},
                         TCase{true, kMouseFlagAlt | kMouseFlagShift | kMouseFlagLeftHeld, false},
                         TCase{false, kMouseFlagLeftHeld, true}}) {
    SCOPED_TRACE(testing::Message() << c.mLocked << " " << c.mFlags);
    // The preference is a shared singleton. The last row sets it to false, so the loop ends with
    // the lock off.
    TBaseViewsPrefs::Instance()->mLockFocusToMiddleFrame.SetValue(c.mLocked);
    EXPECT_EQ(view->WantsFocusOnClick(at.mX, at.mY, c.mFlags), c.mTakesFocus);
  }
}

TEST_F(FilterDeviceChainViewTest, LoadAndSaveGoThroughTheFileDialogs) {
  AddDevices(Plain(), 2);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  view->SetPresetTypeName(TString(u"DSP Chain"));
  TDialogScript dialogs;
  const std::string path = VelmoraTest::CurrentTestFolder("chain-dialogs-") + "Saved.xml";
  // One path for each dialog that should succeed, used up in order: the first by saving, the
  // second by loading. Nothing is left for the third dialog, which then counts as cancelled.
  dialogs.mChosenPaths = {path, path};
  view->SaveDeviceChain();
  // Emptied so that the two devices seen after loading can come only from the saved file.
  Plain().RemoveAllDevices();
  EXPECT_EQ(Gesture(Document(), [&] { view->LoadDeviceChain(); }), "Load Preset");
  EXPECT_EQ(Plain().DeviceCount(), 2);
  // The preset type name set above is part of both titles and of the proposed file name.
  EXPECT_EQ(dialogs.mShown,
            (std::vector<std::string>{"save: Save DSP Chain Preset", "open: Load DSP Chain Preset"}));
  EXPECT_EQ(dialogs.mProposedNames, (std::vector<std::string>{"Untitled DSP Chain"}));
  // Cancelled: nothing loads.
  view->LoadDeviceChain();
  EXPECT_EQ(Plain().DeviceCount(), 2);
}

// A device whose view shows another chain inside it, as a container
// device's view does.
class TNestingTestDevice : public TTestDevice {
 public:
  // The body runs after the base constructor, when the object already has its own type; a name
  // taken from the class is that of this class only from here on.
  TNestingTestDevice() : TTestDevice(u"Nesting") { UpdateElementName(); }
};

// Over the nested chain both views contain the point. The outer one has to step back, with no
// marker and no acceptance, so that the inner one can take the drop; on the rest of the holder's
// view the outer chain stays in charge.
TEST_F(FilterDeviceChainViewTest, OverANestedChainTheOuterChainShowsNoMarkerAndRefuses) {
  Fixed().AppendDevice(new TMixerTestDevice());
  auto* holder = new TNestingTestDevice();
  Plain().AppendDevice(new TDelayTestDevice());
  Plain().AppendDevice(holder);
  TFixedTestChain* inner = &Fixed();
  TList<TFilterDeviceViewFactory::TDeviceInfo> creators;
  // Registered by the holder's class name, so the delay beside it still gets its usual view. The
  // chain view is added last, which is how the test finds it again as the last child.
  creators.Append({TFilterDevice::ClassNameOf(holder), [inner](TFilterDevice* device) {
                     auto* view = new TDefaultFilterDeviceView(device);
                     TPtr<TFilterDeviceChainView> chain(new TFilterDeviceChainView(inner));
                     chain->SetPosition(40, 30);
                     chain->SetSize(200, 90);
                     view->AddChild(chain);
                     return static_cast<TFilterDeviceView*>(view);
                   }});
  TFilterDeviceViewFactory::Instance()->RegisterCreators(creators);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  TFilterDeviceChainContentView& outer = *view->Content();
  TFilterDeviceView& holderView = *outer.DeviceViewOf(holder);
  ASSERT_EQ(holderView.Children().Last()->Children().Count(), 1);
  auto* innerView = dynamic_cast<TFilterDeviceChainView*>(holderView.Children().Last().Get());
  ASSERT_NE(innerView, nullptr);
  const TRect innerRect = innerView->Content()->AbsoluteRect();
  // Measured from the inner content, so the point is over the nested chain wherever the outer
  // layout puts the holder.
  const TPoint over{innerRect.mX + 150, innerRect.mY + 20};
  EXPECT_TRUE(outer.DropPositionAt(over.mX, over.mY).mOverNestedChain);
  const TPtr<TDragContent> drag = Existing(Plain().Device(0), &outer);
  SetDragContent(drag.Get());
  DragOver(&outer, over.mX, over.mY, drag.Get());
  EXPECT_FALSE(outer.DropMarker()->IsVisible());
  EXPECT_FALSE(outer.CanAcceptDrop(over.mX, over.mY, drag.Get(), kDragMove));
  // The inner chain takes it behind its fixed mixer.
  EXPECT_TRUE(innerView->Content()->CanAcceptDrop(over.mX, over.mY, drag.Get(), kDragMove));
  // The point leads to 1 because index 0 belongs to the fixed mixer.
  EXPECT_EQ(innerView->Content()->DropPositionAt(over.mX, over.mY).mIndex, 1);
  // Beside the inner chain, on the holder's own part, the outer chain does.
  const TRect holderRect = holderView.AbsoluteRect();
  // The inner view starts at 40, 30 within the holder's view, so the offset 4, 10 lies to its left
  // and above it.
  EXPECT_TRUE(outer.CanAcceptDrop(holderRect.mX + 4, holderRect.mY + 10, drag.Get(), kDragMove));
  CancelDrag();
}

// Three views are compared right after an insert, when the pushed ones still slide, and then after
// a removal with effects turned off, when they must already stand at their places.
TEST_F(FilterDeviceChainViewTest, ViewsSlideToTheirPlacesOnlyWithAnimationsOn) {
  // The slides need a timer dispatcher, so it is created before the view and destroyed at the end
  // of the test.
  TTimerDispatcher::Create(false);
  AddDevices(Plain(), 2);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  TFilterDeviceChainContentView& content = *view->Content();
  Plain().InsertDevice(new TReverbTestDevice(), 0);
  // The views behind the new one slide; the new one stands at once.
  EXPECT_FALSE(content.DeviceViews()[0]->IsSliding());
  EXPECT_TRUE(content.DeviceViews()[1]->IsSliding());
  EXPECT_TRUE(content.DeviceViews()[2]->IsSliding());
  // Where the last view goes while there are three. After the removal it stands further left, so a
  // view that had kept its old target would be noticed below.
  const int32_t target = content.DeviceViews()[2]->TargetPosition().mX;
  mRig.mpPlatform->mVisualEffects = false;
  Plain().RemoveDevice(Plain().Device(0));
  EXPECT_FALSE(content.DeviceViews()[0]->IsSliding());
  EXPECT_FALSE(content.DeviceViews()[1]->IsSliding());
  EXPECT_EQ(content.DeviceViews()[1]->Position().mX, 4 + content.DeviceViews()[0]->Width() + 8);
  EXPECT_NE(content.DeviceViews()[1]->Position().mX, target);
  // Taken out of the frame while the dispatcher still exists. The fixture's destructor also calls
  // RemoveChild for it, since it stays in the list of views.
  mpFrame->RemoveChild(view.Get());
  TTimerDispatcher::Destroy();
}

// Sends a real right click through the window instead of asking for the entries, so it covers the
// selection made by the click and the menu window as well.
TEST_F(FilterDeviceChainViewTest, ARightClickOnADeviceShowsItsMenuWithTheChains) {
  AddDevices(Plain(), 2);
  const TPtr<TFilterDeviceChainView> view = Show(Plain());
  view->SetPresetTypeName(TString(u"DSP Chain"));
  // The header's free right end.
  const TRect header = view->Content()->DeviceViews()[1]->Header()->AbsoluteRect();
  const TPoint at{header.mX + header.mWidth - 3, header.mY + 9};
  Mouse(at.mX, at.mY, kMouseRightDown, kMouseFlagRightHeld);
  Mouse(at.mX, at.mY, kMouseRightUp, 0);
  EXPECT_EQ(Plain().SelectedDeviceIndex(), 1);
  TContextMenu* menu = nullptr;
  // The menu opens as a child window of the main one and is recognised by its type.
  for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
    if (auto* found = dynamic_cast<TContextMenu*>(child.Get())) menu = found;
  }
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> captions;
  for (const TPtr<TMenuEntry>& entry : menu->RootLevel()->Content()->Entries()) {
    captions.push_back(Utf8(entry->mCaption));
  }
  // The device's own entries (after the toolkit's focus offer) with the
  // chain's before the pair at the end.
  ASSERT_GE(captions.size(), 5u);
  EXPECT_EQ(captions[1], "Cut");
  EXPECT_EQ(std::vector<std::string>(captions.end() - 3, captions.end()),
            (std::vector<std::string>{"DSP Chain", "Minimize All", "Maximize All"}));
  // Closes the menu the click opened, so that it does not stay behind as a child of the window.
  menu->Destroy();
}

// ---- the "DSP Chain" keys

TEST(DspChainKeyBindingsTest, TheTableHoldsThirtyRowsWithTheirKeysInOrder) {
  constexpr int32_t S = kKeyModifierShift, A = kKeyModifierAlt, C = kKeyModifierControl;
  const auto letter = &KeyBindingsTest::LetterKeyCode;
  // The order matters as much as the content: the lambda given to ExpectTable turns row i into
  // command i, so a row must stand at the place its command has in TDspChainCommand. kKeyCodeNone
  // marks commands that are listed without a default key.
  const std::vector<KeyBindingsTest::TTableRow> rows = {
      {"Navigation", "Set Focus to List", kKeyCodeTab, 0, false},
      {"Navigation", "Select Previous Device", kKeyCodeLeft, 0, true},
      {"Navigation", "Select Next Device", kKeyCodeRight, 0, true},
      {"Navigation", "Select First Device", kKeyCodeHome, 0, true},
      {"Navigation", "Select Last Device", kKeyCodeEnd, 0, true},
      {"Navigation", "Maximize Device", kKeyCodeUp, 0, false},
      {"Navigation", "Minimize Device", kKeyCodeDown, 0, false},
      {"Navigation", "Maximize All", kKeyCodeUp, C, false},
      {"Navigation", "Minimize All", kKeyCodeDown, C, false},
      {"Edit", "Delete Device Chain", kKeyCodeNone, 0, false},
      {"Edit", "Cut Device Chain", letter(u'X'), S | A, false},
      {"Edit", "Copy Device Chain", letter(u'C'), S | A, false},
      {"Edit", "Paste Device Chain", letter(u'V'), S | A, false},
      {"Edit", "Append Device Chain", letter(u'I'), S | A, false},
      {"Edit", "Combine Devices into Kovvel", letter(u'D'), S | A, false},
      {"Edit", "Load DSP Chain", kKeyCodeNone, 0, false},
      {"Edit", "Save DSP Chain", kKeyCodeNone, 0, false},
      {"Edit", "Delete Device", kKeyCodeDelete, 0, false},
      {"Edit", "Delete Device (2nd)", kKeyCodeBack, 0, false},
      {"Edit", "Cut Device", letter(u'X'), C, false},
      {"Edit", "Copy Device", letter(u'C'), C, false},
      {"Edit", "Paste Device", letter(u'V'), C, false},
      {"Edit", "Rename Device", letter(u'R'), C, false},
      {"Edit", "Move Device Left", kKeyCodeLeft, A | C, true},
      {"Edit", "Move Device Right", kKeyCodeRight, A | C, true},
      {"Edit", "Init Device Settings", kKeyCodeDelete, S | C, false},
      {"Edit", "Init Device Settings (2nd)", kKeyCodeBack, S | C, false},
      {"Edit", "Paste Device Settings", letter(u'V'), S | C, false},
      {"Edit", "Bypass/Activate Device", kKeyCodeReturn, 0, false},
      {"Edit", "Open Editor", kKeyCodeReturn, C, false},
  };
  TKeyboardBindings bindings;
  RegisterDspChainKeyBindings(bindings);
  // The table is compared after this clean-up, so a row whose binding was not valid would be
  // missing from it.
  bindings.RemoveInvalidBindings();
  KeyBindingsTest::ExpectTable(
      bindings, u"DSP Chain", KeyBindingScopeOf<TFilterDeviceChainView>(), rows,
      [](int32_t i) { return DspChainKeyHandler(TDspChainCommand(i)); });
  // the pairs have handlers of their own
  EXPECT_EQ(bindings.KeyForHandlerFunction(DspChainKeyHandler(kDeleteDevice)),
            TKeyboardKey(kKeyCodeDelete, 0));
  EXPECT_EQ(bindings.KeyForHandlerFunction(DspChainKeyHandler(kDeleteDevice2nd)),
            TKeyboardKey(kKeyCodeBack, 0));
  EXPECT_NE(DspChainKeyHandler(kInitDeviceSettings), DspChainKeyHandler(kInitDeviceSettings2nd));
}

// The rig's window as the main window; keys go to the category's
// bindings as the registry gets them from a focused chain view.
class DspChainKeysTest : public FilterDeviceChainViewTest {
 protected:
  // The commands find their chain view through the platform's main window, so the rig's window has
  // to be registered as such before a key is sent.
  DspChainKeysTest() {
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    RegisterDspChainKeyBindings(mBindings);
    mBindings.RemoveInvalidBindings();
  }
  // Runs before the base fixture's parts are destroyed, so the platform does not keep pointing to
  // a window that is going away.
  ~DspChainKeysTest() override { mRig.mpPlatform->mpMainWindow = nullptr; }
  // The key down and up as the registry gets them from a focused chain
  // view; the name of the step it made.
  std::string Press(const TKeyboardKey& key) {
    // Returns the step name as DropAt does. An empty text means that the key made no undo step.
    return Gesture(Document(), [&] {
      const TKeyBindingScope scope = KeyBindingScopeOf<TFilterDeviceChainView>();
      // The third argument is false for the press and true for the release. The command runs on
      // the press; the release follows as it would from a keyboard.
      mBindings.HandleKey(scope, key, false, false);
      mBindings.HandleKey(scope, key, true, false);
    });
  }
  void PressAt(const TPoint& at) {
    Mouse(at.mX, at.mY, kMouseLeftDown);
    Mouse(at.mX, at.mY, kMouseLeftUp);
    // Lets go of any capture the click left, so that the next press goes to the view under its own
    // point.
    ReleaseMouseCapture(0, 0, 0);
  }

  TKeyboardBindings mBindings;
  TPtr<TFilterDeviceChainView> mpView;
};

// Each key must make exactly one step: the history is cleared first, and after one undo nothing
// may be left to undo.
TEST_F(DspChainKeysTest, DeleteInitAndCutKeysEditTheSelectedDeviceAsOneStepEach) {
  AddDevices(Plain(), 4);
  mpView = Show(Plain());
  const std::vector<std::string> before = DeviceNames(Plain());
  GrabKeyboardFocus(mpView.Get());
  ASSERT_EQ(FocusedDeviceChainView(), mpView.Get());
  struct TCase {
    const char* mWhat;
    TKeyboardKey mKey;
    std::string mStep;
    int mCount;
  };
  constexpr int32_t kShiftControl = kKeyModifierShift | kKeyModifierControl;
  const TCase cases[] = {
      {"Delete", TKeyboardKey(kKeyCodeDelete, 0), "Remove Device", 3},
      {"Back", TKeyboardKey(kKeyCodeBack, 0), "Remove Device", 3},
      {"Cut", TKeyboardKey(kKeyCodeA + 23, kKeyModifierControl), "Remove Device", 3},
      {"Shift Control Delete", TKeyboardKey(kKeyCodeDelete, kShiftControl), "Init Parameters", 4},
      {"Shift Control Back", TKeyboardKey(kKeyCodeBack, kShiftControl), "Init Parameters", 4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    Document().ClearUndoHistory();
    // Fetched again in every pass, since undoing a removal puts a new object in the chain. The
    // cast holds because AddDevices adds only test devices.
    auto* device = static_cast<TTestDevice*>(Plain().Device(2));
    // Gives the Init keys a value to put back. It is set outside a gesture, after the history was
    // cleared, and so adds no step of its own.
    device->mpLevel->SetValue(0.75f);
    Plain().SelectDevice(device);
    EXPECT_EQ(Press(c.mKey), c.mStep);
    EXPECT_EQ(Plain().DeviceCount(), c.mCount);
    Document().Undo();
    EXPECT_FALSE(Document().CanUndo());
    EXPECT_EQ(DeviceNames(Plain()), before);
  }
  // a cut copied first: the copy pastes back
  Plain().SelectDevice(Plain().Device(1));
  Press(TKeyboardKey(kKeyCodeA + 23, kKeyModifierControl));
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeA + 21, kKeyModifierControl)), "Paste New Device");
  // The cut took the chain from four devices to three, and the paste brings it back to four.
  EXPECT_EQ(Plain().DeviceCount(), 4);
  // the second key moved elsewhere, Delete still deletes and Back no more
  mBindings.CategoryByName(TString(u"DSP Chain"))
      ->FindBinding(TString(u"Edit"), TString(u"Delete Device (2nd)"))
      ->SetKey(TKeyboardKey(kKeyCodeInsert, 0));
  Plain().SelectDevice(Plain().Device(2));
  Document().ClearUndoHistory();
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeBack, 0)), "");
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeDelete, 0)), "Remove Device");
  EXPECT_EQ(Plain().DeviceCount(), 3);
  // a release alone runs nothing
  Document().ClearUndoHistory();
  mBindings.HandleKey(KeyBindingScopeOf<TFilterDeviceChainView>(),
                      TKeyboardKey(kKeyCodeDelete, 0), true, false);
  EXPECT_EQ(Plain().DeviceCount(), 3);
}

// A key goes to the focused chain; with no focus the chain last pressed counts. A running menu
// entry goes by the last press alone, since the menu was opened there, and takes the innermost
// chain at that point. The table sets focus and press against each other to tell the two rules
// apart.
TEST_F(DspChainKeysTest, TheFocusedChainOrWhileAMenuRunsTheInnermostUnderThePress) {
  // the plain chain's first device holds the fixed chain's view
  Fixed().AppendDevice(new TMixerTestDevice());
  Fixed().AppendDevice(new TDelayTestDevice());
  auto* holder = new TNestingTestDevice();
  TFixedTestChain* innerChain = &Fixed();
  TList<TFilterDeviceViewFactory::TDeviceInfo> creators;
  creators.Append({TFilterDevice::ClassNameOf(holder), [innerChain](TFilterDevice* device) {
                     auto* view = new TDefaultFilterDeviceView(device);
                     TPtr<TFilterDeviceChainView> chain(new TFilterDeviceChainView(innerChain));
                     chain->SetPosition(40, 30);
                     chain->SetSize(200, 90);
                     view->AddChild(chain);
                     return static_cast<TFilterDeviceView*>(view);
                   }});
  TFilterDeviceViewFactory::Instance()->RegisterCreators(creators);
  Plain().AppendDevice(holder);
  AddDevices(Plain(), 1);
  mpView = Show(Plain());
  ASSERT_EQ(Fixed().DeviceCount(), 2);
  TFilterDeviceView& holderView = *mpView->Content()->DeviceViewOf(holder);
  auto* inner = dynamic_cast<TFilterDeviceChainView*>(holderView.Children().Last().Get());
  ASSERT_NE(inner, nullptr);
  const TRect innerRect = inner->AbsoluteRect();
  // beside the devices, whose buttons a press would run
  const TPoint overInner{innerRect.mX + innerRect.mWidth - 3, innerRect.mY + innerRect.mHeight - 3};
  const TPoint overHolder{holderView.AbsoluteRect().mX + 4, holderView.AbsoluteRect().mY + 10};
  // Left of the chain view, which starts at x = 10, and below it, as it ends at y = 156.
  const TPoint overNone{5, 200};
  TFilterDeviceChainView* const outer = mpView.Get();
  struct TCase {
    const char* mWhat;
    TPoint mPress;
    TFilterDeviceChainView* mFocused;
    TFilterDeviceChainView* mByKey;
    TFilterDeviceChainView* mByMenu;
  };
  const TCase cases[] = {
      {"outer focused, pressed inside the inner", overInner, outer, outer, inner},
      {"inner focused, pressed on the holder", overHolder, inner, inner, outer},
      {"nothing focused, pressed on the inner", overInner, nullptr, inner, inner},
      {"nothing focused, pressed outside", overNone, nullptr, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    PressAt(c.mPress);
    // The press may itself have given a view the focus; it is dropped so that only the row decides
    // who has it.
    if (mpFrame->FocusedView()) ReleaseKeyboardFocus(mpFrame->FocusedView());
    if (c.mFocused) GrabKeyboardFocus(c.mFocused);
    EXPECT_EQ(FocusedDeviceChainView(), c.mByKey);
    // Starts as the outer view, so in the three rows that expect the inner one or none, an entry
    // that did not run would fail the check.
    TFilterDeviceChainView* byMenu = outer;
    const TPtr<TMenuEntry> entry(new TMenuEntry([&] { byMenu = FocusedDeviceChainView(); }));
    entry->Invoke();
    EXPECT_EQ(byMenu, c.mByMenu);
  }
  // with no target a key changes nothing
  Plain().SelectDevice(Plain().Device(1));
  // The last row left no focus and a press outside every chain. The selected device must stay,
  // because a selection alone does not make its chain the target.
  EXPECT_EQ(Press(TKeyboardKey(kKeyCodeDelete, 0)), "");
  EXPECT_EQ(Plain().DeviceCount(), 2);
  // an entry holding the handler runs it on the chain under the press
  PressAt(overInner);
  Fixed().SelectDevice(Fixed().Device(1));
  const TPtr<TMenuEntry> remove =
      TMenuEntry::ConstructWithThirdHandler(DspChainKeyHandler(kDeleteDevice));
  // The handler is the same one the Delete key has; called from a menu entry it acts on the
  // pressed inner chain and removes its delay, leaving the mixer.
  EXPECT_EQ(Gesture(Document(), [&] { remove->Invoke(); }), "Remove Device");
  EXPECT_EQ(Fixed().DeviceCount(), 1);
  EXPECT_EQ(Plain().DeviceCount(), 2);
}

// Menu entries look up their keys in the window's own bindings, not in the fixture's table, so the
// window is given a table here. The entries are built anew for each text, and so they show a
// changed key at once.
TEST_F(DspChainKeysTest, TheChainsMenuShowsTheBoundKeysAndFollowsARebinding) {
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
  mpWindow->ResetKeyBindings();
  // The creator is a global setting and needed only for the reset above, so it is cleared straight
  // away; the window keeps the table it has made.
  SetWindowKeyBindingsCreator(nullptr);
  auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  RegisterDspChainKeyBindings(*bindings);
  AddDevices(Plain(), 2);
  mpView = Show(Plain());
  // captions with key code/modifiers, the chain's sub-menu after a "|"
  const auto shown = [&] {
    std::string text;
    for (const TPtr<TMenuEntry>& entry : mpView->Content()->ContextMenuEntries(false)) {
      const auto line = [&](const TMenuEntry& item) {
        const TKeyboardKey key = item.ShortcutKey();
        text += Utf8(item.mCaption) + " " + std::to_string(key.KeyCode()) + "/" +
                std::to_string(key.Modifiers()) + ", ";
      };
      line(*entry);
      if (entry->HasChildren()) {
        text += "| ";
        for (const TPtr<TMenuEntry>& child : entry->Children()) line(*child);
        text += "| ";
      }
    }
    return text;
  };
  // X 34, C 13, V 32, I 19; Shift 1, Alt 4, Control 2; Up 93, Down 94
  EXPECT_EQ(shown(),
            "Paste 32/2, Device Chain -1/0, | Cut 34/5, Copy 13/5, Paste 32/5, Append 19/5, "
            "Delete -1/0, Load... -1/0, Save As... -1/0, | Minimize All 94/2, Maximize All 93/2, ");
  bindings->CategoryByName(TString(u"DSP Chain"))
      ->FindBinding(TString(u"Edit"), TString(u"Delete Device Chain"))
      ->SetKey(TKeyboardKey(kKeyCodeInsert, kKeyModifierShift));
  // Searches for the one changed entry: Insert with Shift now stands where -1/0 was.
  EXPECT_NE(shown().find("Delete 101/1"), std::string::npos);
  // a device's own entries: Delete 102, Back 103, Return 104, R 28
  std::string device;
  for (const TPtr<TMenuEntry>& entry :
       mpView->Content()->DeviceViews()[0]->ContextMenuEntries(TMenuEntry::TEntries())) {
    const TKeyboardKey key = entry->ShortcutKey();
    device += Utf8(entry->mCaption) + " " + std::to_string(key.KeyCode()) + "/" +
              std::to_string(key.Modifiers()) + ", ";
  }
  // Delete shows 102, the main key, and not the second key Back 103. Init Settings has 3 as its
  // modifiers, Shift 1 + Control 2.
  EXPECT_EQ(device,
            "Cut 34/2, Copy 13/2, Paste 32/2, Delete 102/0, Rename 28/2, Bypass/Activate 104/0, "
            "Copy Settings 13/2, Paste Settings 32/3, Init Settings 102/3, Minimize All 94/2, "
            "Maximize All 93/2, ");
}

TEST_F(DspChainKeysTest, ChainAndDeviceKeysReachTheirCommands) {
  AddDevices(Plain(), 3);
  mpView = Show(Plain());
  GrabKeyboardFocus(mpView.Get());
  const std::vector<std::string> before = DeviceNames(Plain());
  // Maximised to begin with, so that the last case can pass only if the key has minimised every
  // device.
  for (int i = 0; i < Plain().DeviceCount(); ++i) {
    Plain().Device(i)->IsMaximizedObservable().SetValue(true);
  }
  constexpr int32_t kShiftAlt = kKeyModifierShift | kKeyModifierAlt;
  constexpr int32_t kAltControl = kKeyModifierAlt | kKeyModifierControl;
  const auto letter = &KeyBindingsTest::LetterKeyCode;
  // An empty step name means here that the step is not checked; the condition alone decides the
  // case.
  struct TCase {
    const char* mWhat;
    TKeyboardKey mKey;
    std::string mStep;
    std::function<bool()> mDone;
  };
  // The conditions capture this variable by reference, so the new value set in each pass is the
  // one they look at.
  TFilterDevice* second = Plain().Device(1);
  // The order counts for the clipboard: copying and cutting fill it, and the append then adds
  // three devices to the three in the chain, which makes 6.
  const TCase cases[] = {
      {"copy chain", TKeyboardKey(letter(u'C'), kShiftAlt), "",
       [&] { return Plain().CanPasteDeviceChain(); }},
      {"cut chain", TKeyboardKey(letter(u'X'), kShiftAlt), "Remove All Devices",
       [&] { return Plain().DeviceCount() == 0; }},
      {"append chain", TKeyboardKey(letter(u'I'), kShiftAlt), "",
       [&] { return Plain().DeviceCount() == 6; }},
      {"move right", TKeyboardKey(kKeyCodeRight, kAltControl), "Swap Devices",
       [&] { return Plain().IndexOfDevice(second) == 2; }},
      {"bypass", TKeyboardKey(kKeyCodeReturn, 0), "",
       [&] { return !second->IsActive(); }},
      {"minimize all", TKeyboardKey(kKeyCodeDown, kKeyModifierControl), "",
       [&] {
         for (int i = 0; i < Plain().DeviceCount(); ++i) {
           if (Plain().Device(i)->IsMaximizedObservable().Value()) return false;
         }
         return true;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    // undoing a removal brings back new device objects
    second = Plain().Device(1);
    Plain().SelectDevice(second);
    Document().ClearUndoHistory();
    const std::string step = Press(c.mKey);
    if (!c.mStep.empty()) EXPECT_EQ(step, c.mStep);
    EXPECT_TRUE(c.mDone());
    // Not every command makes an undo step. Where one does, it is taken back so that the next case
    // starts with the same three devices.
    if (Document().CanUndo()) {
      Document().Undo();
      EXPECT_EQ(DeviceNames(Plain()), before);
    }
  }
}

// A device with an editor of its own, open or closed.
class TEditorTestDevice : public TDelayTestDevice {
 public:
  bool HasEditor() const override { return true; }
  bool IsEditorOpen() const override { return mOpen; }
  // Only records the wanted state, so the tests can follow the editor without opening a window.
  void ShowEditor(bool show) override { mOpen = show; }
  bool mOpen = false;
};

// A chain that can combine its devices, counting the combines.
class TCombiningTestChain : public TTestChain {
 public:
  // Saying yes here lets the command through; the chain can then count the calls below.
  bool CanCombineIntoKovvel() const override { return true; }
  // Counts and leaves the devices alone, so the test sees that the key has reached the right chain
  // and run just once.
  void CombineIntoKovvel() override { ++mCombined; }
  int mCombined = 0;
};

// The remaining default keys: Shift + Alt + V pastes the copied chain,
// Control + C copies a device that Control + V pastes, Control + R renames
// and Control + Return opens the device's editor; Shift + Alt + D
// combines the devices.
TEST_F(DspChainKeysTest, PasteCopyRenameAndEditorKeysReachTheirCommands) {
  AddDevices(Plain(), 3);
  mpView = Show(Plain());
  GrabKeyboardFocus(mpView.Get());
  constexpr int32_t kShiftAlt = kKeyModifierShift | kKeyModifierAlt;
  const auto letter = &KeyBindingsTest::LetterKeyCode;
  const std::vector<std::string> before = DeviceNames(Plain());
  // Copied while all three devices are there. The delete that follows changes only the chain, so
  // the paste has to bring back all three names.
  Press(TKeyboardKey(letter(u'C'), kShiftAlt));
  Plain().SelectDevice(Plain().Device(1));
  Press(TKeyboardKey(kKeyCodeDelete, 0));
  ASSERT_EQ(Plain().DeviceCount(), 2);
  Document().ClearUndoHistory();
  // The step's name is left open; it only matters that the paste made one.
  EXPECT_NE(Press(TKeyboardKey(letter(u'V'), kShiftAlt)), "");
  EXPECT_EQ(DeviceNames(Plain()), before);

  Plain().SelectDevice(Plain().Device(0));
  Document().ClearUndoHistory();
  EXPECT_EQ(Press(TKeyboardKey(letter(u'C'), kKeyModifierControl)), "");
  EXPECT_TRUE(Plain().CanPasteDevice());
  EXPECT_EQ(Press(TKeyboardKey(letter(u'V'), kKeyModifierControl)), "Paste New Device");
  // The pasted chain of three plus the pasted device.
  EXPECT_EQ(Plain().DeviceCount(), 4);

  // minimised, the name is asked for
  Plain().Device(2)->IsMaximizedObservable().SetValue(false);
  Plain().SelectDevice(Plain().Device(2));
  mpView->SetNamePrompt([](const TString&, const TString&) { return TString(u"Echo"); });
  Press(TKeyboardKey(letter(u'R'), kKeyModifierControl));
  EXPECT_EQ(Utf8(Plain().Device(2)->CustomName()), "Echo");

  auto* withEditor = new TEditorTestDevice();
  Plain().AppendDevice(withEditor);
  Plain().SelectDevice(withEditor);
  Press(TKeyboardKey(kKeyCodeReturn, kKeyModifierControl));
  EXPECT_TRUE(withEditor->IsEditorOpen());
  Press(TKeyboardKey(kKeyCodeReturn, kKeyModifierControl));
  // The same key closes an editor that is open, so the command works as a switch.
  EXPECT_FALSE(withEditor->IsEditorOpen());

  // Shift + Alt + D combines the focused chain's devices
  const TPtr<TCombiningTestChain> combining(new TCombiningTestChain());
  const TPtr<TFilterDeviceChainView> combiningView = Show(*combining);
  // The second view stands on the same spot as the first one. The keys follow the focus and not
  // the position, so moving the focus is what makes the new chain the target.
  GrabKeyboardFocus(combiningView.Get());
  Press(TKeyboardKey(letter(u'D'), kShiftAlt));
  EXPECT_EQ(combining->mCombined, 1);
}

}  // namespace

}  // namespace velmora
