/*
 * Works on pattern lines from two threads at once. One test adds and removes a line listener while
 * the other thread edits lines; the second converts lines to XML and back in both threads. Calls
 * and mismatches are counted as the threads run and checked after the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadManager.h"
#include "model/song/LineTestSupport.h"

namespace velmora {

namespace {

// The context pointer leads the static callback back to its own counter, so one function serves
// both listeners.
struct TCountingListener {
  static void Changed(void* context, TPatternLineContainer*, int, const TPatternLine&,
                      const TPatternLine&) {
    ++static_cast<TCountingListener*>(context)->mCalls;
  }
  std::atomic<int> mCalls{0};
};

class PatternLineThreads : public TPatternLineSuite {};

// The player's mirrors attach and detach in their own threads while the GUI
// edits lines.
TEST_F(PatternLineThreads, LineListenersComeAndGoWhileNotificationsRun) {
  TTestLineContainer container;
  TCountingListener editor;
  TCountingListener mirror;
  container.AddLineListener(&editor, &TCountingListener::Changed);

  // Each side goes on until the other has done its share, so that both run
  // at once.
  constexpr int kAttachments = 2000;
  constexpr int kEdits = 200;
  std::atomic<bool> done{false};
  std::atomic<int> edits{0};
  std::thread player([&] {
    for (int i = 0; i < kAttachments || edits < kEdits; ++i) {
      container.AddLineListener(&mirror, &TCountingListener::Changed);
      container.RemoveLineListener(&mirror, &TCountingListener::Changed);
    }
    done = true;
  });
  const TPatternLine note = LineFromText(u"0:C-4......");
  // Each pass fills a line and empties it again, two changes, which is why the editor must have
  // heard 2 * edits calls.
  while (!done || edits < kEdits) {
    container.SetLine(edits % 64, note, false);
    container.SetLine(edits % 64, EmptyPatternLine(), false);
    ++edits;
  }
  player.join();

  EXPECT_EQ(editor.mCalls.load(), 2 * edits);
  // How many calls the mirror caught is left to chance; what counts is that, once removed, it
  // hears no further edit.
  const int heardByMirror = mirror.mCalls.load();
  container.SetLine(3, note, false);
  EXPECT_EQ(mirror.mCalls.load(), heardByMirror);
  EXPECT_EQ(editor.mCalls.load(), 2 * edits + 1);
  container.RemoveLineListener(&editor, &TCountingListener::Changed);
}

// A file thread loads and saves documents while the GUI writes clipboard
// lines: each converts through a node of its own.
TEST_F(PatternLineThreads, EachThreadWritesAndReadsLinesThroughItsOwnNode) {
  const TPatternLine guiLine = LineFromText(u"16:---......,C-40040..,0A20");
  const TPatternLine fileLine = LineFromText(u"3:OFF03..M1,D#5....C2,0B01,0C02,ZT80");
  const std::string guiXml = LineXml(guiLine);
  const std::string fileXml = LineXml(fileLine);

  constexpr int kRounds = 300;
  std::atomic<int> ready{0};
  int fileMismatches = 0;
  const auto convert = [&ready](const TPatternLine& line, const std::string& xml) {
    // Each thread reports in and waits for the other, so that the conversion loops overlap.
    ++ready;
    while (ready < 2) {
      std::this_thread::yield();
    }
    int mismatches = 0;
    for (int i = 0; i < kRounds; ++i) {
      TPatternLine read;
      read.FromString(VelmoraTest::Text(xml));
      mismatches += (LineXml(line) != xml || !read.Equals(line) ||
                     read.Index() != line.Index())
                        ? 1
                        : 0;
    }
    return mismatches;
  };
  std::thread file([&] {
    // A plain int suffices for the result: it is read only after the join.
    VelmoraTest::RunInRole(kThreadRoleFile, [&] { fileMismatches = convert(fileLine, fileXml); });
  });
  const int guiMismatches = convert(guiLine, guiXml);
  file.join();
  EXPECT_EQ(guiMismatches, 0);
  EXPECT_EQ(fileMismatches, 0);
}

}  // namespace

}  // namespace velmora
