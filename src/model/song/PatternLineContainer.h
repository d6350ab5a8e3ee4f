#pragma once

#include "document/handles/ScriptingHandles.h"
#include "document/observables/ObservableListTemplate.h"
#include "foundation/threads/Lock.h"
#include "model/devices/presets/PresetDocumentNode.h"
#include "model/song/PatternLine.h"

namespace velmora {

// The base of everything made of pattern lines (the tracks of a pattern, the
// phrases of an instrument). It stores only the lines that are not empty, in
// line order, and finds a line by its number at once; a line it does not
// store reads as the shared empty line. Line numbers run from 0 to 511; a
// stored line with any other number (read from a file, or given by a text)
// stays in the list but is reached by no number.
//
// Every change of a stored line reaches the line-changed listeners, which may
// live in other threads (the player's mirrors) and may come and go while
// notifications run; the line-set listener (the pattern) hears of each line
// SetLine stores when asked to notify.
//
// The subclasses tell how many lines and which columns they show; on those
// the container bases the line editors' cursor arithmetic and digit entry.
class TPatternLineContainer : public TPresetDocumentNode {
 public:
  static constexpr int kNumberOfLines = 512;
  static constexpr int kMaxNoteColumns = 12;
  static constexpr int kMaxEffectColumns = 8;

  // The fields of a note column and of an effect column, as the cursor
  // addresses them.
  enum TNoteColumnField : int {
    kNoteField = 0,
    kInstrumentField = 1,
    kVolumeField = 2,
    kPanningField = 3,
    kDelayField = 4,
    kSampleEffectNumberField = 5,
    kSampleEffectAmountField = 6
  };
  enum TEffectColumnField : int { kEffectNumberField = 0, kEffectAmountField = 1 };

  // Called with the line's number, its columns before and after the change.
  using TLineChangedFunction = void (*)(void* context, TPatternLineContainer* container,
                                        int index, const TPatternLine& oldLine,
                                        const TPatternLine& newLine);
  struct TLineNotifier {
    void* mpContext = nullptr;
    TLineChangedFunction mpFunction = nullptr;
    bool operator==(const TLineNotifier&) const = default;
  };

  class TLineSetListener {
   public:
    virtual void LineWasSet(TPatternLineContainer* container, int index) = 0;

   protected:
    ~TLineSetListener() = default;
  };

  TPatternLineContainer();
  ~TPatternLineContainer() override;

  void LoadingEnds(bool success) override;

  // ---- what the subclasses show
  virtual int NumberOfLines() const = 0;
  virtual void SetNumberOfLines(int count) = 0;
  virtual int MinVisibleNoteColumns() const = 0;
  virtual int MaxVisibleNoteColumns() const = 0;
  virtual int NumberOfVisibleNoteColumns() const = 0;
  virtual void SetNumberOfVisibleNoteColumns(int count) = 0;
  virtual int MinVisibleEffectColumns() const = 0;
  virtual int MaxVisibleEffectColumns() const = 0;
  virtual int NumberOfVisibleEffectColumns() const = 0;
  virtual void SetNumberOfVisibleEffectColumns(int count) = 0;
  virtual bool InstrumentColumnIsVisible() const = 0;
  virtual void SetInstrumentColumnVisible(bool visible) = 0;
  virtual bool VolumeColumnIsVisible() const = 0;
  virtual void SetVolumeColumnVisible(bool visible) = 0;
  virtual bool PanningColumnIsVisible() const = 0;
  virtual void SetPanningColumnVisible(bool visible) = 0;
  virtual bool DelayColumnIsVisible() const = 0;
  virtual void SetDelayColumnVisible(bool visible) = 0;
  virtual bool SampleEffectsColumnIsVisible() const = 0;
  virtual void SetSampleEffectsColumnVisible(bool visible) = 0;
  virtual bool IsEffectCommandValid(TPatternLineCharPair number) const = 0;
  // A volume, panning, pitch or delay command of the note column ('0' and a
  // letter) other than 0J, 0L, 0P, 0W and 0X.
  virtual bool IsSampleEffectCommandAllowed(TPatternLineCharPair number) const;

  // ---- lines
  virtual bool HasNonEmptyLines() const;
  virtual TObservableList<TPatternLine>& Lines() { return mLines; }
  virtual bool LineIsEmpty(int index) const;
  virtual const TPatternLine& Line(int index) const;
  // Names the undo step "Change Patternline"; stores the line's columns
  // under the number (an empty line removes the stored one), then with
  // `notify` tells the line-set listeners. A number outside 0-511 is
  // ignored.
  virtual void SetLine(int index, const TPatternLine& line, bool notify);
  virtual void Clear() { ClearAllLines(); }
  virtual void CopyFrom(const TPatternLineContainer& other) { CopyLinesFrom(other); }
  // The other's shown lines from `firstLine` on; lines past 511 are dropped.
  virtual void PasteLinesAt(const TPatternLineContainer& other, int firstLine);
  virtual void ResetLines() { ClearAllLines(); }
  virtual void SwapNoteColumns(int a, int b);
  virtual void SwapEffectColumns(int a, int b);
  virtual void LineChanged(int index, const TPatternLine& oldLine, const TPatternLine& newLine);

