/*
 * Runs the signal-processing classes under a probe that counts heap allocations, locks and system
 * calls between Begin and End, and expects none of them. The tests create and size their objects
 * first, often run the same work once unwatched, and only then open the watched window; objects
 * local to the probed callable are destroyed after End. Where a test enters a TAudioThreadScope,
 * it does so inside that callable, so that the scope holds on the thread doing the work. The
 * counts come back from Run and are judged by ExpectRealtimeSafe, while one control test breaks
 * the rules on purpose to show that the probe notices.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "dsp/library/DcBlocker.h"
#include "dsp/library/DelayLines.h"
#include "dsp/library/DspTestSupport.h"
#include "dsp/library/MeterLevels.h"
#include "dsp/library/Reverbs.h"
#include "dsp/library/filters/BiquadSections.h"
#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "dsp/library/filters/FilterBank3.h"
#include "dsp/library/filters/FourPoleFilter.h"
#include "dsp/library/filters/MixerEqCore.h"
#include "dsp/library/fir/FirFilter.h"
#include "dsp/library/fir/Oversamplers.h"
#include "dsp/library/fir/PartitionedConvolver.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using DspTest::ScrambledSignal;
using DspTest::TAudioBase;
using DspTest::TAudioThreadScope;

// System calls are judged only if the probe could watch them; otherwise their count says nothing
// and a zero would pass for the wrong reason. The text in what names the case, since several tests
// share this helper.
void ExpectRealtimeSafe(const TRealtimeCounts& counts, const std::string& what) {
  EXPECT_EQ(counts.mAllocations, 0u) << what;
  EXPECT_EQ(counts.mLocks, 0u) << what;
  if (counts.mSystemCallsWatched) {
    EXPECT_EQ(counts.mSystemCalls, 0u) << what;
  }
}

// Each test gets a fresh TAudioBase. Its index selects it in TAudioThreadScope, and its pool lets
// a test ask afterwards which blocks are in use and whether a refill is pending.
class RealtimeTest : public ::testing::Test {
 protected:
  TAudioBase mBase;
};

// The counterpart of all the zero checks: one allocation, one lock and one system call are made on
// purpose. If the probe missed them, every other test here would pass without proving anything.
TEST_F(RealtimeTest, TheProbeSeesWhatItCounts) {
  const TRealtimeCounts counts = TRealtimeProbe::Run([](TRealtimeProbe& probe) {
    probe.Begin();
    std::vector<int>* allocated = new std::vector<int>(3);
    TCriticalSection section;
    section.Enter();
    section.Leave();
    delete allocated;
    // A direct syscall() enters the kernel with no library shortcut in between, so there is
    // something to count.
    syscall(SYS_getpid);
    probe.End();
  });
  EXPECT_GT(counts.mAllocations, 0u);
  EXPECT_GT(counts.mLocks, 0u);
  if (counts.mSystemCallsWatched) {
    EXPECT_GT(counts.mSystemCalls, 0u);
  } else {
    // Watching system calls depends on the kernel's permission. Without it the test still passes
    // on allocations and locks, and the log tells that the third count is missing.
    GTEST_LOG_(INFO) << "The kernel refused the system-call listener; calls not counted.";
  }
}

TEST_F(RealtimeTest, EveryFilterBankTypeProcessesWithoutAllocationLockOrSystemCall) {
  for (int32_t type = 0; type < TFilterBank3::kNumTypes; ++type) {
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      // The scope comes before the bank, so the bank is built, used and destroyed while this
      // thread counts as the audio thread of mBase.
      TAudioThreadScope audio(mBase.Index());
      TFilterBank3 bank;
      bank.SetSampleRate(48000.0);
      bank.SetType(type);
      std::vector<float> left = ScrambledSignal(256, 20.0f), right = ScrambledSignal(256, 20.0f);
      TRampable<float> cutoff, resonance, drive;
      // The cutoff step depends on the filter type, while resonance and drive share one step for
      // all types.
      cutoff.SetStep(FilterBank3CutoffRampStep(type));
      resonance.SetStep(FilterBank3ResonanceRampStep());
      drive.SetStep(FilterBank3ResonanceRampStep());
      auto blocks = [&] {
        for (int block = 0; block < 4; ++block) {
          bank.ProcessMonoBlock(70, 60, 20, left.data(), 256);
          bank.ProcessStereoBlock(75, 65, 25, left.data(), right.data(), 256);
          // The targets swap ends on each block, 110 on even and 20 on odd ones for the cutoff, so
          // the ramped calls keep gliding instead of meeting settled ramps.
          cutoff.SetTarget(block % 2 ? 20.0f : 110.0f);
          resonance.SetTarget(block % 2 ? 10.0f : 100.0f);
          drive.SetTarget(block % 2 ? 0.0f : 60.0f);
          bank.ProcessMonoRamped(cutoff, resonance, drive, left.data(), 256);
          bank.ProcessStereoRamped(cutoff, resonance, drive, left.data(), right.data(), 256);
          for (int32_t i = 0; i < 256; ++i) {
            // The single-sample calls take the cutoff wherever the ramps have left it, so they run
            // at in-between values too.
            bank.ProcessSampleLeft(cutoff.mCurrent, 40, 10, &left[size_t(i)]);
            bank.ProcessSampleRight(cutoff.mCurrent, 40, 10, &right[size_t(i)]);
          }
        }
        bank.Reset();
      };
      // Once unwatched first: the sanitizers check each dynamic type once,
      // through system calls of their own.
      blocks();
      probe.Begin();
      blocks();
      probe.End();
    });
    // Each type has its own probe run, and the type in the message tells which of them broke the
    // rule.
    ExpectRealtimeSafe(counts, "type " + std::to_string(type));
  }
}

TEST_F(RealtimeTest, TypeChangesOnTheAudioThreadBuildModelsWithoutAllocationLockOrSystemCall) {
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TAudioThreadScope audio(mBase.Index());
    TFilterBank3 bank;
    bank.SetSampleRate(44100.0);
    std::vector<float> left = ScrambledSignal(64, 20.0f), right = ScrambledSignal(64, 20.0f);
    // Every type after every other one, so that each model is built fresh
    // and dropped again; once unwatched first, as above.
    auto changes = [&] {
      // The pairs include a type followed by itself. Both types process a block after being set,
      // so work put off until the first samples falls inside the window as well.
      for (int32_t from = 0; from < TFilterBank3::kNumTypes; ++from)
        for (int32_t to = 0; to < TFilterBank3::kNumTypes; ++to) {
          bank.SetType(from);
          bank.ProcessStereoBlock(80, 40, 10, left.data(), right.data(), 64);
          bank.SetType(to);
          bank.ProcessStereoBlock(80, 40, 10, left.data(), right.data(), 64);
        }
      // Going back to type 0 ends both passes in the same state, so the watched pass starts from
      // where the unwatched one did.
      bank.SetType(0);
    };
    changes();
    // The unwatched pass may have left a refill request behind; the watched one should start with
    // none pending.
    mBase.Pool().CancelRefill();
    probe.Begin();
    changes();
    probe.End();
  });
  ExpectRealtimeSafe(counts, "type changes");
  // The bank was local to the callable and is gone by now, so a block still in use would be a leak
  // from one of the type changes.
  EXPECT_EQ(mBase.Pool().BlocksInUse(), 0);
}

TEST_F(RealtimeTest, CombBuiltOnTheAudioThreadTakesNothingFromTheSystem) {
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TAudioThreadScope audio(mBase.Index());
    TFilterBank3 bank;
    bank.SetSampleRate(44100.0);
    std::vector<float> samples = ScrambledSignal(128, 20.0f);
    {
      // The warm-up runs on a copy in a scope of its own. The comb it builds is gone before the
      // window opens, and bank itself has not built one yet.
      TFilterBank3 warmUp(bank);
      warmUp.SetType(14);
      warmUp.ProcessMonoBlock(60, 100, 0, samples.data(), 128);
    }
    // The comb built below posts its refill request from here.
    mBase.Pool().CancelRefill();
    probe.Begin();
    bank.SetType(14);
    bank.ProcessMonoBlock(60, 100, 0, samples.data(), 128);
    // Copying a bank that holds a comb and then replacing the comb in the original are part of the
    // watched work, not only building and processing.
    TFilterBank3 copy(bank);
    bank.SetType(2);
    probe.End();
  });
  ExpectRealtimeSafe(counts, "comb");
  // The audio thread only posts the request and leaves the refilling to others, so the request
  // must still be pending here.
  EXPECT_TRUE(mBase.Pool().IsRefillPending());
}

TEST_F(RealtimeTest, DelayLinesProcessWithoutAllocationLockOrSystemCall) {
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TDelayCompensationLine line;
    // The longest delay is set before the window opens, because a delay that needs another ring
    // size would need a new ring.
    line.SetDelay(700);
    TStereoDelayCompensation pair;
    pair.SetDelay(300);
    TCrossfadeDelayLine crossfade;
    crossfade.SetCapacity(22051);
    std::vector<float> left = ScrambledSignal(512, 20.0f), right = ScrambledSignal(512, 20.0f);
    probe.Begin();
    for (int block = 0; block < 8; ++block) {
      line.Process(left.data(), left.data(), 512);
      line.ProcessSilence(right.data(), 512);
      line.SetDelay(block % 2 ? 700 : 600);  // The same ring size: no new ring.
      // The flag is true for the first four blocks and false for the last four, so both ways
      // through Process and the change between them are watched.
      pair.Process(block < 4, left.data(), right.data(), 512);
      // The delay grows by 100 samples per block, from 1000 to 1700, so every block after the
      // first asks for a move to a new delay while staying well below the capacity of 22051.
      crossfade.Process(left.data(), right.data(), 512, 1000 + block * 100);
    }
    line.Clear();
    pair.Clear();
    crossfade.Clear();
    probe.End();
  });
  ExpectRealtimeSafe(counts, "delay lines");
}

TEST_F(RealtimeTest, MasterStagePiecesAndMetersWorkWithoutAllocationLockOrSystemCall) {
  const TRealtimeCounts counts = TRealtimeProbe::Run([](TRealtimeProbe& probe) {
    TDcBlocker blocker;
    const TSoftClipper clipper;
    TFilterBank2 widthLeft, widthRight;
    widthLeft.SetType(TFilterBank2::kLowPass2x2Pole);
    widthRight.SetType(TFilterBank2::kLowPass2x2Pole);
    std::vector<float> left = ScrambledSignal(512, 20.0f), right = ScrambledSignal(512, 20.0f);
    float levels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    probe.Begin();
    for (int block = 0; block < 8; ++block) {
      blocker.ProcessStereo(left.data(), right.data(), 512);
      for (int32_t i = 0; i < 512; ++i) {
        // The cutoff falls by one per block, from 100 to 93, so the filters meet new settings
        // inside the window. Left and right have a filter each because the filter keeps a history.
        widthLeft.ProcessSample(float(100 - block), 0.0f, &left[size_t(i)]);
        widthRight.ProcessSample(float(100 - block), 0.0f, &right[size_t(i)]);
        // Doubling the sample first gives the clipper louder peaks to work on.
        left[size_t(i)] = float(clipper.Clip(left[size_t(i)] * 2.0));
      }
      widthLeft.ProcessMono(90.0f, 10.0f, right.data(), 512);
      // The four levels live outside the loop: the update and the decay both work on the values
      // that the previous block left.
      UpdateStereoLevelMeter(left.data(), right.data(), 512, 4410.0f, &levels[0], &levels[1],
                             &levels[2], &levels[3]);
      // The frame count changes with each block, from 512 to 519, so the decay is not asked for
      // the same length twice.
      DecayStereoLevelMeter(512 + block, 4410.0f, &levels[0], &levels[1], &levels[2], &levels[3]);
    }
    blocker.Reset();
    widthLeft.Reset();
    probe.End();
  });
  ExpectRealtimeSafe(counts, "master stage and meters");
}

TEST_F(RealtimeTest, FirFilterAndOversamplersWorkWithoutAllocationLockOrSystemCall) {
  const TRealtimeCounts counts = TRealtimeProbe::Run([](TRealtimeProbe& probe) {
    TFirFilter filter(65);
    // The design is done before the window; only processing and clearing the history are held to
    // the rule here.
    filter.Design(100.0, 5000.0, 44100.0, 48.0);
    TOversampler oversampler;
    oversampler.SetBlockSize(256);
    std::vector<float> left = ScrambledSignal(256, 20.0f), right = ScrambledSignal(256, 20.0f);
    // The flag is needed because the pass also closes and reopens the window around SetFactor. The
    // first pass runs before any Begin, so it must leave the probe alone.
    auto blocks = [&](bool watched) {
      filter.Process(left.data(), left.data(), 256);
      filter.ProcessStereo(left.data(), right.data(), left.data(), right.data(), 256);
      filter.ClearHistory();
      for (int32_t factor = 0; factor < TOversampler::kFactorCount; ++factor) {
        // Selecting a factor sizes the buffers: that is set-up, done before.
        if (watched) probe.End();
        oversampler.SetFactor(TOversampler::TFactor(factor));
        if (watched) probe.Begin();
        for (int block = 0; block < 4; ++block) {
          // The oversampler hands out its own high-rate buffers through these pointers, so the
          // caller needs no memory for them.
          float *highLeft = nullptr, *highRight = nullptr;
          int32_t highFrames = 0;
          oversampler.UpsampleStereo(left.data(), right.data(), 256, &highLeft, &highRight,
                                     &highFrames);
          // A curve applied at the high rate stands for the kind of work oversampling is meant
          // for. DownsampleStereo gets no high-rate pointers, so it must read the same buffers
          // that were changed in place here.
          for (int32_t i = 0; i < highFrames; ++i) highLeft[i] = std::tanh(highLeft[i]);
          oversampler.DownsampleStereo(left.data(), right.data());
        }
        oversampler.Reset();
      }
    };
    // Once unwatched first, for the sanitizers' first look at each type.
    blocks(false);
    probe.Begin();
    blocks(true);
    probe.End();
  });
  ExpectRealtimeSafe(counts, "FIR filter and oversamplers");
}

// The factor is a device parameter, applied on the thread that processes
// the device: once the block size is set, switching it takes nothing from
// the system.
TEST_F(RealtimeTest, OversamplerFactorChangesAllocateNothing) {
  TOversampler oversampler;
  oversampler.SetBlockSize(256);
  std::vector<float> left = ScrambledSignal(256, 20.0f), right = ScrambledSignal(256, 20.0f);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    // No unwatched pass comes first: the first switch to each factor has to be free of allocations
    // too, with only SetBlockSize done beforehand.
    probe.Begin();
    // The order climbs through the factors, drops from 3 to 0, jumps straight back up to 3 and
    // ends on 1, so a larger factor follows a smaller one and the other way round.
    for (int32_t factor : {1, 2, 3, 0, 3, 1}) {
      oversampler.SetFactor(TOversampler::TFactor(factor));
      float *highLeft = nullptr, *highRight = nullptr;
      int32_t highFrames = 0;
      oversampler.UpsampleStereo(left.data(), right.data(), 256, &highLeft, &highRight,
                                 &highFrames);
      oversampler.DownsampleStereo(left.data(), right.data());
    }
    probe.End();
  });
  ExpectRealtimeSafe(counts, "oversampler factor changes");
}

TEST_F(RealtimeTest, ReverbsProcessWithoutAllocationLockOrSystemCall) {
  TPtr<TOstrelVerb> reverb(new TOstrelVerb(44100));
  TPtr<TOstrelVerb2> reverb2(new TOstrelVerb2(44100));
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    std::vector<float> left = ScrambledSignal(512, 20.0f), right = ScrambledSignal(512, 20.0f);
    float sum = 0.0f, sums[2];
    reverb->SetInputGain(0.5f);
    reverb->SetDryGain(1.0f);
    reverb2->SetLowGain(-3.0f);
    reverb2->SetColor(0.4f);
    reverb2->SetWidth(0.8f);
    probe.Begin();
    for (int32_t room = 0; room < 3; ++room) {
      // Choosing a room is kept out of the window as set-up, while the setters in the inner loop
      // are changes that a user makes during playback and are watched.
      probe.End();
      reverb->SetRoomType(room, room == 1);
      probe.Begin();
      for (int block = 0; block < 4; ++block) {
        // The values move with each block: decay from 0 to 60, damping from 0 to 3000 and
        // pre-delay from 0 to 30, so recomputing what depends on them is covered.
        reverb->SetDecay(block * 20);
        reverb->SetDamping(1000 * block);
        reverb->SetPreDelay(block * 10);
        reverb->Process(left.data(), 512, &sum);
        reverb2->SetPanning(0.25f * float(block));
        reverb2->SetWetMix(0.2f * float(block));
        // The gain alternates between cut and boost, so both shapes of the low shelf run and take
        // over from each other inside the window.
        reverb2->SetLowGain(block % 2 ? 4.0f : -4.0f);
        reverb2->Process(left.data(), right.data(), 512, &sums[0], &sums[1]);
      }
    }
    probe.End();
  });
  ExpectRealtimeSafe(counts, "reverbs");
}

TEST_F(RealtimeTest, FilterBanksOneAndTwoProcessEveryTypeWithoutAllocationLockOrSystemCall) {
  // As a filter's owner does before it may process a biquad type.
  TFilterBank1::NeedBiquads();
  TFilterBank2::NeedBiquads();
  TFilterBank1 bank1;
  TFilterBank2 bank2;
  // Every type through all three calls; the ramps glide and turn around.
  const auto blocks = [](auto& bank, std::vector<float>& buffer) {
    TRampable<float> cutoff, resonance;
    cutoff.SetStep(FilterBank1RampStep());
    resonance.SetStep(FilterBank1RampStep());
    for (int32_t type = 0; type <= 20; ++type) {
      bank.SetType(type);
      for (int block = 0; block < 3; ++block) {
        bank.ProcessMono(80.0f, 40.0f, buffer.data(), 256);
        cutoff.SetTarget(block % 2 ? 10.0f : 120.0f);
        resonance.SetTarget(block % 2 ? 100.0f : 5.0f);
        // The ramps are passed by pointer and moved by the call, which is why cutoff.mCurrent
        // below holds a fresh value for the single-sample calls.
        bank.ProcessRamped(&cutoff, &resonance, buffer.data(), 256);
        for (float& sample : buffer) bank.ProcessSample(cutoff.mCurrent, 60.0f, &sample);
      }
      bank.Reset();
    }
  };
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TAudioThreadScope audio(mBase.Index());
    std::vector<float> buffer = ScrambledSignal(256, 20.0f);
    // Both banks go through all their types unwatched first, so work done on first use lies
    // outside the window.
    blocks(bank1, buffer);
    blocks(bank2, buffer);
    probe.Begin();
    blocks(bank1, buffer);
    blocks(bank2, buffer);
    probe.End();
  });
  ExpectRealtimeSafe(counts, "filter banks 1 and 2");
}

TEST_F(RealtimeTest, FourPoleFilterDesignsAndProcessesWithoutAllocationLockOrSystemCall) {
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TAudioThreadScope audio(mBase.Index());
    TFourPoleFilter filter;
    std::vector<float> left = ScrambledSignal(256, 20.0f), right = ScrambledSignal(256, 20.0f);
    const auto blocks = [&] {
      for (int32_t kind = 0; kind <= 6; ++kind) {
        // All arguments are derived from the kind: kind 3 is designed at 1800 Hz with 0.3 and 0,
        // and the last argument runs from -6 to 6. Design lies inside the window, so computing new
        // coefficients has to obey the rule as well.
        filter.Design(kind, 300.0 + 500.0 * kind, 48000.0, 0.1 * kind, 2.0 * kind - 6.0);
        filter.ProcessStereo(left.data(), right.data(), 256);
      }
      filter.Reset();
    };
    blocks();
    probe.Begin();
    blocks();
    probe.End();
  });
  ExpectRealtimeSafe(counts, "four-pole filter");
}

TEST_F(RealtimeTest, EqualisersGlideAndSettleWithoutAllocationLockOrSystemCall) {
  const float frequencies[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  const float widths[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // The filter bands and the sample rate of both equalisers are set up here, outside the probe;
  // the window sees only new targets, processing and resets.
  TPtr<TMultiBandFilter> filter(new TMultiBandFilter(frequencies, widths, 10, 48000.0f));
  TMixerEqCore core;
  core.SetSampleRate(48000.0f);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TAudioThreadScope audio(mBase.Index());
    std::vector<float> left = ScrambledSignal(256, 20.0f), right = ScrambledSignal(256, 20.0f);
    const auto blocks = [&] {
      for (int round = 0; round < 4; ++round) {
        float gains[10];
        // Odd rounds fall from 6 to -3 across the bands and even rounds rise from -4 to 5, so each
        // round gives every band a new gain to glide to. Round to round, band 0 goes from -4 to 6.
        for (int band = 0; band < 10; ++band) gains[band] = round % 2 ? 6.0f - band : band - 4.0f;
        filter->SetGains(gains);
        // Gliding, then settled.
        for (int block = 0; block < 40; ++block) filter->Process(left.data(), 256);
        // Every target jumps to the other side of its range each round, so all five parameters are
        // in motion when the two blocks are processed.
        core.SetHighGainTarget(round % 2 ? 9.0f : -9.0f);
        core.SetLowGainTarget(round % 2 ? -12.0f : 12.0f);
        core.SetMidGainTarget(round % 2 ? 6.0f : -6.0f);
        core.SetMidFrequencyTarget(round % 2 ? 0.8f : 0.2f);
        core.SetMidQTarget(round % 2 ? 0.1f : 0.9f);
        core.ProcessStereo(left.data(), right.data(), 256);
        core.ProcessMono(left.data(), 256);
      }
      filter->Reset();
      core.Reset();
    };
    blocks();
    probe.Begin();
    blocks();
    probe.End();
  });
  ExpectRealtimeSafe(counts, "equalisers");
}

TEST_F(RealtimeTest, TheConvolverTransformsWithoutAllocationLockOrSystemCall) {
  // Plans are made here, off the watched thread, as the owner does.
  std::vector<float> impulse = ScrambledSignal(30000, 20.0f);
  // The first convolver spreads a long impulse over partitions that grow up to 2048 samples, the
  // second keeps a shorter one in partitions of 64, so both layouts are watched.
  TPartitionedConvolver convolvers[2];
  convolvers[0].SetImpulse(64, 64, 2048, impulse.data(), 30000, 0, 1e-4f);
  convolvers[1].SetImpulse(64, 64, 64, impulse.data(), 3000, 1, 1e-4f);
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    std::vector<float> input = ScrambledSignal(512, 20.0f), output(512);
    // Enough blocks for every stage's partition to complete: 2048-sample
    // transforms included.
    auto blocks = [&] {
      for (TPartitionedConvolver& convolver : convolvers)
        for (int block = 0; block < 12; ++block)
          convolver.Process(input.data(), output.data(), 512);
    };
    blocks();
    probe.Begin();
    blocks();
    // Reset is called inside the window only, after the blocks, so clearing the history is held to
    // the same rule as processing.
    for (TPartitionedConvolver& convolver : convolvers) convolver.Reset();
    probe.End();
  });
  ExpectRealtimeSafe(counts, "convolver");
}

}  // namespace

}  // namespace velmora
