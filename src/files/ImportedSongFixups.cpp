// The passes over a freshly imported song: the module importers' cell
// decoder, the older songs' speed commands, the start commands written
// into the first pattern and the initial automation points.

#include "files/ImportedSongFixups.h"

#include <algorithm>

#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

constexpr TPatternLineCharPair kSetTempo = MakeCharPair('F', '0');
constexpr TPatternLineCharPair kSetSpeed = MakeCharPair('F', '1');
constexpr TPatternLineCharPair kSetGlobalVolume = MakeCharPair('F', 'C');

// The song's first occurrence of a start command: the amount (-1 when the
// song has none) and the line, kept only for the first sequence position.
struct TFoundCommand {
  int mValue = -1;
  // Also -1 for a command found at a later position, since this line is compared with lines of the
  // first pattern.
  int mLine = -1;
};

// Null when the sequence is empty or the pool has no such track, so callers test the result before
// using it.
TPatternTrack* FirstPatternTrack(const TVelmoraSong& song, int track) {
  const TPatternSequence& sequence = *song.PatternSequence();
  return sequence.PositionCount() > 0 ? song.PatternPool()->PatternTrack(sequence.Entry(0)->Pattern(), track) : nullptr;
}

// The occurrence at or before the line (-1: the whole pattern) in the
// track's shown effect columns.
TPatternTrackAutomationCache::TEvent CommandAt(const TVelmoraSong& song, const TPatternTrack& patternTrack, int track,
                                               TPatternLineCharPair code, int line) {
  return patternTrack.AutomationCache().LastCommandAtOrBefore(
      song.SequencerTrack(track)->NumberOfVisibleEffectColumns(), code, line);
}

TFoundCommand FindFirstCommand(const TVelmoraSong& song, TPatternLineCharPair code) {
  const TPatternSequence& sequence = *song.PatternSequence();
  for (int position = 0; position < sequence.PositionCount(); ++position) {
    const int pattern = sequence.Entry(position)->Pattern();
    // Goes from the last track down to the first, so when several tracks of one position hold the
    // command, the highest track index decides.
    for (int t = song.TrackCount() - 1; t >= 0; --t) {
      const TPatternTrack* pTrack = song.PatternPool()->PatternTrack(pattern, t);
      if (!pTrack) {
        continue;
      }
      const auto event = CommandAt(song, *pTrack, t, code, position == 0 ? 0 : -1);
      if (!event.IsNone()) {
        return {int(event.mValue), position == 0 ? int(event.mLine) : -1};
      }
    }
  }
  return {};
}

int MasterPostVolumePatternValue(const TVelmoraSong& song) {
  // The master stands directly after the sequencer tracks, so its index equals their count; a song
  // without further tracks has none.
  const TSequencerTrack* pMaster =
      song.SequencerTrackCount() < song.TrackCount() ? song.SequencerTrack(song.SequencerTrackCount()) : nullptr;
  const auto* pMixer =
      pMaster ? dynamic_cast<const TTrackMixerDevice*>(pMaster->TrackDeviceChain()->Device(0)) : nullptr;
  return pMixer ? pMixer->mpPostVolume->PatternValue() : -1;
}

