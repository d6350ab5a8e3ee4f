#pragma once

#include <cstdint>

#include "document/observables/Observable.h"
#include "gui/views/View.h"

namespace velmora {

class TDynamicRowLayoutView;
class TInstrumentSampleGenerator;
class TPresetChooserView;
class TPresetDocumentNode;
class TRecolorableBitmap;
class TVelmoraInstrument;
class TVelmoraSong;

// A library icon and a preset chooser bound to the song's selected object
// of one kind; with none selected, to an empty one of that kind that
// belongs to nothing, so that library presets still list and load (the
// kind's preparation makes and selects a real target first). The five
// kinds below differ in their target, tooltip, options and hiding. GUI
// role.
class TInstrumentPresetChooserViewBase : public TView {
 public:
  ~TInstrumentPresetChooserViewBase() override;

  TPresetChooserView& PresetChooser() const { return *mpPresetChooser; }
  TRecolorableBitmap* Icon() const { return mpIcon.Get(); }
  // Re-targets the chooser and updates the options.
  void Rebind();
  void UpdateOptions();
  // Run before each load: makes and selects a target when none is.
  void PrepareTarget();

  void OnResized() override;
  void OnSkinChanged() override;

 protected:
  TInstrumentPresetChooserViewBase(TVelmoraSong* song, const char16_t* tooltip,
                                   int32_t chooserHeight, TObservable& rebindBang);

  TVelmoraSong& Song() const { return *mpSong; }
  TVelmoraInstrument* Instrument() const;
  // The selected object of the kind, or null.
  virtual TPresetDocumentNode* SelectedTarget() const = 0;
  // A fresh, empty object of the kind.
  virtual TPtr<TPresetDocumentNode> NewPlaceholder() const = 0;
  virtual bool LoadAllowed() const { return true; }
  virtual bool StoreAllowed() const { return SelectedTarget() != nullptr; }
  // Makes (when none exists) and selects an object of the kind.
  virtual void MakeAndSelectTarget(TVelmoraInstrument& instrument) = 0;
  // Sets and chains hide while their instrument has some, none selected.
  virtual bool Hides() const { return false; }
  // The count of the kind the hiding looks at.
  virtual int ObjectCount(const TVelmoraInstrument& /*instrument*/) const { return 0; }

  void Finish();

 private:
  void UpdateVisibility();
  void ObserveGenerator(bool observe);
  void OnRebind(TObservable* sender, TNotificationKind kind);
  void OnObjectsChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicRowLayoutView> mpRow;
  TPtr<TPresetChooserView> mpPresetChooser;
  TPtr<TRecolorableBitmap> mpIcon;
  TPtr<TVelmoraSong> mpSong;
  TObservable* mpRebindBang;
  // The placeholder while the chooser is bound to it.
  TPtr<TPresetDocumentNode> mpPlaceholder;
  TWeakPtr<TInstrumentSampleGenerator> mObservedGenerator;
};

class TInstrumentPhrasePresetChooserView : public TInstrumentPresetChooserViewBase {
 public:
  explicit TInstrumentPhrasePresetChooserView(TVelmoraSong* song);

 protected:
  TPresetDocumentNode* SelectedTarget() const override;
  TPtr<TPresetDocumentNode> NewPlaceholder() const override;
  void MakeAndSelectTarget(TVelmoraInstrument& instrument) override;
};

// The keyzone map always exists: nothing to prepare, both options always.
class TSampleSplitMapPresetChooserView : public TInstrumentPresetChooserViewBase {
 public:
  explicit TSampleSplitMapPresetChooserView(TVelmoraSong* song);

 protected:
  TPresetDocumentNode* SelectedTarget() const override;
  TPtr<TPresetDocumentNode> NewPlaceholder() const override;
  bool StoreAllowed() const override { return true; }
  void MakeAndSelectTarget(TVelmoraInstrument& /*instrument*/) override {}
};

// An alias sample (a slice) cannot load, but can store.
class TSamplePresetChooserView : public TInstrumentPresetChooserViewBase {
 public:
  explicit TSamplePresetChooserView(TVelmoraSong* song);

 protected:
  TPresetDocumentNode* SelectedTarget() const override;
  TPtr<TPresetDocumentNode> NewPlaceholder() const override;
  bool LoadAllowed() const override;
  void MakeAndSelectTarget(TVelmoraInstrument& instrument) override;
};

class TSampleModulationPresetChooserView : public TInstrumentPresetChooserViewBase {
 public:
  explicit TSampleModulationPresetChooserView(TVelmoraSong* song);

 protected:
  TPresetDocumentNode* SelectedTarget() const override;
  TPtr<TPresetDocumentNode> NewPlaceholder() const override;
  void MakeAndSelectTarget(TVelmoraInstrument& instrument) override;
  bool Hides() const override { return true; }
  int ObjectCount(const TVelmoraInstrument& instrument) const override;
};

class TSampleEffectsPresetChooserView : public TInstrumentPresetChooserViewBase {
 public:
  explicit TSampleEffectsPresetChooserView(TVelmoraSong* song);

 protected:
  TPresetDocumentNode* SelectedTarget() const override;
  TPtr<TPresetDocumentNode> NewPlaceholder() const override;
  void MakeAndSelectTarget(TVelmoraInstrument& instrument) override;
  bool Hides() const override { return true; }
  int ObjectCount(const TVelmoraInstrument& instrument) const override;
};

}  // namespace velmora
