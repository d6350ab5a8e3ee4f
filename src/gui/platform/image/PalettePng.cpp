/*
 * Turns a PNG into a 256-colour palette PNG: the source is decoded to RGBA in memory, quantised,
 * mapped to palette indices and encoded into a temporary file that is then renamed over the
 * destination. The steps share one TPngImageInfo, which TConversion owns together with the files
 * and buffers. A libpng error jumps back into the step that is running, which destroys the libpng
 * handles and returns a code; only the caller turns codes into exceptions.
 */
#include "gui/platform/image/PalettePng.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/memory/Memory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/image/NeuQuant.h"

namespace velmora {

namespace {

// Result codes of the reading and writing steps; 0 is success.
enum TPngResult : int {
  kPngOk = 0,
  kPngNotPng = 21,
  kPngNoMemory = 24,
  kPngReadError = 25,
  kPngNoWriteStruct = 34,
  kPngHeaderError = 35,
  kPngEndError = 45,
  kPngRowError = 55,
};

// What the reading and writing steps share. Plain data only: libpng
// leaves a failing call by a long jump into these C-style steps.
struct TPngImageInfo {
  double mGamma;
  png_uint_32 mWidth;
  png_uint_32 mHeight;
  size_t mRowBytes;
  png_structp mpPng;
  png_infop mpInfo;
  png_color mPalette[256];
  png_byte mTransparency[256];
  png_bytep mpRgba;
  png_bytep mpIndexed;
  png_bytepp mpRows;
  int mInterlaceType;
  int mChannels;
  int mBitDepth;
  int mPaletteSize;
  int mTransparentEntries;
  bool mHasBackground;
  png_byte mBackgroundRed;
  png_byte mBackgroundGreen;
  png_byte mBackgroundBlue;
  char mErrorText[256];
};

// Answers null instead of throwing, so that a step can destroy its libpng handles and return a
// code.
void* TryAllocate(size_t size) {
  try {
    return MemAlloc("#PngQuantizer", size);
  } catch (...) {
    return nullptr;
  }
}

// libpng's error function: keeps the message and leaves by libpng's jump.
void PngErrorHandler(png_structp png, png_const_charp message) {
  auto* info = static_cast<TPngImageInfo*>(png_get_error_ptr(png));
  if (info) std::snprintf(info->mErrorText, sizeof(info->mErrorText), "%s", message ? message : "");
  // libpng does not allow its error function to return. The jump lands at the setjmp made last, so
  // a step must set its own before it calls into libpng.
  png_longjmp(png, 1);
}

// Fills a zeroed info with the file's picture as RGBA rows.
int ReadPngAsRgba(FILE* file, TPngImageInfo& info) {
  png_byte signature[8];
  if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0)
    return kPngNotPng;
  // The info is passed as libpng's error pointer, which is how PngErrorHandler finds the place for
  // the message.
  info.mpPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, &info, PngErrorHandler, nullptr);
  if (!info.mpPng) return kPngNoMemory;
  info.mpInfo = png_create_info_struct(info.mpPng);
  if (!info.mpInfo) {
    png_destroy_read_struct(&info.mpPng, nullptr, nullptr);
    return kPngNoMemory;
  }
  // Buffers allocated before a jump stay in the info and are freed by TConversion. Destroying the
  // handles also nulls them, which tells the destructor that there is nothing left to destroy.
  if (setjmp(png_jmpbuf(info.mpPng))) {
    png_destroy_read_struct(&info.mpPng, &info.mpInfo, nullptr);
    return kPngReadError;
  }
  png_init_io(info.mpPng, file);
  // The signature check above already consumed these eight bytes, so libpng must not expect them
  // again.
  png_set_sig_bytes(info.mpPng, 8);
  png_read_info(info.mpPng, info.mpInfo);
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(info.mpPng, info.mpInfo, &info.mWidth, &info.mHeight, &bitDepth, &colorType,
               &info.mInterlaceType, nullptr, nullptr);
  // These conversions bring the source's colour types to four channels of eight bits. A 1-bit grey
  // file, for example, is expanded to eight bits, spread to red, green and blue, and given an
  // alpha of 255.
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(info.mpPng);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(info.mpPng);
  if (png_get_valid(info.mpPng, info.mpInfo, PNG_INFO_tRNS)) png_set_expand(info.mpPng);
  if (bitDepth == 16) png_set_strip_16(info.mpPng);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(info.mpPng);
  if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_filler(info.mpPng, 0xFF, PNG_FILLER_AFTER);
  double gamma = 0.0;
  if (png_get_gAMA(info.mpPng, info.mpInfo, &gamma)) info.mGamma = gamma;
  png_color_16p background = nullptr;
  if (png_get_bKGD(info.mpPng, info.mpInfo, &background) && background) {
    info.mHasBackground = true;
    info.mBackgroundRed = static_cast<png_byte>(background->red);
    info.mBackgroundGreen = static_cast<png_byte>(background->green);
    info.mBackgroundBlue = static_cast<png_byte>(background->blue);
  }
  png_set_interlace_handling(info.mpPng);
  // Applies the requested conversions to the info, so the row size and channel count read next
  // describe the decoded rows and not those in the file.
  png_read_update_info(info.mpPng, info.mpInfo);
  info.mRowBytes = png_get_rowbytes(info.mpPng, info.mpInfo);
  info.mChannels = png_get_channels(info.mpPng, info.mpInfo);
  if (info.mChannels != 4 || info.mRowBytes < static_cast<size_t>(info.mWidth) * 4) {
    png_destroy_read_struct(&info.mpPng, &info.mpInfo, nullptr);
    return kPngReadError;
  }
  info.mpRgba = static_cast<png_bytep>(TryAllocate(info.mRowBytes * info.mHeight));
  if (!info.mpRgba) {
    std::fputs("pngquant readpng:  unable to allocate image data\n", stderr);
    png_destroy_read_struct(&info.mpPng, &info.mpInfo, nullptr);
    return kPngNoMemory;
  }
  info.mpRows = static_cast<png_bytepp>(TryAllocate(sizeof(png_bytep) * info.mHeight));
  if (!info.mpRows) {
    std::fputs("pngquant readpng:  unable to allocate row pointers\n", stderr);
    png_destroy_read_struct(&info.mpPng, &info.mpInfo, nullptr);
    return kPngNoMemory;
  }
  // libpng wants the addresses of all rows at once, because an interlaced picture is filled in
  // several passes over them.
  for (png_uint_32 y = 0; y < info.mHeight; ++y) info.mpRows[y] = info.mpRgba + y * info.mRowBytes;
  png_read_image(info.mpPng, info.mpRows);
  png_read_end(info.mpPng, nullptr);
  png_destroy_read_struct(&info.mpPng, &info.mpInfo, nullptr);
  return kPngOk;
}

