/*
 * Tests a replaceable hook that holds a function pointer or a table of them, and the process-wide
 * list of the names of filled hooks. Setting null or an empty table has the same effect as
 * clearing. The seams outlive the single test, so each test leaves its own empty again.
 */
#include "foundation/system/Seam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {

namespace {

// The results differ so that the two stay distinct functions; a linker may fold identical bodies
// into one address, and the pointer comparisons would then prove nothing.
int SeamAnswer() { return 7; }
int OtherSeamAnswer() { return 8; }

// The null defaults make TSeamTable{} the empty table, and the defaulted comparison covers both
// pointers.
struct TSeamTable {
  int (*mpFirst)() = nullptr;
  int (*mpSecond)() = nullptr;
  bool operator==(const TSeamTable& other) const = default;
};

// Constant-initialized: static initializers of other files may fill them.
constinit TSeam<int (*)()> gAnswerSeam("test answer");
constinit TSeam<TSeamTable> gTableSeam("test table");

bool Listed(const char* name) {
  // The list covers the whole process, so only the one name is looked for.
  const std::vector<std::string> names = FilledSeamNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(Seam, APointerSeamIsFilledUntilClearedOrSetToNull) {
  EXPECT_FALSE(gAnswerSeam.IsFilled());
  EXPECT_EQ(gAnswerSeam.Get(), nullptr);
  EXPECT_FALSE(Listed("test answer"));

  // The steps build on each other and must run in this order; the second "set" shows that a
  // cleared seam can be filled again.
  struct TCase {
    const char* mStep;
    void (*mChange)();
    int (*mExpected)();
  } const cases[] = {
      {"set", [] { gAnswerSeam.Set(&SeamAnswer); }, &SeamAnswer},
      {"set again", [] { gAnswerSeam.Set(&OtherSeamAnswer); }, &OtherSeamAnswer},
      {"cleared", [] { gAnswerSeam.Clear(); }, nullptr},
      {"set", [] { gAnswerSeam.Set(&SeamAnswer); }, &SeamAnswer},
      {"set to null", [] { gAnswerSeam.Set(nullptr); }, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mStep);
    c.mChange();
    EXPECT_EQ(gAnswerSeam.Get(), c.mExpected);
    EXPECT_EQ(gAnswerSeam.IsFilled(), c.mExpected != nullptr);
    EXPECT_EQ(Listed("test answer"), c.mExpected != nullptr);
  }
  EXPECT_STREQ(gAnswerSeam.Name(), "test answer");
}

TEST(Seam, ATableSeamAnswersACopyAndAnEmptyTableClearsIt) {
  // One pointer is enough for the table to count as filled.
  gTableSeam.Set(TSeamTable{&SeamAnswer, nullptr});
  EXPECT_TRUE(gTableSeam.IsFilled());
  EXPECT_TRUE(Listed("test table"));
  EXPECT_EQ(gTableSeam.Get().mpFirst(), 7);
  EXPECT_EQ(gTableSeam.Get().mpSecond, nullptr);

  gTableSeam.Set(TSeamTable{});
  EXPECT_FALSE(gTableSeam.IsFilled());
  EXPECT_FALSE(Listed("test table"));
  EXPECT_EQ(gTableSeam.Get(), TSeamTable{});
}

TEST(Seam, FilledSeamsAreListedInTheOrderTheyWereFirstFilled) {
  static constinit TSeam<int (*)()> sSeamA("test order a");
  static constinit TSeam<int (*)()> sSeamB("test order b");
  const auto order = [] {
    std::vector<std::string> ours;
    for (const std::string& name : FilledSeamNames()) {
      if (name.rfind("test order ", 0) == 0) ours.push_back(name);
    }
    return ours;
  };
  sSeamB.Set(&SeamAnswer);
  sSeamA.Set(&SeamAnswer);
  EXPECT_EQ(order(), (std::vector<std::string>{"test order b", "test order a"}));
  sSeamB.Clear();
  EXPECT_EQ(order(), (std::vector<std::string>{"test order a"}));
  // Refilled after sSeamA, yet listed before it again: clearing hides a seam but keeps the place
  // its first filling gave it.
  sSeamB.Set(&OtherSeamAnswer);
  EXPECT_EQ(order(), (std::vector<std::string>{"test order b", "test order a"}));
  sSeamA.Clear();
  sSeamB.Clear();
  EXPECT_EQ(order(), std::vector<std::string>{});
}

}  // namespace

}  // namespace velmora
