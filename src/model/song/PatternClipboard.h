#pragma once

#include <array>

#include "document/nodes/DocumentListTemplate.h"
#include "document/observables/ObservableListTemplate.h"
#include "document/observables/SerializableList.h"
#include "foundation/math/Numeric.h"
#include "foundation/threads/WeakPtr.h"
#include "model/song/Pattern.h"
#include "model/song/PatternSequence.h"

namespace velmora {

// One of the pattern pool's clipboards: what the line editors copied from
// pattern tracks and phrases, kept as documents so that it can be pasted
// into another track or phrase, or (through the application clipboard's
// slots, which the track, column and block buffers mirror themselves into)
// into another song or instance. The pattern, matrix and sequence buffers
// are document structures only: no operation fills them yet.
//
// Copies and pastes take a mask of eight sub-columns (TMaskBit) and a mix
// flag: a mixed paste writes only the fields the clipboard holds, an
// unmixed one overwrites. GUI role.
class TPatternClipboard : public TDocumentNode {
 public:
  enum TColumnType : int { kNoteColumn = 0, kEffectColumn = 1 };
  struct TColumnTypeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableColumnType = TObservableEnum<TColumnType, TColumnTypeNames>;

  // Bits 5 and 6 are the sample-effect number and amount in note columns,
  // the number and amount in effect columns.
  enum TMaskBit : int {
    kNoteBit = 0,
    kInstrumentBit = 1,
    kVolumeBit = 2,
    kPanningBit = 3,
    kDelayBit = 4,
    kEffectNumberBit = 5,
    kEffectAmountBit = 6,
    kAutomationBit = 7,
    kMaskBitCount = 8
  };
  using TMask = std::array<bool, kMaskBitCount>;
  static TMask FullMask();

  // What a block copy needs of the line editors' selection: its columns
  // (numbered over the note columns, then the effect columns), its lines,
  // and the cursor positions selected in each column (by column number; a
  // column without an entry is selected whole).
  struct TSelection {
    TRange<int> mColumns{-1, -1};
    TRange<int> mLines{0, -1};
    TList<TPair<int, TRange<int>>> mCursorRanges;
    TRange<int> CursorRange(int column) const;
  };

  class TTrackBuffer;
  class TColumnBuffer;
  class TBlockBuffer;
  class TPatternBuffer;
  class TPatternMatrixBuffer;
  class TPatternSequenceBuffer;

  TPatternClipboard();
  ~TPatternClipboard() override;

  TTrackBuffer& TrackBuffer() const { return *mpTrackBuffer; }
  TColumnBuffer& ColumnBuffer() const { return *mpColumnBuffer; }
  TBlockBuffer& BlockBuffer() const { return *mpBlockBuffer; }
  TPatternBuffer& PatternBuffer() const { return *mpPatternBuffer; }
  TPatternMatrixBuffer& PatternMatrixBuffer() const { return *mpPatternMatrixBuffer; }
  TPatternSequenceBuffer& PatternSequenceBuffer() const { return *mpPatternSequenceBuffer; }

  // The editors' sub-column mask (all on at first) and mix flag (off).
  TObservableBaseType<bool>& SubColumnMaskObservable(int bit) {
    return mSubColumnMask[size_t(bit)];
  }
  TMask SubColumnMask() const;
  TObservableBaseType<bool>& MixPasteObservable() { return mMixPaste; }
  bool MixPaste() const { return mMixPaste.Value(); }

  // Whether the node is this clipboard's own buffer, which mirrors itself
  // into the application clipboard.
  bool OwnsBuffer(const TDocumentNode* buffer) const;

  // The index of the instrument whose phrase the container is, -1 for any
  // other container.
  static int PhraseInstrumentIndex(const TPatternLineContainer& container);

 private:
  TPtr<TBlockBuffer> mpBlockBuffer;
  TPtr<TColumnBuffer> mpColumnBuffer;
  TPtr<TTrackBuffer> mpTrackBuffer;
  TPtr<TPatternBuffer> mpPatternBuffer;
  TPtr<TPatternMatrixBuffer> mpPatternMatrixBuffer;
  TPtr<TPatternSequenceBuffer> mpPatternSequenceBuffer;
  std::array<TObservableBaseType<bool>, kMaskBitCount> mSubColumnMask;
  TObservableBaseType<bool> mMixPaste;
};

// The part every buffer shares: the weak link to its clipboard and the
// mirroring through the application clipboard slot named after its class.
class TPatternClipboardBuffer : public TDocumentNode {
 public:
  void SetClipboard(TPatternClipboard* clipboard) { mClipboard = clipboard; }
  TPatternClipboard* Clipboard() const { return mClipboard.Get(); }
  // Failures are shown as errors; the buffer keeps what it got so far.
  void StoreToClipboard();
  void LoadFromClipboard();

 protected:
  // Each only when the buffer is its clipboard's own.
  void StoreIfOwned();
  void LoadIfOwned();

 private:
  TWeakPtr<TPatternClipboard> mClipboard;
  // The content the buffer last stored into its slot.
  TByteArray mStored;
};

class TPatternClipboard::TTrackBuffer : public TPatternClipboardBuffer {
 public:
  TTrackBuffer();
  ~TTrackBuffer() override;

  void LoadingBegins() override;

