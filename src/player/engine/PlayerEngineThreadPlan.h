#pragma once

#include <cstdint>
#include <vector>

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

class TPlayerEngineThreadContext;

// What the thread plan needs to know of one track. The mixer describes the
// song's tracks in track order; tests describe small songs directly.
struct TPlayerEngineThreadPlanTrack {
  // The document track's type: 0 sequencer, 1 master, 2 send, 3 group.
  int32_t mKind = 0;
  // False when a device or a running plug-in instrument of the track may
  // not run on a worker thread.
  bool mCanRunOnWorker = true;
  // The group track the track is routed to, -1 for the master or a pair.
  int32_t mGroup = -1;
  // The tracks its devices send audio to.
  std::vector<int32_t> mSendTargets;
  // The tracks its meta devices control and the other tracks its plug-in
  // instrument's outputs are routed to.
  std::vector<int32_t> mLinkedTracks;

  // Measured for every re-plan, forced or periodic.
  int32_t mDevices = 0;
  // 1 for a send or group track whose mixer holds input of this block, plus
  // 2 while note columns play.
  float mWeight = 0.0f;
  // The track's average load in percent.
  float mLoadPercent = 0.0f;

  bool IsSequencer() const { return mKind == 0; }
  bool IsMaster() const { return mKind == 1; }
  bool IsSendOrGroup() const { return mKind == 2 || mKind == 3; }
};

using TPlayerEngineThreadPlanTracks = std::vector<TPlayerEngineThreadPlanTrack>;

// Tracks that one thread renders together, in ascending order.
class TPlayerEngineThreadComponent : public TReferenceCountable {
 public:
  explicit TPlayerEngineThreadComponent(int32_t index) : mIndex(index) {}
  // Holds no document: dies wherever the plan lets go of it.
  bool DeleteInGuiThread() const override { return false; }

  void Reset();
  void AddTrack(int32_t track, float devices, float weight, float load);
  float Cost() const;

  const std::vector<int32_t>& Tracks() const { return mTracks; }
  int32_t Index() const { return mIndex; }
  void SetIndex(int32_t index) { mIndex = index; }
  // Room for every track, so that re-measuring never allocates.
  void Reserve(size_t tracks) { mTracks.reserve(tracks); }

 private:
  std::vector<int32_t> mTracks;
  float mLoadSum = 0.0f;
  float mWeightSum = 0.0f;
  float mDeviceSum = 0.0f;
  int32_t mIndex;
};

// The connected components of one plan (0 or 1) over the tracks: fills the
// component number of each track (numbered in the order a scan by
// ascending track index first meets them) and returns their count.
int32_t ThreadPlanComponents(const TPlayerEngineThreadPlanTracks& tracks, int32_t plan,
                             std::vector<int32_t>& componentMap);

// The worker a component of the given cost goes to: starting at `start`,
// the one whose load comes nearest the average, preferring one that stays
// below it.
int32_t DealThreadPlanComponent(const float* workerLoads, int32_t workers, int32_t start,
                                float cost, float average);

// The two plans of the mixer and the choice between them. In plan 0 every
// track but the master is on a worker; in plan 1 only the sequencer tracks
// are, and the send and group tracks follow on the audio thread. Only a
// forced re-plan (Build) allocates.
class TPlayerEngineThreadPlan {
 public:
  static constexpr int32_t kPlans = 2;

  TPlayerEngineThreadPlan();

  // Every track but the master on the main context, in ascending order.
  void PlanSingleThreaded(int32_t trackCount, int32_t masterIndex,
                          TPlayerEngineThreadContext& main);
  // Forced: new components of both plans.
  void BuildComponents(const TPlayerEngineThreadPlanTracks& tracks);
  // Periodic: the components stay, their tracks and sums are emptied.
  void ResetComponents();
  void MeasureComponents(const TPlayerEngineThreadPlanTracks& tracks);
  void AssignComponents(TPlayerEngineThreadContext& main,
                        const std::vector<TPlayerEngineThreadContext*>& workers);
  void ChoosePlan(const TPlayerEngineThreadContext& main,
                  const std::vector<TPlayerEngineThreadContext*>& workers);

  int32_t ChosenPlan() const { return mChosenPlan; }
  int32_t ComponentCount(int32_t plan) const {
    return static_cast<int32_t>(mComponents[plan].size());
  }
  const TPlayerEngineThreadComponent& Component(int32_t plan, int32_t index) const {
    return *mComponents[plan][index];
  }
  const TPlayerEngineThreadComponent& MainComponent(int32_t plan) const {
    return *mMainComponents[plan];
  }
  const std::vector<int32_t>& ComponentMap(int32_t plan) const { return mComponentMaps[plan]; }

 private:
  void ReleaseComponents();

  int32_t mChosenPlan = 0;
  std::vector<TPtr<TPlayerEngineThreadComponent>> mComponents[kPlans];
  // The same components, sorted by falling cost while they are dealt.
  std::vector<TPlayerEngineThreadComponent*> mSortedComponents[kPlans];
  TPtr<TPlayerEngineThreadComponent> mMainComponents[kPlans];
  std::vector<int32_t> mComponentMaps[kPlans];
  std::vector<float> mWorkerLoads;
};

}  // namespace velmora
