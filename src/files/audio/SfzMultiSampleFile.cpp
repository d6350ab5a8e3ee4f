/*
 * Reads SFZ text into sample entries and writes such entries back as SFZ text. Parsing runs from
 * lines to tokens to opcodes: a header token selects the target, and the opcodes after it change
 * that target. Global, group and region settings inherit by copying, after which each region
 * becomes one TSampleFile. The table of opcodes drives name lookup, value parsing and defaults;
 * the writer leaves out values equal to those defaults, so table and writer have to agree.
 */
#include "files/audio/SfzMultiSampleFile.h"

#include "files/audio/AudioFile.h"

#include <cstring>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/formats/Rtf.h"
#include "foundation/product/Product.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace TSfzFileFormat {

namespace {

enum TValueKind { kIntValue, kFloatValue, kNoteValue, kNamedValue };

// One row of the opcode table. mKind picks the parser and the union member that holds the value;
// mDefault is a float for every kind and is cast to an integer for those not kept as float.
struct TOpcodeInfo {
  const char16_t* mName;
  TValueKind mKind;
  float mDefault;
  // Named values, numbered from 0 (kNamedValue only).
  const char16_t* const* mNames = nullptr;
};

// The position of a name is the value stored for it, so the order has to match TTrigger. The
// closing nullptr ends the search in NamedValue.
const char16_t* const kTriggerNames[] = {u"TRIGGER_ATTACK", u"TRIGGER_RELEASE", u"TRIGGER_FIRST", u"TRIGGER_LEGATO",
                                         nullptr};
const char16_t* const kInterpolationNames[] = {u"NO_INTERPOLATION", u"INTERPOLATE_LINEAR", u"INTERPOLATE_CUBIC",
                                               u"INTERPOLATE_SINC", nullptr};
// In the order of TLoopMode, because WrittenLines also uses the mode as an index into this list.
const char16_t* const kLoopModeNames[] = {u"NO_LOOP",      u"ONE_SHOT",   u"LOOP_CONTINUOUS",
                                          u"LOOP_SUSTAIN", u"LOOP_UNSET", nullptr};
// The index goes into mOverlappingMode when reading and selects the name again when writing.
const char16_t* const kOverlappingNames[] = {u"ALL", u"CYCLE", u"RANDOM", nullptr};

// Indexed by TOpcode.
const TOpcodeInfo kOpcodes[kOpcodeCount] = {
    {u"lochan", kIntValue, 1},
    {u"hichan", kIntValue, 16},
    {u"lokey", kNoteValue, 0},
    {u"hikey", kNoteValue, 127},
    {u"lovel", kIntValue, 0},
    {u"hivel", kIntValue, 127},
    {u"lobend", kIntValue, -8192},
    {u"hibend", kIntValue, 8192},
    {u"lobpm", kIntValue, 0},
    {u"hibpm", kIntValue, 500},
    {u"lochanaft", kIntValue, 0},
    {u"hichanaft", kIntValue, 127},
    {u"lopolyaft", kIntValue, 0},
    {u"hipolyaft", kIntValue, 127},
    {u"loprog", kIntValue, 0},
    {u"hiprog", kIntValue, 127},
    {u"lorand", kFloatValue, 0.0f},
    {u"hirand", kFloatValue, 1.0f},
    {u"lotimer", kFloatValue, 0.0f},
    {u"hitimer", kFloatValue, 0.0f},
    {u"volume", kFloatValue, 0.0f},
    {u"pan", kFloatValue, 0.0f},
    {u"width", kFloatValue, 0.0f},
    {u"position", kFloatValue, 0.0f},
    {u"transpose", kIntValue, 0},
    {u"tune", kIntValue, 0},
    {u"pitch_keycenter", kNoteValue, 60},
    {u"amp_veltrack", kFloatValue, 100.0f},
    {u"pitch_keytrack", kIntValue, 100},
    {u"trigger", kNamedValue, kTriggerAttack, kTriggerNames},
    {u"interpolation", kNamedValue, 2, kInterpolationNames},
    {u"oversampling", kIntValue, 0},
    {u"loop_mode", kNamedValue, kLoopUnset, kLoopModeNames},
    {u"loop_start", kIntValue, 0},
    {u"loop_end", kIntValue, 0},
};

// The index of the value among the names (without case), or -1.
int NamedValue(const char16_t* const* names, const TString& value) {
  for (int i = 0; names[i]; ++i) {
    if (value.EqualsNoCase(names[i])) return i;
  }
  return -1;
}

}  // namespace

