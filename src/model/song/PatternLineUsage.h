#pragma once

namespace velmora {

class TPatternLineContainer;

// Which optional note column fields hold data somewhere in lines.
struct TUsedNoteColumnFields {
  bool mVolume = false;
  bool mPanning = false;
  bool mDelay = false;

  bool All() const { return mVolume && mPanning && mDelay; }
};

// Looks through the lines, over the container's visible note columns, for a
// volume or panning other than empty and a delay other than 0; stops once
// all three are found.
void FindUsedNoteColumnFields(const TPatternLineContainer& lines, TUsedNoteColumnFields& used);
// Turns on the container's columns of the fields found; shown columns stay.
void ShowUsedNoteColumnFields(TPatternLineContainer& lines, const TUsedNoteColumnFields& used);

}  // namespace velmora
