#pragma once

#include <functional>
#include <map>

#include "foundation/threads/Singleton.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// The registry of every device kind the instance can create: built-in
// effects and meta devices, hosted plug-ins per plug-in category and the
// modulation devices of instruments. Each kind is a record with its
// category ("Audio/Effects/Native"), names, browser state and creator. The
// factory creates devices by category and name, tells listeners when the
// records of a category change, and passes the device browser's edits to
// the handlers that persist them. One per plug-in instance; GUI role. A
// creator must not create another device through the factory.
class TFilterDeviceFactory : public TSingleton<TFilterDeviceFactory> {
 public:
  using TCreator = std::function<TPtr<TFilterDevice>()>;

  struct TDeviceInfo {
    // A preset of the device: {preset name, library name}.
    struct TPresetInfo {
      TString mPresetName;
      TString mLibraryName;
      bool operator==(const TPresetInfo&) const = default;
    };
    enum TVisibility : int { kVisibilityUnset = 0, kHidden = 1, kShown = 2 };

    TString mCategory;
    // The name shown and created by ("Filter 2").
    TString mDisplayName;
    // Browser position: group, ":" and family ("Compatibility:Filter").
    TString mPath;
    TString mFamily;
    TString mAlias;
    TVisibility mVisibility = kShown;
    bool mIsFavourite = false;
    TList<TPresetInfo> mFavouritePresets;
    TList<TPresetInfo> mPresets;
    // Carried for plug-in registrations.
    int mExtraValue = 0;
    // The device document's class ("TFilter1Device").
    TString mTypeName;
    TCreator mCreator;

    // Same category and display name.
    bool Equals(const TDeviceInfo& other) const;
    bool Differs(const TString& category, const TString& name) const;
    // By category, then display name.
    bool LessThan(const TDeviceInfo& other) const;
    bool IsFavourite(const TPresetInfo& preset) const;
  };

  // A listener's two functions, each with its context.
  struct TRecordsCallback {
    void (*mpFunction)(void* context, const TList<TDeviceInfo>& records) = nullptr;
    void* mpContext = nullptr;
    bool operator==(const TRecordsCallback&) const = default;
  };
  struct TRecordCallback {
    void (*mpFunction)(void* context, const TDeviceInfo& record) = nullptr;
    void* mpContext = nullptr;
    bool operator==(const TRecordCallback&) const = default;
  };

  enum TNameKind : int { kRenamePath = 0, kRenameFamily = 1, kRenameAlias = 2 };
  using TRenameHandler = std::function<bool(const TDeviceInfo& record, int which, const TString& text)>;
  using TVisibilityHandler = std::function<bool(const TDeviceInfo& record, TDeviceInfo::TVisibility visibility)>;
  using TFavouriteHandler = std::function<bool(const TDeviceInfo& record, bool flag, const TString& text,
                                               const TDeviceInfo::TPresetInfo& preset)>;

  TFilterDeviceFactory();
  ~TFilterDeviceFactory() override;

  // One category text starts with the other (case-sensitive, or not).
  static bool CategoryMatches(const TString& a, const TString& b);
  static bool CategoryMatchesNoCase(const TString& a, const TString& b);
  // The number of "/" in it.
  static int CategoryDepth(const TString& category);
  // The text after the first ":", or the whole path when there is none or
  // nothing follows it.
  static TString DeviceNameFromPath(const TString& path);

  // Replaces the records of the category and of the categories below it
  // (those above stay), appends the list and tells the listeners of the
  // category and of the categories above it.
  void RegisterDevices(const TList<TDeviceInfo>& records, const TString& category);
  bool ContainsDevice(const TDeviceInfo& record, const TString& category) const;
  TList<TDeviceInfo> DeviceInfosOfCategory(const TString& category) const;
  // The distinct type names, in first-seen order.
  TList<TString> DeviceTypeNamesOfCategory(const TString& category) const;

  // A new device or null: the record of that category and name (else one
  // that matches without regard to case) creates it, else the fallback of
  // exactly that category when allowed. A creator's readable error is
  // shown, and the result is null.
  TPtr<TFilterDevice> CreateDevice(const TString& category, const TString& name, bool fallbackAllowed);
  // The request being created (valid while a creator runs).
  TString CurrentCategory() const { return mCurrentCategory; }
  TString CurrentName() const { return mCurrentName; }
  TString CurrentPath() const { return mCurrentPath; }
  TString CurrentFamily() const { return mCurrentFamily; }

  // Adding calls the records callback at once.
  void AddChangeListener(const TRecordsCallback& records, const TRecordCallback& record,
                         const TString& category);
  void RemoveChangeListener(const TRecordsCallback& records, const TRecordCallback& record,
                            const TString& category);

  void RegisterFallbackCreator(const TString& category, const TCreator& creator);
  void SetRenameHandler(const TString& category, const TRenameHandler& handler);
  void SetFavouriteHandler(const TString& category, const TFavouriteHandler& handler);
  void SetVisibilityHandler(const TString& category, const TVisibilityHandler& handler);
  // A handler exists for exactly that category.
  bool CanRename(const TString& category) const;
  bool CanChangeVisibility(const TString& category) const;
  bool CanChangeFavourite(const TString& category) const;

  // Through the record's category's handler; false when there is none or
  // it refuses. On success the stored record changes and the listeners of
  // the matching categories hear of it.
  bool RenameDevice(const TDeviceInfo& record, int which, const TString& text);
  bool SetVisibility(const TDeviceInfo& record, TDeviceInfo::TVisibility visibility);
  bool SetFavourite(const TDeviceInfo& record, bool flag, const TString& text,
                    const TDeviceInfo::TPresetInfo& preset);

 private:
  struct TListener {
    TRecordsCallback mRecords;
    TRecordCallback mRecord;
  };
  template <typename TChange>
  bool ApplyEdit(const TDeviceInfo& record, TChange change);
  void ClearRequest();

  TList<TDeviceInfo> mRecords;
  std::map<TString, TList<TListener>> mListeners;
  std::map<TString, TCreator> mFallbackCreators;
  std::map<TString, TRenameHandler> mRenameHandlers;
  std::map<TString, TVisibilityHandler> mVisibilityHandlers;
  std::map<TString, TFavouriteHandler> mFavouriteHandlers;
  TString mCurrentCategory;
  TString mCurrentName;
  TString mCurrentPath;
  TString mCurrentFamily;
};

}  // namespace velmora
