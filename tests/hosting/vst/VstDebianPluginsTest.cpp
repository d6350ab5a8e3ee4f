/*
 * Loads real VST libraries through the host code and checks what they report, how they sound and
 * how their state travels. Signals are made in memory, pushed through a plug-in block by block and
 * judged by peak position, energy or the level at single frequencies. State tests move one
 * instance off its defaults, take its chunk or files and load these into a fresh instance, whose
 * values or sound must match. The scan test goes through the host singleton and its preferences
 * instead, and counts log lines. The module of this build is tested where it exists and skipped
 * otherwise.
 */
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cmath>
#include <complex>

#include "hosting/AudioPluginHost.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"
#include "hosting/vst/VstPlugNames.h"
#include "hosting/vst/VstTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::TTestBlock;
using VelmoraTest::Utf8;

// What a foreign library keeps for good (the LSP plug-ins leak a little
// per instance, this build's module through the libraries it links) is
// not ours to report.
struct TForeignLeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
  // Leak checking skips what this thread allocates while the object lives. Declare it before the
  // plug-in pointer: locals are destroyed in reverse order, so it then covers the load, the use
  // and the release.
  __lsan::ScopedDisabler mDisabler;
#endif
};

const std::string& kLimiter = VelmoraTest::kLimiterPlugin;
const std::string& kLspCore = VelmoraTest::kLspCorePlugin;
const std::string& kEqualizer = VelmoraTest::kEqualizerPlugin;
const std::string& kNekobi = VelmoraTest::kNekobiPlugin;
// Expected numbers below depend on this rate: 240 samples read as 5 ms, and the lengths of signals
// and tails are fractions of it.
constexpr int kRate = 48000;
constexpr int kDebianBlock = 256;

// The signal must have been rendered at kRate, or the frequency would be looked for in the wrong
// place.
double Level(const std::vector<float>& signal, double frequency) {
  return VelmoraTest::ToneLevel(signal, frequency, kRate);
}

class VstDebianPluginsTest : public VelmoraTest::TVstTest {
 protected:
  // Runs the signal through the plug-in in blocks; the first output
  // channel's frames.
  std::vector<float> Run(TVstPlug& plug, const std::vector<float>& input) {
    // The result is as long as the input. 12000 frames take 47 blocks: the last one copies and
    // keeps 224 frames, though the plug-in still processes a full 256.
    std::vector<float> output;
    TAudioTimeInfo time;
    for (size_t start = 0; start < input.size(); start += kDebianBlock) {
      // At least one channel each way, so that mOutputs[0] exists whatever the plug-in reports.
      TTestBlock block(std::max(plug.Effect()->mNumInputs, 1),
                       std::max(plug.Effect()->mNumOutputs, 1), kDebianBlock);
      const size_t count = std::min(input.size() - start, size_t(kDebianBlock));
      // Each input channel gets the same signal, so a stereo effect sees identical sides.
      for (std::vector<float>& channel : block.mInputs) {
        std::copy_n(input.begin() + long(start), count, channel.begin());
      }
      plug.ProcessBlock(block.Inputs(), block.Outputs(), time, kDebianBlock);
      output.insert(output.end(), block.mOutputs[0].begin(),
                    block.mOutputs[0].begin() + long(count));
    }
    return output;
  }

  static std::vector<float> Sine(double frequency, double amplitude, int frames) {
    std::vector<float> signal(static_cast<size_t>(frames), 0.0f);
    for (int i = 0; i < frames; ++i) {
      signal[size_t(i)] = float(amplitude * std::sin(2.0 * M_PI * frequency * i / kRate));
    }
    return signal;
  }

