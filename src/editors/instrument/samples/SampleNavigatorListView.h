#pragma once

#include <cstdint>

#include "gui/views/DragContent.h"
#include "gui/views/ListView.h"

namespace velmora {

class TDirectory;
class TInstrumentSampleGenerator;
class TMenuEntry;
class TSample;
class TSampleGeneratorView;
class TSampleSplitMapContainerView;
class TSampleSplitMapView;
class TTextField;
class TVelmoraInstrument;
class TVelmoraSong;

// A dragged row of the sample list: the sample, and the generator it
// belonged to when the drag began.
class TSampleNavigatorListDragContent : public TDragContent {
 public:
  TSampleNavigatorListDragContent(TView* source, TSample* sample);
  ~TSampleNavigatorListDragContent() override;

  static constexpr const char16_t* kType = u"SampleNavigatorListItem";

  const TList<TWeakPtr<TSample>>& Samples() const { return mSamples; }
  TInstrumentSampleGenerator* SampleGenerator() const { return mSampleGenerator.Get(); }
  bool CanCopy() const override { return true; }
  // Rows move within their own list.
  bool CanBeDroppedOntoSource() const override { return true; }

 private:
  TList<TWeakPtr<TSample>> mSamples;
  TWeakPtr<TInstrumentSampleGenerator> mSampleGenerator;
};

// The samples of the selected instrument as rows beside the instrument
// editor: one row per keyzone of the keyzone editor's layer, or one per
// sample in sample order (sliced, or while the phrase editor shows its
// sample column), with narrow note, velocity, modulation and FX columns.
// Its selection follows the song's selected sample and the keyzone
// editor's selection, and writes back to both; a lamp lights on each
// visible row whose sample sounds. Its commands insert, delete, duplicate,
// move, copy, paste, rename and save samples, each an undo step of the
// generator. GUI role.
class TSampleNavigatorListView : public TListView {
 public:
  static constexpr int32_t kRowHeight = 14;

  TSampleNavigatorListView(TSampleGeneratorView* generatorView, TVelmoraSong* song);
  ~TSampleNavigatorListView() override;

  // ---- rows
  TInstrumentSampleGenerator* SampleGenerator() const;
  bool IsSliced() const;
  int32_t RowCount() const { return mRows.Count(); }
  // Null for a row of a sample gone meanwhile.
  TSample* RowSample(int32_t row) const;
  int32_t RowOfSample(const TSample* sample) const;
  bool IsAllSamplesMode() const;
  // The phrase editor shows instead of the panes, with its sample column.
  bool IsPhraseSampleColumnShown() const;
  void RebuildRows();

  // ---- columns
  enum TColumn : int32_t { kIndexColumn, kNoteColumn, kVelocityColumn, kModulationColumn, kEffectColumn };
  bool IsColumnShown(TColumn column) const { return mColumns[column].mShown; }
  bool IsColumnHighlighted(TColumn column) const { return mColumns[column].mHighlighted; }
  int32_t ColumnWidth(TColumn column) const { return mColumns[column].mWidth; }
  const TList<bool>& PlayingFlags() const { return mPlayingFlags; }
  void RefreshPlayingFlags();
  // Whether a sample of an instrument sounds; the engine's player song
  // unless set (null puts it back).
  using TPlayingQuery = bool (*)(void* owner, int32_t instrument, int32_t sample);
  void SetPlayingQuery(TPlayingQuery query, void* owner);

  // ---- layers: 0 while no keyzone lies on the note-off layer
  int CurrentLayer() const;
  void SetCurrentLayer(int layer);
  TPtr<TView> CreateLayerSwitch();
  TView* LayerSwitch() const { return mpLayerSwitch.Get(); }
  void UpdateLayerSwitch();

  // ---- selection: the anchor row is the row selected last
  int32_t AnchorRow() const;
  TSample* SelectedRowSample() const;
  TList<int> SelectedSampleIndexes() const;
  TList<TSample*> SelectedSamples() const;
  void SelectRowsOfSamples(const TList<TSample*>& samples);
  bool CanEditSamples() const;
  bool CanDeleteSamples() const;

