// The Standard MIDI File reader: the header, the track chunks and their
// events, read whole into memory.

#include "files/MidiFile.h"

#include <algorithm>
#include <limits>
#include <string>

#include "foundation/files/File.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

constexpr int kMaxQuantityBytes = 4;

[[noreturn]] void RefuseMidiFile(const char16_t* text) { throw TReadableException(ExpandProductMacros(TString(text))); }

const TMidiFile::TEventList& NoEvents() {
  static const TMidiFile::TEventList empty;
  return empty;
}

// The number of bytes a status reads after itself, for the kinds whose
// length is fixed; -1 for the kinds that carry their own length.
int FixedDataBytes(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0 || (status >= 0xE0 && status < 0xF0)) return 2;
  if (status < 0xE0) return 1;
  switch (status) {
    case 0xF0:
    case 0xF7:
    case 0xFF: return -1;
    case 0xF2: return 2;
    case 0xF3: return 1;
    default: return 0;
  }
}

}  // namespace

bool ReadVariableLength(const uint8_t* bytes, int64_t count, int64_t& position, uint32_t& value) {
  value = 0;
  for (int i = 0; i < kMaxQuantityBytes; ++i) {
    if (position >= count) {
      return false;
    }
    const uint8_t byte = bytes[position++];
    value = (value << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) {
      break;
    }
  }
  return true;
}

TMidiFile::~TMidiFile() = default;

const TMidiFile::TEventList& TMidiFile::ChannelEvents(int track, int channel) const {
  if (track < 0 || track >= mTracks.Size() || !mTracks[track] || channel < 0 || channel >= kChannelCount) {
    return NoEvents();
  }
  return mTracks[track]->mChannelEvents[channel];
}

const TMidiFile::TEventList& TMidiFile::SystemEvents(int track) const {
  if (track < 0 || track >= mTracks.Size() || !mTracks[track]) {
    return NoEvents();
  }
  return mTracks[track]->mSystemEvents;
}

TPtr<TMidiFile::TMidiFileTrack> TMidiFile::ParseTrack(const uint8_t* bytes, int64_t count) {
  TPtr<TMidiFileTrack> track(new TMidiFileTrack());
  int64_t position = 0;
  int64_t time = 0;
  uint8_t runningStatus = 0;
  while (position < count) {
    uint32_t delta = 0;
    if (!ReadVariableLength(bytes, count, position, delta)) {
      break;
    }
    time = std::min<int64_t>(time + delta, std::numeric_limits<int32_t>::max());
    if (position < count && (bytes[position] & 0x80) != 0) {
      runningStatus = bytes[position++];
    }
    TPtr<TMidiFileEvent> event(new TMidiFileEvent());
    event->mTime = int32_t(time);
    event->mStatus = runningStatus;
    const int fixed = FixedDataBytes(runningStatus);
    if (fixed >= 0) {
      if (count - position < fixed) {
        break;
      }
      // System common messages are passed over; channel messages keep
      // their bytes.
      if (runningStatus < 0xF0) {
        event->mData1 = fixed > 0 ? bytes[position] : 0;
        event->mData2 = fixed > 1 ? bytes[position + 1] : 0;
      }
      position += fixed;
    } else if (runningStatus == 0xFF) {
      if (position >= count) {
        break;
      }
      event->mData1 = bytes[position++];
      uint32_t length = 0;
      if (!ReadVariableLength(bytes, count, position, length)) {
        break;
      }
      // A declared length past the chunk's end keeps only what the chunk
      // holds: a few bytes must not ask for a huge block.
      const int64_t kept = std::min<int64_t>(length, count - position);
      event->mData.SetSize(int(kept));
      std::copy(bytes + position, bytes + position + kept, event->mData.Data());
      position += kept;
    } else {
      uint32_t length = 0;
      if (!ReadVariableLength(bytes, count, position, length) || count - position < int64_t(length)) {
        break;
      }
      position += length;
    }
    if (runningStatus >= 0xF0) {
      track->mSystemEvents.Append(event);
    } else {
      track->mChannelEvents[runningStatus & 0x0F].Append(event);
    }
  }
  return track;
}

void TMidiFile::Load(const TString& path) {
  mTracks = TArray<TPtr<TMidiFileTrack>>();
  mTicksPerQuarter = 0;
  TFile file(path);
  if (!file.Open(TFile::kRead)) {
    RefuseMidiFile(u"Could not open the file!");
  }
  file.SetByteOrder(TFile::kBigEndian);
  // Ids compare as their four characters, in any byte order.
  const auto readChunkId = [&file] {
    char id[4];
    file.ReadByteArray(id, 4);
    return std::string(id, 4);
  };
  if (readChunkId() != "MThd") {
    RefuseMidiFile(u"This is not a MIDI file! Wrong headerchunk description.");
  }
  int32_t headerLength = 0;
  file.ReadInt32(headerLength);
  if (headerLength != 6) {
    RefuseMidiFile(u"This is not a MIDI file! Wrong header size.");
  }
  int16_t format = 0;
  int16_t trackCount = 0;
  int16_t division = 0;
  file.ReadInt16(format);
  file.ReadInt16(trackCount);
  file.ReadInt16(division);
  if (division < 1) {
    RefuseMidiFile(u"Sorry, SMPTE timecode is not supported!");
  }
  // A count of 0x8000 and up reads negative: no file holds that many.
  if (trackCount < 0) {
    ThrowUnexpectedEndOfFile();
  }
  TArray<TPtr<TMidiFileTrack>> tracks(trackCount);
  for (int i = 0; i < trackCount;) {
    const std::string id = readChunkId();
    int32_t signedLength = 0;
    file.ReadInt32(signedLength);
    const int64_t length = uint32_t(signedLength);
    if (id != "MTrk") {
      file.Skip(length);
      continue;
    }
    // Checked before the block is made, so a cut file asks for no more
    // memory than it holds.
    if (length > file.BytesLeft() || length > std::numeric_limits<int32_t>::max()) {
      ThrowUnexpectedEndOfFile();
    }
    TArray<uint8_t> bytes{int(length)};
    file.ReadByteArray(bytes.Data(), length);
    tracks[i++] = ParseTrack(bytes.Data(), length);
  }
  mTracks = std::move(tracks);
  mTicksPerQuarter = division;
}

}  // namespace velmora