  // A limiter whose values are off every default: one step of a fixed
  // walk per parameter, as the plug-in keeps them. Its switches and lists
  // answer what they were set to until their values pass through its
  // state, so the walk reaches the limiter through the chunk of another.
  TPtr<TVstPlug> MovedLimiter() {
    // Null when either load fails, so callers assert the result before using it.
    TPtr<TVstPlug> walked = Load(kLimiter, "", kRate, kDebianBlock);
    TPtr<TVstPlug> moved = Load(kLimiter, "", kRate, kDebianBlock);
    if (!walked || !moved) {
      return TPtr<TVstPlug>();
    }
    for (int i = 0; i < walked->NumParameters(); ++i) {
      // The fractional part keeps the values within 0 to 1: parameters 0, 1 and 2 get 0.37, 0.74
      // and 0.11.
      walked->SetParameterAndNotify(i, float(std::fmod(0.37 * (i + 1), 1.0)));
    }
    const TByteArray chunk = walked->GetChunk();
    moved->SetChunk(chunk.Data(), chunk.Size());
    return moved;
  }

  // Index of the first parameter with exactly this name, or -1 when there is none.
  static int ParameterIndex(TVstPlug& plug, const std::string& name) {
    for (int i = 0; i < plug.NumParameters(); ++i) {
      if (Utf8(plug.ParameterName(i).mName) == name) {
        return i;
      }
    }
    return -1;
  }
};

TEST_F(VstDebianPluginsTest, TheLimiterReportsItsLatencyAndDelaysByIt) {
  TForeignLeaksIgnored lsp;
  TPtr<TVstPlug> plug = Load(kLimiter, "", kRate, kDebianBlock);
  ASSERT_TRUE(plug);
  EXPECT_EQ(plug->Effect()->mUniqueId, vst::FourCharacters('r', 'f', 'u', 'c'));
  EXPECT_EQ(Utf8(plug->DisplayName()), "LSP VST: limiter-stereo");
  EXPECT_EQ(plug->NumParameters(), 27);
  std::vector<float> impulse(size_t(kDebianBlock) * 4, 0.0f);
  // A single sample at frame 10 makes the delay readable from the output: with a latency of 240
  // the peak must land at frame 250.
  impulse[10] = 0.25f;
  const std::vector<float> output = Run(*plug, impulse);
  // It tells its latency once it has settled on its settings.
  EXPECT_EQ(plug->Latency(), 240);
  // Compares magnitudes, so a peak of inverted sign would be found as well.
  const auto peak = std::max_element(output.begin(), output.end(),
                                     [](float a, float b) { return std::fabs(a) < std::fabs(b); });
  EXPECT_EQ(peak - output.begin(), 250);
}

