/*
 * Runs the X11 cursor against a real display with skin files written for each test. The files must
 * exist before the cursor is created, as creation reads them. The tests then set shapes and look
 * at the cursor's own state, at the image the server shows and at the pointer's place and buttons.
 * Hot spots differ by id, so an image on the screen tells which file it came from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "X11TestSupport.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/surface/ScopedUiScale.h"
#include "gui/platform/x11/CursorFixtures.h"
#include "gui/platform/x11/CursorImpl.h"
#include "gui/skins/SkinImageGenerator.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace velmora {
namespace {

using CursorFixtures::CursorBytes;
using CursorFixtures::TPicture;

// The skin's cursor files, written for the test and removed after it;
// every file but the ones left out.
class TSkinCursors {
 public:
  explicit TSkinCursors(std::initializer_list<int32_t> leftOut = {}) {
    TDirectory folder(TCursorImpl::CursorFolder());
    folder.Create(true);
    for (int32_t id = 0; id < TCursor::kCursorCount; ++id) {
      if (std::find(leftOut.begin(), leftOut.end(), id) != leftOut.end()) {
        // A file from an earlier run may still lie there, so leaving it unwritten would not be
        // enough.
        RemoveFileNoErrorBox(Path(id));
        continue;
      }
      // The ids take turns through the storages, so one skin covers all three: 12 is a 32-bit
      // picture, 4 a 1-bit one and 5 a PNG.
      const TPicture picture = id % 3 == 0   ? TPicture::kDib32
                               : id % 3 == 1 ? TPicture::kDib1
                                             : TPicture::kPng;
      // The hot spot's x is the id, wrapped at 32 to stay inside the picture: 5 gives 5, 33 would
      // give 1.
      Write(id, CursorBytes(picture, 32, id % 32, 1));
    }
  }
  ~TSkinCursors() {
    for (int32_t id = 0; id < TCursor::kCursorCount; ++id) RemoveFileNoErrorBox(Path(id));
  }
  static TString Path(int32_t id) {
    return TCursorImpl::CursorFolder() + TString(TCursorImpl::CursorFileName(id));
  }
  static void Write(int32_t id, const std::vector<uint8_t>& bytes) {
    SkinImages::WriteFileBytes(Path(id), bytes);
  }
};

class X11CursorTest : public testing::Test, public X11Test::TX11Fixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
  }
  // Both the instance and the busy cursor hooks are global, so they are cleared here to keep one
  // test's cursor out of the next.
  void TearDown() override {
    TCursorImpl::DestroyInstance();
    SetBusyCursorHooks(nullptr, nullptr);
  }
  // The test platform stands in for the cursor until this one comes.
  TCursorImpl& MakeCursor() {
    mpPlatform.reset();
    // The window implementation is installed after the test platform is gone and before the cursor
    // exists. Callers write the skin files before they come here.
    TX11WindowImpl::Install();
    TCursorImpl::CreateInstance();
    return *static_cast<TCursorImpl*>(TCursor::Instance());
  }
};

TEST_F(X11CursorTest, TheSkinsFilesAreReadAtCreationAndMissingOnesShowTheArrow) {
  const TSkinCursors skin({33});
  TCursorImpl& cursor = MakeCursor();
  for (int32_t id = 0; id < 33; ++id) EXPECT_TRUE(cursor.HasSkinImage(id)) << id;
  EXPECT_FALSE(cursor.HasSkinImage(33));
  // File 5 was written with its hot spot at 5, 1.
  EXPECT_EQ(cursor.SkinImage(5).mHotSpotX, 5);
  EXPECT_EQ(cursor.CurrentCursor(), TCursor::kDefaultCursor);
  auto* window = Make("main", nullptr, kMainWindowKind);
  ShowAndWait(window);
  cursor.SetCursor(33);  // the font's arrow
  EXPECT_EQ(cursor.CurrentCursor(), 33);
  cursor.SetCursor(TCursor::kHiddenCursor);
  EXPECT_EQ(cursor.CurrentCursor(), TCursor::kHiddenCursor);
  // An unknown id is ignored rather than replaced by the arrow, so the hidden cursor stays
  // current.
  cursor.SetCursor(34);  // no such cursor
  EXPECT_EQ(cursor.CurrentCursor(), TCursor::kHiddenCursor);
}

TEST_F(X11CursorTest, AFileThatIsNoCursorFailsTheCreation) {
  const TSkinCursors skin;
  // Overwrites one good file after the whole skin was written, so only id 8 can be the cause of
  // the failure.
  TSkinCursors::Write(8, {'n', 'o', 'p', 'e'});
  mpPlatform.reset();
  try {
    TCursorImpl::CreateInstance();
    FAIL() << "no exception";
  } catch (const TReadableException& exception) {
    EXPECT_EQ(VelmoraTest::Utf8(exception.Message()),
              "Failed to load the resource file: '" + VelmoraTest::Utf8(TSkinCursors::Path(8)) +
                  "'!\n\nPlease try reinstalling the application.");
  }
  // A failed creation must not leave a half-built instance behind.
  EXPECT_EQ(TCursor::Instance(), nullptr);
}

TEST_F(X11CursorTest, AShapeIsDefinedOnEveryWindowOfTheInstanceOnce) {
  const TSkinCursors skin;
  TCursorImpl& cursor = MakeCursor();
  auto* main = Make("main", nullptr, kMainWindowKind);
  auto* dialog = Make("dialog", main, kModelessDialogKind);
  ShowAndWait(main);
  ShowAndWait(dialog);
  cursor.SetCursor(5);
  cursor.SetCursor(5);
  // The count goes up once for a change of shape, not once for each window or call: two windows
  // and two calls still give 1.
  EXPECT_EQ(cursor.DefinitionCount(), 1);
  // A window made since takes the shape when it is made.
  Make("other", nullptr, kTopLevelWindowKind);
  cursor.SetCursor(5);
  EXPECT_EQ(cursor.DefinitionCount(), 1);
  cursor.SetCursor(12);
  EXPECT_EQ(cursor.DefinitionCount(), 2);
  EXPECT_TRUE(cursor.IsOrdinaryCursor());
  cursor.SetCursor(4);
  EXPECT_FALSE(cursor.IsOrdinaryCursor());
}

TEST_F(X11CursorTest, TheShapeShowsOverEveryWindowOfTheInstance) {
  const TSkinCursors skin;
  TCursorImpl& cursor = MakeCursor();
  // The shape the server shows at the point: the skin's hot spots tell the
  // ids apart; 0 0 for the blank one.
  const auto shown = [&](int x, int y) {
    MovePointer(x, y);
    Settle();
    XFixesCursorImage* image = XFixesGetCursorImage(XDisplay());
    const std::string text =
        image ? std::to_string(image->xhot) + " " + std::to_string(image->width * image->height)
              : std::string("none");
    if (image) XFree(image);
    return text;
  };
  auto* main = Make("main", nullptr, kMainWindowKind);
  // The two windows span 100 to 220 and 400 to 520 across, so x 150 and x 450 each fall in just
  // one of them.
  Impl(main).SetClientRect(TRect{100, 100, 120, 80});
  ShowAndWait(main);
  cursor.SetCursor(5);
  EXPECT_EQ(shown(150, 130), "5 1024");
  auto* other = Make("other", nullptr, kTopLevelWindowKind);
  Impl(other).SetClientRect(TRect{400, 100, 120, 80});
  ShowAndWait(other);
  // No SetCursor came after this window was made, so it must have taken the current shape by
  // itself.
  EXPECT_EQ(shown(450, 130), "5 1024");
  cursor.SetCursor(12);
  EXPECT_EQ(shown(450, 130), "12 1024");
  EXPECT_EQ(shown(150, 130), "12 1024");
  cursor.SetCursor(TCursor::kHiddenCursor);
  EXPECT_EQ(shown(450, 130), "0 1");
}

// At 200 % the skin's shapes are twice as large on the screen, and the
// pointer's place is in logical pixels both ways.
TEST_F(X11CursorTest, AtTwoHundredPercentShapesDoubleAndPlacesHalve) {
  const TScopedUiScale scale(2);
  const TSkinCursors skin;
  TCursorImpl& cursor = MakeCursor();
  auto* main = Make("main", nullptr, kMainWindowKind);
  Impl(main).SetClientRect(TRect{50, 50, 60, 40});
  ShowAndWait(main);
  cursor.SetCursor(5);
  // The logical window covers 100 to 220 by 100 to 180 on the screen. The odd point shows the
  // rounding: 151 / 2 gives 75 and 131 / 2 gives 65.
  MovePointer(151, 131);
  Settle();
  XFixesCursorImage* image = XFixesGetCursorImage(XDisplay());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->xhot, 10);
  EXPECT_EQ(image->width, 64);
  EXPECT_EQ(image->height, 64);
  XFree(image);
  EXPECT_EQ(cursor.MousePosition(), (TPoint{75, 65}));
  cursor.SetMousePosition(TPoint{80, 70});
  Settle();
  // The way out multiplies: 80, 70 in logical pixels is 160, 140 on the screen.
  EXPECT_EQ(PointerOnScreen(), (TPoint{160, 140}));
}

TEST_F(X11CursorTest, ThePointerIsQueriedAndWarpedWithLogicalButtons) {
  const TSkinCursors skin;
  TCursorImpl& cursor = MakeCursor();
  cursor.SetMousePosition(TPoint{100, 120});
  EXPECT_EQ(cursor.MousePosition(), (TPoint{100, 120}));
  unsigned char plain[256] = {};
  const int buttons = XGetPointerMapping(XDisplay(), plain, 256);
  // The swap below touches the first and third entries, so the pointer needs at least three
  // buttons.
  ASSERT_GE(buttons, 3);
  unsigned char swapped[256] = {};
  std::copy(plain, plain + buttons, swapped);
  // Entry i holds the logical number of physical button i + 1. After the swap, pressing physical
  // button 1 reports logical button 3, the right one.
  std::swap(swapped[0], swapped[2]);
  struct TCase {
    unsigned char* mMap;
    bool mLeft;
    bool mRight;
  } const cases[] = {{plain, true, false}, {swapped, false, true}};
  for (const TCase& c : cases) {
    ASSERT_EQ(XSetPointerMapping(XDisplay(), c.mMap, buttons), MappingSuccess);
    Button(1, true);
    Settle();
    EXPECT_EQ(cursor.IsLeftButtonDown(), c.mLeft);
    EXPECT_EQ(cursor.IsRightButtonDown(), c.mRight);
    EXPECT_FALSE(cursor.IsMiddleButtonDown());
    // Released before the next round, as the server answers MappingBusy when a button to be
    // remapped is still down.
    Button(1, false);
    Settle();
  }
  // The mapping belongs to the server, not to this connection, and would otherwise stay swapped
  // for later tests.
  XSetPointerMapping(XDisplay(), plain, buttons);
}

TEST_F(X11CursorTest, FileWorkShowsTheBusyCursorAndRestoresItAlsoAfterAnException) {
  const TSkinCursors skin;
  TCursorImpl& cursor = MakeCursor();
  cursor.SetCursor(12);
  {
    const TBusyCursor busy;
    EXPECT_EQ(cursor.CurrentCursor(), TCursor::kBusyCursor);
    EXPECT_FALSE(cursor.IsOrdinaryCursor());
  }
  EXPECT_EQ(cursor.CurrentCursor(), 12);
  try {
    const TBusyCursor busy;
    // Unwinding destroys the busy cursor before the handler runs, and that must bring back 12 just
    // as the plain end of the scope does.
    throw std::runtime_error("load failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(cursor.CurrentCursor(), 12);
}

}  // namespace
}  // namespace velmora
