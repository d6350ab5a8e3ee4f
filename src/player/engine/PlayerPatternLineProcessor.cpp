/*
 * Turns the shown columns of one pattern line into calls on the fx processors that belong to the
 * note columns. NoteColumnPass draws which columns play, then sends note-offs, note-ons, levels
 * and MIDI commands; EffectColumnPass applies the commands B, E and M once for the line; TickPass
 * runs the other letter commands tick by tick. The passes share mMaybeSkipped, which
 * NoteColumnPass fills and the triggers in TickPass read, so TickPass depends on the note pass
 * having run for the same line. TickPass also keeps the last nonzero amounts and digits per
 * column, which later zero amounts fall back on.
 */
#include "player/engine/PlayerPatternLineProcessor.h"

#include <algorithm>

#include "audio_io/SampleConversion.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerTrack.h"

namespace velmora {

namespace {

constexpr TPatternLineCharPair kEmptyVolPan = TPatternLineVolPan::kEmpty;
// The highest hex value that still counts as a level, inclusive; anything above it in a volume or
// panning field is read as a command letter with a digit.
constexpr int32_t kLevelMax = 0x80;
// Stands for "no cut": the retrigger tests compare the tick with it, so it has to stay above the
// ticks a line can reach.
constexpr int32_t kNoCutTick = 255;

constexpr TPatternLineCharPair NoteCommand(char16_t letter) { return MakeCharPair(u'0', letter); }

// A volume or panning field that holds a level.
bool IsLevel(TPatternLineCharPair field) {
  // The empty test comes first so that an empty field is never parsed. "40" is 64 and a level,
  // "80" is 128 and still one, "C5" is 197 and therefore the command C with digit 5.
  return field != kEmptyVolPan && ParseHexPair(field) <= kLevelMax;
}

// The command letter of a volume or panning field; 0 for levels and empty.
char16_t FieldLetter(TPatternLineCharPair field) {
  return field == kEmptyVolPan || IsLevel(field) ? 0 : FirstChar(field);
}

// The letter of a "0" + letter command; 0 for anything else.
char16_t CommandLetter(TPatternLineCharPair number) {
  // The second character comes back whatever it is, so a "00" pair yields the character '0', which
  // is not the 0 that means "no command". Callers testing only for a nonzero letter must allow for
  // that.
  return FirstChar(number) == u'0' ? SecondChar(number) : 0;
}

// Letter 0 matches nothing, so results of FieldLetter and CommandLetter can be passed in
// unchecked.
bool IsOneOfLetters(char16_t letter, const char* letters) {
  for (; letter && *letters; ++letters) {
    if (letter == char16_t(*letters)) {
      return true;
    }
  }
  return false;
}

// The letters whose amount 0 means "as before".
bool IsRememberedLetter(char16_t letter) { return IsOneOfLetters(letter, "DGIOU"); }

// A retrigger's volume after `tick` ticks at the step of the amount.
float RetriggerVolume(float volume, int32_t amount, int32_t tick) {
  // The high digit picks the change and the low digit the step in ticks. The volume is worked out
  // anew from the note's volume on each call, so nothing has to be kept between ticks.
  const int32_t change = amount >> 4;
  const int32_t step = amount & 0x0F;
  // Starting at one step leaves tick 0 unchanged, and a step of 0 never enters the loop, which
  // could not end otherwise. Amount 0x74 from volume 1.0 halves at ticks 4 and 8, giving 0.25 at
  // tick 8. Changes 0 and 8 fall to the default and keep the volume.
  for (int32_t i = step; step > 0 && i <= tick; i += step) {
    switch (change) {
      case 1: volume -= 1.0f / 32.0f; break;
      case 2: volume -= 1.0f / 16.0f; break;
      case 3: volume -= 1.0f / 8.0f; break;
      case 4: volume -= 1.0f / 4.0f; break;
      case 5: volume -= 1.0f / 2.0f; break;
      case 6: volume *= 2.0f / 3.0f; break;
      case 7: volume *= 0.5f; break;
      case 9: volume += 1.0f / 32.0f; break;
      case 10: volume += 1.0f / 16.0f; break;
      case 11: volume += 1.0f / 8.0f; break;
      case 12: volume += 1.0f / 4.0f; break;
      case 13: volume += 1.0f / 2.0f; break;
      case 14: volume *= 1.5f; break;
      case 15: volume *= 2.0f; break;
      default: break;
    }
  }
  // Only the final value is clamped. Amount 0x51 at tick 4 runs from 1.0 down to -1.0 inside the
  // loop and returns 0; rising changes stop at four times full level.
  return std::clamp(volume, 0.0f, 4.0f);
}

// The clamp keeps the loops over the result inside the line's and this class's arrays of note
// columns, whatever number the container reports.
int32_t ShownNoteColumns(const TPlayerPatternLineContainer& container) {
  return std::clamp(container.VisibleNoteColumns(), 0, TPlayerPatternLine::kNoteColumns);
}

// Limited to the eight slots that hold columns, not to the twelve the line stores.
int32_t ShownEffectColumns(const TPlayerPatternLineContainer& container) {
  return std::clamp(container.VisibleEffectColumns(), 0, TPlayerPatternLine::kEffectColumns);
}

}  // namespace

// A note column as its container shows it: hidden sub-columns read empty.
struct TPlayerPatternLineProcessor::TColumnView {
  // Copies the values, so TickPass can fill in remembered digits on its view without touching the
  // stored line, which other readers share.
  TColumnView(const TPlayerPatternLineContainer& container, const TPlayerPatternLine& line,
              int32_t column)
      : mIndex(column) {
    const TPatternLineNoteColumn& stored = line.NoteColumn(column);
    mNote = stored.mNote.mValue;
    mInstrument = stored.mInstrument.mValue;
    mVolume = container.VolumeColumnVisible() ? stored.mVolume.mValue : kEmptyVolPan;
    mPanning = container.PanningColumnVisible() ? stored.mPanning.mValue : kEmptyVolPan;
    mDelay = container.DelayColumnVisible() ? stored.mDelay.mValue : 0;
    if (container.SampleEffectColumnVisible()) {
      mEffect = stored.mEffectNumber.mValue;
      mEffectAmount = stored.mEffectValue.mValue;
    }
  }
  // Judges the column after hiding: one whose only content sits in a hidden sub-column counts as
  // empty and neither plays nor takes part in the choices.
  bool IsEmpty() const {
    return mNote == kPatternLineNoteEmpty && mInstrument == kPatternLineValueEmpty &&
           mVolume == kEmptyVolPan && mPanning == kEmptyVolPan && mDelay == 0 &&
           mEffect == kEmptyCommand && mEffectAmount == 0;
  }
  bool IsNote() const { return mNote < kPatternLineNoteOff; }
  bool IsNoteOff() const { return mNote == kPatternLineNoteOff; }
  bool IsNoteEmpty() const { return mNote == kPatternLineNoteEmpty; }
  // True for whatever is not a note, thus for note-offs and empty notes; the slide calls receive
  // it as their spread argument.
  bool Spread() const { return mNote >= kPatternLineNoteOff; }

