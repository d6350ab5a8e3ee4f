#pragma once

#include "files/audio/MultiSampleFile.h"

namespace velmora {

// The parser's state: what "<control>" sets and what "<global>",
// "<group>" and "<region>" headers set.
namespace TSfzFileFormat {

class TControlRegion : public TReferenceCountable {
 public:
  TString mDefaultPath;
  int32_t mOverlappingMode = TMultiSampleFile::kOverlapAll;
};

// The region opcodes kept, in the order of TSampleRegion's values.
enum TOpcode : int {
  kLoChan,
  kHiChan,
  kLoKey,
  kHiKey,
  kLoVel,
  kHiVel,
  kLoBend,
  kHiBend,
  kLoBpm,
  kHiBpm,
  kLoChanAft,
  kHiChanAft,
  kLoPolyAft,
  kHiPolyAft,
  kLoProg,
  kHiProg,
  kLoRand,
  kHiRand,
  kLoTimer,
  kHiTimer,
  kVolume,
  kPan,
  kWidth,
  kPosition,
  kTranspose,
  kTune,
  kPitchKeyCenter,
  kAmpVelTrack,
  kPitchKeyTrack,
  kTrigger,
  kInterpolation,
  kOversampling,
  kLoopMode,
  kLoopStart,
  kLoopEnd,
  kOpcodeCount
};

enum TTrigger : int { kTriggerAttack, kTriggerRelease, kTriggerFirst, kTriggerLegato };
enum TLoopMode : int { kNoLoop, kOneShot, kLoopContinuous, kLoopSustain, kLoopUnset };

class TSampleRegion : public TReferenceCountable {
 public:
  TSampleRegion();
  TSampleRegion(const TSampleRegion& other);

  // Applies one opcode; false when it is unknown or its value does not
  // parse (nothing changes then).
  bool SetOpcode(const TString& name, const TString& value);

  int Int(TOpcode opcode) const { return mValues[opcode].mInt; }
  float Float(TOpcode opcode) const { return mValues[opcode].mFloat; }

  TString mSample;

 private:
  union TValue {
    int32_t mInt;
    float mFloat;
  };
  TValue mValues[kOpcodeCount];
};

// The MIDI note of a number or a note name ("c4" 60, "d#4" 63, "eb3" 51);
// false when the value is neither. Not clamped to 0 .. 127.
bool ParseSfzNote(const TString& value, int& note);

}  // namespace TSfzFileFormat

// An SFZ file: the part of the language that maps onto the instrument
// model is read, the rest skipped; the writer writes that part back.
class TSfzMultiSampleFile : public TMultiSampleFile {
 public:
  explicit TSfzMultiSampleFile(const TString& path);

  void Write() override;

  // The lines the writer writes, without line breaks.
  static TStringList WrittenLines(const TSampleList& samples, int32_t overlappingMode);
  // The file's text lines (plain text of an RTF file), empty ones dropped.
  static TStringList ReadLines(const TString& path);
  // The tokens of the lines: headers and opcodes, values with blanks kept
  // whole, comments removed.
  static TStringList Tokens(const TStringList& lines);

 protected:
  void Parse() override;
};

}  // namespace velmora
