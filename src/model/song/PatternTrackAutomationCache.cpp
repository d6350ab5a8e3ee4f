/*
 * Answers where effect commands occur by binary search in per-column vectors sorted by code, then
 * line. UpdateColumn re-reads one code in one column through the virtual searches and splices the
 * result in, while Rebuild runs it over the track's code range and erases what lies outside.
 * Maintenance alters the slots before it calls CommandChanged, so a listener that queries sees the
 * new state. Envelope values don't pass through the slots and are asked from AutomationValue on
 * each call.
 */
#include "model/song/PatternTrackAutomationCache.h"

#include <algorithm>

namespace velmora {

// The map starts empty. The lines can only be read through pure virtual methods, which this
// constructor can't call, so the first Rebuild has to come from outside.
TPatternTrackAutomationCache::TPatternTrackAutomationCache(TLineRoom lineRoom)
    : mLineRoom(lineRoom) {}

TPatternTrackAutomationCache::~TPatternTrackAutomationCache() = default;

// For a code that is absent the count is 0 and the first index is where it would be inserted,
// which UpdateColumn relies on. With codes 5, 5, 9, asking for 5 gives {0, 2} and asking for 7
// gives {2, 0}.
std::pair<size_t, size_t> TPatternTrackAutomationCache::CodeRange(const TColumn& slots,
                                                                  TPatternLineCharPair code) {
  const auto first =
      std::lower_bound(slots.begin(), slots.end(), code,
                       [](const TSlot& slot, TPatternLineCharPair c) { return slot.mCode < c; });
  auto last = first;
  while (last != slots.end() && last->mCode == code) {
    ++last;
  }
  return {size_t(first - slots.begin()), size_t(last - first)};
}

// The bounds are ints so that a loop can go on with code + 1 after 0xFFFF: it asks from 0x10000,
// finds nothing and ends instead of starting over at 0.
int TPatternTrackAutomationCache::LowestCodeIn(int from, int to) const {
  int lowest = -1;
  for (const TColumn& slots : mColumns) {
    const auto at = std::lower_bound(slots.begin(), slots.end(), from,
                                     [](const TSlot& slot, int c) { return int(slot.mCode) < c; });
    if (at != slots.end() && int(at->mCode) <= to && (lowest == -1 || int(at->mCode) < lowest)) {
      lowest = int(at->mCode);
    }
  }
  return lowest;
}

// ---- maintenance

void TPatternTrackAutomationCache::EraseReported(TPatternLineCharPair from,
                                                 TPatternLineCharPair to) {
  // One code at a time: the report may reach code that asks the cache.
  for (int code = LowestCodeIn(from, to); code != -1; code = LowestCodeIn(code + 1, to)) {
    // The code leaves every column before it is reported, so a query made from the report no
    // longer finds it. No iterator is held across the call.
    for (TColumn& slots : mColumns) {
      const auto [first, count] = CodeRange(slots, TPatternLineCharPair(code));
      slots.erase(slots.begin() + std::ptrdiff_t(first),
                  slots.begin() + std::ptrdiff_t(first + count));
    }
    CommandChanged(TPatternLineCharPair(code));
  }
}

void TPatternTrackAutomationCache::Rebuild() {
  if (!mEnabled) {
    return;
  }
  // Reserving before the columns are filled lets the resize in UpdateColumn stay within capacity.
  // A negative line count is raised to 0, as it would otherwise turn into a huge size.
  if (mLineRoom == kReserveLineRoom) {
    for (TColumn& slots : mColumns) {
      slots.reserve(size_t(std::max(NumberOfLines(), 0)));
    }
  }
  TPatternLineCharPair lowest = kEmptyCommand;
  TPatternLineCharPair highest = kEmptyCommand;
  CommandRange(lowest, highest);
  if (lowest == kEmptyCommand) {
    EraseReported(0, 0xFFFF);
    return;
  }
  // Guards the subtraction: with a lowest code of 0 there is nothing below, and lowest - 1 would
  // wrap to the top of the range.
  if (lowest > 0) {
    EraseReported(0, TPatternLineCharPair(lowest - 1));
  }
  const int last = EffectNumberOrdinal(highest);
  for (int ordinal = EffectNumberOrdinal(lowest); ordinal <= last; ++ordinal) {
    const TPatternLineCharPair code = EffectNumberFromOrdinal(ordinal);
    if (code == kEmptyCommand) {
      continue;
    }
    // Codes between the two ends that no longer occur are visited too: UpdateColumn then counts 0
    // occurrences and removes their old slots.
    for (int column = 0; column < kColumns; ++column) {
      UpdateColumn(column, code);
    }
  }
  if (highest < 0xFFFF) {
    EraseReported(TPatternLineCharPair(highest + 1), 0xFFFF);
  }
}

// Searches twice, first to count and then to fill, so the gap is sized once and no temporary list
// is allocated. The lines must already hold their new content.
void TPatternTrackAutomationCache::UpdateColumn(int column, TPatternLineCharPair code) {
  if (!mEnabled || code == kEmptyCommand || column < 0 || column >= kColumns) {
    return;
  }
  const int lines = NumberOfLines();
  // Each search restarts one line after the last hit, so events arrive in ascending line order,
  // which the sorted slots depend on.
  const auto visit = [&](auto each) {
    for (TEvent event = FindCommandInColumn(code, column, 0, lines, false); !event.IsNone();
         event = FindCommandInColumn(code, column, event.mLine + 1, lines, false)) {
      each(event);
    }
  };
  size_t count = 0;
  visit([&](const TEvent&) { ++count; });
  // Taken before the splice and over all columns: a code that leaves column 0 but remains in
  // column 2 is present before and after, so nothing is reported.
  const bool had = HasCommand(code);
  // The code's occurrences are replaced in place: the column only moves
  // its tail within the room it has.
  TColumn& slots = mColumns[size_t(column)];
  const auto [first, old] = CodeRange(slots, code);
  const auto at = [&](size_t index) { return slots.begin() + std::ptrdiff_t(index); };
  // Growing: the tail moves right, last slot first because the ranges overlap. With 6 slots, first
  // 2, old 1 and count 3, the size becomes 8 and slots 3 to 5 move to 5 to 7. The iterators are
  // taken after the resize, which may reallocate.
  if (count > old) {
    const size_t size = slots.size();
    slots.resize(size + count - old);
    std::move_backward(at(first + old), at(size), slots.end());
  } else if (count < old) {
    // Shrinking: the tail must move left before the resize cuts the end off. With 6 slots, first
    // 2, old 3 and count 1, slot 5 moves to 3 and 4 slots remain.
    std::move(at(first + old), slots.end(), at(first + count));
    slots.resize(slots.size() - (old - count));
  }
  size_t index = first;
  visit([&](const TEvent& event) { slots[index++] = TSlot{code, event}; });
  if (had != HasCommand(code)) {
    CommandChanged(code);
  }
}

void TPatternTrackAutomationCache::UpdateCommand(int column, const TPatternLineEffectColumn& before,
                                                 const TPatternLineEffectColumn& after) {
  if (!mEnabled) {
    return;
  }
  // The two columns only tell which codes to look up again; the amounts are read from the track.
  // An amount change alone matters too, since slots store it and it can make a command valid or
  // invalid.
  const TPatternLineCharPair a = before.mNumber.mValue;
  const TPatternLineCharPair b = after.mNumber.mValue;
  if (a == b) {
    if (before.mValue != after.mValue) {
      UpdateColumn(column, a);
    }
    return;
  }
  UpdateColumn(column, a);
  UpdateColumn(column, b);
}

TPatternTrackAutomationCache::TRoom TPatternTrackAutomationCache::MakeRoom(int lines) {
  TRoom room;
  for (TColumn& slots : room.mColumns) {
    slots.reserve(size_t(std::max(lines, 0)));
  }
  return room;
}

void TPatternTrackAutomationCache::AdoptRoom(TRoom& room) {
  for (size_t column = 0; column < mColumns.size(); ++column) {
    TColumn& spare = room.mColumns[column];
    // A column is swapped only for larger storage, so the assign fits the spare's capacity and
    // doesn't allocate. Otherwise the column keeps its own storage.
    if (spare.capacity() > mColumns[column].capacity()) {
      spare.assign(mColumns[column].begin(), mColumns[column].end());
      std::swap(spare, mColumns[column]);
    }
  }
}

// Clears without reporting the codes as gone. No method sets mEnabled again, so this is final.
void TPatternTrackAutomationCache::Disable() {
  mEnabled = false;
  for (TColumn& slots : mColumns) {
    slots.clear();
  }
}

// ---- queries

int TPatternTrackAutomationCache::CommandCount() const {
  int count = 0;
  // A code found in several columns counts once, because each step asks for the next code across
  // all of them.
  for (int code = LowestCodeIn(0, 0xFFFF); code != -1; code = LowestCodeIn(code + 1, 0xFFFF)) {
    ++count;
  }
  return count;
}

int TPatternTrackAutomationCache::ReservedLines() const {
  size_t room = mColumns[0].capacity();
  for (const TColumn& slots : mColumns) {
    room = std::min(room, slots.capacity());
  }
  return int(room);
}

bool TPatternTrackAutomationCache::HasCommand(TPatternLineCharPair code) const {
  return HasCommandInColumn(kColumns, code);
}

bool TPatternTrackAutomationCache::HasCommandInColumn(int columns,
                                                      TPatternLineCharPair code) const {
  if (code == kEmptyCommand) {
    return false;
  }
  for (int column = 0; column < std::min(columns, kColumns); ++column) {
    if (CodeRange(mColumns[size_t(column)], code).second != 0) {
      return true;
    }
  }
  return false;
}

TPatternTrackAutomationCache::TEvent TPatternTrackAutomationCache::FirstCommandAtOrAfter(
    int columns, TPatternLineCharPair code, int line) const {
  if (code == kEmptyCommand) {
    return TEvent();
  }
  const int lines = NumberOfLines();
  TEvent best;
  for (int column = 0; column < std::min(columns, kColumns); ++column) {
    const TColumn& slots = mColumns[size_t(column)];
    const auto [first, count] = CodeRange(slots, code);
    if (count == 0) {
      continue;
    }
    const auto begin = slots.begin() + std::ptrdiff_t(first);
    const auto end = begin + std::ptrdiff_t(count);
    TEvent event = begin->mEvent;
    if (line != -1) {
      // Lines shortened before the rebuild: the track itself answers.
      if ((end - 1)->mEvent.mLine >= lines) {
        return FindCommand(code, line, lines, false);
      }
      // Within one code the slots ascend by line, so the range can be searched by line alone.
      const auto at = std::lower_bound(begin, end, line,
                                       [](const TSlot& s, int l) { return s.mEvent.mLine < l; });
      if (at == end) {
        continue;
      }
      event = at->mEvent;
    }
    // On equal lines the higher column wins.
    if (best.IsNone() || event.mLine <= best.mLine) {
      best = event;
    }
  }
  return best;
}

TPatternTrackAutomationCache::TEvent TPatternTrackAutomationCache::LastCommandAtOrBefore(
    int columns, TPatternLineCharPair code, int line) const {
  if (code == kEmptyCommand) {
    return TEvent();
  }
  TEvent best;
  for (int column = 0; column < std::min(columns, kColumns); ++column) {
    const TColumn& slots = mColumns[size_t(column)];
    const auto [first, count] = CodeRange(slots, code);
    if (count == 0) {
      continue;
    }
    const auto begin = slots.begin() + std::ptrdiff_t(first);
    const auto end = begin + std::ptrdiff_t(count);
    TEvent event = (end - 1)->mEvent;
    if (line != -1) {
      const auto after = std::upper_bound(begin, end, line,
                                          [](int l, const TSlot& s) { return l < s.mEvent.mLine; });
      if (after == begin) {
        continue;
      }
      event = (after - 1)->mEvent;
    }
    // Columns are walked upwards, so on equal lines the higher one wins here as well.
    if (best.IsNone() || event.mLine >= best.mLine) {
      best = event;
    }
  }
  return best;
}

float TPatternTrackAutomationCache::ValueAt(int deviceIndex, int parameterIndex, int line) const {
  return AutomationValue(std::max(line, 0) * 256, deviceIndex, parameterIndex);
}

float TPatternTrackAutomationCache::ValueAtLine(int deviceIndex, int parameterIndex,
                                                int line) const {
  const int time = line == -1 ? NumberOfLines() * 256 - 1 : line * 256;
  return AutomationValue(time, deviceIndex, parameterIndex);
}

bool TPatternTrackAutomationCache::HasAutomation(int deviceIndex, int parameterIndex) const {
  // Any time would do, as -1 stands for a missing envelope and not for a value.
  return AutomationValue(0, deviceIndex, parameterIndex) != -1.0f;
}

}  // namespace velmora