  int32_t mIndex;
  int32_t mNote;
  int32_t mInstrument;
  TPatternLineCharPair mVolume;
  TPatternLineCharPair mPanning;
  int32_t mDelay;
  TPatternLineCharPair mEffect = kEmptyCommand;
  int32_t mEffectAmount = 0;
};

// What every note-on of a column carries.
struct TPlayerPatternLineProcessor::TNoteArguments {
  float mVolume = 1.0f;
  float mPanning = 0.5f;
  bool mGlide = false;
  bool mReverse = false;
  // Stays -1 when no S command applies, which keeps it apart from offset 0, a real position.
  int32_t mOffset = -1;
  int32_t mNoteDelayTicks = 0;
  // A cut tick of 0 keeps the note from starting at all on the line.
  int32_t mCutTick = kNoCutTick;
};

// The volume comes in separately from the arguments so that a retrigger can pass its stepped
// volume while the rest of the note stays the same. The parsed volume and panning fields go along
// as raw numbers beside the scaled values.
void TPlayerPatternLineProcessor::StartNote(TPlayerPatternLineFxProcessor& fx,
                                            const TColumnView& column,
                                            const TNoteArguments& arguments, float volume,
                                            bool tickTrigger) {
  fx.NoteOn(column.mNote, column.mInstrument, volume, ParseHexPair(column.mVolume),
            arguments.mPanning, ParseHexPair(column.mPanning), arguments.mOffset, arguments.mGlide,
            arguments.mReverse, column.mDelay, tickTrigger);
}

// Plays at the tick a Q command names. Callers must rule out empty notes first, because whatever
// is not a note is sent as a note-off. The arguments are gathered afresh here, at the tick of the
// trigger.
void TPlayerPatternLineProcessor::DelayedTrigger(const TPlayerPatternLineContainer& container,
                                                 int32_t lineIndex, const TColumnView& column,
                                                 TPlayerPatternLineFxProcessor& fx) const {
  if (column.IsNote()) {
    const TNoteArguments arguments = NoteArguments(container, lineIndex, column, fx);
    StartNote(fx, column, arguments, arguments.mVolume, false);
  } else {
    fx.NoteOff(column.mDelay);
  }
}

TPlayerPatternLineProcessor::TPlayerPatternLineProcessor(TPlayerSong* song)
    : mLineRandom(SharedRandomDraw()), mpLineSong(song) {}

// A processor without a song reports version 0, so the version checks in the passes need no null
// test of their own.
int32_t TPlayerPatternLineProcessor::PlaybackEngineVersion() const {
  return mpLineSong ? mpLineSong->GlobalSongData().mPlaybackEngineVersion.Value() : 0;
}

bool TPlayerPatternLineProcessor::HasEffectCommands(const TPlayerPatternLineContainer& container,
                                                    int32_t lineIndex) const {
  const TPlayerPatternLine& line = LineAt(container, lineIndex);
  for (int32_t e = 0; e < ShownEffectColumns(container); ++e) {
    if (!line.EffectColumn(e).IsEmpty()) {
      return true;
    }
  }
  return false;
}

// Searches without stopping, so the rightmost shown match wins. When nothing matches, the amount
// is left as it was and only the return value tells the caller.
bool TPlayerPatternLineProcessor::FindEffectCommand(const TPlayerPatternLineContainer& container,
                                                    int32_t lineIndex, TPatternLineCharPair command,
                                                    int32_t& amount) const {
  const TPlayerPatternLine& line = LineAt(container, lineIndex);
  bool found = false;
  for (int32_t e = 0; e < ShownEffectColumns(container); ++e) {
    const TPatternLineEffectColumn& column = line.EffectColumn(e);
    if (column.mNumber.mValue == command) {
      amount = column.mValue.mValue;
      found = true;
    }
  }
  return found;
}

bool TPlayerPatternLineProcessor::FindCommand(const TPlayerPatternLineContainer& container,
                                              int32_t lineIndex, int32_t noteColumn,
                                              TPatternLineCharPair command, int32_t& amount) const {
  // An effect column outranks the note column's own sample effect: with 0S40 in an effect column
  // and 0S10 in the note column, the amount is 0x40.
  if (FindEffectCommand(container, lineIndex, command, amount)) {
    return true;
  }
  if (!container.SampleEffectColumnVisible()) {
    return false;
  }
  const TPatternLineNoteColumn& column = LineAt(container, lineIndex).NoteColumn(noteColumn);
  if (column.mEffectNumber.mValue != command) {
    return false;
  }
  amount = column.mEffectValue.mValue;
  return true;
}

// Yields this processor with its own container, so effect columns act on its own note columns; an
// implementation that adds more pairs widens the reach of ForEachAffectedColumn.
void TPlayerPatternLineProcessor::CollectAffected(const TPlayerPatternLineContainer& container,
                                                  TPlayerAffectedPairs& pairs) {
  pairs.Add(this, &container);
}

// Gathers what a note-on needs from the effect columns, the sample effect and the two fields. For
// glide any source is enough; for direction and delay a found command beats the panning field,
// which beats the volume field. The sweeps, delayed notes and retriggers all come through here, so
// a change affects each of them.
TPlayerPatternLineProcessor::TNoteArguments TPlayerPatternLineProcessor::NoteArguments(
    const TPlayerPatternLineContainer& container, int32_t lineIndex, const TColumnView& column,
    TPlayerPatternLineFxProcessor& fx) const {
  TNoteArguments arguments;
  const auto find = [&](char16_t letter, int32_t& amount) {
    return FindCommand(container, lineIndex, column.mIndex, NoteCommand(letter), amount);
  };
  const char16_t volumeLetter = FieldLetter(column.mVolume);
  const char16_t panningLetter = FieldLetter(column.mPanning);
  int32_t amount = 0;
  if (IsLevel(column.mVolume)) {
    // Levels are scaled by 127, so both "7F" and "80" give 1.0, the latter through the limit. A
    // level hides an M command, whose amount is scaled by 255 instead: 0M80 gives about 0.5.
    arguments.mVolume = std::min(float(ParseHexPair(column.mVolume)) / 127.0f, 1.0f);
  } else if (find(u'M', amount)) {
    arguments.mVolume = float(amount) / 255.0f;
  }
  if (IsLevel(column.mPanning)) {
    // Panning divides by 128, so "40" is the centre, 0.5, and "80" the far end, 1.0.
    arguments.mPanning = float(ParseHexPair(column.mPanning)) / 128.0f;
  }
  arguments.mGlide = find(u'G', amount) || panningLetter == u'G' || volumeLetter == u'G';
  if (find(u'B', amount)) {
    // Amount 0 means backwards and any other amount forwards; the fields follow the same rule with
    // their digit.
    arguments.mReverse = amount == 0;
  } else if (panningLetter == u'B') {
    arguments.mReverse = SecondChar(column.mPanning) == u'0';
  } else if (volumeLetter == u'B') {
    arguments.mReverse = SecondChar(column.mVolume) == u'0';
  }
  if (find(u'S', amount)) {
    arguments.mOffset = amount;
    // The sample is looked up by what the fx processor played last, not by the note and instrument
    // in this column.
    const TPlayerSongInstrument* instrument =
        mpLineSong ? mpLineSong->Instrument(fx.LastInstrument()) : nullptr;
    const bool sliced =
        instrument && instrument->MapsToSlicedSample(fx.LastNote(), fx.LastVelocity());
    if (arguments.mReverse && !sliced) {
      // A reversed note counts its offset from the other end: 0S40 becomes 255 - 64 = 191. Where
      // the instrument maps to a sliced sample the amount stays as written.
      arguments.mOffset = 255 - amount;
    }
  }
  if (find(u'Q', amount)) {
    arguments.mNoteDelayTicks = amount;
  } else if (panningLetter == u'Q') {
    arguments.mNoteDelayTicks = SecondCharValue(column.mPanning);
  } else if (volumeLetter == u'Q') {
    arguments.mNoteDelayTicks = SecondCharValue(column.mVolume);
  }
  // The cut comes from the fields alone. The command C of an effect column is the volume slicer in
  // EffectLetter and leaves the cut tick at its default.
  if (panningLetter == u'C') {
    arguments.mCutTick = SecondCharValue(column.mPanning);
  } else if (volumeLetter == u'C') {
    arguments.mCutTick = SecondCharValue(column.mVolume);
  }
  return arguments;
}

// Settles once per line which columns a Y command silences. A line command of amount 0 lets one
// column play, chosen by weight; any other line amount lets all shown columns play or skip
// together; without a line command each column draws for itself.
void TPlayerPatternLineProcessor::DecideMaybeColumns(const TPlayerPatternLineContainer& container,
                                                     int32_t lineIndex) {
  mLineRandom = SharedRandomDraw();
  // The processor's own columns only, whatever its groups hold.
  int32_t lineAmount = 0;
  // The qualified call bypasses any override of the lookup, which could bring in commands from
  // elsewhere.
  const bool lineMaybe = TPlayerPatternLineProcessor::FindEffectCommand(
      container, lineIndex, NoteCommand(u'Y'), lineAmount);
  const TPlayerPatternLine& line = LineAt(container, lineIndex);
  const int32_t columns = ShownNoteColumns(container);
  // The weight of a column in a choice of one, or its own probability
  // digit.
  const auto fieldDigit = [](const TColumnView& view, bool& found) {
    found = true;
    if (FieldLetter(view.mPanning) == u'Y') {
      return ParseHexPair(view.mPanning) & 0x0F;
    }
    if (FieldLetter(view.mVolume) == u'Y') {
      return ParseHexPair(view.mVolume) & 0x0F;
    }
    found = false;
    return 0;
  };
  // The decisions stay in place for the ticks that follow, so those of the previous line must be
  // cleared first.
  std::fill(std::begin(mMaybeSkipped), std::end(mMaybeSkipped), false);
  if (lineMaybe && lineAmount == 0) {
    // All columns start as skipped and the winner is freed below. If no column carries a weight,
    // the sum is 0 and none plays.
    std::fill(std::begin(mMaybeSkipped), std::end(mMaybeSkipped), true);
    int32_t weights[kNoteColumns] = {};
    int32_t sum = 0;
    for (int32_t c = 0; c < columns; ++c) {
      const TColumnView view(container, line, c);
      if (view.IsEmpty()) {
        continue;
      }
      bool found = false;
      // The factor 16 brings a field's digit, 0 to 15, near the 0 to 255 range of an effect
      // amount. Field Y4 and effect 0Y40 both weigh 64.
      weights[c] =
          CommandLetter(view.mEffect) == u'Y' ? view.mEffectAmount : 16 * fieldDigit(view, found);
      sum += weights[c];
    }
    double r = mLineRandom;
    for (int32_t c = 0; sum > 0 && c < columns; ++c) {
      if (TColumnView(container, line, c).IsEmpty()) {
        continue;
      }
      // Walks the shares until the draw falls inside one. With two weights of 64 and a draw of
      // 0.7, the first share of 0.5 is passed, 0.2 is left, and the second column plays. A column
      // of weight 0 is never chosen.
      const double share = double(weights[c]) / double(sum);
      if (r < share) {
        mMaybeSkipped[c] = false;
        break;
      }
      r -= share;
    }
    return;
  }
  for (int32_t c = 0; c < columns; ++c) {
    if (lineMaybe) {
      // Compares the line's one draw for each column, which is what makes them agree. 0Y80 skips
      // them when the draw is above 128 / 255, about 0.5.
      mMaybeSkipped[c] = mLineRandom > double(lineAmount) / 255.0;
      continue;
    }
    const TColumnView view(container, line, c);
    bool found = false;
    const int32_t digit = fieldDigit(view, found);
    if (found) {
      mMaybeSkipped[c] = SharedRandomDraw() > double(digit) / 15.0;
    }
    // Comes after the field's digit so that a Y in the sample effect replaces the field's
    // decision, with a draw and a finer scale of its own.
    if (view.mEffect == NoteCommand(u'Y')) {
      mMaybeSkipped[c] = SharedRandomDraw() > double(view.mEffectAmount) / 255.0;
    }
  }
}

void TPlayerPatternLineProcessor::NoteColumnPass(const TPlayerPatternLineContainer& container,
                                                 int32_t sequencePosition, int32_t lineIndex,
                                                 int32_t flags) {
  if (IsMutedAt(sequencePosition) || !(flags & (kPlayLine | kDeviceMessages))) {
    return;
  }
  // Runs before the empty-line return, so that an empty line also replaces the old decisions which
  // Guarded would otherwise go on reading.
  DecideMaybeColumns(container, lineIndex);
  const TPlayerPatternLine& line = LineAt(container, lineIndex);
  if (line.IsEmpty() && !HasEffectCommands(container, lineIndex)) {
    return;
  }
  NoteColumnSweeps(container, lineIndex, flags);
  if (flags & kDeviceMessages) {
    MidiCommands(container, line);
  }
}

// Goes over the playing columns twice, so that the note-offs of the whole line are sent before its
// first note-on. With a single sweep, a note-off in a later column could end a note just started
// in an earlier one on the same instrument.
void TPlayerPatternLineProcessor::NoteColumnSweeps(const TPlayerPatternLineContainer& container,
                                                   int32_t lineIndex, int32_t flags) {
  const TPlayerPatternLine& line = LineAt(container, lineIndex);
  // The container and the processor may differ in their number of columns; only those both have
  // can be played.
  const int32_t columns = std::min(ShownNoteColumns(container), NoteColumnCount());
  const int32_t version = PlaybackEngineVersion();
  // Each column that plays on this line, with its note's arguments.
  const auto forEachPlaying = [&](auto each) {
    for (int32_t c = 0; c < columns; ++c) {
      const TColumnView view(container, line, c);
      TPlayerPatternLineFxProcessor* fx = NoteColumnProcessor(c);
      if (fx && !view.IsEmpty() && !IsNoteColumnMuted(c) && !mMaybeSkipped[c]) {
        each(view, *fx, NoteArguments(container, lineIndex, view, *fx));
      }
    }
  };
  // The previous notes of MIDI and plug-in instruments end first.
  forEachPlaying([](const TColumnView& view, TPlayerPatternLineFxProcessor& fx,
                    const TNoteArguments& arguments) {
    // A delayed note ends its predecessor when it is triggered in TickPass, and a note cut at tick
    // 0 never starts, so neither may act here.
    if (arguments.mNoteDelayTicks != 0 || arguments.mCutTick == 0) {
      return;
    }
    if (view.IsNoteOff()) {
      fx.NoteOff(view.mDelay);
    } else if (view.IsNote() && !arguments.mGlide) {
      // A gliding note continues the sounding one, so the device note is left on for it.
      fx.DeviceNoteOff(view.mDelay);
    }
  });
  forEachPlaying([&](const TColumnView& view, TPlayerPatternLineFxProcessor& fx,
                     const TNoteArguments& arguments) {
    const bool volumeLevel = IsLevel(view.mVolume);
    if (view.IsNote() && arguments.mNoteDelayTicks == 0 && arguments.mCutTick > 0) {
      StartNote(fx, view, arguments, arguments.mVolume, false);
    } else if (view.IsNoteEmpty()) {
      const int32_t instrument = fx.LastTriggeredInstrument();
      const int32_t note = fx.LastTriggeredNote();
      // A volume level without a note acts as aftertouch on the note triggered last; -1 means
      // there is no such note or instrument. The pressure is held to 127, as a level can reach
      // 128.
      if (volumeLevel && version >= kEngineVersionEmptyNoteAftertouch &&
          (flags & kDeviceMessages) && instrument != -1 && note != -1) {
        fx.Aftertouch(instrument, note, std::min(ParseHexPair(view.mVolume), 127), view.mDelay);
      }
      // An instrument number without a note restarts the column volume. It has to come before the
      // level is set below, or the restart would follow a level written in the same column.
      if (view.mInstrument != kPatternLineValueEmpty) {
        fx.ColumnVolumeRestart(view.mDelay);
      }
    }
    // From this version on the note-on brings its levels along, so only columns without a note set
    // them here. Older versions set them for notes and note-offs too.
    if (version < kEngineVersionNoteCarriesLevels || view.IsNoteEmpty()) {
      if (volumeLevel) {
        fx.SetColumnVolume(std::min(float(ParseHexPair(view.mVolume)) / 127.0f, 1.0f), view.mDelay);
      }
      if (IsLevel(view.mPanning)) {
        fx.SetColumnPanning(float(ParseHexPair(view.mPanning)) / 128.0f, view.mDelay);
      }
    }
    const bool panningB = FieldLetter(view.mPanning) == u'B';
    if (panningB || FieldLetter(view.mVolume) == u'B') {
      const TPatternLineCharPair field = panningB ? view.mPanning : view.mVolume;
      // The first argument is 1 for digit 0, the same reading of B as in NoteArguments.
      fx.SetPlayingDirectionAndOffset(SecondChar(field) == u'0' ? 1 : 0, arguments.mOffset,
                                      view.mDelay);
    }
  });
}

// Sends the MIDI command written in the last shown note column: its panning's second character
// picks the kind, and the first effect column supplies the data, number as xx and value as yy.
void TPlayerPatternLineProcessor::MidiCommands(const TPlayerPatternLineContainer& container,
                                               const TPlayerPatternLine& line) {
  const int32_t last = ShownNoteColumns(container) - 1;
  TPlayerPatternLineFxProcessor* fx = last >= 0 ? NoteColumnProcessor(last) : nullptr;
  if (!fx || !container.EffectColumnUsedByMidi(line, 0)) {
    return;
  }
  const TPatternLineNoteColumn& column = line.NoteColumn(last);
  const int32_t instrument = column.mInstrument.mValue;
  // The column is read straight from the line here, so a hidden delay has to be left out by hand.
  const int32_t delay = container.DelayColumnVisible() ? column.mDelay.mValue : 0;
  // MIDI data bytes hold seven bits, hence the limit: effect 4A90 gives xx = 74 and yy = 127, not
  // 144.
  const int32_t xx = std::min(ParseHexPair(line.EffectColumn(0).mNumber.mValue), 127);
  const int32_t yy = std::min(int32_t(line.EffectColumn(0).mValue.mValue), 127);
  switch (SecondCharValue(column.mPanning.mValue)) {
    case 0: fx->Controller(instrument, xx, yy, delay); break;
    case 1: fx->PitchBend(instrument, xx, yy, delay); break;
    case 2: fx->ProgramChange(instrument, yy, delay); break;
    case 3: fx->ChannelPressure(instrument, yy, delay); break;
    default: break;
  }
}

void TPlayerPatternLineProcessor::LineStartEffect(const TPlayerPatternLineContainer& container,
                                                  int32_t lineIndex, int32_t column,
                                                  char16_t letter, int32_t amount,
                                                  bool effectColumn) {
  TPlayerPatternLineFxProcessor* fx = NoteColumnProcessor(column);
  if (!fx) {
    return;
  }
  if (letter == u'B') {
    const TColumnView view(container, LineAt(container, lineIndex), column);
    fx->SetPlayingDirectionAndOffset(amount == 0 ? 1 : 0,
                                     NoteArguments(container, lineIndex, view, *fx).mOffset, 0);
  } else if (letter == u'E') {
    fx->SetEnvelopePos(amount, 0);
  } else if (letter == u'M') {
    // The two sources scale differently: amount FF gives about 0.996 from an effect column but
    // exactly 1.0 from a sample effect. Merging the factors would change the level at which songs
    // play.
    fx->SetColumnVolume(effectColumn ? float(amount) * 0.0039062f : float(amount) / 255.0f, 0);
  }
}

// Applies B, E and M, which EffectLetter leaves out because they act once at the line start. The
// note columns' own effects go first and the effect columns after them, so on the same column the
// latter are applied last.
void TPlayerPatternLineProcessor::EffectColumnPass(const TPlayerPatternLineContainer& container,
                                                   int32_t lineIndex, int32_t flags) {
  const TPlayerPatternLine& line = LineAt(container, lineIndex);
  if (!(flags & kPlayLine) || line.IsEmpty()) {
    return;
  }
  for (int32_t c = 0; c < std::min(ShownNoteColumns(container), NoteColumnCount()); ++c) {
    const TColumnView view(container, line, c);
    const char16_t letter = CommandLetter(view.mEffect);
    if (IsOneOfLetters(letter, "BEM")) {
      LineStartEffect(container, lineIndex, c, letter, view.mEffectAmount, false);
    }
  }
  for (int32_t e = 0; e < ShownEffectColumns(container); ++e) {
    const TPatternLineEffectColumn& effect = line.EffectColumn(e);
    const char16_t letter = CommandLetter(effect.mNumber.mValue);
    // A column that holds MIDI data may look like a command; without this check its number would
    // be carried out as one.
    if (!IsOneOfLetters(letter, "BEM") || container.EffectColumnUsedByMidi(line, e)) {
      continue;
    }
    ForEachAffectedColumn(container, [&](TPlayerPatternLineProcessor& processor,
                                         const TPlayerPatternLineContainer& target, int32_t c) {
      processor.LineStartEffect(target, lineIndex, c, letter, effect.mValue.mValue, true);
    });
  }
}

template <typename TEach>
void TPlayerPatternLineProcessor::ForEachAffectedColumn(
    const TPlayerPatternLineContainer& container, TEach each) {
  TPlayerAffectedPairs pairs;
  CollectAffected(container, pairs);
  for (int32_t p = 0; p < pairs.mCount; ++p) {
    TPlayerPatternLineProcessor& processor = *pairs.mPairs[p].mpProcessor;
    const TPlayerPatternLineContainer& target = *pairs.mPairs[p].mpContainer;
    // The limits are those of each target, as the affected containers may show fewer or more note
    // columns than the one the command stands in.
    for (int32_t c = 0; c < std::min(ShownNoteColumns(target), processor.NoteColumnCount()); ++c) {
      each(processor, target, c);
    }
  }
}

// Asked before cuts and triggers within a line. Slides and modulation do not ask, so they also
// reach columns that are muted or skipped.
bool TPlayerPatternLineProcessor::Guarded(int32_t sequencePosition, int32_t column) const {
  return !IsMutedAt(sequencePosition) && !IsNoteColumnMuted(column) && !mMaybeSkipped[column];
}

// For D, G, I, O and U an amount of 0 repeats the last nonzero one. The letters share one memory
// per column: after 0D10, a 0U00 slides up by 0x10. Other letters pass through and leave the
// memory alone.
int32_t TPlayerPatternLineProcessor::RememberedAmount(int32_t& memory, char16_t letter,
                                                      int32_t amount) const {
  if (!IsRememberedLetter(letter)) {
    return amount;
  }
  if (amount == 0) {
    return memory;
  }
  memory = amount;
  return amount;
}

TPatternLineCharPair TPlayerPatternLineProcessor::RememberedDigit(int32_t& memory,
                                                                  TPatternLineCharPair field,
                                                                  bool panningField) const {
  const char16_t letter = FieldLetter(field);
  // Older versions take a digit of 0 literally. The panning field also remembers J and K, which do
  // nothing in a volume field.
  if (PlaybackEngineVersion() < kEngineVersionFieldDigitMemory ||
      !IsOneOfLetters(letter, panningField ? "DGIJKOU" : "DGIOU")) {
    return field;
  }
  if (SecondChar(field) == u'0') {
    // Rebuilds the field with the remembered digit as a character: "D0" with 12 in memory becomes
    // "DC".
    return MakeCharPair(letter,
                        memory < 10 ? char16_t(u'0' + memory) : char16_t(u'A' + memory - 10));
  }
  memory = SecondCharValue(field);
  return field;
}

void TPlayerPatternLineProcessor::VolumePanningLetter(const TPlayerPatternLineContainer& container,
                                                      int32_t sequencePosition, int32_t lineIndex,
                                                      const TColumnView& column, char16_t letter,
                                                      int32_t digit, bool panningField,
                                                      int32_t tick) {
  TPlayerPatternLineFxProcessor* fx = NoteColumnProcessor(column.mIndex);
  if (!fx) {
    return;
  }
  const int32_t delay = column.mDelay;
  const bool spread = column.Spread();
  switch (letter) {
    case u'C':
      // The cut counts ticks from 0, so C0 cuts at the start of the line.
      if (tick == digit && Guarded(sequencePosition, column.mIndex)) {
        fx->NoteCut(delay);
      }
      break;
    case u'D': fx->ColumnPitchSlide(digit, tick, true, spread, delay); break;
    case u'U': fx->ColumnPitchSlide(digit, tick, false, spread, delay); break;
    case u'G': fx->ColumnPitchGlide(digit, tick, delay); break;
    case u'I': fx->ColumnVolumeSlide(digit, tick, false, spread, delay); break;
    case u'O': fx->ColumnVolumeSlide(digit, tick, true, spread, delay); break;
    case u'J':
    case u'K':
      if (panningField) {
        fx->ColumnPanningSlide(digit, tick, letter == u'J', spread, delay);
      }
      break;
    case u'Q':
      // A delay of 0 is left to the note sweep, which has already played that note. With Q in both
      // fields the panning's counts, as in NoteArguments; otherwise the note would be triggered
      // twice.
      if (tick > 0 && tick == digit && Guarded(sequencePosition, column.mIndex) &&
          !column.IsNoteEmpty() && (panningField || FieldLetter(column.mPanning) != u'Q')) {
        DelayedTrigger(container, lineIndex, column, *fx);
      }
      break;
    case u'R': {
      const TNoteArguments arguments = NoteArguments(container, lineIndex, column, *fx);
      if (arguments.mOffset == -1 && tick == 0 && column.IsNoteEmpty()) {
        fx->MemorizeRetriggerOffset(0);
      }
      // The digit test also guards the modulo against 0. At tick 0 the note sweep has just started
      // the note, so only an empty note or a running pattern delay is triggered there. R3 on a
      // note plays again at ticks 3, 6 and so on, up to a cut tick if one is set.
      if (digit > 0 && tick % digit == 0 &&
          (tick < arguments.mCutTick || arguments.mCutTick == 0) &&
          (tick > 0 || IsPatternDelayRunning() || column.IsNoteEmpty()) &&
          Guarded(sequencePosition, column.mIndex)) {
        fx->NoteOn(column.mNote, column.mInstrument, arguments.mVolume,
                   ParseHexPair(column.mVolume), arguments.mPanning, ParseHexPair(column.mPanning),
                   arguments.mOffset, arguments.mGlide, arguments.mReverse, delay, true);
      }
      break;
    }
    default: break;
  }
}

void TPlayerPatternLineProcessor::EffectLetter(const TPlayerPatternLineContainer& container,
                                               int32_t sequencePosition, int32_t lineIndex,
                                               const TColumnView& column, char16_t letter,
                                               int32_t amount, int32_t tick) {
  TPlayerPatternLineFxProcessor* fx = NoteColumnProcessor(column.mIndex);
  if (!fx) {
    return;
  }
  const bool spread = column.Spread();
  switch (letter) {
    case u'A':
      if (amount != 0) {
        fx->Arpeggio(amount, tick, 0);
      }
      break;
    case u'C':
      // The slicer receives the volume the column's note would have, as the level to work from.
      fx->VolumeSlicer(amount, tick, NoteArguments(container, lineIndex, column, *fx).mVolume, 0);
      break;
    case u'D': fx->PitchSlide(amount, tick, true, spread, 0); break;
    case u'U': fx->PitchSlide(amount, tick, false, spread, 0); break;
    case u'G': fx->PitchGlide(amount, tick, 0); break;
    case u'I': fx->VolumeSlide(amount, tick, false, spread, 0); break;
    case u'O': fx->VolumeSlide(amount, tick, true, spread, 0); break;
    case u'N': fx->AutoPan(amount, tick, 0); break;
    case u'T': fx->Tremolo(amount, tick, 0); break;
    case u'V': fx->Vibrato(amount, tick, 0); break;
    case u'Q':
      if (tick > 0 && tick == amount && Guarded(sequencePosition, column.mIndex) &&
          !column.IsNoteEmpty()) {
        DelayedTrigger(container, lineIndex, column, *fx);
      }
      break;
    case u'R': {
      const int32_t step = amount & 0x0F;
      const TNoteArguments arguments = NoteArguments(container, lineIndex, column, *fx);
      // Same conditions as the R of the fields, with the step taken from the low digit; the high
      // digit only shapes the volume.
      if (step > 0 && tick % step == 0 && (tick < arguments.mCutTick || arguments.mCutTick == 0) &&
          (tick > 0 || IsPatternDelayRunning() || column.IsNoteEmpty()) &&
          Guarded(sequencePosition, column.mIndex)) {
        const float volume = RetriggerVolume(arguments.mVolume, amount, tick);
        // Without an instrument number in the column, the stepped volume is also set on the column
        // itself, ahead of the trigger.
        if (column.mInstrument == kPatternLineValueEmpty) {
          fx->SetColumnVolume(volume, column.mDelay);
        }
        StartNote(*fx, column, arguments, volume, true);
      }
      break;
    }
    default: break;
  }
}

// Called for each tick. Within a column the volume field acts first, then the panning field, then
// the sample effect; the effect columns follow once all note columns are done.
void TPlayerPatternLineProcessor::TickPass(const TPlayerPatternLineContainer& container,
                                           int32_t sequencePosition, int32_t lineIndex,
                                           int32_t tick, int32_t flags) {
  // Stands before the early return and covers hidden columns too, so modulation left from an
  // earlier line ends even when this line is empty or is not played.
  for (int32_t c = 0; c < NoteColumnCount(); ++c) {
    TPlayerPatternLineFxProcessor* fx = NoteColumnProcessor(c);
    if (fx && fx->IsModulating()) {
      fx->ModulationReset(0);
    }
  }
  const TPlayerPatternLine& line = LineAt(container, lineIndex);
  if (!(flags & kPlayLine) || (line.IsEmpty() && !HasEffectCommands(container, lineIndex))) {
    return;
  }
  for (int32_t c = 0; c < std::min(ShownNoteColumns(container), NoteColumnCount()); ++c) {
    TColumnView view(container, line, c);
    if (view.IsEmpty()) {
      continue;
    }
    // The digit is filled in before the letter is run, so "D0" arrives with its remembered value.
    // Each field and column has its own memory, and an empty column leaves it as it was.
    view.mVolume = RememberedDigit(mVolumeDigitMemory[c], view.mVolume, false);
    view.mPanning = RememberedDigit(mPanningDigitMemory[c], view.mPanning, true);
    VolumePanningLetter(container, sequencePosition, lineIndex, view, FieldLetter(view.mVolume),
                        SecondCharValue(view.mVolume), false, tick);
    VolumePanningLetter(container, sequencePosition, lineIndex, view, FieldLetter(view.mPanning),
                        SecondCharValue(view.mPanning), true, tick);
    if (container.SampleEffectColumnVisible()) {
      const char16_t letter = CommandLetter(view.mEffect);
      const int32_t amount =
          RememberedAmount(mSampleEffectAmountMemory[c], letter, view.mEffectAmount);
      if (letter) {
        EffectLetter(container, sequencePosition, lineIndex, view, letter, amount, tick);
      }
    }
  }
  for (int32_t e = 0; e < ShownEffectColumns(container); ++e) {
    const TPatternLineEffectColumn& effect = line.EffectColumn(e);
    const char16_t letter = CommandLetter(effect.mNumber.mValue);
    // The memory belongs to the processor that holds the effect column, so the affected processors
    // all receive the same amount, whatever they remember themselves.
    const int32_t amount = RememberedAmount(mEffectAmountMemory[e], letter, effect.mValue.mValue);
    if (effect.mNumber.mValue == kEmptyCommand || !letter ||
        container.EffectColumnUsedByMidi(line, e)) {
      continue;
    }
    ForEachAffectedColumn(container, [&](TPlayerPatternLineProcessor& processor,
                                         const TPlayerPatternLineContainer& target, int32_t c) {
      // The command comes from this line, but note, instrument and delay come from the target's
      // own line at the same index.
      processor.EffectLetter(target, sequencePosition, lineIndex,
                             TColumnView(target, processor.LineAt(target, lineIndex), c), letter,
                             amount, tick);
    });
  }
}

}  // namespace velmora
