/*
 * Checks the reading and writing of SFZ text files, which describe an instrument as a list of
 * sample regions. The fixture's Write puts a text on disk, Read opens it through
 * OpenMultiSampleFile and turns each entry into one line with Describe, and Entry builds the line
 * to expect. Errors come back the same way as entries, so a test compares one list in both cases.
 * Writing is checked byte for byte and by reading the result back. Two tests touch state of the
 * whole process: one restores the working directory, the other sets its limit in a child process.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "AudioTestTools.h"
#include "files/audio/SfzMultiSampleFile.h"
#include "foundation/files/Directory.h"
#include "foundation/product/Product.h"
#include "support/TestEnvironment.h"
#include "support/ThrownText.h"

namespace velmora {

using namespace AudioTest;
using VelmoraTest::ThrownText;

namespace {

using TSampleFile = TMultiSampleFile::TSampleFile;

std::string Utf8(const TString& text) { return text.CString(kStringEncodingUtf8); }

class SfzMultiSampleFileTest : public ::testing::Test {
 protected:
  void SetUp() override { mFolder = VelmoraTest::MakeTempFolder("sfz") + "/"; }

  std::string Write(const std::string& name, const std::string& text) {
    // The bytes go out unchanged, so encoding marks and line ends reach the reader as the test
    // gives them.
    WriteFileBytes(mFolder + name, TBytes(text.begin(), text.end()));
    return mFolder + name;
  }

  // Reads the file; its entries, or the error text as the only line.
  std::vector<std::string> Read(const std::string& path, int32_t* mode = nullptr) {
    TString error;
    // Without a reader for the file the pointer is empty and `error` holds the reason.
    TPtr<TMultiSampleFile> file = OpenMultiSampleFile(ToPath(path), error);
    if (!file) return {Utf8(error)};
    // An empty text means that Read() threw nothing. On failure `mode` is left as the caller set
    // it.
    const std::string thrown = ThrownText([&] { file->Read(); });
    if (!thrown.empty()) return {thrown};
    if (mode) *mode = file->OverlappingMode();
    std::vector<std::string> entries;
    for (const TPtr<TSampleFile>& s : file->SampleList()) entries.push_back(Describe(*s));
    return entries;
  }

  // The fields of an entry in one line; paths below the test folder
  // without it.
  std::string Describe(const TSampleFile& s) const {
    std::string path = Utf8(s.mPath);
    // A search from the end limited to position 0 tests for a prefix. The folder differs from run
    // to run; with "~/" in its place the lines can be compared with fixed texts.
    if (path.rfind(mFolder, 0) == 0) path = "~/" + path.substr(mFolder.size());
    char text[512];
    std::snprintf(text, sizeof(text),
                  "%s [%s] root %d keys %d-%d vel %d-%d loop %d %d-%d rel %d vol %g pan %g tr %d tune %d "
                  "kt %d vt %g int %d os %d",
                  path.c_str(), Utf8(s.mName).c_str(), s.mRootKey, s.mKeyRange[0], s.mKeyRange[1], s.mVelocityRange[0],
                  s.mVelocityRange[1], s.mLoopMode, s.mLoopStart, s.mLoopEnd, s.mReleaseTrigger, s.mVolume, s.mPanning,
                  s.mTranspose, s.mTune, s.mPitchKeyTracking, s.mAmplitudeVelocityTracking, s.mInterpolation,
                  int(s.mOversampling));
    return text;
  }

  std::string mFolder;
};

// The defaults of an entry for the sample at ~/<name>, with changes.
std::string Entry(const std::string& name, const std::string& fields = "") {
  // The name in brackets is the file name up to its last dot, so "My Piano.wav" gives "My Piano".
  // `fields` replaces the defaults as a whole and is not merged with them, so it has to spell out
  // the complete rest of the line.
  std::string text = "~/" + name + " [" + name.substr(0, name.rfind('.')) + "] " +
                     (fields.empty() ? "root 60 keys 0-127 vel 0-127 loop -1 0-0 rel 0 vol 0 pan 0 tr 0 tune 0 kt 100 "
                                       "vt 100 int 2 os 0"
                                     : fields);
  return text;
}

// Each case is a short text and the entries it must give. Together they fix the rules for scope,
// letter case, note names and bad values.
TEST_F(SfzMultiSampleFileTest, SmallTexts) {
  // Everything behind the key range at its default, for cases that change only root and keys.
  const std::string base = "vel 0-127 loop -1 0-0 rel 0 vol 0 pan 0 tr 0 tune 0 kt 100 vt 100 int 2 os 0";
  struct TCase {
    const char* mName;
    // Settings of a group pass to the regions after it. In the second case the region behind the
    // later <global> still gets 64 as its low velocity, not 10. An unknown header such as <curve>
    // does not end the region before it, so hikey=70 still reaches a.wav, while lokey=5 ahead of
    // the first header is lost.
    std::string mText;
    // When the read fails, the error text is the only element, as in the case without a region.
    std::vector<std::string> mEntries;
  };
  // Notes count twelve per octave with c-1 as 0: c4 is 5 * 12 = 60, d#4 is 63, eb3 is 51 and B9 is
  // 131. Values above 127 and a low key above the high one are kept as they are. A later opcode
  // wins, so hikey=130 replaces the 131 that key=B9 had set. Opcode names depend on case, which is
  // why Trigger and Loop_mode have no effect, though Sample is accepted; the values do not. A
  // comma counts as decimal point, so -3,5 is -3.5.
  const TCase cases[] = {
      {"key sets all three", "<region> sample=a.wav key=c4", {Entry("a.wav", "root 60 keys 60-60 " + base)}},
      {"group reaches its regions, a later global not",
       "<group>\nlovel=64\n<region> sample=a.wav\n<global> lovel=10\n<region> sample=b.wav",
       {Entry("a.wav",
              "root 60 keys 0-127 vel 64-127 loop -1 0-0 rel 0 vol 0 pan 0 tr 0 tune 0 kt 100 vt 100 int 2 "
              "os 0"),
        Entry("b.wav",
              "root 60 keys 0-127 vel 64-127 loop -1 0-0 rel 0 vol 0 pan 0 tr 0 tune 0 kt 100 vt 100 int 2 "
              "os 0")}},
      {"Sample yes, Trigger no", "<region> Sample=a.wav Trigger=TRIGGER_RELEASE", {Entry("a.wav")}},
      {"trigger value without case",
       "<region> sample=a.wav trigger=trigger_release",
       {Entry("a.wav",
              "root 60 keys 0-127 vel 0-127 loop -1 0-0 rel 1 vol 0 pan 0 tr 0 tune 0 kt 100 vt 100 int 2 "
              "os 0")}},
      {"one letter is no note", "<region> sample=a.wav key=c", {Entry("a.wav")}},
      {"note names, unclamped",
       "<region> sample=a.wav lokey=d#4 hikey=eb3 pitch_keycenter=c-1\n<region> sample=b.wav "
       "key=B9 hikey=130",
       {Entry("a.wav", "root 0 keys 63-51 " + base), Entry("b.wav", "root 131 keys 131-130 " + base)}},
      {"comment after a name with blanks", "<region> sample=My Piano.wav // take 2", {Entry("My Piano.wav")}},
      {"region without sample dropped", "<region> lokey=3\n<region>\nsample=a.wav", {Entry("a.wav")}},
      {"unknown header keeps the target, opcodes before any header are ignored",
       "lokey=5 <region> sample=a.wav <curve> hikey=70 lokey=x",
       {Entry("a.wav", "root 60 keys 0-70 " + base)}},
      {"every value",
       "<region> sample=a.wav volume=-3,5 pan=20 loop_mode=loop_continuous loop_start=10 loop_end=99 "
       "interpolation=INTERPOLATE_SINC oversampling=1 tune=-7 transpose=2 amp_veltrack=50.5 "
       "pitch_keytrack=0 lovel=1 hivel=100",
       {Entry("a.wav",
              "root 60 keys 0-127 vel 1-100 loop 2 10-99 rel 0 vol -3.5 pan 20 tr 2 tune -7 kt 0 vt 50.5 int "
              "3 os 1")}},
      {"bad values change nothing",
       "<region> sample=a.wav loop_mode=FOREVER volume=loud lokey=h4 Loop_mode=NO_LOOP",
       {Entry("a.wav")}},
      {"no region",
       "<group> sample=a.wav",
       {"No sample regions found. Maybe the file is broken or not a SFZ instrument file."}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    EXPECT_EQ(Read(Write("case.sfz", c.mText)), c.mEntries);
  }
  // -1 is none of the modes expected here, so the check fails if the reader does not set it.
  int32_t mode = -1;
  EXPECT_EQ(Read(Write("mode.sfz", "<control>\noverlapping_mode=cycle\n<region> sample=a.wav"), &mode).size(), 1u);
  EXPECT_EQ(mode, TMultiSampleFile::kOverlapCycle);
}

// The same two regions in three forms have to give the same entries. The line ends are carriage
// return and line feed, and neither may end up in a name or value.
TEST_F(SfzMultiSampleFileTest, EncodingsAndRtf) {
  const std::string text = "<region> sample=a.wav key=c4\r\n<region> sample=b.wav\r\n";
  std::string utf16 = "\xFF\xFE";
  // Little-endian UTF-16 of plain ASCII is each character followed by a zero byte. The braces
  // build a string of exactly two characters; a literal would end at the zero.
  for (char c : text) utf16 += std::string{c, '\0'};
  const std::vector<std::string> expected = {
      Entry("a.wav", "root 60 keys 60-60 vel 0-127 loop -1 0-0 rel 0 vol 0 pan 0 tr 0 tune 0 kt 100 vt 100 int 2 os 0"),
      Entry("b.wav")};
  EXPECT_EQ(Read(Write("utf8.sfz", "\xEF\xBB\xBF" + text)), expected);
  EXPECT_EQ(Read(Write("utf16.sfz", utf16)), expected);
  // Braces and control words must vanish, and \par has to end the value before it, so that the key
  // reads as c4.
  EXPECT_EQ(Read(Write("rich.sfz", "{\\rtf1\\ansi <region> sample=a.wav key=c4\\par <region> sample=b.wav}")),
            expected);
}

TEST_F(SfzMultiSampleFileTest, SamplePaths) {
  ASSERT_TRUE(TDirectory(ToPath(mFolder + "work/rel")).Create(true));
  // This is the only sample that exists. It lies below the working directory set next, not beside
  // the SFZ file.
  WriteFileBytes(mFolder + "work/rel/x.wav", {1});
  // The working directory belongs to the whole process, so it is kept here and put back after the
  // reads.
  const TDirectory previous = TDirectory::Current();
  ASSERT_TRUE(TDirectory(ToPath(mFolder + "work")).MakeCurrent());
  // The default path is the control section's last one, for every region.
  std::vector<std::string> paths = Read(
      Write("default.sfz", "<control> default_path=samples\\\n<region> sample=c4.wav\n<region> sample=/abs/d4.wav"));
  // A relative path that exists from the working directory stays as it is: rel/x.wav. The other
  // two do not exist there and are taken from the folder of the SFZ file, with backslashes turned
  // into slashes.
  const std::vector<std::string> others =
      Read(Write("plain.sfz", "<region> sample=sub\\e4.wav\n<region> sample=rel/x.wav\n<region> sample=../up/f4.wav"));
  paths.insert(paths.end(), others.begin(), others.end());
  previous.MakeCurrent();
  std::vector<std::string> firsts;
  // The path ends where the name in brackets begins.
  for (const std::string& entry : paths) firsts.push_back(entry.substr(0, entry.find(" [")));
  // The last sample lies outside the test folder, so Describe does not shorten its path. The
  // expected text goes through TDirectory to get the ".." written in the same way.
  EXPECT_EQ(firsts, (std::vector<std::string>{"~/samples/c4.wav", "/abs/d4.wav", "~/sub/e4.wav", "rel/x.wav",
                                              Utf8(TDirectory(ToPath(mFolder + "../up/")).Path()) + "f4.wav"}));
}

// One entry has nearly everything changed and the others only a few fields, so the expected text
// shows both which opcodes are written and which are left out at their defaults.
TEST_F(SfzMultiSampleFileTest, WrittenFilesAreExactAndReadBack) {
  TMultiSampleFile::TSampleList samples;
  const auto add = [&](const std::string& name) {
    TPtr<TSampleFile> s(new TSampleFile());
    s->mPath = ToPath(mFolder + name);
    s->mName = ToPath(name.substr(0, name.rfind('.')));
    samples.Append(s);
    // The returned pointer refers to the entry in the list, so changes made through it later also
    // show in `samples`.
    return s;
  };
  // NO_LOOP still writes loop_start and loop_end, here as 0. ONE_SHOT further down writes neither.
  add("plain.wav")->mLoopMode = TMultiSampleFile::kNoLoop;
  TPtr<TSampleFile> full = add("full.wav");
  full->mReleaseTrigger = 1;
  full->mRootKey = 48;
  full->mKeyRange[0] = 40, full->mKeyRange[1] = 60;
  full->mVelocityRange[0] = 1, full->mVelocityRange[1] = 90;
  full->mPitchKeyTracking = 50;
  // 0.1 has no exact float. It is written with nine significant digits, 0.100000001, enough to
  // read the same float back, while -6.5 and 25 stay short.
  full->mAmplitudeVelocityTracking = 0.1f;
  full->mInterpolation = 1;
  full->mOversampling = true;
  full->mLoopMode = TMultiSampleFile::kLoopSustain;
  full->mLoopStart = 5, full->mLoopEnd = 77;
  full->mTranspose = -12, full->mTune = 33;
  full->mVolume = -6.5f, full->mPanning = 25.0f;
  add("shot.wav")->mLoopMode = TMultiSampleFile::kOneShot;
  TPtr<TSampleFile> fromFile = add("keep.wav");
  // The default, for which no loop_mode line is written; a reader that finds none arrives at the
  // same value.
  fromFile->mLoopMode = TMultiSampleFile::kLoopFromFile;
  // 9 is no known interpolation, so the writer falls back to NO_INTERPOLATION.
  fromFile->mInterpolation = 9;

  const std::string path = mFolder + "out.sfz";
  TPtr<TSfzMultiSampleFile> file(new TSfzMultiSampleFile(ToPath(path)));
  file->SetOverlappingMode(TMultiSampleFile::kOverlapRandom);
  file->SetSampleList(samples);
  file->Write();
  const std::string expected =
      "// Created with " + Utf8(ProductString()) + " - " + Utf8(ProductHomeURL()) +
      "\n\n<control>\noverlapping_mode=RANDOM\n"
      "\n<region>\nsample=" +
      mFolder +
      "plain.wav\nloop_mode=NO_LOOP\nloop_start=0\nloop_end=0\n"
      "\n<region>\nsample=" +
      mFolder +
      "full.wav\ntrigger=TRIGGER_RELEASE\npitch_keycenter=48\nlokey=40 hikey=60\n"
      "lovel=1 hivel=90\npitch_keytrack=50\namp_veltrack=0.100000001\ninterpolation=INTERPOLATE_LINEAR\n"
      "oversampling=1\nloop_mode=LOOP_SUSTAIN\nloop_start=5\nloop_end=77\ntranspose=-12\ntune=33\nvolume=-6.5\npan=25\n"
      "\n<region>\nsample=" +
      mFolder +
      "shot.wav\nloop_mode=ONE_SHOT\n"
      "\n<region>\nsample=" +
      mFolder + "keep.wav\ninterpolation=NO_INTERPOLATION\n";
  const TBytes bytes = ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

  int32_t mode = -1;
  const std::vector<std::string> back = Read(path, &mode);
  EXPECT_EQ(mode, TMultiSampleFile::kOverlapRandom);
  // The file holds 0 where this entry had 9, so the entry is changed to match before the lists are
  // compared.
  fromFile->mInterpolation = 0;  // written as none
  std::vector<std::string> written;
  for (const TPtr<TSampleFile>& s : samples) written.push_back(Describe(*s));
  EXPECT_EQ(back, written);

  // Mode 0 writes no control section.
  file->SetOverlappingMode(TMultiSampleFile::kOverlapAll);
  file->SetSampleList(TMultiSampleFile::TSampleList());
  file->Write();
  const TBytes bare = ReadFileBytes(path);
  // Only the first line is left, so a second Write() replaces the old content and does not append
  // to it.
  EXPECT_EQ(std::string(bare.begin(), bare.end()),
            "// Created with " + Utf8(ProductString()) + " - " + Utf8(ProductHomeURL()) + "\n");
}

TEST_F(SfzMultiSampleFileTest, Refusals) {
  // Neither this file nor the next exists, but the messages differ: the ending is judged before
  // the file is opened.
  EXPECT_EQ(Read(mFolder + "bank.sf2"), std::vector<std::string>{"Unknown or unsupported multi-sample file."});
  EXPECT_EQ(Read(mFolder + "missing.sfz"), std::vector<std::string>{"Could not open the file for reading!"});
  // Unclosed RTF groups must give a single line; the test does not fix its wording.
  EXPECT_EQ(Read(Write("broken.sfz", "{\\rtf1 {\\fonttbl")).size(), 1u);

  TPtr<TSfzMultiSampleFile> nowhere(new TSfzMultiSampleFile(ToPath(mFolder + "no/such/folder.sfz")));
  // Write() does not create the folders that are missing.
  EXPECT_EQ(ThrownText([&] { nowhere->Write(); }), "Could not open the file for writing!");

  // A disk that fills up while the file is written.
  TMultiSampleFile::TSampleList many;
  // Each entry takes at least the 17 characters of its header and "sample=" besides the path, so
  // 200 entries need more than 3400 bytes, well above the limit of 1000 set below.
  for (int i = 0; i < 200; ++i) {
    TPtr<TSampleFile> s(new TSampleFile());
    s->mPath = ToPath(mFolder + "sample" + std::to_string(i) + ".wav");
    many.Append(s);
  }
  const std::string target = mFolder + "full.sfz";
  // Runs in the child process of EXPECT_EXIT, so the ignored signal and the lowered limit do not
  // reach the other tests.
  const auto writeOnFullDisk = [&] {
    // By default this signal ends the process once the file passes the limit. When it is ignored,
    // the write call fails with an error instead, which the writer has to notice and report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(1000), rlim_t(1000)};
    setrlimit(RLIMIT_FSIZE, &limit);
    TPtr<TSfzMultiSampleFile> file(new TSfzMultiSampleFile(ToPath(target)));
    file->SetSampleList(many);
    const std::string thrown = ThrownText([&] { file->Write(); });
    // The child can hand back only its exit code, so the message is compared here: 0 for the
    // expected text, 1 for another or none.
    std::exit(thrown == "File I/O error: Please make sure that there is enough space available on the device!" ? 0 : 1);
  };
  EXPECT_EXIT(writeOnFullDisk(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace velmora
