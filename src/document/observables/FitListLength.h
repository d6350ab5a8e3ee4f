#pragma once

namespace velmora {

// Makes a list exactly `count` entries long: cut at the end or padded with
// `value`.
template <typename TListType, typename TValue>
void FitListLength(TListType& list, int count, const TValue& value) {
  while (list.Count() > count) {
    list.RemoveLast();
  }
  while (list.Count() < count) {
    list.Append(value);
  }
}

}  // namespace velmora
