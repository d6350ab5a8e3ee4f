#pragma once

#include <array>

#include "document/nodes/DocumentNode.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FontSettings.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

// The glyphs every pattern font draws, by glyph number: "0"-"9", "A"-"Z",
// then the low dot, "-", "#", the dotted and the dashed empty marker, "OFF"
// and the block. The markers and the block are drawn, not typed.
enum TPatternGlyph : int {
  kGlyphLowDot = 36,
  kGlyphDash = 37,
  kGlyphSharp = 38,
  kGlyphDotted = 39,
  kGlyphShortDash = 40,
  kGlyphOffO = 41,
  kGlyphOffF1 = 42,
  kGlyphOffF2 = 43,
  kGlyphBlock = 44,
  kPatternGlyphCount = 45
};
const char16_t* PatternGlyphTable(int glyph);
// "0"-"9" 0-9, "A"-"Z" 10-35, anything else 0.
int PatternGlyphOfChar(char16_t c);

// Where the four pattern fonts come from: the skin's "Fonts/PatternConfig.xml",
// else the built-in defaults. A broken file is reported once and what it
// loaded so far stays.
class TPatternFontSettings : public TDocumentNode {
 public:
  class TFontSettings : public TDocumentNode {
   public:
    explicit TFontSettings(const TString& fileName);

    // Relative to the skin folder.
    TObservableBaseType<TString> mFileName{TString(u"Fonts/PatternFont.fon")};
    // (-1, -1) leaves the size to the file.
    TObservableBaseType<TPoint> mSize{TPoint{-1, -1}};
    TObservableBaseType<bool> mAntiAlias{false};
  };

  TPatternFontSettings();
  ~TPatternFontSettings() override;

  // By TPatternEditorPrefs::TPatternFont.
  TFontSettings& Font(int size) const { return *mpFonts[size_t(size)]; }
  static TString ConfigFilePath();

 private:
  std::array<TPtr<TFontSettings>, TPatternEditorPrefs::kNumPatternFonts> mpFonts;
};

// The four pattern fonts of one editor, loaded and measured once, with the
// cell spacing of the preferences. Its bang tells the drawing clients when
// the size or the spacing changed. A font that cannot be loaded passes the
// font engine's TReadableException on to the creator. GUI role.
class TPatternMasterFont : public TGuiObject {
 public:
  TPatternMasterFont();
  ~TPatternMasterFont() override;

  TFont* Font(int size) const { return mpFonts[size_t(size)].Get(); }
  TFont* CurrentFont() const { return mpCurrentFont; }
  int CurrentSize() const { return mCurrentSize; }
  // The glyph box without spacing: x the width, y the height.
  const TPoint& GlyphMetrics(int size) const { return mGlyphMetrics[size_t(size)]; }
  int GlyphWidth() const { return GlyphMetrics(mCurrentSize).mX; }
  int GlyphHeight() const { return GlyphMetrics(mCurrentSize).mY; }
  int HorizontalSpacing() const { return mHorizontalSpacing; }
  int VerticalSpacing() const { return mVerticalSpacing; }
  int CellWidth() const { return GlyphWidth() + mHorizontalSpacing; }
  int CellHeight() const { return GlyphHeight() + mVerticalSpacing; }

  TObservableBang& ChangedBang() { return mChanged; }
  const TPatternFontSettings& Settings() const { return *mpSettings; }

 private:
  void OnPrefsChanged(TObservable* sender, TNotificationKind kind);
  void TakePrefs();

  int mVerticalSpacing = 0;
  int mHorizontalSpacing = 0;
  std::array<TPtr<TFont>, TPatternEditorPrefs::kNumPatternFonts> mpFonts;
  std::array<TPoint, TPatternEditorPrefs::kNumPatternFonts> mGlyphMetrics{};
  TFont* mpCurrentFont = nullptr;
  int mCurrentSize = TPatternEditorPrefs::kNormal;
  TPtr<TPatternFontSettings> mpSettings;
  TObservableBang mChanged;
};

}  // namespace velmora
