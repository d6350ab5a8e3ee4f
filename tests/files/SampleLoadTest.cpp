/*
 * Tests how the file handler starts, stops and gives up on sample loads that run in the calling
 * thread or in one of their own. The handler's readers are replaced by lambdas that note what they
 * were given and can hold the loading thread, so a test decides when a load ends. The abort's
 * clock and pause can be replaced too, which lets timeouts pass without real waiting. Tests that
 * use the gate wait until the reader was entered, then act, and open the gate before the log goes
 * out of scope.
 */
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "files/FileHandlerTestSupport.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/product/Product.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "scripting/ScriptingFileImportHooks.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

namespace {

// What the test readers share with the test: which files they were given,
// whether the sample held data then, and a gate that keeps them reading.
struct TReaderLog {
  std::mutex mLock;
  std::vector<std::string> mFiles;
  std::vector<bool> mHadData;
  std::atomic<bool> mOpen{false};
  std::atomic<int> mEntered{0};

  // The counter is raised only after both lists were filled and the lock was released. A test that
  // sees mEntered reach 1 therefore finds the first entries complete.
  void Enter(const TString& fileName, const TSample& sample) {
    {
      std::lock_guard<std::mutex> guard(mLock);
      mFiles.push_back(Utf8(fileName));
      mHadData.push_back(sample.HasSampleData());
    }
    mEntered.fetch_add(1);
  }
};

// A time that moves only when the abort pauses.
struct TFakeClock {
  std::atomic<uint64_t> mNow{0};
  uint64_t mStepMs;
  explicit TFakeClock(uint64_t stepMs) : mStepMs(stepMs) {}
};

}  // namespace

class SampleLoadTest : public FileHandlerTest {
 protected:
  SampleLoadTest() {
    auto* instrument = static_cast<TVelmoraInstrument*>(mpSong->Instrument(0));
    TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
    // Inserting at SampleCount() appends, so the samples already there keep their indices.
    mpSample = generator.InsertSample(generator.SampleCount(), false, false, 0);
  }

  // The reader keeps reading until the log's gate opens.
  void ReadUntilOpened(TReaderLog& log) {
    // Only a reference to the log is held, so a test must open the gate and see the load end
    // before its log goes away. The raw reader stays null: only files read as audio, like the wav
    // names used here, get to this one.
    Handler().SetSampleReaders(
        [&log](const TDirectory&, const TString& fileName, TSample& sample) {
          TReaderLog* shared = &log;  // the reader may outlive the handler that holds it
          shared->Enter(fileName, sample);
          while (!shared->mOpen.load()) std::this_thread::yield();
          return true;
        },
        nullptr);
  }

  // The pause ignores the milliseconds it is asked for and moves the time by the clock's own step.
  // With a step of 500 a waiting loop sees 0, 500, 1000 and so on, and reaches a long timeout
  // after a few rounds.
  void UseFakeClock(TFakeClock& clock) {
    Handler().SetWaitClock([&clock] { return clock.mNow.load(); },
                           [&clock](int) { clock.mNow.fetch_add(clock.mStepMs); });
  }

  TDirectory Folder() const { return TDirectory(Text(mFolder)); }

  TSample* mpSample = nullptr;
};

TEST_F(SampleLoadTest, SynchronousLoadWaitsForTheRunningThreadThenLoads) {
  TReaderLog log;
  ReadUntilOpened(log);
  ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("first.wav"), *mpSample, true));
  WaitFor([&] { return log.mEntered.load() == 1; });
  EXPECT_TRUE(Handler().IsLoadingSample());

  // The abort's pause lets the thread finish.
  int pauses = 0;
  // The gate opens from inside the pause, so the first thread can't end before the second call has
  // begun to wait. This makes a count of at least one pause certain and not a matter of timing.
  Handler().SetWaitClock(nullptr, [&](int milliseconds) {
    EXPECT_EQ(milliseconds, TFileHandler::kAbortStepMs);
    ++pauses;
    log.mOpen = true;
    std::this_thread::yield();
  });
  EXPECT_TRUE(Handler().QueueSampleLoad(Folder(), Text("second.wav"), *mpSample, false));
  EXPECT_GE(pauses, 1);
  EXPECT_EQ(log.mFiles, (std::vector<std::string>{"first.wav", "second.wav"}));
  EXPECT_FALSE(Handler().IsLoadingSample());
  EXPECT_EQ(Handler().LastShownPercentage(), -1);
}

