/*
 * Loads small test libraries through the fixture's Load and checks what the host made of them. A
 * test first sets the fields of the library's Control(), then calls Load, which returns an empty
 * pointer on failure. The outcome is read from three places: the texts in the host's log, the
 * opcodes the library recorded, and the state of the TVstPlug and its effect record. Log and
 * opcode list keep growing, so tests compare counts from before and after, or set mOpcodeCount to
 * 0 before the step they look at.
 */
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "foundation/threads/ProcessorInfo.h"
#include "hosting/vst/VstTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::ReadFileBytes;
using VelmoraTest::TestEffectOf;
using VelmoraTest::TestPlugPath;
using VelmoraTest::TTestPlugControl;
using VelmoraTest::TTestPlugLibrary;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileBytes;
using VelmoraTest::WriteFileText;

constexpr const char* kInstantiateFault = "Instantiate FAILED (caught structured exception) !!!";

class VstPlugLoadingTest : public VelmoraTest::TVstTest {
 protected:
  // The lines that contain any of the texts, in the order they were logged.
  std::vector<std::string> LinesWith(const std::vector<std::string>& texts) const {
    std::vector<std::string> found;
    for (const std::string& line : LogLines()) {
      for (const std::string& text : texts) {
        if (line.find(text) != std::string::npos) {
          // Collects the text that was searched for, not the line it was found in, so results
          // compare directly with expected lists that hold no paths or numbers. A line that
          // contains two of the texts gives two entries, in the order of the texts argument.
          found.push_back(text);
        }
      }
    }
    return found;
  }

  // A link of another name to one of the test libraries.
  std::string Link(const std::string& name, const std::string& library = "VelmoraTestPlug") {
    const std::string path = mFolder + name;
    // symlink fails when the name exists already, so a test can link a name once; a second use has
    // to look for the file first.
    EXPECT_EQ(0, symlink(TestPlugPath(library).c_str(), path.c_str()));
    return path;
  }

  std::string FileWith(const std::string& name, const std::vector<uint8_t>& bytes) {
    // The folder and the name are joined without a separator, so mFolder has to bring its own
    // slash at the end.
    const std::string path = mFolder + name;
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }
};

