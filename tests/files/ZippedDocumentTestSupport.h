#pragma once

#include <string>
#include <vector>

#include "files/FileHandlerTestSupport.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"

namespace velmora {

// Instrument and song files written and read by the handler, over samples
// and archives the tests make.
class ZippedDocumentTest : public FileHandlerTest {
 protected:
  ZippedDocumentTest();
  ~ZippedDocumentTest() override;

  TVelmoraInstrument& Instrument(int index = 0) const;
  // Appends a sample holding a ramp of the given format.
  TSample& AddSample(TVelmoraInstrument& instrument, const std::string& name, int frames = 100, int channels = 1,
                     int bits = 16, int rate = 44100);
  // The entries' names in archive order.
  static std::vector<std::string> EntryNames(const std::string& path);
  // An archive of the named files (name in the archive, path of the data).
  static void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files);
  // The errors shown, "2: text" each.
  std::vector<std::string> Errors() const;
  static bool HaveTools();

  VelmoraTest::TMessageRecorder mMessages;
};

}  // namespace velmora
