/*
 * Stores the device browser's favourites and the LFO editor's envelopes as a document node, and
 * merges the favourites into the registry's records. An entry is found by device name, preset name
 * and library, and an empty preset name makes it the entry of the device itself. SetFavorite and
 * RenameFavorite change the stored entries only; ApplyFavorites brings them into the records when
 * the registry next builds these. The registration at the end lets saved elements be created again
 * by class name.
 */
#include "devices/registry/VelmoraTrackDspsPrefs.h"

#include "devices/registry/meta/KovvelDevice.h"
#include "document/observables/FitListLength.h"
#include "document/xml/NodeRegistry.h"

namespace velmora {

// ---- one entry

TVelmoraTrackDevicePrefs::TVelmoraTrackDevicePrefs()
    : mIdentifier(TString(u"unknown")),
      mIsFavorite(false),
      mFavoriteDisplayName(TString(u"Unknown")) {
  // A new entry has no preset name and no mark, so ApplyFavorites passes over it until Set or
  // loading fills it.
  VELMORA_ADD_MEMBER(mIdentifier, kMemberWritten);
  VELMORA_ADD_MEMBER(mIsFavorite, kMemberWritten);
  VELMORA_ADD_MEMBER(mFavoriteDisplayName, kMemberWritten);
  VELMORA_ADD_MEMBER(mPresetDisplayName, kMemberWritten);
  VELMORA_ADD_MEMBER(mPresetLibrary, kMemberWritten);
  UpdateElementName();
}

void TVelmoraTrackDevicePrefs::Set(const TString& identifier, bool isFavorite,
                                   const TString& favoriteDisplayName,
                                   const TString& presetDisplayName, const TString& presetLibrary) {
  mIdentifier = identifier;
  mIsFavorite = isFavorite;
  mFavoriteDisplayName = favoriteDisplayName;
  mPresetDisplayName = presetDisplayName;
  mPresetLibrary = presetLibrary;
}

// ---- the document

TVelmoraTrackDspsPrefs::TVelmoraTrackDspsPrefs()
    : mpLfoDeviceEnvelopePresets(new TDocumentList<TEnvelope>()),
      mpNativeDevicePrefs(new TDocumentList<TVelmoraTrackDevicePrefs>()) {
  AddXmlComment(TString(u"LFO Device Envelope Presets"));
  // The element name is made from this string and not from the field, so renaming the field alone
  // leaves the two out of step.
  AddChildNode(mpLfoDeviceEnvelopePresets.Get(), MemberElementName(u"mpLfoDeviceEnvelopePresets"),
               kMemberWritten);
  AddXmlComment(TString(u"Native Device Preferences"));
  AddChildNode(mpNativeDevicePrefs.Get(), MemberElementName(u"mpNativeDevicePrefs"),
               kMemberWritten);
  UpdateElementName();
  // The slots are filled at once, so the editor has six envelopes even when nothing is ever
  // loaded.
  for (int i = 0; i < kLfoEnvelopeSlots; ++i) {
    mpLfoDeviceEnvelopePresets->Append(TPtr<TEnvelope>(new TEnvelope()).Get());
  }
}

TVelmoraTrackDspsPrefs::~TVelmoraTrackDspsPrefs() = default;

// The result is ignored on purpose of the rule that six slots exist after any load: a list of 4
// gains two new envelopes, one of 8 loses two.
void TVelmoraTrackDspsPrefs::LoadingEnds(bool /*success*/) {
  FitNodeCount(*mpLfoDeviceEnvelopePresets, kLfoEnvelopeSlots, [] { return new TEnvelope(); });
}

// Expects freshly built records: favourite presets are appended without a look for duplicates, so
// a second pass over the same records would list them twice.
void TVelmoraTrackDspsPrefs::ApplyFavorites(TList<TDeviceInfo>& records) const {
  for (int e = 0; e < mpNativeDevicePrefs->NodeCount(); ++e) {
    const TVelmoraTrackDevicePrefs& entry = *mpNativeDevicePrefs->At(e);
    // The preset name decides the kind, so an entry is never both. What is skipped here is a
    // device entry without its mark.
    const bool device = entry.IsDeviceFavorite();
    if (!device && !entry.IsPresetFavorite()) {
      continue;
    }
    for (TDeviceInfo& record : records) {
      // Matching uses mDisplayName, which this loop leaves unchanged; the alias would not do,
      // since an earlier entry may have replaced it.
      if (record.mDisplayName != entry.mIdentifier.Value()) {
        continue;
      }
      if (device) {
        record.mIsFavourite = true;
        // An entry for "*Hydra" named "Splitter" gives the alias "Splitter", while mDisplayName
        // stays "*Hydra" and still matches later entries.
        record.mAlias = entry.mFavoriteDisplayName.Value();
      } else {
        record.mFavouritePresets.Append(
            {entry.mPresetDisplayName.Value(), entry.mPresetLibrary.Value()});
      }
    }
  }
}

bool TVelmoraTrackDspsPrefs::RenameFavorite(const TDeviceInfo& record, int /*kind*/,
                                            const TString& name) {
  for (int e = 0; e < mpNativeDevicePrefs->NodeCount(); ++e) {
    TVelmoraTrackDevicePrefs& entry = *mpNativeDevicePrefs->At(e);
    // The empty preset name picks the device's own entry, so favourite presets of the same device
    // keep their names. The mark is not tested.
    if (entry.mIdentifier.Value() == record.mDisplayName &&
        entry.mPresetDisplayName.Value().IsEmpty()) {
      entry.mFavoriteDisplayName = name;
      return true;
    }
  }
  return false;
}

bool TVelmoraTrackDspsPrefs::SetFavorite(const TDeviceInfo& record, bool on,
                                         const TString& displayName,
                                         const TDeviceInfo::TPresetInfo& preset) {
  // One search serves both directions: a match blocks adding and is what removing needs.
  for (int e = 0; e < mpNativeDevicePrefs->NodeCount(); ++e) {
    const TVelmoraTrackDevicePrefs& entry = *mpNativeDevicePrefs->At(e);
    // The wildcard works one way. An entry without a library matches a preset from library "A",
    // but an entry with library "A" does not match a preset given without one.
    const TString library = entry.mPresetLibrary.Value();
    if (entry.mIdentifier.Value() == record.mDisplayName &&
        entry.mPresetDisplayName.Value() == preset.mPresetName &&
        (library.IsEmpty() || library == preset.mLibraryName)) {
      // The existing entry stays as it is, and the display name given is not taken over;
      // RenameFavorite does that.
      if (on) {
        return false;
      }
      // Erasing shifts the list and ends the life of the entry reference, so the function returns
      // at once.
      mpNativeDevicePrefs->Erase(e);
      return true;
    }
  }
  if (!on) {
    return false;
  }
  const TPtr<TVelmoraTrackDevicePrefs> pEntry(new TVelmoraTrackDevicePrefs());
  // For a device the preset name is empty, which makes this a device entry. Preset entries are
  // marked too, though their mark is not consulted.
  pEntry->Set(record.mDisplayName, true, displayName, preset.mPresetName, preset.mLibraryName);
  mpNativeDevicePrefs->Append(pEntry.Get());
  return true;
}

// ---- classes

void RegisterNativeDeviceDocumentClasses() {
  // The lists are nodes of their own, so each needs an entry beside its element class.
  RegisterDocumentNodeClass(u"TVelmoraTrackDevicePrefs",
                            &CreateDocumentNodeOfClass<TVelmoraTrackDevicePrefs>);
  RegisterDocumentNodeClass(u"TDocumentList<TVelmoraTrackDevicePrefs>",
                            &CreateDocumentNodeOfClass<TDocumentList<TVelmoraTrackDevicePrefs>>);
  RegisterDocumentNodeClass(u"TKovvelFilterDeviceChain",
                            &CreateDocumentNodeOfClass<TKovvelFilterDeviceChain>);
  RegisterDocumentNodeClass(u"TKovvelParameterMapping",
                            &CreateDocumentNodeOfClass<TKovvelParameterMapping>);
  RegisterDocumentNodeClass(u"TDocumentList<TKovvelParameterMapping>",
                            &CreateDocumentNodeOfClass<TDocumentList<TKovvelParameterMapping>>);
}

}  // namespace velmora
