#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

#include "document/nodes/DocumentList.h"
#include "foundation/memory/List.h"

namespace velmora {

// A change of the audio side's mirror lists, prepared in the thread that
// changed the document (the GUI role), which builds the new mirrors and
// any larger list storage. `link` runs in the Audio role and only links in
// what was built and takes out what goes; the command then returns to the
// GUI role, so that whatever `link` holds by then (mirrors taken out, old
// list storage) is freed there. `link` runs at once when the caller acts
// in the Audio role, or when no command can carry it.
void LinkInAudioRole(std::function<void()> link);

// A document list's change handed over in that way. In the changing
// thread `make` (node, index, room) builds the mirror of an added node and,
// when the list is about to outgrow its room, larger storage into `room`.
// In the Audio role `insert` (mirror, index, room) links it in, `remove`
// (index) takes a mirror out and answers it, `swap` (a, b) swaps two.
template <typename TNode, typename TMirror, typename TRoom, typename TMake, typename TInsert,
          typename TRemove, typename TSwap>
void LinkListChangeInAudioRole(TObservable* sender, TMake make, TInsert insert, TRemove remove,
                               TSwap swap) {
  if (const auto* added = dynamic_cast<TDocumentWasAddedObservable*>(sender)) {
    auto* node = dynamic_cast<TNode*>(added->Node());
    if (!node) {
      return;
    }
    const int32_t index = added->Index();
    TRoom room;
    TPtr<TMirror> mirror = make(node, index, room);
    LinkInAudioRole(
        [insert, mirror, index, room = std::move(room)]() mutable { insert(mirror, index, room); });
  } else if (const auto* removed = dynamic_cast<TDocumentWasRemovedObservable*>(sender)) {
    LinkInAudioRole([remove, index = removed->Index(), gone = TPtr<TMirror>()]() mutable {
      gone = remove(index);
    });
  } else if (const auto* swapped = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender)) {
    LinkInAudioRole([swap, a = swapped->First(), b = swapped->Second()]() mutable { swap(a, b); });
  }
}

// The Audio role's half of growing a list it reads: larger storage made in
// the GUI role takes the elements, and the old storage stays in `spare`
// to go back with the command. Nothing is allocated or freed here.
template <typename T>
void AdoptListRoom(TList<T>& list, TList<T>& spare) {
  if (spare.Capacity() <= list.Capacity()) {
    return;
  }
  spare.ClearCount();
  for (const T& element : list) {
    spare.Append(element);
  }
  std::swap(list, spare);
}

// The room a list the Audio role reads will have once the changes on
// their way have run, kept by the changing thread: `Grow` answers true,
// with the new room, when `count` elements need more.
class TMirrorListRoom {
 public:
  explicit TMirrorListRoom(int32_t room) : mRoom(room) {}
  int32_t Room() const { return mRoom; }
  bool Grow(int32_t count, int32_t& room) {
    if (count <= mRoom) {
      return false;
    }
    mRoom = room = std::max(2 * mRoom, count);
    return true;
  }

 private:
  int32_t mRoom;
};

}  // namespace velmora
