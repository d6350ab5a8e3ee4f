#pragma once

#include "model/song/VelmoraSong.h"

namespace velmora {

// The plug-in's song: its root element is "PlexaSong", and its tracks take
// the full level (a global track headroom of 1.0). The plug-in document
// gives it its track, instrument and pattern.
class TPlexaSong : public TVelmoraSong {
 public:
  explicit TPlexaSong(int creationOptions = 0);
  ~TPlexaSong() override;

  void LoadingEnds(bool success) override;
  void SavingBegins() override;
  bool HoldsOneInstrument() const override { return true; }

  // Fires after the user changed the song: once when an undo step that
  // changed it ends, and after an undo, a redo or a change outside steps.
  TObservable& EditedBang() { return mEditedBang; }
  void Modified() override;
  void ManeuverEnded() override;

 private:
  TObservableBang mEditedBang;
  bool mEditedInStep = false;
};

}  // namespace velmora
