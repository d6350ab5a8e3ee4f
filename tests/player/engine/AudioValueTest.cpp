#include <gtest/gtest.h>

#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/AudioValue.h"
#include "player/engine/devices/DspDeviceTestSupport.h"

namespace velmora {

namespace {

using DspTest::DrainAudioRole;

// An audio object with one mirror of each kind the engine uses.
class TMirrorHolder : public TAudioObject {
 public:
  template <typename T>
  struct TSource : public TObservableBaseType<T> {
    using TObservableBaseType<T>::TObservableBaseType;
    using TObservableBaseType<T>::operator=;
    // A change nobody hears of.
    void SetSilently(const T& value) { this->mValue = value; }
  };

  TMirrorHolder() {
    AddReference();  // lives on the stack
  }
  ~TMirrorHolder() override { DetachAll(); }
};

// Records every value its mirror takes.
class TRecordingInt : public TAudioValue<int> {
 public:
  using TAudioValue<int>::TAudioValue;
  void Update() override {
    TAudioValue<int>::Update();
    mSeen.push_back(mValue);
  }
  std::vector<int> mSeen;
};

template <typename T>
void ExpectMirrorFollows(const T& initial, const T& changed) {
  TMirrorHolder holder;
  TMirrorHolder::TSource<T> source(initial);
  TAudioValue<T> mirror(&holder, &source);
  EXPECT_EQ(mirror.Value(), initial);
  source = changed;
  EXPECT_EQ(mirror.Value(), initial);
  DrainAudioRole();
  EXPECT_EQ(mirror.Value(), changed);
}

TEST(AudioValue, EveryKindFollowsItsSourceInTheAudioRole) {
  ExpectMirrorFollows<bool>(false, true);
  ExpectMirrorFollows<char>('a', 'z');
  ExpectMirrorFollows<short>(short(-3), short(1234));
  ExpectMirrorFollows<int>(5, -70000);
  ExpectMirrorFollows<unsigned int>(1u, 4000000000u);
  ExpectMirrorFollows<float>(0.25f, -3.5f);
  ExpectMirrorFollows<TString>(TString(u"Out"), TString(u"MIDI Through"));
}

TEST(AudioValue, AMirrorStartsWithTheValueItsSourceHolds) {
  TMirrorHolder holder;
  TMirrorHolder::TSource<int> source(5);
  TAudioValue<int> mirror(&holder, &source);
  EXPECT_EQ(mirror.Value(), 5);
  TAudioValue<int> orphan(&holder, nullptr, 9);
  EXPECT_EQ(orphan.Value(), 9);
  EXPECT_EQ(holder.AudioValueCount(), 1);
}

TEST(AudioValue, QueuedChangesEndWithTheLatestValueOnly) {
  TMirrorHolder holder;
  TMirrorHolder::TSource<int> source(1);
  TRecordingInt mirror(&holder, &source);
  source = 2;
  source = 3;
  source = 4;
  DrainAudioRole();
  EXPECT_EQ(mirror.mSeen, (std::vector<int>{4, 4, 4}));
  // Made on the audio thread, a change reaches the mirror at once.
  {
    TScopedThreadRole role(kThreadRoleAudio);
    source = 6;
    EXPECT_EQ(mirror.Value(), 6);
  }
}

// The Audio role takes the value the changing thread published, never the
// source's own: a later write nobody announced does not reach the mirror.
TEST(AudioValue, TheAudioRoleTakesThePublishedValueNotTheSource) {
  TMirrorHolder holder;
  TMirrorHolder::TSource<int> source(1);
  TAudioValue<int> mirror(&holder, &source);
  source = 2;
  source.SetSilently(99);
  DrainAudioRole();
  EXPECT_EQ(mirror.Value(), 2);
  source = 3;
  source = 4;
  source.SetSilently(98);
  DrainAudioRole();
  EXPECT_EQ(mirror.Value(), 4);
}

TEST(AudioValue, OnlyTheChangeNoticeCopies) {
  TMirrorHolder holder;
  TMirrorHolder::TSource<int> source(1);
  TAudioValue<int> mirror(&holder, &source);
  TScopedThreadRole role(kThreadRoleAudio);
  source.SetSilently(8);
  for (TNotificationKind kind : {kNotifyAttached, kNotifyBeforeChange, kNotifyDetached}) {
    source.Notify(kind);
    EXPECT_EQ(mirror.Value(), 1) << kind;
  }
  source.Notify(kNotifyAfterChange);
  EXPECT_EQ(mirror.Value(), 8);
}

}  // namespace

}  // namespace velmora
