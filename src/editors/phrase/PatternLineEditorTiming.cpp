// The line editor's operations along time: interpolation over a range of
// lines and the quantization of notes to a grid.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "document/undo/ActionRecord.h"
#include "editors/phrase/PatternLineEditor.h"
#include "foundation/memory/List.h"
#include "model/song/PatternLineContainer.h"

namespace velmora {

namespace {

// ---- interpolation

// The offset from the first value on line k of n, for the difference d.
double CurveOffset(TPatternLineEditor::TCurve curve, int k, int n, double d) {
  // Interpolate only calls this with n of at least 3, so n - 1 is never zero. The position runs
  // from 0 on the first line to 1 on the last. Halfway with d = 128 the logarithmic curve gives
  // about 79, the linear one 64 and the exponential one about 53.
  const double position = double(k) / double(n - 1);
  switch (curve) {
    case TPatternLineEditor::kLogarithmicCurve:
      return std::log(1.0 + position * (std::numbers::e - 1.0)) * d;
    case TPatternLineEditor::kExponentialCurve: return (std::pow(2.0, position) - 1.0) * d;
    // Multiplying before dividing keeps whole results exact, which matters because CurveValue
    // truncates. For k = 29, n = 101 and d = 100 this is 29, while 0.29 * 100 falls just below it
    // and would become 28.
    default: return double(k) * d / double(n - 1);
  }
}

// Truncated towards zero.
int CurveValue(TPatternLineEditor::TCurve curve, int k, int n, int first, int last) {
  return int(double(first) + CurveOffset(curve, k, n, double(last - first)));
}

// These are compared with the panning pair of the last visible note column. For the pitch bend,
// number and amount of the effect column form one value on the curve; for the other two only the
// amount moves.
constexpr TPatternLineCharPair kMidiPitchBend = MakeCharPair('M', '1');
constexpr TPatternLineCharPair kMidiController = MakeCharPair('M', '0');
constexpr TPatternLineCharPair kMidiPressure = MakeCharPair('M', '3');

// The limit is inclusive: 80 still counts as a level, 81 no longer does.
bool IsLevelValue(TPatternLineVolPan value) { return ParseHexPair(value.mValue) <= 0x80; }

// A volume or panning pair the curve may run between: levels both, or
// commands of one letter.
bool VolPanEndsMatch(TPatternLineVolPan first, TPatternLineVolPan last) {
  // With one end empty there is nothing to run from or to, so the field keeps its values on all
  // lines.
  if (first.IsEmpty() || last.IsEmpty()) {
    return false;
  }
  return (IsLevelValue(first) && IsLevelValue(last)) ||
         FirstChar(first.mValue) == FirstChar(last.mValue);
}

// A level counts whole, a command by its digit.
int VolPanCurveInput(TPatternLineVolPan value) {
  // For example the level 40 enters the curve as 64, and the command C5 as 5.
  const int hex = ParseHexPair(value.mValue);
  return IsLevelValue(value) ? hex : hex & 0x0F;
}

// The form of the first end decides the form on every line: a level is written as two hex digits,
// a command as the first end's letter with one hex digit.
TPatternLineVolPan VolPanOnCurve(TPatternLineVolPan first, int value) {
  if (IsLevelValue(first)) {
    return TPatternLineVolPan(SetHexPair(std::clamp(value, 0, 0xFF)));
  }
  // A command has room for a single hex digit, hence the limit of 15; the digit 11 is written as
  // B.
  const int digit = std::clamp(value, 0, 15);
  const char16_t character = char16_t(digit < 10 ? u'0' + digit : u'A' + digit - 10);
  return TPatternLineVolPan(MakeCharPair(FirstChar(first.mValue), character));
}

// Between two ends from 0 to 255 the curve stays in that range, so the mask alters nothing there.
uint8_t ByteOnCurve(int value) { return uint8_t(value & 0xFF); }

// The MIDI command both ends carry in their last visible note column, 0 for
// none or different ones.
TPatternLineCharPair SharedMidiCommand(const TPatternLineContainer& container,
                                       const TPatternLine& first, const TPatternLine& last,
                                       int column) {
  // The result 0 matches none of the three MIDI commands, which sends Interpolate to its branch
  // for ordinary effects.
  if (!IsMidiValueColumn(container, first, column) || !IsMidiValueColumn(container, last, column)) {
    return 0;
  }
  const int noteColumn = container.NumberOfVisibleNoteColumns() - 1;
  const TPatternLineCharPair command = first.NoteColumn(noteColumn).mPanning.mValue;
  return command == last.NoteColumn(noteColumn).mPanning.mValue ? command : 0;
}

// ---- quantization

struct TNotePosition {
  // The default of -1 means "no position". FindNoteEnd returns it when a note has no end, so
  // IsValid must be asked before the line or the paired column is used.
  int mTrack = -1;
  int mLine = -1;
  int mColumn = -1;
  bool IsValid() const { return mLine >= 0; }
};
using TPlacedColumn = TPair<TNotePosition, TPatternLineNoteColumn>;
using TQuantizedNote = TPair<TPlacedColumn, TPlacedColumn>;

constexpr int kLineTime = 256;

// Notes lie below the note-off value, so a note-off and anything above it do not count as played.
bool IsPlayedNote(TPatternLineNote note) { return note.mValue < kPatternLineNoteOff; }

// Only the letter counts, whatever digit follows it.
bool IsCutCommand(TPatternLineVolPan value) { return FirstChar(value.mValue) == u'C'; }

// Moves the note to the nearest grid point (halves upwards) within the
// container's lines; answers whether it moved.
bool QuantizeNotePosition(int grid, TPatternLineNoteColumn& column, TNotePosition& position,
                          int lines) {
  if (column.IsEmpty()) {
    return false;
  }
  const int time = position.mLine * kLineTime + column.mDelay.mValue;
  const int quantized = grid * ((time + grid / 2) / grid);
  if (quantized == time) {
    return false;
  }
  position.mLine = std::min(lines - 1, quantized / kLineTime);
  column.mDelay = TPatternLineDelay(uint8_t(quantized % kLineTime));
  return true;
}

// A container's lines as working copies: notes move on them several times,
// and each changed line is written back once at the end.
class TQuantizeLines {
 public:
  explicit TQuantizeLines(const TPatternLineContainer& container) {
    mLines.reserve(size_t(TPatternLineContainer::kNumberOfLines));
    // All lines the container can hold are copied, not just those in use, so the callers have to
    // keep to NumberOfLines themselves.
    for (int line = 0; line < TPatternLineContainer::kNumberOfLines; ++line) {
      mLines.emplace_back(container.Line(line), line);
    }
  }
  // A line number outside the container reads empty and takes nothing, as
  // the container's own lines do.
  const TPatternLineNoteColumn& Column(int line, int column) const {
    // This is a reference into the working copies. A caller that needs the old value after a
    // PutColumn on the same place has to copy it first.
    return IsLine(line) ? mLines[size_t(line)].NoteColumn(column)
                        : EmptyPatternLine().NoteColumn(column);
  }
  void PutColumn(int line, int column, const TPatternLineNoteColumn& value) {
    if (IsLine(line)) {
      mLines[size_t(line)].PutNoteColumn(column, value, false);
    }
  }
  void WriteBack(TPatternLineContainer& container) const {
    for (const TPatternLine& line : mLines) {
      // Lines that ended up as they were get no SetLine, even if a note was lifted and put back in
      // between.
      if (line.DiffersFrom(container.Line(line.Index()))) {
        container.SetLine(line.Index(), line, false);
      }
    }
  }