// Tries a plain number first, then letter, optional accidental and octave. For "eb3", e gives 4,
// the flat makes it 3, and octave 3 adds (3 + 1) * 12 = 48, so the note is 51.
bool ParseSfzNote(const TString& value, int& note) {
  if (StringToInt(note, value)) return true;
  if (value.Length() < 2) return false;
  static const int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // a .. g
  // Setting bit 0x20 turns an ASCII capital into its small letter. The range check that follows
  // keeps the index into kSteps between 0 and 6.
  const char16_t letter = char16_t(value.CharAt(0) | 0x20);
  if (letter < u'a' || letter > u'g') return false;
  int semitone = kSteps[letter - u'a'];
  int at = 1;
  // Only the second character can be an accidental, so the note b and the flat sign don't clash:
  // "b3" is 11 + 48 = 59, while "bb3" is 10 + 48 = 58.
  if (value.CharAt(1) == u'#') {
    ++semitone, ++at;
  } else if (value.CharAt(1) == u'b' || value.CharAt(1) == u'B') {
    --semitone, ++at;
  }
  int octave;
  if (!StringToInt(octave, value.SubString(at))) return false;
  note = semitone + (octave + 1) * 12;
  return true;
}

TSampleRegion::TSampleRegion() {
  for (int i = 0; i < kOpcodeCount; ++i) {
    // Int() and Float() read the union without a check, so the member filled here must be the one
    // that SetOpcode and the callers use for this opcode.
    if (kOpcodes[i].mKind == kFloatValue) {
      mValues[i].mFloat = kOpcodes[i].mDefault;
    } else {
      mValues[i].mInt = int32_t(kOpcodes[i].mDefault);
    }
  }
}

// This copy is how a region inherits its settings. The base is default-constructed rather than
// copied, so the reference count of the source isn't carried over.
TSampleRegion::TSampleRegion(const TSampleRegion& other) : TReferenceCountable(), mSample(other.mSample) {
  std::memcpy(mValues, other.mValues, sizeof(mValues));
}

bool TSampleRegion::SetOpcode(const TString& name, const TString& value) {
  if (name.EqualsNoCase(u"sample")) {
    mSample = value;
    return true;
  }
  // A shorthand for three opcodes at once. Order matters: "key=60" followed by
  // "pitch_keycenter=48" keeps the key range 60 to 60 but moves the root to 48, while the reverse
  // order ends with 60 for all three.
  if (name.EqualsNoCase(u"key")) {
    int note;
    if (!ParseSfzNote(value, note)) return false;
    mValues[kPitchKeyCenter].mInt = mValues[kLoKey].mInt = mValues[kHiKey].mInt = note;
    return true;
  }
  for (int i = 0; i < kOpcodeCount; ++i) {
    const TOpcodeInfo& info = kOpcodes[i];
    // Named values are only known by their lower-case opcode names.
    if (info.mKind == kNamedValue ? !(name == info.mName) : !name.EqualsNoCase(info.mName)) continue;
    switch (info.mKind) {
      case kIntValue: return StringToInt(mValues[i].mInt, value);
      case kFloatValue: return StringToFloat(mValues[i].mFloat, value);
      case kNoteValue: return ParseSfzNote(value, mValues[i].mInt);
      case kNamedValue: {
        // An unknown name leaves the value inherited or set before.
        const int index = NamedValue(info.mNames, value);
        if (index < 0) return false;
        mValues[i].mInt = index;
        return true;
      }
    }
  }
  return false;
}

}  // namespace TSfzFileFormat

