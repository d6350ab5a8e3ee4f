/*
 * Rewrites a song saved in an older form so that its patterns, envelopes, device chains and
 * instruments carry their current meaning. RunCompatibilityFixups drives the numbered passes in a
 * fixed order, because several of them match on parameter numbers or command letters that a later
 * pass changes. The templates at the top walk patterns, lines, effect columns and envelopes, and
 * the passes hand them small functions that edit one item and report whether it changed. Envelopes
 * move to the new parameter numbering in ShiftParameterIndices, while pattern commands follow
 * separately in ConvertLegacyEffectCommands. Work that needs resolved devices and parameters is
 * queued as post-load steps, which run at the end of the fixups unless the song is still loading.
 */
#include <algorithm>
#include <cmath>

#include "document/upgrades/UpgradeCallbacks.h"
#include "model/devices/DeviceChainUpgrades.h"
#include "model/devices/Envelope.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/PatternLineUsage.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/SequencerTrack.h"
#include "model/song/TrackColorProvider.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

// The conversion passes of songs made by older versions and by the module
// importers.

namespace {

// Device commands address the chain by the first character, 1 .. 34.
constexpr int kLastCommandDevice = 34;

// A track index at or past the song's track count gives null instead of reaching into the track
// list, so callers test the chain before using it.
TFilterDeviceContainer* ChainOfTrack(const TVelmoraSong& song, int track) {
  return track < song.TrackCount() ? song.Tracks().At(track)->TrackDeviceChain() : nullptr;
}

// Device commands and envelopes share this lookup, in which index 0 is the mixer at the head of
// the chain. Callers have to expect null, because old data can name a device that its chain does
// not hold.
TFilterDevice* CommandDevice(const TVelmoraSong& song, int track, int deviceIndex) {
  TFilterDeviceContainer* pChain = ChainOfTrack(song, track);
  return pChain ? pChain->Device(deviceIndex) : nullptr;
}

// The base display name must match exactly, and a null device simply does not match, so callers
// can pass a lookup result straight in.
bool IsNamed(const TFilterDevice* device, const char16_t* name) {
  return device && device->BaseDisplayName() == TString(name);
}

// Every pattern track with its track and pattern index.
template <typename TFunction>
void ForEachConvertedTrack(const TVelmoraSong& song, TFunction function) {
  const TPatternPool& pool = *song.PatternPool();
  for (int p = 0; p < pool.PatternCount(); ++p) {
    const TPattern& pattern = *pool.Pattern(p);
    // Both bounds are needed: a pattern may hold more tracks than the song, and the callbacks use
    // the same index on the song's track list.
    for (int t = 0; t < pattern.TrackCount() && t < song.TrackCount(); ++t) {
      function(*pattern.Track(t), t, p);
    }
  }
}

// The edit changes a copy of each stored line; changed lines are written
// back through the track.
template <typename TEdit>
void EditConvertedLines(TPatternTrack& track, TEdit edit) {
  for (int l = 0; l < track.NumberOfLines(); ++l) {
    // Empty lines hold nothing to convert, and skipping them also keeps edits from writing into
    // them.
    if (track.LineIsEmpty(l)) {
      continue;
    }
    // The edit works on a copy, so returning false discards whatever it did to the line. A
    // callback that changes something must therefore report it.
    TPatternLine line(track.Line(l));
    if (edit(line, l)) {
      track.SetLine(l, line, true);
    }
  }
}

// Every automation envelope with the device it names in its track's chain.
template <typename TFunction>
void ForEachConvertedEnvelope(const TVelmoraSong& song, TFunction function) {
  ForEachConvertedTrack(song, [&](TPatternTrack& track, int t, int) {
    const TPatternTrackAutomation& automation = track.Automation();
    for (int e = 0; e < automation.EnvelopeCount(); ++e) {
      TPatternTrackEnvelope& envelope = *automation.Envelope(e);
      // The device may be null here, and the envelope is still passed on, since some passes
      // convert by index alone.
      function(envelope, CommandDevice(song, t, envelope.DeviceIndex()));
    }
  });
}

// The device and parameter indices of a device command, false for other
// commands.
bool ParseDeviceCommand(TPatternLineCharPair number, int lastDevice, int& device, int& parameter) {
  // "0" and "Z" begin commands that are not addressed to a device. "F" is let through, so a pass
  // running while "F" still has its own meaning must exclude it, through lastDevice or a test of
  // its own.
  if (FirstChar(number) == u'0' || FirstChar(number) == u'Z') {
    return false;
  }
  // The first character is the device and the second the parameter, so "25" gives device 2 and
  // parameter 5. Both outputs are written even when the range check then fails, so they count only
  // after a true result.
  device = FirstCharValue(number);
  parameter = SecondCharValue(number);
  return device >= 1 && device <= lastDevice;
}

// Every effect column of every line with its track; the function answers
// whether it changed the line.
template <typename TFunction>
void EditEffectColumns(const TVelmoraSong& song, TFunction function) {
  ForEachConvertedTrack(song, [&](TPatternTrack& track, int t, int) {
    EditConvertedLines(track, [&](TPatternLine& line, int) {
      bool changed = false;
      for (int c = 0; c < line.EffectColumnCount(); ++c) {
        // The call stands before the "or" on purpose: the other way round, the first changed
        // column would stop the remaining columns from being converted.
        changed = function(line, c, t) || changed;
      }
      return changed;
    });
  });
}

// Every device command with the device it addresses in its track's chain
// (null when none).
template <typename TFunction>
void EditDeviceCommands(const TVelmoraSong& song, int lastDevice, TFunction function) {
  EditEffectColumns(song, [&](TPatternLine& line, int c, int t) {
    int device = 0;
    int parameter = 0;
    // The parse has to come first, as it fills in the indices that the function and the device
    // lookup use.
    return ParseDeviceCommand(line.EffectColumn(c).mNumber.mValue, lastDevice, device, parameter) &&
           function(line, c, device, parameter, CommandDevice(song, t, device));
  });
}

// Every point's value through the function.
template <typename TFunction>
void RewriteEnvelopeValues(TEnvelope& envelope, TFunction function) {
  if (!envelope.HasPoints()) {
    return;
  }
  // The points are copied out, changed and put back as a whole, so positions and any other point
  // data carry over and only the value differs.
  TEnvelopePointList points;
  envelope.CopyPointsTo(points);
  for (TEnvelopePoint& point : points) {
    point.mValue = function(point.mValue);
  }
  envelope.DeleteAllPoints();
  envelope.AddPoints(points);
}

// The result is not clamped, so the factor has to suit the values the envelope holds.
void ScaleEnvelopePoints(TEnvelope& envelope, double factor) {
  RewriteEnvelopeValues(envelope, [factor](float value) { return float(value * factor); });
}

// A hexadecimal value of a volume or panning field; -1 for commands.
int HexFieldValue(TPatternLineVolPan field) {
  // Only digits and capital A to F count, and both characters must qualify. A command whose two
  // characters happen to be hexadecimal, such as "C1", is still read as a number (0xC1), so
  // callers also check the range they expect.
  auto isHex = [](char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); };
  if (field.IsEmpty() || !isHex(FirstChar(field.mValue)) || !isHex(SecondChar(field.mValue))) {
    return -1;
  }
  return ParseHexPair(field.mValue);
}