// Each row gives a path and the exact texts its load must add to the log. The rows go further into
// loading step by step: a file that is no usable library, one that cannot be mapped, one without a
// main entry, and finally entries whose record fails the check of the magic.
TEST_F(VstPlugLoadingTest, EveryFailureLogsItsLinesInOrder) {
  std::vector<uint8_t> library = ReadFileBytes(TestPlugPath("VelmoraTestPlug"));
  // The lines below copy and read a whole ELF header from this buffer, so a missing or empty
  // library has to end the test here.
  ASSERT_GT(library.size(), sizeof(Elf64_Ehdr));
  std::vector<uint8_t> elf32(library.begin(), library.begin() + sizeof(Elf64_Ehdr));
  elf32[EI_CLASS] = ELFCLASS32;
  // Byte 18 is the low byte of e_machine: 16 identification bytes and the two of e_type come
  // before it. Class and machine are changed together, so the header describes a consistent 32-bit
  // file.
  elf32[18] = EM_386;
  // Passes the look at the symbols, then the loader finds nothing to map.
  std::vector<uint8_t> unmappable = library;
  // Points into the copy that is changed next. That works because the fill covers just the program
  // header table, and e_phoff, e_phnum and e_phentsize stay readable in the header. A zeroed entry
  // has the type PT_NULL, so no PT_LOAD entry is left, while sections and symbols are untouched.
  const Elf64_Ehdr* header = reinterpret_cast<const Elf64_Ehdr*>(unmappable.data());
  std::fill_n(unmappable.begin() + long(header->e_phoff), header->e_phnum * header->e_phentsize, 0);

  const std::string trying = "Trying to instantiate";
  // Error '8' stands for a file that exists but cannot be used as a library, '2' for one that does
  // not exist; both end in the same second line.
  const struct {
    std::string mPath;
    std::vector<std::string> mLines;
  } rows[] = {
      {FileWith("Notes.so", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}),
       {trying, "failed to load the DLL - Error:'8'",
        "Instantiate FAILED (failed to access the DLL)"}},
      {FileWith("Truncated.so", std::vector<uint8_t>(library.begin(), library.begin() + 200)),
       {trying, "failed to load the DLL - Error:'8'",
        "Instantiate FAILED (failed to access the DLL)"}},
      {FileWith("Old32.so", elf32),
       {trying, "failed to load the DLL - Error:'8'",
        "Instantiate FAILED (failed to access the DLL)"}},
      {mFolder + "Missing.so",
       {trying, "failed to load the DLL - Error:'2'",
        "Instantiate FAILED (failed to access the DLL)"}},
      {FileWith("Unmappable.so", unmappable),
       {trying, "Instantiate FAILED (failed to load the DLL - error:", "loadable segments"}},
      {TestPlugPath("VelmoraTestPlugBootstrapOnly"),
       {trying, "Ignoring jBridge bootstrip dll", "Instantiate FAILED (No main) !!!"}},
      {TestPlugPath("VelmoraTestPlugBadMagic"), {trying, "Instantiate FAILED (MagicMatch) !!!"}},
      {TestPlugPath("VelmoraTestPlugNullEffect"), {trying, "Instantiate FAILED (MagicMatch) !!!"}},
  };
  // Has to hold each text the rows use, since a text left out here would not be collected and its
  // row would fail. "Instantiate OK" belongs to no row: it is listed so that a load that succeeds
  // by mistake shows up as an extra entry.
  const std::vector<std::string> all = {trying,
                                        "failed to load the DLL - Error:'8'",
                                        "failed to load the DLL - Error:'2'",
                                        "Instantiate FAILED (failed to access the DLL)",
                                        "Instantiate FAILED (failed to load the DLL - error:",
                                        "loadable segments",
                                        "Ignoring jBridge bootstrip dll",
                                        "Instantiate FAILED (No main) !!!",
                                        "Instantiate FAILED (MagicMatch) !!!",
                                        "Instantiate OK"};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mPath);
    // The log is shared by the rows. If three earlier rows left nine entries, this row's own begin
    // at index 9.
    const size_t before = LinesWith(all).size();
    EXPECT_FALSE(Load(row.mPath));
    const std::vector<std::string> lines = LinesWith(all);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(before), lines.end()), row.mLines);
  }
  // A failed load is reported in the log alone; none of the eight rows may bring up a message box.
  EXPECT_EQ(mMessages.Count("box"), 0);
}

// mEffectsMade of 1 proves that the entry point ran and handed out a record. The empty opcode list
// then shows that the host sent nothing through that record, not even kEffClose, because without
// the magic its function pointers mean nothing.
TEST_F(VstPlugLoadingTest, ARecordWithoutTheMagicIsNeverOpenedOrClosed) {
  // Made before Load, so that its counters cover the whole attempt and can still be read after
  // Load has failed.
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlugBadMagic"));
  EXPECT_FALSE(Load(TestPlugPath("VelmoraTestPlugBadMagic")));
  EXPECT_EQ(library.Control().mEffectsMade, 1);
  EXPECT_TRUE(library.Opcodes().empty());
}

TEST_F(VstPlugLoadingTest, TheOldEntryNameLoadsAndOpens) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlugMainOnly"));
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlugMainOnly"));
  ASSERT_TRUE(plug);
  EXPECT_EQ(LogCount("Instantiate OK"), 1);
  const std::vector<int32_t> opcodes = library.Opcodes();
  // Loading sends other opcodes too, so this looks for the open call anywhere in the list and not
  // at a fixed place.
  EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), vst::kEffOpen), opcodes.end());
  // Load itself has passed on the sample rate and block size and switched the plug-in on; the test
  // does nothing for it.
  EXPECT_EQ(TestEffectOf(*plug).mMainsOn, 1);
  EXPECT_EQ(TestEffectOf(*plug).mSampleRate, 48000.0f);
  EXPECT_EQ(TestEffectOf(*plug).mBlockSize, 256);
}

