#include "foundation/memory/ScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velmora {

namespace {

// Throws `what` when asked to.
void Fail(const char* what) { throw std::runtime_error(what); }

// The message of what `action` throws, "" when it returns.
template <typename TAction>
std::string Thrown(TAction action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(ScopeExit, RunsOnReturnAndOnExceptionUnlessDismissed) {
  struct TCase {
    const char* name;
    bool fail;
    bool dismiss;
    bool runs;
  };
  const TCase cases[] = {
      {"return", false, false, true},
      {"exception", true, false, true},
      {"return, dismissed", false, true, false},
      // The clean-up-on-failure form: dismissed only after the work.
      {"exception before dismissal", true, true, true},
  };
  for (const TCase& c : cases) {
    int runs = 0;
    const std::string thrown = Thrown([&] {
      TScopeExit count([&] { ++runs; });
      if (c.fail) Fail("work");
      if (c.dismiss) count.Dismiss();
    });
    EXPECT_EQ(runs, c.runs ? 1 : 0) << c.name;
    EXPECT_EQ(thrown, c.fail ? "work" : "") << c.name;
  }
}

TEST(ScopeExit, AFailingFunctionReachesTheCallerOnlyOnANormalExit) {
  EXPECT_EQ(Thrown([] { TScopeExit cleanUp([] { Fail("clean-up"); }); }), "clean-up");
  // While unwinding, the first failure is the one reported.
  EXPECT_EQ(Thrown([] {
              TScopeExit cleanUp([] { Fail("clean-up"); });
              Fail("work");
            }),
            "work");
}

TEST(ScopeExit, AScopeInsideAnUnwindingDestructorStillReportsItsOwnFailure) {
  // A scope opened while another exception unwinds ends normally here, so
  // its function's failure must reach the catch inside the destructor.
  std::string caughtInside;
  struct TInner {
    std::string* mpCaught;
    ~TInner() {
      *mpCaught = Thrown([] { TScopeExit cleanUp([] { Fail("inner"); }); });
    }
  };
  EXPECT_EQ(Thrown([&] {
              TInner inner{&caughtInside};
              Fail("outer");
            }),
            "outer");
  EXPECT_EQ(caughtInside, "inner");
}

}  // namespace velmora
