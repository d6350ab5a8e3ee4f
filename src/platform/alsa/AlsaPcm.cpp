/*
 * Wraps ALSA's PCM calls for the audio driver. A system object lists PCMs by name and opens one as
 * a stream, which owns the ALSA handle until it is destroyed. One kind of system uses the
 * machine's own configuration, the other a configuration tree loaded from a single file; both hand
 * out the same stream class. A stream is configured first, then prepared, filled and started by
 * the driver. ALSA's negative error codes are passed through unchanged.
 */
#include "platform/alsa/AlsaPcm.h"

#include <alsa/asoundlib.h>

#include <cstring>

namespace velmora {

namespace {

// Null gives an empty text, and a text without a line break is taken whole: "Card\nFront speakers"
// gives "Card". The temporary string lives until FromMultiByte has returned.
TString FirstLine(const char* text) {
  if (!text) {
    return TString();
  }
  const char* end = std::strchr(text, '\n');
  TString line;
  line.FromMultiByte(end ? std::string(text, size_t(end - text)).c_str() : text);
  return line;
}

bool Listed(const char* name) {
  return std::strcmp(name, "default") != 0 && std::strcmp(name, "null") != 0;
}

// Takes over an open handle, which must not be null, and closes it at the end.
class TAlsaStream : public TAlsaPcmStream {
 public:
  explicit TAlsaStream(snd_pcm_t* pcm) : mpPcm(pcm) {}
  ~TAlsaStream() override { snd_pcm_close(mpPcm); }