// Into the first empty effect column from the start line on, searching the
// tracks from the master on and wrapping round to the sequencer tracks; a
// column must lie before the line where the song's own command stands.
void WriteStartCommand(const TVelmoraSong& song, TPatternLineCharPair code, int value, int startLine, int foundLine) {
  const TPatternSequence& sequence = *song.PatternSequence();
  if (sequence.PositionCount() == 0 || song.TrackCount() == 0) {
    return;
  }
  const int lines = song.PatternPool()->NumberOfLines(sequence.Entry(0)->Pattern());
  startLine = std::min(startLine, lines - 1);
  for (int l = std::max(startLine, 0); l < lines; ++l) {
    if (foundLine != -1 && foundLine <= l) {
      return;
    }
    for (int i = 0; i < song.TrackCount(); ++i) {
      // With 8 sequencer tracks out of 10 the order is 8, 9, 0, 1 and so on up to 7.
      const int t = (song.SequencerTrackCount() + i) % song.TrackCount();
      TPatternTrack* pTrack = FirstPatternTrack(song, t);
      if (!pTrack) {
        continue;
      }
      const int columns = song.SequencerTrack(t)->NumberOfVisibleEffectColumns();
      for (int c = 0; c < columns; ++c) {
        // Only empty columns are taken, so the song's own effects stay; when every column of the
        // line is in use, the next line is tried.
        if (!pTrack->Line(l).EffectColumn(c).IsEmpty()) {
          continue;
        }
        TPatternLine line(pTrack->Line(l));
        line.SetEffectNumber(c, TPatternLineEffectNumber(code));
        line.SetEffectAmount(c, TPatternLineEffectValue(uint8_t(value)));
        pTrack->SetLine(l, line, true);
        return;
      }
    }
  }
}

}  // namespace

// Sizes are raised to at least 0 patterns and 1 line, so LastLineIndex can't be negative. The cell
// vector is sized from the two members, which therefore have to stay declared before it.
TModPatternBlock::TModPatternBlock(int patterns, int linesPerPattern)
    : mPatterns(std::max(patterns, 0)),
      mLines(std::max(linesPerPattern, 1)),
      mCells(size_t(mPatterns) * size_t(mLines) * kTracks) {}

void DecodeModPatternBytes(TVelmoraSong& song, const uint8_t* cells, size_t byteCount, int lastLineIndex) {
  // The division drops an incomplete cell at the end, and a null pointer counts as no cells.
  const size_t cellCount = cells ? byteCount / sizeof(TModPatternCell) : 0;
  const size_t cellsPerLine = TModPatternBlock::kTracks;
  const size_t cellsPerPattern = size_t(std::max(lastLineIndex, 0) + 1) * cellsPerLine;
  const TPatternPool& pool = *song.PatternPool();
  const size_t patterns = size_t(pool.PatternCount());
  const size_t tracks = size_t(song.SequencerTrackCount());
  for (size_t i = 0; i < cellCount && i / cellsPerPattern < patterns; ++i) {
    const size_t track = i % cellsPerLine;
    TPatternTrack* pTrack = track < tracks ? pool.PatternTrack(int(i / cellsPerPattern), int(track)) : nullptr;
    if (!pTrack) {
      continue;
    }
    const uint8_t* pCell = cells + i * sizeof(TModPatternCell);
    const int lineIndex = int(i % cellsPerPattern / cellsPerLine);
    TPatternLine line(pTrack->Line(lineIndex));
    // Clears the whole copied line, not just column 0, so that an empty cell also removes what
    // stood there.
    line.Clear();
    // Bytes above the empty value are brought down to it, so they can't turn into an invalid note.
    line.SetNote(0, TPatternLineNote(std::min(pCell[0], kPatternLineNoteEmpty)));
    line.SetInstrument(0, TPatternLineInstr(pCell[1]));
    line.SetVolume(0, TPatternLineVolPan(SetHexPair(pCell[2])));
    line.SetPanning(0, TPatternLineVolPan(SetHexPair(pCell[3])));
    line.SetEffectNumber(0, TPatternLineEffectNumber(SetHexPair(pCell[4])));
    line.SetEffectAmount(0, TPatternLineEffectValue(pCell[5]));
    // Lines that would stay the same aren't set again.
    if (line.DiffersFrom(pTrack->Line(lineIndex))) {
      pTrack->SetLine(lineIndex, line, true);
    }
  }
  ConvertLegacySpeedCommands(song);
}