TEST_F(VstDebianPluginsTest, TheEqualizerTakesNoMidiNullsAtItsDefaultsAndRaisesByItsMaster) {
  TPtr<TVstPlug> plug = Load(kEqualizer, "", kRate, kDebianBlock);
  ASSERT_TRUE(plug);
  // The library offers main but not VSTPluginMain, so the successful load above shows that the
  // loader accepts the older entry too.
  const TVstLibraryEntries entries = ReadVstLibraryEntries(Text(kEqualizer));
  EXPECT_TRUE(entries.mMain);
  EXPECT_FALSE(entries.mVstPluginMain);
  EXPECT_EQ(plug->Effect()->mUniqueId, vst::FourCharacters('D', '3', 'E', 'Q'));
  EXPECT_EQ(Utf8(plug->DisplayName()), "DISTRHO: 3BandEQ-vst");
  char canDo[] = "receiveVstMidiEvent";
  // The plug-in answers -1, a plain no, to the MIDI question. The host must then report no MIDI
  // input and drop a queued note instead of leaving it pending.
  EXPECT_EQ(plug->Dispatch(vst::kEffCanDo, 0, 0, canDo), -1);
  EXPECT_FALSE(plug->ReceivesMidi());
  plug->QueueMidiEvent(0x90, 60, 100, 0, true);
  EXPECT_FALSE(plug->HasPendingMidi());

  std::vector<float> noise(size_t(kRate) / 4);
  uint32_t seed = 1;
  for (float& sample : noise) {
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on each run. Read as signed
    // and divided by 4e9, the samples stay within about 0.54 of zero.
    seed = seed * 1664525u + 1013904223u;
    sample = float(int32_t(seed)) / 4.0e9f;
  }
  const std::vector<float> same = Run(*plug, noise);
  double difference = 0.0;
  double energy = 0.0;
  for (size_t i = 0; i < noise.size(); ++i) {
    difference += std::pow(double(same[i]) - double(noise[i]), 2.0);
    energy += std::pow(double(noise[i]), 2.0);
  }
  // The error energy must be below a millionth of a millionth of the signal's. The tiny addend
  // keeps the logarithm finite when the output is identical, which then reads as -300 dB.
  EXPECT_LT(10.0 * std::log10(difference / energy + 1e-30), -120.0);

  const int master = ParameterIndex(*plug, "Master");
  ASSERT_GE(master, 0);
  // At this setting the test expects 12 dB, a factor of about 3.98, which takes the sine from 0.1
  // to roughly 0.4.
  plug->SetParameterValue(master, 0.75f);
  const std::vector<float> sine = Sine(1000.0, 0.1, kRate / 4);
  const std::vector<float> raised = Run(*plug, sine);
  // Past the parameter's smoothing.
  const std::vector<float> tail(raised.end() - kRate / 8, raised.end());
  // Cut like the output's tail: the last 6000 of 12000 frames, which hold 125 whole periods of
  // 1000 Hz, so both levels are measured over the same span.
  const std::vector<float> sineTail(sine.end() - kRate / 8, sine.end());
  EXPECT_NEAR(20.0 * std::log10(Level(tail, 1000.0) / Level(sineTail, 1000.0)), 12.0, 0.1);
}

TEST_F(VstDebianPluginsTest, NekobiIsAMonoSynthThatPlaysNote69At440Hz) {
  TPtr<TVstPlug> plug = Load(kNekobi, "", kRate, kDebianBlock);
  ASSERT_TRUE(plug);
  EXPECT_TRUE(plug->IsSynth());
  ASSERT_EQ(plug->NumOutputs(), 1);
  EXPECT_EQ(plug->OutputChannelCount(0), 1);
  // Sent before the first block, so the note sounds from the start of the run.
  plug->SendNoteOn(0, 69, 100, 0, true);
  const std::vector<float> output = Run(*plug, std::vector<float>(size_t(kRate) / 2, 0.0f));
  // Leaves out the first 6000 frames, so the start of the note does not count towards the levels.
  const std::vector<float> held(output.begin() + kRate / 8, output.end());
  const double at440 = Level(held, 440.0);
  EXPECT_GT(at440, 0.0);
  // Includes the neighbouring semitones, 415.3 and 466.2 Hz, and the octave below, so a mistuned
  // or wrongly transposed note fails. 440 Hz need only be the strongest of these, since a synth
  // tone may carry other partials.
  for (double other : {220.0, 330.0, 415.3, 466.2, 554.4}) {
    EXPECT_GT(at440, Level(held, other)) << other;
  }
}

TEST_F(VstDebianPluginsTest, TheSharedCoreOfTheLspPluginsIsNoPlugin) {
  // The load must come back empty, and for the stated reason: the log line tells this refusal from
  // other failures.
  EXPECT_FALSE(Load(kLspCore));
  EXPECT_EQ(LogCount("Instantiate FAILED (DLL is no VST Plug)"), 1);
}

