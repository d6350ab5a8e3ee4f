/*
 * Groups the song's tracks into sets that one thread has to render together, prices each set,
 * deals the sets to worker contexts under two plans and picks the plan with the lower estimate. A
 * forced re-plan calls BuildComponents, MeasureComponents, AssignComponents and ChoosePlan in that
 * order; a periodic one puts ResetComponents in place of the first. The component maps link the
 * steps: they are written while building and read while measuring. PlanSingleThreaded bypasses the
 * grouping and hands the tracks to the main context.
 */
#include "player/engine/PlayerEngineThreadPlan.h"

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>
#include <cmath>

#include "player/engine/PlayerEngineWorkers.h"

namespace velmora {

// ---- TPlayerEngineThreadComponent

void TPlayerEngineThreadComponent::Reset() {
  mTracks.clear();
  mLoadSum = 0.0f;
  mWeightSum = 0.0f;
  mDeviceSum = 0.0f;
}

void TPlayerEngineThreadComponent::AddTrack(int32_t track, float devices, float weight,
                                            float load) {
  mTracks.push_back(track);
  mDeviceSum += devices;
  mWeightSum += weight;
  mLoadSum += load;
}

// The factor of ten depends on the weight alone. With a load sum of 40 and 3 devices the cost is
// 0.8 * 40 + 0.2 * 43 = 40.6; a weight of 1 raises the second term to 0.2 * 440 and the cost to
// 120.
float TPlayerEngineThreadComponent::Cost() const {
  // Before any load was measured, tracks that play or receive audio count
  // ten times their devices.
  const float other =
      mWeightSum != 0.0f ? 10.0f * (mLoadSum + mWeightSum + mDeviceSum) : mLoadSum + mDeviceSum;
  return 0.8f * mLoadSum + 0.2f * other;
}

// ---- planning

int32_t ThreadPlanComponents(const TPlayerEngineThreadPlanTracks& tracks, int32_t plan,
                             std::vector<int32_t>& componentMap) {
  // setS keeps the edges free of parallels.
  using TGraph = boost::adjacency_list<boost::setS, boost::vecS, boost::undirectedS>;
  const int32_t count = static_cast<int32_t>(tracks.size());
  componentMap.assign(tracks.size(), 0);
  if (count == 0) {
    return 0;
  }
  TGraph graph(static_cast<size_t>(count));
  // Drops a group of -1, targets beyond the track list and self links, so callers can pass routing
  // values unchecked.
  auto link = [&](int32_t from, int32_t to) {
    if (to >= 0 && to < count && to != from) {
      boost::add_edge(static_cast<size_t>(from), static_cast<size_t>(to), graph);
    }
  };

  // Tracks are ordered sequencer and group tracks, the master, then the
  // send tracks: the master's vertex follows from the counts.
  int32_t mastersAndSends = 0;
  for (const TPlayerEngineThreadPlanTrack& track : tracks) {
    if (track.IsMaster() || track.mKind == 2) {
      ++mastersAndSends;
    }
  }
  // With 3 sequencer tracks, 1 group, the master and 2 sends this is 7 - 3 = 4, the master's
  // index. It holds only while the tracks keep the order above.
  const int32_t masterVertex = count - mastersAndSends;

  int32_t firstPinned = -1;
  for (int32_t i = 0; i < count; ++i) {
    const TPlayerEngineThreadPlanTrack& track = tracks[i];
    if (track.IsMaster()) {
      continue;
    }
    if (plan == 0 || track.IsSequencer()) {
      // Each track that may not run on a worker is tied to the first such track, so they all end
      // up in one component and are never rendered by two threads at once.
      if (!track.mCanRunOnWorker) {
        if (firstPinned < 0) {
          firstPinned = i;
        } else {
          link(i, firstPinned);
        }
      }
      if (plan == 0) {
        link(i, track.mGroup);
        for (int32_t target : track.mSendTargets) {
          link(i, target);
        }
      }
      for (int32_t target : track.mLinkedTracks) {
        // In plan 1 the sends and groups all hang on the master's vertex. A link from a sequencer
        // track to one of them would fuse otherwise independent sequencer tracks into a single
        // component.
        if (plan == 1 && (target < 0 || target >= count || !tracks[target].IsSequencer())) {
          continue;
        }
        link(i, target);
      }
    }
    if (plan == 1 && track.IsSendOrGroup()) {
      link(i, masterVertex);
    }
  }

  std::vector<int32_t> found(tracks.size());
  const int32_t components = static_cast<int32_t>(boost::connected_components(graph, found.data()));
  // Numbered as a scan by ascending vertex first meets them, whatever
  // order the search used.
  std::vector<int32_t> renumbered(static_cast<size_t>(components), -1);
  int32_t next = 0;
  for (int32_t i = 0; i < count; ++i) {
    // For example, found numbers 2, 0, 2, 1 become 0, 1, 0, 2.
    int32_t& number = renumbered[found[i]];
    if (number < 0) {
      number = next++;
    }
    componentMap[i] = number;
  }
  return components;
}

// A tie in distance keeps the earlier choice unless only the new one stays below the average. With
// loads 30 and 10, cost 20, average 40 and start 0 the results would be 50 and 30, both 10 away;
// worker 1 wins because 30 is below 40.
int32_t DealThreadPlanComponent(const float* workerLoads, int32_t workers, int32_t start,
                                float cost, float average) {
  int32_t best = start;
  for (int32_t s = 0; s < workers; ++s) {
    const float f = workerLoads[best] + cost;
    const float h = workerLoads[s] + cost;
    if (std::fabs(h - average) < std::fabs(f - average) || (h < average && f >= average)) {
      best = s;
    }
  }
  return best;
}

// ---- TPlayerEngineThreadPlan

TPlayerEngineThreadPlan::TPlayerEngineThreadPlan() {
  for (int32_t p = 0; p < kPlans; ++p) {
    // These live as long as the plan and are only emptied, never replaced; ReleaseComponents
    // leaves them alone.
    mMainComponents[p] = new TPlayerEngineThreadComponent(-1);
  }
}

// The sorted lists hold raw pointers into mComponents, so both must go together. The maps stay
// filled, but with a component count of 0 MeasureComponents no longer follows them.
void TPlayerEngineThreadPlan::ReleaseComponents() {
  for (int32_t p = 0; p < kPlans; ++p) {
    mComponents[p].clear();
    mSortedComponents[p].clear();
  }
}

void TPlayerEngineThreadPlan::PlanSingleThreaded(int32_t trackCount, int32_t masterIndex,
                                                 TPlayerEngineThreadContext& main) {
  main.ClearPlans();
  main.ReservePlans(static_cast<size_t>(trackCount));
  ReleaseComponents();
  // Both plans get the same tracks, so the main context has the full list whichever plan is read.
  for (int32_t p = 0; p < kPlans; ++p) {
    TPlayerEngineThreadComponent& all = *mMainComponents[p];
    all.Reset();
    all.Reserve(static_cast<size_t>(trackCount));
    for (int32_t track = 0; track < trackCount; ++track) {
      if (track != masterIndex) {
        all.AddTrack(track, 0.0f, 0.0f, 0.0f);
      }
    }
    main.AddToPlan(p, all.Tracks(), 0.0f);
  }
  mChosenPlan = 0;
}

void TPlayerEngineThreadPlan::BuildComponents(const TPlayerEngineThreadPlanTracks& tracks) {
  for (int32_t p = 0; p < kPlans; ++p) {
    const int32_t count = ThreadPlanComponents(tracks, p, mComponentMaps[p]);
    mComponents[p].clear();
    mSortedComponents[p].clear();
    for (int32_t c = 0; c < count; ++c) {
      TPtr<TPlayerEngineThreadComponent> component(new TPlayerEngineThreadComponent(c));
      component->Reserve(tracks.size());
      // The raw pointer has to be taken before the move on the next line empties `component`.
      mSortedComponents[p].push_back(component.Get());
      mComponents[p].push_back(std::move(component));
    }
    mMainComponents[p]->Reset();
    mMainComponents[p]->Reserve(tracks.size());
  }
}

// Has to run before measuring again, since AddTrack appends: without it each track would be listed
// twice and its sums doubled.
void TPlayerEngineThreadPlan::ResetComponents() {
  for (int32_t p = 0; p < kPlans; ++p) {
    for (TPtr<TPlayerEngineThreadComponent>& component : mComponents[p]) {
      component->Reset();
    }
    mMainComponents[p]->Reset();
  }
}

void TPlayerEngineThreadPlan::MeasureComponents(const TPlayerEngineThreadPlanTracks& tracks) {
  const int32_t count = static_cast<int32_t>(tracks.size());
  for (int32_t p = 0; p < kPlans; ++p) {
    const std::vector<int32_t>& map = mComponentMaps[p];
    for (int32_t j = 0; j < count; ++j) {
      const TPlayerEngineThreadPlanTrack& track = tracks[j];
      if (track.IsMaster()) {
        continue;
      }
      TPlayerEngineThreadComponent* component = mMainComponents[p].Get();
      const bool toMain = p == 1 && track.IsSendOrGroup();
      // A track the components were not built for renders on the audio
      // thread until the next forced re-plan.
      if (!toMain && j < static_cast<int32_t>(map.size()) && map[j] >= 0 &&
          map[j] < ComponentCount(p)) {
        component = mComponents[p][map[j]].Get();
      }
      // The factor lets measured load outweigh the rest: one percent adds 400 to the load sum, one
      // device adds 1 to the device sum.
      component->AddTrack(j, static_cast<float>(track.mDevices), track.mWeight,
                          400.0f * track.mLoadPercent);
    }
  }
}

void TPlayerEngineThreadPlan::AssignComponents(
    TPlayerEngineThreadContext& main, const std::vector<TPlayerEngineThreadContext*>& workers) {
  main.ClearPlans();
  for (TPlayerEngineThreadContext* worker : workers) {
    worker->ClearPlans();
  }
  const int32_t count = static_cast<int32_t>(workers.size());
  mWorkerLoads.resize(workers.size());
  for (int32_t p = 0; p < kPlans; ++p) {
    std::vector<TPlayerEngineThreadComponent*>& sorted = mSortedComponents[p];
    float total = 0.0f;
    for (TPlayerEngineThreadComponent* component : sorted) {
      total += component->Cost();
    }
    // Stable and in place: equal costs keep their number order.
    for (size_t i = 1; i < sorted.size(); ++i) {
      TPlayerEngineThreadComponent* moving = sorted[i];
      const float cost = moving->Cost();
      size_t j = i;
      // Falling cost places the big components first and leaves the small ones to even out the
      // workers.
      while (j > 0 && sorted[j - 1]->Cost() < cost) {
        sorted[j] = sorted[j - 1];
        --j;
      }
      sorted[j] = moving;
    }
    // Without workers the main context takes everything, which also keeps the average below from
    // dividing by zero.
    if (count == 0) {
      for (TPlayerEngineThreadComponent* component : sorted) {
        main.AddToPlan(p, component->Tracks(), component->Cost());
      }
    } else {
      const float average = total / static_cast<float>(count);
      for (int32_t s = 0; s < count; ++s) {
        mWorkerLoads[s] = workers[s]->Load(p);
      }
      for (size_t k = 0; k < sorted.size(); ++k) {
        const TPlayerEngineThreadComponent& component = *sorted[k];
        // In plan 1 the component of the sends and groups stays empty, because their tracks were
        // measured into the main component.
        if (component.Tracks().empty()) {
          continue;
        }
        const float cost = component.Cost();
        // The starting worker rotates with the position in the sorted list: with 3 workers,
        // component 4 starts at worker 1.
        const int32_t best = DealThreadPlanComponent(
            mWorkerLoads.data(), count, static_cast<int32_t>(k % static_cast<size_t>(count)), cost,
            average);
        workers[best]->AddToPlan(p, component.Tracks(), cost);
        mWorkerLoads[best] = workers[best]->Load(p);
      }
    }
    // Added last, so that without workers the sends and groups of plan 1 come after the sequencer
    // tracks that feed them.
    main.AddToPlan(p, mMainComponents[p]->Tracks(), mMainComponents[p]->Cost());
  }
}

void TPlayerEngineThreadPlan::ChoosePlan(const TPlayerEngineThreadContext& main,
                                         const std::vector<TPlayerEngineThreadContext*>& workers) {
  float estimates[kPlans];
  for (int32_t p = 0; p < kPlans; ++p) {
    float largest = 0.0f;
    for (const TPlayerEngineThreadContext* worker : workers) {
      largest = std::max(largest, worker->Load(p));
    }
    // The audio thread's share follows the workers', hence the sum.
    estimates[p] = largest + main.Load(p);
  }
  // A tie keeps plan 0. If plan 0 has a largest worker load of 50 and nothing on main, and plan 1
  // has 20 and 25, then 50 > 45 selects plan 1.
  mChosenPlan = estimates[0] > estimates[1] ? 1 : 0;
}

}  // namespace velmora