 private:
  bool IsLine(int line) const { return line >= 0 && line < int(mLines.size()); }

  std::vector<TPatternLine> mLines;
};

// The next note, note-off or cut below the note in its column.
TPlacedColumn FindNoteEnd(const TQuantizeLines& lines, int lineCount,
                          const TNotePosition& position) {
  // The search starts below the note, so a cut in the note's own volume or panning is not taken
  // for its end.
  for (int line = position.mLine + 1; line < lineCount; ++line) {
    const TPatternLineNoteColumn& column = lines.Column(line, position.mColumn);
    // The comparison includes the notes themselves, so the end may be the next played note;
    // callers test for the note-off value to tell them apart.
    if (column.mNote.mValue <= kPatternLineNoteOff || IsCutCommand(column.mVolume) ||
        IsCutCommand(column.mPanning)) {
      return {{position.mTrack, line, position.mColumn}, column};
    }
  }
  return {};
}

}  // namespace

// Per container and track, the first and last line of the range supply the ends of each curve and
// every line from first to last is rewritten, replacing what stood between. Note columns come
// first, then effect columns, all on the same working copies, so the later steps see the results
// of the earlier ones.
void TPatternLineEditor::Interpolate(TLineIterator& iterator, const TMask& mask, TCurve curve) {
  NameStep(u"Interpolate Pattern Lines");
  const TRange<int> containers = iterator.ContainerRange();
  const TRange<int> tracks = iterator.TrackRange();
  for (int i = containers.mMin; i < containers.mMax; ++i) {
    // The iterator takes offsets from the start of its ranges here and for the columns, but
    // absolute indices in LineContainer and IsContainerSkipped.
    const TRange<int> lines = iterator.LineRange(i - containers.mMin);
    const int n = lines.mMax - lines.mMin;
    // Two lines or fewer have nothing between their ends. This also covers the empty range (-1,
    // -1) and keeps n - 1 above zero for CurveOffset.
    if (n <= 2) {
      continue;
    }
    const int s = lines.mMin;
    const int e = lines.mMax - 1;
    for (int j = tracks.mMin; j < tracks.mMax; ++j) {
      TPatternLineContainer* pContainer = iterator.LineContainer(i, j);
      if (!pContainer || iterator.IsContainerSkipped(i)) {
        continue;
      }
      TPatternLineContainer& container = *pContainer;
      // The scope lasts until the end of this track, so the SetLine calls at the bottom fall
      // inside it.
      const TUndoListBatchScope batch(container.Lines());
      // Every column edits working copies of the lines, so that each
      // changed line is written back once at the end.
      std::vector<TPatternLine> working;
      working.reserve(size_t(n));
      for (int line = s; line <= e; ++line) {
        working.emplace_back(container.Line(line), line);
      }
      const auto rewrite = [&](int line, const auto& edit) { edit(working[size_t(line - s)], line - s); };
      const TRange<int> noteColumns = iterator.NoteColumnRange(j - tracks.mMin);
      // The lower bound of 0 and the upper bound of 12 keep the column index valid whatever the
      // iterator answers; (-1, -1) gives no pass at all.
      for (int c = std::max(0, noteColumns.mMin); c < std::min(noteColumns.mMax, 12); ++c) {
        TFieldFlags flags{};
        iterator.SelectNoteColumnFields(container, c, mask, flags);
        // Both ends are taken by value, because the loops below also rewrite the first and last
        // copy.
        const TPatternLineNoteColumn first = working.front().NoteColumn(c);
        const TPatternLineNoteColumn last = working.back().NoteColumn(c);
        const bool volume = flags[kVolumeFlag] && VolPanEndsMatch(first.mVolume, last.mVolume);
        const bool panning = flags[kPanningFlag] && VolPanEndsMatch(first.mPanning, last.mPanning);
        // One end with a delay is enough. When both are zero, the delays in between stay as they
        // are.
        const bool delay = flags[kDelayFlag] && (first.mDelay.mValue > 0 || last.mDelay.mValue > 0);
        const auto onCurve = [&](int k, int from, int to) {
          return CurveValue(curve, k, n, from, to);
        };
        if (volume || panning || delay) {
          for (int line = s; line <= e; ++line) {
            rewrite(line, [&](TPatternLine& copy, int k) {
              TPatternLineNoteColumn value = copy.NoteColumn(c);
              if (volume) {
                // From level 00 to 40 over five lines, the second line has k = 1 and gets 64 / 4 =
                // 16, written as 10.
                value.mVolume = VolPanOnCurve(
                    first.mVolume,
                    onCurve(k, VolPanCurveInput(first.mVolume), VolPanCurveInput(last.mVolume)));
              }
              if (panning) {
                value.mPanning = VolPanOnCurve(
                    first.mPanning,
                    onCurve(k, VolPanCurveInput(first.mPanning), VolPanCurveInput(last.mPanning)));
              }
              if (delay) {
                value.mDelay = TPatternLineDelay(
                    ByteOnCurve(onCurve(k, first.mDelay.mValue, last.mDelay.mValue)));
              }
              copy.PutNoteColumn(c, value, false);
            });
          }
        }
        // An amount only has a meaning along the curve when both ends carry the same effect. The
        // number is written along with it, so other sample effects between the ends are replaced.
        if (flags[kAmountFlag] && !first.mEffectNumber.IsEmpty() &&
            first.mEffectNumber == last.mEffectNumber) {
          for (int line = s; line <= e; ++line) {
            rewrite(line, [&](TPatternLine& copy, int k) {
              TPatternLineNoteColumn value = copy.NoteColumn(c);
              value.mEffectNumber = first.mEffectNumber;
              value.mEffectValue = TPatternLineEffectValue(
                  ByteOnCurve(onCurve(k, first.mEffectValue.mValue, last.mEffectValue.mValue)));
              copy.PutNoteColumn(c, value, false);
            });
          }
        }
      }
      const TRange<int> effectColumns = iterator.EffectColumnRange(j - tracks.mMin);
      const int lastNoteColumn = container.NumberOfVisibleNoteColumns() - 1;
      for (int c = std::max(0, effectColumns.mMin); c < std::min(effectColumns.mMax, 8); ++c) {
        TFieldFlags flags{};
        iterator.SelectEffectColumnFields(container, c, mask, flags);
        // The amount flag alone decides here; number and amount are then written together.
        if (!flags[kAmountFlag]) {
          continue;
        }
        // These are references to copies that the loops below edit, so the values they use are
        // taken out beforehand.
        const TPatternLine& firstLine = working.front();
        const TPatternLine& lastLine = working.back();
        const TPatternLineEffectColumn first = firstLine.EffectColumn(c);
        const TPatternLineEffectColumn last = lastLine.EffectColumn(c);
        const TPatternLineCharPair midi = SharedMidiCommand(container, firstLine, lastLine, c);
        const int amountFrom = first.mValue.mValue;
        const int amountTo = last.mValue.mValue;
        if (midi == kMidiPitchBend || midi == kMidiController || midi == kMidiPressure) {
          const TPatternLineInstr instrument = firstLine.NoteColumn(lastNoteColumn).mInstrument;
          // The bend is spread over number and amount, so it is interpolated as one value; moving
          // the amount alone would lose the carry into the number.
          const int bendFrom = MidiValueOfEffectColumn(first);
          const int bendTo = MidiValueOfEffectColumn(last);
          for (int line = s; line <= e; ++line) {
            rewrite(line, [&](TPatternLine& copy, int k) {
              TPatternLineNoteColumn note = copy.NoteColumn(lastNoteColumn);
              // The MIDI command lives in the note column, so each line needs it together with the
              // instrument, or its effect column would not be read as a MIDI value.
              note.mInstrument = instrument;
              note.mPanning = TPatternLineVolPan(midi);
              copy.PutNoteColumn(lastNoteColumn, note, false);
              TPatternLineEffectColumn value;
              if (midi == kMidiPitchBend) {
                // Rounded, halves away from zero.
                value = EffectColumnOfMidiValue(int(std::round(
                    double(bendFrom) + CurveOffset(curve, k, n, double(bendTo - bendFrom)))));
              } else {
                // The controller number comes from the first line for all lines, the last one
                // included. The pressure command has no number and leaves it empty.
                value.mNumber = TPatternLineEffectNumber(
                    midi == kMidiController ? SetHexPair(ParseHexPair(first.mNumber.mValue))
                                            : kEmptyCommand);
                value.mValue = TPatternLineEffectValue(
                    ByteOnCurve(CurveValue(curve, k, n, amountFrom, amountTo)));
              }
              copy.PutEffectColumn(c, value, false);
            });
          }
        } else if (!first.mNumber.IsEmpty() && first.mNumber == last.mNumber) {
          for (int line = s; line <= e; ++line) {
            rewrite(line, [&](TPatternLine& copy, int k) {
              TPatternLineEffectColumn value;
              value.mNumber = first.mNumber;
              value.mValue = TPatternLineEffectValue(
                  ByteOnCurve(CurveValue(curve, k, n, amountFrom, amountTo)));
              copy.PutEffectColumn(c, value, false);
            });
          }
        }
      }
      for (int line = s; line <= e; ++line) {
        const TPatternLine& copy = working[size_t(line - s)];
        if (copy.DiffersFrom(container.Line(line))) {
          container.SetLine(line, copy, false);
        }
      }
    }
  }
}

// Works in two passes per container: all notes that move are first lifted out of the working
// copies, then placed one by one. Placing them while others still waited to move would make them
// collide with notes about to leave.
void TPatternLineEditor::QuantizeNotes(int grid, TLineIterator& iterator, bool preserveLengths,
                                       bool restrictToInstrument, int instrument) {
  // Zero would divide by zero in QuantizeNotePosition, and with a grid of 1 each time is already a
  // grid point. Returning here also leaves the undo step unnamed.
  if (grid < 2) {
    return;
  }
  NameStep(u"Quantize Notes in Pattern Lines");
  constexpr int kLastColumn = TPatternLineContainer::kMaxNoteColumns - 1;
  const TRange<int> containers = iterator.ContainerRange();
  const TRange<int> tracks = iterator.TrackRange();
  for (int i = containers.mMin; i < containers.mMax; ++i) {
    for (int j = tracks.mMin; j < tracks.mMax; ++j) {
      TPatternLineContainer* pContainer = iterator.LineContainer(i, j);
      if (!pContainer || iterator.IsContainerSkipped(i)) {
        continue;
      }
      TPatternLineContainer& container = *pContainer;
      const TUndoListBatchScope batch(container.Lines());
      const int lineCount = container.NumberOfLines();
      TQuantizeLines working(container);
      const TRange<int> lines = iterator.LineRange(i - containers.mMin);
      const TRange<int> columns = iterator.NoteColumnRange(j - tracks.mMin);
      TList<TQuantizedNote> notes;
      bool delayUsed = false;

      // Collect the notes that move, taking them (and note-off ends) out.
      for (int line = lines.mMin; line < lines.mMax; ++line) {
        for (int c = std::max(0, columns.mMin); c < std::min(columns.mMax, kLastColumn + 1); ++c) {
          // Taken by value, since the place is emptied below while the note is still needed.
          const TPatternLineNoteColumn note = working.Column(line, c);
          if (!IsPlayedNote(note.mNote) ||
              (restrictToInstrument && note.mInstrument.mValue != instrument)) {
            continue;
          }
          const TNotePosition position{j, line, c};
          // The search runs to the container's last line, so an end may lie below the iterator's
          // line range and still be moved.
          const TPlacedColumn end = FindNoteEnd(working, lineCount, position);
          const bool endIsOff =
              end.mFirst.IsValid() && end.mSecond.mNote.mValue == kPatternLineNoteOff;
          // The probes only tell whether something would move. The list keeps the original values,
          // from which the second pass computes the real move.
          TPatternLineNoteColumn probe = note;
          TNotePosition probePosition = position;
          bool taken = QuantizeNotePosition(grid, probe, probePosition, lineCount);
          if (!taken && !preserveLengths && endIsOff) {
            TPatternLineNoteColumn endProbe = end.mSecond;
            TNotePosition endPosition = end.mFirst;
            taken = QuantizeNotePosition(grid, endProbe, endPosition, lineCount);
          }
          if (!taken) {
            continue;
          }
          notes.Append({{position, note}, end});
          working.PutColumn(line, c, TPatternLineNoteColumn());
          // Only a note-off travels with its note. An end that is a further note or a cut stays
          // where it is.
          if (endIsOff) {
            working.PutColumn(end.mFirst.mLine, c, TPatternLineNoteColumn());
          }
        }
      }

      // Place them anew, each in the first column free of a note.
      for (const TQuantizedNote& entry : notes) {
        TPatternLineNoteColumn note = entry.mFirst.mSecond;
        TNotePosition position = entry.mFirst.mFirst;
        const TPlacedColumn& end = entry.mSecond;
        const int length = (end.mFirst.mLine - position.mLine) * kLineTime +
                           end.mSecond.mDelay.mValue - note.mDelay.mValue;
        QuantizeNotePosition(grid, note, position, lineCount);
        delayUsed |= note.mDelay.mValue > 0;
        int c = position.mColumn;
        // The search goes to the right and settles on the last column at the latest. Only played
        // notes count as taken, so a note-off on the line gives way.
        while (c < kLastColumn &&
               IsPlayedNote(working.Column(position.mLine, c).mNote)) {
          ++c;
        }
        if (IsCutCommand(note.mVolume)) note.mVolume.Clear();
        if (IsCutCommand(note.mPanning)) note.mPanning.Clear();
        working.PutColumn(position.mLine, c, note);

        if (end.mFirst.IsValid()) {
          // The number of lines by which an end is put off when it falls on its own note: 1 for a
          // grid of 64, 2 for a grid of 512.
          const int step = std::max(1, grid / kLineTime);
          TPatternLineNoteColumn endColumn = end.mSecond;
          TNotePosition endPosition = end.mFirst;
          if (preserveLengths) {
            const int time = position.mLine * kLineTime + length;
            endPosition.mLine = time / kLineTime;
            endColumn.mDelay = TPatternLineDelay(uint8_t(time % kLineTime));
          } else {
            QuantizeNotePosition(grid, endColumn, endPosition, lineCount);
          }
          delayUsed |= endColumn.mDelay.mValue > 0;
          const bool endIsOff = endColumn.mNote.mValue == kPatternLineNoteOff;
          // Writes the end on the line when the column's note there is free.
          const auto place = [&](int line, bool withDelay) {
            // Reporting success here keeps the caller from a second try.
            if (line < 0 || line >= lineCount) {
              return true;  // beyond the last line: dropped
            }
            const TPatternLineNoteColumn there = working.Column(line, c);
            // A note or note-off already standing there blocks the end; on another line than the
            // note's own, it ends the note by itself.
            if (!there.mNote.IsEmpty()) {
              return false;
            }
            // A note-off moves with all its fields. For an end that was a note or a cut, the
            // fields already on the line stay and only the note-off and the delay are set.
            TPatternLineNoteColumn value = endIsOff ? endColumn : there;
            value.mNote = TPatternLineNote(kPatternLineNoteOff);
            value.mDelay = TPatternLineDelay(withDelay ? endColumn.mDelay.mValue : uint8_t(0));
            working.PutColumn(line, c, value);
            return true;
          };
          if (!place(endPosition.mLine, true) && endPosition.mLine == position.mLine) {
            place(endPosition.mLine + step, endIsOff);
          }
        }
        // A note may have been pushed into a hidden column, which has to be shown; the number of
        // visible columns only grows here.
        if (c >= container.NumberOfVisibleNoteColumns()) {
          container.SetNumberOfVisibleNoteColumns(c + 1);
        }
        if (delayUsed && !container.DelayColumnIsVisible()) {
          container.SetDelayColumnVisible(true);
        }
      }
      working.WriteBack(container);
    }
  }
}

}  // namespace velmora
