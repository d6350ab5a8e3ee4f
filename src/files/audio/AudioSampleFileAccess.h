#pragma once

#include "model/song/SampleFileAccess.h"

namespace velmora {

// Samples read and write their files through the WAV and FLAC files and the
// system decoders of the audio file layer.
class TAudioSampleFileAccess : public TSampleFileAccess {
 public:
  TPtr<TSampleFileReader> OpenForReading(const TString& path, TString& errorText) override;
  TPtr<TSampleFileWriter> OpenForWriting(const TString& path, const TSampleFileLayout& layout) override;
  bool FlacAcceptsSampleRate(int sampleRate) const override;
};

// The process's one access, installed by the file handling start hook.
TAudioSampleFileAccess& AudioSampleFileAccess();

}  // namespace velmora