// Keeps the second character, which holds the field's argument: "91" with first character "C"
// becomes "C1".
TPatternLineVolPan WithFirstChar(TPatternLineVolPan field, char16_t first) {
  return TPatternLineVolPan(MakeCharPair(first, SecondChar(field.mValue)));
}

// The letter a field's old first character becomes, 0 when it stays.
char16_t ConvertedFirstChar(char16_t first, const char16_t (&from)[7], const char16_t (&to)[7]) {
  // The two arrays run in parallel and end at the first zero in the from array. Each character is
  // looked up once and never chained, which matters because a letter can be both a source and a
  // target: in panning "F" becomes "C" while an old "C" becomes "M".
  for (int i = 0; from[i]; ++i) {
    if (from[i] == first) {
      return to[i];
    }
  }
  return 0;
}

// The number of an old "0x" or "Fx" command, 0 when it stays.
TPatternLineCharPair ConvertedCommand(TPatternLineCharPair number, int engineVersion) {
  static const char16_t kZeroCommands[] = u"AUDMCGIOPSWBLQRV";
  const char16_t first = FirstChar(number);
  const int second = SecondCharValue(number);
  if (first == u'0') {
    // The second character is the index into the letters: "00" becomes "0A" and "0C" becomes "0L".
    // Values of 16 and up have no entry, so commands such as "0L" that already use a later letter
    // pass unchanged.
    return second < 16 ? MakeCharPair(u'0', kZeroCommands[second]) : 0;
  }
  if (first != u'F') {
    return 0;
  }
  static const struct {
    char16_t mOld;
    TPatternLineCharPair mNew;
  } kFCommands[] = {
      {u'0', kTempoCommand},
      {u'1', kLinesPerBeatCommand},
      {u'2', kTicksPerLineCommand},
      {u'3', MakeCharPair(u'0', u'J')},
      {u'4', MakeCharPair(u'Z', u'G')},
      {u'B', kBreakCommand},
      {u'C', MakeCharPair(u'0', u'L')},
      {u'D', kDelayCommand},
      {u'F', MakeCharPair(u'0', u'X')},
  };
  char16_t old = SecondChar(number);
  // Engines older than the new timing give "F2" the meaning of "F3", so there it becomes "0J" and
  // not the ticks-per-line command.
  if (old == u'2' && engineVersion < kEngineVersionNewTiming) {
    old = u'3';
  }
  for (const auto& command : kFCommands) {
    if (command.mOld == old) {
      return command.mNew;
    }
  }
  return 0;
}

