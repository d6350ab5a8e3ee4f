#include "hosting/bridge/BridgeProtocol.h"

#include <algorithm>
#include <climits>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

const char16_t* BridgeUnits(const void* memory, int offset) {
  return reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(memory) + offset);
}

char16_t* BridgeUnits(void* memory, int offset) {
  return reinterpret_cast<char16_t*>(static_cast<uint8_t*>(memory) + offset);
}

// The units before the first 0 of a field, at most `limit`.
int BridgeTextLength(const char16_t* units, int limit) {
  int length = 0;
  while (length < limit && units[length] != 0) ++length;
  return length;
}

}  // namespace

void PutBridgeText(void* memory, int offset, const TString& text) {
  const int length = std::min(text.Length(), kBridgeTextMaxLength);
  char16_t* pUnits = BridgeUnits(memory, offset);
  std::memcpy(pUnits, text.Chars(), length * sizeof(char16_t));
  pUnits[length] = 0;
}

TString GetBridgeText(const void* memory, int offset) {
  const char16_t* pUnits = BridgeUnits(memory, offset);
  return TString(pUnits, BridgeTextLength(pUnits, kBridgeTextUnits));
}

void PutBridgeValueNames(void* memory, int offset, const TList<TString>& names) {
  char16_t* pUnits = BridgeUnits(memory, offset);
  // The count unit and the closing empty name take two units.
  int used = 1;
  int count = 0;
  for (const TString& name : names) {
    const int length = name.Length();
    if (count == 0x7FFF || used + length + 1 + 1 > kBridgeValueNameUnits) break;
    std::memcpy(pUnits + used, name.Chars(), length * sizeof(char16_t));
    used += length;
    pUnits[used++] = 0;
    ++count;
  }
  pUnits[used] = 0;
  pUnits[0] = static_cast<char16_t>(count);
}

TList<TString> GetBridgeValueNames(const void* memory, int offset) {
  const char16_t* pUnits = BridgeUnits(memory, offset);
  const int count = std::max<int>(0, static_cast<int16_t>(pUnits[0]));
  TList<TString> names;
  int position = 1;
  bool listEnded = false;
  for (int i = 0; i < count; ++i) {
    if (!listEnded && position < kBridgeValueNameUnits) {
      const int length = BridgeTextLength(pUnits + position, kBridgeValueNameUnits - position);
      if (length > 0) {
        names.Append(TString(pUnits + position, length));
        position += length + 1;
        continue;
      }
      listEnded = true;
    }
    names.Append(TString(u"???"));
  }
  return names;
}

void PutBridgeTimeInfo(void* channel, const TAudioTimeInfo& info) {
  PutBridgeValue<uint32_t>(channel, kBridgeBlockFlags, info.mFlags);
  PutBridgeValue<int32_t>(channel, kBridgeBlockSampleRate, info.mSampleRate);
  PutBridgeValue<int32_t>(channel, kBridgeBlockTimeBlockSize, info.mBlockSize);
  PutBridgeValue<double>(channel, kBridgeBlockNanoseconds, static_cast<double>(info.mSystemTime));
  PutBridgeValue<double>(channel, kBridgeBlockBeatPosition, info.mBeatPosition);
  PutBridgeValue<double>(channel, kBridgeBlockSamplePosition, info.mSamplePosition);
  PutBridgeValue<uint8_t>(channel, kBridgeBlockPlaying, info.mPlaying);
  PutBridgeValue<uint8_t>(channel, kBridgeBlockPositionJumped, info.mPositionJumped);
  PutBridgeValue<int32_t>(channel, kBridgeBlockRenderMode, info.mOffline);
  PutBridgeValue<float>(channel, kBridgeBlockTempo, info.mTempo);
  PutBridgeValue<int32_t>(channel, kBridgeBlockLinesPerBeat, info.mLinesPerBeat);
  PutBridgeValue<int32_t>(channel, kBridgeBlockTicksPerLine, info.mTicksPerLine);
  PutBridgeValue<double>(channel, kBridgeBlockLineFrames, info.mLineFrames);
  PutBridgeValue<int32_t>(channel, kBridgeBlockSignatureNumerator, info.mTimeSignatureNumerator);
  PutBridgeValue<int32_t>(channel, kBridgeBlockSignatureDenominator,
                          info.mTimeSignatureDenominator);
  PutBridgeValue<uint8_t>(channel, kBridgeBlockLoopActive, info.mLoopActive);
  PutBridgeValue<double>(channel, kBridgeBlockLoopStart, info.mLoopStart);
  PutBridgeValue<double>(channel, kBridgeBlockLoopEnd, info.mLoopEnd);
}