TEST_F(VstPlugLoadingTest, AFaultInTheEntryPointEndsLoadingWithoutABox) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  // Three of the kinds are processor faults, the last is a thrown C++ exception. The host has to
  // turn both sorts into the same log line and an empty pointer.
  for (int kind : {VelmoraTest::kFaultBadAccess, VelmoraTest::kFaultIllegalInstruction,
                   VelmoraTest::kFaultDivisionByZero, VelmoraTest::kFaultThrow}) {
    SCOPED_TRACE(kind);
    library.Control().mFaultPlace = VelmoraTest::kPlaceEntry;
    library.Control().mFaultKind = kind;
    const int before = LogCount(kInstantiateFault);
    EXPECT_FALSE(Load(TestPlugPath("VelmoraTestPlug")));
    EXPECT_EQ(LogCount(kInstantiateFault), before + 1);
    // A fault leaves the entry point without a normal return, so this checks that the mark of the
    // plug-in in progress is cleared on that way out as well.
    EXPECT_EQ(PluginBeingInstantiated(), nullptr);
  }
  // A box could still be waiting as a command for the GUI, so the pending commands run first;
  // otherwise the count of 0 would prove little.
  RunGuiCommands();
  EXPECT_EQ(mMessages.Count("box"), 0);
  // The guards leave nothing behind: the library loads again.
  library.Control().mFaultPlace = VelmoraTest::kPlaceNone;
  // mFaultKind still holds kFaultThrow here; taking back the place is enough to stop the fault.
  EXPECT_TRUE(Load(TestPlugPath("VelmoraTestPlug")));
}

TEST_F(VstPlugLoadingTest, NamesComeFromTheFileAndTheVendorText) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  // Name and product name follow the file, the display name joins vendor and product.
  // "Acme_Echo.so" keeps its full name, but its display name drops the repeated vendor: "Acme:
  // Echo". For "mda Piano.so" the prefix of the file name wins over the vendor text "Vendor
  // String". With mVendorAnswer 0 the text "Acme" is ignored although it is there.
  const struct {
    std::string mFile;
    const char* mVendor;
    int mVendorAnswer;
    const char* mName;
    const char* mVendorName;
    const char* mDisplayName;
  } rows[] = {
      {"Synth1.so", "Acme Software GmbH", 1, "Synth1", "Acme", "Acme: Synth1"},
      {"Acme_Echo.so", "Acme", 1, "Acme_Echo", "Acme", "Acme: Echo"},
      {"mda Piano.so", "Vendor String", 1, "mda Piano", "mda", "mda: Piano"},
      {"Piano.so", "Acme", 0, "Piano", "Unknown Vendor", "Unknown Vendor: Piano"},
      {"Organ.so", "", 1, "Organ", "Unknown Vendor", "Unknown Vendor: Organ"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mFile);
    std::strcpy(library.Control().mVendor, row.mVendor);
    library.Control().mVendorAnswer = row.mVendorAnswer;
    // The same library is loaded under another link name for each row, since the name is taken
    // from the path that was given and not from the link's target.
    TPtr<TVstPlug> plug = Load(Link(row.mFile));
    ASSERT_TRUE(plug);
    EXPECT_EQ(Utf8(plug->Name()), row.mName);
    EXPECT_EQ(Utf8(plug->ProductName()), row.mName);
    EXPECT_EQ(Utf8(plug->Vendor()), row.mVendorName);
    EXPECT_EQ(Utf8(plug->DisplayName()), row.mDisplayName);
  }
  // A vendor text that fills the host's 1024 bytes without its zero ends
  // at the buffer's end.
  library.Control().mVendorFill = 1024;
  TPtr<TVstPlug> plug = Load(Link("Filled.so"));
  // Comes before the assertion, which leaves the test at once when it fails, so the setting is
  // taken back in that case too.
  library.Control().mVendorFill = 0;
  ASSERT_TRUE(plug);
  const std::string vendor = Utf8(plug->Vendor());
  // Any other character would come from memory behind the buffer. The size limits allow 1001 to
  // 1023 characters: the text is neither thrown away nor longer than a 1024 byte buffer can hold
  // beside its end.
  EXPECT_EQ(vendor.find_first_not_of('v'), std::string::npos) << vendor;
  EXPECT_GT(vendor.size(), 1000u);
  EXPECT_LT(vendor.size(), 1024u);
}