// The track's visible count can exceed the columns a line stores, so the smaller of the two
// decides. The pointer refers into the line, so use it before the line is edited.
const TPatternLineNoteColumn* LastVisibleNoteColumn(const TPatternLine& line, int visible) {
  const int last = std::min(visible, line.NoteColumnCount()) - 1;
  return last >= 0 ? &line.NoteColumn(last) : nullptr;
}

// Puts "0L" with the amount into the first free effect column of the
// master's line; false when it has none.
bool MoveSetVolumeToMaster(TPatternTrack& master, int lineIndex, TPatternLineEffectValue amount) {
  constexpr int kMasterEffectColumns = 8;
  TPatternLine line(master.Line(lineIndex));
  for (int c = 0; c < kMasterEffectColumns; ++c) {
    // A column past the line's stored count is as free as an empty one, up to the limit of eight.
    const bool free = c >= line.EffectColumnCount() || line.EffectColumn(c).IsEmpty();
    if (free) {
      line.SetEffectNumber(c, TPatternLineEffectNumber(MakeCharPair(u'0', u'L')));
      line.SetEffectAmount(c, amount);
      master.SetLine(lineIndex, line, true);
      // A command placed beyond the visible columns widens the master track by one column.
      if (c >= master.NumberOfVisibleEffectColumns()) {
        master.SetNumberOfVisibleEffectColumns(master.NumberOfVisibleEffectColumns() + 1);
      }
      return true;
    }
  }
  return false;
}

}  // namespace

// Moves one device type to new parameter numbers in three places: meta device links in the chains,
// automation envelopes and pattern commands. It works on the old zero-based numbering, so it has
// to run before ShiftParameterIndices.
void TVelmoraSong::RemapDeviceParameters(const TString& deviceName,
                                         TParameterIndexMapping mapping) {
  for (int t = 0; t < TrackCount(); ++t) {
    if (TFilterDeviceContainer* pChain = ChainOfTrack(*this, t)) {
      RemapChainMetaLinkParameters(0, *pChain, deviceName, mapping);
    }
  }
  ForEachConvertedEnvelope(*this, [&](TPatternTrackEnvelope& envelope, TFilterDevice* device) {
    if (device && device->BaseDisplayName() == deviceName) {
      envelope.SetParameterIndex(mapping(envelope.ParameterIndex()));
    }
  });
  // Commands reach parameters 0 .. 14 only ("F" was a command of its own).
  constexpr int kLastRemappedDevice = 14;
  // Also serves as the mapping's answer for a parameter that commands can no longer address. Such
  // a command is cleared, while an envelope takes the mapped index as it is.
  constexpr int kFirstUnreachableParameter = 15;
  EditDeviceCommands(
      *this, kLastRemappedDevice,
      [&](TPatternLine& line, int c, int device, int parameter, const TFilterDevice* pDevice) {
        if (parameter >= kFirstUnreachableParameter || !pDevice ||
            pDevice->BaseDisplayName() != deviceName) {
          return false;
        }
        const int remapped = mapping(parameter);
        if (remapped == kFirstUnreachableParameter) {
          line.ClearEffectColumn(c);
        } else {
          line.SetEffectNumber(c,
                               TPatternLineEffectNumber(MakeDeviceEffectNumber(device, remapped)));
        }
        return true;
      });
}

