/*
 * Drives a fake plug-in editor through opening, closing, saving and screen changes, then checks
 * the generic editor, the text form of a window position, the clamping to monitors and the window
 * title. The fixture creates the application event queue and installs the GUI services before it
 * makes the editor, and takes them down afterwards, because both are shared by the whole process.
 * Positions travel from an observable into the window on opening and back on closing or saving.
 * Notice counters and the fake's call list show which steps really happened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/application/ApplicationEvents.h"
#include "hosting/api/PluginLabels.h"
#include "hosting/editors/AudioPluginEditor.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "hosting/support/FakeAudioPlugin.h"
#include "hosting/support/FakeAudioPluginEditor.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::LoadedPlugin;
using VelmoraTest::PlainPluginSetup;
using VelmoraTest::Text;
using VelmoraTest::TFakeAudioPlugin;
using VelmoraTest::TFakeEditor;
using VelmoraTest::TFakePluginHost;
using VelmoraTest::Utf8;

// Counts the before and after notices of an observable.
class TNoticeCount : public TGuiObject {
 public:
  explicit TNoticeCount(TObservable& observable) {
    observable.AddObserver(this, &TNoticeCount::Heard);
  }
  void Heard(TObservable*, TNotificationKind kind) {
    mBefore += kind == kNotifyBeforeChange;
    mAfter += kind == kNotifyAfterChange;
  }
  int mBefore = 0;
  int mAfter = 0;
};

// Two monitors side by side: 1920 x 1080 at the origin, 1280 x 1024 right
// of it; the desktop's work area covers the first.
X11::TScreenRect TwoMonitorsWorkAreaAt(int x, int /*y*/) {
  // Only x picks the monitor, and points outside both still get the nearer one: -5000 yields the
  // first, 5000 the second.
  return x < 1920 ? X11::TScreenRect{0, 0, 1920, 1080} : X11::TScreenRect{1920, 0, 1280, 1024};
}
X11::TScreenRect FirstMonitor() { return {0, 0, 1920, 1080}; }

class AudioPluginEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplicationEventQueue::CreateInstance(false);
    TPluginEditorGuiServices services;
    services.mpMonitorWorkAreaAt = &TwoMonitorsWorkAreaAt;
    services.mpDesktopWorkArea = &FirstMonitor;
    SetPluginEditorGuiServices(services);
    mpPlugin = LoadedPlugin(PlainPluginSetup(1, 0));
    mpEditor = new TFakeEditor(mpPlugin.Get());
  }
  // Undoes SetUp backwards: the editor goes before its plug-in, and both go while the queue still
  // exists. Empty services are put back so that the two monitors don't carry over into tests
  // without this fixture.
  void TearDown() override {
    mpEditor = nullptr;
    mpPlugin = nullptr;
    SetPluginEditorGuiServices({});
    TApplicationEventQueue::DestroyInstance();
  }
  void Send(TApplicationEvent* event) { TApplicationEventQueue::Instance()->SendEvent(event); }

  TFakePluginHost mHost;
  TPtr<TFakeAudioPlugin> mpPlugin;
  TPtr<TFakeEditor> mpEditor;
  // Stands for the stored position. The editor keeps its address while open, so it must outlive
  // the open state or be destroyed as in ThePositionGoesWithItsDocument.
  TPluginWindowPositionObservable mPosition;
};

