/*
 * Provides the surroundings the skin tests run in: image ports that work in memory, surfaces that
 * record text, bitmaps with predictable pixels, and fixtures that set up and tear down the theme
 * and skin. A texture set made by a fixture exists twice, as small files on disk for path lookup
 * and as bitmaps registered with the port under the same paths for loading. The fixture points the
 * skin's resource folder at the test's own folder, creates theme and skin on demand, and undoes
 * these settings in its destructor.
 */
#include "gui/skins/SkinTestSupport.h"

#include <filesystem>

#include "document/nodes/DocumentNode.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/surface/ScaledSurface.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinImageGenerator.h"
#include "gui/support/GoldenImage.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace SkinRig {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

namespace {

// The position in this list decides a file's bitmap size in MakeTextureSet: the first is 31 by 21
// and the last, the thirteenth, 43 by 33.
const char* const kSkinTestSetFiles[] = {"ButtonBlending.bmp",
                                         "RoundButtonBlending.bmp",
                                         "PressedRoundButtonBlending.bmp",
                                         "PressedButtonBlending.bmp",
                                         "HScrollBarBlending.bmp",
                                         "VScrollBarBlending.bmp",
                                         "HSliderBlending.bmp",
                                         "VSliderBlending.bmp",
                                         "ValueBackBlending.bmp",
                                         "PanelBlending.bmp",
                                         "ControlBarBlending.bmp",
                                         "InnerBodyTexture.bmp",
                                         "BodyTexture.bmp"};

// Each load gets a surface of its own, so whatever a texture does to the loaded pixels leaves the
// registered bitmap as it was for the next load.
TPtr<TMemorySurface> CopyOf(TMemorySurface& bitmap) {
  const TSurfaceSize size = bitmap.Size();
  TPtr<TMemorySurface> copy = MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
  copy->Blit(TPoint{}, &bitmap, TRect{0, 0, size.mWidth, size.mHeight}, 1.0f, false);
  return copy;
}

}  // namespace

TPtr<TSurface> TBitmapPort::CreateWindowSurface(TWindow& /*window*/, const TSurfaceSize& size) {
  return MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
}

TPtr<TSurface> TBitmapPort::CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                                         const TRestoreCallback& /*restore*/) {
  TPtr<TMemorySurface> surface =
      MakeLockedSurface(size.mWidth, size.mHeight, TPixelFormatId::kBgra32);
  // Untouched pixels then compare equal to TColor(), which tests use to recognise places nothing
  // was drawn on.
  surface->Fill(TColor());
  return surface;
}

TPtr<TSurface> TBitmapPort::LoadBitmapFile(const TString& path, const TRestoreCallback& /*restore*/,
                                           bool /*ignoreAlpha*/) {
  const std::string key = Utf8(path);
  // Counted before the lookup, so that failed loads are counted too.
  ++mLoads[key];
  const auto found = mBitmaps.find(key);
  if (found == mBitmaps.end()) {
    throw TReadableException(TString(u"Unreadable image."));
  }
  return CopyOf(*found->second);
}

// The path must be spelled exactly as it will be loaded, since its UTF-8 text is the key. Adding a
// path again replaces the bitmap but leaves its load count running.
void TBitmapPort::AddBitmap(const TString& path, const TPtr<TMemorySurface>& bitmap) {
  mBitmaps[Utf8(path)] = bitmap;
}

int TBitmapPort::LoadCount(const TString& path) const {
  // Looks the path up without adding an entry; a path that was never loaded counts 0.
  const auto found = mLoads.find(Utf8(path));
  return found == mLoads.end() ? 0 : found->second;
}

TPtr<TSurface> TImageFilePort::CreateLockedOffscreenSurface(const TSurfaceSize& size,
                                                            const TRestoreCallback& restore) {
  const int scale = DeviceScale();
  // The caller gives the size in interface units. At scale 2, a request for 100 by 50 allocates
  // 200 by 100 device pixels, and the wrapper lets callers go on drawing in 100 by 50.
  return ScaledSurfaceOver(
      CreateLockedDeviceSurface(TSurfaceSize{size.mWidth * scale, size.mHeight * scale}, restore),
      scale);
}

