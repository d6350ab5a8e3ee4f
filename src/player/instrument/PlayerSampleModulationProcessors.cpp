// The processor kinds of the per-voice modulation stage.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "foundation/math/Numeric.h"
#include "player/instrument/PlayerSampleModulationProcessor.h"
#include "player/instrument/PlayerSampleModulationProcessors.h"

namespace velmora {

using TProcessor = TPlayerSampleModulationProcessor::TProcessor;
using TStage = TPlayerSampleModulationProcessor;

namespace {

// One state serves the whole process, so the number a voice draws depends on how many draws other
// voices made before it. The fixed start value makes the sequence repeat from run to run when the
// draws come in the same order.
std::atomic<uint32_t> gRandomState{381296920u};

enum TLoopModeValue : int32_t {
  kLoopOff = 0,
  kLoopForward = 1,
  kLoopBackward = 2,
  kLoopPingPong = 3
};

double Fraction(double x) { return x - std::floor(x); }

// A domain's span for the operator: Pitch +-R, the bipolar Panning -1..1,
// the others from 0.
double DomainSpan(int32_t domain, double pitchRange) {
  switch (domain) {
    case kDomainVolume: return 1.0;
    case kDomainPanning: return 2.0;
    // The full width from -R to +R. ApplyOperator halves it again, so with a range of 12 an amount
    // of 1 moves the pitch by 12, not 24.
    case kDomainPitch: return 2.0 * pitchRange;
    default: return 127.0;
  }
}

// Takes u in 0..1 and spreads it over -1..1 for a bipolar device, where 0.5 becomes the neutral 0
// and 0.25 becomes -0.5.
float Unipolar(const TPlayerSampleModulationDevice& device, double u) {
  return float(device.IsBipolar() ? 2.0 * u - 1.0 : u);
}

// The position and direction of a point envelope with sustain and loop,
// stepped as the current devices and the compatibility device share it.
struct TEnvelopeCursor {
  double mPosition = 0.0;
  // Set by the backward and ping-pong loops when they turn at the loop end. It outlives the call,
  // and a held sustain does not move a cursor that runs backward.
  uint8_t mBackward = 0;

  struct TMarks {
    bool mSustain;
    double mSustainPos;
    int32_t mLoopMode;
    double mLoopStart;
    double mLoopEnd;
    double mLength;
  };

