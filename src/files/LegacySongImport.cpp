// The older binary songs as a whole: file tags and version names, the
// section frame, the three instrument sections, and the import that reads
// all nine sections into a new song and puts it in place.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "files/FileHandler.h"
#include "files/ImportedSongFixups.h"
#include "files/LegacySongFiles.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "model/devices/LegacyChunks.h"
#include "model/instrument/InstrumentMidiGenerator.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The lead, the tag and the trail around a section body each take this many bytes. SectionTag
// builds its text to the same size, so a stored tag is compared as one whole field.
constexpr int kSectionFieldSize = 20;

struct TSongVersion {
  const char* mTag;
  const char16_t* mName;
  bool mOlderThan15;
};

// The order of the rows doesn't matter: the tags all differ, and FindSongVersion compares the zero
// byte too, so a tag can't match as the mere beginning of a longer one. For "VMS010" seven bytes
// are compared.
const TSongVersion kSongVersions[] = {
    {"VMS04", u"1.0 song", true},         {"VMS05", u"1.1 song", true},         {"VMS06", u"1.2 Beta song", true},
    {"VMS07", u"1.2 song", true},         {"VMS08", u"1.21 song", true},        {"VMS09", u"1.22 song", true},
    {"VMS010", u"1.25 Beta1 song", true}, {"VMS011", u"1.25 song", true},       {"VMS012", u"1.26 song", true},
    {"VMS013", u"1.27 Beta0 song", true}, {"VMS014", u"1.27 Beta1 song", true}, {"VMS015", u"1.27 song", true},
    {"VMS016", u"1.28 song", true},       {"VMS017", u"1.5 song", false},       {"VMS018", u"1.5.1 song", false},
};

// Answers a row of the static table, so the pointer and the name in it stay valid for the whole
// run. An unknown tag gives null, which both callers test before they read the row.
const TSongVersion* FindSongVersion(const TLegacyFileTag& tag) {
  for (const TSongVersion& version : kSongVersions) {
    // The tag and its zero byte.
    if (LegacyFileTagIs(tag, version.mTag, int(std::strlen(version.mTag)) + 1)) {
      return &version;
    }
  }
  return nullptr;
}

struct TSectionKind {
  // The tag of version v is the stem, the digit v, blanks up to 19
  // characters and a zero byte.
  const char* mStem;
  // How many versions are accepted, counted from 0: a 3 stands for versions 0, 1 and 2. The
  // version is written as one digit, so this can't go past 10.
  int mVersions;
  const char16_t* mProgress;
  const char16_t* mMissing;
};

// Indexed by the integer value of TLegacySongSection, so the rows have to stay in the order of
// that enum. A row in the wrong place would look for another section's tag.
const TSectionKind kSections[] = {
    {"Header V0", 3, u"Loading $MProductString song -> Header...", u"A header chunk was expected but was not found!"},
    {"PatternEditor V0", 3, u"Loading $MProductString song -> Patterns...",
     u"A Pattern chunk was expected but was not found!"},
    {"Sequencer V0", 1, u"Loading $MProductString song -> Pattern Sequence...",
     u"A sequencer chunk was expected but was not found!"},
    {"Player V0", 2, u"Loading $MProductString song -> Song Properties...",
     u"A song properties chunk was expected but was not found!"},
    {"TrackDsp V0", 4, u"Loading $MProductString song -> DSP Chains...",
     u"A DSP Chain chunk was expected but was not found!"},
    {"TrackEnvelopes V0", 3, u"Loading $MProductString song -> Track Automation...",
     u"A track automation chunk was expected but was not found!"},
    {"Instruments V0", 5, u"Loading $MProductString song -> Instruments...",
     u"An instrument chunk was expected but was not found!"},
    {"Envelopes V0", 3, u"Loading $MProductString song -> Instrument Envelopes...",
     u"An instrument envelopes chunk was expected but was not found!"},
    {"SampleData V0", 1, u"Loading $MProductString song -> Sample Data...",
     u"A sample data chunk was expected but was not found!"},
};

