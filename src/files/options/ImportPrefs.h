#pragma once

#include <cstdint>

#include "document/nodes/DocumentNode.h"
#include "document/observables/RangedValue.h"
#include "model/playback/PlayerPrefsTypes.h"

namespace velmora {

// Options of reading audio files.
class TWavImportPrefs : public TDocumentNode {
 public:
  TWavImportPrefs();
  // Copies every value through its setter, so observers hear only of real
  // changes.
  TWavImportPrefs& Assign(const TWavImportPrefs& other);

  // Stored and copied only.
  TObservableBaseType<bool> mMultiSampleInstruments{true};
  // Take the file's loop.
  TObservableBaseType<bool> mImportLoops{true};
  // Guess the beat-sync length from the duration.
  TObservableBaseType<bool> mAutoGuessBeatSync{true};
};

// Options of reading headerless sample data.
class TRawSampleImportPrefs : public TDocumentNode {
 public:
  enum TBits : int32_t {
    k8BitSigned = 0,
    k8BitUnsigned = 1,
    k16BitSigned = 2,
    k16BitUnsigned = 3,
    k32BitSignedInt = 4,
    k32BitUnsignedInt = 5,
    k32BitFloat = 6,
    kNumBits = 7
  };
  static const char* const kBitsNames[kNumBits];

  enum TRate : int32_t {
    k8000 = 0,
    k9600 = 1,
    k11025 = 2,
    k12000 = 3,
    k16000 = 4,
    k22050 = 5,
    k24000 = 6,
    k32000 = 7,
    k33075 = 8,
    k44100 = 9,
    k48000 = 10,
    k88200 = 11,
    k96000 = 12,
    kNumRates = 13
  };
  static const char* const kRateNames[kNumRates];

  TRawSampleImportPrefs();
  TRawSampleImportPrefs& Assign(const TRawSampleImportPrefs& other);

  TObservableNamedEnum<TBits, kBitsNames> mBits{k16BitSigned};
  TObservableNamedEnum<TRate, kRateNames> mSamplerate{k44100};
  // Bytes before the data.
  TObservableRangedType<int> mSkipHeaderBytes{0, 0, 1024};
  TObservableBaseType<bool> mBigEndian{false};
};

// Options of loading device chains.
class TDeviceChainImportPrefs : public TDocumentNode {
 public:
  TDeviceChainImportPrefs();
  TDeviceChainImportPrefs& Assign(const TDeviceChainImportPrefs& other);

  // A loaded chain replaces the target's devices; else it is appended.
  TObservableBaseType<bool> mReplaceExistingDevices{true};
};

// Options of importing MIDI files.
class TMidiImportPrefs : public TDocumentNode {
 public:
  TMidiImportPrefs();
  TMidiImportPrefs& Assign(const TMidiImportPrefs& other);

  TObservableBaseType<bool> mCreateInstruments{true};
  TObservableBaseType<bool> mCreateMidiCCDevices{true};
  TObservableRangedType<int> mLinesPerBeat{4, 1, 256};
  TObservableRangedType<int> mLinesPerPattern{64, 1, 512};
  TObservableBaseType<TString> mMidiDeviceName;
};

}  // namespace velmora