// mHadData tells what the prehear sample held as each reader was entered: the 64 frames created
// here for the first file, nothing for the second. The clearing thus happens between the end of
// the old prehear and the reading of the new file.
TEST_F(SampleLoadTest, NewPrehearStopsTheOldAndClearsThePrehearSample) {
  TSample& prehear = PrehearSample();
  ASSERT_TRUE(prehear.CreateSampleData(64, 1, 16, 44100));
  TReaderLog log;
  const TPtr<TSampleLoadCounters> counters = Handler().Counters();
  // The first prehear's reader stops only when asked to.
  Handler().SetSampleReaders(
      [&log, counters](const TDirectory&, const TString& fileName, TSample& sample) {
        log.Enter(fileName, sample);
        // Only the first file waits for the abort. Nobody raises the counter for the second one,
        // which would spin here forever.
        if (fileName == TString(u"first.wav")) {
          while (!TSampleLoadCounters::IsSet(counters->mAbortPrehearing)) std::this_thread::yield();
        }
        return true;
      },
      nullptr);
  Handler().SetWaitClock(nullptr, [](int) { std::this_thread::yield(); });

  ASSERT_TRUE(Handler().PrehearSampleFile(Folder(), Text("first.wav")));
  WaitFor([&] { return log.mEntered.load() == 1; });
  EXPECT_TRUE(Handler().IsPrehearingSample());
  EXPECT_FALSE(Handler().IsLoadingSample());

  ASSERT_TRUE(Handler().PrehearSampleFile(Folder(), Text("second.flac")));
  WaitFor([&] { return !Handler().IsPrehearingSample(); });
  EXPECT_EQ(log.mFiles, (std::vector<std::string>{"first.wav", "second.flac"}));
  EXPECT_EQ(log.mHadData, (std::vector<bool>{true, false}));
  // The sample is named after the file without its extension. The abort counter has to be back at
  // zero, as a raised one means that an abort is still under way.
  EXPECT_EQ(Utf8(prehear.Name().Value()), "second");
  EXPECT_EQ(counters->mAbortPrehearing.load(), 0);
}