// Blanks and the closing zero byte are set first, then the text is copied over the front. "Header
// V0" with version 2 gives the ten characters "Header V02", nine blanks and the zero byte. A stem
// may have at most 18 characters, otherwise the digit would land on the zero byte or beyond the
// array.
std::array<char, kSectionFieldSize> SectionTag(const char* stem, int version) {
  std::array<char, kSectionFieldSize> tag;
  tag.fill(' ');
  tag.back() = '\0';
  const std::string text = std::string(stem) + char('0' + version);
  std::copy(text.begin(), text.end(), tag.begin());
  return tag;
}

// The cast gives null both for a missing instrument and for one of another type, and either ends
// the import. SetNumberOfInstruments has to run first, as ReadLegacySongInstruments does, so that
// each index up to 127 has an instrument.
TVelmoraInstrument& SongInstrument(TVelmoraSong& song, int index) {
  auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(song.Instrument(index));
  if (!pInstrument) {
    throw TReadableException(TString(u"The song's instruments could not be created"));
  }
  return *pInstrument;
}

// Versions 0 and 1 share the chain reader and differ in the tracks they cover: version 0 stores
// chains for the sequencer tracks only, the later ones for master and send tracks as well. The
// counts were set by the patterns section, so that section must be read before this one.
void ReadDeviceChains(TVelmoraSong& song, TFile& file, int version) {
  const int tracks = version == 0 ? song.SequencerTrackCount() : song.TrackCount();
  for (int t = 0; t < tracks; ++t) {
    TSequencerTrack& track = *song.SequencerTrack(t);
    switch (version) {
      case 0:
      case 1: ReadLegacyDeviceChainV0(*track.TrackDeviceChain(), file); break;
      case 2: ReadLegacyDeviceChainV2(*track.TrackDeviceChain(), file); break;
      default: ReadLegacyTrack(track, file); break;
    }
  }
}

}  // namespace

// ---- framing

const char16_t* LegacySongVersionName(const TLegacyFileTag& tag) {
  const TSongVersion* pVersion = FindSongVersion(tag);
  return pVersion ? pVersion->mName : nullptr;
}

// An unknown tag also answers false, so false alone doesn't prove a 1.5 song. ImportLegacySong
// asks for the version name first and stops when there is none.
bool LegacySongIsOlderThan15(const TLegacyFileTag& tag) {
  const TSongVersion* pVersion = FindSongVersion(tag);
  return pVersion && pVersion->mOlderThan15;
}

int ReadLegacySongSectionStart(TFile& file, TLegacySongSection section) {
  const TSectionKind& kind = kSections[int(section)];
  ShowLegacyProgress(kind.mProgress);
  SkipLegacyChunkBytes(file, kSectionFieldSize);
  std::array<char, kSectionFieldSize> stored{};
  file.ReadByteArray(stored.data(), kSectionFieldSize);
  // The stored field is compared with each accepted version in full. A tag with the right text but
  // other padding than blanks therefore counts as missing.
  for (int version = 0; version < kind.mVersions; ++version) {
    if (stored == SectionTag(kind.mStem, version)) {
      return version;
    }
  }
  // No return follows, so this call has to leave the function by an exception.
  ThrowLegacyImportError(kind.mMissing);
}

void EndLegacySongSection(TFile& file) { SkipLegacyChunkBytes(file, kSectionFieldSize); }

// ---- instrument sections

