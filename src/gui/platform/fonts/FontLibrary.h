#pragma once

#include "foundation/files/Directory.h"

struct FT_LibraryRec_;

namespace velmora {

// The FreeType library every font of the process uses, with the coverage
// tables of the glyph writers. Started by the first font engine and ended
// with the last (the calls nest); null while no engine lives.
FT_LibraryRec_* FontLibrary();
// Throws TReadableException when FreeType cannot start.
void InitFontLibrary();
void ExitFontLibrary();

// The shaping of a grey coverage byte, entries 0 to 256, filled when the
// library starts: the light table thickens light text, the dark one thins
// dark text.
const float* LightCoverageTable();
const float* DarkCoverageTable();

// The skin folder font files and the role file are taken from: "Skin" of
// the resources unless set (tests set their own; empty restores it).
TDirectory FontSkinFolder();
void SetFontSkinFolder(const TDirectory& folder);

}  // namespace velmora
