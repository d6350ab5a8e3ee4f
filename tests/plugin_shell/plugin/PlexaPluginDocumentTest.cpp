#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "PlexaTestSupport.h"
#include "files/FileKinds.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/PlexaSineInstrument.h"
#include "support/RefusedSystemCalls.h"

namespace velmora {

using PlexaSine::EntryOfChunk;
using PlexaTest::Utf8;
using VelmoraTest::RefuseSystemCalls;

namespace {

// Counts the after-change notifications of what it watches.
class TBangCounter : public TObserver {
 public:
  TBangCounter() : TObserver(kThreadRoleGui) {}
  ~TBangCounter() override { DetachAll(); }
  void Watch(TObservable* observable) { observable->AddObserver(this, &TBangCounter::Heard, kDeliverDirect); }
  int mCount = 0;

 private:
  void Heard(TObservable*, TNotificationKind kind) {
    if (kind == kNotifyAfterChange) ++mCount;
  }
};

// The shell's side of the edit gestures.
class TGestureShell : public TAudioPluginShell {
 public:
  using TAudioPluginShell::TAudioPluginShell;
  void BeginParameterEdits() override { ++mBegun; }
  void EndParameterEdits() override { ++mEnded; }
  int mBegun = 0;
  int mEnded = 0;
};

// Two saves of the same instrument give the same bytes.
void FixedClock(TDate& date, TDayTime& time) {
  date = TDate(17, 5, 2024);
  time = TDayTime(12, 30, 0);
}

std::string InstrumentExtension() { return Utf8(FileKindSaveWildcard(kFileKindInstrument)).substr(1); }

// The kept chunk's unlinked file, reached through the process's descriptor;
// empty when there is none.
std::string KeptChunkFile() {
  const std::string unlinked = InstrumentExtension() + " (deleted)";
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.size() > unlinked.size() && target.ends_with(unlinked)) {
      return entry.path().string();
    }
  }
  return std::string();
}

}  // namespace

class PlexaPluginDocumentTest : public PlexaInstanceTest {
 protected:
  ~PlexaPluginDocumentTest() override { TZipArchive::SetClock(nullptr); }

  TInstrumentMacroParameter& Macro(int index) const { return *Instrument().GlobalProperties().Macro(index); }
  TByteArray Chunk() const {
    TByteArray chunk;
    mpDocument->GetProgramChunk(chunk);
    return chunk;
  }
  // The chunk asked for while no file can be opened, in memory or on a disk.
  TByteArray ChunkWithoutFiles() const {
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    const int lowestFree = dup(STDIN_FILENO);
    close(lowestFree);
    const rlimit none{rlim_t(lowestFree), before.rlim_max};
    setrlimit(RLIMIT_NOFILE, &none);
    const TByteArray chunk = Chunk();
    setrlimit(RLIMIT_NOFILE, &before);
    return chunk;
  }
};

TEST_F(PlexaPluginDocumentTest, TheHostSeesTheInstrumentAsProgramsAndParameters) {
  TPlexaPluginDocument& document = *mpDocument;
  EXPECT_EQ(document.UniqueId(), 1447907416);
  EXPECT_EQ(document.VersionWord(), 0x10000);
  EXPECT_TRUE(document.IsSynth());
  EXPECT_EQ(document.NumPrograms(), 128);
  EXPECT_EQ(document.NumParameters(), 8);
  EXPECT_EQ(mpDocument->Song()->InstrumentCount(), 1);
  EXPECT_EQ(TApplication::Instance()->Document(), mpDocument->Song());

  const struct {
    int mProgram;
    const char* mName;
  } programs[] = {{0, "No Phrase"}, {1, "01 - Empty"}, {5, "05 - Empty"}, {126, "126 - Empty"}, {127, "Phrase Keymap"}};
  for (const auto& program : programs) {
    EXPECT_EQ(Utf8(document.ProgramName(program.mProgram)), program.mName);
    document.SetProgramName(program.mProgram, TString(u"Renamed"));
    EXPECT_EQ(Utf8(document.ProgramName(program.mProgram)), program.mName);
  }

  TBangCounter programChanges;
  programChanges.Watch(document.CurrentProgramChangedObservable());
  document.SetProgram(5);
  EXPECT_EQ(document.CurrentProgram(), 5);
  EXPECT_EQ(programChanges.mCount, 1);
  document.SetProgram(0);
  EXPECT_EQ(document.CurrentProgram(), 0);
  EXPECT_EQ(Instrument().PhraseGenerator().PlaybackMode().EnumValue(), TInstrumentTypes::TPhrasePlaybackMode::kOff);
}

