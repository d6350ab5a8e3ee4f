/*
 * Loads the pattern fonts an editor draws with, measures them and keeps the cell size in step with
 * the preferences. The settings begin with built-in file names and are overlaid by the skin's
 * config file if it exists; the master font then creates one font per size from them and measures
 * its glyph box. After that a changed preference selects among the loaded fonts or alters the
 * spacing, without loading again, and is passed on through the bang to its observers.
 */
#include "editors/phrase/PatternFonts.h"

#include <algorithm>

#include "foundation/files/File.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/windows/WindowServices.h"

namespace velmora {

namespace {

// Indexed by TPatternGlyph, so the order is fixed: digits at 0-9, letters at 10-35, then the
// signs, as PatternGlyphOfChar computes them. Too few entries would still compile and leave null
// pointers at the end.
const char16_t* const kPatternGlyphs[kPatternGlyphCount] = {
    u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"A", u"B", u"C", u"D", u"E",
    u"F", u"G", u"H", u"I", u"J", u"K", u"L", u"M", u"N", u"O", u"P", u"Q", u"R", u"S", u"T",
    u"U", u"V", u"W", u"X", u"Y", u"Z", u".", u"-", u"#", u" ", u" ", u"O", u"F", u"F", u"!"};

const char16_t* const kPatternFontMembers[TPatternEditorPrefs::kNumPatternFonts] = {
    u"mpSmall", u"mpNormal", u"mpBig", u"mpHuge"};
const char16_t* const kPatternFontFiles[TPatternEditorPrefs::kNumPatternFonts] = {
    u"Fonts/PatternFont Small.fon", u"Fonts/PatternFont.fon", u"Fonts/PatternFont Big.fon",
    u"Fonts/PatternFont Huge.fon"};

// Measured without the drawn markers and the block.
bool IsMeasuredGlyph(int glyph) {
  return glyph != kGlyphLowDot && glyph != kGlyphDotted && glyph != kGlyphShortDash &&
         glyph != kGlyphBlock;
}

TFont* CreatePatternFont(const TPatternFontSettings::TFontSettings& settings) {
  // A graph port, where there is one, creates the font itself; the font engine is asked only
  // without one.
  if (TGraphPort* pPort = TGraphPort::Instance()) {
    return pPort->CreateFontFromFile(settings.mFileName.Value(), settings.mSize.Value(),
                                     settings.mAntiAlias.Value());
  }
  TFontEngine* pEngine = TFontEngine::Instance();
  if (!pEngine) {
    throw TReadableException(TString(u"No font engine to create a font with."));
  }
  return pEngine->CreateFontFromFile(settings.mFileName.Value(), settings.mSize.Value(),
                                     settings.mAntiAlias.Value());
}

}  // namespace

const char16_t* PatternGlyphTable(int glyph) {
  return glyph >= 0 && glyph < kPatternGlyphCount ? kPatternGlyphs[glyph] : u"";
}

int PatternGlyphOfChar(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'A' && c <= u'Z') {
    return 10 + (c - u'A');
  }
  return 0;
}

TPatternFontSettings::TFontSettings::TFontSettings(const TString& fileName) {
  mFileName = fileName;
  VELMORA_ADD_MEMBER(mFileName, kMemberWritten);
  VELMORA_ADD_MEMBER(mSize, kMemberWritten);
  VELMORA_ADD_MEMBER(mAntiAlias, kMemberWritten);
  UpdateElementName();
}

TPatternFontSettings::TPatternFontSettings() {
  for (int size = 0; size < TPatternEditorPrefs::kNumPatternFonts; ++size) {
    mpFonts[size_t(size)] = new TFontSettings(TString(kPatternFontFiles[size]));
    AddChildNode(mpFonts[size_t(size)].Get(), MemberElementName(kPatternFontMembers[size]),
                 kMemberWritten);
  }
  UpdateElementName();
  const TString path = ConfigFilePath();
  if (!TFile(path).Exists()) {
    return;
  }
  try {
    LoadFromFile(path);
  } catch (const TReadableException&) {
    ShowMessage(TString::Format(TString(u"Failed to load the pattern font preferences file. "
                                        u"Maybe the config file '%s' is broken.\n\nPlease "
                                        u"reinstall the application..."),
                                path),
                kErrorMessage);
  }
}

TPatternFontSettings::~TPatternFontSettings() { DetachAll(); }

TString TPatternFontSettings::ConfigFilePath() {
  return FontSkinFolder().Path() + u"Fonts/PatternConfig.xml";
}

TPatternMasterFont::TPatternMasterFont() : mpSettings(new TPatternFontSettings()) {
  TPatternEditorPrefs* pPrefs = TPatternEditorPrefs::Instance();
  for (int size = 0; size < TPatternEditorPrefs::kNumPatternFonts; ++size) {
    mpFonts[size_t(size)] = CreatePatternFont(mpSettings->Font(size));
    TFont& font = *mpFonts[size_t(size)];
    int width = 0;
    for (int glyph = 0; glyph < kPatternGlyphCount; ++glyph) {
      if (IsMeasuredGlyph(glyph)) {
        width = std::max(width, font.TextWidth(TString(PatternGlyphTable(glyph))));
      }
    }
    // The height is rounded to the nearest whole number and gets one more row: 11.4 gives 12, 11.5
    // gives 13.
    mGlyphMetrics[size_t(size)] = TPoint{width, int(font.Height() + 0.5f) + 1};
  }
  // Needs the loaded fonts, since it points mpCurrentFont at one of them. The observers are added
  // last, so no change is handled before fonts and metrics are complete.
  TakePrefs();
  if (pPrefs) {
    pPrefs->mPatternVSpacing.AddObserver(this, &TPatternMasterFont::OnPrefsChanged, kDeliverDirect);
    pPrefs->mPatternHSpacing.AddObserver(this, &TPatternMasterFont::OnPrefsChanged, kDeliverDirect);
    pPrefs->mPatternFont.AddObserver(this, &TPatternMasterFont::OnPrefsChanged, kDeliverDirect);
  }
}

TPatternMasterFont::~TPatternMasterFont() { DetachAll(); }

void TPatternMasterFont::TakePrefs() {
  if (const TPatternEditorPrefs* pPrefs = TPatternEditorPrefs::Instance()) {
    mVerticalSpacing = pPrefs->mPatternVSpacing.Value();
    mHorizontalSpacing = pPrefs->mPatternHSpacing.Value();
    // A stored size outside the fonts would index past the arrays: -1 becomes 0, and a number too
    // large becomes the last size.
    mCurrentSize =
        std::clamp(pPrefs->mPatternFont.Value(), 0, int(TPatternEditorPrefs::kNumPatternFonts) - 1);
  }
  // Outside the condition, so that without preferences the default size still gets its font.
  mpCurrentFont = mpFonts[size_t(mCurrentSize)].Get();
}

void TPatternMasterFont::OnPrefsChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // The first notice goes out while the old size and spacing still stand. The second follows
  // TakePrefs, so that observers asking for the cell size then get the new one.
  if (kind == kNotifyBeforeChange) {
    mChanged.NotifyBeforeChange();
  } else if (kind == kNotifyAfterChange) {
    TakePrefs();
    mChanged.NotifyAfterChange();
  }
}

}  // namespace velmora
