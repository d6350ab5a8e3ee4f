// Standard MIDI Files: the header, the chunks and every track's events, as
// the MIDI importer reads them.

#include "FuzzSupport.h"
#include "MidiFileFuzzing.h"
#include "files/MidiFile.h"
#include "foundation/text/Exceptions.h"

namespace velmora::VelmoraFuzz {

void PrepareTarget() {}

// A refused file returns before the checks, which hold only for a fully loaded one.
void TestOneInput(const uint8_t* data, size_t size) {
  TString path;
  if (!WriteInputFile(data, size, ".mid", path)) return;
  TMidiFile file;
  try {
    file.Load(path);
  } catch (const TReadableException&) {
    return;
  }
  Check(file.TicksPerQuarter() >= 1, "a loaded file has a division");
  for (int track = 0; track < file.TrackCount(); ++track) {
    // Starts over for each track, as order is only promised within one. Equal times pass, since
    // events may fall together.
    int32_t last = 0;
    for (const TPtr<TMidiFile::TMidiFileEvent>& event : file.SystemEvents(track)) {
      Check(event->mTime >= last, "times never go back");
      Check(size_t(event->mData.Size()) <= size, "a meta event keeps no more than the file holds");
      last = event->mTime;
    }
    for (int channel = 0; channel < TMidiFile::kChannelCount; ++channel) {
      for (const TPtr<TMidiFile::TMidiFileEvent>& event : file.ChannelEvents(track, channel)) {
        // The low four bits of a channel status are its channel: 0x92 belongs in list 2. From 0xF0
        // up a status has no channel, so it may not appear here.
        Check(event->mStatus < 0xF0 && (event->mStatus & 0x0F) == channel,
              "channel events sit in their list");
      }
    }
  }
}

void WriteSeedInputs(const std::string& folder) { WriteMidiSeeds(folder); }

}  // namespace velmora::VelmoraFuzz
