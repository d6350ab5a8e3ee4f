#pragma once

#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// A face as fonts are asked for by name; equal when all five fields are
// (names compared case-sensitively).
struct TFontInfo {
  TString mFullName;
  TString mFamilyName;
  TString mPostScriptName;
  bool mBold = false;
  bool mItalic = false;
  bool operator==(const TFontInfo& other) const = default;
};

// Where a resolved face lives; an empty path when nothing was found.
struct TSystemFontFile {
  TString mPath;
  int mFaceIndex = 0;
};

// The installed face that serves the query: fontconfig's best match for the
// family (or the PostScript name when given), weight and slant. With a
// character, the match must also cover it where an installed face does.
// Logs and answers the empty result when fontconfig has nothing at all.
TSystemFontFile ResolveSystemFont(const TFontInfo& query, char32_t character = 0);

// The faces asked for, in order, when a font lacks a character.
TList<TFontInfo> FallbackFontInfos();

// The catalogue of installed faces. When it holds entries, resolution
// looks there only (by PostScript name, then by family and style).
struct TSystemFontEntry {
  TFontInfo mInfo;
  TSystemFontFile mFile;
};
void AddSystemFontCatalogueEntry(const TFontInfo& info, const TSystemFontFile& file);
int SystemFontCatalogueSize();
// Fills an empty catalogue with fontconfig's scalable faces.
void BuildSystemFontCatalogue();
void ClearSystemFontCatalogue();

}  // namespace velmora
