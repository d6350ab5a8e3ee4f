#pragma once

// The readers of the older binary song files: the section frame, the
// bodies of the header, patterns, sequence, song properties, track chains,
// track automation and the three instrument sections, and the passes an
// imported song runs. Every value goes through the setter of the model
// member of the song being read. GUI role.

#include <vector>

#include "files/LegacyBinaryFiles.h"

namespace velmora {

class TSequencerTrack;
class TVelmoraSong;

// What a song file may hold. The stored counts size what is read; a count
// outside these ends the import with a text that names it.
constexpr int kLegacySongMaxTracks = 255;
constexpr int kLegacySongMaxPatterns = 1000;
constexpr int kLegacySongMaxLength = 1000;
constexpr int kLegacySongMaxLines = 512;
constexpr int kLegacySongInstruments = 128;

// ---- framing

// The nine sections in file order.
enum class TLegacySongSection : int {
  kHeader,
  kPatterns,
  kSequence,
  kProperties,
  kDeviceChains,
  kTrackAutomation,
  kInstruments,
  kInstrumentEnvelopes,
  kSampleData,
};

// "1.0 song" .. "1.5.1 song" for a song file tag, null for any other tag.
const char16_t* LegacySongVersionName(const TLegacyFileTag& tag);
// The tags "VMS04" to "VMS016".
bool LegacySongIsOlderThan15(const TLegacyFileTag& tag);
// Shows the section's progress text, skips the lead and answers the
// version of the section tag; a tag of no accepted version throws the
// section's missing-section text.
int ReadLegacySongSectionStart(TFile& file, TLegacySongSection section);
// Skips the trail.
void EndLegacySongSection(TFile& file);

// ---- section bodies

void ReadLegacySongHeader(TVelmoraSong& song, TFile& file, int version);
void ReadLegacySongComments(TVelmoraSong& song, TFile& file);
void ReadLegacyPatternsV0(TVelmoraSong& song, TFile& file);
void ReadLegacyPatternsV1(TVelmoraSong& song, TFile& file);
void ReadLegacyPatternsV2(TVelmoraSong& song, TFile& file);
// One version-2 pattern record over the first `trackCount` tracks.
void ReadLegacyPattern(TVelmoraSong& song, TFile& file, int patternIndex, int trackCount, bool withName);
void ReadLegacySequence(TVelmoraSong& song, TFile& file);
void ReadLegacySongPropertiesV0(TVelmoraSong& song, TFile& file);
void ReadLegacySongProperties(TVelmoraSong& song, TFile& file);
// A track record with its sized device chain body.
void ReadLegacyTrack(TSequencerTrack& track, TFile& file);
void ReadLegacyTrackAutomationV0(TVelmoraSong& song, TFile& file);
void ReadLegacyTrackAutomationV1(TVelmoraSong& song, TFile& file);
void ReadLegacyTrackAutomationV2(TVelmoraSong& song, TFile& file);

// The slot tables of the 128 instruments, from the instruments section to
// the sample data section.
using TLegacySongSlotTables = std::vector<TLegacySlotTable>;
// Versions 0 to 4 of the instruments section.
void ReadLegacySongInstruments(TVelmoraSong& song, TFile& file, int version, TLegacySongSlotTables& slots);
// Versions 0 to 2 of the instrument envelopes section.
void ReadLegacySongEnvelopes(TVelmoraSong& song, TFile& file, int version);
void ReadLegacySongSampleData(TVelmoraSong& song, TFile& file, const TLegacySongSlotTables& slots);

// ---- passes over the song

// After a version-0 pattern body: the values that note column 0 stored for
// the whole track go to the track's other note columns. (Every pattern
// body ends with ConvertLegacySpeedCommands, ImportedSongFixups.h.)
void SpreadLegacyColumnValues(TVelmoraSong& song);

// ---- whole songs

// The nine sections after the file tag, into the song.
void ReadLegacySongSections(TVelmoraSong& song, TFile& file);
// What an imported song runs after its sections: unused instruments go,
// the fix-ups of older songs and of imports, the compatibility passes, the
// sample mappings and the samples' overviews.
void FinishLegacySong(TVelmoraSong& song, bool olderThan15);

}  // namespace velmora