  // Rounds the position to the nearest multiple of d, so that the half-step comparisons in Step
  // work on a grid even after the step size changed. With d = 2, position 7.4 becomes trunc(8.4 /
  // 2) * 2 = 8. It divides by d, so callers must rule out zero first.
  void Quantise(double d) {
    const double half = mPosition > 0.0 ? d * 0.5 : -d * 0.5;
    mPosition = std::trunc((mPosition + half) / d) * d;
  }
  // Sustain or loop movement by d (after quantising).
  void Step(const TMarks& m, bool released, double d) {
    // While the note is held, sustain wins over the loop. The cursor climbs to the sustain
    // position and min stops it exactly there; a cursor already past it by more than half a step
    // is pulled back to it. The half-step tolerance keeps rounding from counting as movement.
    if (m.mSustain && !released) {
      if (!mBackward && std::fabs(mPosition - m.mSustainPos) > d * 0.5) {
        mPosition = std::min(mPosition + d, m.mSustainPos);
      }
      return;
    }
    switch (m.mLoopMode) {
      case kLoopOff:
        // The test is made before the step and the step is not clipped, so the cursor may come to
        // rest past the last unit: with length 64 and d = 4, position 62 goes to 66 and stays.
        if (mPosition < m.mLength - 1.0) mPosition += d;
        break;
      case kLoopForward:
        // The wrap is followed by the normal step. In a loop 10..20 with d = 1, position 20 goes
        // to 10 and then 11, so a round takes 10 steps, the loop's span.
        if (mPosition + d > m.mLoopEnd) mPosition = m.mLoopStart;
        mPosition += d;
        break;
      case kLoopBackward:
        // The first pass runs forward up to the loop end and only then turns. Testing mBackward
        // first lets the cursor travel the part before the loop start without being thrown to the
        // loop end. After the turn, passing the start jumps to the end and steps down from there.
        if (mBackward && mPosition - d < m.mLoopStart) {
          mPosition = m.mLoopEnd;
        } else if (mPosition + d > m.mLoopEnd) {
          mBackward = 1;
        }
        mPosition += mBackward ? -d : d;
        break;
      case kLoopPingPong:
        if (mPosition + d > m.mLoopEnd) {
          mBackward = 1;
        } else if (mBackward && mPosition - d < m.mLoopStart) {
          // Turning at the start needs mBackward as well, since a position below the loop start is
          // normal on the way in.
          mBackward = 0;
        }
        mPosition += mBackward ? -d : d;
        break;
      default: break;
    }
  }
  // Time moving without values: wrapped by the loop's span.
  void Advance(const TMarks& m, bool released, double d) {
    // The same sustain rule as in Step, but without quantising, as the move here may cover many
    // ticks at once.
    if (m.mSustain && !released) {
      if (!mBackward && std::fabs(mPosition - m.mSustainPos) > d * 0.5) {
        mPosition = std::min(mPosition + d, m.mSustainPos);
      }
      return;
    }
    // At least 1, so that an empty loop does not divide by zero below.
    const double span = std::max(1.0, m.mLoopEnd - m.mLoopStart);
    const double ls = m.mLoopStart;
    const double le = m.mLoopEnd;
    switch (m.mLoopMode) {
      case kLoopOff:
        if (mPosition < m.mLength - 1.0) mPosition = std::min(mPosition + d, m.mLength);
        break;
      case kLoopForward:
        mPosition += d;
        // Folds any number of whole rounds into one jump. In a loop 10..20 a position of 43 is 2.3
        // spans past the end, and the fraction 0.3 puts it at 13.
        if (mPosition > le) mPosition = ls + Fraction((mPosition - le) / span) * span;
        break;
      case kLoopBackward:
        if (mBackward) {
          mPosition -= d;
          if (mPosition < ls) mPosition = le - Fraction((ls - mPosition) / span) * span;
        } else {
          mPosition += d;
          if (mPosition > le) {
            // The overshoot past the end is already travelled backward: in a loop 10..20 a
            // position of 43 lands on 17, running down.
            mPosition = le - Fraction((mPosition - le) / span) * span;
            mBackward = 1;
          }
        }
        break;
      case kLoopPingPong:
        if (!mBackward) {
          mPosition += d;
          if (mPosition >= le) {
            const double over = (mPosition - le) / span;
            // Each whole span of overshoot is one more leg, so its parity gives the direction. In
            // a loop 10..20, 43 is 2.3 spans over: even, thus on a downward leg at 17. A position
            // of 33 is 1.3 spans over: odd, thus climbing again at 13 with the direction
            // unchanged.
            if (int64_t(over) % 2 == 0) {
              mPosition = le - Fraction(over) * span;
              mBackward = 1;
            } else {
              mPosition = ls + Fraction(over) * span;
            }
          }
        } else {
          mPosition -= d;
          if (mPosition <= ls) {
            const double under = (ls - mPosition) / span;
            // Mirrors the case above from the loop start. In a loop 10..20, -3 is 1.3 spans under:
            // odd, so it has turned twice and runs down at 17. A position of 7 is 0.3 under and
            // climbs at 13.
            if (int64_t(under) % 2 == 1) {
              mPosition = le - Fraction(under) * span;
            } else {
              mPosition = ls + Fraction(under) * span;
              mBackward = 0;
            }
          }
        }
        break;
      default: break;
    }
  }
  // The older engines' stepping: one position unit per call.
  void LegacyStep(const TMarks& m, bool released) {
    const double ls = m.mLoopStart;
    const double le = m.mLoopEnd;
    // Unlike Step, the loop stays in force while the note is held: the cursor wraps or turns at
    // the loop marks and rests only once it meets the sustain position.
    if (m.mSustain && !released) {
      switch (m.mLoopMode) {
        case kLoopOff:
          if (mPosition < m.mLength - 1.0 && mPosition < m.mSustainPos) mPosition += 1.0;
          return;
        case kLoopForward:
          if (mPosition < m.mSustainPos) {
            mPosition += 1.0;
            // When the sustain position lies beyond the loop end, this wrap comes first and the
            // loop repeats until release.
            if (mPosition > le) mPosition = ls;
          }
          return;
        case kLoopBackward:
          if (mBackward && mPosition <= ls) {
            mPosition = le;
          } else if (mPosition >= le) {
            mBackward = 1;
          }
          break;
        case kLoopPingPong:
          if (mPosition >= le) {
            mBackward = 1;
          } else if (mPosition <= ls) {
            mBackward = 0;
          }
          break;
        default: return;
      }
      // Moves toward the sustain position only in the current direction; a cursor that has reached
      // or passed it in that direction holds still.
      if (mBackward && mPosition > m.mSustainPos) {
        mPosition -= 1.0;
      } else if (!mBackward && mPosition < m.mSustainPos) {
        mPosition += 1.0;
      }
      return;
    }
    switch (m.mLoopMode) {
      case kLoopOff:
        if (mPosition < m.mLength - 1.0) mPosition += 1.0;
        break;
      case kLoopForward:
        mPosition += 1.0;
        // The wrap comes after the step, so the loop start itself is played. A loop 10..20 visits
        // 11 positions per round, where Step with d = 1 takes 10.
        if (mPosition > le) mPosition = ls;
        break;
      case kLoopBackward:
        // The end is stored and then left by the step below, so from the start 10 of a loop 10..20
        // the next position is 19.
        if (mBackward && mPosition <= ls) {
          mPosition = le;
        } else if (mPosition >= le) {
          mBackward = 1;
        }
        mPosition += mBackward ? -1.0 : 1.0;
        break;
      case kLoopPingPong:
        if (mPosition >= le) {
          mBackward = 1;
        } else if (mPosition <= ls) {
          mBackward = 0;
        }
        mPosition += mBackward ? -1.0 : 1.0;
        break;
      default: break;
    }
  }
};

// The release fade of envelopes on Volume: decay / 65536 x 2 per tick
// more with every tick.
double FadeAmount(float decay, int32_t count) { return double(decay) / 65536.0 * count * 2.0; }

// Gives each kind its tag and its copying, with the kind's own class passed as TKind so that the
// copy has the full type and all its time state.
template <typename TKind>
class TProcessorOf : public TProcessor {
 public:
  TProcessorOf() : TProcessor(TKind::kKind) {}
  TProcessor* CopyInto(void* slot) const override {
    // A kind that outgrows the slot fails to build instead of writing over the next slot. The
    // check sits in the body because TKind is still incomplete where this base is instantiated.
    static_assert(sizeof(TKind) <= TStage::kSlotSize);
    // The base's copy constructor takes over only the kind and the flags, so the copy has no
    // device or stage and must go through Setup before it is processed.
    return new (slot) TKind(static_cast<const TKind&>(*this));
  }