// Needs the size, palette, bit depth and transparency already in the info. On success the write
// handles stay open for the row steps, and FinishPalettePng destroys them.
int WritePalettePngHeader(FILE* file, TPngImageInfo& info) {
  info.mpPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, &info, PngErrorHandler, nullptr);
  if (!info.mpPng) return kPngNoWriteStruct;
  info.mpInfo = png_create_info_struct(info.mpPng);
  if (!info.mpInfo) {
    png_destroy_write_struct(&info.mpPng, nullptr);
    return kPngNoWriteStruct;
  }
  // This jump target ends with the function, which is why the later steps go through GuardedWrite
  // to set one of their own.
  if (setjmp(png_jmpbuf(info.mpPng))) {
    png_destroy_write_struct(&info.mpPng, &info.mpInfo);
    return kPngHeaderError;
  }
  png_init_io(info.mpPng, file);
  png_set_compression_level(info.mpPng, 9);
  png_set_IHDR(info.mpPng, info.mpInfo, info.mWidth, info.mHeight, info.mBitDepth,
               PNG_COLOR_TYPE_PALETTE, info.mInterlaceType, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(info.mpPng, info.mpInfo, info.mPalette, info.mPaletteSize);
  if (info.mTransparentEntries > 0) {
    // Only the leading entries are written; PNG treats palette entries beyond the chunk as opaque.
    // This works because translucent colours were given the lowest indices.
    png_set_tRNS(info.mpPng, info.mpInfo, info.mTransparency, info.mTransparentEntries, nullptr);
  }
  if (info.mGamma > 0.0) png_set_gAMA(info.mpPng, info.mpInfo, info.mGamma);
  if (info.mHasBackground) {
    png_color_16 background;
    std::memset(&background, 0, sizeof(background));
    background.index = 0;
    background.red = info.mBackgroundRed;
    background.green = info.mBackgroundGreen;
    background.blue = info.mBackgroundBlue;
    png_set_bKGD(info.mpPng, info.mpInfo, &background);
  }
  png_write_info(info.mpPng, info.mpInfo);
  png_set_packing(info.mpPng);
  return kPngOk;
}

