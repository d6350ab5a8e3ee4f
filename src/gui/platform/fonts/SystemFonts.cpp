/*
 * Finds the font file and face index for a font asked for by name and style. Two sources exist: a
 * process-wide catalogue and live fontconfig matching, and a catalogue with even one entry shuts
 * out fontconfig. The catalogue is filled by hand or in one sweep over the installed scalable
 * faces, and clearing it hands resolution back to fontconfig. The catalogue accepts only matching
 * names, while fontconfig offers its nearest face.
 */
#include "gui/platform/fonts/SystemFonts.h"

#include <fontconfig/fontconfig.h>

#include <vector>

#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

std::vector<TSystemFontEntry> sSystemFontCatalogue;

const FcChar8* FcText(const TString& text) {
  return reinterpret_cast<const FcChar8*>(text.CString(kStringEncodingUtf8));
}

// Reads only the first value of the property and gives an empty string when there is none. The
// pattern owns the returned characters, so they are converted here and not freed.
TString FcString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  TString text;
  if (FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value) {
    text.FromMultiByte(reinterpret_cast<const char*>(value), kStringEncodingUtf8);
  }
  return text;
}

// The PostScript name is tried over the whole catalogue before family and style get a turn. The
// first matching entry wins, so insertion order matters among duplicates.
TSystemFontFile ResolveFromCatalogue(const TFontInfo& query) {
  if (!query.mPostScriptName.IsEmpty()) {
    for (const TSystemFontEntry& entry : sSystemFontCatalogue) {
      if (entry.mInfo.mPostScriptName.EqualsNoCase(query.mPostScriptName)) return entry.mFile;
    }
  }
  if (query.mFamilyName.IsEmpty()) return TSystemFontFile();
  for (const TSystemFontEntry& entry : sSystemFontCatalogue) {
    if (entry.mInfo.mFamilyName.EqualsNoCase(query.mFamilyName) &&
        entry.mInfo.mBold == query.mBold && entry.mInfo.mItalic == query.mItalic) {
      return entry.mFile;
    }
  }
  return TSystemFontFile();
}

TSystemFontFile ResolveThroughFontconfig(const TFontInfo& query, char32_t character) {
  TSystemFontFile result;
  FcPattern* pattern = FcPatternCreate();
  if (!query.mFamilyName.IsEmpty()) {
    FcPatternAddString(pattern, FC_FAMILY, FcText(query.mFamilyName));
  }
  if (!query.mPostScriptName.IsEmpty()) {
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, FcText(query.mPostScriptName));
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, query.mBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, query.mItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Character 0 means no wish for coverage. The pattern keeps its own hold on the set, so the
  // local one can be released at once.
  if (character != 0) {
    FcCharSet* charset = FcCharSetCreate();
    FcCharSetAddChar(charset, character);
    FcPatternAddCharSet(pattern, FC_CHARSET, charset);
    FcCharSetDestroy(charset);
  }
  // FcFontMatch expects both substitutions to have run: the first applies the user's configuration
  // rules, the second fills in properties still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult outcome = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &outcome);
  if (match) {
    // The path must be copied out before the match, which owns the string, is destroyed.
    result.mPath = FcString(match, FC_FILE);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
      // Variable fonts keep the named instance in the upper 16 bits.
      result.mFaceIndex = index & 0xFFFF;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  if (result.mPath.IsEmpty()) {
    result.mFaceIndex = 0;
    TLog::Log("GraphPort", "Failed to resolve a font: Family name '%s' PostScript name: '%s'",
              query.mFamilyName.CString(), query.mPostScriptName.CString());
  }
  return result;
}

}  // namespace

TSystemFontFile ResolveSystemFont(const TFontInfo& query, char32_t character) {
  // The character narrows the search only on the fontconfig route; catalogue entries carry no
  // coverage to test it against.
  if (!sSystemFontCatalogue.empty()) return ResolveFromCatalogue(query);
  return ResolveThroughFontconfig(query, character);
}

TList<TFontInfo> FallbackFontInfos() {
  TList<TFontInfo> infos;
  // The empty PostScript name sends a catalogue lookup straight to the family name, in the
  // upright, non-bold style.
  infos.Append(TFontInfo{TString(u"Arial Unicode"), TString(u"Arial Unicode MS"), TString()});
  infos.Append(TFontInfo{TString(u"MS PGothic"), TString(u"MS PGothic"), TString()});
  infos.Append(TFontInfo{TString(u"MS Gothic"), TString(u"MS Gothic"), TString()});
  return infos;
}

// Does not look for duplicates. A single entry added here also makes BuildSystemFontCatalogue
// return without listing anything.
void AddSystemFontCatalogueEntry(const TFontInfo& info, const TSystemFontFile& file) {
  sSystemFontCatalogue.push_back(TSystemFontEntry{info, file});
}

int SystemFontCatalogueSize() { return static_cast<int>(sSystemFontCatalogue.size()); }

void BuildSystemFontCatalogue() {
  if (!sSystemFontCatalogue.empty()) return;
  TLog::Log("GraphPort", "Enumerating installed system fonts...");
  ShowMessage(TString(u"Enumerating System Fonts..."), kInfoMessage);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Listed faces carry only the properties named here, so one read in the loop below must be in
  // this list too.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_FILE,
                                          FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcPattern* face = fonts->fonts[i];
    TFontInfo info;
    info.mFamilyName = FcString(face, FC_FAMILY);
    TString style = FcString(face, FC_STYLE);
    // "Regular" adds nothing to a full name: family "Foo" with style "Regular" stays "Foo", while
    // "Bold Italic" gives "Foo Bold Italic".
    style.RemoveAllNoCase(TString(u"Regular"));
    style.Trim();
    info.mFullName = info.mFamilyName;
    if (!style.IsEmpty()) info.mFullName += TString(u" ") + style;
    info.mPostScriptName = FcString(face, FC_POSTSCRIPT_NAME);
    // These defaults stand when a face lacks the property, since a failed get leaves its output
    // alone.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, index = 0;
    FcPatternGetInteger(face, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(face, FC_SLANT, 0, &slant);
    FcPatternGetInteger(face, FC_INDEX, 0, &index);
    // Weights heavier than bold count as bold and semi-bold does not; oblique counts as italic.
    info.mBold = weight >= FC_WEIGHT_BOLD;
    info.mItalic = slant != FC_SLANT_ROMAN;
    bool known = false;
    // The first face listed under a full name is kept and later ones are dropped.
    for (const TSystemFontEntry& entry : sSystemFontCatalogue) {
      known = known || entry.mInfo.mFullName == info.mFullName;
    }
    if (!known) {
      sSystemFontCatalogue.push_back(
          TSystemFontEntry{info, TSystemFontFile{FcString(face, FC_FILE), index & 0xFFFF}});
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  ShowMessage(
      TString::Format(TString(u"Found %s Font Faces"), IntToString(SystemFontCatalogueSize())),
      kInfoMessage);
  TLog::Log("GraphPort", "Found %d usable fonts", SystemFontCatalogueSize());
}

void ClearSystemFontCatalogue() {
  sSystemFontCatalogue.clear();
  sSystemFontCatalogue.shrink_to_fit();
}

}  // namespace velmora