 protected:
  // An unchecked cast: the device must be set and must be of the type that belongs to this
  // processor's kind.
  template <typename TDevice>
  TDevice& DeviceAs() const {
    return static_cast<TDevice&>(*mpDevice);
  }
};

// ---- the simple kinds

class TOperandProcessor final : public TProcessorOf<TOperandProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kOperand;
  void Process(int32_t, int32_t, int32_t, double, float& value) override {
    auto& device = DeviceAs<TPlayerSampleOperandModulationDevice>();
    // A bipolar device keeps its value shifted up by one, so a stored 1.0 is the neutral 0 and a
    // stored 0.5 means -0.5.
    const double u = device.IsBipolar() ? device.mValue.Value() - 1.0 : device.mValue.Value();
    value = ApplyOperator(value, float(u));
  }
  void Advance(int32_t, double) override {}
};

// Places the note between the device's two bounds. With 24 and 72, note 48 gives 0.5. Swapped
// bounds invert the slope: from 72 down to 24, note 36 gives 0.75. Notes outside are clamped to
// the nearer end.
class TKeyTrackingProcessor final : public TProcessorOf<TKeyTrackingProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kKeyTracking;
  void ResetDisplay() override {
    if (!mPreview) DeviceAs<TPlayerSampleKeyTrackingModulationDevice>().mDisplay = 0.0f;
  }
  void Process(int32_t, int32_t note, int32_t, double, float& value) override {
    auto& device = DeviceAs<TPlayerSampleKeyTrackingModulationDevice>();
    const double lo = device.mMin.Value() / 119.0;
    const double hi = device.mMax.Value() / 119.0;
    // Equal bounds would divide by zero; the bound itself is then the result for every note.
    double u = hi != lo ? (note / 119.0 - lo) / (hi - lo) : lo;
    u = std::clamp(u, 0.0, 1.0);
    value = ApplyOperator(value, Unipolar(device, u));
    // A preview never writes to the device, so the displayed value comes from played voices alone.
    if (!mPreview) device.mDisplay = float(u);
  }
  void Advance(int32_t, double) override {}
};

class TVelocityTrackingProcessor final : public TProcessorOf<TVelocityTrackingProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kVelocityTracking;
  void ResetDisplay() override {
    if (!mPreview) DeviceAs<TPlayerSampleVelocityTrackingModulationDevice>().mDisplay = 0.0f;
  }
  void Process(int32_t, int32_t, int32_t velocity, double, float& value) override {
    auto& device = DeviceAs<TPlayerSampleVelocityTrackingModulationDevice>();
    const double lo = device.mMin.Value() / 127.0;
    const double hi = device.mMax.Value() / 127.0;
    double x = velocity / 127.0;
    // Scaling squeezes the whole velocity range between the bounds, and swapped bounds invert it:
    // with 127 and 0, velocity 100 gives 27/127. Otherwise the velocity is passed on and merely
    // clipped to the bounds.
    if (device.mMode.Value() == int(TSampleVelocityTrackingModulationDevice::TMode::kScale)) {
      x = std::clamp(lo + (hi - lo) * x, std::min(lo, hi), std::max(lo, hi));
    } else if (lo < hi) {
      x = std::clamp(x, lo, hi);
    } else {
      // Clipping with swapped bounds inverts the velocity first, then clips with the lower bound
      // in hi: with 100 and 20, velocity 127 becomes 0 and is raised to 20/127. Equal bounds end
      // up here too and give that bound.
      x = std::clamp(1.0 - x, hi, lo);
    }
    const float amount = Unipolar(device, x);
    value = ApplyOperator(value, amount);
    // Shows the amount after the bipolar mapping, so it can be negative, unlike the key tracking
    // display.
    if (!mPreview) device.mDisplay = amount;
  }
  void Advance(int32_t, double) override {}
};

class TAutoAmpProcessor final : public TProcessorOf<TAutoAmpProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kAutoAmp;
  void ResetDisplay() override {
    if (!mPreview) DeviceAs<TPlayerSampleAutoAmpModulationDevice>().mDisplay = 0.0f;
  }
  // Leaves the value as it is; this kind takes no part in the chain of operators.
  void Process(int32_t, int32_t, int32_t, double, float&) override {}
  void Advance(int32_t, double) override {}
  float mFollowerLevel = 8888.0f;
};

// ---- AHDSR