TEST_F(VstPlugLoadingTest, ShellSubPluginsAreNamedByTheirEffectName) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  std::strcpy(library.Control().mEffectName, " Acme: Bass ");
  std::strcpy(library.Control().mVendor, "Acme Inc");
  // With a sub-plug-in ID the effect name takes the place of the file name. Name() keeps it
  // unchanged, ProductName() loses the colon and the outer blanks, and DisplayName() puts the
  // cleaned vendor "Acme" in front of what remains, "Bass".
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"), "1234");
  ASSERT_TRUE(plug);
  EXPECT_EQ(Utf8(plug->Name()), " Acme: Bass ");
  EXPECT_EQ(Utf8(plug->ProductName()), "Acme Bass");
  EXPECT_EQ(Utf8(plug->DisplayName()), "Acme: Bass");

  // A sub-plug-in without a name is closed again.
  library.Control().mEffectNameAnswer = 0;
  // Empties the record, so that the last opcode below belongs to the failing load.
  library.Control().mOpcodeCount = 0;
  EXPECT_FALSE(Load(TestPlugPath("VelmoraTestPlug"), "1234"));
  EXPECT_EQ(LogCount("Instantiate FAILED (No EffectName) !!!"), 1);
  // This record had passed the check of the magic and was opened, so giving up has to include the
  // close call.
  EXPECT_EQ(library.Opcodes().back(), vst::kEffClose);
}

TEST_F(VstPlugLoadingTest, TheCurrentIdIsTheShellIdBeingOpened) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  for (const auto& [text, id] :
       std::vector<std::pair<std::string, int>>{{"", 0}, {"77", 77}, {"x", 0}}) {
    TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"), text);
    if (id == 0 && !text.empty()) {
      continue;  // a sub-plug-in ID that does not parse opens the shell itself
    }
    // Read after Load has returned: the ID 77 still stands then, and is not reset at the end of
    // loading.
    EXPECT_EQ(ShellIdBeingInstantiated(), id) << text;
  }
}

TEST_F(VstPlugLoadingTest, VersionAnswersGiveTheirClasses) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  // Classes belong to exact version numbers. 2350 lies between two known versions and gives 0, not
  // the class below it, while 2500 shares class 5 with 2400.
  const int32_t versions[] = {0, 2, 2100, 2350, 2400, 2500};
  const int classes[] = {0, 1, 2, 0, 5, 5};
  for (size_t i = 0; i < std::size(versions); ++i) {
    library.Control().mVersion = versions[i];
    TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
    ASSERT_TRUE(plug);
    EXPECT_EQ(plug->VersionClass(), classes[i]) << versions[i];
  }
  // One analysis line for each of the six loads. The quoted name is the display name, made of the
  // vendor and the library's file name.
  EXPECT_EQ(LogCount("Analyzing VST plugin 'Velmora Tests: VelmoraTestPlug', Unique ID:"), 6);
}

