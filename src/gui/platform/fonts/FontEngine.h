#pragma once

#include "document/nodes/DocumentRoot.h"
#include "foundation/threads/Singleton.h"
#include "gui/platform/fonts/Font.h"
#include "gui/platform/fonts/FontSettings.h"

namespace velmora {

// The five fonts the whole GUI draws with.
enum class TFontRole : int {
  kStandard = 0,
  kStandardBig = 1,
  kBold = 2,
  kItalic = 3,
  kMonospaced = 4,
};
constexpr int kNumFontRoles = 5;

// Owns the role fonts of one plug-in instance, read from the skin's
// "Fonts/Config.xml" or, without a usable one, the installed "Arial", and
// makes further fonts on request. The role fonts never change.
class TFontEngine : public TSingleton<TFontEngine>, public TDocumentRoot {
 public:
  TFontEngine();
  ~TFontEngine() override;

  // Starts the font library and the first instance's engine; later
  // instances get theirs from the globals table. A failing construction
  // leaves the slot empty and passes the TReadableException on.
  static void CreateInstance();
  static void DestroyInstance();

  // Null while a role could not be built.
  TFont* Font(TFontRole role) const { return mpRoleFonts[static_cast<int>(role)].Get(); }

  // New fonts owned by the caller; TReadableException when the font cannot
  // be found, opened or sized.
  virtual TFont* CreateFont(const TFontDescription& description);
  virtual TFont* CreateFontFromFile(const TString& fileName, const TPoint& size, bool antiAlias);

  // The role file's path.
  static TString ConfigFilePath();

 private:
  void CreateSystemDefaultFonts();

  TPtr<TFont> mpRoleFonts[kNumFontRoles];
  TPtr<TFontFileSettings> mpRoleFileSettings[kNumFontRoles];
};

}  // namespace velmora