void GetBridgeTimeInfo(const void* channel, TAudioTimeInfo& info) {
  info = TAudioTimeInfo();
  info.mFlags = GetBridgeValue<uint32_t>(channel, kBridgeBlockFlags);
  info.mSampleRate = GetBridgeValue<int32_t>(channel, kBridgeBlockSampleRate);
  info.mBlockSize = GetBridgeValue<int32_t>(channel, kBridgeBlockTimeBlockSize);
  info.mSystemTime = static_cast<int64_t>(GetBridgeValue<double>(channel, kBridgeBlockNanoseconds));
  info.mBeatPosition = GetBridgeValue<double>(channel, kBridgeBlockBeatPosition);
  info.mSamplePosition = GetBridgeValue<double>(channel, kBridgeBlockSamplePosition);
  info.mPlaying = GetBridgeValue<uint8_t>(channel, kBridgeBlockPlaying);
  info.mPositionJumped = GetBridgeValue<uint8_t>(channel, kBridgeBlockPositionJumped);
  info.mOffline = GetBridgeValue<int32_t>(channel, kBridgeBlockRenderMode);
  info.mTempo = GetBridgeValue<float>(channel, kBridgeBlockTempo);
  info.mLinesPerBeat = GetBridgeValue<int32_t>(channel, kBridgeBlockLinesPerBeat);
  info.mTicksPerLine = GetBridgeValue<int32_t>(channel, kBridgeBlockTicksPerLine);
  info.mLineFrames = GetBridgeValue<double>(channel, kBridgeBlockLineFrames);
  info.mTimeSignatureNumerator = GetBridgeValue<int32_t>(channel, kBridgeBlockSignatureNumerator);
  info.mTimeSignatureDenominator =
      GetBridgeValue<int32_t>(channel, kBridgeBlockSignatureDenominator);
  info.mLoopActive = GetBridgeValue<uint8_t>(channel, kBridgeBlockLoopActive);
  info.mLoopStart = GetBridgeValue<double>(channel, kBridgeBlockLoopStart);
  info.mLoopEnd = GetBridgeValue<double>(channel, kBridgeBlockLoopEnd);
}

TString WriteBridgeTempFile(const TString& extension, const std::function<void(TFile&)>& write,
                            TString& error) {
  const TString path = CreateTempFile(TDirectory::Temp(), extension);
  TFile file(path);
  try {
    if (path.IsEmpty() || !file.Open(TFile::kWrite)) {
      throw TReadableException(TString(u"Failed to open the file for writing"));
    }
    write(file);
    file.Close();
    return path;
  } catch (const TReadableException& exception) {
    error = exception.Message();
  }
  file.Close();
  if (!path.IsEmpty()) {
    file.Delete();
  }
  return TString();
}

TString WriteBridgeChunkFile(const void* data, int64_t size, TString& error) {
  return WriteBridgeTempFile(
      TString(u".tmp"), [&](TFile& file) { file.WriteByteArray(data, std::max<int64_t>(size, 0)); },
      error);
}

bool ReadBridgeTempFile(const TString& path, const std::function<void(TFile&)>& read,
                        TString& error) {
  TFile file(path);
  try {
    if (path.IsEmpty() || !file.Open(TFile::kRead)) {
      throw TReadableException(TString(u"Failed to open the file for reading"));
    }
    read(file);
    return true;
  } catch (const TReadableException& exception) {
    error = exception.Message();
  }
  return false;
}

bool ReadBridgeChunkFile(const TString& path, TByteArray& chunk, TString& error) {
  const bool read = ReadBridgeTempFile(
      path,
      [&chunk](TFile& file) {
        const int64_t size = file.Size();
        if (size < 0) {
          ThrowUnexpectedEndOfFile();
        }
        if (size > kBridgeMaxChunkBytes) {
          throw TReadableException(TString(kBridgeChunkTooLarge));
        }
        chunk = TByteArray(int(size));
        file.ReadByteArray(chunk.Data(), size);
      },
      error);
  if (!read) {
    chunk = TByteArray();
  }
  return read;
}

TThreadRole ThreadRoleFromBridge(int32_t role) {
  if (role < kThreadRoleNone || role >= kThreadRoleCount) return kThreadRoleGui;
  return static_cast<TThreadRole>(role);
}

}  // namespace velmora
