// The song's edits of its track and instrument lists. So far what a new
// song and the plug-in's document need: the numbers of tracks and
// instruments, inserting sequencer and send tracks at an index, deleting a
// track; each keeps the patterns, the sequence's muted tracks and the
// spectrum displays in step.

#include <algorithm>

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Where deleting a track leaves spectrum displays: showing a deleted track.
constexpr int kSpectrumOfDeletedTrack = -3;

TString DefaultTrackName(const char16_t* prefix, int number) {
  return ExpandProductMacros(TString(prefix)) + IntToString(number, TString(u"%.2d"));
}

// Gives the track its mixer, selected.
template <typename TMixer>
void InsertMixer(TSequencerTrack& track) {
  const TPtr<TMixer> pMixer(new TMixer());
  track.TrackDeviceChain()->AppendDevice(pMixer.Get());
  track.TrackDeviceChain()->SelectDevice(pMixer.Get());
}

}  // namespace

void TVelmoraSong::NameUndoStep(const char16_t* name) {
  TDocumentNode::SetUndoActionName(ExpandProductMacros(TString(name)));
}

void TVelmoraSong::SetNumberOfTracks(int sequencerTracks, int masterAndSendTracks) {
  NameUndoStep(u"Change Number of Tracks");
  THoldCommandQueues hold(this);
  sequencerTracks = std::max(sequencerTracks, 0);
  masterAndSendTracks = std::max(masterAndSendTracks, 0);
  while (SequencerTrackCount() > sequencerTracks) {
    DeleteTrack(SequencerTrackCount() - 1);
  }
  while (SequencerTrackCount() < sequencerTracks) {
    InsertTrack(SequencerTrackCount());
  }
  while (MasterAndSendTrackCount() > masterAndSendTracks) {
    DeleteTrack(TrackCount() - 1);
  }
  while (MasterAndSendTrackCount() < masterAndSendTracks) {
    InsertSendTrack(TrackCount());
  }
}

void TVelmoraSong::InsertTrack(int index) {
  NameUndoStep(u"Insert Track");
  const TPtr<TSequencerTrack> pTrack(new TSequencerTrack());
  pTrack->SetName(DefaultTrackName(u"Track ", SequencerTrackCount() + 1));
  InsertMixer<TTrackMixerDevice>(*pTrack);
  InsertTrackAt(pTrack.Get(), index);
}

void TVelmoraSong::InsertSendTrack(int index) {
  NameUndoStep(u"Insert Send");
  const TPtr<TSequencerSendTrack> pTrack(new TSequencerSendTrack());
  pTrack->SetName(DefaultTrackName(u"S", MasterAndSendTrackCount()));
  InsertMixer<TSendTrackMixerDevice>(*pTrack);
  InsertTrackAt(pTrack.Get(), index);
}

void TVelmoraSong::InsertTrackAt(TSequencerTrack* track, int index) {
  NameUndoStep(u"Insert Track");
  THoldCommandQueues hold(this);
  const int countBefore = TrackCount();
  const bool shiftsOthers = index < countBefore && SequencerTrackCount() > 0;
  mpTracks->Insert(track, index);
  mpPatternPool->InsertTrack(track->Type(), index);
  track->SetColorBlend(SequencerTrack(0)->ColorBlend());
  if (shiftsOthers) {
    for (TObservableBaseType<int>* pDisplay : {&mSpectrumTrackDisplayA, &mSpectrumTrackDisplayB}) {
      if (pDisplay->Value() >= index) {
        *pDisplay = pDisplay->Value() + 1;
      }
    }
    mpPatternSequence->ShiftMutedTracks(index, countBefore - 1, 1);
  }
}

void TVelmoraSong::DeleteTrack(int index) {
  NameUndoStep(u"Delete Track");
  THoldCommandQueues hold(this);
  const int countBefore = TrackCount();
  const int last = std::max(countBefore - 2, 0);
  int selection = std::clamp(SelectedTrackIndex() == index ? index - 1 : index, 0, last);
  if (!SequencerTrack(selection)->IsVisible()) {
    selection = selection == 0 ? NextVisibleTrackIndex(selection) : PreviousVisibleTrackIndex(selection);
    selection = std::clamp(selection, 0, last);
  }
  SetSelectedTrackIndex(selection);

  for (TObservableBaseType<int>* pDisplay : {&mSpectrumTrackDisplayA, &mSpectrumTrackDisplayB}) {
    if (pDisplay->Value() == index) {
      *pDisplay = kSpectrumOfDeletedTrack;
    }
  }
  mpPatternSequence->RemoveMutedTrack(index);
  mpPatternPool->DeleteTrack(index);
  mpTracks->Erase(index);
  if (index < countBefore - 1) {
    for (TObservableBaseType<int>* pDisplay : {&mSpectrumTrackDisplayA, &mSpectrumTrackDisplayB}) {
      if (pDisplay->Value() > index) {
        *pDisplay = pDisplay->Value() - 1;
      }
    }
    mpPatternSequence->ShiftMutedTracks(index + 1, countBefore - 1, -1);
  }
}

void TVelmoraSong::SetNumberOfInstruments(int count) {
  NameUndoStep(u"Change Number of Instruments");
  THoldCommandQueues hold(this);
  count = std::max(count, 0);
  while (InstrumentCount() < count) {
    const TPtr<TSongInstrument> pInstrument = CreateInstrument();
    if (!pInstrument) {
      break;
    }
    mpInstruments->Append(pInstrument.Get());
  }
  while (InstrumentCount() > count) {
    mpInstruments->Erase(InstrumentCount() - 1);
  }
}

}  // namespace velmora
