#pragma once

#include "document/observables/Serializable.h"
#include "model/devices/presets/PresetDocumentNode.h"

namespace velmora {

// What the song knows of an instrument: the song model lies below the
// instrument model, so it holds its instruments through this base, which
// the instrument derives from, and creates them by class name.
class TSongInstrument : public TPresetDocumentNode {
 public:
  // The places an instrument can have besides its index in the song's list.
  enum : int { kNotAssigned = -3, kPrehearInstrument = -1, kSecondPrehearInstrument = -2 };

  TSongInstrument();
  ~TSongInstrument() override;

  // The instrument's place in the song, set by the song.
  int InstrumentIndex() const { return mInstrumentIndex; }
  virtual void SetInstrumentIndex(int index) { mInstrumentIndex = index; }
  bool IsPrehearInstrument() const { return mInstrumentIndex == kPrehearInstrument; }
  bool IsSecondPrehearInstrument() const { return mInstrumentIndex == kSecondPrehearInstrument; }

  // The instrument's name (an undoable, saved member).
  virtual TObservableBaseType<TString>& Name() = 0;

  // Takes the "//Temp:" references of all samples in sample order and
  // returns their paths; samples without one are left out. The song calls
  // it when it begins saving.
  virtual TStringList TempFileReferences() = 0;

 private:
  int mInstrumentIndex = kNotAssigned;
};

}  // namespace velmora