TEST_F(AudioPluginEditorTest, OpensOnceAndWritesThePositionBackWhenClosed) {
  TNoticeCount notices(mpEditor->OpenedOrClosedObservable());
  int parent = 0;
  mpEditor->OpenEditor(mPosition, &parent);
  EXPECT_TRUE(mpEditor->IsOpen());
  EXPECT_EQ(&parent, mpEditor->mParent);
  EXPECT_EQ(&mPosition, mpEditor->PositionObservable());
  EXPECT_EQ(mpPlugin.Get(), mpEditor->Plugin());
  EXPECT_EQ(1, notices.mBefore);
  EXPECT_EQ(1, notices.mAfter);

  // Opening an open editor changes and notifies nothing.
  mpEditor->OpenEditor(mPosition, nullptr);
  // The fake logs its window calls, so a single entry proves that the second OpenEditor never
  // reached the window; the null parent didn't replace the first one either.
  EXPECT_EQ(std::vector<std::string>{"open"}, mpEditor->mCalls);
  EXPECT_EQ(&parent, mpEditor->mParent);
  EXPECT_EQ(1, notices.mAfter);

  mpEditor->mWindow = {640, 480};
  mpEditor->CloseEditor();
  EXPECT_FALSE(mpEditor->IsOpen());
  EXPECT_EQ((TPluginWindowPosition{640, 480}), mPosition.Value());
  EXPECT_EQ(nullptr, mpEditor->PositionObservable());
  EXPECT_EQ((std::vector<std::string>{"open", "close"}), mpEditor->mCalls);
  EXPECT_EQ(2, notices.mBefore);
  EXPECT_EQ(2, notices.mAfter);

  // Closing a closed editor does nothing; reopening starts where it was.
  mpEditor->CloseEditor();
  EXPECT_EQ(2, notices.mAfter);
  // Blanks the fake's own place, so that 640, 480 can come only from the observable.
  mpEditor->mWindow = {};
  mpEditor->OpenEditor(mPosition, nullptr);
  EXPECT_EQ((TPluginWindowPosition{640, 480}), mpEditor->WindowPosition());
}

TEST_F(AudioPluginEditorTest, AWindowThatFailsToOpenLeavesTheEditorClosedButNotified) {
  TNoticeCount notices(mpEditor->OpenedOrClosedObservable());
  // Makes the fake's window refuse to open. The change is still announced once, but CloseEditor
  // then finds nothing open, logs no close and leaves the stored position untouched.
  mpEditor->mOpens = false;
  mpEditor->OpenEditor(mPosition, nullptr);
  EXPECT_FALSE(mpEditor->IsOpen());
  EXPECT_EQ(1, notices.mAfter);
  mpEditor->CloseEditor();
  EXPECT_EQ((std::vector<std::string>{"open"}), mpEditor->mCalls);
  EXPECT_EQ(TPluginWindowPosition{}, mPosition.Value());
}

TEST_F(AudioPluginEditorTest, AStoredPositionOffTheMonitorsComesOnScreenBeforeTheWindowOpens) {
  // x 5000 lies beyond 1920, so the second monitor counts; y -300 is above its top edge and
  // becomes 0. The observable is corrected as well as the window.
  mPosition.SetValue({5000, -300});
  mpEditor->OpenEditor(mPosition, nullptr);
  // The second monitor is the nearest: 1920 + 1280 - 20.
  EXPECT_EQ((TPluginWindowPosition{3180, 0}), mPosition.Value());
  EXPECT_EQ((TPluginWindowPosition{3180, 0}), mpEditor->WindowPosition());
}

TEST_F(AudioPluginEditorTest, SavingStoresTheCurrentPositionWhileOpen) {
  Send(new TAppPrepareSavingDocumentEvent());
  EXPECT_EQ(TPluginWindowPosition{}, mPosition.Value());
  mpEditor->OpenEditor(mPosition, nullptr);
  mpEditor->mWindow = {70, 80};
  Send(new TAppPrepareSavingDocumentEvent());
  EXPECT_EQ((TPluginWindowPosition{70, 80}), mPosition.Value());
  EXPECT_TRUE(mpEditor->IsOpen());
}

TEST_F(AudioPluginEditorTest, ReleasingTheDocumentOrSwitchingTheWindowedModeCloses) {
  using TMaker = TApplicationEvent* (*)();
  const TMaker makers[] = {
      []() -> TApplicationEvent* { return new TAppReleasesDocumentEvent(); },
      []() -> TApplicationEvent* { return new TBeforeSwitchingWindowedModeEvent(); }};
  for (TMaker make : makers) {
    mpEditor->OpenEditor(mPosition, nullptr);
    ASSERT_TRUE(mpEditor->IsOpen());
    mpEditor->mWindow = {11, 22};
    Send(make());
    EXPECT_FALSE(mpEditor->IsOpen());
    EXPECT_EQ((TPluginWindowPosition{11, 22}), mPosition.Value());
  }
  // Other events leave the editor alone.
  mpEditor->OpenEditor(mPosition, nullptr);
  Send(new TGuiIdleEvent());
  Send(new TAppActivatedEvent());
  EXPECT_TRUE(mpEditor->IsOpen());
}

