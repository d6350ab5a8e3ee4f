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
};

}  // namespace velmora
