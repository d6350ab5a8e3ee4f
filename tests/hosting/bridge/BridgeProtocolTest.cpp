/*
 * Pins down the memory layout that client and server share, and the helpers that read and write
 * it. The first test compares the offset constants with literal numbers; the others write into
 * plain byte vectors that stand for a channel, then read back through the matching getter or at
 * raw offsets. Much of the effort goes into limits: texts that fill their field, lists whose count
 * is wrong, values outside the known roles. Chunks are the exception to shared memory, as they
 * cross in temporary files.
 */
#include "hosting/bridge/BridgeProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/File.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

// Offsets both sides of the bridge have agreed on; a changed constant
// breaks every server built before it.
TEST(BridgeProtocolTest, ChannelsAndRecordsKeepTheirOffsets) {
  struct TRow {
    const char* mName;
    int64_t mValue;
    int64_t mExpected;
  };
  // The offsets don't share one origin. Those of the reply count from kBridgeInstantiateReply, and
  // the parameter label, value, flags and value names count from kBridgeParameterDescription. The
  // block offsets count from the start of the audio channel. Slots are 1024 bytes apart, room for
  // 256 floats, so the 64 inputs from 128 end at 128 + 65536 = 65664, where output 0 begins.
  const TRow rows[] = {
      {"call channel", kBridgeCallChannelSize, 135188},
      {"audio channel", kBridgeAudioChannelSize, 135204},
      {"code", kBridgeCallCode, 0},
      {"role", kBridgeCallRole, 4},
      {"first argument", kBridgeCallArguments, 8},
      {"audio kind", kBridgeAudioRequestKind, 0},
      {"audio record", kBridgeAudioRecord, 16},
      {"event path", kBridgeConnectEventPath, 8},
      {"event trigger", kBridgeConnectEventFirst, 2056},
      {"event wait", kBridgeConnectEventSecond, 4104},
      {"architecture", kBridgeInstantiateArchitecture, 8},
      {"path", kBridgeInstantiatePath, 12},
      {"shell name", kBridgeInstantiateShellName, 2060},
      {"activate", kBridgeInstantiateActivate, 4108},
      {"rate", kBridgeInstantiateSampleRate, 4112},
      {"max block", kBridgeInstantiateMaxBlockSize, 4116},
      {"auto-suspend", kBridgeInstantiateAutoSuspend, 4120},
      {"multi-processors", kBridgeInstantiateMultiProcessors, 4121},
      {"reply", kBridgeInstantiateReply, 4124},
      {"reply size", kBridgeInstantiateReplySize, 8212},
      {"reply name", kBridgeReplyName, 2},
      {"reply vendor", kBridgeReplyVendorName, 2050},
      {"reply product", kBridgeReplyProductName, 4098},
      {"reply shell list", kBridgeReplyShellListPath, 6146},
      {"reply synth", kBridgeReplyIsSynth, 8194},
      {"reply replacing", kBridgeReplyCanReplace, 8195},
      {"reply parameters", kBridgeReplyNumParameters, 8196},
      {"reply programs", kBridgeReplyNumPrograms, 8200},
      {"reply stereo", kBridgeReplyEnforceStereo, 8204},
      {"reply own editor", kBridgeReplyOwnEditor, 8208},
      {"parameter description", kBridgeParameterDescription, 12},
      {"parameter label", kBridgeParameterLabel, 2048},
      {"parameter value", kBridgeParameterValue, 4096},
      {"parameter flags", kBridgeParameterFlags, 4100},
      {"value names", kBridgeParameterValueNames, 4104},
      {"block flags", kBridgeBlockFlags, 16},
      {"block nanoseconds", kBridgeBlockNanoseconds, 28},
      {"block render mode", kBridgeBlockRenderMode, 56},
      {"block tempo", kBridgeBlockTempo, 60},
      {"block signature", kBridgeBlockSignatureNumerator, 80},
      {"block loop end", kBridgeBlockLoopEnd, 100},
      {"block frames", kBridgeBlockFrames, 108},
      {"block inputs", kBridgeBlockInputCount, 112},
      {"block outputs", kBridgeBlockOutputCount, 116},
      {"input 0", BridgeBlockInput(0), 128},
      {"input 63", BridgeBlockInput(63), 128 + 1024 * 63},
      {"output 0", BridgeBlockOutput(0), 65664},
      {"output 63", BridgeBlockOutput(63), 65664 + 1024 * 63},
      {"event record", kBridgeEventRecordSize, 24},
  };
  for (const TRow& row : rows) EXPECT_EQ(row.mValue, row.mExpected) << row.mName;
  // The instantiate reply and the value-name list end inside the call
  // channel; the last output slot inside the audio channel.
  EXPECT_LE(kBridgeInstantiateReply + kBridgeInstantiateReplySize, kBridgeCallChannelSize);
  // An exact match, not just a bound: 12 + 4104 + 65536 * 2 = 135188, so the value names fill the
  // call channel to its last byte. Moving a field in front of them or enlarging the list needs a
  // larger channel.
  EXPECT_EQ(kBridgeParameterDescription + kBridgeParameterValueNames + kBridgeValueNameUnits * 2,
            kBridgeCallChannelSize);
  // Slot 64 doesn't exist; its offset, 65664 + 65536 = 131200, is the end of slot 63.
  EXPECT_LE(BridgeBlockOutput(64), kBridgeAudioChannelSize);
}