using namespace TSfzFileFormat;

namespace {

bool IsHeader(const TString& token) { return token.StartsWithChar(u'<') && token.EndsWithChar(u'>'); }

}  // namespace

TSfzMultiSampleFile::TSfzMultiSampleFile(const TString& path) : TMultiSampleFile(path) {}

TStringList TSfzMultiSampleFile::ReadLines(const TString& path) {
  TStringList lines;
  if (IsRtfFile(path)) {
    TRtfReader(path).ReadPlainText(lines);
  } else {
    TFile file(path);
    if (!file.Open(TFile::kRead)) ThrowAudioFileError(u"Could not open the file for reading!");
    ReadTextFileLines(file, lines, TString());
  }
  TStringList kept;
  for (const TString& line : lines) {
    if (!line.IsEmpty()) kept.Append(line);
  }
  return kept;
}

// A word that is a header or contains "=" starts a new token, and other words extend the current
// one. That keeps blanks in values: "sample=My Piano.wav key=60" gives "sample=My Piano.wav" and
// "key=60".
TStringList TSfzMultiSampleFile::Tokens(const TStringList& lines) {
  TStringList tokens;
  TString current;
  const auto push = [&] {
    // Blanks between a value and the next opcode were collected as part of the value, so they are
    // cut off here.
    current.TrimRight();
    if (!current.IsEmpty()) tokens.Append(current);
    current.Clear();
  };
  for (TString line : lines) {
    // The comment is removed before the line is split, so "//" ends the line even inside a value.
    const int comment = line.Find(TString(u"//"));
    if (comment >= 0) line = line.SubString(0, comment);
    if (line.IsEmpty()) continue;
    const TStringList words = line.Split(u' ');
    for (int i = 0; i < words.Count(); ++i) {
      const TString& word = words[i];
      if (IsHeader(word) || word.Contains(TString(u"="))) {
        push();
        current = word;
      } else if (word.IsEmpty()) {
        // An empty word stands for an additional blank: the words "a", "" and "b" are joined to
        // "a", two blanks and "b".
        current += TString(u" ");
      } else {
        if (i > 0) current += TString(u" ");
        current += word;
      }
    }
  }
  // The last token has no following one to push it.
  push();
  return tokens;
}