TEST_F(PlexaPluginDocumentTest, ParametersAreTheMacros) {
  TPlexaPluginDocument& document = *mpDocument;
  for (int i = 0; i < 8; ++i) {
    const TPair<TString, TString> name = document.ParameterName(i);
    EXPECT_EQ(Utf8(name.mFirst), "Macro " + std::to_string(i + 1) + " (N/A)");
    EXPECT_EQ(Utf8(name.mSecond), "");
  }
  EXPECT_EQ(document.ParameterObservable(2), &Macro(2).GuiValueObservable());

  document.SetParameter(2, 0.25f);
  EXPECT_FLOAT_EQ(Macro(2).Value(), 25.0f);
  EXPECT_FLOAT_EQ(document.GetParameter(2), 0.25f);
  EXPECT_EQ(Utf8(document.ParameterDisplay(2, 0.5f)), Utf8(Macro(2).FormatValue(50.0f)));
  float value = -1.0f;
  ASSERT_TRUE(document.ParameterFromText(2, Macro(2).FormatValue(75.0f), value));
  EXPECT_NEAR(value, 0.75f, 1e-4f);
  EXPECT_FALSE(document.ParameterFromText(2, TString(u"loud"), value));

  // A mapped macro shows its own name; the host hears of each change.
  TBangCounter infoChanges;
  infoChanges.Watch(document.ParameterInfoChangedObservable());
  Macro(2).AppendMappingNode(new TInstrumentParameterMapping());
  EXPECT_EQ(Utf8(document.ParameterName(2).mFirst), "Macro 3");
  Macro(2).DisplayNameObservable().SetValue(TString(u"Cutoff"));
  EXPECT_EQ(Utf8(document.ParameterName(2).mFirst), "Cutoff");
  EXPECT_EQ(infoChanges.mCount, 2);
  EXPECT_EQ(Utf8(document.ParameterName(7).mFirst), "Macro 8 (N/A)");
}

TEST_F(PlexaPluginDocumentTest, EveryUndoStepOfTheSongIsOneEditGesture) {
  TPlexaSong& song = *mpDocument->Song();
  {
    TGestureShell shell(mpDocument.Get(), mpEngine.Get(), nullptr);
    song.BeginManeuver();
    mpDocument->SetParameter(0, 0.1f);
    EXPECT_EQ(shell.mBegun, 1);
    EXPECT_EQ(shell.mEnded, 0);
    song.EndManeuver();
    EXPECT_EQ(shell.mEnded, 1);
  }
  // The document outlives its shell and no longer calls it.
  EXPECT_EQ(mpDocument->Shell(), nullptr);
  song.BeginManeuver();
  song.EndManeuver();
}