// Runs one writing step under libpng's jump: a libpng error destroys the
// write handles and answers the step's failure code.
int GuardedWrite(TPngImageInfo& info, int failure, void (*step)(TPngImageInfo&)) {
  if (setjmp(png_jmpbuf(info.mpPng))) {
    png_destroy_write_struct(&info.mpPng, &info.mpInfo);
    return failure;
  }
  // The step runs below this function's frame, so the jump target stays valid for as long as
  // libpng may need it.
  step(info);
  return kPngOk;
}

// Sends the one row held in mpIndexed, a buffer the caller refills for the next row.
int WritePalettePngRow(TPngImageInfo& info) {
  return GuardedWrite(info, kPngRowError,
                      [](TPngImageInfo& i) { png_write_row(i.mpPng, i.mpIndexed); });
}

// Sends the whole picture through mpRows, as interlacing needs several passes over the rows.
int WritePalettePngImage(TPngImageInfo& info) {
  return GuardedWrite(info, kPngRowError,
                      [](TPngImageInfo& i) { png_write_image(i.mpPng, i.mpRows); });
}

int FinishPalettePng(TPngImageInfo& info) {
  return GuardedWrite(info, kPngEndError, [](TPngImageInfo& i) {
    png_write_end(i.mpPng, nullptr);
    // Nulls the handles too, so the destructor of TConversion does not destroy them a second time.
    png_destroy_write_struct(&i.mpPng, &i.mpInfo);
  });
}

// Owns what a conversion holds, so every way out releases it; the
// temporary file is removed unless it was moved into place.
struct TConversion {
  TPngImageInfo mInfo{};
  FILE* mpSource = nullptr;
  FILE* mpDestination = nullptr;
  TString mTemporaryPath;

  ~TConversion() {
    // Handles still open here can only be write handles, since ReadPngAsRgba destroys its own on
    // each way out.
    if (mInfo.mpPng) png_destroy_write_struct(&mInfo.mpPng, &mInfo.mpInfo);
    FreeBuffers();
    if (mpSource) std::fclose(mpSource);
    if (mpDestination) std::fclose(mpDestination);
    if (!mTemporaryPath.IsEmpty()) RemoveFileNoErrorBox(mTemporaryPath);
  }
  void FreeBuffers() {
    MemFree(mInfo.mpRgba);
    MemFree(mInfo.mpIndexed);
    MemFree(mInfo.mpRows);
    // The pointers are nulled because the destructor calls this again after the explicit call at
    // the end of a conversion.
    mInfo.mpRgba = mInfo.mpIndexed = nullptr;
    mInfo.mpRows = nullptr;
  }
  // Logs libpng's own message if there is one and throws the general one for the user. The throw
  // unwinds through the owning TConversion, which cleans up.
  [[noreturn]] void Fail(const char* message) {
    if (mInfo.mErrorText[0]) {
      TReadableException::LogMessage(TString("Libpng error: '") + TString(mInfo.mErrorText) +
                                     TString("'"));
    }
    throw TReadableException(ExpandProductMacros(TString(message)));
  }
};

}  // namespace

int PaletteSampleFactor(unsigned width, unsigned height) {
  // Multiplied in 64 bits, as the product of two large sides would overflow 32. A picture of 1920
  // x 1080 has 2073600 pixels, so the factor is 1 + 7 = 8.
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  const uint64_t factor = 1 + pixels / 262144;
  return factor > 10 ? 10 : static_cast<int>(factor);
}