TEST_F(VstPlugLoadingTest, WorkaroundsFollowIdsAndNames) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  const auto id = [](const char* text) {
    // Reads four characters, which is why the shorter "VCP " is written with a trailing blank.
    return vst::FourCharacters(text[0], text[1], text[2], text[3]);
  };
  struct TRow {
    int32_t mId;
    std::string mFile;
    std::string mLog;
  };
  // Five rows differ in the ID alone and share P.so; the row with "Thing (z).so" brings a file
  // name of its own.
  const TRow rows[] = {
      {id("CWam"), "P.so", "Enforcing Stereo IO bus routing for plugin 'Velmora Tests: P'"},
      {id("NMph"), "P.so",
       "Enforce using 'Accumulate' processing functions for plugin 'Velmora Tests: P'"},
      {id("GLTC"), "P.so",
       "Forced static processing buffers (256 Samples) for plug 'Velmora Tests: P'"},
      {id("VCP "), "P.so", "Forced NO static processing buffers for plug 'Velmora Tests: P'"},
      {id("VTst"), "Thing (z).so",
       "Disabled auto suspending for plugin 'Velmora Tests: Thing (z)'"},
      {id("rsfz"), "P.so", "Disabled multi processor support for plug 'Velmora Tests: P'"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mLog);
    library.Control().mUniqueId = row.mId;
    const std::string path = mFolder + row.mFile;
    // P.so is linked by the first row that uses it. Linking it again would fail the check in Link.
    if (access(path.c_str(), F_OK) != 0) {
      Link(row.mFile);
    }
    TPtr<TVstPlug> plug = Load(path);
    ASSERT_TRUE(plug);
    // The log covers the earlier rows too, yet 1 is right for each: no row's text is contained in
    // that of another.
    EXPECT_EQ(LogCount(row.mLog), 1);
    if (row.mId == id("CWam")) {
      EXPECT_TRUE(plug->EnforcesStereoBusRouting());
    } else if (row.mId == id("NMph")) {
      // The choice of the accumulating functions shows in the effect record itself, where the
      // replacing flag is off after loading.
      EXPECT_EQ(plug->Effect()->mFlags & vst::kFlagCanReplacing, 0);
    } else if (row.mId == id("GLTC")) {
      EXPECT_TRUE(plug->NeedsStaticProcessingBuffer());
      // The plug-in must have been told the static size; the host's own flag alone would not be
      // enough.
      EXPECT_EQ(TestEffectOf(*plug).mBlockSize, TAudioPlugin::kStaticProcessingBlockSize);
    } else if (row.mId == id("VCP ")) {
      EXPECT_FALSE(plug->NeedsStaticProcessingBuffer());
    } else if (row.mId == id("rsfz")) {
      EXPECT_FALSE(plug->SupportsMultiProcessors());
    } else {
      EXPECT_FALSE(plug->AutoSuspendingEnabled());
    }
  }
  // Two parameters of this one are hidden from everything.
  library.Control().mUniqueId = id("DPol");
  library.Control().mNumParams = 5;
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  // 5 - 2 = 3, and the cache has to be shortened in the same way as the count.
  EXPECT_EQ(plug->NumParameters(), 3);
  EXPECT_EQ(plug->CachedParameterCount(), 3);
}

TEST_F(VstPlugLoadingTest, OldNovationNamesPauseThroughTheSleep) {
  // The lambda below captures nothing, so it can reach the list only because it is static. A
  // static list also outlives the test, hence the clear() for repeated runs.
  static std::vector<int> sPauses;
  sPauses.clear();
  // Has to be in place before Load, which is where the pauses happen. Recording them also spares
  // the test 5 * 500 ms of real waiting.
  TVstPlug::SetSleepFunction([](int milliseconds) { sPauses.push_back(milliseconds); });
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  EXPECT_TRUE(Load(Link("V-Station.so")));
  TVstPlug::SetSleepFunction(nullptr);
  EXPECT_EQ(LogCount("Plug is an old Novation plug (unknown version)..."), 1);
  // The pauses are expected with more than one logical processor; on a single one the test checks
  // just the log line.
  if (LogicalProcessorCount() > 1) {
    EXPECT_EQ(sPauses, std::vector<int>(5, 500));
  }
}

TEST_F(VstPlugLoadingTest, AShellListsItsSubPluginsOnceAndCachesNoParameters) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  TTestPlugControl& control = library.Control();
  control.mCategory = vst::kPlugCategoryShell;
  // 11 appears twice. The list keeps the first appearance and its order, so four entries become
  // 11, 22, 33.
  const int32_t ids[] = {11, 22, 11, 33};
  for (int i = 0; i < 4; ++i) {
    control.mShellIds[i] = ids[i];
    std::snprintf(control.mShellNames[i], sizeof(control.mShellNames[i]), "Sub %d", ids[i]);
  }
  control.mShellCount = 4;
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  const TStringList shellIds = plug->ShellPluginIds();
  ASSERT_EQ(shellIds.Count(), 3);
  EXPECT_EQ(Utf8(shellIds[0]), "11");
  EXPECT_EQ(Utf8(shellIds[1]), "22");
  EXPECT_EQ(Utf8(shellIds[2]), "33");
  // A shell is a container for its sub-plug-ins, so none of its own parameters are cached.
  EXPECT_EQ(plug->CachedParameterCount(), 0);
}