TEST_F(AudioPluginEditorTest,
       AResolutionChangeMovesAWindowOutsideTheWorkAreaIntoTheNearestMonitor) {
  mpEditor->OpenEditor(mPosition, nullptr);
  mpEditor->mWindow = {100, 100};
  Send(new TScreenResolutionChangedEvent());
  EXPECT_EQ(std::vector<std::string>({"open"}), mpEditor->mCalls);

  // x 1000 selects the first monitor, whose largest allowed y is 1080 - 20 = 1060; x stays. In the
  // next step 4000 selects the second one and is cut to 1920 + 1280 - 20 = 3180, while y 30 stays.
  mpEditor->mWindow = {1000, 1500};
  Send(new TScreenResolutionChangedEvent());
  EXPECT_EQ((TPluginWindowPosition{1000, 1060}), mpEditor->WindowPosition());
  mpEditor->mWindow = {4000, 30};
  Send(new TScreenResolutionChangedEvent());
  EXPECT_EQ((TPluginWindowPosition{3180, 30}), mpEditor->WindowPosition());
  // The stored position learns of it only when the editor closes.
  EXPECT_EQ(TPluginWindowPosition{}, mPosition.Value());

  mpEditor->CloseEditor();
  // A closed editor ignores the resolution change, so even this far-off place isn't corrected.
  mpEditor->mWindow = {-5000, -5000};
  Send(new TScreenResolutionChangedEvent());
  EXPECT_EQ((TPluginWindowPosition{-5000, -5000}), mpEditor->WindowPosition());
}

TEST_F(AudioPluginEditorTest, ThePositionGoesWithItsDocument) {
  // On the heap so that it can be deleted while the editor is open. The editor must drop its
  // pointer at that moment, since the save event and CloseEditor below would otherwise write to
  // freed memory.
  auto* pPosition = new TPluginWindowPositionObservable();
  mpEditor->OpenEditor(*pPosition, nullptr);
  delete pPosition;
  EXPECT_EQ(nullptr, mpEditor->PositionObservable());
  Send(new TAppPrepareSavingDocumentEvent());
  mpEditor->CloseEditor();
  EXPECT_FALSE(mpEditor->IsOpen());
}

// The generic editor's window as the GUI makes it: at its place, telling
// what was done to it.
class TTestGenericWindow : public TGenericEditorWindow {
 public:
  void CloseEditorWindow() override { ++mCloses; }
  TPluginEditorSize EditorSize() const override { return {200, 100}; }
  TPluginWindowPosition EditorPosition() const override { return mPlace; }
  void SetEditorPosition(const TPluginWindowPosition& position) override { mPlace = position; }

  TPluginWindowPosition mPlace;
  int mCloses = 0;
  void* mParent = nullptr;
};

// One static window serves all openings, so the editor may close it but must never delete it.
TTestGenericWindow gGenericWindow;

TGenericEditorWindow* OpenTestGenericWindow(TGenericAudioPluginEditor& editor, void* parent) {
  // Starting afresh puts mCloses back to 0; close counts in the test therefore cover only the time
  // since the latest opening.
  gGenericWindow = TTestGenericWindow();
  gGenericWindow.mParent = parent;
  // Needs the editor to have set its position observable before it calls this function.
  gGenericWindow.mPlace = editor.PositionObservable()->Value();
  return &gGenericWindow;
}