void ConvertPngToPalettePng(const TString& sourcePath, const TString& destinationPath) {
  TConversion work;
  TPngImageInfo& info = work.mInfo;
  work.mpSource = OpenFileNoErrorBox(sourcePath, "rb");
  if (!work.mpSource)
    throw TReadableException(ExpandProductMacros(TString("Cannot open file for reading")));
  if (ReadPngAsRgba(work.mpSource, info) != kPngOk) {
    work.Fail("Failed to read the source PNG image for conversion.");
  }
  std::fclose(work.mpSource);
  work.mpSource = nullptr;

  // Only the wording of an error depends on this; either way the result is written through the
  // temporary file.
  const bool samePath = sourcePath == destinationPath;
  // Created in the destination's own directory, so that the final rename stays within one file
  // system.
  work.mTemporaryPath = CreateTempFile(ExtractDirectory(destinationPath), TString(".png"));
  if (!work.mTemporaryPath.IsEmpty())
    work.mpDestination = OpenFileNoErrorBox(work.mTemporaryPath, "wb");
  if (!work.mpDestination) {
    work.Fail(samePath ? "Can not open access the PNG dest file for writing."
                       : "Can not open the PNG dest file for writing.");
  }

  TNeuQuant quant;
  const int64_t length = static_cast<int64_t>(info.mWidth) * info.mHeight * 4;
  // The quantiser reads whole pixels in order: pack the rows when libpng
  // padded them.
  if (info.mRowBytes != static_cast<size_t>(info.mWidth) * 4) {
    // Row 0 is already in place. Going from the top down, a row moves towards the start and does
    // not touch the rows still to come; memmove is needed because old and new place may overlap.
    for (png_uint_32 y = 1; y < info.mHeight; ++y) {
      std::memmove(info.mpRgba + y * info.mWidth * 4, info.mpRows[y], info.mWidth * 4);
    }
  }
  NeuQuantInit(quant, info.mpRgba, length, PaletteSampleFactor(info.mWidth, info.mHeight));
  if (length > 0) NeuQuantLearn(quant);
  NeuQuantUnbias(quant);
  uint8_t map[256][4];
  NeuQuantColorMap(quant, map);
  NeuQuantBuildIndex(quant);

  // Translucent entries take the low indices, opaque ones the high.
  int remap[256];
  // With three translucent entries these get 0, 1 and 2, and the opaque ones get 255 down to 3.
  // Then low ends at 3 and high at 2, which is what the check below tests.
  int low = 0, high = 255;
  for (int i = 0; i < 256; ++i) remap[i] = map[i][3] != 255 ? low++ : high--;
  info.mTransparentEntries = low;
  if (low != high + 1) work.Fail("Internal PNG conversion error.");
  for (int i = 0; i < 256; ++i) {
    info.mPalette[remap[i]] = png_color{map[i][0], map[i][1], map[i][2]};
    info.mTransparency[remap[i]] = map[i][3];
  }
  info.mBitDepth = 8;
  info.mPaletteSize = 256;

  // An interlaced result needs all its indices in memory, since libpng passes over the rows
  // repeatedly; otherwise a buffer of one row is enough.
  const bool interlaced = info.mInterlaceType != PNG_INTERLACE_NONE;
  const size_t indexedBytes =
      interlaced ? static_cast<size_t>(info.mWidth) * info.mHeight : info.mWidth;
  info.mpIndexed = static_cast<png_bytep>(TryAllocate(indexedBytes > 0 ? indexedBytes : 1));
  if (!info.mpIndexed) throw TOutOfMemoryException();
  if (interlaced) {
    // From here mpRows points at the indexed rows. The RGBA rows are therefore found by offset
    // below, which relies on the packing done above.
    for (png_uint_32 y = 0; y < info.mHeight; ++y)
      info.mpRows[y] = info.mpIndexed + y * info.mWidth;
  }

  if (WritePalettePngHeader(work.mpDestination, info) != kPngOk)
    work.Fail("Failed to write the PNG image.");
  for (png_uint_32 y = 0; y < info.mHeight; ++y) {
    png_bytep out = interlaced ? info.mpRows[y] : info.mpIndexed;
    const png_bytep in = info.mpRgba + y * info.mWidth * 4;
    for (png_uint_32 x = 0; x < info.mWidth; ++x) {
      const png_bytep p = in + x * 4;
      // The search answers with a position in the colour map, and remap turns it into the index in
      // the written palette.
      out[x] = static_cast<png_byte>(remap[NeuQuantSearch(quant, p[3], p[2], p[1], p[0])]);
    }
    if (!interlaced && WritePalettePngRow(info) != kPngOk)
      work.Fail("Failed to write the PNG image.");
  }
  if (interlaced && WritePalettePngImage(info) != kPngOk)
    work.Fail("Failed to write the PNG image.");
  if (FinishPalettePng(info) != kPngOk) work.Fail("Failed to write the PNG image.");
  // Closing flushes what is still buffered, so a full disk may show only here. The pointer is
  // cleared before Fail, or the destructor would close the file again.
  const bool closed = std::fclose(work.mpDestination) == 0;
  work.mpDestination = nullptr;
  if (!closed) work.Fail("Failed to write the PNG image.");
  work.FreeBuffers();

  // The rename replaces an existing destination in one step, so other readers see either the old
  // file or the finished one.
  if (std::rename(TPathBytes(work.mTemporaryPath).CStr(), TPathBytes(destinationPath).CStr()) !=
      0) {
    work.Fail("Can not open the PNG dest file for writing.");
  }
  work.mTemporaryPath = TString();
  NotifyDirectoryChanged(ExtractDirectory(destinationPath));
}

}  // namespace velmora