TEST_F(VstPlugLoadingTest, LoadingLeavesTheDefaultWordInTheCallersSlotOnly) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  EXPECT_EQ(plug->SlotMxcsr(kThreadRoleGui), TVstPlug::kDefaultMxcsr);
  // The audio slot holds one bit more than the default word. Had loading written to both slots,
  // the two words would be equal.
  EXPECT_EQ(plug->SlotMxcsr(kThreadRoleAudio), TVstPlug::kDefaultMxcsr | 0x8000u);
}

TEST_F(VstPlugLoadingTest, ParametersAndProgramsAnswerWithinTheirCountsOnly) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  library.Control().mNumPrograms = 4;
  // Adds to the library's own flags and keeps the rest, so the synth flag stays off, as checked
  // below.
  library.Control().mFlags |= vst::kFlagHasEditor | vst::kFlagProgramChunks;
  TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
  ASSERT_TRUE(plug);
  EXPECT_TRUE(plug->HasEditor());
  EXPECT_TRUE(plug->UsesChunks());
  EXPECT_FALSE(plug->IsSynth());
  // Two parameters make 0 and 1 the valid indexes. Index 1 has no name of its own and gets one
  // built from its index.
  EXPECT_EQ(plug->NumParameters(), 2);
  const TAudioPluginParameterInfo gain = plug->ParameterName(0);
  EXPECT_EQ(Utf8(gain.mName), "Gain");
  EXPECT_EQ(Utf8(gain.mUnitLabel), "");  // "Unknown" means none
  EXPECT_EQ(gain.mValue, 0.5f);
  const TAudioPluginParameterInfo unnamed = plug->ParameterName(1);
  EXPECT_EQ(Utf8(unnamed.mName), "Parameter: 1");
  EXPECT_EQ(Utf8(unnamed.mUnitLabel), "dB");
  EXPECT_EQ(Utf8(plug->ParameterDisplay(0)), "0.500000");
  // From here to the next check of the opcodes each call uses an index outside its range: 2 and 7
  // of two parameters, -1, and program 4 of four. The host has to answer them itself with empty
  // text or 0, without asking the plug-in.
  library.Control().mOpcodeCount = 0;
  EXPECT_EQ(Utf8(plug->ParameterName(2).mName), "");
  EXPECT_EQ(Utf8(plug->ParameterDisplay(-1)), "");
  EXPECT_EQ(plug->GetParameterValue(2), 0.0f);
  plug->SetParameterValue(7, 1.0f);
  plug->SetProgram(4);
  EXPECT_TRUE(library.Opcodes().empty());
  // The highest valid program is 3, so 2 gets through and shows that the calls above were refused
  // for their range.
  plug->SetProgram(2);
  EXPECT_EQ(plug->CurrentProgram(), 2);
  EXPECT_EQ(Utf8(plug->PresetFolder().Path()), VELMORA_TEST_PLUG_DIR);
}

TEST_F(VstPlugLoadingTest, ReleasingASwitchedOffPlugInOnlyClosesIt) {
  TTestPlugLibrary library(TestPlugPath("VelmoraTestPlug"));
  for (bool switchOff : {false, true}) {
    SCOPED_TRACE(switchOff);
    TPtr<TVstPlug> plug = Load(TestPlugPath("VelmoraTestPlug"));
    ASSERT_TRUE(plug);
    if (switchOff) {
      plug->SetActive(false);
    }
    // Comes after SetActive(false), which has already sent kEffMainsChanged. Unload must not send
    // it a second time, so just kEffClose remains in that round.
    library.Control().mOpcodeCount = 0;
    plug->Unload();
    const std::vector<int32_t> expected =
        switchOff ? std::vector<int32_t>{vst::kEffClose}
                  : std::vector<int32_t>{vst::kEffMainsChanged, vst::kEffClose};
    EXPECT_EQ(library.Opcodes(), expected);
    EXPECT_EQ(plug->Effect(), nullptr);
  }
  // One line per round. The pointers have gone out of scope by now, so destroying a plug-in after
  // Unload must not release it again.
  EXPECT_EQ(LogCount("was released"), 2);
}

}  // namespace

}  // namespace velmora
