#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/memory/ReferenceCountable.h"
#include "model/song/PatternLine.h"

namespace velmora {

class TPatternTrack;

// Where each effect command occurs in a pattern track, kept current as
// lines change, telling its owner when a command comes into the track or
// leaves it. The lookup rules live here; the lines, the envelopes and the
// report come through the virtual operations, which the document's pattern
// tracks and the player's mirror of them each implement.
//
// Queries never allocate, nor do line updates once a rebuild has reserved
// room for the track's lines (the player updates its caches on the audio
// thread). A query restricted to the first n columns answers from those
// columns only.
class TPatternTrackAutomationCache : public TReferenceCountable {
 public:
  static constexpr int kColumns = 8;

  // One occurrence: a line (-1 for none) and the command's amount there.
  struct TEvent {
    int16_t mLine = -1;
    uint8_t mValue = 0;

    bool IsNone() const { return mLine < 0; }
    bool operator==(const TEvent&) const = default;
  };

  // Whether a rebuild reserves room for every line, so that later line
  // updates never allocate: the player's mirror needs it on the audio
  // thread; the document's tracks change in the GUI role and grow as
  // needed (a song of many empty tracks would hold room for lines it
  // never fills).
  enum TLineRoom { kReserveLineRoom, kGrowAsNeeded };

  explicit TPatternTrackAutomationCache(TLineRoom lineRoom = kReserveLineRoom);
  ~TPatternTrackAutomationCache() override;

  // Visits the lines of a search in its order until `visit` answers true:
  // backwards from `from` down to `to` (both included), forwards from
  // `from` up to `to` (excluded), within the first `lines`.
  template <typename TVisit>
  static void VisitSearchLines(int from, int to, bool backwards, int lines, TVisit visit) {
    if (backwards) {
      for (int line = std::min(from, lines - 1); line >= std::max(to, 0); --line) {
        if (visit(line)) {
          return;
        }
      }
    } else {
      for (int line = std::max(from, 0); line < std::min(to, lines); ++line) {
        if (visit(line)) {
          return;
        }
      }
    }
  }

  // ---- what the owner reads the track through

  virtual int NumberOfLines() const = 0;
  // The lowest and highest command stored in any column; "00" twice when
  // there is none.
  virtual void CommandRange(TPatternLineCharPair& lowest, TPatternLineCharPair& highest) const = 0;
  // The first valid occurrence in any shown effect column: backwards from
  // `from` down to `to` (both included), forwards from `from` up to `to`
  // (excluded).
  virtual TEvent FindCommand(TPatternLineCharPair code, int from, int to, bool backwards) const = 0;
  virtual TEvent FindCommandInColumn(TPatternLineCharPair code, int column, int from, int to,
                                     bool backwards) const = 0;
  // The value of the envelope of the parameter (addressed by its device's
  // place in the track's chain and its index in the device) at a time in
  // 1/256 line; -1 without one.
  virtual float AutomationValue(int time, int deviceIndex, int parameterIndex) const = 0;
  // A command came into the track or left it.
  virtual void CommandChanged(TPatternLineCharPair code) = 0;

  // ---- maintenance

  // Recomputes the whole map; every code that comes or goes is reported
  // once, in ascending order.
  void Rebuild();
  // After a line change: the column's command before and after it.
  void UpdateCommand(int column, const TPatternLineEffectColumn& before,
                     const TPatternLineEffectColumn& after);
  void UpdateColumn(int column, TPatternLineCharPair code);
  // Storage for `lines` lines in every column, made where allocating is
  // allowed. Adopting it moves the occurrences into it and leaves the old
  // storage in `room` to be freed there: neither allocates or frees.
  class TRoom;
  static TRoom MakeRoom(int lines);
  void AdoptRoom(TRoom& room);
  // Forgets everything and stops all maintenance (tracks of clipboards).
  void Disable();
  bool IsEnabled() const { return mEnabled; }

  // ---- queries

  bool HasCommand(TPatternLineCharPair code) const;
  // In one of the first `columns` effect columns.
  bool HasCommandInColumn(int columns, TPatternLineCharPair code) const;
  // Line -1 asks for the first (last) occurrence anywhere.
  TEvent FirstCommandAtOrAfter(int columns, TPatternLineCharPair code, int line) const;
  TEvent LastCommandAtOrBefore(int columns, TPatternLineCharPair code, int line) const;
  // The envelope's value at the start of a line; line -1 counts as 0.
  float ValueAt(int deviceIndex, int parameterIndex, int line) const;
  // The same, with line -1 meaning the track's very last time.
  float ValueAtLine(int deviceIndex, int parameterIndex, int line) const;
  bool HasAutomation(int deviceIndex, int parameterIndex) const;
  // The codes in the map, ascending (for tests and views).
  int CommandCount() const;
  // Room each column holds without allocating.
  int ReservedLines() const;

 private:
  // Per column, every valid occurrence ordered by command, then line: a
  // query is a binary search, never a scan of the lines. A column has at
  // most one occurrence per line, so room for the lines is enough.
  struct TSlot {
    TPatternLineCharPair mCode = kEmptyCommand;
    TEvent mEvent;
  };
  using TColumn = std::vector<TSlot>;
  // The occurrences of a code in a column: [first, first + count).
  static std::pair<size_t, size_t> CodeRange(const TColumn& slots, TPatternLineCharPair code);
  // The lowest code in [from, to] in any column; -1 for none.
  int LowestCodeIn(int from, int to) const;
  void EraseReported(TPatternLineCharPair from, TPatternLineCharPair to);

  std::array<TColumn, kColumns> mColumns;
  bool mEnabled = true;
  const TLineRoom mLineRoom;
};

class TPatternTrackAutomationCache::TRoom {
  friend class TPatternTrackAutomationCache;
  std::array<TColumn, kColumns> mColumns;
};

}  // namespace velmora