// Adds one to parameter indices in instruments, track chains and envelopes. Pattern commands are
// left alone here and get the same shift in ConvertLegacyEffectCommands. Running this twice would
// shift twice, as nothing marks an index as already moved.
void TVelmoraSong::ShiftParameterIndices() {
  for (int i = 0; i < InstrumentCount(); ++i) {
    UpgradeNodeHook(kShiftInstrumentParameterIndices)(Instrument(i));
  }
  for (int t = 0; t < TrackCount(); ++t) {
    if (TFilterDeviceContainer* pChain = ChainOfTrack(*this, t)) {
      ShiftChainParameterIndices(*pChain);
    }
  }
  ForEachConvertedEnvelope(*this, [](TPatternTrackEnvelope& envelope, TFilterDevice*) {
    envelope.SetParameterIndex(envelope.ParameterIndex() + 1);
  });
}

void TVelmoraSong::RunCompatibilityFixups() {
  // The master track comes directly after the sequencer tracks, so their count is its index.
  const int masterIndex = SequencerTrackCount();
  auto instrumentPasses = [this](TUpgradeNodeCallbackId pass) {
    for (int i = 0; i < InstrumentCount(); ++i) {
      UpgradeNodeHook(pass)(Instrument(i));
    }
  };

  // 1: the volume column ran to 0x40.
  ForEachConvertedTrack(*this, [&](TPatternTrack& track, int t, int) {
    if (Tracks().At(t)->Type() != TSequencerTrack::kSequencer) {
      return;
    }
    EditConvertedLines(track, [&](TPatternLine& line, int) {
      bool changed = false;
      for (int c = 0; c < line.NoteColumnCount(); ++c) {
        const TPatternLineNoteColumn& column = line.NoteColumn(c);
        const int instrument = column.mInstrument.mValue;
        // Columns that play an instrument with external MIDI keep their volume. The index is
        // checked against the instrument count first, since a pattern can name an instrument the
        // song does not have.
        if (!column.mInstrument.IsEmpty() && instrument < InstrumentCount() &&
            Instrument(instrument)->PlaysExternalMidi()) {
          continue;
        }
        const int volume = HexFieldValue(column.mVolume);
        if (volume >= 0 && volume <= 0x80) {
          // Doubles the old range: 0x20 becomes 0x40 and 0x40 becomes 0x80, while 0x41 to 0x80 are
          // capped at 0x80. Anything above 0x80 is left alone, which also spares commands that
          // read as hexadecimal.
          line.SetVolume(c, TPatternLineVolPan(SetHexPair(volume <= 0x40 ? volume * 2 : 0x80)));
          changed = true;
        }
      }
      return changed;
    });
  });

  // 2: volume levels lost 3 dB of headroom.
  const double minus3dB = 1.0 / std::exp(3.0 * std::log(10.0) * 0.05);
  EditEffectColumns(*this, [](TPatternLine& line, int c, int) {
    if (line.EffectColumn(c).mNumber.mValue != MakeCharPair(u'0', u'C')) {
      return false;
    }
    const int amount = line.EffectColumn(c).mValue.mValue;
    // Full scale 255 becomes 192 and 128 becomes 96, rounded down. The command is still matched by
    // its old number "0C", so this has to come before pass 16 turns it into "0L".
    line.SetEffectAmount(c, TPatternLineEffectValue(uint8_t(amount * 192 / 255)));
    return true;
  });
  ForEachConvertedEnvelope(*this, [&](TPatternTrackEnvelope& envelope, TFilterDevice*) {
    // Device 0 is the track's mixer, and index 1 is the numbering before pass 9, which moves it to
    // 2.
    if (envelope.DeviceIndex() == 0 && envelope.ParameterIndex() == 1) {
      ScaleEnvelopePoints(envelope.Envelope(), minus3dB);
    }
  });
  if (TFilterDevice* pMixer = CommandDevice(*this, masterIndex, 0)) {
    if (TFilterDeviceParameter* pPost = pMixer->ParameterByName(TString(u"Post Volume"))) {
      const float plus3dB = float(std::pow(10.0, 3.0 / 20.0));
      // The master's post volume is only capped, at about 1.41, and lower settings stay.
      if (pPost->Value() > plus3dB) {
        pPost->SetValue(plus3dB);
      }
    }
  }

  // 3: LFO amounts ran in quarters.
  constexpr int kLfoAmount = 5;
  EditDeviceCommands(
      *this, kLastCommandDevice,
      [&](TPatternLine& line, int c, int, int parameter, const TFilterDevice* device) {
        const TPatternLineEffectColumn& column = line.EffectColumn(c);
        // "F" commands are excluded because at this point they have meanings of their own and do
        // not address device 15.
        if (FirstChar(column.mNumber.mValue) == u'F' || parameter != kLfoAmount ||
            !IsNamed(device, u"*LFO")) {
          return false;
        }
        // Rounds the amount to one of four steps, 0 to 3, then writes that many quarters: 255
        // gives step 3 and becomes 191, and 128 gives step 2 and becomes 127. Full scale ends at
        // three quarters, in line with the 0.75 applied to envelopes below.
        const int steps = int(column.mValue.mValue / 255.0 * 3.0 + 0.5);
        line.SetEffectAmount(c, TPatternLineEffectValue(uint8_t(int(steps * 0.25 * 255.0))));
        return true;
      });
  ForEachConvertedEnvelope(*this, [&](TPatternTrackEnvelope& envelope, TFilterDevice* device) {
    if (envelope.ParameterIndex() == kLfoAmount && IsNamed(device, u"*LFO")) {
      ScaleEnvelopePoints(envelope.Envelope(), 0.75);
    }
  });

  // 4: "F2" became "F3".
  EditEffectColumns(*this, [](TPatternLine& line, int c, int) {
    if (line.EffectColumn(c).mNumber.mValue != MakeCharPair(u'F', u'2')) {
      return false;
    }
    // Has to precede pass 16, which then turns "F3" into "0J".
    line.SetEffectNumber(c, TPatternLineEffectNumber(MakeCharPair(u'F', u'3')));
    return true;
  });

  // 5: a cut in the last note column's panning.
  ForEachConvertedTrack(*this, [&](TPatternTrack& track, int, int) {
    const int last = track.NumberOfVisibleNoteColumns() - 1;
    EditConvertedLines(track, [&](TPatternLine& line, int) {
      if (last < 0 || last >= line.NoteColumnCount()) {
        return false;
      }
      const TPatternLineNoteColumn& column = line.NoteColumn(last);
      const int panning = HexFieldValue(column.mPanning);
      // Needs an instrument in the same column and a panning of 0x90 to 0x92, so "91" becomes
      // "C1". Pass 16 looks for this "C" when it decides whether to leave the first effect column
      // alone.
      if (column.mInstrument.IsEmpty() || panning < 0x90 || panning > 0x92) {
        return false;
      }
      line.SetPanning(last, WithFirstChar(column.mPanning, u'C'));
      return true;
    });
  });

  // 6 to 8: devices whose parameters were renumbered.
  using TRemapListOfSong = const TMetaDeviceRemap* (*)(int& count);
  for (TRemapListOfSong list :
       {&ModulatorParameterRemaps, &EffectParameterRemaps, &SendParameterRemaps}) {
    int count = 0;
    const TMetaDeviceRemap* pRemaps = list(count);
    for (int i = 0; i < count; ++i) {
      // The mappings use the old numbers, so all three lists are applied before pass 9 shifts
      // every index.
      RemapDeviceParameters(TString(pRemaps[i].mDeviceName), pRemaps[i].mMapping);
    }
  }

  // 9: every parameter moved up by one; meta devices' parameter commands
  // and envelopes follow once the song is complete.
  ShiftParameterIndices();
  // Queued because it compares a device's live parameters with its meta links, which calls for
  // complete chains.
  AddPostLoadStep([](TVelmoraSong& song) { song.ShiftMetaLinkParameterValues(); });

  // 10: commands and stepped envelopes in the parameters' own values.
  AddPostLoadStep([](TVelmoraSong& song) { song.ConvertLegacyParameterAmounts(); });

  // 11: keyzones of the per-note sample tables.
  instrumentPasses(kUpgradeLegacySplitMap);

  // 12: envelopes take their parameter's polarity.
  AddPostLoadStep([](TVelmoraSong& song) {
    ForEachConvertedTrack(song, [&](TPatternTrack& track, int, int) {
      const TPatternTrackAutomation& automation = track.Automation();
      for (int e = 0; e < automation.EnvelopeCount(); ++e) {
        TPatternTrackEnvelope& envelope = *automation.Envelope(e);
        // An envelope that resolves to no parameter keeps its polarity.
        if (const TFilterDeviceParameter* pParameter = envelope.ResolvedParameter(&song)) {
          envelope.Envelope().PolarityObservable().SetEnumValue(
              pParameter->Bipolar() ? TEnvelope::kBipolar : TEnvelope::kUnipolar);
        }
      }
    });
  });

  // 13: colours, widths and names.
  if (TTrackColorProvider provider = TrackColorProvider()) {
    for (int t = 0; t < TrackCount(); ++t) {
      Tracks().At(t)->SetColor(provider());
    }
  }
  TPatternSequence& sequence = *PatternSequence();
  constexpr int kMatrixMargin = 8;
  constexpr int kNameWidthGrowth = 11;
  // Recomputed from the slot width and the track count: 10 tracks with slots of 20 give 208.
  sequence.PatternMatrixWidthObservable() =
      sequence.PatternSlotWidthObservable().Value() * TrackCount() + kMatrixMargin;
  // A width of 0 stays 0 instead of growing into a narrow visible column.
  if (sequence.PatternNameWidthObservable().Value() > 0) {
    sequence.PatternNameWidthObservable() =
        sequence.PatternNameWidthObservable().Value() + kNameWidthGrowth;
  }
  RenumberDefaultTrackNames();

  // 14: the generator tab that shows what plays.
  instrumentPasses(kUpgradeActiveGeneratorTab);

  // 15: the headroom of older songs.
  GlobalSongData()->GlobalTrackHeadroom() = 0.5f;

  // 16: numeric effect commands became letters.
  ConvertLegacyEffectCommands();

  // 17: numbered macros.
  instrumentPasses(kNameInstrumentMacros);

  // 18: the columns that hold data are shown.
  for (int t = 0; t < TrackCount(); ++t) {
    if (Tracks().At(t)->Type() != TSequencerTrack::kSequencer) {
      continue;
    }
    TUsedNoteColumnFields used;
    TPatternTrack* pFirst = nullptr;
    // Findings add up over the patterns, and the scan stops early once every field has turned up.
    for (int p = 0; p < PatternPool()->PatternCount() && !used.All(); ++p) {
      if (TPatternTrack* pTrack = PatternPool()->PatternTrack(p, t)) {
        pFirst = pFirst ? pFirst : pTrack;
        FindUsedNoteColumnFields(*pTrack, used);
      }
    }
    if (pFirst) {
      // The result for all patterns is applied through the first pattern track found, and a track
      // without any is skipped.
      ShowUsedNoteColumnFields(*pFirst, used);
    }
  }
  instrumentPasses(kShowUsedPhraseColumns);

  // While loading, the queued steps stay queued for the end of the load; otherwise they have to
  // run here, before the automation marks are refreshed.
  if (!IsLoading()) {
    RunPostLoadSteps();
  }
  // The renumbered envelopes and commands take their parameters' usage
  // marks with them.
  PatternPool()->UpdateAllAutomationMarks();
}

