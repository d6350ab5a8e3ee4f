/*
 * Builds the five role fonts when the engine is constructed and makes further fonts on request.
 * The constructor reads the role settings from the skin's config file and turns each into a
 * TFreetypeFont; a missing or unreadable file leads to CreateSystemDefaultFonts instead.
 * CreateInstance and DestroyInstance tie the engine to the counted font library, which has to be
 * up before the first font is made and is given up only after the engine is gone.
 */
#include "gui/platform/fonts/FontEngine.h"

#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/fonts/FreetypeFont.h"

namespace velmora {

namespace {

const char16_t* const kFontRoleNames[kNumFontRoles] = {u"Standard", u"StandardBig", u"Bold",
                                                       u"Italic", u"Monospaced"};

}  // namespace

TFontEngine::TFontEngine() {
  UpdateElementName();
  // The settings nodes are created and attached under their role names before LoadFromFile runs,
  // since the loop that builds the fonts reads these same objects afterwards.
  for (int role = 0; role < kNumFontRoles; ++role) {
    mpRoleFileSettings[role] = new TFontFileSettings();
    AddChildNode(mpRoleFileSettings[role].Get(), TString(kFontRoleNames[role]), kMemberWritten);
  }
  const TString path = ConfigFilePath();
  if (!TFile(path).Exists()) {
    TLog::Log("GraphPort",
              "The font config file '%s' does not exist. Using system default fonts...",
              path.CString());
    CreateSystemDefaultFonts();
    return;
  }
  try {
    LoadFromFile(path);
  } catch (const TReadableException&) {
    ShowMessage(TString::Format(TString(u"Failed to load the font preferences file. Maybe the "
                                        u"config file '%s' is broken.\n\nPlease reinstall the "
                                        u"application..."),
                                path),
                kErrorMessage);
    CreateSystemDefaultFonts();
    return;
  }
  // This loop stands outside the try: a broken config file falls back to the system fonts, but a
  // role font that fails to build throws out of the constructor and reaches CreateInstance.
  for (int role = 0; role < kNumFontRoles; ++role) {
    mpRoleFonts[role] = new TFreetypeFont(*mpRoleFileSettings[role]);
  }
}

TFontEngine::~TFontEngine() {
  for (TPtr<TFontFileSettings>& settings : mpRoleFileSettings) settings = nullptr;
  for (TPtr<TFont>& font : mpRoleFonts) font = nullptr;
}

void TFontEngine::CreateSystemDefaultFonts() {
  // The try surrounds the whole loop, so the first failure ends it. Roles built before it keep
  // their fonts, the later ones stay null, and the engine is still constructed.
  try {
    for (int role = 0; role < kNumFontRoles; ++role) {
      TPtr<TFontSettings> settings(new TFontSettings());
      settings->mFamilyName = TString(u"Arial");
      settings->mAntiAlias = false;
      // StandardBig gets size 12, the other roles 11.
      const float size = role == static_cast<int>(TFontRole::kStandardBig) ? 12.0f : 11.0f;
      settings->mWidth = size;
      settings->mHeight = size;
      settings->mBold = role == static_cast<int>(TFontRole::kBold);
      mpRoleFonts[role] = new TFreetypeFont(*settings);
    }
  } catch (const TReadableException& exception) {
    TLog::Log("GraphPort", "Failed to resolve system default fonts: '%s'",
              exception.Message().CString());
  }
}

TString TFontEngine::ConfigFilePath() { return FontSkinFolder().Path() + u"Fonts/Config.xml"; }

void TFontEngine::CreateInstance() {
  // Stays outside the try because a failing InitFontLibrary takes back its own count; calling
  // ExitFontLibrary for it as well would release another user's.
  InitFontLibrary();
  try {
    Create();
  } catch (const TReadableException&) {
    // Balances the InitFontLibrary above, as no engine exists whose DestroyInstance would do it
    // later.
    ExitFontLibrary();
    throw;
  }
}

void TFontEngine::DestroyInstance() {
  // The engine goes first, so that it lets go of its role fonts while FreeType is still running.
  Destroy();
  ExitFontLibrary();
}

TFont* TFontEngine::CreateFont(const TFontDescription& description) {
  TPtr<TFontSettings> settings(new TFontSettings());
  settings->mWidth = description.mWidth;
  settings->mHeight = description.mHeight;
  settings->mExtraHorizontalSpacing = description.mExtraHorizontalSpacing;
  settings->mExtraVerticalSpacing = description.mExtraVerticalSpacing;
  settings->mFamilyName = description.mFamilyName;
  settings->mPostScriptName = description.mPostScriptName;
  settings->mBold = description.mBold;
  settings->mItalic = description.mItalic;
  settings->mAntiAlias = description.mAntiAlias;
  return new TFreetypeFont(*settings);
}

TFont* TFontEngine::CreateFontFromFile(const TString& fileName, const TPoint& size,
                                       bool antiAlias) {
  TPtr<TFontFileSettings> settings(new TFontFileSettings());
  settings->mFileName = fileName;
  settings->mSize = size;
  settings->mAntiAlias = antiAlias;
  settings->mBaselineFix = 0;
  return new TFreetypeFont(*settings);
}

}  // namespace velmora
