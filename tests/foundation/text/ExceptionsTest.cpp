#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "foundation/memory/Memory.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

struct TLoggedLine {
  TString mTopic;
  TString mMessage;
};
std::vector<TLoggedLine> sLogged;

void RecordLine(const TString& topic, const TString& message) { sLogged.push_back({topic, message}); }

class ExceptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    sLogged.clear();
    SetExceptionLogWriter(RecordLine);
  }
  // The recorded strings die here: a static that outlives the module's
  // attachment at exit would never free them.
  void TearDown() override {
    SetExceptionLogWriter(nullptr);
    sLogged.clear();
  }
};

TEST_F(ExceptionsTest, ReadableExceptionIsLoggedOnceWhenMade) {
  try {
    try {
      throw TReadableException(u"x");
    } catch (const TReadableException& e) {
      const TReadableException copy = e;
      throw copy;
    }
  } catch (const TReadableException& e) {
    EXPECT_EQ(e.Message(), u"x");
  }
  ASSERT_EQ(sLogged.size(), 1u);
  EXPECT_EQ(sLogged[0].mTopic, u"Exception");
  EXPECT_EQ(sLogged[0].mMessage, u"x");
}

TEST_F(ExceptionsTest, WhatGivesEightBitText) {
  const TReadableException e(u"caf\u00E9");
  EXPECT_STREQ(e.what(), "caf\xC3\xA9");
  const std::exception& base = e;
  EXPECT_STREQ(base.what(), "caf\xC3\xA9");
}

TEST_F(ExceptionsTest, OutOfMemoryCarriesThePreparedText) {
  InitOutOfMemoryMessage();
  try {
    ThrowOutOfMemoryException();
  } catch (const TOutOfMemoryException& e) {
    EXPECT_EQ(e.Message(), u"Out of Memory! Please try to free up some memory and try again.");
    // Raising shares the prepared characters instead of copying them.
    EXPECT_EQ(e.Message().Chars(), TOutOfMemoryException().Message().Chars());
  }
  ASSERT_FALSE(sLogged.empty());
  EXPECT_EQ(sLogged[0].mTopic, u"Exception");

  // Without the preparation the exception prepares the text itself.
  ReleaseOutOfMemoryMessage();
  EXPECT_EQ(TOutOfMemoryException().Message(),
            u"Out of Memory! Please try to free up some memory and try again.");
  EXPECT_THROW(ThrowOutOfMemoryException(), TReadableException);
}

TEST_F(ExceptionsTest, ALogWriterThatThrowsIsSwallowed) {
  SetExceptionLogWriter([](const TString&, const TString&) { throw 1; });
  EXPECT_EQ(TReadableException(u"y").Message(), u"y");
}

TEST_F(ExceptionsTest, CrashFilterRunsTheHandlerAndPassesThroughOnceAsked) {
  static int sRuns;
  sRuns = 0;
  SetCrashHandlerHook([] { ++sRuns; });
  EXPECT_EQ(CrashExceptionFilter(), 1);
  EXPECT_EQ(sRuns, 1);
  // The pass-through lasts for the life of the process: try it in a child.
  EXPECT_EXIT(
      {
        SetCrashHandlerPassThrough();
        const bool passes = CrashExceptionFilter() == 0 && sRuns == 2;
        _exit(passes ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(CrashExceptionFilter(), 1);
  SetCrashHandlerHook(nullptr);
}

}  // namespace
}  // namespace velmora
