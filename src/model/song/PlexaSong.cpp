/*
 * Extends the base song with an edit signal: Modified fires it directly outside an undo step, but
 * within one only marks the edit for ManeuverEnded to fire.
 */
#include "model/song/PlexaSong.h"

#include "model/song/GlobalSongData.h"

namespace velmora {

TPlexaSong::TPlexaSong(int creationOptions) : TVelmoraSong(creationOptions) {
  UpdateElementName();
  GlobalSongData()->GlobalTrackHeadroom() = 1.0f;
}

TPlexaSong::~TPlexaSong() = default;

void TPlexaSong::LoadingEnds(bool success) { TVelmoraSong::LoadingEnds(success); }

void TPlexaSong::SavingBegins() { TVelmoraSong::SavingBegins(); }

void TPlexaSong::Modified() {
  TVelmoraSong::Modified();
  // A step's changes are one edit, told when the step ends.
  if (IsManeuverOpen()) {
    mEditedInStep = true;
  } else {
    mEditedBang.NotifyAfterChange();
  }
}

void TPlexaSong::ManeuverEnded() {
  TVelmoraSong::ManeuverEnded();
  if (mEditedInStep) {
    // Cleared before the notification, so a step that an observer runs in response starts
    // unmarked.
    mEditedInStep = false;
    mEditedBang.NotifyAfterChange();
  }
}

}  // namespace velmora
