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

// Makes a document list exactly `count` nodes long: cut at the end or padded
// with nodes made by `create`. Stored lists of a fixed length read back so,
// whatever a file held.
template <typename TNodeList, typename TCreate>
void FitNodeCount(TNodeList& list, int count, TCreate create) {
  while (list.NodeCount() > count) {
    list.Erase(list.NodeCount() - 1);
  }
  while (list.NodeCount() < count) {
    list.Append(create());
  }
}

}  // namespace velmora