  bool RateRange(int32_t& smallest, int32_t& largest) override {
    snd_pcm_hw_params_t* params;
    // The memory comes from the stack and goes when the method returns, so the early returns have
    // nothing to free.
    snd_pcm_hw_params_alloca(&params);
    if (snd_pcm_hw_params_any(mpPcm, params) < 0) {
      return false;
    }
    // The rates of the format the driver asks for; a device that can't do
    // it fails later with its own error.
    snd_pcm_hw_params_set_access(mpPcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    snd_pcm_hw_params_set_format(mpPcm, params, SND_PCM_FORMAT_S16_LE);
    snd_pcm_hw_params_set_channels(mpPcm, params, 2);
    unsigned int low = 0;
    unsigned int high = 0;
    if (snd_pcm_hw_params_get_rate_min(params, &low, nullptr) < 0 ||
        snd_pcm_hw_params_get_rate_max(params, &high, nullptr) < 0) {
      return false;
    }
    smallest = int32_t(low);
    // Keeps a huge upper limit from turning negative in the signed result: 4294967295 becomes
    // 2147483647.
    largest = high > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(high);
    return true;
  }

  // Each step runs only if those before it succeeded, so the first error is the one returned. Each
  // choice narrows what is left for the next: the rate goes before the buffer size, and the buffer
  // size before the period. The arguments change only on full success.
  int Configure(int32_t& rate, int32_t& bufferFrames, int32_t periodFrames) override {
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    int error = snd_pcm_hw_params_any(mpPcm, params);
    if (error >= 0)
      error = snd_pcm_hw_params_set_access(mpPcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (error >= 0) error = snd_pcm_hw_params_set_format(mpPcm, params, SND_PCM_FORMAT_S16_LE);
    if (error >= 0) error = snd_pcm_hw_params_set_channels(mpPcm, params, 2);
    unsigned int actualRate = unsigned(rate);
    // The call writes the rate it settled on into actualRate: asking for 44100 on a device that
    // only does 48000 leaves 48000 there.
    if (error >= 0) error = snd_pcm_hw_params_set_rate_near(mpPcm, params, &actualRate, nullptr);
    snd_pcm_uframes_t buffer = snd_pcm_uframes_t(bufferFrames);
    if (error >= 0) error = snd_pcm_hw_params_set_buffer_size_near(mpPcm, params, &buffer);
    snd_pcm_uframes_t period = snd_pcm_uframes_t(periodFrames);
    if (error >= 0) error = snd_pcm_hw_params_set_period_size_near(mpPcm, params, &period, nullptr);
    if (error >= 0) error = snd_pcm_hw_params(mpPcm, params);
    if (error < 0) {
      return error;
    }
    snd_pcm_sw_params_t* software;
    snd_pcm_sw_params_alloca(&software);
    // The driver starts the stream itself once the write-ahead is queued.
    error = snd_pcm_sw_params_current(mpPcm, software);
    // ALSA starts playback by itself once this many frames are queued. With the threshold at the
    // whole buffer, say 1024 frames, a write-ahead of 512 does not set it off. The size is the one
    // the device granted, not the one asked for.
    if (error >= 0) error = snd_pcm_sw_params_set_start_threshold(mpPcm, software, buffer);
    if (error >= 0) error = snd_pcm_sw_params(mpPcm, software);
    // The hardware settings are already in force at this point, though the caller's arguments
    // still hold what it asked for.
    if (error < 0) {
      return error;
    }
    rate = int32_t(actualRate);
    bufferFrames = int32_t(buffer);
    return 0;
  }

  int Prepare() override { return snd_pcm_prepare(mpPcm); }
  int Start() override { return snd_pcm_start(mpPcm); }
  int Drop() override { return snd_pcm_drop(mpPcm); }

  int64_t Queued() override {
    // For capture the frames waiting to be read are the answer; for playback it is ALSA's delay,
    // the time until a frame written now is heard, counted in frames.
    if (snd_pcm_stream(mpPcm) == SND_PCM_STREAM_CAPTURE) {
      return Available();
    }
    snd_pcm_sframes_t delay = 0;
    const int error = snd_pcm_delay(mpPcm, &delay);
    return error < 0 ? error : delay;
  }

  int64_t Available() override { return snd_pcm_avail_update(mpPcm); }
  int64_t Write(const int16_t* frames, int64_t count) override {
    // May take fewer frames than asked, and never waits, as the streams are opened with
    // SND_PCM_NONBLOCK.
    return snd_pcm_writei(mpPcm, frames, snd_pcm_uframes_t(count));
  }
  int64_t Read(int16_t* frames, int64_t count) override {
    return snd_pcm_readi(mpPcm, frames, snd_pcm_uframes_t(count));
  }
  // The 1 keeps ALSA from printing a message. Interrupts, xruns and suspensions are handled;
  // another error comes back as it was given.
  int Recover(int error) override { return snd_pcm_recover(mpPcm, error, 1); }

 private:
  snd_pcm_t* mpPcm;
};

snd_pcm_stream_t StreamOf(bool capture) {
  return capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

TAlsaPcmStream* Wrap(snd_pcm_t* pcm) { return new TAlsaStream(pcm); }

// The PCMs of the system's configuration.
class TSystemPcm : public TAlsaPcmSystem {
 public:
  TAlsaPcmDeviceList Devices(bool capture) override {
    TAlsaPcmDeviceList devices;
    void** hints = nullptr;
    // The -1 asks for all cards. On failure the list stays empty, which the caller can't tell from
    // a system without PCMs.
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) {
      return devices;
    }
    const char* wanted = capture ? "Input" : "Output";
    for (void** hint = hints; *hint; ++hint) {
      char* name = snd_device_name_get_hint(*hint, "NAME");
      char* description = snd_device_name_get_hint(*hint, "DESC");
      char* direction = snd_device_name_get_hint(*hint, "IOID");
      // No direction means both.
      if (name && Listed(name) && (!direction || std::strcmp(direction, wanted) == 0)) {
        TAlsaPcmDevice device;
        device.mName.FromMultiByte(name);
        // A PCM without a description gets an empty one.
        device.mDescription = FirstLine(description);
        devices.Append(device);
      }
      // ALSA allocates these three strings for the caller. Each may be null, which free accepts.
      free(name);
      free(description);
      free(direction);
    }
    snd_device_name_free_hint(hints);
    return devices;
  }

  std::unique_ptr<TAlsaPcmStream> Open(const TString& name, bool capture, int& error) override {
    snd_pcm_t* pcm = nullptr;
    // Non-blocking mode makes a busy device fail at once rather than hold up the caller, and it
    // stays in force for later reads and writes.
    error = snd_pcm_open(&pcm, name.CString(), StreamOf(capture), SND_PCM_NONBLOCK);
    return std::unique_ptr<TAlsaPcmStream>(error < 0 ? nullptr : Wrap(pcm));
  }
};

// The PCMs one configuration file defines, without the system's.
class TFilePcm : public TAlsaPcmSystem {
 public:
  // Takes over the configuration tree, which Devices and Open both read, and deletes it at the
  // end.
  explicit TFilePcm(snd_config_t* top) : mpTop(top) {}
  ~TFilePcm() override { snd_config_delete(mpTop); }

  TAlsaPcmDeviceList Devices(bool capture) override {
    TAlsaPcmDeviceList devices;
    snd_config_t* pcms = nullptr;
    // A file without "pcm" entries gives an empty list, not an error.
    if (snd_config_search(mpTop, "pcm", &pcms) < 0) {
      return devices;
    }
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, pcms) {
      const char* id = nullptr;
      if (snd_config_get_id(snd_config_iterator_entry(i), &id) >= 0 && id && Listed(id)) {
        TAlsaPcmDevice device;
        device.mName.FromMultiByte(id);
        // Only the entry's name is read; the description stays empty.
        devices.Append(device);
      }
    }
    return devices;
  }

  std::unique_ptr<TAlsaPcmStream> Open(const TString& name, bool capture, int& error) override {
    snd_pcm_t* pcm = nullptr;
    // Looks the name up in this tree alone, so a PCM of the same name in the system's
    // configuration is not found here.
    error = snd_pcm_open_lconf(&pcm, name.CString(), StreamOf(capture), SND_PCM_NONBLOCK, mpTop);
    return std::unique_ptr<TAlsaPcmStream>(error < 0 ? nullptr : Wrap(pcm));
  }

 private:
  snd_config_t* mpTop;
};

}  // namespace

TAlsaPcmSystem& SystemAlsaPcm() {
  // Made on the first call and shared by all callers from then on.
  static TSystemPcm system;
  return system;
}

// Every way out releases what was made so far; only a tree that loaded completely goes on to the
// new object.
std::unique_ptr<TAlsaPcmSystem> NewAlsaPcmSystemFromFile(const TString& path) {
  snd_config_t* top = nullptr;
  if (snd_config_top(&top) < 0) {
    return nullptr;
  }
  snd_input_t* input = nullptr;
  if (snd_input_stdio_open(&input, path.CString(), "r") < 0) {
    snd_config_delete(top);
    return nullptr;
  }
  const int error = snd_config_load(top, input);
  // The input is needed only while loading, so it is closed before the result is looked at and
  // needs no second close on failure.
  snd_input_close(input);
  if (error < 0) {
    snd_config_delete(top);
    return nullptr;
  }
  return std::unique_ptr<TAlsaPcmSystem>(new TFilePcm(top));
}

// Takes a negative result as the methods above return it, without a change of sign.
TString AlsaErrorText(int error) {
  TString text;
  text.FromMultiByte(snd_strerror(error));
  return text;
}

}  // namespace velmora