void ReadLegacySongInstruments(TVelmoraSong& song, TFile& file, int version, TLegacySongSlotTables& slots) {
  song.SetNumberOfInstruments(kLegacySongInstruments);
  // The tables run parallel to the instruments, index for index. The instrument readers fill them
  // here and ReadLegacySongSampleData uses them later, when the file reaches the sample data.
  slots.assign(kLegacySongInstruments, TLegacySlotTable());
  if (version == 4) {
    SkipLegacyChunkBytes(file, 12);
  }
  for (int i = 0; i < kLegacySongInstruments; ++i) {
    TVelmoraInstrument& instrument = SongInstrument(song, i);
    TLegacySlotTable& table = slots[size_t(i)];
    if (version == 0) {
      ReadLegacyInstrumentV0(instrument, file, table, false);
    } else if (version == 4) {
      ReadLegacyInstrument(instrument, file, table, false);
    } else {
      ReadLegacyInstrumentV1(instrument, file, table, false);
    }
    // Done after the record is read, so that for versions 0 and 1 the zero replaces whatever the
    // reader left in the two transpose values.
    if (version <= 1) {
      instrument.MidiGenerator().Transpose().SetValue(0);
      instrument.PluginGenerator().Transpose().SetValue(0);
    }
  }
}

void ReadLegacySongEnvelopes(TVelmoraSong& song, TFile& file, int version) {
  std::array<int32_t, kLegacySongInstruments> flags{};
  // All 128 flags come before the first envelope block. An instrument whose flag is 0 has no
  // block, and reading one for it would shift everything after it.
  file.ReadInt32Array(flags.data(), kLegacySongInstruments);
  for (int i = 0; i < kLegacySongInstruments; ++i) {
    TVelmoraInstrument& instrument = SongInstrument(song, i);
    // Runs before the flag is tested, so in version 2 it also reaches the instruments that have no
    // envelope block.
    if (version == 2) {
      LegacyModulationSet(instrument);
    }
    if (flags[size_t(i)] != 0) {
      ReadLegacySongEnvelopeBlock(instrument, file, version);
    }
  }
}

void ReadLegacySongSampleData(TVelmoraSong& song, TFile& file, const TLegacySongSlotTables& slots) {
  for (int i = 0; i < int(slots.size()); ++i) {
    TInstrumentSampleGenerator& generator = SongInstrument(song, i).SampleGenerator();
    for (int slot = 0; slot < kLegacySampleSlotCount; ++slot) {
      const TLegacySampleSlot& entry = slots[size_t(i)][size_t(slot)];
      // The entry from the instruments section decides whether sample data is read for this slot,
      // and it brings the channels, frames and rate factor the reader needs. The second test keeps
      // the slot number a valid sample index.
      if (entry.mPresent && slot < generator.SampleCount()) {
        ReadLegacySongSample(*generator.Sample(slot), entry.mChannels, entry.mFrames, entry.mRateFactor, file);
      }
    }
  }
}

// ---- whole songs