int TImageFilePort::DeviceScale() const { return UiScale(); }

TTextSurface::TTextSurface(int width, int height)
    : TMemorySurface(TSurfaceSize{width, height}, TPixelFormatId::kBgra32) {}

int TTextSurface::TextWidth(const TString& text, TFontRole /*role*/) const {
  return 7 * text.Length();
}

TPoint TTextSurface::DrawText(const TPoint& position, const TString& text, const TColor& color,
                              TFontRole role) {
  // Noted with the position as passed in, then handed on, so the pixels and the returned point are
  // still those of the base class.
  mTexts.push_back(std::to_string(position.mX) + "," + std::to_string(position.mY) + ":" +
                   Utf8(text));
  return TMemorySurface::DrawText(position, text, color, role);
}

TPoint TTextSurface::DrawRotatedText(const TPoint& position, const TString& text,
                                     const TColor& color, TTextDirection direction,
                                     TFontRole role) {
  // The prefix tells rotated text from straight text in the same list; the direction itself is not
  // noted.
  mTexts.push_back("turned " + std::to_string(position.mX) + "," + std::to_string(position.mY) +
                   ":" + Utf8(text));
  return TMemorySurface::DrawRotatedText(position, text, color, direction, role);
}

TPtr<TTextSurface> MakeTextSurface(int width, int height) {
  TPtr<TTextSurface> surface(new TTextSurface(width, height));
  surface->Lock();
  surface->Fill(TColor());
  return surface;
}

TPtr<TMemorySurface> MakeRampBitmap(int width, int height) {
  TPtr<TMemorySurface> bitmap = MakeLockedSurface(width, height, TPixelFormatId::kBgra32);
  for (int x = 0; x < width; ++x) {
    // Integer steps from 64 at the left to 191 at the right: in a bitmap 40 wide, column 14 is 64
    // + 14 * 127 / 39 = 109. A width of 1 gives plain 64 and avoids dividing by zero.
    const int grey = 64 + (width > 1 ? x * 127 / (width - 1) : 0);
    bitmap->FillRect(TRect{x, 0, 1, height}, TColor(grey, grey, grey), 1.0f);
  }
  // The edge rows go over the finished ramp. In a bitmap one pixel high, the black row drawn last
  // wins.
  bitmap->FillRect(TRect{0, 0, width, 1}, TColor(255, 255, 255), 1.0f);
  bitmap->FillRect(TRect{0, height - 1, width, 1}, TColor(0, 0, 0), 1.0f);
  return bitmap;
}

TPtr<TMemorySurface> MakeFlatBitmap(int width, int height, const TColor& color) {
  TPtr<TMemorySurface> bitmap = MakeLockedSurface(width, height, TPixelFormatId::kBgra32);
  bitmap->Fill(color);
  return bitmap;
}

// File names are appended straight to mFolder, so it has to end with a separator. The owner and
// function registered here must be given again, as the same pair, when the destructor clears the
// presenter.
SkinFixture::SkinFixture() : mFolder(VelmoraTest::CurrentTestFolder("skin-")) {
  SetSkinResourceFolder(Text(mFolder));
  SetStatusViewMessagePresenter(this, &SkinFixture::Present);
}

// The skin goes before the theme, the reverse of the order in which Skin makes them. The members,
// among them the plug-in instance and the GUI thread role, are destroyed after this body and so
// are still there for these calls.
SkinFixture::~SkinFixture() {
  TSkin::DestroyInstance();
  TSkinColors::Destroy();
  ClearStatusViewMessagePresenter(this, &SkinFixture::Present);
  SetSkinResourceFolder(TString());
  SetSkinFactory(nullptr);
}