// Converts the effect, volume and panning commands of every line from the old scheme to letters
// and moves device commands to the shifted parameter numbers. It must run once only: a second run
// would shift device commands again and turn a panning "C" that came from "F" into "M".
void TVelmoraSong::ConvertLegacyEffectCommands() {
  const int masterIndex = SequencerTrackCount();
  const int engineVersion = GlobalSongData()->PlaybackEngineVersion().Value();
  static const char16_t kVolumeFrom[7] = u"9ADEF";
  static const char16_t kVolumeTo[7] = u"IOQRC";
  static const char16_t kPanningFrom[7] = u"9ACDEF";
  static const char16_t kPanningTo[7] = u"JKMQRC";
  ForEachConvertedTrack(*this, [&](TPatternTrack& track, int t, int p) {
    const bool master = t == masterIndex;
    TPatternTrack* pMaster = PatternPool()->PatternTrack(p, masterIndex);
    const int visibleNoteColumns = track.NumberOfVisibleNoteColumns();
    EditConvertedLines(track, [&](TPatternLine& line, int lineIndex) {
      bool changed = false;
      const TPatternLineNoteColumn* pLast = LastVisibleNoteColumn(line, visibleNoteColumns);
      // Taken before the columns are edited, because the loop further down rewrites the panning
      // letters this test depends on. When it holds, the line's first effect column stays as it
      // is.
      const bool cutInPanning = pLast && !pLast->mInstrument.IsEmpty() &&
                                !pLast->mPanning.IsEmpty() &&
                                FirstChar(pLast->mPanning.mValue) == u'C';
      for (int c = 0; c < line.EffectColumnCount(); ++c) {
        // A copy, since the number and amount are still read after the line's column has been
        // overwritten.
        const TPatternLineEffectColumn column = line.EffectColumn(c);
        if (column.IsEmpty() || (c == 0 && cutInPanning)) {
          continue;
        }
        const TPatternLineCharPair number = column.mNumber.mValue;
        const char16_t first = FirstChar(number);
        if (first == u'0' || first == u'F') {
          const TPatternLineCharPair converted = ConvertedCommand(number, engineVersion);
          if (!converted) {
            continue;
          }
          changed = true;
          // On the master track, a "0x" command that has a conversion is removed instead of
          // converted. A "0L" moved here from another track survives, because it has no entry in
          // the conversion table.
          if (first == u'0' && master) {
            line.ClearEffectColumn(c);
            continue;
          }
          line.SetEffectNumber(c, TPatternLineEffectNumber(converted));
          const bool setVolume = first == u'F' && SecondChar(number) == u'C';
          // Old "FC" set the master volume from whichever track held it. It first becomes "0L" in
          // place and is cleared only if the master line took it, so with no free column it stays
          // on its own track. The master is left out because the outer edit would write its own
          // copy of that line over the moved command.
          if (setVolume && !master && pMaster &&
              MoveSetVolumeToMaster(*pMaster, lineIndex, column.mValue)) {
            line.ClearEffectColumn(c);
          }
        } else {
          // The command side of the shift in pass 9: "13" becomes "14" and "1E" becomes "1F". Old
          // parameter "F" wraps to 0, so "1F" becomes "10".
          const int parameter = SecondChar(number) == u'F' ? 0 : SecondCharValue(number) + 1;
          line.SetEffectNumber(c, TPatternLineEffectNumber(MakeCharPair(
                                      first, char16_t(SetBase36Pair(parameter) & 0xFF))));
          changed = true;
        }
      }
      for (int c = 0; c < line.NoteColumnCount(); ++c) {
        const TPatternLineNoteColumn column = line.NoteColumn(c);
        if (column.IsEmpty()) {
          continue;
        }
        if (!column.mVolume.IsEmpty()) {
          // Reads the field as it was stored, so each is translated once: a volume of "A4" becomes
          // "O4".
          if (const char16_t to =
                  ConvertedFirstChar(FirstChar(column.mVolume.mValue), kVolumeFrom, kVolumeTo)) {
            line.SetVolume(c, WithFirstChar(column.mVolume, to));
            changed = true;
          }
        }
        if (!column.mPanning.IsEmpty()) {
          if (const char16_t to =
                  ConvertedFirstChar(FirstChar(column.mPanning.mValue), kPanningFrom, kPanningTo)) {
            line.SetPanning(c, WithFirstChar(column.mPanning, to));
            changed = true;
          }
        }
      }
      return changed;
    });
  });
}

