#pragma once

#include <cstdint>
#include <memory>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// ALSA's PCM interface as the audio driver needs it: interleaved 16-bit
// stereo streams, opened by PCM name. The driver reaches the system only
// through these classes, so tests can stand in for the sound card.

// A PCM the system offers: the name it opens by and the text it shows.
struct TAlsaPcmDevice {
  TString mName;
  TString mDescription;
};
using TAlsaPcmDeviceList = TList<TAlsaPcmDevice>;

// One open playback or capture stream. Results below 0 are negated errno
// values (-EPIPE for an xrun, -ESTRPIPE while suspended, -EAGAIN when the
// stream has no room or no data).
class TAlsaPcmStream {
 public:
  virtual ~TAlsaPcmStream() = default;

  // The rates the device takes; false when it does not tell.
  virtual bool RateRange(int32_t& smallest, int32_t& largest) = 0;
  // 16-bit stereo at the rate nearest `rate`, a buffer near `bufferFrames`
  // and periods near `periodFrames`; the actual rate and buffer size come
  // back in the arguments.
  virtual int Configure(int32_t& rate, int32_t& bufferFrames, int32_t periodFrames) = 0;
  virtual int Prepare() = 0;
  virtual int Start() = 0;
  // Stops at once, dropping what is queued.
  virtual int Drop() = 0;
  // Playback: frames queued and not yet heard. Capture: frames waiting.
  virtual int64_t Queued() = 0;
  // Frames that can be written (playback) or read (capture) now.
  virtual int64_t Available() = 0;
  // Frames written or read, never blocking.
  virtual int64_t Write(const int16_t* frames, int64_t count) = 0;
  virtual int64_t Read(int16_t* frames, int64_t count) = 0;
  // Brings a stream back after an xrun or a suspension; 0 when it may go on.
  virtual int Recover(int error) = 0;
};

class TAlsaPcmSystem {
 public:
  virtual ~TAlsaPcmSystem() = default;

  // The PCMs that play (or record) in the system's order; "default" and
  // "null" are not among them.
  virtual TAlsaPcmDeviceList Devices(bool capture) = 0;
  // Null with a negated errno in `error` when the PCM does not open.
  virtual std::unique_ptr<TAlsaPcmStream> Open(const TString& name, bool capture, int& error) = 0;
};

// The system's PCMs as its ALSA configuration defines them.
TAlsaPcmSystem& SystemAlsaPcm();
// The PCMs a configuration file defines (its "pcm" entries), opened from
// it alone; null when the file does not load.
std::unique_ptr<TAlsaPcmSystem> NewAlsaPcmSystemFromFile(const TString& path);

// ALSA's text for a negated errno.
TString AlsaErrorText(int error);

}  // namespace velmora
