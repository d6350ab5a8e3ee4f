/*
 * Gives scroll bar tests a window, a main frame and three plain integers that stand behind a bar's
 * position, page and range. The bars reach the integers through links built from getters and
 * setters, so a test can change a number and look at the bar, or work the bar and look at the
 * number. The kind of link decides what a bar can write back: a two-way link carries a setter, a
 * constant one only a getter.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/BasicViewsTestSupport.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/ViewTestSupport.h"

namespace velmora {

namespace ScrollTest {

// The numbers a bar shows, kept by the test, counting every write.
struct TBarNumbers {
  int Position() const { return mPosition; }
  // Counts the write even when the value stays the same, so a repeated write can be told from
  // none.
  void SetPosition(int value) {
    ++mPositionWrites;
    mPosition = value;
  }
  int Page() const { return mPage; }
  void SetPage(int value) {
    ++mPageWrites;
    mPage = value;
  }
  int Range() const { return mRange; }
  void SetRange(int value) {
    ++mRangeWrites;
    mRange = value;
  }
  int Writes() const { return mPositionWrites + mPageWrites + mRangeWrites; }

  int mPosition = 0;
  int mPage = 10;
  int mRange = 100;
  int mPositionWrites = 0;
  int mPageWrites = 0;
  int mRangeWrites = 0;
};

// The controls' window grown to 600 x 400 with a main frame in the
// theme's body colour, and an owner view of the links the bars read.
class ScrollFixture : public ControlsTest::ControlsFixture {
 protected:
  ScrollFixture() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{600, 400});
    mpFrame->SetSize(600, 400);
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = TSkinColors::Instance()->MainColor(TSkinColors::kBodyBack).Value();
    mpOwner = new TView();
    mpFrame->AddChild(mpOwner);
  }
  // Members die in reverse order of declaration, so mNumbers would go before mpOwner. Resetting
  // the owner and the frame in the body lets go of them while the numbers behind the links still
  // exist.
  ~ScrollFixture() override {
    ReleaseMouseCapture(0, 0, 0);
    mpOwner.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRig.mRoots.clear();
  }

  void Click(int32_t x, int32_t y, int32_t flags = 0) {
    Mouse(x, y, kMouseLeftDown, flags);
    Mouse(x, y, kMouseLeftUp, flags);
  }
  // Goes to the fields directly, past the setters, so preparing a test leaves Writes() unchanged.
  void SetNumbers(int range, int page, int position) {
    mNumbers.mRange = range;
    mNumbers.mPage = page;
    mNumbers.mPosition = position;
  }

  // Links of the owner view over the test's numbers.
  TLinkedViewValue<int>* PositionLink() {
    return new TLinkedViewValue<int>(mpOwner.Get(),
                                     TLinkedGetter<int>(&mNumbers, &TBarNumbers::Position),
                                     TLinkedSetter<int>(&mNumbers, &TBarNumbers::SetPosition));
  }
  TLinkedViewValue<int>* PageLink() {
    return new TLinkedViewValue<int>(mpOwner.Get(),
                                     TLinkedGetter<int>(&mNumbers, &TBarNumbers::Page),
                                     TLinkedSetter<int>(&mNumbers, &TBarNumbers::SetPage));
  }
  TLinkedViewValue<int>* RangeLink() {
    return new TLinkedViewValue<int>(mpOwner.Get(),
                                     TLinkedGetter<int>(&mNumbers, &TBarNumbers::Range),
                                     TLinkedSetter<int>(&mNumbers, &TBarNumbers::SetRange));
  }
  // There is no setter in this link, so a bar can read the page but has no way to change it here.
  TConstLinkedViewValue<int>* ConstPageLink() {
    return new TConstLinkedViewValue<int>(mpOwner.Get(),
                                          TLinkedGetter<int>(&mNumbers, &TBarNumbers::Page));
  }
  TConstLinkedViewValue<int>* ConstRangeLink() {
    return new TConstLinkedViewValue<int>(mpOwner.Get(),
                                          TLinkedGetter<int>(&mNumbers, &TBarNumbers::Range));
  }

  // Only the position can be written by this bar; page and range come through constant links.
  TPtr<TScrollBar> PlainBar(TScrollBarOrientation orientation, const TRect& rect) {
    return Place(TPtr<TScrollBar>(new TScrollBar(PositionLink(), ConstPageLink(), ConstRangeLink(),
                                                 orientation, 0)),
                 rect);
  }
  // Zooms through the page: the range link is constant, so a zoom can only show up in
  // mNumbers.mPage.
  TPtr<TZoomableScrollBar> PageZoomBar(const TRect& rect) {
    return Place(TPtr<TZoomableScrollBar>(
                     new TZoomableScrollBar(PositionLink(), PageLink(), ConstRangeLink())),
                 rect);
  }
  // The counterpart of PageZoomBar: here the page is constant and a zoom can only show up in
  // mNumbers.mRange.
  TPtr<TZoomableScrollBar> RangeZoomBar(TScrollBarOrientation orientation, const TRect& rect) {
    return Place(TPtr<TZoomableScrollBar>(new TZoomableScrollBar(PositionLink(), ConstPageLink(),
                                                                 RangeLink(), orientation)),
                 rect);
  }

  // The frame painted anew into a surface of the window's size.
  TPtr<TMemorySurface> Paint() {
    mpFrame->RefreshRecursive();
    mpFrame->Invalidate();
    ViewsTest::PaintInto(*mpFrame, *mpSurface);
    // The same surface is handed out on each call, so a later Paint() also changes what an earlier
    // result shows. Read the pixels to compare before painting again.
    return mpSurface;
  }
  TColor BodyBack() const { return mpFrame->mSetup.mColor; }

  // Owns the links the bars of a test read.
  TPtr<TView> mpOwner;
  // The links keep the address of this member, so it must stay in place as long as a bar can read
  // through them.
  TBarNumbers mNumbers;
  TPtr<TMemorySurface> mpSurface = BasicViewsTest::Canvas(600, 400, TColor(1, 2, 3));
};

}  // namespace ScrollTest

}  // namespace velmora
