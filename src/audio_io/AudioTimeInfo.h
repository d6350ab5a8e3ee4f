#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// Time and transport of the host or transport master, handed to the player
// with every block. Its bytes also travel through the ReWire slave's shared
// file and to hosted plug-ins, so the layout is fixed: 104 bytes, little
// endian. A value counts only when its flag is set.
struct TAudioTimeInfo {
  enum TFlags : uint32_t {
    kSampleRateValid = 0x1,
    kBlockSizeValid = 0x2,
    kSystemTimeValid = 0x4,
    kBeatPositionValid = 0x8,
    kSamplePositionValid = 0x10,
    kTransportValid = 0x20,
    kPositionJumpedValid = 0x40,
    kOfflineValid = 0x80,
    kTempoValid = 0x100,
    kLinesPerBeatValid = 0x200,
    kTimeSignatureValid = 0x400,
    kLoopValid = 0x800,
    kAllValid = 0xFFF
  };

  uint32_t mFlags = 0;
  int32_t mSampleRate = 0;
  int32_t mBlockSize = 0;
  uint8_t mReserved12[4] = {};
  // The engine's own records only: nanoseconds of the millisecond clock.
  int64_t mSystemTime = 0;
  double mBeatPosition = 0.0;  // quarter notes
  double mSamplePosition = 0.0;
  uint8_t mPlaying = 0;
  uint8_t mPositionJumped = 0;  // the transport master relocated
  uint8_t mReserved42[2] = {};
  int32_t mOffline = 0;
  float mTempo = 0.0f;  // beats per minute
  uint8_t mReserved52[4] = {};
  int32_t mLinesPerBeat = 0;
  // The engine's own records only, with the lines per beat: ticks per line
  // and frames per line at the current tempo without groove.
  int32_t mTicksPerLine = 0;
  double mLineFrames = 0.0;
  int32_t mTimeSignatureNumerator = 0;
  int32_t mTimeSignatureDenominator = 0;
  uint8_t mLoopActive = 0;
  uint8_t mReserved81[7] = {};
  double mLoopStart = 0.0;  // beats
  double mLoopEnd = 0.0;    // beats
};

static_assert(sizeof(TAudioTimeInfo) == 104, "the record's size is fixed");
static_assert(offsetof(TAudioTimeInfo, mBeatPosition) == 24 && offsetof(TAudioTimeInfo, mPlaying) == 40 &&
                  offsetof(TAudioTimeInfo, mOffline) == 44 && offsetof(TAudioTimeInfo, mLinesPerBeat) == 56 &&
                  offsetof(TAudioTimeInfo, mSystemTime) == 16 && offsetof(TAudioTimeInfo, mTicksPerLine) == 60 &&
                  offsetof(TAudioTimeInfo, mLineFrames) == 64 &&
                  offsetof(TAudioTimeInfo, mTimeSignatureNumerator) == 72 &&
                  offsetof(TAudioTimeInfo, mLoopActive) == 80 && offsetof(TAudioTimeInfo, mLoopEnd) == 96,
              "the record's layout is fixed");

// What a plug-in host reports of its transport for one block, each part
// with whether the host marked it valid.
struct THostTransport {
  double mSampleRate = 0.0;
  double mSamplePosition = 0.0;
  bool mPlayingOrRecording = false;
  bool mOffline = false;
  bool mBeatPositionValid = false;
  double mBeatPosition = 0.0;
  bool mTempoValid = false;
  double mTempo = 0.0;
  bool mTimeSignatureValid = false;
  int32_t mTimeSignatureNumerator = 0;
  int32_t mTimeSignatureDenominator = 0;
  bool mCycleValid = false;
  bool mCycleActive = false;
  double mCycleStart = 0.0;
  double mCycleEnd = 0.0;
};

// Fills the record a host adapter passes with a block, from the host's
// transport and the adapter's own rate and block size. False when the host
// gave no transport or a rate of 0 or less: the player then gets no record.
bool FillAudioTimeInfoFromHost(const THostTransport* host, int32_t sampleRate, int32_t blockSize,
                               TAudioTimeInfo& info);

}  // namespace velmora