// GoogleTest runs this once before the first test of a suite, not for each test. Fixtures derived
// from this one inherit it.
void SkinFixture::SetUpTestSuite() {
  RegisterDocumentCoreClasses();
  RegisterSkinColorsUpgrades();
}

void SkinFixture::TearDownTestSuite() { UnregisterDocumentCoreClasses(); }

void SkinFixture::Present(void* owner, const TString& text, TMessageKind kind) {
  // The presenter is a plain function, so the fixture comes back through the owner pointer, which
  // the constructor passed as a SkinFixture. The kind is written as its number.
  static_cast<SkinFixture*>(owner)->mMessages.push_back(std::to_string(int(kind)) + ": " +
                                                        Utf8(text));
}

TSkinColors& SkinFixture::Colors() {
  if (!TSkinColors::Instance()) {
    TSkinColors::Create(false);
  }
  return *TSkinColors::Instance();
}

TSkin& SkinFixture::Skin(const std::string& set) {
  // The set is named before the skin is created or reloaded, because that step loads the textures
  // of the set named in the theme. Going through Colors() also makes the theme if the test has not
  // used it yet.
  Colors().TextureSet() = Text(set);
  if (!TSkin::Instance()) {
    TSkin::CreateInstance(false);
  } else {
    TSkin::Instance()->LoadTextures();
  }
  return *TSkin::Instance();
}

std::string SkinFixture::TextureFolder(const std::string& set) const {
  return mFolder + "Skin/Textures/" + set + "/";
}

void SkinFixture::MakeTextureSet(const std::string& name, const std::string& missing,
                                 const std::vector<std::string>& variants) {
  const std::string folder = TextureFolder(name);
  std::filesystem::create_directories(folder);
  int index = 0;
  for (const char* file : kSkinTestSetFiles) {
    std::string fileName = file;
    // Counted before a file is skipped, so that leaving one out does not shift the sizes of those
    // after it.
    ++index;
    // Compared with the plain name, before any variant is applied: a file named in both arguments
    // is left out.
    if (fileName == missing) {
      continue;
    }
    if (std::find(variants.begin(), variants.end(), fileName) != variants.end()) {
      // Swaps the four characters ".bmp" for the variant ending, so ButtonBlending.bmp becomes
      // ButtonBlendingWin.bmp.
      fileName.replace(fileName.size() - 4, 4, "Win.bmp");
    }
    // The disk file holds just this word and no image; the pixels come from the port. Both must
    // use the same full path, or the load throws.
    VelmoraTest::WriteFileText(folder + fileName, "bitmap");
    // Sizes differ per file so that a wrong file shows.
    mPort.AddBitmap(Text(folder + fileName), MakeRampBitmap(30 + index, 20 + index));
  }
}

// Creates the folders on the way. The file is not registered with mPort, so loading it as a bitmap
// through that port throws unless a test adds one.
std::string SkinFixture::WriteFile(const std::string& relativePath, const std::string& text) {
  const std::string path = mFolder + relativePath;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  VelmoraTest::WriteFileText(path, text);
  return path;
}

GeneratedSkinFixture::GeneratedSkinFixture() {
  TString error;
  // The base constructor has already set the resource folder to mFolder, so the images land where
  // the skin looks. The error text is read only when the call fails.
  EXPECT_TRUE(SkinImages::WriteSkinImages(Text(mFolder), error)) << Utf8(error);
}

TPtr<TMemorySurface> GeneratedSkinFixture::Canvas(int width, int height, const TColor& color) {
  TPtr<TMemorySurface> surface = MakeLockedSurface(width, height, TPixelFormatId::kBgra32);
  surface->Fill(color);
  return surface;
}

std::string WriteScreenshot(const TSurface& surface, const std::string& name) {
  return ViewTest::WriteScreenshot(surface, "skin-screenshots", name);
}

}  // namespace SkinRig

}  // namespace velmora
