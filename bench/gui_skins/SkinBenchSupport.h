#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "foundation/text/String.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"

namespace velmora {

namespace SkinBench {

// A skin of a benchmark's own: a folder of this process below the
// temporary folder, filled by the caller, becomes the resource folder of
// the theme colours (on the given texture set) and of the skin; all of it
// goes at the end. A fill that fails leaves no skin.
class TBenchSkin {
 public:
  TBenchSkin(const std::string& name, const TString& textureSet,
             const std::function<bool(const std::string& folder)>& fill)
      : mFolder((std::filesystem::temp_directory_path() /
                 ("velmora-" + name + "-" + std::to_string(getpid())))
                    .string() +
                "/") {
    std::filesystem::create_directories(mFolder);
    if (!fill(mFolder)) return;
    TString folderText;
    folderText.FromMultiByte(mFolder.c_str());
    SetSkinResourceFolder(folderText);
    TSkinColors::Create(false);
    TSkinColors::Instance()->TextureSet() = textureSet;
    mpSkin = TSkin::CreateInstance(false);
  }
  ~TBenchSkin() {
    if (mpSkin) {
      TSkin::DestroyInstance();
      TSkinColors::Destroy();
      SetSkinResourceFolder(TString());
    }
    std::filesystem::remove_all(mFolder);
  }
  TBenchSkin(const TBenchSkin&) = delete;
  TBenchSkin& operator=(const TBenchSkin&) = delete;

  // Null when the fill failed.
  TSkin* Skin() const { return mpSkin; }

 private:
  std::string mFolder;
  TSkin* mpSkin = nullptr;
};

}  // namespace SkinBench

}  // namespace velmora
