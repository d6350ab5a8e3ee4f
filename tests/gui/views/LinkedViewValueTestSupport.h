#pragma once

#include <string>
#include <vector>

#include "document/observables/Observable.h"
#include "gui/views/LinkedViewValue.h"

namespace velmora {

namespace LinkedValuesTest {

// A value that lives elsewhere, counting the calls of its accessors; a
// refusing source keeps its value on writes.
template <typename T>
struct TLinkSource {
  T Get() const {
    ++mReads;
    return mValue;
  }
  void Set(const T& value) {
    ++mWrites;
    if (!mRefuses) mValue = value;
  }
  T mValue{};
  mutable int mReads = 0;
  int mWrites = 0;
  bool mRefuses = false;
};

// What a widget hears of the linked values it listens to: the kinds.
class TLinkListener : public TObserver {
 public:
  TLinkListener() : TObserver(kThreadRoleGui) {}
  ~TLinkListener() override { DetachAll(); }

  // Forgets the kind 0 of attaching.
  void Listen(TObservable& value) {
    value.AddObserver(this, &TLinkListener::Heard, kDeliverDirect);
    mHeard.clear();
  }
  std::vector<std::string> Take() {
    std::vector<std::string> heard;
    heard.swap(mHeard);
    return heard;
  }

 private:
  void Heard(TObservable* /*sender*/, TNotificationKind kind) {
    mHeard.push_back(std::to_string(int(kind)));
  }
  std::vector<std::string> mHeard;
};

using TKinds = std::vector<std::string>;
inline const TKinds kNothing;
inline const TKinds kOneChange{"2", "3"};

// A read-write link of the view over the source.
template <typename T>
TLinkedViewValue<T>* MakeLink(TView* view, TLinkSource<T>& source) {
  return new TLinkedViewValue<T>(view, TLinkedGetter<T>(&source, &TLinkSource<T>::Get),
                                 TLinkedSetter<T>(&source, &TLinkSource<T>::Set));
}

}  // namespace LinkedValuesTest

}  // namespace velmora