TEST_F(PlexaPluginDocumentTest, TheChunkIsTheInstrumentFileAndRestoresIt) {
  TZipArchive::SetClock(&FixedClock);
  Instrument().Name().SetValue(TString(u"Chunky"));
  mpDocument->SetParameter(4, 0.8f);
  Macro(1).AppendMappingNode(new TInstrumentParameterMapping());
  const TByteArray chunk = Chunk();
  ASSERT_GT(chunk.Size(), 4);
  EXPECT_EQ(std::string(chunk.Data(), 2), "PK");
  const std::string xml = EntryOfChunk(chunk, u"Instrument.xml");
  EXPECT_NE(xml.find("Chunky"), std::string::npos);
  // Bank and program chunks are the same bytes.
  TByteArray bank;
  mpDocument->GetBankChunk(bank);
  EXPECT_EQ(std::string(bank.Data(), size_t(bank.Size())), std::string(chunk.Data(), size_t(chunk.Size())));

  Instrument().Name().SetValue(TString(u"Changed"));
  mpDocument->SetParameter(4, 0.1f);
  TVelmoraInstrument* before = &Instrument();
  TBangCounter instrumentChanges;
  instrumentChanges.Watch(mpDocument->InstrumentChangedObservable());
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  prefs.mPrehearSampleFiles.SetValue(true);
  mpDocument->SetProgramChunk(chunk);
  EXPECT_NE(&Instrument(), before);
  EXPECT_EQ(instrumentChanges.mCount, 1);
  EXPECT_EQ(Utf8(Instrument().Name()), "Chunky");
  EXPECT_NEAR(mpDocument->GetParameter(4), 0.8f, 1e-4f);
  EXPECT_EQ(Utf8(mpDocument->ParameterName(1).mFirst), "Macro 2");
  EXPECT_TRUE(prefs.mPrehearSampleFiles.Value());
  EXPECT_EQ(EntryOfChunk(Chunk(), u"Instrument.xml"), xml);
}

TEST_F(PlexaPluginDocumentTest, ABrokenOrEmptyChunkLeavesTheInstrument) {
  Instrument().Name().SetValue(TString(u"Kept"));
  TByteArray chunk = Chunk();
  // What the host would save next: the instrument as it was.
  const std::string xml = EntryOfChunk(chunk, u"Instrument.xml");
  TByteArray broken;
  broken.SetSize(chunk.Size() / 2);
  std::memcpy(broken.Data(), chunk.Data(), size_t(broken.Size()));
  TByteArray garbage;
  garbage.SetSize(100);
  std::memset(garbage.Data(), 'x', 100);
  TVelmoraInstrument* before = &Instrument();
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  for (const TByteArray* bytes : {&broken, &garbage}) {
    prefs.mPrehearSampleFiles.SetValue(true);
    const size_t logged = PlexaTest::LogSize();
    mpDocument->SetProgramChunk(*bytes);
    EXPECT_EQ(&Instrument(), before);
    EXPECT_EQ(Utf8(Instrument().Name()), "Kept");
    EXPECT_EQ(EntryOfChunk(Chunk(), u"Instrument.xml"), xml);
    EXPECT_TRUE(prefs.mPrehearSampleFiles.Value());
    int failures = 0;
    for (const std::string& line : PlexaTest::LogLinesSince(logged)) {
      failures += line.find("Plexa: Instr chunk reading FAILED: ") == 0;
    }
    EXPECT_EQ(failures, 1);
  }
  const size_t logged = PlexaTest::LogSize();
  mpDocument->SetProgramChunk(TByteArray());
  EXPECT_EQ(&Instrument(), before);
  EXPECT_TRUE(PlexaTest::LogLinesSince(logged).empty());
}

// A disk that fills while the host's chunk is written down: the chunk is
// refused with the file layer's own words. In a child, where files may grow
// to one byte short of the chunk and the log's echo goes to the checked
// output.
TEST_F(PlexaPluginDocumentTest, AFullDiskRefusesTheChunkWithTheWriteError) {
  const TByteArray chunk = Chunk();
  ASSERT_GT(chunk.Size(), 512);
  const auto restoreOnFullDisk = [&] {
    signal(SIGXFSZ, SIG_IGN);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const rlimit limit{rlim_t(chunk.Size() - 1), rlim_t(chunk.Size() - 1)};
    setrlimit(RLIMIT_FSIZE, &limit);
    mpDocument->SetProgramChunk(chunk);
    std::fflush(stdout);
    // The instance is still running here: leave without the static
    // destructors and the leak check, which would see its half-torn state.
    std::_Exit(0);
  };
  EXPECT_EXIT(restoreOnFullDisk(), ::testing::ExitedWithCode(0),
              "Instr chunk reading FAILED: File I/O error: Please make sure that there is enough "
              "space available on the device!");
}