class TAhdsrProcessor final : public TProcessorOf<TAhdsrProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kAhdsr;
  // kFinished is both the state before the first held tick and the state after the release, which
  // is why a fresh processor starts by itself in Process.
  enum : int32_t { kAttack, kHold, kDecay, kSustain, kRelease, kFinished };

  void Process(int32_t phase, int32_t, int32_t, double ticks, float& value) override {
    auto& device = DeviceAs<TPlayerSampleAhdsrModulationDevice>();
    const double a = device.mAttack, h = device.mHold, d = device.mDecay;
    const double s = device.mSustain.Value(), r = device.mRelease;
    // Starts only from kFinished, so a processor copied from a sounding voice carries on from its
    // level instead of attacking again. Stages of zero length are skipped at once, which lets the
    // first value already be the right one.
    if (TStage::IsHeld(phase) && mStage == kFinished) {
      mHoldCount = 0;
      mElapsed = 0.0;
      if (a > 0.0) {
        mLevel = 0.0;
        mStage = kAttack;
      } else if (h > 0.0) {
        mLevel = 1.0;
        mStage = kHold;
      } else if (d > 0.0) {
        mLevel = 1.0;
        mStage = kDecay;
      } else {
        mLevel = s;
        mStage = kSustain;
      }
    }
    // The release falls from the level reached so far, even in the middle of the attack, and
    // counts its time from zero.
    if (TStage::IsReleased(phase) && mStage != kRelease && mStage != kFinished) {
      mStage = kRelease;
      mReleaseStart = mLevel;
      mElapsed = 0.0;
    }
    // Synced stages are counted in whole ticks, the others follow the elapsed milliseconds. Each
    // way uses its own fields for its progress.
    if (device.IsTempoSynced()) {
      StepTicks(ticks, a, h, d, s, r);
    } else {
      StepMilliseconds(TimeStep(ticks), a, h, d, s, r);
    }
    value = ApplyOperator(value, Unipolar(device, mLevel));
  }
  void Advance(int32_t phase, double ticks) override {
    // Runs the normal step and drops the result; the note and velocity passed along are not read
    // by this kind.
    float scratch = 0.0f;
    Process(phase, 48, 127, ticks, scratch);
  }
  void SetPosition(double x) override {
    auto& device = DeviceAs<TPlayerSampleAhdsrModulationDevice>();
    const double a = device.mAttack, h = device.mHold, d = device.mDecay;
    const double s = device.mSustain.Value();
    // The fraction covers attack, hold and decay, not the release. With lengths 10, 10 and 20 and
    // a sustain of 0.5, x = 0.75 gives t = 30, halfway through the decay at level 0.75.
    const double t = (a + h + d) * x;
    const bool synced = device.IsTempoSynced();
    if (!synced) mElapsed = t;
    if (t < a) {
      mStage = kAttack;
      mLevel = t / a;
    } else if (t < a + h) {
      mStage = kHold;
      mLevel = 1.0;
      if (synced) mHoldCount = int32_t(t - a);
    } else if (d > 0.0) {
      mStage = kDecay;
      mLevel = (1.0 - (t - a - h) / d) * (1.0 - s) + s;
    } else {
      mStage = kSustain;
      mLevel = s;
    }
  }
  bool IsFinished() const { return mStage == kFinished; }

 private:
  void StepTicks(double ticks, double a, double h, double d, double s, double r) {
    // Collects fractions of ticks and steps by the rounded sum, so the remainder may be negative.
    // With 0.6 ticks per call it makes one step and keeps -0.4, then none and keeps 0.2, then one
    // again.
    mRemainder += ticks;
    const double n = std::round(mRemainder);
    mRemainder -= n;
    for (int64_t i = 0; i < int64_t(n) && mStage != kFinished; ++i) {
      switch (mStage) {
        case kAttack:
          if (a > 0.0) {
            mLevel += 1.0 / a;
            if (mLevel >= 1.0) {
              mLevel = 1.0;
              mStage = kHold;
              mHoldCount = 0;
            }
            break;
          }
          // A zero-length stage falls through to the next and so uses up no tick.
          mLevel = 1.0;
          mStage = kHold;
          mHoldCount = 0;
          [[fallthrough]];
        case kHold:
          if (h > 0.0) {
            // The count must exceed the length: a hold of 2 leaves the stage on its third tick,
            // and the decay moves the level from the tick after that.
            if (++mHoldCount > h) mStage = kDecay;
            break;
          }
          mStage = kDecay;
          [[fallthrough]];
        case kDecay:
          if (d > 0.0) {
            // The sustain level is read live, so it can be raised above the falling level during
            // the decay. The level then climbs to it instead of falling.
            if (s >= mLevel) {
              mLevel += 1.0 / d;
              if (mLevel >= s) {
                mStage = kSustain;
                mLevel = s;
              }
            } else {
              mLevel -= (1.0 - s) / d;
              if (mLevel <= s) {
                mStage = kSustain;
                mLevel = s;
              }
            }
            break;
          }
          mLevel = s;
          mStage = kSustain;
          [[fallthrough]];
        case kSustain: mLevel = s; break;
        case kRelease:
          // Equal steps sized from the level at release reach zero in r ticks whatever that level
          // was; a release of zero length finishes on its first step.
          if (r > 0.0) mLevel -= mReleaseStart / r;
          if (mLevel <= 0.0 || r <= 0.0) {
            mLevel = 0.0;
            mStage = kFinished;
          }
          break;
        default: break;
      }
    }
  }
  void StepMilliseconds(double ms, double a, double h, double d, double s, double r) {
    // Attack, hold and decay share one clock from the note's start, so a step that overshoots a
    // stage counts toward the next. With attack 10, no hold and decay 20, a step to 16 lands 6 ms
    // into the decay.
    mElapsed += ms;
    const double t = mElapsed;
    switch (mStage) {
      case kAttack:
        if (a > 0.0 && t < a) {
          mLevel = t / a;
          return;
        }
        mStage = kHold;
        mLevel = 1.0;
        [[fallthrough]];
      case kHold:
        if (h > 0.0 && t - a < h) return;
        mStage = kDecay;
        [[fallthrough]];
      case kDecay:
        if (d > 0.0 && t - a - h < d) {
          mLevel = (1.0 - (t - a - h) / d) * (1.0 - s) + s;
          return;
        }
        mStage = kSustain;
        mLevel = s;
        [[fallthrough]];
      case kSustain: mLevel = s; return;
      case kRelease:
        // The clock was reset when the release began, so t is the time since then. A zero length
        // gives level 0 at once and avoids the division.
        mLevel = r > 0.0 ? (1.0 - t / r) * mReleaseStart : 0.0;
        if (mLevel <= 0.0) {
          mLevel = 0.0;
          mStage = kFinished;
        }
        return;
      default: return;
    }
  }

  int32_t mStage = kFinished;
  int32_t mHoldCount = 0;
  double mRemainder = 0.0;
  double mReleaseStart = 0.0;
  double mLevel = 0.0;
  double mElapsed = 0.0;
};

// ---- envelope

