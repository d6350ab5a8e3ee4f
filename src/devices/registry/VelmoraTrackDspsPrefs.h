#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "foundation/threads/Singleton.h"
#include "model/devices/Envelope.h"
#include "model/devices/FilterDeviceFactory.h"

namespace velmora {

// One favourite of the device browser: a built-in device (no preset name)
// or one of its presets. The identifier is the device's name in the
// registry ("*LFO").
class TVelmoraTrackDevicePrefs : public TDocumentNode {
 public:
  TVelmoraTrackDevicePrefs();

  // Assigns the five members in order; each notifies only when it changes.
  void Set(const TString& identifier, bool isFavorite, const TString& favoriteDisplayName,
           const TString& presetDisplayName, const TString& presetLibrary);

  // A device favourite counts only while marked; a preset entry always.
  bool IsDeviceFavorite() const {
    return mIsFavorite.Value() && mPresetDisplayName.Value().IsEmpty();
  }
  bool IsPresetFavorite() const { return !mPresetDisplayName.Value().IsEmpty(); }

  TObservableBaseType<TString> mIdentifier;
  TObservableBaseType<bool> mIsFavorite;
  TObservableBaseType<TString> mFavoriteDisplayName;
  TObservableBaseType<TString> mPresetDisplayName;
  // Empty matches any library when an entry is looked for.
  TObservableBaseType<TString> mPresetLibrary;
};

// The per-instance preferences of the built-in devices, which outlive the
// documents: the device browser's favourites and the six envelope slots of
// the LFO device's editor. The plug-in's preferences host it, so it loads
// and saves with them. GUI role only.
class TVelmoraTrackDspsPrefs : public TSingleton<TVelmoraTrackDspsPrefs>, public TDocumentNode {
 public:
  using TDeviceInfo = TFilterDeviceFactory::TDeviceInfo;
  static constexpr int kLfoEnvelopeSlots = 6;

  TVelmoraTrackDspsPrefs();
  ~TVelmoraTrackDspsPrefs() override;

  // A file's envelope list of another length is cut or padded to the six
  // slots; the favourites stay in file order.
  void LoadingEnds(bool success) override;

  TDocumentList<TEnvelope>& LfoDeviceEnvelopePresets() const { return *mpLfoDeviceEnvelopePresets; }
  TDocumentList<TVelmoraTrackDevicePrefs>& NativeDevicePrefs() const {
    return *mpNativeDevicePrefs;
  }

  // Copies the favourites into the records, entries in list order, records
  // matched by exact name: a later device entry's display name wins.
  // Entries that match no record change nothing and stay.
  void ApplyFavorites(TList<TDeviceInfo>& records) const;

  // The device browser's edits of the native category. Renaming stores the
  // name, whichever name kind is given, in the device's favourite entry;
  // false without one. Marking adds an entry unless one matches (false);
  // unmarking removes the first that matches (false when none does).
  bool RenameFavorite(const TDeviceInfo& record, int kind, const TString& name);
  bool SetFavorite(const TDeviceInfo& record, bool on, const TString& displayName,
                   const TDeviceInfo::TPresetInfo& preset);

 private:
  TPtr<TDocumentList<TEnvelope>> mpLfoDeviceEnvelopePresets;
  TPtr<TDocumentList<TVelmoraTrackDevicePrefs>> mpNativeDevicePrefs;
};

// The document classes of the preferences and of the Kovvel's inner
// documents, so that their elements load by class name. The Kovvel device
// class itself is registered by the device registry's row.
void RegisterNativeDeviceDocumentClasses();

}  // namespace velmora
