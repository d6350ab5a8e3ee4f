#pragma once

#include "document/nodes/DocumentRoot.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/windows/GraphPortPrefs.h"

namespace velmora {

// The preferences document of one instance, "Config.xml" in the user's
// preferences folder: the GUI preferences node, and in the plug-in's
// subclass everything else. Creating it loads the file, releasing it writes
// the file back. The instance's TGraphPortPrefs must exist first. GUI role.
class TApplicationPreferences : public TSingleton<TApplicationPreferences>, public TDocumentRoot {
 public:
  TApplicationPreferences();
  ~TApplicationPreferences() override;

  static TString FilePath();

  // Loads the file when there is one; a damaged file is reported, kept as
  // "Config.xml.bak", and the values read so far stay.
  void Initialize();
  // Saves the file; a failure is reported as a warning.
  void Finalize();

  void OnCreate() override { Initialize(); }
  void OnRelease() override { Finalize(); }

  TPtr<TGraphPortPrefs> mpGraphPortPrefs;

 private:
  bool mLoadFailed = false;
};

}  // namespace velmora