class TEnvelopeProcessor final : public TProcessorOf<TEnvelopeProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kEnvelope;
  void Process(int32_t phase, int32_t, int32_t, double ticks, float& value) override {
    auto& device = DeviceAs<TPlayerSampleEnvelopeModulationDevice>();
    // Without points neither the value nor the position nor the fade changes.
    if (!device.mEnvelope.HasPoints()) return;
    const bool released = TStage::IsReleased(phase);
    // The fade is taken from the incoming value before the envelope's own operator. The count
    // rises afterwards, so the first released tick subtracts nothing: a decay of 4096 takes off 0,
    // then 0.125, then 0.25.
    if (device.Target() == kDomainVolume && device.mDecay.Value() != 0.0f && released &&
        !mNoReleaseFade) {
      value = float(std::max(0.0, value - FadeAmount(device.mDecay.Value(), mFadeCount)));
      // A call with zero ticks yields a value without moving the fade on.
      if (ticks > 0.0) ++mFadeCount;
    }
    const double d = TimeStep(ticks);
    // A zero step would divide by zero in Quantise. The value below is read after the move, so a
    // call with zero ticks reads the position as it stands.
    if (d != 0.0) {
      mCursor.Quantise(d);
      mCursor.Step(Marks(device), released, d);
    }
    value = ApplyOperator(value, Unipolar(device, device.mEnvelope.ValueAt(mCursor.mPosition)));
  }
  void Advance(int32_t phase, double ticks) override {
    auto& device = DeviceAs<TPlayerSampleEnvelopeModulationDevice>();
    const double d = TimeStep(ticks);
    if (!device.mEnvelope.HasPoints() || d == 0.0) return;
    mCursor.Advance(Marks(device), TStage::IsReleased(phase), d);
  }
  void SetPosition(double x) override {
    // Sets the position alone; the loop direction and the fade count stay as they were.
    mCursor.mPosition = DeviceAs<TPlayerSampleEnvelopeModulationDevice>().mEnvelope.Length() * x;
  }
  double Position() const override { return mCursor.mPosition; }
  bool FadeComplete() const {
    // Strictly more than full: with a decay of 4096 the fade reaches exactly 1 at a count of 8,
    // and this turns true at 9.
    return FadeAmount(DeviceAs<TPlayerSampleEnvelopeModulationDevice>().mDecay.Value(),
                      mFadeCount) > 1.0;
  }
  bool Running() const {
    auto& device = DeviceAs<TPlayerSampleEnvelopeModulationDevice>();
    // Any loop counts as running, and so does a cursor that rests on a sustain position before the
    // last unit.
    return device.mEnvelope.HasPoints() && (device.mLoopMode.Value() != kLoopOff ||
                                            mCursor.mPosition < device.mEnvelope.Length() - 1.0);
  }

 private:
  static TEnvelopeCursor::TMarks Marks(const TPlayerSampleEnvelopeModulationDevice& device) {
    // Read from the device on every step, so edits to the marks reach notes that already sound.
    // The order must match the members of TMarks.
    return {device.mSustainIsActive.Value(), double(device.mSustainPos.Value()),
            device.mLoopMode.Value(),        double(device.mLoopStart.Value()),
            double(device.mLoopEnd.Value()), double(device.mEnvelope.Length())};
  }

  int32_t mFadeCount = 0;
  TEnvelopeCursor mCursor;
};

// ---- stepper

class TStepperProcessor final : public TProcessorOf<TStepperProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kStepper;
  void Start(int32_t note, int32_t) override {
    auto& device = DeviceAs<TPlayerSampleStepperModulationDevice>();
    // The step belongs to the device and is shared by its voices, so a preview must not move it.
    // It advances before the value is read, which gives this note the new step.
    if (!mPreview) device.AdvanceStep(note);
    // With a step amount, the voice keeps the value of its own start while later notes move the
    // device on. With an amount of zero, Process reads the device's value again on every tick.
    if (device.mStepAmount.Value() != 0) mStep = device.StepValue();
  }
  void Process(int32_t, int32_t, int32_t, double, float& value) override {
    auto& device = DeviceAs<TPlayerSampleStepperModulationDevice>();
    if (device.mStepAmount.Value() == 0) mStep = device.StepValue();
    value = ApplyOperator(value, Unipolar(device, mStep));
  }
  void Advance(int32_t, double) override {}
  void SetPosition(double x) override {
    auto& device = DeviceAs<TPlayerSampleStepperModulationDevice>();
    // Moves the device's own step, so voices that read it on every tick follow.
    device.SetStepIndex(int32_t(device.StepCount() * x));
    mStep = device.StepValue();
  }

 private:
  float mStep = -1.0f;
};

// ---- LFO

