/*
 * Registers the pattern editor preferences as document members and supplies the key commands that
 * change the edit step and the record quantization. A row of the key table names a command
 * function; the command fetches its observable value through a preferences singleton and hands it
 * to ChangeOnPress with a small rule for the new value. The edit step lives in TPatternEditorPrefs
 * and the quantization in TPlayerPrefs, and a command does nothing while its singleton does not
 * exist. The line number converter reads the hexadecimal preference once, when it is made.
 */
#include "editors/phrase/PatternEditorPrefs.h"

#include <algorithm>
#include <array>

#include "model/playback/PlayerPrefs.h"

namespace velmora {

// Indexed by TPatternFont, so the order must follow the enum. The font is stored by these names,
// so changing one stops matching preferences that were saved with the old text.
const char* const TPatternEditorPrefs::kPatternFontNames[kNumPatternFonts] = {"Small", "Normal",
                                                                              "Big", "Huge"};

// The members already hold their defaults from the header's initializers when this body runs; it
// only registers them. Registration order matters for the two XML comments: each heads the members
// added after it, so a new matrix member belongs before the "Pattern Editor" comment.
TPatternEditorPrefs::TPatternEditorPrefs() {
  AddXmlComment(TString(u"Pattern Sequencer / Matrix"));
  VELMORA_ADD_MEMBER(mPatternMatrixIsVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternMatrixShowTrackNames, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternMatrixShowTrackMeters, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternMatrixShowTrackColors, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternMatrixShowContentRepeats, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternMatrixOrientationFlipped, kMemberWritten);
  AddXmlComment(TString(u"Pattern Editor"));
  VELMORA_ADD_MEMBER(mPatternNrFormatIsHex, kMemberWritten);
  VELMORA_ADD_MEMBER(mHideZeroPatternEffects, kMemberWritten);
  VELMORA_ADD_MEMBER(mContinuesPatternEditing, kMemberWritten);
  VELMORA_ADD_MEMBER(mShowPreviousAndNextPattern, kMemberWritten);
  VELMORA_ADD_MEMBER(mSyntaxHighlightingInPattern, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternVSpacing, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternHSpacing, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternFont, kMemberWritten);
  VELMORA_ADD_MEMBER(mSingleClickNavigationInPatternEditor, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstantDragAndDropInPatternEditor, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternEditorShowTrackColors, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternEditorViewRouting, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternEditorViewPanning, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternEditorSingleTrackModeInMatrix, kMemberWritten);
  VELMORA_ADD_MEMBER(mPatternEditStep, kMemberWritten);
  VELMORA_ADD_MEMBER(mRecordParameterTweaksToEnvelopes, kMemberWritten);
  VELMORA_ADD_MEMBER(mAdvancedEditIsVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mAdvancedEditMaskPaneIsVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mAdvancedEditCutCopyPaneIsVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mAdvancedEditEffectPaneIsVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mAdvancedEditInstrumentPaneIsVisible, kMemberWritten);
  VELMORA_ADD_MEMBER(mAdvancedEditNotePaneIsVisible, kMemberWritten);
  UpdateElementName();
}

namespace {

// Upper limits for the commands only. A loaded value may lie above them, which is why the commands
// below compare before they replace.
constexpr int kMaxEditStep = 64;
constexpr int kMaxRecordQuantization = 32;

// Answers null without a preferences instance; ChangeOnPress takes that as nothing to do, so the
// commands need no check of their own.
TObservableBaseType<int>* EditStep() {
  TPatternEditorPrefs* pPrefs = TPatternEditorPrefs::Instance();
  return pPrefs ? &pPrefs->mPatternEditStep : nullptr;
}

TObservableBaseType<int>* RecordQuantization() {
  TPlayerPrefs* pPrefs = TPlayerPrefs::Instance();
  return pPrefs ? &pPrefs->mRecordQuantizationAmount : nullptr;
}

// Runs the change on the press; `change` answers the new value or the old
// one to leave it (the setter notifies nobody for an equal value).
template <typename TChange>
void ChangeOnPress(bool released, TObservableBaseType<int>* value, TChange change) {
  // A key command is called for the release too; acting on it would apply each change twice.
  if (released || !value) {
    return;
  }
  value->SetValue(change(value->Value()));
}

}  // namespace

// Stops at 64. A larger loaded value, say 70, is left as it is instead of being pulled down.
void IncreaseEditStep(bool released, bool /*repeat*/) {
  ChangeOnPress(released, EditStep(),
                [](int step) { return step < kMaxEditStep ? step + 1 : step; });
}

// Goes down to 0, one lower than halving reaches. A loaded 70 becomes 69, so values above the
// limit can be stepped back into range.
void DecreaseEditStep(bool released, bool /*repeat*/) {
  ChangeOnPress(released, EditStep(), [](int step) { return step > 0 ? step - 1 : step; });
}

void DoubleEditStep(bool released, bool /*repeat*/) {
  ChangeOnPress(released, EditStep(), [](int step) {
    // From 40 the doubled 80 is clamped to 64. A step of 0 stays 0, since doubling cannot leave
    // it. For a loaded 100 the candidate is 64, and the comparison below keeps 100, so this
    // command never lowers the step.
    const int candidate = std::clamp(step * 2, 0, kMaxEditStep);
    return candidate > step ? candidate : step;
  });
}

void HalveEditStep(bool released, bool /*repeat*/) {
  ChangeOnPress(released, EditStep(), [](int step) {
    // The lower clamp of 1 keeps halving from reaching 0: 5 gives 2, 2 gives 1, and 1 stays. For a
    // step of 0 the candidate is 1, which the comparison below rejects, so halving never raises
    // the step. A loaded 200 gives 100, clamped to 64.
    const int candidate = std::clamp(step / 2, 1, kMaxEditStep);
    return candidate < step ? candidate : step;
  });
}

// The value is a template argument because a table row holds a plain function pointer, which
// cannot carry a captured number. Each N used in the table makes its own function.
template <int kStep>
void SetEditStepTo(bool released, bool /*repeat*/) {
  ChangeOnPress(released, EditStep(), [](int) { return kStep; });
}

// Stops at 32 and leaves a larger loaded amount alone.
void IncreaseRecordQuantization(bool released, bool /*repeat*/) {
  ChangeOnPress(released, RecordQuantization(),
                [](int amount) { return amount < kMaxRecordQuantization ? amount + 1 : amount; });
}

// Stops at 1, unlike the edit step, which may reach 0.
void DecreaseRecordQuantization(bool released, bool /*repeat*/) {
  ChangeOnPress(released, RecordQuantization(),
                [](int amount) { return amount > 1 ? amount - 1 : amount; });
}

template <int kAmount>
void SetRecordQuantizationTo(bool released, bool /*repeat*/) {
  ChangeOnPress(released, RecordQuantization(), [](int) { return kAmount; });
}

namespace {

constexpr const char16_t* kEditStepTopic = u"Edit Step";
constexpr const char16_t* kRecordTopic = u"Record";
constexpr int32_t kControl = kKeyModifierControl;
constexpr int32_t kShiftControl = kKeyModifierShift | kKeyModifierControl;
constexpr int32_t kMinusKey = 51;
// Relies on the key codes of the digits following one another from kKeyCodeDigit0.
constexpr int32_t Digit(int digit) { return kKeyCodeDigit0 + digit; }

// Each row gives topic, command name, function, default key, modifiers and whether auto-repeat
// calls the function. Only the relative commands repeat; setting a fixed value again would change
// nothing. Both topics share the same keys and differ by modifier: Control for the edit step,
// Shift and Control for the quantization, Alt for doubling and halving. Rows with kKeyCodeNone
// have no default key.
constexpr TKeyBindingRow kPatternKeyBindings[] = {
    {kEditStepTopic, u"Increase EditStep", &IncreaseEditStep, kKeyCodeEquals, kControl, true},
    {kEditStepTopic, u"Decrease EditStep", &DecreaseEditStep, kMinusKey, kControl, true},
    {kEditStepTopic, u"Double EditStep", &DoubleEditStep, kKeyCodeEquals, kKeyModifierAlt, true},
    {kEditStepTopic, u"Halve EditStep", &HalveEditStep, kMinusKey, kKeyModifierAlt, true},
    {kEditStepTopic, u"Set EditStep To 0", &SetEditStepTo<0>, Digit(0), kControl, false},
    {kEditStepTopic, u"Set EditStep To 1", &SetEditStepTo<1>, Digit(1), kControl, false},
    {kEditStepTopic, u"Set EditStep To 2", &SetEditStepTo<2>, Digit(2), kControl, false},
    {kEditStepTopic, u"Set EditStep To 3", &SetEditStepTo<3>, Digit(3), kControl, false},
    {kEditStepTopic, u"Set EditStep To 4", &SetEditStepTo<4>, Digit(4), kControl, false},
    {kEditStepTopic, u"Set EditStep To 5", &SetEditStepTo<5>, Digit(5), kControl, false},
    {kEditStepTopic, u"Set EditStep To 6", &SetEditStepTo<6>, Digit(6), kControl, false},
    {kEditStepTopic, u"Set EditStep To 7", &SetEditStepTo<7>, Digit(7), kControl, false},
    {kEditStepTopic, u"Set EditStep To 8", &SetEditStepTo<8>, Digit(8), kControl, false},
    {kEditStepTopic, u"Set EditStep To 9", &SetEditStepTo<9>, Digit(9), kControl, false},
    {kEditStepTopic, u"Set EditStep To 12", &SetEditStepTo<12>, kKeyCodeNone, 0, false},
    {kEditStepTopic, u"Set EditStep To 16", &SetEditStepTo<16>, kKeyCodeNone, 0, false},
    {kEditStepTopic, u"Set EditStep To 18", &SetEditStepTo<18>, kKeyCodeNone, 0, false},
    {kEditStepTopic, u"Set EditStep To 24", &SetEditStepTo<24>, kKeyCodeNone, 0, false},
    {kEditStepTopic, u"Set EditStep To 32", &SetEditStepTo<32>, kKeyCodeNone, 0, false},
    {kRecordTopic, u"Increase Quantization", &IncreaseRecordQuantization, kKeyCodeEquals,
     kShiftControl, true},
    {kRecordTopic, u"Decrease Quantization", &DecreaseRecordQuantization, kMinusKey, kShiftControl,
     true},
    {kRecordTopic, u"Set Quantization To 1", &SetRecordQuantizationTo<1>, Digit(1), kShiftControl,
     false},
    {kRecordTopic, u"Set Quantization To 2", &SetRecordQuantizationTo<2>, Digit(2), kShiftControl,
     false},
    {kRecordTopic, u"Set Quantization To 3", &SetRecordQuantizationTo<3>, Digit(3), kShiftControl,
     false},
    {kRecordTopic, u"Set Quantization To 4", &SetRecordQuantizationTo<4>, Digit(4), kShiftControl,
     false},
    {kRecordTopic, u"Set Quantization To 5", &SetRecordQuantizationTo<5>, Digit(5), kShiftControl,
     false},
    {kRecordTopic, u"Set Quantization To 6", &SetRecordQuantizationTo<6>, Digit(6), kShiftControl,
     false},
    {kRecordTopic, u"Set Quantization To 7", &SetRecordQuantizationTo<7>, Digit(7), kShiftControl,
     false},
    {kRecordTopic, u"Set Quantization To 8", &SetRecordQuantizationTo<8>, Digit(8), kShiftControl,
     false},
    {kRecordTopic, u"Set Quantization To 9", &SetRecordQuantizationTo<9>, Digit(9), kShiftControl,
     false},
    {kRecordTopic, u"Set Quantization To 12", &SetRecordQuantizationTo<12>, kKeyCodeNone, 0, false},
    {kRecordTopic, u"Set Quantization To 16", &SetRecordQuantizationTo<16>, kKeyCodeNone, 0, false},
    {kRecordTopic, u"Set Quantization To 18", &SetRecordQuantizationTo<18>, kKeyCodeNone, 0, false},
    {kRecordTopic, u"Set Quantization To 24", &SetRecordQuantizationTo<24>, kKeyCodeNone, 0, false},
    {kRecordTopic, u"Set Quantization To 32", &SetRecordQuantizationTo<32>, kKeyCodeNone, 0, false},
};

}  // namespace

// The rows are static and stay owned by this file; `count` receives their number, 35, taken from
// the array so that it follows added rows.
const TKeyBindingRow* PatternEditStepKeyBindings(int& count) {
  count = int(std::size(kPatternKeyBindings));
  return kPatternKeyBindings;
}

TPtr<TValueConverter<int>> NewLineNumberConverter(const TRange<int>& range) {
  const TPatternEditorPrefs* prefs = TPatternEditorPrefs::Instance();
  const bool hex = prefs && prefs->mPatternNrFormatIsHex.Value();
  const TPtr<TValueConverter<int>> converter(new TValueConverter<int>(
      range, TString(), TString(), TString(hex ? u"%.2X" : u"%.2d"), TString(hex ? u"%X" : u"%d")));
  // 16 moves the second hexadecimal digit by one, as from 0A to 1A; decimal converters keep their
  // own large step.
  if (hex) converter->SetLargeStep(16);
  return converter;
}

}  // namespace velmora