void ReadLegacySongSections(TVelmoraSong& song, TFile& file) {
  // The order is fixed by the file and also by what the steps need from each other: the patterns
  // section sets the track and pattern counts, the sequence is clamped to those patterns, and the
  // chains and automation walk those tracks. Each body must use up exactly its own bytes, or the
  // next tag isn't found.
  int version = ReadLegacySongSectionStart(file, TLegacySongSection::kHeader);
  ReadLegacySongHeader(song, file, version);
  EndLegacySongSection(file);

  version = ReadLegacySongSectionStart(file, TLegacySongSection::kPatterns);
  if (version == 0) {
    ReadLegacyPatternsV0(song, file);
    // Goes before the speed conversion because it can swap the number and amount of the first
    // effect column, and the conversion has to see them after the swap.
    SpreadLegacyColumnValues(song);
  } else if (version == 1) {
    ReadLegacyPatternsV1(song, file);
  } else {
    ReadLegacyPatternsV2(song, file);
  }
  ConvertLegacySpeedCommands(song);
  EndLegacySongSection(file);

  ReadLegacySongSectionStart(file, TLegacySongSection::kSequence);
  ReadLegacySequence(song, file);
  EndLegacySongSection(file);

  version = ReadLegacySongSectionStart(file, TLegacySongSection::kProperties);
  if (version == 0) {
    ReadLegacySongPropertiesV0(song, file);
  } else {
    ReadLegacySongProperties(song, file);
  }
  EndLegacySongSection(file);

  // The section start is an argument, so it is finished before the body reader is entered: lead
  // and tag are already behind the file position when the first chain is read.
  ReadDeviceChains(song, file, ReadLegacySongSectionStart(file, TLegacySongSection::kDeviceChains));
  EndLegacySongSection(file);

  version = ReadLegacySongSectionStart(file, TLegacySongSection::kTrackAutomation);
  if (version == 0) {
    ReadLegacyTrackAutomationV0(song, file);
  } else if (version == 1) {
    ReadLegacyTrackAutomationV1(song, file);
  } else {
    ReadLegacyTrackAutomationV2(song, file);
  }
  EndLegacySongSection(file);

  TLegacySongSlotTables slots;
  // Holds the version of this section, not a count. It is kept in its own variable because it is
  // needed again after the sample data.
  const int instruments = ReadLegacySongSectionStart(file, TLegacySongSection::kInstruments);
  ReadLegacySongInstruments(song, file, instruments, slots);
  EndLegacySongSection(file);

  ReadLegacySongEnvelopes(song, file, ReadLegacySongSectionStart(file, TLegacySongSection::kInstrumentEnvelopes));
  EndLegacySongSection(file);

  ReadLegacySongSectionStart(file, TLegacySongSection::kSampleData);
  ReadLegacySongSampleData(song, file, slots);
  EndLegacySongSection(file);
  // The first records stored no split map: it follows the samples, which
  // hold their data only now.
  if (instruments == 0) {
    for (int i = 0; i < kLegacySongInstruments; ++i) {
      DeriveLegacySplitMap(SongInstrument(song, i));
    }
  }
}

void FinishLegacySong(TVelmoraSong& song, bool olderThan15) {
  song.DeleteInstruments();
  PostImportSongFixup(song);
  song.RunCompatibilityFixups();
  // Only now do envelopes and commands name the parameters they drive:
  // these songs counted parameters without the on/off switch.
  if (olderThan15) {
    AddInitialAutomationPoints(song);
  }
  song.UpdateAllSampleMappings();
  song.FinalizeLoadedSamples();
}

// Everything that can throw a TReadableException while reading sits in one try block, so a failure
// in any section reaches the same handler. Exceptions of other types pass through to the caller.
bool TFileHandler::ImportLegacySong(const TDirectory& folder, const TString& fileName) {
  const TString path = folder.Path() + fileName;
  TBusyCursor busy;
  TPtr<TVelmoraSong> song;
  try {
    TFile file(path);
    if (!OpenLegacyFile(file)) {
      ThrowLegacyImportError(u"The file is not accessible!");
    }
    const TLegacyFileTag tag = ReadLegacyFileTag(file);
    const char16_t* version = LegacySongVersionName(tag);
    if (!version) {
      ThrowLegacyImportError(u"This is not a $MProductString file!");
    }
    ShowMessage(
        TString::Format(ExpandProductMacros(TString(u"Attempting to load a $MProductString %s...")), TString(version)),
        kInfoMessage);
    // The song is made only once the tag is accepted. For a file that can't be opened or has an
    // unknown tag, the pointer is still null in the handler.
    song = NewSongForLoading();
    ReadLegacySongSections(*song, file);
    file.Close();
    FinishLegacySong(*song, LegacySongIsOlderThan15(tag));
  } catch (const TReadableException& error) {
    ShowLegacyImportFailure(error);
    // The partly read song goes first, so that the previous one is current
    // again when the activation switches MIDI back on.
    song = nullptr;
    ActivateLoadedSong(nullptr, folder, fileName, false);
    return false;
  }
  // Reached only after the whole song was read and finished, so a failed import leaves the member
  // as it was. It takes its reference before the activation gets the plain pointer.
  mpLoadedSong = song;
  ActivateLoadedSong(song.Get(), folder, fileName, true);
  return true;
}

}  // namespace velmora
