/*
 * Holds what the fonts share: the FreeType handle, two coverage tables and the skin folder.
 * InitFontLibrary and ExitFontLibrary count their users, so only the first call starts FreeType
 * and only the last one shuts it down.
 */
#include "gui/platform/fonts/FontLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/fonts/SystemFonts.h"

namespace velmora {

namespace {

FT_Library sFontLibrary = nullptr;
int sFontLibraryUsers = 0;
// 257 entries, so that an index of 256, full coverage, is still valid.
float sLightCoverage[257];
float sDarkCoverage[257];
TDirectory sFontSkinFolder;

void FillCoverageTables() {
  for (int k = 0; k <= 256; ++k) {
    // Rises from 0 to about 1.718, with 0.649 at k = 128; the dark table ends at 1 and has 0.420
    // there.
    sLightCoverage[k] = static_cast<float>(std::exp(k / 256.0) - 1.0);
    sDarkCoverage[k] = static_cast<float>(std::pow(k / 256.0, 1.25));
  }
}

}  // namespace

FT_LibraryRec_* FontLibrary() { return sFontLibrary; }

TDirectory FontSkinFolder() {
  if (!sFontSkinFolder.IsEmpty()) return sFontSkinFolder;
  TDirectory skin = TDirectory::Resources();
  return skin.Descend(TString(u"Skin"));
}

// An empty folder brings back the default. TFontEngine's constructor reads the path, so a change
// made later does not affect its role fonts.
void SetFontSkinFolder(const TDirectory& folder) { sFontSkinFolder = folder; }

const float* LightCoverageTable() { return sLightCoverage; }
const float* DarkCoverageTable() { return sDarkCoverage; }

void InitFontLibrary() {
  if (sFontLibraryUsers++ > 0) return;
  TLog::Log("GraphPort", "Initializing the Font Engine...");
  FillCoverageTables();
  if (FT_Init_FreeType(&sFontLibrary) != 0) {
    sFontLibrary = nullptr;
    // Takes the count back to 0, so the next call tries again.
    --sFontLibraryUsers;
    throw TReadableException(TString::Format(TString(u"Failed to init the font library.")));
  }
}

void ExitFontLibrary() {
  // Testing for 0 first keeps a surplus call from driving the count negative.
  if (sFontLibraryUsers == 0 || --sFontLibraryUsers > 0) return;
  ClearSystemFontCatalogue();
  // fontconfig stays up: the host may use it too.
  FT_Done_FreeType(sFontLibrary);
  sFontLibrary = nullptr;
}

}  // namespace velmora