TEST_F(VstDebianPluginsTest, AScanCachesThePluginsAndASecondOneLoadsNothing) {
  TForeignLeaksIgnored lsp;
  for (const std::string& path : {kLimiter, kLspCore, kEqualizer, kNekobi}) {
    // Links put just these four libraries into the test's folder, so the counts below do not
    // depend on what else is installed. The file name is appended directly, so mFolder has to end
    // in a slash.
    const std::string link = mFolder + path.substr(path.rfind('/') + 1);
    ASSERT_EQ(0, symlink(path.c_str(), link.c_str()));
  }
  TAudioPluginHostPrefs* pPrefs = TAudioPluginHostPrefs::Create(false);
  // The folder must be both set and enabled before the scan that is to find the links.
  pPrefs->mVstDirPath64Bit.SetValue(TDirectory(Text(mFolder)));
  pPrefs->mVstDirPathIsEnabled64Bit.SetValue(true);
  TAudioPluginHost& host = *TAudioPluginHost::Instance();
  TAudioPluginHostImpl* pVst = host.ArchitectureHost(kPluginArchitectureVst);
  ASSERT_NE(dynamic_cast<TVstHost*>(pVst), nullptr);
  pVst->ScanForPlugins();
  EXPECT_EQ(LogCount("Instantiate OK"), 3);
  EXPECT_EQ(LogCount("Instantiate FAILED (DLL is no VST Plug)"), 1);
  // The sum covers both lists, so the three accepted libraries count whichever way each is
  // classed.
  EXPECT_EQ(host.EffectPlugins(kPluginArchitectureVst).Count() +
                host.InstrumentPlugins(kPluginArchitectureVst).Count(),
            3);
  // The log keeps growing, so the second scan is compared with this tally and not with zero. An
  // equal count also means that the refused core library was not tried again.
  const int tried = LogCount("Trying to instantiate");
  pVst->ScanForPlugins();
  EXPECT_EQ(LogCount("Trying to instantiate"), tried);
  TAudioPluginHostPrefs::Destroy();
}

TEST_F(VstDebianPluginsTest, ThisBuildsOwnPluginNamesItselfAndItsBuses) {
  // A build without the module skips the test instead of failing it.
  if (access(VELMORA_PLUGIN_MODULE, F_OK) != 0) {
    GTEST_SKIP() << "the plug-in module is not built";
  }
  TForeignLeaksIgnored libraries;
  TPtr<TVstPlug> plug = Load(VELMORA_PLUGIN_MODULE, "", kRate, kDebianBlock);
  ASSERT_TRUE(plug);
  EXPECT_EQ(plug->Effect()->mUniqueId, vst::FourCharacters('V', 'M', 'P', 'X'));
  EXPECT_EQ(Utf8(plug->DisplayName()), "Velmora: Plexa");
  // Its input pair is there, switched off while no input is in use.
  int inputChannels = 0;
  // Adding up channels leaves open whether the pair is one stereo bus or two mono ones.
  for (int bus = 0; bus < plug->NumInputs(); ++bus) {
    inputChannels += plug->InputChannelCount(bus);
  }
  EXPECT_EQ(inputChannels, 2);
  ASSERT_EQ(plug->NumOutputs(), 12);
  // Bus indices start at 0 while the names count from 01, so bus 11 is "Out 12".
  EXPECT_EQ(Utf8(plug->OutputName(0)), "Out 01");
  EXPECT_EQ(Utf8(plug->OutputName(11)), "Out 12");
  plug = nullptr;
}

// ---- state: texts, chunks, information and preset files

std::vector<float> ParameterValues(const TVstPlug& plug) {
  // Asks for the current values one by one; the chunk test reads the cached ones separately.
  std::vector<float> values;
  for (int i = 0; i < plug.NumParameters(); ++i) {
    values.push_back(plug.GetParameterValue(i));
  }
  return values;
}

void ExpectSameValues(const std::vector<float>& actual, const std::vector<float>& expected) {
  // Guards the indexing below. A failed assertion leaves this helper but not the test that called
  // it.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    // Exact equality is meant: saved state must bring back the same floats, not close ones.
    EXPECT_EQ(actual[i], expected[i]) << i;
  }
}

std::string FormatOf(const std::string& path) {
  const std::vector<uint8_t> bytes = VelmoraTest::ReadFileBytes(path);
  // Bytes 8 to 11 of a preset file hold the four characters that name its format. A shorter file
  // gives an empty string, which matches no expected format.
  return bytes.size() >= 12 ? std::string(bytes.begin() + 8, bytes.begin() + 12) : std::string();
}

