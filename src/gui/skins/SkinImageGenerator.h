#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/String.h"

namespace velmora {

// A picture the skin image generator draws: straight (not premultiplied)
// ARGB pixels, rows top down.
struct TSkinPicture {
  TSkinPicture() = default;
  TSkinPicture(int width, int height, uint32_t fill = 0xFF000000u);

  uint32_t& At(int x, int y) { return mPixels[static_cast<size_t>(y * mWidth + x)]; }
  uint32_t At(int x, int y) const { return mPixels[static_cast<size_t>(y * mWidth + x)]; }

  int mWidth = 0;
  int mHeight = 0;
  std::vector<uint32_t> mPixels;
};

// The skin's own images, drawn from code: the texture set "Default", the
// icons, the cursors and the default theme, as the build installs them in
// the resource folder. Every run gives the same bytes.
namespace SkinImages {

// One file: its path below the resource folder ("Skin/Icons/Exit.bmp")
// and its bytes.
struct TSkinFile {
  std::string mPath;
  std::vector<uint8_t> mBytes;
};

// The 13 greyscale bitmaps of "Skin/Textures/Default/".
std::vector<TSkinFile> TextureFiles();
// The texture of that file name ("BodyTexture.bmp") as a picture; empty
// for an unknown name.
TSkinPicture TexturePicture(const std::string& fileName);

// The icons of "Skin/Icons/": ".bmp" ones white on black (black is keyed
// out, white takes the recolour colour), ".png" ones white with alpha and
// their inner marks black; each followed by its drawing at 2 ("Exit@2x.bmp"),
// which the graph port loads at 200 %.
std::vector<TSkinFile> IconFiles();
// The names ("Exit.bmp"), in file order.
std::vector<std::string> IconNames();
// An icon drawn at a scale (1 as installed, 2 for a doubled screen); empty
// for an unknown name.
TSkinPicture IconPicture(const std::string& name, int scale);

// The logos of "Skin/Logos/" ("Badge.png", "Plexa.png"), PNGs drawn as the
// PNG icons are, each followed by its drawing at 2; their names and
// pictures.
std::vector<TSkinFile> LogoFiles();
std::vector<std::string> LogoNames();
TSkinPicture LogoPicture(const std::string& name, int scale);

// The cursor files of "Skin/Cursors/" in the platform's cursor table order,
// with their hot spots.
struct TCursorSpec {
  const char* mpName;
  int mHotSpotX;
  int mHotSpotY;
};
const std::vector<TCursorSpec>& CursorSpecs();
std::vector<TSkinFile> CursorFiles();
TSkinPicture CursorPicture(const std::string& name);

// "Themes/Default.xvmc": the theme document's built-in defaults with the
// texture set "Default". Needs the calling thread in an instance with the
// document core and the theme upgrades registered (they give the version)
// and no theme of its own yet; makes one and drops it again.
TSkinFile DefaultThemeFile();

// Writes every file above below the folder, making the sub-folders. False
// with the path that failed in `error`.
bool WriteSkinImages(const TString& resourceFolder, TString& error);

// File encoders.
// An 8-bit BMP of 256 greys (the red channel).
std::vector<uint8_t> GreyBmpBytes(const TSkinPicture& picture);
// A 24-bit BMP, alpha dropped.
std::vector<uint8_t> RgbBmpBytes(const TSkinPicture& picture);
// An 8-bit RGBA PNG.
std::vector<uint8_t> PngBytes(const TSkinPicture& picture);
// A Windows cursor file holding one picture: a 32-bit DIB with alpha and
// its AND mask, a 32-bit DIB whose mask alone tells transparency, a 1-bit
// DIB (black or white, alpha below half transparent), or a PNG.
enum class TCursorStorage { kDib32, kDib32MaskOnly, kDib1, kPng };
std::vector<uint8_t> CursorBytes(const TSkinPicture& picture, int hotX, int hotY,
                                 TCursorStorage storage);
bool WriteFileBytes(const TString& path, const std::vector<uint8_t>& bytes);

}  // namespace SkinImages

}  // namespace velmora
