/*
 * Keeps a flat list of device records, builds devices from them, and tells listeners when the
 * records change. Categories are slash-separated paths, and lookups and notifications match a
 * category with those above and below it, while handlers and fallback creators are found only
 * under the exact category. Registering replaces a whole branch of records and sends listeners
 * full lists. Editing a record first asks the handler of its category, and only on its consent
 * changes the stored record and sends listeners that one record. Callbacks run on copies of the
 * listener map, so they may call back into the factory.
 */
#include "model/devices/FilterDeviceFactory.h"

#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

// ---- records

bool TFilterDeviceFactory::TDeviceInfo::Equals(const TDeviceInfo& other) const {
  // Category and display name together identify a record; ApplyEdit finds the stored record this
  // way, so path, family, alias and flags may differ.
  return mCategory == other.mCategory && mDisplayName == other.mDisplayName;
}

bool TFilterDeviceFactory::TDeviceInfo::Differs(const TString& category, const TString& name) const {
  return mCategory != category || mDisplayName != name;
}

bool TFilterDeviceFactory::TDeviceInfo::LessThan(const TDeviceInfo& other) const {
  // The display name decides only between records of equal category, so sorting keeps categories
  // together.
  const int byCategory = mCategory.Compare(other.mCategory);
  return byCategory != 0 ? byCategory < 0 : mDisplayName.Compare(other.mDisplayName) < 0;
}

bool TFilterDeviceFactory::TDeviceInfo::IsFavourite(const TPresetInfo& preset) const {
  // A device marked as favourite makes all its presets count as favourites, listed or not.
  return mIsFavourite || mFavouritePresets.Contains(preset);
}

// ---- categories

bool TFilterDeviceFactory::CategoryMatches(const TString& a, const TString& b) {
  // True when either text begins with the other, so the order of the arguments doesn't matter:
  // "Audio" matches "Audio/Delay", but "Audio/Delay" doesn't match "Audio/Reverb".
  return a.StartsWith(b) || b.StartsWith(a);
}

bool TFilterDeviceFactory::CategoryMatchesNoCase(const TString& a, const TString& b) {
  return a.StartsWithNoCase(b) || b.StartsWithNoCase(a);
}

// Counts slashes: "Audio" has depth 0, "Audio/Delay/Tape" depth 2. Together with CategoryMatches
// this tells a parent category from a child.
int TFilterDeviceFactory::CategoryDepth(const TString& category) { return category.CountChar(u'/'); }

TString TFilterDeviceFactory::DeviceNameFromPath(const TString& path) {
  const int colon = path.FindChar(u':');
  // A path without a colon, or with nothing after the first one, comes back whole: "lib:Echo"
  // gives "Echo", "lib:" stays "lib:".
  if (colon == -1 || colon + 1 >= path.Length()) {
    return path;
  }
  return path.SubString(colon + 1);
}

// ---- factory

TFilterDeviceFactory::TFilterDeviceFactory() = default;

TFilterDeviceFactory::~TFilterDeviceFactory() = default;

void TFilterDeviceFactory::RegisterDevices(const TList<TDeviceInfo>& records, const TString& category) {
  const int depth = CategoryDepth(category);
  // Drops the old records at or below the category and keeps those of its parents: for
  // "Audio/Delay" (depth 1), "Audio/Delay/Tape" goes and "Audio" (depth 0) stays. Going backwards
  // keeps the indices still to be visited valid after a removal.
  for (int i = mRecords.Count() - 1; i >= 0; --i) {
    if (CategoryMatches(mRecords[i].mCategory, category) &&
        CategoryDepth(mRecords[i].mCategory) >= depth) {
      mRecords.RemoveAt(i);
    }
  }
  mRecords.AppendList(records);
  // Copies: a callback may add or remove listeners.
  const auto listeners = mListeners;
  for (const auto& [listened, pairs] : listeners) {
    // Listeners at the category or above it are told; one on a deeper category is skipped.
    if (!CategoryMatches(listened, category) || CategoryDepth(listened) > depth) {
      continue;
    }
    // Each listener gets all records matching its own category, not just the newly registered
    // ones.
    const TList<TDeviceInfo> matching = DeviceInfosOfCategory(listened);
    for (const TListener& listener : pairs) {
      if (listener.mRecords.mpFunction) {
        listener.mRecords.mpFunction(listener.mRecords.mpContext, matching);
      }
    }
  }
}