TEST_F(VstDebianPluginsTest, TheEqualizersParametersReadAsItWritesThem) {
  TPtr<TVstPlug> plug = Load(kEqualizer, "", kRate, kDebianBlock);
  ASSERT_TRUE(plug);
  struct TRow {
    const char* mName;
    const char* mLabel;
    const char* mDisplay;
  };
  for (const TRow& row :
       std::vector<TRow>{{"Low", "dB", "0.000000"}, {"Low-Mid Freq", "Hz", "220.000000"}}) {
    SCOPED_TRACE(row.mName);
    const int index = ParameterIndex(*plug, row.mName);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Utf8(plug->ParameterName(index).mUnitLabel), row.mLabel);
    EXPECT_EQ(Utf8(plug->ParameterDisplay(index)), row.mDisplay);
  }
  EXPECT_EQ(plug->NumPrograms(), 1);
  EXPECT_EQ(Utf8(plug->ProgramName(0)), "Default");
}

TEST_F(VstDebianPluginsTest, TheLimitersChunkCarriesItsValuesIntoAFreshInstance) {
  TForeignLeaksIgnored lsp;
  TPtr<TVstPlug> source = MovedLimiter();
  ASSERT_TRUE(source);
  ASSERT_TRUE(source->UsesChunks());
  const std::vector<float> values = ParameterValues(*source);
  const TByteArray chunk = source->GetChunk();
  ASSERT_GT(chunk.Size(), 0);
  TPtr<TVstPlug> fresh = Load(kLimiter, "", kRate, kDebianBlock);
  ASSERT_TRUE(fresh);
  // Without this difference the comparison below would pass even if SetChunk did nothing.
  ASSERT_NE(ParameterValues(*fresh), values);
  fresh->SetChunk(chunk.Data(), chunk.Size());
  EXPECT_EQ(values.size(), 27u);
  ExpectSameValues(ParameterValues(*fresh), values);
  std::vector<float> cached;
  for (int i = 0; i < fresh->NumParameters(); ++i) {
    // Setting a chunk must refresh the host's cached values too, not just those inside the
    // plug-in.
    cached.push_back(fresh->CachedParameterValue(i));
  }
  ExpectSameValues(cached, values);
}

TEST_F(VstDebianPluginsTest, TheLimitersInformationTextLineByLine) {
  TForeignLeaksIgnored lsp;
  TPtr<TVstPlug> plug = Load(kLimiter, "", kRate, kDebianBlock);
  ASSERT_TRUE(plug);
  // It tells its latency once it has settled on its settings.
  Run(*plug, std::vector<float>(size_t(kDebianBlock) * 2, 0.0f));
  // The identifier is the four characters 'r', 'f', 'u', 'c' read as one number, 0x72667563. The
  // latency is 240 / 48000 s, which is 5 ms.
  EXPECT_EQ(Utf8(plug->InfoText()),
            "Name: 'LSP VST: limiter-stereo'\n"
            "Vendor: 'LSP VST'\n"
            "Unique ID: '1919317347'\n"
            "Loaded from: '" +
                kLimiter +
                "'\n"
                "Number of Parameters: 27\n"
                "Number of Audio Inputs: 2 Outputs: 2\n"
                "Latency: 240 Samples (5 ms)\n"
                "IsSynth: 'NO', Receives MIDI: 'NO'\n"
                "Can AutoSuspend: 'YES', Static Buffers: 'NO', Supports MP: 'YES'\n"
                "IsBridged: 'NO'");
}