  const TObservableList<TPatternLine>& Lines() const { return mLines; }
  void ClearAllLines();
  // Rewrites the lines the container stores itself (never an alias
  // target's): the edit answers whether it changed the line, which is then
  // stored without notifying the line-set listeners.
  template <typename TEdit>
  void EditStoredLines(TEdit edit) {
    TList<int> indices;
    for (int i = 0; i < mLines.Count(); ++i) {
      const int index = mLines[i].Index();
      if (index >= 0 && index < kNumberOfLines) {
        indices.Append(index);
      }
    }
    for (const int index : indices) {
      TPatternLine line(TPatternLineContainer::Line(index));
      if (edit(index, line)) {
        TPatternLineContainer::SetLine(index, line, false);
      }
    }
  }
  // All 512 lines of the other container.
  void CopyLinesFrom(const TPatternLineContainer& other);

  // True while some stored line is not empty; left alone while loading.
  TObservableBaseType<bool>& HasContentObservable() { return mHasContent; }
  TScriptingHandle<TPatternLineContainer>& ScriptingHandle() { return mScriptingHandle; }

  // ---- listeners
  void AddLineListener(void* context, TLineChangedFunction function);
  void RemoveLineListener(void* context, TLineChangedFunction function);
  void AddLineSetListener(TLineSetListener* listener);
  void RemoveLineSetListener(TLineSetListener* listener);

  // ---- cursor positions: one for the note, two for each two-character
  // field that is shown
  int PositionsPerNoteColumn() const;
  int NumberOfSubColumns() const;
  // The first position of a field, -1 for no field.
  int NoteColumnFieldPosition(int field) const;
  // The field under a position, -1 for none.
  int NoteColumnFieldAt(int position) const;
  static int EffectColumnFieldPosition(int field);
  static int EffectColumnFieldAt(int position);

  // Enters a typed digit (0-35, -1 clears) into the field under the cursor
  // position of a line; digits the field can't hold change nothing.
  void SetNoteColumnFields(int line, int column, int position, int digit);
  void SetEffectColumnFields(int line, int column, int position, int digit);

  // ---- line and column edits
  // Every line from the index moves one down; line 511 falls off.
  void InsertLine(int index);
  // Every line below the index moves one up; line 511 becomes empty.
  void DeleteLine(int index);
  // Moves the MIDI commands of the panning sub-column (with the instrument
  // and delay that go with them) from one note column to another.
  void MoveMidiCommands(int fromColumn, int toColumn);
  // Effect column 0 carries the value of a MIDI command of the line's last
  // shown note column.
  bool EffectColumnHoldsMidiValue(int line, int effectColumn) const {
    return EffectColumnHoldsMidiValue(Line(line), effectColumn);
  }
  // The same for a line as it is given (such as one just replaced).
  bool EffectColumnHoldsMidiValue(const TPatternLine& line, int effectColumn) const;
  // Looks from `startLine` for the next note of the column: 0 for a note,
  // 1 for a note-off, 2 and 3 for a cut command ('C') in the volume and in
  // the panning before any note, -1 when none is found; `position` is the
  // line it stopped at.
  int ScanColumn(int column, int startLine, int& position, bool backwards) const;
  // Removes the note-offs and cut commands between the line and the next
  // (previous) note of the column.
  int ScanColumnForward(int column, int line);
  int ScanColumnBackward(int column, int line);

 private:
  void LineAdded(TObservable* sender, TNotificationKind kind);
  void LineRemoved(TObservable* sender, TNotificationKind kind);
  void StoredLineChanged(TObservable* sender, TNotificationKind kind);
  void ListChanged();

  void RebuildLineLookup();
  TPatternLine* StoredLine(int index) const;
  void InsertStoredLine(int index, const TPatternLine& line);
  void RemoveStoredLine(const TPatternLine* line);
  TList<int> StoredLineIndices() const;
  int ScanColumnAndClear(int column, int line, bool backwards);

  template <typename TColumn>
  void SwapColumns(int a, int b, const TColumn& (TPatternLine::*column)(int) const,
                   void (TPatternLine::*put)(int, const TColumn&, bool));

  TObservableList<TPatternLine> mLines;
  TCriticalSection mListenerLock;
  TList<TLineNotifier> mLineListeners;
  TList<TLineSetListener*> mLineSetListeners;
  TScriptingHandle<TPatternLineContainer> mScriptingHandle{this};
  TObservableBaseType<bool> mHasContent;
  // Line number to stored line, as long as the highest reachable number + 1.
  TList<TPatternLine*> mLineLookup;
  // The columns and number of a stored line just before it changes.
  TPatternLine mSnapshotLine;
  int mSnapshotIndex = -1;
};

}  // namespace velmora
