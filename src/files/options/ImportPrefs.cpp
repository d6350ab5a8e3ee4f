/*
 * Registers the values of four import option nodes and supplies the labels of the two enums among
 * them. The constructors only register, since the defaults come with the member declarations, and
 * each Assign copies value by value, leaving the target's own members registered as they are. A
 * value added later has to be entered both in its constructor and in its Assign, or it is left out
 * of the node's registered members or out of copies.
 */
#include "files/options/ImportPrefs.h"

namespace velmora {

TWavImportPrefs::TWavImportPrefs() {
  VELMORA_ADD_MEMBER(mMultiSampleInstruments, kMemberWritten);
  VELMORA_ADD_MEMBER(mImportLoops, kMemberWritten);
  VELMORA_ADD_MEMBER(mAutoGuessBeatSync, kMemberWritten);
  UpdateElementName();
}

TWavImportPrefs& TWavImportPrefs::Assign(const TWavImportPrefs& other) {
  mMultiSampleInstruments.SetValue(other.mMultiSampleInstruments.Value());
  mImportLoops.SetValue(other.mImportLoops.Value());
  mAutoGuessBeatSync.SetValue(other.mAutoGuessBeatSync.Value());
  return *this;
}

// Indexed by TBits, so the order must follow the enum: entry 6 is the label of k32BitFloat. The
// bound kNumBits rejects surplus labels at compile time, while a missing one would leave a null
// pointer at the end.
const char* const TRawSampleImportPrefs::kBitsNames[kNumBits] = {
    "8 Bit Signed",      "8 Bit Unsigned",      "16 Bit Signed",    "16 Bit Unsigned",
    "32 Bit Signed Int", "32 Bit Unsigned Int", "32 Bit IEEE Float"};

// Indexed by TRate, whose values are positions and not rates: the default k44100 is 9 and yields
// "44100".
const char* const TRawSampleImportPrefs::kRateNames[kNumRates] = {
    "8000", "9600", "11025", "12000", "16000", "22050", "24000", "32000", "33075", "44100", "48000", "88200", "96000"};

TRawSampleImportPrefs::TRawSampleImportPrefs() {
  VELMORA_ADD_MEMBER(mBits, kMemberWritten);
  VELMORA_ADD_MEMBER(mSamplerate, kMemberWritten);
  VELMORA_ADD_MEMBER(mSkipHeaderBytes, kMemberWritten);
  VELMORA_ADD_MEMBER(mBigEndian, kMemberWritten);
  UpdateElementName();
}

TRawSampleImportPrefs& TRawSampleImportPrefs::Assign(const TRawSampleImportPrefs& other) {
  mBits.SetValue(other.mBits.Value());
  mSamplerate.SetValue(other.mSamplerate.Value());
  mSkipHeaderBytes.SetValue(other.mSkipHeaderBytes.Value());
  mBigEndian.SetValue(other.mBigEndian.Value());
  return *this;
}

TDeviceChainImportPrefs::TDeviceChainImportPrefs() {
  VELMORA_ADD_MEMBER(mReplaceExistingDevices, kMemberWritten);
  UpdateElementName();
}

TDeviceChainImportPrefs& TDeviceChainImportPrefs::Assign(const TDeviceChainImportPrefs& other) {
  mReplaceExistingDevices.SetValue(other.mReplaceExistingDevices.Value());
  return *this;
}

TMidiImportPrefs::TMidiImportPrefs() {
  VELMORA_ADD_MEMBER(mCreateInstruments, kMemberWritten);
  VELMORA_ADD_MEMBER(mCreateMidiCCDevices, kMemberWritten);
  VELMORA_ADD_MEMBER(mLinesPerBeat, kMemberWritten);
  VELMORA_ADD_MEMBER(mLinesPerPattern, kMemberWritten);
  VELMORA_ADD_MEMBER(mMidiDeviceName, kMemberWritten);
  UpdateElementName();
}

TMidiImportPrefs& TMidiImportPrefs::Assign(const TMidiImportPrefs& other) {
  mCreateInstruments.SetValue(other.mCreateInstruments.Value());
  mCreateMidiCCDevices.SetValue(other.mCreateMidiCCDevices.Value());
  mLinesPerBeat.SetValue(other.mLinesPerBeat.Value());
  mLinesPerPattern.SetValue(other.mLinesPerPattern.Value());
  mMidiDeviceName.SetValue(other.mMidiDeviceName.Value());
  return *this;
}

}  // namespace velmora
