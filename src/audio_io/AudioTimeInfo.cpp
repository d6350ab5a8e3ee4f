/*
 * Translates a host's transport report into the record a player receives with each block, setting
 * a flag for each part it fills so that the player can tell given values from defaults.
 */
#include "audio_io/AudioTimeInfo.h"

namespace velmora {

bool FillAudioTimeInfoFromHost(const THostTransport* host, int32_t sampleRate, int32_t blockSize,
                               TAudioTimeInfo& info) {
  // Written as a negated comparison so that a NaN rate is refused as well. The host's rate serves
  // only as this check; the record carries the adapter's rate.
  if (!host || !(host->mSampleRate > 0.0)) {
    return false;
  }
  // Clears values and flags left from an earlier block.
  info = TAudioTimeInfo();
  info.mFlags = TAudioTimeInfo::kSampleRateValid | TAudioTimeInfo::kBlockSizeValid |
                TAudioTimeInfo::kTransportValid | TAudioTimeInfo::kOfflineValid |
                TAudioTimeInfo::kSamplePositionValid;
  info.mSampleRate = sampleRate;
  info.mBlockSize = blockSize;
  info.mPlaying = host->mPlayingOrRecording ? 1 : 0;
  info.mOffline = host->mOffline ? 1 : 0;
  info.mSamplePosition = host->mSamplePosition;
  // Hosts report nonsense tempos and signatures while they load or stop;
  // the player keeps its own then.
  if (host->mTempoValid && host->mTempo > 0.0 && host->mTempo < 9999.0) {
    info.mFlags |= TAudioTimeInfo::kTempoValid;
    info.mTempo = float(host->mTempo);
  }
  // Both numbers must pass: 7/8 is taken over, while 0/4 sets neither number nor the flag.
  if (host->mTimeSignatureValid && host->mTimeSignatureNumerator > 0 && host->mTimeSignatureNumerator < 999 &&
      host->mTimeSignatureDenominator > 0 && host->mTimeSignatureDenominator < 999) {
    info.mFlags |= TAudioTimeInfo::kTimeSignatureValid;
    info.mTimeSignatureNumerator = host->mTimeSignatureNumerator;
    info.mTimeSignatureDenominator = host->mTimeSignatureDenominator;
  }
  if (host->mBeatPositionValid) {
    info.mFlags |= TAudioTimeInfo::kBeatPositionValid;
    info.mBeatPosition = host->mBeatPosition;
  }
  if (host->mCycleValid) {
    info.mFlags |= TAudioTimeInfo::kLoopValid;
    // The bounds are copied even when the loop is switched off.
    info.mLoopActive = host->mCycleActive ? 1 : 0;
    info.mLoopStart = host->mCycleStart;
    info.mLoopEnd = host->mCycleEnd;
  }
  return true;
}

}  // namespace velmora