TEST(BridgeProtocolTest, TextsStopAtTheirFieldAndTheirZero) {
  // Filled with 0xEE rather than 0, so that a write past the text shows and a missing terminator
  // isn't hidden by memory that was zero already.
  std::vector<uint8_t> memory(3 * kBridgeTextBytes, 0xEE);
  std::u16string longText(2000, u'a');
  // A running alphabet instead of one repeated letter makes a shifted or wrongly cut copy differ
  // from the source.
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char16_t>(u'a' + i % 26);
  PutBridgeText(memory.data(), 8, TString(longText.c_str()));
  const TString sent = GetBridgeText(memory.data(), 8);
  // 2000 units are cut to 1022; with the terminating 0 that makes 1023, which leaves the last unit
  // of the 1024-unit field unused.
  EXPECT_EQ(sent.Length(), 1022);
  EXPECT_EQ(Utf8(sent), Utf8(TString(longText.substr(0, 1022).c_str())));
  // The byte after the terminating 0 is untouched.
  EXPECT_EQ(GetBridgeValue<uint16_t>(memory.data(), 8 + 1022 * 2), 0);
  EXPECT_EQ(memory[8 + 1023 * 2], 0xEE);

  // A field without a 0 ends at the field's end.
  std::vector<uint8_t> unterminated(kBridgeTextBytes + 16, 0);
  for (int i = 0; i < kBridgeTextUnits; ++i)
    PutBridgeValue<char16_t>(unterminated.data(), 2 * i, u'x');
  // This unit lies just behind the field and has zeros after it, so a reader that ran past the end
  // would return one unit too many.
  PutBridgeValue<char16_t>(unterminated.data(), kBridgeTextBytes, u'y');
  EXPECT_EQ(GetBridgeText(unterminated.data(), 0).Length(), kBridgeTextUnits);

  // Offset 100 lies inside the long text written before, whose letters still follow; the new
  // terminator alone ends the reading. The last character is one unit in the channel but two bytes
  // in UTF-8.
  PutBridgeText(memory.data(), 100, TString(u"Gain \u00e4"));
  EXPECT_EQ(Utf8(GetBridgeText(memory.data(), 100)), "Gain \xc3\xa4");
}

std::vector<std::string> Names(const TList<TString>& names) {
  std::vector<std::string> result;
  for (const TString& name : names) result.push_back(Utf8(name));
  return result;
}