class TLfoProcessor final : public TProcessorOf<TLfoProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kLfo;
  void ResetDisplay() override {
    if (!mPreview) DeviceAs<TPlayerSampleLfoModulationDevice>().mDisplay = 0.0f;
  }
  void Process(int32_t, int32_t, int32_t, double ticks, float& value) override {
    auto& device = DeviceAs<TPlayerSampleLfoModulationDevice>();
    const double d = TimeStep(ticks);
    // During the delay the value passes through unchanged and the wave's phase does not move, so
    // the wave starts from its beginning afterwards.
    if (mDelayElapsed < device.mDelay) {
      mDelayElapsed += d;
      if (!mPreview) device.mDisplay = 0.0f;
      return;
    }
    const double w = Wave(device, d);
    // The wave already runs from -a to a, so here the unipolar case needs the mapping, the reverse
    // of Unipolar().
    const double u = device.IsBipolar() ? w : (w + 1.0) * 0.5;
    value = ApplyOperator(value, float(u));
    if (!mPreview) device.mDisplay = float(u);
  }
  void Advance(int32_t phase, double ticks) override {
    float scratch = 0.0f;
    Process(phase, 48, 127, ticks, scratch);
  }

 private:
  double Wave(const TPlayerSampleLfoModulationDevice& device, double d) {
    constexpr double kPi = 3.14159265358979323846;
    // The phase is in degrees. Synced, the frequency is degrees per tick; otherwise it is in hertz
    // against milliseconds, so 2 Hz over 10 ms adds 7.2 degrees. The phase moves before the wave
    // is read.
    mPhase +=
        device.IsTempoSynced() ? device.mFrequency * d : device.mFrequency * d * 360.0 * 0.001;
    const double a = device.mAmplitude.Value();
    double p = device.mDephase.Value();
    const double x = std::fmod(mPhase + p, 360.0);
    switch (device.mMode.Value()) {
      // The shared tables' sine: a tick of every voice asks for it. Its
      // phase steps (2 pi / 2^20) put it up to 6e-6 x a off std::sin.
      case int(TSampleLfoModulationDevice::TMode::kSin): return a * FastSin(x * 2.0 * kPi / 360.0);
      case int(TSampleLfoModulationDevice::TMode::kSaw): return a * (x / 180.0 - 1.0);
      case int(TSampleLfoModulationDevice::TMode::kPulse): return x >= 180.0 ? a : -a;
      case int(TSampleLfoModulationDevice::TMode::kRandom):
        // With 180 left in, the first draw would wait half a period while the held value is still
        // 0.
        if (p == 180.0) p = 0.0;
        // Draws twice per period. Without dephase, a phase in 0..180 draws at once and is set back
        // by 180; the sum then stays below 180 until the phase climbs past 0 again, and the drawn
        // value holds that long.
        if (std::fmod(mPhase + 180.0 + p, 360.0) >= 180.0) {
          mPhase -= 180.0;
          // The amplitude is fixed into the value at the draw, so a change of it is heard only
          // from the next draw on.
          mHeld = float((2.0 * TStage::DrawRandom() - 1.0) * a);
        }
        return mHeld;
      default: return 0.0;
    }
  }

  double mPhase = 0.0;
  double mDelayElapsed = 0.0;
  float mHeld = 0.0f;
};

// ---- fader

class TFaderProcessor final : public TProcessorOf<TFaderProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kFader;
  void Process(int32_t, int32_t, int32_t, double ticks, float& value) override {
    auto& device = DeviceAs<TPlayerSampleFaderModulationDevice>();
    mElapsed += TimeStep(ticks);
    const double delay = device.mDelay, duration = device.mDuration;
    // Until the delay is over the value passes through unchanged; the start level is not applied
    // yet.
    if (mElapsed < delay) return;
    // A duration of zero takes the first branch and jumps straight to the end level without
    // dividing.
    double c = mElapsed - delay >= duration ? 1.0 : (mElapsed - delay) / duration;
    static constexpr double kCurve[] = {0.1, 0.2, 1.0, 1.0, 2.0};
    const int32_t scaling = device.mScaling.Value();
    if (scaling != int(TSampleFaderModulationDevice::TScaling::kLinear) && scaling >= 0 &&
        scaling < 5) {
      // Bends the progress while keeping its ends: 0 stays 0 and 1 stays 1. With an exponent of 1,
      // 0.5 becomes (4 - 1) / 15 = 0.2; exponents below 1 lift the early part, and 0.1 turns 0.5
      // into about 0.82.
      c = (std::pow(16.0, std::pow(c, kCurve[scaling])) - 1.0) / 15.0;
    }
    const double h = device.mFrom.Value() + (device.mTo.Value() - device.mFrom.Value()) * c;
    value = ApplyOperator(value, Unipolar(device, h));
  }
  void Advance(int32_t phase, double ticks) override {
    float scratch = 0.0f;
    Process(phase, 48, 127, ticks, scratch);
  }
  void SetPosition(double x) override {
    auto& device = DeviceAs<TPlayerSampleFaderModulationDevice>();
    // The fraction includes the delay: with a delay of 10 and a duration of 30, x = 0.5 sets 20, a
    // third of the way into the fade.
    mElapsed = (device.mDelay + device.mDuration) * x;
  }

 private:
  double mElapsed = 0.0;
};

// ---- the combined device of older instruments

class TCompatibilityProcessor final : public TProcessorOf<TCompatibilityProcessor> {
 public:
  static constexpr auto kKind = TModulationProcessorKind::kCompatibility;
  using TDevice = TPlayerSampleCompatibilityModulationDevice;