// Settings are copied when a header is met, so an opcode reaches only the groups and regions that
// start after it. With volume=-6 under global and pan=20 under a later group, a region in that
// group starts with both.
void TSfzMultiSampleFile::Parse() {
  enum TTarget { kNoTarget, kControl, kRegion };
  TControlRegion control;
  TPtr<TSampleRegion> global(new TSampleRegion());
  TPtr<TSampleRegion> group;
  TList<TPtr<TSampleRegion>> regions;
  TTarget target = kNoTarget;
  // Borrowed: the object belongs to `global`, `group` or the `regions` list, and each header that
  // replaces a group also redirects this pointer.
  TSampleRegion* region = nullptr;

  for (const TString& token : Tokens(ReadLines(Path()))) {
    if (IsHeader(token)) {
      if (token.EqualsNoCase(u"<control>")) {
        target = kControl;
      } else if (token.EqualsNoCase(u"<global>")) {
        target = kRegion, region = global.Get();
      } else if (token.EqualsNoCase(u"<group>")) {
        group = new TSampleRegion(*global);
        target = kRegion, region = group.Get();
      } else if (token.EqualsNoCase(u"<region>")) {
        // Before the first group header, regions copy the global settings directly.
        TPtr<TSampleRegion> added(new TSampleRegion(group ? *group : *global));
        regions.Append(added);
        target = kRegion, region = added.Get();
      }
      continue;
    }
    const int equals = token.Find(TString(u"="));
    // Skips opcodes that come before the first header and stray text without "=".
    if (equals < 0 || target == kNoTarget) continue;
    TString name = token.SubString(0, equals);
    name.TrimLeft().TrimRight();
    // The split is at the first "=", so a value may contain more of them: "sample=a=b.wav" names
    // "a=b.wav".
    const TString value = token.SubString(equals + 1);
    if (target == kRegion) {
      // The result is ignored on purpose: an opcode that isn't supported or doesn't parse is
      // skipped and the file still loads.
      region->SetOpcode(name, value);
    } else if (name.EqualsNoCase(u"default_path")) {
      control.mDefaultPath = value;
    } else if (name == u"overlapping_mode") {
      const int mode = NamedValue(kOverlappingNames, value);
      if (mode >= 0) control.mOverlappingMode = mode;
    }
  }
  // Checked before the overlapping mode or a sample entry is stored, so a file without regions
  // throws with neither changed by this call.
  if (regions.IsEmpty()) {
    ThrowAudioFileError(u"No sample regions found. Maybe the file is broken or not a SFZ instrument file.");
  }

  SetOverlappingMode(control.mOverlappingMode);
  // Files made on Windows separate folders with "\".
  const TString defaultPath = ConvertStoredPathSeparators(control.mDefaultPath);
  for (const TPtr<TSampleRegion>& r : regions) {
    TPtr<TSampleFile> entry(new TSampleFile());
    const TString sample = ConvertStoredPathSeparators(r->mSample);
    // The default path goes in front of relative sample paths. An empty sample stays empty instead
    // of becoming the bare folder.
    entry->mPath = !defaultPath.IsEmpty() && IsRelativePath(sample) && !sample.IsEmpty()
                       ? TDirectory(defaultPath).Path() + sample
                       : sample;
    const int loopMode = r->Int(kLoopMode);
    // Without a loop_mode opcode the loop is left to the sample file. An explicit NO_LOOP is a
    // different value and is passed on as it is.
    entry->mLoopMode = loopMode == kLoopUnset ? kLoopFromFile : loopMode;
    entry->mLoopStart = r->Int(kLoopStart);
    entry->mLoopEnd = r->Int(kLoopEnd);
    entry->mVolume = r->Float(kVolume);
    entry->mPanning = r->Float(kPan);
    entry->mTranspose = r->Int(kTranspose);
    entry->mTune = r->Int(kTune);
    entry->mRootKey = r->Int(kPitchKeyCenter);
    entry->mKeyRange[0] = r->Int(kLoKey);
    entry->mKeyRange[1] = r->Int(kHiKey);
    entry->mVelocityRange[0] = r->Int(kLoVel);
    entry->mVelocityRange[1] = r->Int(kHiVel);
    entry->mPitchKeyTracking = r->Int(kPitchKeyTrack);
    entry->mAmplitudeVelocityTracking = r->Float(kAmpVelTrack);
    // The entry knows just release or not, so TRIGGER_FIRST and TRIGGER_LEGATO end up as 0, like
    // an attack.
    entry->mReleaseTrigger = r->Int(kTrigger) == kTriggerRelease ? 1 : 0;
    entry->mInterpolation = r->Int(kInterpolation);
    entry->mOversampling = r->Int(kOversampling) > 0;
    Samples().Append(entry);
  }
}

