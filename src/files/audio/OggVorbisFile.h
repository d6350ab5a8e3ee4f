#pragma once

#include <vorbis/vorbisfile.h>

#include "files/audio/AudioFile.h"
#include "foundation/files/File.h"

namespace velmora {

// One libvorbisfile decoder over an open file, which it reads but does not
// own. Frames come out as interleaved 16-bit signed little-endian samples.
class TOggVorbisDecoderFile : public TReferenceCountable {
 public:
  explicit TOggVorbisDecoderFile(TFile& file);
  ~TOggVorbisDecoderFile() override;

  // It reads through the file it was made for, so it dies with it.
  bool DeleteInGuiThread() const override { return false; }

  // Throws TReadableException when the data is no Ogg Vorbis stream, or
  // one of more than two channels.
  void Open();

  int64_t FrameCount() const { return mFrameCount; }
  int32_t SampleRate() const { return mSampleRate; }
  int32_t NumChannels() const { return mChannels; }

  // True when the next read starts at the frame; a failed seek keeps the
  // position.
  bool Seek(int64_t frame);
  // Up to `frames` frames from the position, which advances by the frames
  // read; fewer at the end of the stream or at damaged data.
  int Read(void* buffer, int frames);

 private:
  static size_t ReadCallback(void* buffer, size_t size, size_t count, void* source);
  static int SeekCallback(void* source, ogg_int64_t offset, int whence);
  static int CloseCallback(void* source);
  static long TellCallback(void* source);

  TFile& mFile;
  int64_t mFrameCount = 0;
  int32_t mSampleRate = 0;
  int32_t mChannels = 0;
  int64_t mPosition = 0;
  OggVorbis_File mDecoder;
  bool mIsOpen = false;
};

// The frame stream over one decoder.
class TOggVorbisFileStream : public TReadOnlyAudioStream {
 public:
  explicit TOggVorbisFileStream(TOggVorbisDecoderFile* decoder);

  int PreferredBlockSize() const override { return 4096; }
  int ReadFrames(void* buffer, int frames) override { return mpDecoder->Read(buffer, frames); }
  bool Seek(int64_t frame) override { return mpDecoder->Seek(frame); }

 private:
  TOggVorbisDecoderFile* mpDecoder;
};

// An Ogg Vorbis file, read only, always as 16-bit samples. The main and the
// overview stream have a decoder and a file handle each.
class TOggVorbisFile : public TPlainAudioFile {
 public:
  TOggVorbisFile();
  ~TOggVorbisFile() override;

  TString FormatName() const override { return TString(u"OGG"); }

  TAudioStream* Stream() override { return mpStream.Get(); }
  // Made on the first call.
  TAudioStream* OverviewStream() override;

  int32_t SampleRate() const override { return mpDecoder ? mpDecoder->SampleRate() : 0; }
  int32_t BitsPerSample() const override { return 16; }
  TSampleFormatKind SampleFormatKind() const override { return kInt16; }
  int32_t NumChannels() const override { return mpDecoder ? mpDecoder->NumChannels() : 0; }
  int64_t NumFrames() const override { return mpDecoder ? mpDecoder->FrameCount() : 0; }


 protected:
  void OpenFile(const TString& path, int32_t unused) override;
  void CreateFile(const TString& path, int32_t sampleRate, TSampleFormatKind sampleFormatKind,
                  int32_t numChannels) override;
  void CloseFile() override;

 private:
  TFile mFile;
  TFile mOverviewFile;
  TPtr<TOggVorbisDecoderFile> mpDecoder;
  TPtr<TOggVorbisDecoderFile> mpOverviewDecoder;
  TPtr<TOggVorbisFileStream> mpStream;
  TPtr<TOggVorbisFileStream> mpOverviewStream;
};

// The patterns of the Ogg Vorbis reader: "*.ogg".
TStringList OggVorbisFileExtensions();

}  // namespace velmora