// Runs the same steps for loading and for prehearing, which differ only in the method called, the
// counter raised and one word of the message.
TEST_F(SampleLoadTest, LoadThatNeverEndsGivesUpAfterThreePeriods) {
  struct TCase {
    bool mPrehear;
    const char* mAbort;
    const char* mWhat;
  };
  const TCase cases[] = {{false, "AbortSampleLoading", "loaded"}, {true, "AbortSamplePrehearing", "preheard"}};
  for (const TCase& entry : cases) {
    SCOPED_TRACE(entry.mAbort);
    VelmoraTest::TMessageRecorder messages;
    TReaderLog log;
    ReadUntilOpened(log);
    TFakeClock clock(500);
    UseFakeClock(clock);
    const auto load = [&](const char* name) {
      return entry.mPrehear ? Handler().PrehearSampleFile(Folder(), Text(name))
                            : Handler().QueueSampleLoad(Folder(), Text(name), *mpSample, true);
    };
    const auto running = [&] { return entry.mPrehear ? Handler().IsPrehearingSample() : Handler().IsLoadingSample(); };
    ASSERT_TRUE(load("stuck.wav"));
    WaitFor([&] { return log.mEntered.load() == 1; });

    const size_t logStart = LogSize();
    // The gate stays shut, so the abort made for the new load can't succeed. It gives up once the
    // fake time has passed three periods, and the new load is refused.
    EXPECT_FALSE(load("next.wav"));
    EXPECT_GT(clock.mNow.load(), 3 * TFileHandler::kAbortPeriodMs);
    std::vector<std::string> lines = LogLinesSince(logStart);
    // Other parts may write to the log meanwhile, so only lines that begin with the handler's
    // prefix are compared. rfind with position 0 matches at the start of the line or not at all.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) { return line.rfind("File Im/Export: ", 0) != 0; }),
                lines.end());
    // The first two periods end with a plain timeout line each, the third with the fatal one.
    const std::string timeout = std::string("File Im/Export: Timeout in '") + entry.mAbort + "'";
    EXPECT_EQ(lines, (std::vector<std::string>{timeout, timeout,
                                               std::string("File Im/Export: Fatal Timeout in '") + entry.mAbort +
                                                   "' (skipping)"}));
    ASSERT_EQ(messages.mMessages.size(), 1u);
    EXPECT_EQ(messages.mMessages[0],
              std::string("2: Failed to stop loading the currently ") + entry.mWhat +
                  " sample. This can occasionally happen under high work load.\n\nIf this happens over and over "
                  "again, then please restart " +
                  Utf8(ProductString()) + " to reload hanging third party decoder components like Quicktime.");
    // The running load goes on; the new one never started.
    EXPECT_TRUE(running());
    // Giving up takes the request back. With a counter left raised, the running reader would still
    // be told to stop.
    EXPECT_EQ(Handler().Counters()->mAbortLoading.load(), 0);
    EXPECT_EQ(Handler().Counters()->mAbortPrehearing.load(), 0);
    EXPECT_EQ(log.mFiles, std::vector<std::string>{"stuck.wav"});

    // The reader still uses this round's log, so it has to end before the loop body does.
    log.mOpen = true;
    WaitFor([&] { return !running(); });
  }
}

TEST_F(SampleLoadTest, SecondCallerDoesNotWaitWhileAnAbortIsUnderWay) {
  TReaderLog log;
  ReadUntilOpened(log);
  ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("a.wav"), *mpSample, true));
  WaitFor([&] { return log.mEntered.load() == 1; });
  // Raised as by a caller already waiting.
  Handler().Counters()->mAbortLoading.fetch_add(1);
  // The gate is shut and the load still running, yet the call answers false because the counter
  // was already up. After the load has ended, the last call finds nothing to stop and answers
  // true.
  EXPECT_FALSE(Handler().AbortSampleLoading());
  Handler().Counters()->mAbortLoading.fetch_sub(1);
  log.mOpen = true;
  WaitFor([&] { return !Handler().IsLoadingSample(); });
  EXPECT_TRUE(Handler().AbortSampleLoading());
}

TEST_F(SampleLoadTest, ExceptionInTheThreadIsLoggedLowersTheCounterAndWarnsOnceStarted) {
  VelmoraTest::TMessageRecorder messages;
  Handler().SetSampleReaders(
      [](const TDirectory&, const TString&, TSample&) -> bool { throw std::runtime_error("broken decoder"); },
      nullptr);
  // The thread doesn't show its warning itself but leaves it as a command for the GUI role.
  // Nothing appears until the test takes that role and processes the commands.
  const auto runGuiCommands = [] {
    VelmoraTest::RunInRole(kThreadRoleGui, [] { TThreadCommunicator::Instance()->ProcessCommands(); });
  };

  const size_t logStart = LogSize();
  ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("a.wav"), *mpSample, true));
  WaitFor([&] { return !Handler().IsLoadingSample(); });
  const std::vector<std::string> lines = LogLinesSince(logStart);
  // The log is read as soon as the load counts as ended, so the line must be written before the
  // counter is lowered.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "FileThread: Caught an exception in the file thread!"),
            lines.end());
  // The application has not finished starting: no message.
  runGuiCommands();
  EXPECT_TRUE(messages.mMessages.empty());

  TApplicationState::Instance()->SetInitialized(true);
  // A second failure is needed because the first warning was dropped and not kept for later:
  // exactly one message is found afterwards.
  ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("b.wav"), *mpSample, true));
  WaitFor([&] { return !Handler().IsLoadingSample(); });
  runGuiCommands();
  ASSERT_EQ(messages.mMessages.size(), 1u);
  EXPECT_EQ(messages.mMessages[0].rfind("2: Ouch. A serious error or crash occurred in the file thread.\n", 0), 0u);
  EXPECT_NE(messages.mMessages[0].find("were being used..."), std::string::npos);
}

