#pragma once

#include "editors/phrase/PatternLineEditor.h"
#include "editors/phrase/PatternSelection.h"

namespace velmora {

class TInstrumentPhrase;
class TVelmoraSong;

// The phrase editor's block, column and phrase commands on the selected
// phrase of the song's selected instrument. Each editing command names its
// step first; the line editor's operation it runs cannot rename it.
class TInstrumentPhraseEditor : public TPatternLineEditor {
 public:
  enum TScope : int { kBlockScope = 0, kColumnScope = 1, kPhraseScope = 2 };

  // One phrase, one track: the ranges of the scope, fields by the block
  // selection's sub-columns (block) or all of them.
  class TPhraseEditorLineIterator : public TLineIterator {
   public:
    // Block scope clamps the selection in place.
    TPhraseEditorLineIterator(TInstrumentPhrase* phrase, TScope scope,
                              TPatternSelection& selection);

    TRange<int> ContainerRange() const override { return {0, 1}; }
    TRange<int> TrackRange() const override { return {0, 1}; }
    TRange<int> LineRange(int) const override { return mLines; }
    TRange<int> NoteColumnRange(int) const override { return mNoteColumns; }
    TRange<int> EffectColumnRange(int) const override { return mEffectColumns; }
    void SelectNoteColumnFields(const TPatternLineContainer& container, int column,
                                const TMask& mask, TFieldFlags& flags) const override;
    void SelectEffectColumnFields(const TPatternLineContainer& container, int column,
                                  const TMask& mask, TFieldFlags& flags) const override;
    bool CoversWholeContainer(int) const override { return mScope == kPhraseScope; }
    TPatternLineContainer* LineContainer(int, int) const override;
    bool IsContainerSkipped(int) const override { return false; }

   private:
    TRange<int> mNoteColumns{-1, -1};
    TRange<int> mEffectColumns{-1, -1};
    TRange<int> mLines{-1, -1};
    TScope mScope;
    TPatternSelection mSelection;
    TPtr<TInstrumentPhrase> mpPhrase;
  };

  explicit TInstrumentPhraseEditor(TVelmoraSong* song);
  ~TInstrumentPhraseEditor() override;

  TInstrumentPhrase* SelectedPhrase() const;
  // The pattern clipboard of the current clipboard index.
  TPatternClipboard* Clipboard() const;

  void Cut(TScope scope, TPatternSelection& selection, const TMask& mask);
  // A TReadableException of the clipboard's buffers is shown as a warning
  // and answers false.
  bool Copy(TScope scope, TPatternSelection& selection, const TMask& mask);
  void Paste(TScope scope, const TMask& mask, bool mix);
  void PasteContinuously(const TMask& mask, bool mix);
  void Clear(TScope scope, TPatternSelection& selection, const TMask& mask);
  void Randomize(TScope scope, TPatternSelection& selection, const TMask& mask);
  void Flip(TScope scope, TPatternSelection& selection, const TMask& mask);
  void Shrink(TScope scope, TPatternSelection& selection, const TMask& mask);
  void Expand(TScope scope, TPatternSelection& selection, const TMask& mask);
  void InterpolateLinear(TScope scope, TPatternSelection& selection, const TMask& mask);
  void InterpolateLogarithmic(TScope scope, TPatternSelection& selection, const TMask& mask);
  void InterpolateExponential(TScope scope, TPatternSelection& selection, const TMask& mask);
  void Humanize(int32_t numerator, int32_t denominator, TScope scope, TPatternSelection& selection,
                const TMask& mask);
  void HumanizeDefault(TScope scope, TPatternSelection& selection, const TMask& mask);
  void QuantizeNotes(int grid, TScope scope, TPatternSelection& selection, bool preserveLengths);
  void TransposeNotes(int semitones, TScope scope, TPatternSelection& selection, bool onlyIfAllFit);

  void SelectPreviousPhrase();
  void SelectNextPhrase();
  void SelectFirstPhrase();
  void SelectLastPhrase();

 private:
  // Names the step and runs the operation on the scope's iterator; nothing
  // without a phrase.
  template <typename TOperation>
  void RunScoped(const char16_t* name, TScope scope, TPatternSelection& selection,
                 TOperation operation);
  void SelectPhraseBy(int (*choose)(int selected, int count));
  void CopyInto(TPatternClipboard& clipboard, TInstrumentPhrase& phrase, TScope scope,
                TPatternSelection& selection, const TMask& mask);
  // Pastes the block buffer at the line, at the cursor's column.
  void PasteBlockAt(TInstrumentPhrase& phrase, int line, const TMask& mask, bool mix);

  TPtr<TVelmoraSong> mpSong;
};

}  // namespace velmora
