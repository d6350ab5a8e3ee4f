#pragma once

#include "foundation/files/Directory.h"
#include "foundation/text/String.h"

namespace velmora {

// Where a known plug-in is: its file, whether it runs in a plug-in server
// of the other processor architecture, and the folders its program and
// bank files were last taken from.
struct TAudioPluginDescription {
  TString mLocalFilePath;
  bool mIsBridged = false;
  TDirectory mPresetPath;
  TDirectory mBankPath;
};

// What a known plug-in is and the user's choices for it.
struct TAudioPluginOptions {
  bool mIsSynth = false;
  // Shown in the device lists.
  bool mIsVisible = true;
  bool mIsFavorite = false;
  TString mDisplayName;
  TString mShortDisplayName;
  // The name shown among the favourites.
  TString mFavoriteDisplayName;
  // Fed blocks of one fixed size.
  bool mNeedsStaticProcessingBuffer = false;
  // May be suspended while silent.
  bool mEnableAutoSuspending = true;
  // May run on the audio workers.
  bool mSupportsMultiProcessors = true;
};

// One plug-in the host's cache knows, as its lists hold it and as a plug-in
// that loads takes its options and folders from.
struct TAudioPluginCacheEntry {
  // The last component of the plug-in file's path.
  TString mFileName;
  // The sub-plug-in inside a shell file; empty for other plug-ins.
  TString mSubPluginName;
  // What documents call the plug-in: its Name.
  TString mDocumentIdentifier;
  TAudioPluginDescription mDescription;
  TAudioPluginOptions mOptions;
};

}  // namespace velmora