TEST_F(VstDebianPluginsTest, ProgramsAndBanksOfRealPluginsLoadIntoFreshInstances) {
  TForeignLeaksIgnored lsp;
  struct TRow {
    std::string mPath;
    const char* mProgramFormat;
    const char* mBankFormat;
  };
  for (const TRow& row :
       std::vector<TRow>{{kEqualizer, "FxCk", "FxBk"}, {kLimiter, "FPCh", "FBCh"}}) {
    SCOPED_TRACE(row.mPath);
    TPtr<TVstPlug> source =
        row.mPath == kEqualizer ? Load(row.mPath, "", kRate, kDebianBlock) : MovedLimiter();
    ASSERT_TRUE(source);
    if (row.mPath == kEqualizer) {
      source->SetParameterAndNotify(ParameterIndex(*source, "Master"), 0.75f);
    }
    const std::vector<float> values = ParameterValues(*source);
    const std::string program = mFolder + "program.fxp";
    const std::string bank = mFolder + "bank.fxb";
    source->SaveProgram(Text(program));
    source->SaveBank(Text(bank));
    EXPECT_EQ(FormatOf(program), row.mProgramFormat);
    EXPECT_EQ(FormatOf(bank), row.mBankFormat);
    // Saving must leave the source's own values untouched.
    EXPECT_EQ(ParameterValues(*source), values);
    for (bool fromBank : {false, true}) {
      SCOPED_TRACE(fromBank);
      // A new instance for each file, so the bank cannot pass on values that the program file had
      // already set.
      TPtr<TVstPlug> fresh = Load(row.mPath, "", kRate, kDebianBlock);
      ASSERT_TRUE(fresh);
      ASSERT_NE(ParameterValues(*fresh), values);
      if (fromBank) {
        fresh->LoadBank(Text(bank));
      } else {
        fresh->LoadProgram(Text(program));
      }
      ExpectSameValues(ParameterValues(*fresh), values);
    }
  }
}

TEST_F(VstDebianPluginsTest, ThisBuildsPluginCarriesItsInstrumentInTheChunk) {
  if (access(VELMORA_PLUGIN_MODULE, F_OK) != 0) {
    GTEST_SKIP() << "the plug-in module is not built";
  }
  TForeignLeaksIgnored libraries;
  const std::vector<uint8_t> sine =
      VelmoraTest::ReadFileBytes(std::string(VELMORA_VST_FIXTURES) + "Sine440.xvmi");
  ASSERT_FALSE(sine.empty());
  TPtr<TVstPlug> source = Load(VELMORA_PLUGIN_MODULE, "", kRate, kDebianBlock);
  ASSERT_TRUE(source);
  ASSERT_TRUE(source->UsesChunks());
  source->SetChunk(sine.data(), int(sine.size()));
  const TByteArray chunk = source->GetChunk();
  // An instrument file: a zip archive that holds "Instrument.xml".
  ASSERT_GT(chunk.Size(), 4);
  // Built with an explicit length because the archive is binary and may contain zero bytes.
  const std::string bytes(chunk.Data(), size_t(chunk.Size()));
  EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  // A zip archive stores entry names as plain text even where the contents are compressed, so a
  // byte search finds the name.
  EXPECT_NE(bytes.find("Instrument.xml"), std::string::npos);
  // The source is let go before the second load, so what sounds below comes from the chunk.
  source = nullptr;

  TPtr<TVstPlug> fresh = Load(VELMORA_PLUGIN_MODULE, "", kRate, kDebianBlock);
  ASSERT_TRUE(fresh);
  fresh->SetChunk(chunk.Data(), chunk.Size());
  fresh->SendNoteOn(0, 69, 100, 0, true);
  const std::vector<float> output = Run(*fresh, std::vector<float>(size_t(kRate) / 4, 0.0f));
  const std::vector<float> held(output.begin() + kRate / 16, output.end());
  const double at440 = Level(held, 440.0);
  EXPECT_GT(at440, 0.01);
  for (double other : {220.0, 330.0, 415.3, 466.2, 880.0}) {
    // Stricter than the Nekobi test: the fixture is meant to be a pure sine, so 440 Hz must exceed
    // the others tenfold, or 20 dB, including the octave above at 880 Hz.
    EXPECT_GT(at440, 10.0 * Level(held, other)) << other;
  }
  fresh = nullptr;
}

}  // namespace

}  // namespace velmora
