#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "gui/platform/fonts/FontLibrary.h"

namespace velmora {

// A skin folder of the process's own holding the product's pattern font
// settings and the face they name, the fonts' skin folder while it lives.
class TPatternFontFolder {
 public:
  explicit TPatternFontFolder(const std::string& name)
      : mFolder((std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid())))
                    .string() +
                "/") {
    std::filesystem::create_directories(mFolder + "Fonts");
    const auto copy = std::filesystem::copy_options::overwrite_existing;
    std::filesystem::copy_file(std::string(VELMORA_PLUGIN_SKIN_FOLDER) + "Fonts/PatternConfig.xml",
                               mFolder + "Fonts/PatternConfig.xml", copy);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                               mFolder + "Fonts/DejaVuSansMono.ttf", copy);
    TString folder;
    folder.FromMultiByte(mFolder.c_str());
    SetFontSkinFolder(TDirectory(folder));
  }
  ~TPatternFontFolder() {
    SetFontSkinFolder(TDirectory());
    std::filesystem::remove_all(mFolder);
  }
  TPatternFontFolder(const TPatternFontFolder&) = delete;
  TPatternFontFolder& operator=(const TPatternFontFolder&) = delete;

 private:
  std::string mFolder;
};

}  // namespace velmora