  TPatternTrack& Track() const { return *mpTrack; }
  int NumberOfVisibleNoteColumns() const { return mNumberOfVisibleNoteColumns.Value(); }
  int NumberOfVisibleEffectColumns() const { return mNumberOfVisibleEffectColumns.Value(); }
  int SourceInstrument() const { return mSourceInstrument; }
  TPatternTrack* AliasTrack() const { return mAliasTrack.Get(); }

  void Copy(const TPatternLineContainer& source, const TMask& mask);
  // With whole set every line up to 511 is pasted, else the target's lines.
  void Paste(TPatternLineContainer& target, const TMask& mask, bool mix, bool whole);

 private:
  TPtr<TPatternTrack> mpTrack;
  TObservableBaseType<int> mNumberOfVisibleNoteColumns;
  TObservableBaseType<int> mNumberOfVisibleEffectColumns;
  TWeakPtr<TPatternTrack> mAliasTrack;
  int mSourceInstrument = -1;
};

class TPatternClipboard::TColumnBuffer : public TPatternClipboardBuffer {
 public:
  TColumnBuffer();
  ~TColumnBuffer() override;

  TObservableList<TPatternLine>& Lines() { return mLines; }
  TColumnType ColumnType() const { return mColumnType.EnumValue(); }
  TSerializableList<TObservableBaseType<bool>>& SubColumnMask() { return mSubColumnMask; }
  int SourceInstrument() const { return mSourceInstrument; }

  // The sub-column mask of one column from the cursor positions selected
  // in it.
  static TMask NoteSubColumnMask(const TPatternLineContainer& container, const TRange<int>& cursor);
  static TMask EffectSubColumnMask(const TRange<int>& cursor);

  void Copy(const TPatternLineContainer& source, const TRange<int>& lines, TColumnType type,
            int column, const TMask& subMask, const TMask& mask);
  // Lines past 511 are dropped.
  void Paste(TPatternLineContainer& target, int firstLine, TColumnType targetType, int column,
             const TMask& mask, bool mix);

 private:
  void PasteLine(TPatternLine& target, const TPatternLineContainer& container,
                 const TPatternLine& source, TColumnType targetType, int column, const TMask& bits,
                 bool mix, int noteInstrument) const;

  TObservableList<TPatternLine> mLines;
  TObservableColumnType mColumnType{kNoteColumn};
  TSerializableList<TObservableBaseType<bool>> mSubColumnMask;
  int mSourceInstrument = -1;
};

class TPatternClipboard::TBlockBuffer : public TPatternClipboardBuffer {
 public:
  using TColumnList = TDocumentList<TColumnBuffer>;

  TBlockBuffer();
  ~TBlockBuffer() override;

  TDocumentList<TColumnList>& Columns() const { return *mpColumns; }

  void Copy(const TPatternLineContainer& source, const TSelection& selection, const TMask& mask);
  // The lines of the first column copied, 0 for none.
  int LineCount();
  void Paste(TPatternLineContainer& target, int column, int line, const TMask& mask, bool mix);
  // A placement that fails is skipped.
  void PasteColumns(TPatternLineContainer& target, const TColumnList& columns, int column, int line,
                    const TMask& mask, bool mix) const;

 private:
  TPtr<TDocumentList<TColumnList>> mpColumns;
};

class TPatternClipboard::TPatternBuffer : public TPatternClipboardBuffer {
 public:
  TPatternBuffer();
  ~TPatternBuffer() override;

  TDocumentList<TTrackBuffer>& Tracks() const { return *mpTracks; }
  TDocumentList<TTrackBuffer>& SpecialTracks() const { return *mpSpecialTracks; }

 private:
  TPtr<TDocumentList<TTrackBuffer>> mpTracks;
  TPtr<TDocumentList<TTrackBuffer>> mpSpecialTracks;
  TObservableBaseType<int> mNumOfLines{0};
  TObservableBaseType<TString> mName;
};

// A sequence position pair whose equal assignment announces nothing.
using TObservablePatternSequencePos = TObservableBaseType<TPatternSequencePos>;

class TPatternClipboard::TPatternMatrixBuffer : public TPatternClipboardBuffer {
 public:
  TPatternMatrixBuffer();
  ~TPatternMatrixBuffer() override;

  TDocumentList<TPatternBuffer>& Patterns() const { return *mpPatterns; }
  TDocumentList<TPatternSequenceEntry>& PatternSequenceEntries() const {
    return *mpPatternSequenceEntries;
  }
  TObservableList<TObservablePatternSequencePos>& PatternTrackSlots() { return mPatternTrackSlots; }

 private:
  TPtr<TDocumentList<TPatternBuffer>> mpPatterns;
  TPtr<TDocumentList<TPatternSequenceEntry>> mpPatternSequenceEntries;
  TObservableList<TObservablePatternSequencePos> mPatternTrackSlots;
};

class TPatternClipboard::TPatternSequenceBuffer : public TPatternClipboardBuffer {
 public:
  TPatternSequenceBuffer();
  ~TPatternSequenceBuffer() override;

  TPatternMatrixBuffer& MatrixBuffer() const { return *mpMatrixBuffer; }

 private:
  TPtr<TPatternMatrixBuffer> mpMatrixBuffer;
};

}  // namespace velmora