TEST(BridgeProtocolTest, ValueNameListsReadAsAnnounced) {
  std::vector<uint8_t> memory(kBridgeValueNameUnits * 2 + 64, 0);
  TList<TString> names;
  for (const char16_t* name : {u"Off", u"Low", u"High"}) names.Append(TString(name));
  // The list is a 16-bit count in unit 0, then the names, each ended by a 0: here "Off" takes
  // units 1 to 4, "Low" 5 to 8 and "High" 9 to 13.
  PutBridgeValueNames(memory.data(), 0, names);
  EXPECT_EQ(GetBridgeValue<uint16_t>(memory.data(), 0), 3);
  EXPECT_EQ(Names(GetBridgeValueNames(memory.data(), 0)),
            (std::vector<std::string>{"Off", "Low", "High"}));

  // Five announced, three present: the rest are "???".
  PutBridgeValue<uint16_t>(memory.data(), 0, 5);
  EXPECT_EQ(Names(GetBridgeValueNames(memory.data(), 0)),
            (std::vector<std::string>{"Off", "Low", "High", "???", "???"}));
  // A negative count counts 0.
  PutBridgeValue<uint16_t>(memory.data(), 0, 0xFFFF);
  EXPECT_TRUE(GetBridgeValueNames(memory.data(), 0).IsEmpty());

  // A list without any 0 ends at its 65536 units.
  std::vector<uint8_t> full(kBridgeValueNameUnits * 2 + 64, 0);
  for (int i = 0; i < kBridgeValueNameUnits + 32; ++i)
    PutBridgeValue<char16_t>(full.data(), 2 * i, u'z');
  // Overwrites the first unit with the count, so the first name starts at unit 1 and runs to unit
  // 65535. It has 65535 units and nothing remains for the second. The letters written beyond the
  // list must not be picked up.
  PutBridgeValue<uint16_t>(full.data(), 0, 2);
  const std::vector<std::string> read = Names(GetBridgeValueNames(full.data(), 0));
  // Must stop the test on failure, as the next lines index both names.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].size(), static_cast<size_t>(kBridgeValueNameUnits - 1));
  EXPECT_EQ(read[1], "???");

  // Names beyond the list's room are left out, the count says so.
  TList<TString> many;
  const TString longName(std::u16string(1000, u'n').c_str());
  for (int i = 0; i < 100; ++i) many.Append(longName);
  PutBridgeValueNames(full.data(), 0, many);
  const int kept = GetBridgeValue<uint16_t>(full.data(), 0);
  EXPECT_EQ(kept, (kBridgeValueNameUnits - 2) / 1001);
  EXPECT_EQ(GetBridgeValueNames(full.data(), 0).Count(), kept);
}

