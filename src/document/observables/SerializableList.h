#pragma once

#include <memory>
#include <vector>

#include "document/observables/Serializable.h"

namespace velmora {

// A list of serializable values stored as one text: the items' texts joined
// by single blanks, a blank inside an item written as a backslash and a
// blank. Reading splits at the blanks that no backslash precedes and gives
// each piece to a new item; a change of the whole list is announced once.
template <typename T>
class TSerializableList : public TSerializable {
 public:
  int Count() const { return int(mItems.size()); }
  T& operator[](int index) { return *mItems[size_t(index)]; }
  const T& operator[](int index) const { return *mItems[size_t(index)]; }

  template <typename TValueType>
  void Assign(const TValueType* values, int count) {
    NotifyBeforeChange();
    mItems.clear();
    for (int i = 0; i < count; ++i) {
      mItems.push_back(std::make_unique<T>(values[i]));
    }
    NotifyAfterChange();
  }

  bool IsPlainText() const override { return false; }
  void ToString(TString& text) const override {
    text.Clear();
    for (size_t i = 0; i < mItems.size(); ++i) {
      if (i > 0) {
        text.AppendChar(u' ');
      }
      text += mItems[i]->ToString().ReplaceAll(TString(u" "), TString(u"\\ "));
    }
  }
  void FromString(const TString& text) override {
    NotifyBeforeChange();
    mItems.clear();
    if (!text.IsEmpty()) {
      TString piece;
      for (int i = 0; i <= text.Length(); ++i) {
        const bool end = i == text.Length();
        if (!end && text.CharAt(i) == u'\\' && i + 1 < text.Length() &&
            text.CharAt(i + 1) == u' ') {
          piece.AppendChar(u' ');
          ++i;
        } else if (end || text.CharAt(i) == u' ') {
          mItems.push_back(std::make_unique<T>());
          mItems.back()->FromString(piece);
          piece.Clear();
        } else {
          piece.AppendChar(text.CharAt(i));
        }
      }
    }
    NotifyAfterChange();
  }
  using TSerializable::ToString;

 private:
  std::vector<std::unique_ptr<T>> mItems;
};

}  // namespace velmora