// Raises by one the values written to meta device link parameters that select a parameter by
// index, since those indices moved up in pass 9. It expects commands and envelopes to be in the
// new numbering already, as it looks parameters up through them.
void TVelmoraSong::ShiftMetaLinkParameterValues() {
  auto isLinkParameter = [](const TFilterDevice* device, const TFilterDeviceParameter* parameter) {
    const auto* pMeta = dynamic_cast<const TMetaDevice*>(device);
    // A device that is not a meta device gives a null cast, and the loop then ends at once.
    // Parameters are compared by address, so only the link's own index parameter matches and not
    // one with an equal value.
    for (int l = 0; pMeta && parameter && l < pMeta->LinkCount(); ++l) {
      if (&pMeta->Link(l).ParameterParameter() == parameter) {
        return true;
      }
    }
    return false;
  };
  EditDeviceCommands(
      *this, kLastCommandDevice,
      [&](TPatternLine& line, int c, int, int parameter, const TFilterDevice* device) {
        if (!device || !isLinkParameter(device, device->ParameterByCommandIndex(parameter))) {
          return false;
        }
        const int amount = line.EffectColumn(c).mValue.mValue;
        // Amount 4 becomes 5, and 255 stays 255 instead of wrapping to 0.
        line.SetEffectAmount(c, TPatternLineEffectValue(uint8_t(std::min(amount + 1, 255))));
        return true;
      });
  ForEachConvertedEnvelope(*this, [&](TPatternTrackEnvelope& envelope, TFilterDevice* device) {
    // The index comes from stored data, so it is checked against the device's parameter count
    // before the lookup.
    if (!device || envelope.ParameterIndex() < 0 ||
        envelope.ParameterIndex() >= device->ParameterCount() ||
        !isLinkParameter(device, device->Parameter(envelope.ParameterIndex()))) {
      return;
    }
    RewriteEnvelopeValues(envelope.Envelope(), [](float value) {
      // The same step on the 0 to 1 scale of envelopes: 4/255 becomes 5/255, with the top held at
      // 1.
      return std::min(value * 255.0f + 1.0f, 255.0f) / 255.0f;
    });
  });
}