TEST_F(SampleLoadTest, SynchronousLoadThatThrowsLowersTheCounterAndPassesTheError) {
  Handler().SetSampleReaders(
      [](const TDirectory&, const TString&, TSample&) -> bool { throw TReadableException(TString(u"Bad file")); },
      nullptr);
  // Without a thread the exception reaches the caller. The counter must fall on this way out too,
  // or the handler would report a load that no longer runs.
  EXPECT_THROW(Handler().QueueSampleLoad(Folder(), Text("a.wav"), *mpSample, false), TReadableException);
  EXPECT_FALSE(Handler().IsLoadingSample());
  // The plain seams read nothing.
  Handler().SetSampleReaders(nullptr, nullptr);
  EXPECT_FALSE(Handler().QueueSampleLoad(Folder(), Text("a.wav"), *mpSample, false));
}

TEST_F(SampleLoadTest, ThreadTheHandlerGaveUpOnLowersACounterThatOutlivesTheHandler) {
  TReaderLog log;
  ReadUntilOpened(log);
  TFakeClock clock(1000);
  UseFakeClock(clock);
  ASSERT_TRUE(Handler().QueueSampleLoad(Folder(), Text("stuck.wav"), *mpSample, true));
  WaitFor([&] { return log.mEntered.load() == 1; });
  // Taken while the handler exists. This shared pointer and the thread's own keep the counters
  // alive once the handler is gone.
  const TPtr<TSampleLoadCounters> counters = Handler().Counters();

  {
    VelmoraTest::TMessageRecorder messages;
    FileHandlingModuleExit();  // its abort gives up
    EXPECT_EQ(messages.mMessages.size(), 1u);
  }
  EXPECT_EQ(TFileHandler::Instance(), nullptr);
  // The stuck thread is still counted after the handler's end. Opening the gate lets it finish and
  // lower the counter, which touches only the shared object.
  EXPECT_EQ(counters->mLoading.load(), 1);
  log.mOpen = true;
  WaitFor([&] { return counters->mLoading.load() == 0; });
  // Puts a handler back, as the module exit above removed the instance.
  FileHandlingModuleInit();
}

}  // namespace velmora

namespace velmora {

TEST_F(SampleLoadTest, SampleLoadsGoByTheFilesSampleType) {
  std::vector<std::string> calls;
  const auto reader = [&calls](const char* tag) {
    // The tag is captured by value because it is a parameter of the outer lambda, gone by the time
    // the handler calls the reader.
    return [&calls, tag](const TDirectory&, const TString& fileName, TSample&) {
      calls.push_back(std::string(tag) + " " + Utf8(fileName));
      return true;
    };
  };
  Handler().SetSampleReaders(reader("audio"), reader("raw"));
  TScriptingFileImportHooks::TFileImportHook hook;
  hook.mCategory = Text("Sample");
  hook.mExtensions.Append(Text("smp9"));
  hook.mImport = [&calls](const TString& path) {
    calls.push_back("hook " + Utf8(ExtractFileName(path)));
    return true;
  };
  TScriptingFileImportHooks::Instance()->AddFileImportHook(hook);

  // The three names take three ways: wav to the audio reader, the unknown txt to the raw reader,
  // and smp9 to the hook registered for it. The loads aren't threaded, so the list needs no lock.
  for (const char* name : {"kick.wav", "notes.txt", "odd.smp9"}) {
    EXPECT_TRUE(Handler().QueueSampleLoad(Folder(), Text(name), *mpSample, false)) << name;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"audio kick.wav", "raw notes.txt", "hook odd.smp9"}));
}

}  // namespace velmora
