#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

// The audio file formats lie above the models, so samples and recorded
// takes read and write their files through this interface, which the layer that links
// the formats installs once per process. Frames are floats of the engine's
// range (+-32768) in separate channels.

// The formats samples are saved in. Float WAV keeps every value exactly,
// whatever the data's depth.
enum TSampleFileFormat : int { kSampleFileWav = 0, kSampleFileFlac = 1, kSampleFileWavFloat = 2 };

// A file open for reading. It closes with its last reference, wherever that
// goes.
class TSampleFileReader : public TReferenceCountable {
 public:
  bool DeleteInGuiThread() const override { return false; }

  virtual int NumChannels() const = 0;
  virtual int BitsPerSample() const = 0;
  virtual int SampleRate() const = 0;
  virtual int64_t NumFrames() const = 0;
  // 0 none, 1 forward, 2 backward, 3 ping-pong; the end is the loop's last
  // frame.
  virtual int LoopMode() const = 0;
  virtual int64_t LoopStart() const = 0;
  virtual int64_t LoopEnd() const = 0;
  // Frames per read that suit the file.
  virtual int BlockSize() const = 0;
  // Up to `frames` frames into the targets: a mono file fills every target
  // alike, a stereo file one target with the mean of its channels or two
  // with left and right. Returns the frames read.
  virtual int ReadFrames(float* const* targets, int targetCount, int frames) = 0;
};

// What a written file holds besides its frames.
struct TSampleFileLayout {
  int mFormat = kSampleFileWav;
  int mSampleRate = 44100;
  // Of the data; the format stores it in its nearest sample format.
  int mBitDepth = 16;
  // The data are floats of the depth (32 or 64 bits), not integers;
  // formats without float samples refuse them.
  bool mFloat = false;
  int mChannels = 1;
  // The loop as files store it (0 none; the end is the last frame).
  int mLoopMode = 0;
  int64_t mLoopStart = 0;
  int64_t mLoopEnd = 0;
  TList<int64_t> mSliceMarkers;
};

// A file being written; it takes its name only when Close succeeds.
class TSampleFileWriter : public TReferenceCountable {
 public:
  bool DeleteInGuiThread() const override { return false; }

  virtual int BlockSize() const = 0;
  // One source for every channel of the file, or one per channel. Both
  // throw TReadableException.
  virtual void WriteFrames(const float* const* sources, int sourceCount, int frames) = 0;
  virtual void Close() = 0;
};

class TSampleFileAccess {
 public:
  virtual ~TSampleFileAccess();

  // Null with the reason when the file can't be read.
  virtual TPtr<TSampleFileReader> OpenForReading(const TString& path, TString& errorText) = 0;
  // Throws TReadableException when the file can't be made.
  virtual TPtr<TSampleFileWriter> OpenForWriting(const TString& path,
                                                 const TSampleFileLayout& layout) = 0;
  virtual bool FlacAcceptsSampleRate(int sampleRate) const = 0;
};

// Null removes it. The caller keeps the object alive while it is installed.
void InstallSampleFileAccess(TSampleFileAccess* access);
TSampleFileAccess* InstalledSampleFileAccess();

// FLAC can hold the data: it accepts the rate, and the depth is 4, 8, 16,
// 24 or 32 bits. False without installed file access.
bool FlacCanHoldSampleData(int sampleRate, int bitDepth);

}  // namespace velmora