  void ResetDisplay() override {
    if (mPreview) return;
    auto& device = DeviceAs<TDevice>();
    device.mLfo1Display = device.mLfo2Display = device.mFollowerDisplay = 0.0f;
  }
  void Process(int32_t phase, int32_t, int32_t, double d, float& out) override {
    auto& device = DeviceAs<TDevice>();
    const int32_t target = device.Target();
    double v = out;
    // Panning is worked out on a 0..1 scale with its centre at 0.5, and the last step before the
    // result maps it back to -1..1.
    if (target == kDomainPanning) v += 0.5;
    if (EnvelopeOn(device)) {
      if (target == kDomainVolume && device.mEnvelopeDecay.Value() != 0.0f &&
          TStage::IsReleased(phase) && !mNoReleaseFade) {
        v -= FadeAmount(device.mEnvelopeDecay.Value(), mFadeCount);
        if (d > 0.0) ++mFadeCount;
      }
      const double e = EnvelopeStep(device, TStage::IsReleased(phase), d);
      // This kind does not go through ApplyOperator; how the envelope combines is fixed per
      // domain. Volume and panning are scaled by it, while pitch, cutoff and resonance are
      // replaced, so what earlier processors left there is lost.
      switch (target) {
        case kDomainVolume: v = std::clamp(e * v, 0.0, 1.0); break;
        case kDomainPanning: v = std::clamp(e * 2.0 * v, 0.0, 1.0); break;
        case kDomainPitch: v = (e - 0.5) * 24.0; break;
        case kDomainCutoff:
        case kDomainResonance: v = std::clamp(e * 127.0, 0.0, 127.0); break;
        default: break;
      }
    }
    for (int32_t lfo = 0; lfo < 2; ++lfo) {
      // Mode -1 is an LFO that is off; its phase stands still meanwhile.
      if (LfoMode(device, lfo) == -1) continue;
      const double l = LfoValue(device, lfo, d);
      switch (target) {
        case kDomainVolume: v = std::clamp(v + l - 0.5, 0.0, 1.0); break;
        case kDomainPanning: v = std::clamp(v + l * 0.5, 0.0, 1.0); break;
        case kDomainPitch: v += l; break;
        case kDomainCutoff:
        case kDomainResonance: v = std::clamp(v + l * 127.0, 0.0, 127.0); break;
        default: break;
      }
      if (!mPreview) (lfo == 0 ? device.mLfo1Display : device.mLfo2Display) = float(l);
    }
    if (target == kDomainPanning) v = (v - 0.5) * 2.0;
    out = float(v);
  }
  void Advance(int32_t phase, double d) override {
    auto& device = DeviceAs<TDevice>();
    if (EnvelopeOn(device) && d != 0.0) {
      mCursor.Advance(Marks(device), TStage::IsReleased(phase), d);
    }
    for (int32_t lfo = 0; lfo < 2; ++lfo) {
      // Called for its effect on the phase and the held random value; the returned value is
      // dropped.
      if (LfoMode(device, lfo) != -1) LfoValue(device, lfo, d);
    }
  }
  void SetPosition(double x) override {
    mCursor.mPosition = DeviceAs<TDevice>().mEnvelope.Length() * x;
  }
  double Position() const override { return mCursor.mPosition; }
  bool EnvelopeOn() const { return EnvelopeOn(DeviceAs<TDevice>()); }
  bool FadeComplete() const {
    return FadeAmount(DeviceAs<TDevice>().mEnvelopeDecay.Value(), mFadeCount) > 1.0;
  }
  bool Running() const {
    auto& device = DeviceAs<TDevice>();
    return EnvelopeOn(device) && (device.mEnvelopeLoopMode.Value() != kLoopOff ||
                                  mCursor.mPosition < device.mEnvelope.Length() - 1.0);
  }

  float mFollowerLevel = 8888.0f;

 private:
  static bool EnvelopeOn(const TDevice& device) {
    return device.mEnvelopeIsActive.Value() && device.mEnvelope.HasPoints();
  }
  static int32_t LfoMode(const TDevice& device, int32_t lfo) {
    return lfo == 0 ? device.mLfo1Mode.Value() : device.mLfo2Mode.Value();
  }
  static TEnvelopeCursor::TMarks Marks(const TDevice& device) {
    return {device.mEnvelopeSustainIsActive.Value(), double(device.mEnvelopeSustainPos.Value()),
            device.mEnvelopeLoopMode.Value(),        double(device.mEnvelopeLoopStart.Value()),
            double(device.mEnvelopeLoopEnd.Value()), double(device.mEnvelope.Length())};
  }
  double EnvelopeStep(const TDevice& device, bool released, double d) {
    // The older timing moves one unit first and then reads the value, whatever d is. The newer
    // path below reads first and moves afterwards, so its first tick plays the starting point.
    if (mLegacyTiming) {
      if (d != 0.0) mCursor.Quantise(d);
      mCursor.LegacyStep(Marks(device), released);
      return device.mEnvelope.ValueAt(mCursor.mPosition);
    }
    // Quantise divides by d, so a zero step only reads the value.
    if (d == 0.0) return device.mEnvelope.ValueAt(mCursor.mPosition);
    mCursor.Quantise(d);
    const double value = device.mEnvelope.ValueAt(mCursor.mPosition);
    mCursor.Step(Marks(device), released, d);
    return value;
  }
  double LfoValue(const TDevice& device, int32_t lfo, double d) {
    double& phase = lfo == 0 ? mLfo1Phase : mLfo2Phase;
    float& held = lfo == 0 ? mLfo1Held : mLfo2Held;
    const double f = (lfo == 0 ? device.mLfo1Frequency : device.mLfo2Frequency).Value();
    const double k = (lfo == 0 ? device.mLfo1Amplitude : device.mLfo2Amplitude).Value() / 127.0;
    const double p = (lfo == 0 ? device.mLfo1Dephase : device.mLfo2Dephase).Value();
    // The wave is read before the phase moves on, so the first tick starts exactly at the dephase
    // angle. TLfoProcessor does it the other way round.
    const double x = std::fmod(phase + p, 360.0);
    double value = 0.0;
    switch (LfoMode(device, lfo)) {
      case 0: value = k * std::sin(x * 0.01745319925248623); break;
      case 1: value = k * (x * 0.0055555557 - 1.0); break;
      case 2: value = x >= 160.0 ? k : -k; break;
      case 3:
        // Past half a period a new value is drawn and the phase set back by 180, without adding
        // this tick's step. Without dephase, a phase of 190 draws and drops to 10, and the value
        // then holds until 180 is passed again.
        if (x > 180.0) {
          held = float((2.0 * TStage::DrawRandom() - 1.0) * k);
          phase -= 180.0;
          return held;
        }
        value = held;
        break;
      default: return 0.0;
    }
    phase += f * d;
    return value;
  }

  int32_t mFadeCount = 0;
  TEnvelopeCursor mCursor;
  double mLfo1Phase = 0.0;
  double mLfo2Phase = 0.0;
  float mLfo1Held = 0.0f;
  float mLfo2Held = 0.0f;
};

}  // namespace