// No file at all can be made, in memory or on a disk: the host gets the
// last chunk made or restored rather than none, and the user hears of it.
// Before any chunk there is nothing to give, and the user hears that too.
TEST_F(PlexaPluginDocumentTest, WithNoFileToMakeTheHostGetsTheLastChunkAndTheUserIsTold) {
  // The log has no file to write to either: the user is told by message.
  std::optional<PlexaTest::TMessages> messages(std::in_place);
  const auto told = [&messages](const char* what) {
    int shown = 0;
    for (const std::string& text : messages->mShown) {
      shown += text.find("Instr chunk saving FAILED: ") != std::string::npos &&
               text.find(what) != std::string::npos;
    }
    return shown;
  };
  EXPECT_TRUE(ChunkWithoutFiles().IsEmpty());
  EXPECT_EQ(told("could not be saved"), 1);

  Instrument().Name().SetValue(TString(u"Last"));
  const TByteArray last = Chunk();
  ASSERT_GT(last.Size(), 0);
  Instrument().Name().SetValue(TString(u"Later"));
  messages.emplace();
  const TByteArray kept = ChunkWithoutFiles();
  EXPECT_EQ(std::string(kept.Data(), size_t(kept.Size())),
            std::string(last.Data(), size_t(last.Size())));
  EXPECT_EQ(told("as it was last saved or restored"), 1);
  // With files again the chunk is the instrument as it is.
  EXPECT_NE(EntryOfChunk(Chunk(), u"Instrument.xml").find("Later"), std::string::npos);
}

// The chunk kept for that case is the last one made or restored, byte for
// byte, also when it is shorter than the one kept before it, and it leaves
// no file behind in the temporary folder.
TEST_F(PlexaPluginDocumentTest, TheKeptChunkIsTheLastOneWholeAndLeavesNoFile) {
  const PlexaTest::TMessages messages;
  const auto same = [](const TByteArray& a, const TByteArray& b) {
    return std::string(a.Data(), size_t(a.Size())) == std::string(b.Data(), size_t(b.Size()));
  };
  // A long name that does not compress makes the larger chunk.
  std::string noise;
  for (uint32_t i = 0, x = 7; i < 3000; ++i) {
    x = x * 1664525u + 1013904223u;
    noise += char('a' + (x >> 24) % 26);
  }
  Instrument().Name().SetValue(TString(noise.c_str()));
  const TByteArray large = Chunk();
  Instrument().Name().SetValue(TString(u"Small"));
  const TByteArray small = Chunk();
  ASSERT_GT(large.Size(), small.Size() + 1000);
  Instrument().Name().SetValue(TString(u"Later"));
  EXPECT_TRUE(same(ChunkWithoutFiles(), small));

  mpDocument->SetProgramChunk(large);
  Instrument().Name().SetValue(TString(u"Later"));
  EXPECT_TRUE(same(ChunkWithoutFiles(), large));
  mpDocument->SetProgramChunk(small);
  EXPECT_EQ(Utf8(Instrument().Name()), "Small");
  EXPECT_TRUE(same(ChunkWithoutFiles(), small));

  TStringList files;
  TStringList instruments;
  instruments.Append(FileKindSaveWildcard(kFileKindInstrument));
  TDirectory::Temp().FileNames(files, instruments);
  for (int i = 0; i < files.Count(); ++i) {
    ADD_FAILURE() << Utf8(files[i]);
  }
}

