/*
 * Puts together three small Standard MIDI Files in memory and saves each as a seed: one of notes,
 * one of controllers and system bytes, one with a foreign chunk. The event builder appends to a
 * track's bytes in call order, and the first argument of its calls is the delay since the event
 * before, so moving a call shifts the times after it.
 */
#include "MidiFileFuzzing.h"

#include "FuzzSupport.h"
#include "files/MidiFileBytes.h"

namespace velmora::VelmoraFuzz {

using VelmoraTest::TMidiBytes;

void WriteMidiSeeds(const std::string& folder) {
  const auto write = [&folder](const char* name, const std::vector<uint8_t>& bytes) {
    WriteSeed(folder, name, bytes.data(), bytes.size());
  };
  // The raw bytes hold two notes, the second without a status byte, so it runs on under 0x90. Note
  // 0x3C is later released by a note-on of velocity 0, which counts as a note-off. The tempo of
  // 500000 microseconds per quarter is 120 beats per minute.
  write("notes.mid",
        VelmoraTest::MidiFileOfTracks(96, {TMidiBytes()
                                               .Meta(0, 0x03, "Piano")
                                               .Tempo(0, 500000)
                                               .Raw({0x00, 0x90, 0x3C, 0x40, 0x00, 0x40, 0x64})
                                               .NoteOn(3, 0, 0x43, 0x7F)
                                               .NoteOn(21, 0, 0x3C, 0)
                                               .NoteOff(5, 0, 0x40)
                                               .Event(0, {0xA0, 0x43, 0x20})
                                               .NoteOff(48, 0, 0x43)
                                               .Meta(0, 0x2F, "")}));
  // Controllers 0 and 32 select the bank, 1 * 128 + 3 = 131, and have to precede the program
  // change they apply to. The bend bytes 0x00 0x50 make 80 * 128 = 10240, which is 2048 above the
  // centre of 8192.
  write("controls.mid", VelmoraTest::MidiFileOfTracks(
                            480, {TMidiBytes()
                                      .Meta(0, 0x02, "Someone")
                                      .Meta(0, 0x04, "Strings")
                                      .Control(0, 2, 0, 1)
                                      .Control(0, 2, 32, 3)
                                      .Program(0, 2, 48)
                                      .Control(0, 2, 1, 64)
                                      .Control(120, 2, 7, 100)
                                      .Event(0, {0xE2, 0x00, 0x50})
                                      .Event(60, {0xD2, 0x30})
                                      .NoteOn(0, 2, 60, 90)
                                      .NoteOff(480, 2, 60),
                                  TMidiBytes()
                                      .Raw({0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})
                                      .Raw({0x00, 0xF2, 0x01, 0x02, 0x00, 0xF8})
                                      .NoteOn(0, 9, 36, 100)
                                      .NoteOn(0, 9, 42, 100)
                                      .NoteOn(240, 9, 38, 100)}));
  // The header's track count of 1 leaves out the XVND chunk, which a reader has to step over by
  // its length to reach MTrk.
  write("vendor-chunk.mid",
        VelmoraTest::MidiFileBytes(
            24, 1,
            {VelmoraTest::MidiChunk("XVND", {1, 2, 3, 4}),
             VelmoraTest::MidiChunk(
                 "MTrk", TMidiBytes().NoteOn(0, 0, 60, 100).NoteOff(24, 0, 60).mBytes)}));
}

}  // namespace velmora::VelmoraFuzz
