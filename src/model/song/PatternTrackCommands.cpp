// The effect command searches of a pattern track, and the command cache
// that reads a document track through them.

#include <algorithm>

#include "model/devices/PlaybackEngineVersions.h"
#include "model/song/Pattern.h"
#include "model/song/PatternSong.h"

namespace velmora {

namespace {

using TEvent = TPatternTrackAutomationCache::TEvent;

// The command of a column as the searches see it.
TPatternLineCharPair SearchedCommand(const TPatternTrack& track, const TPatternLine& line,
                                     int column) {
  // A column the line doesn't have, or one that holds a MIDI value, reads as empty and so can't
  // match a real command.
  if (column >= line.EffectColumnCount() || track.EffectColumnHoldsMidiValue(line, column)) {
    return kEmptyCommand;
  }
  return line.EffectColumn(column).mNumber.mValue;
}

}  // namespace

// ---- searches

void TPatternTrack::CommandRange(TPatternLineCharPair& lowest,
                                 TPatternLineCharPair& highest) const {
  // An alias answers with the range of its target. If the target can't be found, the track's own
  // lines are used.
  if (IsAlias()) {
    if (const TPatternTrack* pTarget = AliasTarget()) {
      pTarget->CommandRange(lowest, highest);
      return;
    }
  }
  // The two ends start crossed, so the first command found sets both of them.
  lowest = MakeCharPair('Z', 'Z');
  highest = kEmptyCommand;
  const TObservableList<TPatternLine>& lines = TPatternLineContainer::Lines();
  for (int i = 0; i < lines.Count(); ++i) {
    const TPatternLine& line = lines[i];
    // Takes in hidden columns, MIDI values and invalid amounts, so the range can be wider than
    // what the searches find. That costs a rebuild some empty searches but adds no occurrence.
    for (int column = 0; column < std::min(line.EffectColumnCount(), kMaxEffectColumns); ++column) {
      const TPatternLineCharPair code = line.EffectColumn(column).mNumber.mValue;
      if (code != kEmptyCommand) {
        lowest = std::min(lowest, code);
        highest = std::max(highest, code);
      }
    }
  }
  // Without any command the crossed start must not get out: both ends become empty, which Rebuild
  // takes as the sign to erase everything.
  if (highest == kEmptyCommand) {
    lowest = kEmptyCommand;
  }
}

TEvent TPatternTrack::FindCommand(TPatternLineCharPair code, int from, int to,
                                  bool backwards) const {
  TEvent found;
  // Hidden columns don't take part, unlike in FindCommandInColumn.
  const int columns = std::min(NumberOfVisibleEffectColumns(), int(kMaxEffectColumns));
  TPatternTrackAutomationCache::VisitSearchLines(
      from, to, backwards, TPatternLineContainer::kNumberOfLines, [&](int index) {
        const TPatternLine& line = Line(index);
        // Goes from the highest column down, so the higher one wins on a line. A command with an
        // invalid amount is passed over and a lower column may answer: tempo 20 in column 3 and
        // tempo 120 in column 1 give 120.
        for (int column = columns - 1; column >= 0; --column) {
          if (SearchedCommand(*this, line, column) != code) {
            continue;
          }
          const uint8_t value = line.EffectColumn(column).mValue.mValue;
          if (IsTimingCommandValueValid(code, value)) {
            found = {int16_t(index), value};
            return true;
          }
        }
        return false;
      });
  return found;
}

// Doesn't ask whether the column is shown, so the cache also holds hidden columns and its queries
// narrow the answer by their column count. Lines where the command's amount is invalid are skipped
// as if it weren't there.
TEvent TPatternTrack::FindCommandInColumn(TPatternLineCharPair code, int column, int from, int to,
                                          bool backwards) const {
  TEvent found;
  if (column < 0 || column >= kMaxEffectColumns) {
    return found;
  }
  TPatternTrackAutomationCache::VisitSearchLines(
      from, to, backwards, TPatternLineContainer::kNumberOfLines, [&](int index) {
        const TPatternLine& line = Line(index);
        if (SearchedCommand(*this, line, column) != code) {
          return false;
        }
        const uint8_t value = line.EffectColumn(column).mValue.mValue;
        if (!IsTimingCommandValueValid(code, value)) {
          return false;
        }
        found = {int16_t(index), value};
        return true;
      });
  return found;
}

// A track outside a song is judged by the current engine version. As the cache stores only
// accepted occurrences, its content depends on this version and needs a rebuild when the version
// changes.
bool TPatternTrack::IsTimingCommandValueValid(TPatternLineCharPair code, int value) const {
  const TPatternSong* pSong = Song();
  return IsTimingCommandValueValid(
      code, value,
      pSong ? pSong->PlaybackEngineVersion() : TPatternSong::kCurrentPlaybackEngineVersion);
}

bool TPatternTrack::IsTimingCommandValueValid(TPatternLineCharPair code, int value,
                                              int playbackEngineVersion) {
  const bool current = playbackEngineVersion >= kEngineVersionNewTiming;
  switch (code) {
    case kTempoCommand: return value >= 32;
    // A value of 40 passes from the new timing on and is refused before it; 0 is refused by both.
    case kLinesPerBeatCommand: return value >= 1 && value <= (current ? 255 : 31);
    // Older engines take any amount here, even 0, while the new timing refuses 0 and anything
    // above 16.
    case kTicksPerLineCommand: return !current || (value >= 1 && value <= 16);
    default: return true;
  }
}

// ---- the document's command cache

int TPatternTrackAutomationCacheImpl::NumberOfLines() const {
  // Without a track the cache sees 0 lines and an empty command range, so a rebuild empties it.
  return mpTrack ? mpTrack->NumberOfLines() : 0;
}

void TPatternTrackAutomationCacheImpl::CommandRange(TPatternLineCharPair& lowest,
                                                    TPatternLineCharPair& highest) const {
  // Set first, so that both ends read as empty when there is no track to ask.
  lowest = highest = kEmptyCommand;
  if (mpTrack) {
    mpTrack->CommandRange(lowest, highest);
  }
}

TEvent TPatternTrackAutomationCacheImpl::FindCommand(TPatternLineCharPair code, int from, int to,
                                                     bool backwards) const {
  return mpTrack ? mpTrack->FindCommand(code, from, to, backwards) : TEvent();
}

TEvent TPatternTrackAutomationCacheImpl::FindCommandInColumn(TPatternLineCharPair code, int column,
                                                             int from, int to,
                                                             bool backwards) const {
  return mpTrack ? mpTrack->FindCommandInColumn(code, column, from, to, backwards) : TEvent();
}

float TPatternTrackAutomationCacheImpl::AutomationValue(int time, int deviceIndex,
                                                        int parameterIndex) const {
  // The envelope is looked up on each call, so changes to the automation need no cache update. The
  // -1 for a missing one is what HasAutomation tests.
  const TPatternTrackEnvelope* pEnvelope =
      mpTrack ? mpTrack->Automation().FindEnvelope(deviceIndex, parameterIndex) : nullptr;
  return pEnvelope ? pEnvelope->Envelope().ValueAt(time) : -1.0f;
}

void TPatternTrackAutomationCacheImpl::CommandChanged(TPatternLineCharPair code) {
  // Stays silent without a callback or a track, so codes erased after the track is gone are not
  // reported.
  if (mpFunction && mpTrack) {
    mpFunction(mpContext, mpTrack, code);
  }
}

}  // namespace velmora
