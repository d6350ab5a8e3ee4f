/*
 * Builds MIDI file images in memory for tests, broken ones as readily as good ones, since no value
 * is checked. TMidiBytes appends to one vector and returns itself, so a chain of calls reads in
 * file order. Finished track bytes are framed by MidiChunk and put behind a header by
 * MidiFileBytes; MidiFileOfTracks does both.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velmora {

namespace VelmoraTest {

// Standard MIDI File bytes as the tests write them: big-endian numbers,
// variable-length delta times.
class TMidiBytes {
 public:
  // Each int is cut to its low 8 bits. Taking ints lets callers write 0x90 | channel in braces
  // without a narrowing error.
  TMidiBytes& Raw(std::initializer_list<int> bytes) {
    for (const int byte : bytes) {
      mBytes.push_back(uint8_t(byte));
    }
    return *this;
  }
  TMidiBytes& Append(const std::vector<uint8_t>& bytes) {
    mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
    return *this;
  }
  // Copies exactly four characters, so the id must have at least that many.
  TMidiBytes& Id(const char* id) {
    mBytes.insert(mBytes.end(), id, id + 4);
    return *this;
  }
  TMidiBytes& Word(uint16_t value) { return Raw({value >> 8, value & 0xFF}); }
  TMidiBytes& Long(uint32_t value) {
    return Raw({int(value >> 24), int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF)});
  }
  TMidiBytes& Quantity(uint32_t value) {
    // Seven-bit groups are collected lowest first and written highest first, with the top bit set
    // on all but the last: 0x80 splits into 0 and 1 and becomes 0x81 0x00. Five groups hold any
    // 32-bit value, and the loop runs once even for 0, which still needs its byte.
    uint8_t groups[5];
    int count = 0;
    do {
      groups[count++] = uint8_t(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    while (count > 0) {
      --count;
      mBytes.push_back(uint8_t(groups[count] | (count > 0 ? 0x80 : 0)));
    }
    return *this;
  }

  // ---- events, each after its delta time
  TMidiBytes& Event(uint32_t delta, std::initializer_list<int> bytes) { return Quantity(delta).Raw(bytes); }
  TMidiBytes& NoteOn(uint32_t delta, int channel, int note, int velocity) {
    // The channel must be 0 to 15; a larger one would spill into the event's type bits.
    return Event(delta, {0x90 | channel, note, velocity});
  }
  TMidiBytes& NoteOff(uint32_t delta, int channel, int note) { return Event(delta, {0x80 | channel, note, 0}); }
  TMidiBytes& Control(uint32_t delta, int channel, int controller, int value) {
    return Event(delta, {0xB0 | channel, controller, value});
  }
  TMidiBytes& Program(uint32_t delta, int channel, int program) { return Event(delta, {0xC0 | channel, program}); }
  TMidiBytes& Meta(uint32_t delta, int type, const std::string& data) {
    Quantity(delta).Raw({0xFF, type}).Quantity(uint32_t(data.size()));
    mBytes.insert(mBytes.end(), data.begin(), data.end());
    return *this;
  }
  TMidiBytes& Tempo(uint32_t delta, uint32_t microseconds) {
    // Three bytes carry the tempo: 500000 becomes 0x07 0xA1 0x20. Bits above the lowest 24 are
    // lost.
    return Event(delta, {0xFF, 0x51, 3, int(microseconds >> 16 & 0xFF), int(microseconds >> 8 & 0xFF),
                         int(microseconds & 0xFF)});
  }

  std::vector<uint8_t> mBytes;
};

// A chunk: its id, its length and its bytes.
inline std::vector<uint8_t> MidiChunk(const char* id, const std::vector<uint8_t>& data) {
  return TMidiBytes().Id(id).Long(uint32_t(data.size())).Append(data).mBytes;
}

// The header announcing `trackCount` tracks, followed by the chunks.
inline std::vector<uint8_t> MidiFileBytes(int division, int trackCount,
                                          const std::vector<std::vector<uint8_t>>& chunks) {
  TMidiBytes bytes;
  // The count comes from the caller, not from the chunks, so a test can announce more or fewer
  // tracks than follow. The length 6 covers the three words after it.
  bytes.Id("MThd").Long(6).Word(1).Word(uint16_t(trackCount)).Word(uint16_t(division));
  for (const std::vector<uint8_t>& chunk : chunks) {
    bytes.Append(chunk);
  }
  return bytes.mBytes;
}

// A file of one "MTrk" chunk per track.
inline std::vector<uint8_t> MidiFileOfTracks(int division, const std::vector<TMidiBytes>& tracks) {
  std::vector<std::vector<uint8_t>> chunks;
  for (const TMidiBytes& track : tracks) {
    // No end-of-track event is added; a track that should have one must bring it.
    chunks.push_back(MidiChunk("MTrk", track.mBytes));
  }
  return MidiFileBytes(division, int(tracks.size()), chunks);
}

}  // namespace VelmoraTest

}  // namespace velmora
