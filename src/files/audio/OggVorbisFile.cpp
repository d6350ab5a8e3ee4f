/*
 * Decodes Ogg Vorbis audio by letting libvorbisfile pull its bytes through callbacks from a TFile
 * that is already open. Opening a file opens two handles on the same path but builds just the main
 * decoder and its stream; the overview pair follows on demand. A stream points to its decoder and
 * a decoder refers to its TFile, neither owning what it uses, so teardown has to run from stream
 * to decoder to file. Creating files is refused with an exception.
 */
#include "files/audio/OggVorbisFile.h"

#include <cstdio>
#include <cstring>

#include "foundation/memory/ScopeExit.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

TStringList OggVorbisFileExtensions() { return TStringList::ConstructWithElement(TString(u"*.ogg")); }

// ---- TOggVorbisDecoderFile

TOggVorbisDecoderFile::TOggVorbisDecoderFile(TFile& file) : mFile(file) { std::memset(&mDecoder, 0, sizeof(mDecoder)); }

TOggVorbisDecoderFile::~TOggVorbisDecoderFile() {
  // Open sets mIsOpen as soon as the library has accepted the data, so a decoder whose later
  // checks threw is still released here.
  if (mIsOpen) ov_clear(&mDecoder);
}

// Keeps the contract of fread: the result counts whole items, not bytes, and a failed read gives
// 0.
size_t TOggVorbisDecoderFile::ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  TOggVorbisDecoderFile* self = static_cast<TOggVorbisDecoderFile*>(source);
  if (size == 0) return 0;
  int64_t bytes = int64_t(size * count);
  if (!self->mFile.Read(buffer, bytes)) return 0;
  return size_t(bytes) / size;
}

int TOggVorbisDecoderFile::SeekCallback(void* source, ogg_int64_t offset, int whence) {
  TFile& file = static_cast<TOggVorbisDecoderFile*>(source)->mFile;
  int64_t position = offset;
  if (whence == SEEK_CUR) position += file.Position();
  if (whence == SEEK_END) position += file.Size();
  return position >= 0 && file.Seek(position) ? 0 : -1;
}

int TOggVorbisDecoderFile::CloseCallback(void*) { return 0; }  // the file is the owner's

long TOggVorbisDecoderFile::TellCallback(void* source) {
  return long(static_cast<TOggVorbisDecoderFile*>(source)->mFile.Position());
}

void TOggVorbisDecoderFile::Open() {
  const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
  // `this` comes back to the callbacks as their source, so the object must stay at its address
  // while the decoder is open.
  if (ov_open_callbacks(this, &mDecoder, nullptr, 0, callbacks) < 0) {
    ThrowAudioFileError(u"File does not appear to be an OGG bitstream.");
  }
  mIsOpen = true;
  const vorbis_info* info = ov_info(&mDecoder, -1);
  if (!info) ThrowAudioFileError(u"There was an unknown error while opening the OGG file.");
  // The samples hold one or two channels; a surround stream would come out
  // with all of its channels interleaved.
  if (info->channels < 1 || info->channels > 2 || info->rate <= 0) ThrowAudioFileError(u"Unsupported file format!");
  mFrameCount = ov_pcm_total(&mDecoder, -1);
  if (mFrameCount < 0) mFrameCount = 0;
  mSampleRate = int32_t(info->rate);
  mChannels = info->channels;
}

bool TOggVorbisDecoderFile::Seek(int64_t frame) {
  if (frame == mPosition) return true;
  if (frame < 0 || ov_pcm_seek(&mDecoder, frame) != 0) return false;
  mPosition = frame;
  return true;
}

int TOggVorbisDecoderFile::Read(void* buffer, int frames) {
  if (frames <= 0 || !mIsOpen) return 0;
  // A failed seek or damaged data can leave the library at another frame than mPosition, so the
  // two are brought together before decoding.
  if (mPosition != ov_pcm_tell(&mDecoder) && ov_pcm_seek(&mDecoder, mPosition) != 0) return 0;
  const int frameBytes = mChannels * 2;
  char* bytes = static_cast<char*>(buffer);
  int done = 0;
  while (done < frames) {
    int section = 0;
    // One ov_read call may return less than asked for, hence the loop. With two channels a frame
    // takes 4 bytes, so a result of 4096 bytes adds 1024 frames.
    const long got =
        ov_read(&mDecoder, bytes + int64_t(done) * frameBytes, (frames - done) * frameBytes, 0, 2, 1, &section);
    // The end of the stream or damaged data: what was decoded stays.
    if (got <= 0) break;
    done += int(got / frameBytes);
  }
  mPosition += done;
  return done;
}

// ---- TOggVorbisFileStream

TOggVorbisFileStream::TOggVorbisFileStream(TOggVorbisDecoderFile* decoder)
    : TReadOnlyAudioStream(decoder->FrameCount(), decoder->NumChannels(), kInt16), mpDecoder(decoder) {}

// ---- TOggVorbisFile

TOggVorbisFile::TOggVorbisFile() = default;

TOggVorbisFile::~TOggVorbisFile() { CloseFile(); }

void TOggVorbisFile::OpenFile(const TString& path, int32_t) {
  CloseFile();
  mFile.SetPath(path);
  mOverviewFile.SetPath(path);
  if (!mFile.Open(TFile::kRead) || !mOverviewFile.Open(TFile::kRead)) {
    CloseFile();
    ThrowAudioFileError(u"Failed to open the file for reading.");
  }
  // Open can throw after the decoder exists; CloseFile then drops it and both handles before the
  // exception leaves.
  TScopeExit closeOnFailure([this] { CloseFile(); });
  mpDecoder = new TOggVorbisDecoderFile(mFile);
  mpDecoder->Open();
  closeOnFailure.Dismiss();
  mpStream = new TOggVorbisFileStream(mpDecoder.Get());
}

TAudioStream* TOggVorbisFile::OverviewStream() {
  if (!mpOverviewStream && mOverviewFile.IsOpen()) {
    TPtr<TOggVorbisDecoderFile> decoder(new TOggVorbisDecoderFile(mOverviewFile));
    try {
      decoder->Open();
    } catch (const TReadableException&) {
      return nullptr;  // the main decoder opened the same bytes, so this is a failing disk
    }
    // The members are set once Open has succeeded, so after a failure the next call tries again.
    mpOverviewDecoder = decoder;
    mpOverviewStream = new TOggVorbisFileStream(mpOverviewDecoder.Get());
  }
  return mpOverviewStream.Get();
}

void TOggVorbisFile::CreateFile(const TString&, int32_t, TSampleFormatKind, int32_t) {
  ThrowAudioFileError(u"Encoding OGG vorbis files is currently not supported.");
}

// Has to cope with a half-opened object, since OpenFile runs it first and again after a failure.
void TOggVorbisFile::CloseFile() {
  mpStream = nullptr;
  mpOverviewStream = nullptr;
  mpDecoder = nullptr;
  mpOverviewDecoder = nullptr;
  if (mFile.IsOpen()) mFile.Close();
  if (mOverviewFile.IsOpen()) mOverviewFile.Close();
}

}  // namespace velmora
