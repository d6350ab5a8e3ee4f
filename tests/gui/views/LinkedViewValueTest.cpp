/*
 * Exercises links that cache a value living elsewhere: a poll calls the source's getter and tells
 * observers when the answer differs from the cache, while a write goes through the setter and then
 * caches what the getter returns. Sources count or log their accessor calls, and a listener
 * collects the notification kinds until Take empties it, so a check sees just what happened since
 * the previous one. The tree tests add a window with nested views to establish when a paint polls,
 * and in which order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "document/observables/Observable.h"
#include "foundation/system/Colour.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/LinkedViewValueTestSupport.h"
#include "gui/views/ViewTestSupport.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using LinkedValuesTest::kNothing;
using LinkedValuesTest::kOneChange;
using LinkedValuesTest::MakeLink;
using LinkedValuesTest::TLinkListener;
using LinkedValuesTest::TLinkSource;
using ViewsTest::TLog;
using ViewsTest::TProbeView;
using ViewsTest::TTestMainFrame;
using ViewsTest::TViewsRig;

class LinkedViewValueTest : public testing::Test {
 protected:
  LinkedViewValueTest() { mpView = mRig.Add(nullptr, "view", TRect{0, 0, 10, 10}); }

  TViewsRig mRig;
  TPtr<TProbeView> mpView;
  // Declared last and so destroyed first: its destructor detaches it while the rig and the view
  // are still there.
  TLinkListener mListener;
};

// One value type's case: a start value and the value it changes to.
template <typename T>
void ExpectPollingAndWriting(TView* view, const T& start, const T& changed) {
  TLinkSource<T> source;
  source.mValue = start;
  TLinkedViewValue<T>* link = MakeLink(view, source);
  // Constructing the link reads the source once to fill the cache.
  EXPECT_EQ(source.mReads, 1);
  // Compared with the links' own helper and not with ==, because one run passes a NaN, which is
  // unequal to itself.
  EXPECT_TRUE(IsSameLinkedValue(link->Value(), start));
  TLinkListener listener;
  listener.Listen(*link);

  // Unchanged: one getter call, no notification.
  link->OnSourceChanged();
  EXPECT_EQ(source.mReads, 2);
  EXPECT_EQ(listener.Take(), kNothing);

  // Changed elsewhere: one pair, the new value cached.
  source.mValue = changed;
  link->OnSourceChanged();
  EXPECT_EQ(listener.Take(), kOneChange);
  EXPECT_TRUE(IsSameLinkedValue(link->Value(), changed));

  // Writing the cached value: no setter, nobody told; forcing it: both.
  link->SetValue(changed);
  EXPECT_EQ(source.mWrites, 0);
  EXPECT_EQ(listener.Take(), kNothing);
  // ForceValue skips the comparison with the cache, so an equal value still reaches the setter and
  // the observers.
  link->ForceValue(changed);
  EXPECT_EQ(source.mWrites, 1);
  EXPECT_EQ(listener.Take(), kOneChange);

  // A new value goes through the setter and is read back.
  link->SetValue(start);
  EXPECT_EQ(source.mWrites, 2);
  EXPECT_TRUE(IsSameLinkedValue(source.mValue, start));
  EXPECT_TRUE(IsSameLinkedValue(link->Value(), start));
  EXPECT_EQ(listener.Take(), kOneChange);

  // A refusing source: the cache keeps the getter's answer, kind 3 still comes.
  source.mRefuses = true;
  link->SetValue(changed);
  // The source counts the call before it refuses, so the third write shows although its value did
  // not change.
  EXPECT_EQ(source.mWrites, 3);
  EXPECT_TRUE(IsSameLinkedValue(link->Value(), start));
  EXPECT_EQ(listener.Take(), kOneChange);

  // Never a document member: no text, none taken.
  EXPECT_TRUE(link->IsPlainText());
  EXPECT_FALSE(link->IsNestedXml());
  EXPECT_FALSE(link->IsObservableList());
  EXPECT_TRUE(link->ToString().IsEmpty());
  // For the int run the cache holds 3 here; a link that parsed text would now hold 1.
  link->FromString(u"1");
  EXPECT_TRUE(IsSameLinkedValue(link->Value(), start));
  // The link's functors point at the local source, so the link has to go before this function
  // returns, or the view's next poll would read a dead object.
  view->RemoveLinkedValue(link);
}

TEST_F(LinkedViewValueTest, EveryValueTypePollsWritesAndReadsBack) {
  ExpectPollingAndWriting<int>(mpView.Get(), 3, -7);
  ExpectPollingAndWriting<float>(mpView.Get(), 0.25f, 0.5f);
  ExpectPollingAndWriting<bool>(mpView.Get(), false, true);
  ExpectPollingAndWriting<TString>(mpView.Get(), TString(u"Kick"), TString(u"Snare"));
  ExpectPollingAndWriting<TColor>(mpView.Get(), TColor(1, 2, 3), TColor(1, 2, 4));
  // Values a widget cannot show are cached and told like others.
  ExpectPollingAndWriting<float>(mpView.Get(), 1.0f, std::numeric_limits<float>::quiet_NaN());
  // Text to empty is a change like any other; emptiness does not stand for a missing value.
  ExpectPollingAndWriting<TString>(mpView.Get(), TString(u"x"), TString());
}

// Whether a poll that goes from `a` to `b` counts as a change.
template <typename T>
bool PollSeesChange(TView* view, const T& a, const T& b) {
  TLinkSource<T> source;
  source.mValue = a;
  // Without a setter the link can follow the source but not write to it, which is all a poll
  // needs.
  auto* link = new TConstLinkedViewValue<T>(view, TLinkedGetter<T>(&source, &TLinkSource<T>::Get));
  TLinkListener listener;
  listener.Listen(*link);
  source.mValue = b;
  link->OnSourceChanged();
  // Just one complete "2", "3" pair counts as a change; silence, a half pair or two pairs give
  // false.
  const bool changed = listener.Take() == kOneChange;
  view->RemoveLinkedValue(link);
  return changed;
}

// Has no comparison of its own; the links compare pointers to it, so the address decides and the
// contents do not.
struct TModelObject {
  int mId = 0;
};

TEST_F(LinkedViewValueTest, ChangesAreFoundByTheValueTypesOwnComparison) {
  TView* view = mpView.Get();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Setting the lowest mantissa bit leaves the exponent bits alone, so the result is still a NaN
  // with another pattern, such as 0x7FC00001 from 0x7FC00000.
  const float otherNan = std::bit_cast<float>(std::bit_cast<uint32_t>(nan) | 1u);
  // The copy has the same contents as first but lives at another address, which a poll must report
  // as a change.
  TModelObject first, second, same = first;
  struct TCase {
    const char* mWhat;
    bool mChanges;
    bool mSeen;
  };
  // The polls run while the table is being built; the loop below just compares the stored answers,
  // which is why an entry carries its own description.
  const TCase cases[] = {
      {"0.0 to -0.0", true, PollSeesChange(view, 0.0f, -0.0f)},
      {"-0.0 to 0.0", true, PollSeesChange(view, -0.0f, 0.0f)},
      {"NaN keeping its bits", false, PollSeesChange(view, nan, nan)},
      {"NaN changing its bits", true, PollSeesChange(view, nan, otherNan)},
      {"equal floats", false, PollSeesChange(view, 1.5f, 1.5f)},
      {"strings of one text", false, PollSeesChange(view, TString(u"Pad"), TString(u"Pad"))},
      {"strings differing in case", true, PollSeesChange(view, TString(u"Pad"), TString(u"pad"))},
      {"empty to text", true, PollSeesChange(view, TString(), TString(u" "))},
      {"colour red", true, PollSeesChange(view, TColor(9, 9, 9), TColor(8, 9, 9))},
      {"colour blue", true, PollSeesChange(view, TColor(9, 9, 9), TColor(9, 9, 8))},
      {"equal colours", false, PollSeesChange(view, TColor(9, 9, 9), TColor(9, 9, 9))},
      {"int", true, PollSeesChange(view, 0, 1)},
      {"bool", true, PollSeesChange(view, true, false)},
      {"other object", true, PollSeesChange<const TModelObject*>(view, &first, &second)},
      {"same object", false, PollSeesChange<const TModelObject*>(view, &first, &first)},
      {"equal object elsewhere", true, PollSeesChange<const TModelObject*>(view, &first, &same)},
  };
  for (const TCase& entry : cases) {
    EXPECT_EQ(entry.mSeen, entry.mChanges) << entry.mWhat;
  }
}

TEST_F(LinkedViewValueTest, AReadOnlyLinkIgnoresWrites) {
  TModelObject object;
  TLinkSource<const TModelObject*> pointer;
  pointer.mValue = &object;
  TLinkSource<int> number;
  number.mValue = 4;
  auto* pointerLink = new TConstLinkedViewValue<const TModelObject*>(
      mpView.Get(),
      TLinkedGetter<const TModelObject*>(&pointer, &TLinkSource<const TModelObject*>::Get));
  auto* numberLink = new TConstLinkedViewValue<int>(
      mpView.Get(), TLinkedGetter<int>(&number, &TLinkSource<int>::Get));
  mListener.Listen(*pointerLink);
  mListener.Listen(*numberLink);

  pointerLink->SetValue(nullptr);
  pointerLink->ForceValue(nullptr);
  numberLink->SetValue(5);
  numberLink->ForceValue(5);
  // Widgets may know the link just as a TValue, so the write through the base reference has to be
  // ignored too.
  TValue<int>& asValue = *numberLink;
  asValue.SetValue(6);

  EXPECT_EQ(pointerLink->Value(), &object);
  EXPECT_EQ(numberLink->Value(), 4);
  // The one read is that of the constructor: an ignored write does not even ask the getter again.
  EXPECT_EQ(number.mReads, 1);
  EXPECT_EQ(mListener.Take(), kNothing);
}

// A getter of a plain function with its bound object, and a setter that
// clamps as a document operation would.
struct TClampedLevel {
  static float Level(TClampedLevel* self) { return self->mLevel; }
  static void SetLevel(TClampedLevel* self, const float& level) {
    // Limits the upper side alone: 3.0 is stored as 1.0, while a negative level would pass
    // unchanged.
    self->mLevel = level > 1.0f ? 1.0f : level;
  }
  float mLevel = 0.5f;
};

TEST_F(LinkedViewValueTest, TheSourceDecidesWhatIsKept) {
  TClampedLevel level;
  auto* link =
      new TLinkedViewValue<float>(mpView.Get(), TLinkedGetter<float>(&level, &TClampedLevel::Level),
                                  TLinkedSetter<float>(&level, &TClampedLevel::SetLevel));
  mListener.Listen(*link);
  // The cache must take the 1.0 read back and not the 3.0 written; otherwise the next poll would
  // find a difference nobody made.
  link->SetValue(3.0f);
  EXPECT_EQ(link->Value(), 1.0f);
  EXPECT_EQ(mListener.Take(), kOneChange);
  // Nothing changed elsewhere since: the next poll is silent.
  link->OnSourceChanged();
  EXPECT_EQ(mListener.Take(), kNothing);
}

TEST_F(LinkedViewValueTest, ALinkDiesWithItsViewAndWidgetsSeeANullPointer) {
  TLinkSource<int> source;
  TWeakPtr<TValue<int>> widgetLink;
  {
    TPtr<TProbeView> view = mRig.Add(nullptr, "gone", TRect{0, 0, 4, 4});
    widgetLink = MakeLink(view.Get(), source);
    TWeakPtr<TValue<int>> removed(MakeLink(view.Get(), source));
    // The weak pointer knows the value by its TValue side, so the cast crosses to the base class
    // that RemoveLinkedValue takes. The other link on the view must survive this.
    view->RemoveLinkedValue(dynamic_cast<TLinkedViewValueBase*>(removed.Get()));
    EXPECT_EQ(removed.Get(), nullptr);
    ASSERT_NE(widgetLink.Get(), nullptr);
    // Removing a link the view does not hold changes nothing.
    view->RemoveLinkedValue(nullptr);
    EXPECT_NE(widgetLink.Get(), nullptr);
  }
  // Leaving the block released the view, and with it the link it still held; a widget's weak
  // pointer then reads null instead of dangling.
  EXPECT_EQ(widgetLink.Get(), nullptr);
}

// A view that logs its refresh after the links, which log their polls.
class TRefreshProbe : public TProbeView {
 public:
  using TProbeView::TProbeView;
  // Goes into the same log as the source polls, which makes their relative order comparable.
  void Refresh() override { Note("refresh"); }
};

struct TLoggedSource {
  int Get() const {
    mLog->push_back(mName + " poll");
    return mValue;
  }
  TLog* mLog = nullptr;
  std::string mName;
  int mValue = 0;
};

class LinkedViewValueTreeTest : public testing::Test {
 protected:
  LinkedViewValueTreeTest() {
    mpWindow = mRig.Window(kFrameWindowKind);
    mpFrame = mRig.FrameIn(*mpWindow);
    mpPanel = mRig.Add<TRefreshProbe>(mpFrame.Get(), "panel", TRect{0, 0, 40, 40});
    mpFirst = mRig.Add<TRefreshProbe>(mpPanel.Get(), "first", TRect{0, 0, 10, 10});
    mpSecond = mRig.Add<TRefreshProbe>(mpPanel.Get(), "second", TRect{10, 0, 10, 10});
  }
  TConstLinkedViewValue<int>* Link(TView* view, TLoggedSource& source, const std::string& name) {
    // The log must be set before the link is made, since the link's constructor already calls Get,
    // which writes through mLog.
    source.mLog = &mRig.mViewLog;
    source.mName = name;
    return new TConstLinkedViewValue<int>(view, TLinkedGetter<int>(&source, &TLoggedSource::Get));
  }
  TLog PaintLog() {
    mRig.Draw(mpWindow.Get());
    TLog log;
    for (const std::string& line : mRig.TakeViewLog()) {
      // Drops the views' draw lines to leave polls and refreshes. A source name containing "draw"
      // would be filtered out as well.
      if (line.find("draw") == std::string::npos) log.push_back(line);
    }
    return log;
  }

  TViewsRig mRig;
  TPtr<TViewWindow> mpWindow;
  TPtr<TTestMainFrame> mpFrame;
  TPtr<TRefreshProbe> mpPanel;
  TPtr<TRefreshProbe> mpFirst;
  TPtr<TRefreshProbe> mpSecond;
  TLinkListener mListener;
};

TEST_F(LinkedViewValueTreeTest, APaintPollsLinksInOrderBeforeTheRefreshThenVisibleChildren) {
  TLoggedSource a, b, c, d;
  // Links are made in an order unlike the expected one: across views the tree decides, while
  // within the panel b comes before a because it was made first.
  Link(mpSecond.Get(), d, "d");
  Link(mpPanel.Get(), b, "b");
  Link(mpPanel.Get(), a, "a");
  Link(mpFirst.Get(), c, "c");
  // Drains the log of the polls made by the constructors, so that the next call shows one paint
  // alone.
  PaintLog();
  EXPECT_EQ(PaintLog(), (TLog{"b poll", "a poll", "panel refresh", "c poll", "first refresh",
                              "d poll", "second refresh"}));
  mpFirst->SetVisible(false);
  EXPECT_EQ(PaintLog(), (TLog{"b poll", "a poll", "panel refresh", "d poll", "second refresh"}));
}

TEST_F(LinkedViewValueTreeTest, AHiddenSubtreeCatchesUpInOnePairWhenShown) {
  TLoggedSource source;
  TConstLinkedViewValue<int>* link = Link(mpFirst.Get(), source, "link");
  mListener.Listen(*link);
  PaintLog();
  mpPanel->SetVisible(false);
  mRig.TakeViewLog();
  // Three values pass while the panel is hidden; the empty log proves that the getter was not
  // called for any of them.
  for (int value = 1; value <= 3; ++value) {
    source.mValue = value;
    EXPECT_EQ(PaintLog(), TLog{});
  }
  EXPECT_EQ(mListener.Take(), kNothing);
  EXPECT_EQ(link->Value(), 0);

  // Shown again: polled at once, before any paint.
  mpPanel->SetVisible(true);
  // The link goes from the cached 0 straight to 3, so observers get one pair and not three.
  EXPECT_EQ(mListener.Take(), kOneChange);
  EXPECT_EQ(link->Value(), 3);
  PaintLog();
  EXPECT_EQ(mListener.Take(), kNothing);
}

TEST_F(LinkedViewValueTreeTest, AChangeMadeElsewhereIsCaughtAtTheNextPaint) {
  TLinkSource<float> source;
  TLinkedViewValue<float>* link = MakeLink(mpSecond.Get(), source);
  mListener.Listen(*link);
  PaintLog();
  EXPECT_EQ(mListener.Take(), kNothing);
  source.mValue = 0.75f;
  // Assigning to the source tells nobody; the difference surfaces when the next paint polls.
  EXPECT_EQ(mListener.Take(), kNothing);
  PaintLog();
  EXPECT_EQ(mListener.Take(), kOneChange);
  EXPECT_EQ(link->Value(), 0.75f);
}

TEST_F(LinkedViewValueTest, CopyingFunctorsAndAnIdlePollAllocateNothing) {
  TLinkSource<float> level;
  TLinkSource<TColor> colour;
  TLinkedViewValue<float>* levelLink = MakeLink(mpView.Get(), level);
  TLinkedViewValue<TColor>* colourLink = MakeLink(mpView.Get(), colour);
  const TLinkedGetter<float> getter(&level, &TLinkSource<float>::Get);
  const TLinkedSetter<float> setter(&level, &TLinkSource<float>::Set);

  // Links and functors are built before this point, so their own allocations stay out of the
  // comparison.
  const uint64_t before = AllocationCounter::ThreadCount();
  TLinkedGetter<float> getterCopy = getter;
  TLinkedSetter<float> setterCopy = setter;
  // Writes the source's own value back, so the polls that follow still find nothing changed.
  setterCopy(getterCopy());
  for (int pass = 0; pass < 100; ++pass) mpView->RefreshRecursive();
  levelLink->OnSourceChanged();
  colourLink->OnSourceChanged();
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
  // One read by the constructor, one by getterCopy, 100 by the passes and one by the explicit
  // poll.
  EXPECT_EQ(level.mReads, 1 + 1 + 100 + 1);
}

TEST_F(LinkedViewValueTreeTest, APaintOverTenThousandUnchangedLinksNotifiesNobody) {
  // Sized once and not grown afterwards: the links keep the addresses of the elements, which a
  // reallocation would invalidate.
  std::vector<TLinkSource<int>> sources(10000);
  TLinkListener listener;
  for (size_t i = 0; i < sources.size(); ++i) {
    sources[i].mValue = int(i);
    TView* view = i % 2 ? mpFirst.Get() : mpSecond.Get();
    listener.Listen(*MakeLink(view, sources[i]));
  }
  PaintLog();
  const int reads = sources[0].mReads;
  PaintLog();
  EXPECT_EQ(listener.Take(), kNothing);
  // One more read for each source means that a paint polls a link once, however many links share
  // the view.
  for (const TLinkSource<int>& source : sources) ASSERT_EQ(source.mReads, reads + 1);
}

}  // namespace

}  // namespace velmora