// ---- the base

void TProcessor::Setup(TPlayerSampleModulationDevice* device, const TStage* stage, int32_t note,
                       int32_t velocity, bool noReleaseFade, bool preview, bool legacyTiming) {
  mpDevice = device;
  mpStage = stage;
  mNoReleaseFade = noReleaseFade;
  mPreview = preview;
  mLegacyTiming = legacyTiming;
  // Must come last: the stepper's Start reads both the device and the preview flag set above.
  Start(note, velocity);
}

void TProcessor::Release() {
  if (mpDevice) {
    // Comes before the device is dropped, because the overrides write their zero into it. A second
    // call finds no device and does nothing.
    ResetDisplay();
    mpDevice = nullptr;
    mpStage = nullptr;
  }
}

float TProcessor::ApplyOperator(float value, float amount) const {
  const int32_t domain = mpDevice->Target();
  // Only Pitch asks the mixer for its range.
  const double pitchRange = domain == kDomainPitch && mpStage ? mpStage->PitchRange() : 12.0;
  double span = DomainSpan(domain, pitchRange);
  // Halved because these domains reach equally far to both sides of zero. An amount of 0.5 thus
  // moves panning by 0.5, pitch by 6 at a range of 12, and cutoff, which is not halved, by 63.5.
  if (domain == kDomainPanning || domain == kDomainPitch) span *= 0.5;
  switch (mpDevice->Operator()) {
    case 0: return float(value + span * amount);
    case 1: return float(value - span * amount);
    case 2: return value * amount;
    // Division by zero gives a huge finite number instead of infinity or NaN. Multiplying and
    // dividing work on the amount alone and ignore the span.
    case 3: return amount == 0.0f ? 2147483648.0f : value / amount;
    default: return value;
  }
}

// ---- kind queries for the stage

TProcessor* NewModulationProcessor(TModulationProcessorKind kind, void* slot) {
  // Builds in place, so the slot needs kSlotSize bytes and suitable alignment, and the processor
  // must be ended by its destructor, not by delete. It has no device until Setup. An unhandled
  // kind gives null and leaves the slot empty.
  switch (kind) {
    case TModulationProcessorKind::kCompatibility: return new (slot) TCompatibilityProcessor();
    case TModulationProcessorKind::kOperand: return new (slot) TOperandProcessor();
    case TModulationProcessorKind::kKeyTracking: return new (slot) TKeyTrackingProcessor();
    case TModulationProcessorKind::kVelocityTracking:
      return new (slot) TVelocityTrackingProcessor();
    case TModulationProcessorKind::kAhdsr: return new (slot) TAhdsrProcessor();
    case TModulationProcessorKind::kEnvelope: return new (slot) TEnvelopeProcessor();
    case TModulationProcessorKind::kStepper: return new (slot) TStepperProcessor();
    case TModulationProcessorKind::kLfo: return new (slot) TLfoProcessor();
    case TModulationProcessorKind::kFader: return new (slot) TFaderProcessor();
    case TModulationProcessorKind::kAutoAmp: return new (slot) TAutoAmpProcessor();
    default: return nullptr;
  }
}

// The cast is unchecked, so pass only processors of kind kAhdsr. One that has not started yet also
// counts as finished.
bool AhdsrIsFinished(const TProcessor& processor) {
  return static_cast<const TAhdsrProcessor&>(processor).IsFinished();
}

TEnvelopeState EnvelopeStateOf(const TProcessor& processor) {
  // Kinds without an envelope return this default state unchanged. For the other two the device
  // must still be set.
  TEnvelopeState state;
  switch (processor.Kind()) {
    case TModulationProcessorKind::kEnvelope: {
      const auto& envelope = static_cast<const TEnvelopeProcessor&>(processor);
      auto* device = static_cast<TPlayerSampleEnvelopeModulationDevice*>(processor.Device());
      state.mHasPoints = device->mEnvelope.HasPoints();
      state.mFadeComplete = envelope.FadeComplete();
      state.mRunning = envelope.Running();
      break;
    }
    case TModulationProcessorKind::kCompatibility: {
      const auto& compatibility = static_cast<const TCompatibilityProcessor&>(processor);
      // Here having points also requires the envelope to be switched on; a switched-off one
      // reports neither a complete fade nor a running envelope.
      state.mHasPoints = compatibility.EnvelopeOn();
      state.mFadeComplete = state.mHasPoints && compatibility.FadeComplete();
      state.mRunning = compatibility.Running();
      break;
    }
    default: break;
  }
  return state;
}

// Points into the processor itself, so it is valid only while that processor stays in its slot.
float* FollowerLevelOf(TProcessor& processor) {
  return processor.Kind() == TModulationProcessorKind::kCompatibility
             ? &static_cast<TCompatibilityProcessor&>(processor).mFollowerLevel
             : nullptr;
}

// ---- random numbers

double TStage::DrawRandom() {
  uint32_t s = gRandomState.load(std::memory_order_relaxed);
  // Unsigned arithmetic wraps by definition, and the mask keeps 31 bits. Dividing by the largest
  // 31-bit value below makes both 0 and 1 possible results.
  s = (12345u - 1043968403u * s) & 0x7FFFFFFFu;
  gRandomState.exchange(s, std::memory_order_relaxed);
  return double(s) / 2147483647.0;
}

uint32_t TStage::RandomState() { return gRandomState.load(); }

// Masked to the range the generator itself produces, so a state read with RandomState and set
// again replays the same draws.
void TStage::SetRandomState(uint32_t state) { gRandomState.store(state & 0x7FFFFFFFu); }

}  // namespace velmora