bool TFilterDeviceFactory::ContainsDevice(const TDeviceInfo& record, const TString& category) const {
  for (const TDeviceInfo& stored : mRecords) {
    if (!CategoryMatches(stored.mCategory, category)) {
      continue;
    }
    // The type name decides when the record has one; the display name is compared only when it is
    // empty.
    if (!record.mTypeName.IsEmpty() ? stored.mTypeName == record.mTypeName
                                    : stored.mDisplayName == record.mDisplayName) {
      return true;
    }
  }
  return false;
}

TList<TFilterDeviceFactory::TDeviceInfo> TFilterDeviceFactory::DeviceInfosOfCategory(
    const TString& category) const {
  TList<TDeviceInfo> matching;
  for (const TDeviceInfo& record : mRecords) {
    if (CategoryMatches(record.mCategory, category)) {
      matching.Append(record);
    }
  }
  return matching;
}

TList<TString> TFilterDeviceFactory::DeviceTypeNamesOfCategory(const TString& category) const {
  TList<TString> names;
  for (const TDeviceInfo& record : mRecords) {
    // Several records may share a type name; it is listed once, at its first appearance.
    if (CategoryMatches(record.mCategory, category) && !names.Contains(record.mTypeName)) {
      names.Append(record.mTypeName);
    }
  }
  return names;
}

void TFilterDeviceFactory::ClearRequest() {
  mCurrentCategory = TString();
  mCurrentName = TString();
  mCurrentPath = TString();
  mCurrentFamily = TString();
}

TPtr<TFilterDevice> TFilterDeviceFactory::CreateDevice(const TString& category, const TString& name,
                                                       bool fallbackAllowed) {
  // The request is kept in members while a creator runs, since creators are called without
  // arguments. ClearRequest empties them before the device is returned.
  mCurrentCategory = category;
  mCurrentName = name;
  const TDeviceInfo* pFound = nullptr;
  for (const TDeviceInfo& record : mRecords) {
    if (record.mCategory == category && record.mDisplayName == name) {
      pFound = &record;
      break;
    }
  }
  // Only when no exact match exists is a looser one tried, ignoring case and accepting parent or
  // child categories: "audio" with "DELAY" finds "Delay" in "Audio/Delay". The first such record
  // in list order wins.
  if (!pFound) {
    for (const TDeviceInfo& record : mRecords) {
      if (CategoryMatchesNoCase(record.mCategory, category) && record.mDisplayName.EqualsNoCase(name)) {
        pFound = &record;
        break;
      }
    }
  }
  TPtr<TFilterDevice> pDevice;
  try {
    if (pFound) {
      mCurrentPath = pFound->mPath;
      mCurrentFamily = pFound->mFamily;
      // A copy: the creator may register devices.
      const TCreator creator = pFound->mCreator;
      if (creator) {
        pDevice = creator();
      }
    }
    // Reached also when a record was found but has no creator or its creator returned null. The
    // fallback is looked up under the requested category, not the one of the record found.
    if (!pDevice && fallbackAllowed) {
      const auto fallback = mFallbackCreators.find(category);
      if (fallback != mFallbackCreators.end() && fallback->second) {
        const TCreator creator = fallback->second;
        pDevice = creator();
      }
    }
  } catch (const TReadableException& exception) {
    // A readable failure is shown to the user and becomes a null result, so callers must check for
    // null.
    ShowMessage(ExpandProductMacros(exception.Message()), kErrorMessage);
    pDevice = nullptr;
  }
  ClearRequest();
  return pDevice;
}

void TFilterDeviceFactory::AddChangeListener(const TRecordsCallback& records,
                                             const TRecordCallback& record, const TString& category) {
  mListeners[category].Append(TListener{records, record});
  // A new listener gets the current records at once, so it needn't query them separately.
  if (records.mpFunction) {
    records.mpFunction(records.mpContext, DeviceInfosOfCategory(category));
  }
}

void TFilterDeviceFactory::RemoveChangeListener(const TRecordsCallback& records,
                                                const TRecordCallback& record,
                                                const TString& category) {
  const auto found = mListeners.find(category);
  if (found == mListeners.end()) {
    return;
  }
  TList<TListener>& pairs = found->second;
  for (int i = 0; i < pairs.Count(); ++i) {
    // Both callbacks must match, and one pair is removed per call, so a pair added twice must be
    // removed twice.
    if (pairs[i].mRecords == records && pairs[i].mRecord == record) {
      pairs.RemoveAt(i);
      return;
    }
  }
}

void TFilterDeviceFactory::RegisterFallbackCreator(const TString& category, const TCreator& creator) {
  // A category holds one fallback creator; registering again replaces it.
  mFallbackCreators[category] = creator;
}

void TFilterDeviceFactory::SetRenameHandler(const TString& category, const TRenameHandler& handler) {
  mRenameHandlers[category] = handler;
}

