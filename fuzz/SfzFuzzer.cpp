// SFZ multi-sample files: the tokens, headers and opcodes of the reader,
// and the writer over what was read.

#include "FuzzSupport.h"
#include "files/audio/SfzMultiSampleFile.h"
#include "foundation/text/Exceptions.h"

namespace velmora::VelmoraFuzz {

void PrepareTarget() {}

// The reader opens files by path, so the bytes go to disk first; an input that can't be written is
// skipped.
void TestOneInput(const uint8_t* data, size_t size) {
  TString path;
  if (!WriteInputFile(data, size, ".sfz", path)) return;
  TString error;
  TPtr<TMultiSampleFile> file = OpenMultiSampleFile(path, error);
  // Opening must succeed whatever the bytes hold. Only Read may refuse the content, with a
  // TReadableException that ends the input quietly.
  Check(file.Get() != nullptr, "an .sfz path opens");
  try {
    file->Read();
  } catch (const TReadableException&) {
    return;
  }
  for (const TPtr<TMultiSampleFile::TSampleFile>& sample : file->SampleList()) {
    Check(!sample->mPath.IsEmpty(), "entries without a sample are dropped");
  }
  // The lines are dropped: the call only shows that all values Read let through can also be
  // written.
  TSfzMultiSampleFile::WrittenLines(file->SampleList(), file->OverlappingMode());
}

void WriteSeedInputs(const std::string& folder) {
  // Here the sample name has spaces and another opcode after it on the same line, keys are note
  // names and the volume has a decimal comma. The second seed puts its regions inside RTF markup
  // and gives the key as a number.
  WriteSeed(folder, "regions.sfz",
            "// a comment\n<control>\ndefault_path=samples\\\noverlapping_mode=CYCLE\n<global> "
            "amp_veltrack=50\n"
            "<group> lovel=64 trigger=TRIGGER_RELEASE\n<region> sample=My Piano C4.wav key=c4 "
            "loop_mode=loop_sustain "
            "loop_start=10 loop_end=99\n<region> sample=d#4.wav lokey=d#4 hikey=eb5 volume=-3,5 "
            "pan=20\n");
  WriteSeed(folder, "rich.sfz",
            "{\\rtf1\\ansi <region> sample=a.wav key=60\\par <region> sample=b.wav}");
}

}  // namespace velmora::VelmoraFuzz