// Writes an opcode mostly when its value differs from what the reader assumes without it. A
// default changed in kOpcodes has to be changed in these comparisons too, or a value left out here
// reads back as another one.
TStringList TSfzMultiSampleFile::WrittenLines(const TSampleList& samples, int32_t overlappingMode) {
  TStringList lines;
  // Tokens cuts this line at its leading "//", so it reads back as nothing.
  lines.Append(TString(u"// Created with ") + ProductString() + TString(u" - ") + ProductHomeURL());
  if (overlappingMode != kOverlapAll) {
    lines.Append(TString());
    lines.Append(TString(u"<control>"));
    // Keeps the index inside kOverlappingNames; a mode outside the known range is written as ALL.
    const bool known = overlappingMode >= kOverlapAll && overlappingMode <= kOverlapRandom;
    lines.Append(TString(u"overlapping_mode=") + TString(kOverlappingNames[known ? overlappingMode : kOverlapAll]));
  }
  const auto line = [&](const char16_t* opcode, const TString& value) { lines.Append(TString(opcode) + value); };
  for (const TPtr<TSampleFile>& s : samples) {
    lines.Append(TString());
    lines.Append(TString(u"<region>"));
    if (!s->mPath.IsEmpty()) line(u"sample=", s->mPath);
    if (s->mReleaseTrigger == 1) lines.Append(TString(u"trigger=TRIGGER_RELEASE"));
    if (s->mRootKey != 60) line(u"pitch_keycenter=", IntToString(s->mRootKey));
    // Both ends are written if either differs: a range of 48 to 127 gives "lokey=48 hikey=127" on
    // one line, which Tokens splits again at the second "=".
    if (s->mKeyRange[0] != 0 || s->mKeyRange[1] != 127) {
      line(u"lokey=", IntToString(s->mKeyRange[0]) + TString(u" hikey=") + IntToString(s->mKeyRange[1]));
    }
    if (s->mVelocityRange[0] != 0 || s->mVelocityRange[1] != 127) {
      line(u"lovel=", IntToString(s->mVelocityRange[0]) + TString(u" hivel=") + IntToString(s->mVelocityRange[1]));
    }
    if (s->mPitchKeyTracking != 100) line(u"pitch_keytrack=", IntToString(s->mPitchKeyTracking));
    if (s->mAmplitudeVelocityTracking != 100.0f) line(u"amp_veltrack=", FloatToString(s->mAmplitudeVelocityTracking));
    if (s->mInterpolation != 2) {
      // A value beyond the known ones is written as none.
      const bool known = s->mInterpolation >= 0 && s->mInterpolation <= 3;
      line(u"interpolation=", TString(kInterpolationNames[known ? s->mInterpolation : 0]));
    }
    if (s->mOversampling) lines.Append(TString(u"oversampling=1"));
    // The check also guards the index into the names. A mode outside it writes no loop_mode, which
    // Parse turns into kLoopFromFile.
    if (s->mLoopMode >= kNoLoop && s->mLoopMode <= kLoopSustain) {
      line(u"loop_mode=", TString(kLoopModeNames[s->mLoopMode]));
    }
    // kNoLoop still writes its loop points, so they survive saving and loading although the loop
    // is off.
    if (s->mLoopMode != kLoopFromFile && s->mLoopMode != kOneShot) {
      line(u"loop_start=", IntToString(s->mLoopStart));
      line(u"loop_end=", IntToString(s->mLoopEnd));
    }
    if (s->mTranspose != 0) line(u"transpose=", IntToString(s->mTranspose));
    if (s->mTune != 0) line(u"tune=", IntToString(s->mTune));
    if (s->mVolume != 0.0f) line(u"volume=", FloatToString(s->mVolume));
    if (s->mPanning != 0.0f) line(u"pan=", FloatToString(s->mPanning));
  }
  return lines;
}

void TSfzMultiSampleFile::Write() {
  // The lines are complete before the file is opened, so an exception while building them leaves
  // the file untouched.
  const TStringList lines = WrittenLines(SampleList(), OverlappingMode());
  TFile file(Path());
  if (!file.Open(TFile::kWrite)) ThrowAudioFileError(u"Could not open the file for writing!");
  WriteTextFileLines(file, lines, TString(u"UTF-8"), TString(u"\n"));
  // A full disk shows at the flush at the latest.
  file.Flush();
  file.Close();
}

}  // namespace velmora