TEST(BridgeProtocolTest, TimeInfoCrossesFieldByField) {
  TAudioTimeInfo info;
  // Just three validity flags are set, yet the fields filled below are all expected to arrive:
  // flags cross as data and don't select what is copied.
  info.mFlags =
      TAudioTimeInfo::kSampleRateValid | TAudioTimeInfo::kTempoValid | TAudioTimeInfo::kLoopValid;
  info.mSampleRate = 48000;
  info.mBlockSize = 256;
  info.mSystemTime = 123456789;
  info.mBeatPosition = 12.5;
  info.mSamplePosition = 96000;
  info.mPlaying = 1;
  info.mPositionJumped = 1;
  info.mOffline = 2;
  info.mTempo = 133.5f;
  info.mLinesPerBeat = 4;
  info.mTicksPerLine = 12;
  info.mLineFrames = 5390.5;
  info.mTimeSignatureNumerator = 7;
  info.mTimeSignatureDenominator = 8;
  info.mLoopActive = 1;
  info.mLoopStart = 4;
  info.mLoopEnd = 20;
  std::vector<uint8_t> channel(kBridgeAudioChannelSize, 0);
  PutBridgeTimeInfo(channel.data(), info);

  // Raw offsets instead of the constants, so that the position of each field is checked
  // independently of the names. Fields are packed without regard to alignment: the doubles at 28
  // and 92 aren't on multiples of 8.
  EXPECT_EQ(GetBridgeValue<uint32_t>(channel.data(), 16), info.mFlags);
  EXPECT_EQ(GetBridgeValue<int32_t>(channel.data(), 20), 48000);
  EXPECT_EQ(GetBridgeValue<int32_t>(channel.data(), 24), 256);
  // Crosses as a double, which holds whole numbers exactly up to 2^53.
  EXPECT_EQ(GetBridgeValue<double>(channel.data(), 28), 123456789.0);
  EXPECT_EQ(GetBridgeValue<double>(channel.data(), 36), 12.5);
  EXPECT_EQ(GetBridgeValue<double>(channel.data(), 44), 96000.0);
  EXPECT_EQ(channel[52], 1);
  EXPECT_EQ(channel[53], 1);
  EXPECT_EQ(GetBridgeValue<int32_t>(channel.data(), 56), 2);
  EXPECT_EQ(GetBridgeValue<float>(channel.data(), 60), 133.5f);
  EXPECT_EQ(GetBridgeValue<int32_t>(channel.data(), 64), 4);
  EXPECT_EQ(GetBridgeValue<int32_t>(channel.data(), 68), 12);
  EXPECT_EQ(GetBridgeValue<double>(channel.data(), 72), 5390.5);
  EXPECT_EQ(GetBridgeValue<int32_t>(channel.data(), 80), 7);
  EXPECT_EQ(GetBridgeValue<int32_t>(channel.data(), 84), 8);
  EXPECT_EQ(channel[88], 1);
  EXPECT_EQ(GetBridgeValue<double>(channel.data(), 92), 4.0);
  EXPECT_EQ(GetBridgeValue<double>(channel.data(), 100), 20.0);
  // Nothing lands in the reserved bytes or past the header.
  for (int offset : {0, 4, 8, 12, 54, 55, 89, 90, 91, 108, 120, 127}) {
    EXPECT_EQ(channel[offset], 0) << offset;
  }

  TAudioTimeInfo back;
  GetBridgeTimeInfo(channel.data(), back);
  // Compares raw bytes, so a member that the two functions forget shows up as soon as info gives
  // it a value other than the one in a fresh object.
  EXPECT_EQ(std::memcmp(&back, &info, sizeof(info)), 0);
}

TEST(BridgeProtocolTest, ChunkFilesRoundTripAndFailWithTheirTexts) {
  // The explicit length keeps the 0 byte and what follows it; a chunk is binary and must not end
  // there. The empty chunk still has to produce a file and read back as a success.
  for (const std::string& bytes : {std::string("chunk\0bytes", 11), std::string()}) {
    TString error;
    const TString path = WriteBridgeChunkFile(bytes.data(), int64_t(bytes.size()), error);
    ASSERT_FALSE(path.IsEmpty()) << Utf8(error);
    EXPECT_TRUE(Utf8(path).find(".tmp") != std::string::npos);
    TByteArray chunk;
    ASSERT_TRUE(ReadBridgeChunkFile(path, chunk, error));
    EXPECT_EQ(std::string(chunk.Data(), size_t(chunk.Size())), bytes);
    TFile(path).Delete();
  }
  TString error;
  // Starts with three bytes so that the size check below proves a failed read empties the array.
  TByteArray chunk(3);
  EXPECT_FALSE(ReadBridgeChunkFile(TString(u"/nonexistent/chunk.tmp"), chunk, error));
  EXPECT_EQ(Utf8(error), "Failed to open the file for reading");
  EXPECT_EQ(chunk.Size(), 0);
}

TEST(BridgeProtocolTest, RolesFromTheOtherSideFallBackToTheGuiRole) {
  // -1 to 7 are the range tried as known numbers; -2 and 1 << 30 lie outside it and must not be
  // cast to a role that doesn't exist.
  const std::pair<int32_t, TThreadRole> rows[] = {
      {-1, kThreadRoleNone},       {0, kThreadRoleMidi}, {2, kThreadRoleAudio},
      {6, kThreadRoleFilePreload}, {7, kThreadRoleGui},  {-2, kThreadRoleGui},
      {1 << 30, kThreadRoleGui}};
  for (const auto& [wire, role] : rows) EXPECT_EQ(ThreadRoleFromBridge(wire), role) << wire;
}

}  // namespace

}  // namespace velmora
