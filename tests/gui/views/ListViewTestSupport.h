/*
 * Gives list view tests a list that records what its hooks were told, and converters between plain
 * C++ containers and the toolkit's own lists and strings. The row hooks append text to one shared
 * note buffer, which a test drains to check both the events and their order. Selection changes and
 * scrolls are only counted. Dragging is steered by two flags that the list reads when its drag
 * hooks are called.
 */
#pragma once

#include <string>
#include <vector>

#include "foundation/memory/List.h"

#include "gui/views/DragContent.h"
#include "gui/views/ListView.h"
#include "support/TestText.h"

namespace velmora {

namespace ListViewRig {

// What the list's drag carries: whether it may land on its own list.
class TRowsDragContent : public TDragContent {
 public:
  // The flag is copied at construction, so changing the list's setting later doesn't affect a drag
  // content that already exists.
  TRowsDragContent(TView* source, bool ontoSource)
      : TDragContent(source), mOntoSource(ontoSource) {}
  bool CanBeDroppedOntoSource() const override { return mOntoSource; }

  bool mOntoSource;
};

// A list that notes its hooks as "clicked 3", "activated 2 flags 0",
// "dropped at 4", counts its selection changes and drags its rows when
// told to.
class TNotingList : public TListView {
 public:
  explicit TNotingList(const TList<TString>& items) : TListView(items) {}

  void OnSelectionChanged() override { ++mSelectionChanges; }
  void OnScrolled() override { ++mScrolls; }
  void OnRowClicked(int32_t index, int32_t) override {
    mNotes.push_back("clicked " + std::to_string(index));
  }
  void OnRowActivated(int32_t index, int32_t flags) override {
    mNotes.push_back("activated " + std::to_string(index) + " flags " + std::to_string(flags));
  }
  bool CanDragRows(const TList<int32_t>&) override { return mDraggable; }
  TPtr<TDragContent> CreateDragContent(const TList<int32_t>& indexes) override {
    // Keeps the rows of the latest drag only; a second drag overwrites the first.
    mDragged = indexes;
    return TPtr<TDragContent>(new TRowsDragContent(this, mOntoSource));
  }
  bool CanAcceptDrop(int32_t, int32_t, TDragContent*, int32_t) override { return true; }
  void OnDropAtRow(int32_t, int32_t, TDragContent*, int32_t, int32_t row) override {
    mNotes.push_back("dropped at " + std::to_string(row));
  }

  std::vector<std::string> TakeNotes() {
    // Swapping with an empty vector leaves the buffer empty, so each call returns just the notes
    // added since the previous one.
    std::vector<std::string> notes;
    notes.swap(mNotes);
    return notes;
  }

  std::vector<std::string> mNotes;
  int mSelectionChanges = 0;
  int mScrolls = 0;
  // Off by default, so a test must set this before it expects rows to be draggable.
  bool mDraggable = false;
  bool mOntoSource = true;
  TList<int32_t> mDragged;
};

// Items "Item 0" .. "Item n-1".
inline TList<TString> NumberedItems(int count) {
  TList<TString> items;
  for (int i = 0; i < count; ++i) items.Append(VelmoraTest::Text("Item " + std::to_string(i)));
  return items;
}

inline TList<TString> Items(const std::vector<std::string>& texts) {
  TList<TString> items;
  for (const std::string& text : texts) items.Append(VelmoraTest::Text(text));
  return items;
}

inline TList<int32_t> IndexList(const std::vector<int>& indexes) {
  TList<int32_t> list;
  for (int index : indexes) list.Append(index);
  return list;
}

// Copies into a standard vector, which tests can compare with a braced list of ints.
inline std::vector<int> Indexes(const TList<int32_t>& list) {
  return std::vector<int>(list.begin(), list.end());
}

inline std::vector<std::string> Texts(const TList<TString>& list) {
  std::vector<std::string> texts;
  for (const TString& text : list) texts.push_back(VelmoraTest::Utf8(text));
  return texts;
}

}  // namespace ListViewRig

}  // namespace velmora