// Walks the pool and not the sequence, so patterns the song doesn't play are converted too.
void ConvertLegacySpeedCommands(TVelmoraSong& song) {
  const TPatternPool& pool = *song.PatternPool();
  for (int p = 0; p < pool.PatternCount(); ++p) {
    const TPattern& pattern = *pool.Pattern(p);
    for (int t = 0; t < pattern.TrackCount(); ++t) {
      pattern.Track(t)->EditStoredLines([](int, TPatternLine& line) {
        bool changed = false;
        for (int c = 0; c < line.EffectColumnCount(); ++c) {
          const TPatternLineEffectColumn& column = line.EffectColumn(c);
          const TPatternLineCharPair number = column.mNumber.mValue;
          if (NormalizeFieldChar(FirstChar(number)) == u'F' && SecondChar(number) == u'0' &&
              column.mValue.mValue >= 1 && column.mValue.mValue <= 31) {
            // Changes the number and keeps the amount: F0 06 becomes F1 06, while F0 20, an amount
            // of 32, stays a tempo.
            line.SetEffectNumber(c, TPatternLineEffectNumber(kSetSpeed));
            changed = true;
          }
        }
        return changed;
      });
    }
  }
}

void PostImportSongFixup(TVelmoraSong& song) {
  TGlobalSongData& data = *song.GlobalSongData();
  struct TStartCommand {
    TPatternLineCharPair mCode;
    int mValue;
    int mStartLine;
  };
  // Each command has a start line of its own, 0 to 2. The values are cut to a byte because that is
  // what an effect amount holds; a tempo of 125.5 is written as 125.
  const TStartCommand commands[] = {
      {kSetTempo, int(data.BeatsPerMin().Value()) & 0xFF, 0},
      {kSetSpeed, data.TicksPerLine().Value() & 0xFF, 1},
      {kSetGlobalVolume, MasterPostVolumePatternValue(song) & 0xFF, 2},
  };
  for (const TStartCommand& command : commands) {
    const TFoundCommand found = FindFirstCommand(song, command.mCode);
    if (found.mValue == -1 || found.mValue == command.mValue || found.mLine == 0) {
      continue;
    }
    WriteStartCommand(song, command.mCode, command.mValue, command.mStartLine, found.mLine);
  }
}

void AddInitialAutomationPoints(TVelmoraSong& song) {
  for (int t = 0; t < song.TrackCount(); ++t) {
    TPatternTrack* pFirst = FirstPatternTrack(song, t);
    const TTrackFilterDeviceChain& chain = *song.SequencerTrack(t)->TrackDeviceChain();
    for (int d = 0; pFirst && d < chain.DeviceCount(); ++d) {
      const TFilterDevice& device = *chain.Device(d);
      const auto* pMaster = dynamic_cast<const TMasterTrackMixerDevice*>(&device);
      // Starts at 1, so parameter 0 of each device gets no point.
      for (int p = 1; p < device.ParameterCount(); ++p) {
        const TFilterDeviceParameter& parameter = *device.Parameter(p);
        // The tempo commands that mark the master's tempo parameters were
        // the song's own "F" commands, whose start values are written above.
        const bool commanded = parameter.IsAutomated() && !(pMaster && pMaster->IsTempoParameter(&parameter));
        const bool driven = commanded || parameter.HasAutomationEnvelope();
        if ((parameter.Flags() & TFilterDeviceParameter::kAutomatable) == 0 || !driven ||
            pFirst->Automation().HasEnvelope(d, p)) {
          continue;
        }
        const auto event = CommandAt(song, *pFirst, t, MakeDeviceEffectNumber(d, parameter.CommandIndex()), 0);
        if (!event.IsNone() && event.mLine <= 0) {
          continue;
        }
        TEnvelopePointList points;
        // The point stands at time 0 and takes the normalized value, not the parameter's own
        // range.
        points.Append(TEnvelopePoint{0, parameter.NormalizedValue()});
        pFirst->Automation().CreateEnvelopeFor(d, p, parameter, points);
      }
    }
  }
}

}  // namespace velmora