// Replaces amounts spread over 0 to 255 with the parameter's own steps in device commands, and
// snaps envelopes to the parameter's value step. It resolves live parameters by their new numbers,
// so passes 9 and 16 have to be done first.
void TVelmoraSong::ConvertLegacyParameterAmounts() {
  auto isFilterType = [](const TFilterDevice* device, const TFilterDeviceParameter* parameter) {
    return (IsNamed(device, u"Filter") || IsNamed(device, u"Filter 2")) &&
           parameter->Name() == TString(u"Type");
  };
  EditDeviceCommands(
      *this, kLastCommandDevice,
      [&](TPatternLine& line, int c, int, int index, const TFilterDevice* device) {
        const TFilterDeviceParameter* pParameter =
            device ? device->ParameterByCommandIndex(index) : nullptr;
        // The null test must come first, as the filter type check reads the parameter's name.
        if (!pParameter || isFilterType(device, pParameter)) {
          return false;
        }
        const TRange<float>& range = pParameter->Range();
        // Spreads the amount over the parameter's range. With a range of 1 to 5, 255 gives 5.0 and
        // 128 gives about 3.0.
        const double w =
            line.EffectColumn(c).mValue.mValue / 255.0 * (range.mMax - range.mMin) + range.mMin;
        int amount = -1;
        if (pParameter->ValueKind() == 1) {
          // Two-state parameters switch at the middle: with a range of 0 to 1, 127 gives 0 and 128
          // gives 1.
          amount = w > 0.5 ? 1 : 0;
        } else if (pParameter->ValueKind() == 2) {
          // Stored as the distance from the range's minimum, so a value of 5 in a range of 1 to 5
          // is written as 4.
          amount = int(std::lround(w - range.mMin));
        }
        // Other value kinds leave the amount at -1, and their commands keep the full 0 to 255
        // scale.
        if (amount < 0) {
          return false;
        }
        line.SetEffectAmount(c, TPatternLineEffectValue(uint8_t(std::clamp(amount, 0, 255))));
        return true;
      });
  ForEachConvertedEnvelope(*this, [&](TPatternTrackEnvelope& envelope, TFilterDevice* device) {
    const TFilterDeviceParameter* pParameter = envelope.ResolvedParameter(this);
    const float q = pParameter ? pParameter->RelativeValueStep() : 0.0f;
    // Covers both an unresolved parameter and one without steps; past this point the parameter is
    // not null.
    if (q == 0.0f) {
      return;
    }
    TEnvelope& points = envelope.Envelope();
    if (isFilterType(device, pParameter)) {
      // A factor of 12.75 turns a stored n/255 into n times 0.05, so 4/255 becomes 0.2. It has to
      // happen before rounding, which would otherwise merge the small values.
      ScaleEnvelopePoints(points, 255.0 * 0.05);
    }
    auto quantized = [q](double v) { return float(std::round(v / q) * q); };
    // Envelopes in another play mode are sampled at each position, and a point is kept only where
    // the rounded value changes. With a step of 0.25, samples of 0.1, 0.2 and 0.3 round to 0, 0.25
    // and 0.25, which leaves points at positions 0 and 1.
    if (points.PlayMode() != 0) {
      TEnvelopePointList noted;
      for (int position = 0; position < points.Length(); ++position) {
        const float value = quantized(points.ValueAt(position));
        if (noted.Count() == 0 || noted.Last().mValue != value) {
          noted.Append(TEnvelopePoint{position, value});
        }
      }
      // Sampling is finished by now, as it depends on the old points and the old play mode, both
      // of which are replaced here.
      points.DeleteAllPoints();
      points.SetValueQuantum(q);
      points.PlayModeObservable().SetValue(0);
      points.AddPoints(noted);
    } else {
      RewriteEnvelopeValues(points, quantized);
      points.SetValueQuantum(q);
    }
  });
}

}  // namespace velmora
