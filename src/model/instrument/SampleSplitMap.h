#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "model/devices/presets/PresetDocumentNode.h"
#include "model/instrument/SampleSplitMapping.h"

namespace velmora {

class TInstrumentSampleGenerator;

// The keyzone map of a sample generator. It holds no keyzones of its own:
// it follows the samples' keyzones, keeps them sorted into a note-on and a
// note-off layer list for the player and the editors, answers note
// lookups, lays the keyzones out in the standard ways and converts the
// keyzone tables of older documents. As a preset it is a "Multi-Sample".
class TSampleSplitMap : public TPresetDocumentNode {
 public:
  explicit TSampleSplitMap(TInstrumentSampleGenerator* generator = nullptr);
  ~TSampleSplitMap() override;

  TInstrumentSampleGenerator* SampleGenerator() const { return mSampleGenerator.Get(); }

  // Layer 0 (note-on) or 1 (note-off).
  int MappingCount(int layer) const;
  TSampleSplitMapping* Mapping(int layer, int index) const;
  TObservable& LayerObservable(int layer);
  // Before and after any keyzone's layer or ranges change and around
  // insertions and removals of samples.
  TObservable& MappingsChangedObservable() { return mMappingsChanged; }

  // The samples whose note-on keyzone holds the note and the velocity.
  TList<int> SamplesForNoteAndVelocity(int note, int velocity) const;
  // Per note the last sample whose note-on keyzone holds it, else -1.
  void NoteToSampleTable(int (&table)[TSampleSplitMapping::kNoteCount]) const;
  // Sets the flag of every note some note-on keyzone holds.
  void MarkNotesOfNoteOnLayer(bool (&flags)[TSampleSplitMapping::kNoteCount]) const;

  bool IsLayeredLayout() const;
  // Every sample plays on the note-on layer and none on the note-off
  // layer: the plain layout, one keyzone per sample.
  bool HasOneZonePerSample() const;
  // Recognises a layout GenerateDrumkitMap made; the outputs are written
  // only on success.
  bool AnalyzeDrumkitLayout(int& startNote, bool& whiteKeysOnly, bool& firstOctave) const;

  // Each one undo step.
  void GenerateDrumkitMap(int startNote, bool whiteKeysOnly, bool firstOctave);
  void GenerateDistributedRangeMap();
  void GenerateLayeredMap();
  void ResetSampleMappings();

  // Older documents: one sample index per note, cut into runs.
  void CreateFromLegacySplitMap(const int (&table)[TSampleSplitMapping::kNoteCount]);
  TDocumentList<TSampleSplitMapping>& LegacyNoteOnMappings() const { return *mpLegacyNoteOn; }
  TDocumentList<TSampleSplitMapping>& LegacyNoteOffMappings() const { return *mpLegacyNoteOff; }
  void ClearLegacyLists();

  void ObserveMapping(TSampleSplitMapping& mapping);
  void ForgetMapping(TSampleSplitMapping& mapping);
  void RebuildLayerLists();

  void LoadingBegins() override;

  // ---- preset document

  TString PresetTypeName() const override;
  TList<TPresetLibrary> PresetLibraries() const override;
  TDirectory UserPresetFolder() const override;
  TString PresetFileWildcard() const override;
  TStringList PresetFileWildcards() const override;
  // Removes all samples.
  void ResetToInitPreset() override;
  // With its instrument selected in the song; nothing outside a song. A
  // load replaces every sample of the instrument.
  bool LoadPresetFile(const TString& path) override;
  bool SavePresetFile(const TString& path) override;
  // A preset's samples lie in the folder "<name> Samples" beside it, named
  // here for export too: they move and go with it. Failures are shown and
  // change nothing.
  static TString PresetSamplesFolderName(const TString& presetPath);
  bool RenamePresetFile(const TString& oldPath, const TString& newPath) override;
  bool DeletePresetFile(const TString& path) override;

 private:
  using TLayerList = TList<TPtr<TSampleSplitMapping>>;

  void SamplesChanged(TObservable* sender, TNotificationKind kind);
  void MappingChanged(TObservable* sender, TNotificationKind kind);
  void ReplaceLayerList(TLayerList& kept, const TLayerList& fresh, TObservableBang& bang);
  static void Assign(TSampleSplitMapping& mapping, TInstrumentTypes::TSampleSplitNoteLayer layer, int baseNote,
                     const TRange<int>& notes);

  TPtr<TDocumentList<TSampleSplitMapping>> mpLegacyNoteOn;
  TPtr<TDocumentList<TSampleSplitMapping>> mpLegacyNoteOff;
  TWeakPtr<TInstrumentSampleGenerator> mSampleGenerator;
  TObservableBang mNoteOnLayerBang;
  TObservableBang mNoteOffLayerBang;
  TObservableBang mMappingsChanged;
  TLayerList mNoteOnLayer;
  TLayerList mNoteOffLayer;
};

// How many samples GenerateDrumkitMap places below note 120.
int CountDrumkitKeys(int startNote, bool whiteKeysOnly, bool firstOctave);

}  // namespace velmora