  // ---- commands
  void InsertNewSample();
  void DeleteSelectedSamples();
  void DuplicateSelectedSamples();
  void MoveSelectedSamplesToOtherLayer();
  void SelectAllRows();
  bool CopySelectedSample();
  bool PasteSample();
  void CutSelectedSample();
  bool CanPaste() const;
  // Which clipboard a paste takes: the one filled last (the smaller age).
  enum class TPasteSource { kNone, kList, kSampleEditor };
  static TPasteSource ChoosePasteSource(bool listHasContent, float listAgeMs, bool editorHasContent,
                                        float editorAgeMs);
  void BeginRename();
  void FinishRename();
  void EndRename();
  TTextField* RenameField() const { return mpRenameField.Get(); }
  void SaveAllSamplesIntoFolder();
  // The files "Save All Samples As..." writes into the folder: one name
  // (without the extension) per sample with data, empty for the others.
  static TList<TString> SaveAllFileNames(const TInstrumentSampleGenerator& generator);
  TList<TPtr<TMenuEntry>> ContextMenuEntries();
  void ShowContextMenu(const TPoint& point);

  // ---- drops and live notes
  // The sample index a drop before the row lands on.
  int32_t DropTargetIndex(int32_t row) const;
  void DropListItem(TSampleNavigatorListDragContent& content, int32_t operation, int32_t row);
  void DropFiles(const TList<TString>& files, int32_t row);
  void OnLiveNote(int32_t instrument, int32_t note, int32_t velocity, bool noteOn);

  // ---- list and view hooks
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) override;
  bool OnRightMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  void Refresh() override;
  TString ToolTip() const override;
  void OnSelectionChanged() override;
  void OnRowActivated(int32_t index, int32_t flags) override;
  void DrawRow(TSurface& surface, int32_t y, int32_t index, const TColor& textColor,
               const TColor& backColor) override;
  void Draw(TSurface& surface) override;
  bool CanDragRows(const TList<int32_t>& indexes) override;
  TPtr<TDragContent> CreateDragContent(const TList<int32_t>& indexes) override;
  void OnDropAtRow(int32_t x, int32_t y, TDragContent* content, int32_t modifiers,
                   int32_t row) override;

  static constexpr const char* kNoSamplesText = "No samples present";

 private:
  struct TColumnState {
    int32_t mWidth = 80;
    bool mShown = false;
    bool mHighlighted = false;
  };

  TVelmoraInstrument* Instrument() const;
  TSampleSplitMapView* SplitMapView() const;
  TSampleSplitMapContainerView* Container() const;
  int32_t ActivePane() const;
  void AttachToInstrument();
  void ObserveInstrument(TVelmoraInstrument* instrument, bool observe);
  void OnObserved(TObservable* sender, TNotificationKind kind);
  void UpdateColumns(TInstrumentSampleGenerator* generator);
  int32_t ExtraColumnsWidth() const;
  void CopySongToList();
  void CopyListToSong();
  void CopyKeyzonesToList();
  void CopyListToKeyzones();
  void StopSampleLoading() const;
  void SelectRowAndShow(int32_t row);
  bool IsShownWithParents() const;
  static bool HandleKey(void* owner, const TKeyboardKey& key, int32_t released, bool repeat);
  bool HandleCommandKey(const TKeyboardKey& key, int32_t released, bool repeat);
  static void LiveNoteCallback(void* context, int32_t instrument, int32_t note, int32_t velocity,
                               bool noteOn);
  void OnRenameStateChanged();

  TWeakPtr<TSampleGeneratorView> mpSampleGeneratorView;
  TPtr<TVelmoraSong> mpSong;
  TWeakPtr<TVelmoraInstrument> mWatchedInstrument;
  TList<TWeakPtr<TSample>> mRows;
  TList<bool> mPlayingFlags;
  TColumnState mColumns[5];
  int mKeyzoneSyncDepth = 0;
  int mRowsSyncDepth = 0;
  int mModelSyncDepth = 0;
  // What the last rebuild saw of the polled states.
  int32_t mLastActivePane = -2;
  bool mLastPhraseSampleColumn = false;
  TPlayingQuery mpPlayingQuery;
  void* mpPlayingQueryOwner = nullptr;
  TPtr<TView> mpLayerSwitch;
  TPtr<TTextField> mpRenameField;
  TString mNameBeforeRename;
  bool mRenameStarted = false;
};

}  // namespace velmora