TEST_F(AudioPluginEditorTest, TheGenericEditorOpensTheGuisWindowAndHearsItClose) {
  TPluginEditorGuiServices services = PluginEditorGuiServices();
  services.mpOpenGenericEditorWindow = &OpenTestGenericWindow;
  SetPluginEditorGuiServices(services);
  TPtr<TGenericAudioPluginEditor> pGeneric(new TGenericAudioPluginEditor(mpPlugin.Get()));
  TNoticeCount notices(pGeneric->OpenedOrClosedObservable());
  mPosition.SetValue({30, 40});
  int parent = 0;
  pGeneric->OpenEditor(mPosition, &parent);
  ASSERT_TRUE(pGeneric->IsOpen());
  EXPECT_EQ(pGeneric->Window(), &gGenericWindow);
  EXPECT_EQ(gGenericWindow.mParent, &parent);
  EXPECT_EQ((TPluginWindowPosition{30, 40}), pGeneric->WindowPosition());
  EXPECT_EQ((TPluginEditorSize{200, 100}), pGeneric->WindowSize());
  pGeneric->SetWindowPosition({50, 60});
  // Closed by the editor: the place is stored, the window closed once.
  pGeneric->CloseEditor();
  EXPECT_EQ((TPluginWindowPosition{50, 60}), mPosition.Value());
  EXPECT_EQ(1, gGenericWindow.mCloses);
  EXPECT_EQ(nullptr, pGeneric->Window());
  EXPECT_EQ(2, notices.mAfter);
  // Closed by the user: the editor is closed and says so, once.
  pGeneric->OpenEditor(mPosition, nullptr);
  // Here the window reports its own end, so the editor must not call CloseEditorWindow on it:
  // mCloses stays at the 0 of this opening. A repeated report finds the editor closed and notifies
  // nobody.
  pGeneric->OnWindowClosed();
  EXPECT_FALSE(pGeneric->IsOpen());
  EXPECT_EQ(nullptr, pGeneric->Window());
  EXPECT_EQ(0, gGenericWindow.mCloses);
  EXPECT_EQ(4, notices.mAfter);
  pGeneric->OnWindowClosed();
  EXPECT_EQ(4, notices.mAfter);
  // An editor that goes closes its window.
  pGeneric->OpenEditor(mPosition, nullptr);
  pGeneric = nullptr;
  EXPECT_EQ(1, gGenericWindow.mCloses);
}

TEST_F(AudioPluginEditorTest, TheGenericEditorWithoutTheGuiShowsNothing) {
  // The fixture's services have no function to open a generic window, so opening ends like a
  // refused window: still closed, yet notified once.
  TPtr<TAudioPluginEditor> pGeneric(new TGenericAudioPluginEditor(mpPlugin.Get()));
  TNoticeCount notices(pGeneric->OpenedOrClosedObservable());
  pGeneric->OpenEditor(mPosition, nullptr);
  EXPECT_FALSE(pGeneric->IsOpen());
  EXPECT_EQ(nullptr, pGeneric->WindowHandle());
  EXPECT_EQ(1, notices.mAfter);
}

TEST(PluginWindowPosition, ReadsTwoCommaSeparatedIntegersOnly) {
  struct TRow {
    const char* mText;
    TPluginWindowPosition mExpected;
  };
  // Each row starts from 7, 8, so that pair as the result means the text was refused. A third
  // number spoils the whole text: 1,2,3 does not become 1,2.
  const TRow rows[] = {{"12,34", {12, 34}}, {"-3,-4", {-3, -4}}, {"1,2,3", {7, 8}}, {"5", {7, 8}},
                       {"", {7, 8}},        {"a,b", {7, 8}},     {",", {7, 8}}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mText);
    TPluginWindowPositionObservable position(TPluginWindowPosition{7, 8});
    TNoticeCount notices(position);
    position.FromString(Text(row.mText));
    EXPECT_EQ(row.mExpected, position.Value());
    EXPECT_EQ(row.mExpected == (TPluginWindowPosition{7, 8}) ? 0 : 1, notices.mAfter);
  }
  TPluginWindowPositionObservable position(TPluginWindowPosition{12, 34});
  EXPECT_EQ("12,34", Utf8(position.ToString()));
  TNoticeCount notices(position);
  position.SetValue({12, 34});
  EXPECT_EQ(0, notices.mAfter);
  position.SetValue({12, 35});
  EXPECT_EQ(1, notices.mAfter);
}