// Hosts ask for the chunk often: one equal to the kept chunk, made or
// restored, is not written again; a changed one is, whole. The kept file's
// modification time is set back to show a write.
TEST_F(PlexaPluginDocumentTest, AnUnchangedChunkIsNotWrittenAgain) {
  TZipArchive::SetClock(&FixedClock);
  const auto same = [](const TByteArray& a, const TByteArray& b) {
    return std::string(a.Data(), size_t(a.Size())) == std::string(b.Data(), size_t(b.Size()));
  };
  const TByteArray first = Chunk();
  const std::string kept = KeptChunkFile();
  ASSERT_FALSE(kept.empty());
  constexpr time_t kLongAgo = 1000000000;
  const timespec longAgo[2] = {{kLongAgo, 0}, {kLongAgo, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, kept.c_str(), longAgo, 0), 0);
  const auto written = [&kept] {
    struct stat status {};
    return stat(kept.c_str(), &status) == 0 && status.st_mtim.tv_sec != kLongAgo;
  };

  EXPECT_TRUE(same(Chunk(), first));
  EXPECT_FALSE(written());
  mpDocument->SetProgramChunk(first);
  EXPECT_FALSE(written());

  Instrument().Name().SetValue(TString(u"Changed"));
  const TByteArray changed = Chunk();
  EXPECT_TRUE(written());
  Instrument().Name().SetValue(TString(u"Later"));
  EXPECT_TRUE(same(ChunkWithoutFiles(), changed));
}

// Where the kept chunk's file cannot be unlinked, it is closed empty and
// the chunk is kept in memory: no instrument is left in the temporary
// folder. In a child, whose log echo goes to the checked output.
TEST_F(PlexaPluginDocumentTest, AKeptFileThatCannotBeUnlinkedHoldsNoInstrument) {
  const auto keepWithoutUnlinking = [&] {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    if (!RefuseSystemCalls({__NR_unlink, __NR_unlinkat}, EPERM)) std::_Exit(2);
    Instrument().Name().SetValue(TString(u"Small"));
    const TByteArray chunk = Chunk();
    Instrument().Name().SetValue(TString(u"Later"));
    const TByteArray kept = ChunkWithoutFiles();
    std::printf("kept %s\n", std::string(kept.Data(), size_t(kept.Size())) ==
                                     std::string(chunk.Data(), size_t(chunk.Size()))
                                 ? "whole"
                                 : "wrong");
    std::fflush(stdout);
    std::_Exit(0);
  };
  EXPECT_EXIT(keepWithoutUnlinking(), ::testing::ExitedWithCode(0),
              "Could not unlink the kept chunk's temp file: (.|\n)*kept whole");

  // The child's file stays, empty.
  int left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Utf8(TDirectory::Temp().Path()))) {
    if (entry.path().extension() == InstrumentExtension()) {
      ++left;
      EXPECT_EQ(entry.file_size(), 0u) << entry.path();
      std::filesystem::remove(entry.path());
    }
  }
  EXPECT_EQ(left, 1);
}

// A second instance of the process restores the first one's chunk to the
// same instrument file. The instrument stores its song's tempo, and each
// new song starts at a random one: the host runs both at its own tempo.
TEST_F(PlexaPluginDocumentTest, AFreshInstanceLoadsTheChunkToTheSameInstrument) {
  TZipArchive::SetClock(&FixedClock);
  const float hostTempo = 133.0f;
  mpDocument->Song()->GlobalSongData()->BeatsPerMin().SetValue(hostTempo);
  Instrument().Name().SetValue(TString(u"Travels"));
  mpDocument->SetParameter(6, 0.3f);
  const TByteArray chunk = Chunk();
  const std::string xml = EntryOfChunk(chunk, u"Instrument.xml");
  ASSERT_FALSE(xml.empty());
  EXPECT_NE(xml.find("<BeatsPerMin>133</BeatsPerMin>"), std::string::npos);

  const int32_t other = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(other);
    TScopedThreadRole gui(kThreadRoleGui);
    TPtr<TPlexaPluginApp> app(new TPlexaPluginApp());
    TPtr<TPlexaPluginDocument> document(new TPlexaPluginDocument());
    document->Song()->GlobalSongData()->BeatsPerMin().SetValue(hostTempo);
    document->SetProgramChunk(chunk);
    EXPECT_EQ(Utf8(document->AttachedInstrument()->Name()), "Travels");
    TByteArray again;
    document->GetProgramChunk(again);
    EXPECT_EQ(EntryOfChunk(again, u"Instrument.xml"), xml);
    document = nullptr;
    app = nullptr;
  }
  DestroyInstanceGlobals(other);
}

}  // namespace velmora