void TFilterDeviceFactory::SetFavouriteHandler(const TString& category,
                                               const TFavouriteHandler& handler) {
  mFavouriteHandlers[category] = handler;
}

void TFilterDeviceFactory::SetVisibilityHandler(const TString& category,
                                                const TVisibilityHandler& handler) {
  mVisibilityHandlers[category] = handler;
}

bool TFilterDeviceFactory::CanRename(const TString& category) const {
  // Only an entry for exactly this category counts; a handler of a parent category isn't used.
  return mRenameHandlers.count(category) != 0;
}

bool TFilterDeviceFactory::CanChangeVisibility(const TString& category) const {
  return mVisibilityHandlers.count(category) != 0;
}

bool TFilterDeviceFactory::CanChangeFavourite(const TString& category) const {
  return mFavouriteHandlers.count(category) != 0;
}

// Changes the stored record equal to the given one, then sends the result to listeners of matching
// categories, whatever their depth. A record no longer in the list still gives true, since the
// handler has already accepted the edit.
template <typename TChange>
bool TFilterDeviceFactory::ApplyEdit(const TDeviceInfo& record, TChange change) {
  TDeviceInfo* pStored = nullptr;
  for (TDeviceInfo& stored : mRecords) {
    if (stored.Equals(record)) {
      pStored = &stored;
      break;
    }
  }
  if (!pStored) {
    return true;
  }
  change(*pStored);
  // Copied because a callback may register devices, which can move or remove the stored record.
  const TDeviceInfo updated = *pStored;
  const auto listeners = mListeners;
  for (const auto& [listened, pairs] : listeners) {
    if (!CategoryMatches(listened, updated.mCategory)) {
      continue;
    }
    for (const TListener& listener : pairs) {
      if (listener.mRecord.mpFunction) {
        listener.mRecord.mpFunction(listener.mRecord.mpContext, updated);
      }
    }
  }
  return true;
}

namespace {

// The handler of exactly the category, or null.
template <typename THandler>
const THandler* HandlerOf(const std::map<TString, THandler>& handlers, const TString& category) {
  const auto found = handlers.find(category);
  // An entry holding an empty handler counts as none. The pointer leads into the map and stays
  // valid as long as the entry exists.
  return found != handlers.end() && found->second ? &found->second : nullptr;
}

}  // namespace

bool TFilterDeviceFactory::RenameDevice(const TDeviceInfo& record, int which, const TString& text) {
  const TRenameHandler* pHandler = HandlerOf(mRenameHandlers, record.mCategory);
  // The handler decides first; without one, or when it refuses, the stored record stays as it was
  // and no listener is called.
  if (!pHandler || !(*pHandler)(TDeviceInfo(record), which, text)) {
    return false;
  }
  return ApplyEdit(record, [&](TDeviceInfo& stored) {
    if (which == kRenamePath) {
      stored.mPath = text;
    } else if (which == kRenameFamily) {
      stored.mFamily = text;
    } else if (which == kRenameAlias) {
      stored.mAlias = text;
    }
  });
}

bool TFilterDeviceFactory::SetVisibility(const TDeviceInfo& record, TDeviceInfo::TVisibility visibility) {
  const TVisibilityHandler* pHandler = HandlerOf(mVisibilityHandlers, record.mCategory);
  if (!pHandler || !(*pHandler)(TDeviceInfo(record), visibility)) {
    return false;
  }
  return ApplyEdit(record, [&](TDeviceInfo& stored) { stored.mVisibility = visibility; });
}

bool TFilterDeviceFactory::SetFavourite(const TDeviceInfo& record, bool flag, const TString& text,
                                        const TDeviceInfo::TPresetInfo& preset) {
  const TFavouriteHandler* pHandler = HandlerOf(mFavouriteHandlers, record.mCategory);
  if (!pHandler || !(*pHandler)(TDeviceInfo(record), flag, text, preset)) {
    return false;
  }
  return ApplyEdit(record, [&](TDeviceInfo& stored) {
    // Without a preset name the edit concerns the device itself, and the text replaces its alias.
    // With one, only the list of favourite presets changes and the text goes to the handler alone.
    if (preset.mPresetName.IsEmpty()) {
      stored.mIsFavourite = flag;
      stored.mAlias = text;
    } else if (flag) {
      stored.mFavouritePresets.Append(preset);
    } else {
      // Removes every equal entry, since adding doesn't check for duplicates.
      for (int i = stored.mFavouritePresets.Count() - 1; i >= 0; --i) {
        if (stored.mFavouritePresets[i] == preset) {
          stored.mFavouritePresets.RemoveAt(i);
        }
      }
    }
  });
}

}  // namespace velmora