TEST(ClampEditorWindowPosition, KeepsAtLeastACornerOnTheNearestMonitor) {
  TPluginEditorGuiServices services;
  services.mpMonitorWorkAreaAt = &TwoMonitorsWorkAreaAt;
  SetPluginEditorGuiServices(services);
  struct TRow {
    TPluginWindowPosition mStored;
    TPluginWindowPosition mExpected;
  };
  // The pair -1, -1 passes unchanged, though -50 is pulled to 0. The upper limits are the
  // monitor's far edges less 20: 1910 becomes 1920 - 20 = 1900 although a second monitor follows,
  // since x below 1920 still belongs to the first. On the second, y 1100 becomes 1024 - 20 = 1004.
  const TRow rows[] = {{{-1, -1}, {-1, -1}},     {{5000, 10}, {3180, 10}},
                       {{1900, 10}, {1900, 10}}, {{1910, 10}, {1900, 10}},
                       {{-50, 2000}, {0, 1060}}, {{2000, 1100}, {2000, 1004}}};
  for (const TRow& row : rows) {
    TPluginWindowPositionObservable position(row.mStored);
    ClampEditorWindowPosition(&position);
    EXPECT_EQ(row.mExpected, position.Value()) << row.mStored.mX << "," << row.mStored.mY;
  }
  // One 1920 x 1080 work area at the origin.
  services.mpMonitorWorkAreaAt = [](int, int) { return X11::TScreenRect{0, 0, 1920, 1080}; };
  SetPluginEditorGuiServices(services);
  TPluginWindowPositionObservable position(TPluginWindowPosition{5000, 10});
  ClampEditorWindowPosition(&position);
  EXPECT_EQ((TPluginWindowPosition{1900, 10}), position.Value());
  ClampEditorWindowPosition(nullptr);
  // Without a screen nothing is known to keep it on.
  services.mpMonitorWorkAreaAt = [](int, int) { return X11::TScreenRect{}; };
  SetPluginEditorGuiServices(services);
  position.SetValue({-7000, 10});
  ClampEditorWindowPosition(&position);
  EXPECT_EQ((TPluginWindowPosition{-7000, 10}), position.Value());
  // No fixture cleans up after this test, so it resets the shared services itself.
  SetPluginEditorGuiServices({});
}

// A host whose cache knows some plug-ins and whose architecture host runs
// some files bridged.
class TBridgingHost : public TFakePluginHost {
 public:
  // Both conditions must hold, so /a.so needs no bridge of this host even when its plug-in is
  // marked bridged.
  bool NeedsBridge(int architecture, const TString& path) override {
    return architecture == kPluginArchitectureVst && Utf8(path) == "/old/32bit.so";
  }
};

class TBridgedFake : public TFakeAudioPlugin {
 public:
  using TFakeAudioPlugin::TFakeAudioPlugin;
  void MarkBridged() { SetBridged(); }
};

TEST(EditorWindowTitle, TakesTheCachedDisplayNameAndMarksBridgedPlugins) {
  // EditorWindowTitle is given no host, yet its results depend on this one; keep it alive until
  // the loop is done.
  TBridgingHost host;
  TAudioPluginCacheEntry cached;
  cached.mOptions.mDisplayName = Text("Cached Comp");
  // Keys join the kind of plug-in and its name with a bar, which is how an effect and an
  // instrument named alike stay apart.
  host.mCache["Audio/Effects/VST|Comp"] = cached;
  cached.mOptions.mDisplayName = Text("Cached Synth");
  host.mCache["Audio/Generators/VST|Synth"] = cached;

  struct TRow {
    const char* mName;
    bool mIsSynth;
    bool mBridged;
    const char* mPath;
    std::string mExpected;
  };
  // Taking the suffixes from the function keeps the test independent of their wording. A bridged
  // plug-in at /a.so, for which NeedsBridge says no, gets the first; one at /old/32bit.so, for
  // which it says yes, gets the second.
  const std::string to64 = " " + Utf8(BridgedPluginNameSuffix(true));
  const std::string to32 = " " + Utf8(BridgedPluginNameSuffix(false));
  const TRow rows[] = {
      {"Comp", false, false, "/a.so", "Cached Comp"},
      {"Synth", true, false, "/a.so", "Cached Synth"},
      // The cache keeps instruments and effects apart.
      {"Comp", true, false, "/a.so", "Comp"},
      {"Other", false, false, "/a.so", "Other"},
      {"Comp", false, true, "/a.so", "Cached Comp" + to64},
      {"Other", false, true, "/old/32bit.so", "Other" + to32},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mExpected);
    VelmoraTest::TFakePluginSetup setup = PlainPluginSetup(1, 0);
    setup.mName = row.mName;
    setup.mIsSynth = row.mIsSynth;
    TPtr<TBridgedFake> pPlugin(new TBridgedFake(setup));
    ASSERT_TRUE(pPlugin->Load(Text(row.mPath), TString(), nullptr, 1, 44100, 512));
    if (row.mBridged) {
      pPlugin->MarkBridged();
    }
    EXPECT_EQ(row.mExpected, Utf8(EditorWindowTitle(*pPlugin)));
  }
}

}  // namespace

}  // namespace velmora
