#include "model/song/PatternTrackAutomationCache.h"

#include <algorithm>

namespace velmora {

namespace {


}  // namespace

TPatternTrackAutomationCache::TPatternTrackAutomationCache() = default;

TPatternTrackAutomationCache::~TPatternTrackAutomationCache() = default;

// ---- maintenance

void TPatternTrackAutomationCache::EraseReported(TPatternLineCharPair from,
                                                 TPatternLineCharPair to) {
  // Collected first: the report may reach code that asks the map.
  TList<TPatternLineCharPair> erased;
  for (auto it = mCommands.lower_bound(from); it != mCommands.end() && it->first <= to;) {
    erased.Append(it->first);
    it = mCommands.erase(it);
  }
  for (const TPatternLineCharPair code : erased) {
    CommandChanged(code);
  }
}

void TPatternTrackAutomationCache::Rebuild() {
  if (!mEnabled) {
    return;
  }
  TPatternLineCharPair lowest = kEmptyCommand;
  TPatternLineCharPair highest = kEmptyCommand;
  CommandRange(lowest, highest);
  if (lowest == kEmptyCommand) {
    EraseReported(0, 0xFFFF);
    return;
  }
  if (lowest > 0) {
    EraseReported(0, TPatternLineCharPair(lowest - 1));
  }
  const int last = EffectNumberOrdinal(highest);
  for (int ordinal = EffectNumberOrdinal(lowest); ordinal <= last; ++ordinal) {
    const TPatternLineCharPair code = EffectNumberFromOrdinal(ordinal);
    if (code == kEmptyCommand) {
      continue;
    }
    for (int column = 0; column < kColumns; ++column) {
      UpdateColumn(column, code);
    }
  }
  if (highest < 0xFFFF) {
    EraseReported(TPatternLineCharPair(highest + 1), 0xFFFF);
  }
}

void TPatternTrackAutomationCache::UpdateColumn(int column, TPatternLineCharPair code) {
  if (!mEnabled || code == kEmptyCommand || column < 0 || column >= kColumns) {
    return;
  }
  const int lines = NumberOfLines();
  std::vector<TEvent> occurrences;
  for (TEvent event = FindCommandInColumn(code, column, 0, lines, false); !event.IsNone();
       event = FindCommandInColumn(code, column, event.mLine + 1, lines, false)) {
    occurrences.push_back(event);
  }
  auto it = mCommands.find(code);
  if (occurrences.empty()) {
    if (it == mCommands.end()) {
      return;
    }
    it->second.mColumns[size_t(column)].clear();
    const bool empty =
        std::all_of(it->second.mColumns.begin(), it->second.mColumns.end(),
                    [](const std::vector<TEvent>& events) { return events.empty(); });
    if (empty) {
      mCommands.erase(it);
      CommandChanged(code);
    }
    return;
  }
  if (it == mCommands.end()) {
    mCommands[code].mColumns[size_t(column)] = std::move(occurrences);
    CommandChanged(code);
    return;
  }
  it->second.mColumns[size_t(column)] = std::move(occurrences);
}

void TPatternTrackAutomationCache::UpdateCommand(int column, const TPatternLineEffectColumn& before,
                                                 const TPatternLineEffectColumn& after) {
  if (!mEnabled) {
    return;
  }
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

void TPatternTrackAutomationCache::Disable() {
  mEnabled = false;
  mCommands.clear();
}

// ---- queries

const TPatternTrackAutomationCache::TEntry* TPatternTrackAutomationCache::Find(
    TPatternLineCharPair code) const {
  if (code == kEmptyCommand) {
    return nullptr;
  }
  const auto it = mCommands.find(code);
  return it == mCommands.end() ? nullptr : &it->second;
}

bool TPatternTrackAutomationCache::HasCommand(TPatternLineCharPair code) const {
  return Find(code) != nullptr;
}

bool TPatternTrackAutomationCache::HasCommandInColumn(int columns,
                                                      TPatternLineCharPair code) const {
  const TEntry* pEntry = Find(code);
  if (!pEntry) {
    return false;
  }
  for (int column = 0; column < std::min(columns, kColumns); ++column) {
    if (!pEntry->mColumns[size_t(column)].empty()) {
      return true;
    }
  }
  return false;
}

TPatternTrackAutomationCache::TEvent TPatternTrackAutomationCache::FirstCommandAtOrAfter(
    int columns, TPatternLineCharPair code, int line) const {
  const TEntry* pEntry = Find(code);
  if (!pEntry) {
    return TEvent();
  }
  const int lines = NumberOfLines();
  TEvent best;
  for (int column = 0; column < std::min(columns, kColumns); ++column) {
    const std::vector<TEvent>& events = pEntry->mColumns[size_t(column)];
    if (events.empty()) {
      continue;
    }
    TEvent event = events.front();
    if (line != -1) {
      // Lines shortened before the rebuild: the track itself answers.
      if (events.back().mLine >= lines) {
        return FindCommand(code, line, lines, false);
      }
      const auto at = std::lower_bound(events.begin(), events.end(), line,
                                       [](const TEvent& e, int l) { return e.mLine < l; });
      if (at == events.end()) {
        continue;
      }
      event = *at;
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
  const TEntry* pEntry = Find(code);
  if (!pEntry) {
    return TEvent();
  }
  TEvent best;
  for (int column = 0; column < std::min(columns, kColumns); ++column) {
    const std::vector<TEvent>& events = pEntry->mColumns[size_t(column)];
    if (events.empty()) {
      continue;
    }
    TEvent event = events.back();
    if (line != -1) {
      const auto after = std::upper_bound(events.begin(), events.end(), line,
                                          [](int l, const TEvent& e) { return l < e.mLine; });
      if (after == events.begin()) {
        continue;
      }
      event = *(after - 1);
    }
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
  return AutomationValue(0, deviceIndex, parameterIndex) != -1.0f;
}

}  // namespace velmora
