/*
 * Loads a face through FreeType, sizes it in pixels and turns characters into cached bitmaps with
 * the measures text layout needs. Loading resolves a name or path to a file, maps the file, opens
 * the face and sets its size; a failure on the way throws and leaves the font without a face.
 * CachedGlyph then renders on demand, and FaceForChar picks the font's own face or borrows one
 * from an installed font. Mapped files are shared by the whole process under one lock and counted
 * by face, while glyphs, kerning and fallback faces belong to the single font.
 */
#include "gui/platform/fonts/FreetypeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/File.h"
#include "foundation/memory/Memory.h"
#include "foundation/system/Log.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Lock.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/platform/fonts/FontSettings.h"
#include "gui/platform/surface/SurfaceMath.h"

namespace velmora {

namespace {

// A font file mapped once for the whole process: the faces of every
// instance read the same pages, so each instance's skin costs no copy.
struct TMappedFontFile {
  std::string mPath;
  struct stat mStat;
  void* mpData;
  size_t mSize;
  // How many open faces read the mapping; UnmapFontFile ends it when this reaches zero.
  int mFaces;
};

// Allocated and never deleted, like the list it guards, so a face released during static
// destruction can still take it.
TCriticalSection& MappedFontFilesLock() {
  static TCriticalSection* lock = new TCriticalSection;
  return *lock;
}

// Kept past static destruction: faces may outlive it.
std::vector<TMappedFontFile*>& MappedFontFiles() {
  static auto* files = new std::vector<TMappedFontFile*>;
  return *files;
}

// Compares identity and state, not just the path: a font file replaced under the same name differs
// in inode, size or time and gets a mapping of its own, while older faces keep theirs.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Null when the file cannot be mapped; FreeType then opens it itself.
TMappedFontFile* MapFontFile(const char* path) {
  struct stat now {};
  // An empty file is turned away here because mmap refuses a length of zero.
  if (stat(path, &now) != 0 || now.st_size <= 0) return nullptr;
  // Held from the search to the insertion, so two threads opening the same font cannot both miss
  // it and map it twice.
  TScopedLock lock(MappedFontFilesLock());
  for (TMappedFontFile* file : MappedFontFiles()) {
    if (file->mPath == path && SameFile(file->mStat, now)) {
      ++file->mFaces;
      return file;
    }
  }
  const int handle = open(path, O_RDONLY | O_CLOEXEC);
  if (handle < 0) return nullptr;
  // The mapping outlives the descriptor, which can therefore be closed at once whether or not mmap
  // succeeded.
  void* data = mmap(nullptr, size_t(now.st_size), PROT_READ, MAP_SHARED, handle, 0);
  close(handle);
  if (data == MAP_FAILED) return nullptr;
  // The count starts at 1 for the caller, who must give it back through UnmapFontFile, directly or
  // by way of the face's finalizer.
  MappedFontFiles().push_back(new TMappedFontFile{path, now, data, size_t(now.st_size), 1});
  return MappedFontFiles().back();
}

// Takes back one count. The last one removes the entry from the list before unmapping, all under
// the lock, so MapFontFile cannot hand out a mapping that is going away.
void UnmapFontFile(TMappedFontFile* file) {
  TScopedLock lock(MappedFontFilesLock());
  if (--file->mFaces > 0) return;
  std::vector<TMappedFontFile*>& files = MappedFontFiles();
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i] == file) files.erase(files.begin() + std::ptrdiff_t(i));
  }
  munmap(file->mpData, file->mSize);
  delete file;
}

// FreeType calls it when the face is done, whoever holds it then.
void ReleaseFaceFile(void* object) {
  // FreeType passes the face itself to the finalizer; OpenFace stored the mapping in its generic
  // data.
  auto* face = static_cast<FT_Face>(object);
  UnmapFontFile(static_cast<TMappedFontFile*>(face->generic.data));
}

// Opening and sizing read the file's tables; its pages then leave this
// process (the file stays cached) until a glyph is drawn, so an instance
// no editor opens does not hold them.
void ReleaseFaceFilePages(FT_Face face) {
  // The finalizer tells the faces OpenFace mapped from those FreeType opened by path, whose
  // generic data holds no mapping.
  if (face->generic.finalizer != &ReleaseFaceFile) return;
  const auto* file = static_cast<const TMappedFontFile*>(face->generic.data);
  // The addresses stay valid: for a shared file mapping the next read simply brings the page back
  // from the file.
  madvise(file->mpData, file->mSize, MADV_DONTNEED);
}

// On success with a mapped file, the face owns one count of the mapping and returns it when
// FT_Done_Face runs the finalizer. FreeType reads from the mapped memory as long as the face
// lives, so the mapping must not end earlier.
FT_Error OpenFace(const char* path, int faceIndex, FT_Face* face) {
  TMappedFontFile* file = MapFontFile(path);
  if (!file) return FT_New_Face(FontLibrary(), path, faceIndex, face);
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY;
  args.memory_base = static_cast<const FT_Byte*>(file->mpData);
  args.memory_size = FT_Long(file->mSize);
  // No finalizer is set on this path yet, so the count taken by MapFontFile has to be given back
  // by hand.
  if (FT_Open_Face(FontLibrary(), &args, faceIndex, face) != 0 || !*face) {
    // FreeType names the fault as it does for the file itself.
    UnmapFontFile(file);
    *face = nullptr;
    // The second attempt supplies the error code LoadFontFile reports, or a usable face if opening
    // by path works after all.
    return FT_New_Face(FontLibrary(), path, faceIndex, face);
  }
  (*face)->generic.data = file;
  (*face)->generic.finalizer = &ReleaseFaceFile;
  return 0;
}

// FreeType's own texts for its error codes.
struct TFreetypeErrorText {
  int mCode;
  const char* mpText;
};
#undef FTERRORS_H_
// FT_ERRORS_H is a list of macro calls. With its include guard undefined it can be read again
// below, and these definitions turn each error into a table row of code and text, closed by a row
// with a null text.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, nullptr }          \
  }                       \
  ;
const TFreetypeErrorText kFreetypeErrorTexts[] =
#include FT_ERRORS_H

    const char * FreetypeErrorText(FT_Error error) {
  for (const TFreetypeErrorText& entry : kFreetypeErrorTexts) {
    // The closing row has no text and is passed over, so an unlisted code ends in null and
    // LoadFontFile writes "Unknown Error".
    if (entry.mpText && entry.mCode == error) return entry.mpText;
  }
  return nullptr;
}

void ThrowSizeRefused(const TString& path) {
  throw TReadableException(
      TString::Format(TString(u"Failed to set the font size for font: '%s'!"), path));
}

}  // namespace

TPoint ChooseFixedSize(const TList<TPoint>& sizes, float width, float height) {
  // A zero side means nothing is chosen yet, so the first size is taken whatever its distance.
  TPoint best{0, 0};
  const float roundWidth = static_cast<float>(RoundHalfAway(width));
  const float roundHeight = static_cast<float>(RoundHalfAway(height));
  for (int i = 0; i < sizes.Count(); ++i) {
    const TPoint& size = sizes[i];
    // A later size wins when it is closer in height or in width. Wanting 12.4 by 12.4 from 8x8,
    // 12x12 and 16x16: 8x8 comes first, 12x12 replaces it (0.4 against 4), and 16x16 does not (3.6
    // against 0). A best size equal to the rounded wish has distance 0 and stays.
    if (best.mY == 0 || best.mX == 0 ||
        std::fabs(size.mY - height) < std::fabs(best.mY - roundHeight) ||
        std::fabs(size.mX - width) < std::fabs(best.mX - roundWidth)) {
      best = size;
    }
  }
  return best;
}

// The buffer is the glyph's own copy, made in RenderGlyph; it stays null for glyphs without
// pixels, such as a space.
TFreetypeFont::TCachedGlyph::~TCachedGlyph() {
  if (mBitmap.mpBuffer) MemFree(mBitmap.mpBuffer);
}

// Owns the face handed over by ReleaseFace. With the library gone the face is gone too, and must
// not be released again.
TFreetypeFont::TFallbackFont::~TFallbackFont() {
  if (mpFace && FontLibrary()) FT_Done_Face(mpFace);
}

// The settings of installed fonts have no baseline correction, so 0 is passed.
TFreetypeFont::TFreetypeFont(const TFontSettings& settings) {
  LoadSystemFont(settings.mFamilyName.Value(), settings.mPostScriptName.Value(),
                 settings.mWidth.Value(), settings.mHeight.Value(),
                 settings.mExtraHorizontalSpacing.Value(), settings.mExtraVerticalSpacing.Value(),
                 0, settings.mAntiAlias.Value(), settings.mBold.Value(), settings.mItalic.Value());
}

// Takes the file's first face, without extra spacing; bold and italic are off because the file
// itself decides the style.
TFreetypeFont::TFreetypeFont(const TFontFileSettings& settings) {
  const TPoint size = settings.mSize.Value();
  LoadFontFile(settings.mFileName.Value(), 0, static_cast<float>(size.mX),
               static_cast<float>(size.mY), 0.0f, 0.0f, settings.mBaselineFix.Value(),
               settings.mAntiAlias.Value(), false, false);
}

TFreetypeFont::~TFreetypeFont() {
  // After the library ended its faces went with it.
  if (mpFace && FontLibrary()) FT_Done_Face(mpFace);
  mpFace = nullptr;
}

// Clears the member so that the destructor of the font giving up its face does not end it; the
// caller must do so.
FT_FaceRec_* TFreetypeFont::ReleaseFace() {
  FT_FaceRec_* face = mpFace;
  mpFace = nullptr;
  return face;
}

void TFreetypeFont::LoadSystemFont(const TString& familyName, const TString& postScriptName,
                                   float width, float height, float extraHorizontalSpacing,
                                   float extraVerticalSpacing, int baselineFix, bool antiAlias,
                                   bool bold, bool italic, char32_t character) {
  const TFontInfo query{familyName, familyName, postScriptName, bold, italic};
  const TSystemFontFile file = ResolveSystemFont(query, character);
  if (file.mPath.IsEmpty()) {
    // The message names the PostScript name when one was given, else the family.
    throw TReadableException(
        TString::Format(TString(u"Failed to resolve the font file for font '%s'."),
                        postScriptName.IsEmpty() ? familyName : postScriptName));
  }
  LoadFontFile(file.mPath, file.mFaceIndex, width, height, extraHorizontalSpacing,
               extraVerticalSpacing, baselineFix, antiAlias, bold, italic);
}

// Drops the old face before anything can fail, so after an exception the font has no face rather
// than the previous one.
void TFreetypeFont::LoadFontFile(const TString& path, int faceIndex, float width, float height,
                                 float extraHorizontalSpacing, float extraVerticalSpacing,
                                 int baselineFix, bool antiAlias, bool bold, bool italic) {
  if (mpFace && FontLibrary()) FT_Done_Face(mpFace);
  mpFace = nullptr;
  mBold = bold;
  mItalic = italic;
  mExtraHorizontalSpacing = extraHorizontalSpacing;
  mExtraVerticalSpacing = extraVerticalSpacing;
  mBaselineFix = baselineFix;
  mAntiAlias = antiAlias;

  const TString fullPath =
      IsRelativePath(path) ? FontSkinFolder().Path() + ConvertStoredPathSeparators(path) : path;
  if (!TFile(fullPath).Exists()) {
    throw TReadableException(
        TString::Format(TString(u"The font file '%s' does not exist."), fullPath));
  }
  FT_Face face = nullptr;
  const FT_Error error = OpenFace(fullPath.CString(kStringEncodingUtf8), faceIndex, &face);
  if (error != 0) {
    if (face) FT_Done_Face(face);
    const char* text = FreetypeErrorText(error);
    throw TReadableException(
        text
            ? TString::Format(TString(u"Failed to initialize the font file: '%s' (Error: %s)!"),
                              fullPath, TString().FromMultiByte(text, kStringEncodingUtf8))
            : TString::Format(TString(u"Failed to initialize the font file: '%s' (Unknown Error)!"),
                              fullPath));
  }
  mpFace = face;
  // Path and face index are kept for DeviceFont, which opens the same face again at a larger size.
  mPath = fullPath;
  mFaceIndex = faceIndex;
  // A device font made from the earlier face no longer fits, and an earlier failure says nothing
  // about this file; both are forgotten so DeviceFont tries anew.
  mpDeviceFont = nullptr;
  mDeviceFontFailed = false;
  SetSize(fullPath, width, height);
  ReleaseFaceFilePages(mpFace);
}

void TFreetypeFont::SetSize(const TString& path, float w, float h) {
  FT_Face face = mpFace;
  // Releases the face before throwing, so a font that could not be sized holds none. It does not
  // return, so the code after a call may rely on the size being set.
  auto refuse = [&]() {
    FT_Done_Face(mpFace);
    mpFace = nullptr;
    ThrowSizeRefused(path);
  };
  if (w == -1.0f && h == -1.0f) {
    if (face->num_fixed_sizes > 0) {
      w = face->available_sizes[0].width;
      h = face->available_sizes[0].height;
    } else {
      w = h = static_cast<float>(face->size->metrics.height) / 64.0f;
    }
    mWidth = w;
    mHeight = h;
    if (FT_Set_Pixel_Sizes(face, RoundHalfAway(w), RoundHalfAway(h)) != 0) {
      if (face->num_fixed_sizes == 0) refuse();
      // When a face with fixed sizes refuses the size, a square of its first size's width is tried
      // before giving up.
      mWidth = mHeight = face->available_sizes[0].width;
      if (FT_Set_Pixel_Sizes(face, RoundHalfAway(mWidth), RoundHalfAway(mHeight)) != 0) refuse();
    }
    return;
  }
  // A single -1 copies the other side: 12 and -1 give 12 by 12.
  if (w == -1.0f) w = h;
  if (h == -1.0f) h = w;
  // These keep the wanted size even when a bitmap face ends up at another fixed size below;
  // DeviceFont and the fallback faces start from the wish.
  mWidth = w;
  mHeight = h;
  FT_Error error = 0;
  if (FT_IS_SCALABLE(face)) {
    // FreeType takes 64ths of a point here, and at 72 dpi a point is a pixel. Fractions survive
    // this way: 10.5 pixels become 672.
    error = FT_Set_Char_Size(face, RoundHalfAway(w * 64.0f), RoundHalfAway(h * 64.0f), 72, 72);
  } else if (face->num_fixed_sizes > 0) {
    TList<TPoint> sizes;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      sizes.Append(TPoint{face->available_sizes[i].width, face->available_sizes[i].height});
    }
    // A bitmap face accepts just the sizes it holds, so the wish is first moved to one of them.
    const TPoint best = ChooseFixedSize(sizes, w, h);
    error = FT_Set_Pixel_Sizes(face, best.mX, best.mY);
  } else {
    error = FT_Set_Pixel_Sizes(face, RoundHalfAway(w), RoundHalfAway(h));
  }
  if (error != 0) refuse();
}

// Null tells DrawOnDevice to leave the drawing to this font. The larger font is kept and reused
// while the surface's scale stays the same.
TFreetypeFont* TFreetypeFont::DeviceFont(const TSurface& surface) {
  const int scale = surface.DeviceScale();
  if (scale <= 1 || !mpFace || mDeviceFontFailed) return nullptr;
  if (mpDeviceFont && mDeviceFontScale == scale) return mpDeviceFont.Get();
  const float s = static_cast<float>(scale);
  try {
    TPtr<TFreetypeFont> font(new TFreetypeFont());
    // Everything measured in pixels grows with the scale: at scale 2 a 10 by 10 font with spacing
    // 1 loads as 20 by 20 with spacing 2.
    font->LoadFontFile(mPath, mFaceIndex, mWidth * s, mHeight * s, mExtraHorizontalSpacing * s,
                       mExtraVerticalSpacing * s, mBaselineFix * scale, mAntiAlias, mBold, mItalic);
    // The line step must grow as well, from 14 to 28 at scale 2, or the lines would move together
    // once DrawOnDevice divides the end by the scale.
    font->mLineStep = mLineStep * s;
    // A bitmap face without a larger strike would draw small glyphs far
    // apart: the logical ones, magnified, read better.
    if (font->mpFace->size->metrics.y_ppem <= mpFace->size->metrics.y_ppem) {
      // Thrown to reach the handler below, which treats this like a failed load: logged, and the
      // larger font dropped.
      throw TReadableException(TString(u"the face has no larger size"));
    }
    mpDeviceFont = font;
    mDeviceFontScale = scale;
  } catch (const TReadableException& error) {
    TLog::Log("GraphPort", "No font at %d x for '%s': %s", scale,
              mPath.CString(kStringEncodingUtf8), error.Message().CString(kStringEncodingUtf8));
    // Remembered until the next LoadFontFile, so that not every draw opens the file and logs
    // again.
    mDeviceFontFailed = true;
  }
  return mpDeviceFont.Get();
}

// Looks in the plain table, then in the map of the stroke radius, and renders on a miss. Each
// radius has its own map because the stroke changes the pixels.
TFreetypeFont::TCachedGlyph* TFreetypeFont::CachedGlyph(char16_t c, int strokeRadius) {
  // The table has no place for a radius, so stroked glyphs stay out of it.
  const bool latin = strokeRadius == 0 && c < 256;
  if (latin && mPlainLatinGlyphs[c]) return mPlainLatinGlyphs[c];
  std::map<uint16_t, TPtr<TCachedGlyph>>& glyphs = mGlyphCache[strokeRadius];
  auto found = glyphs.find(static_cast<uint16_t>(c));
  if (found == glyphs.end()) {
    TPtr<TCachedGlyph> glyph(new TCachedGlyph());
    // A glyph that fails to render is cached too, with an empty bitmap, and is not tried again.
    RenderGlyph(*glyph, c, strokeRadius);
    ++mRenderedGlyphs;
    found = glyphs.emplace(static_cast<uint16_t>(c), glyph).first;
  }
  // The table holds a bare pointer; the reference in the map keeps the glyph alive.
  if (latin) mPlainLatinGlyphs[c] = found->second.Get();
  return found->second.Get();
}

void TFreetypeFont::RenderGlyph(TCachedGlyph& cached, char16_t c, int radius) {
  FT_Face face = FaceForChar(c);
  cached.mpFace = face;
  cached.mGlyphIndex = face ? FT_Get_Char_Index(face, c) : 0;
  // Stands in when the glyph cannot be loaded or rendered: the text then shows a gap as wide as
  // the font size instead of closing up.
  cached.mAdvanceX = mWidth;
  cached.mAdvanceY = mHeight;
  if (!face) return;
  // The mono target makes FreeType hint for one bit per pixel, matching the render mode chosen
  // below.
  if (FT_Load_Char(face, c, mAntiAlias ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO) != 0) return;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(face->glyph, &glyph) != 0) return;
  const FT_Render_Mode mode = mAntiAlias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
  FT_Error error = 0;
  if (radius > 0) {
    FT_Stroker stroker = nullptr;
    if (FT_Stroker_New(FontLibrary(), &stroker) == 0) {
      // The stroker counts in 64ths of a pixel, so a radius of 2 is passed as 128.
      FT_Stroker_Set(stroker, radius * 64, FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_ROUND, 0);
      FT_Glyph_Stroke(&glyph, stroker, 1);
      FT_Stroker_Done(stroker);
    }
    error = FT_Glyph_To_Bitmap(&glyph, mode, nullptr, 1);
    // A stroke that cannot be rendered at one bit is rendered in grey, so a font without
    // anti-aliasing can hold grey glyphs; readers must go by the bitmap's mPixelMode.
    if (error != 0 && !mAntiAlias)
      error = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1);
  } else {
    error = FT_Glyph_To_Bitmap(&glyph, mode, nullptr, 1);
  }
  if (error == 0 && glyph->format == FT_GLYPH_FORMAT_BITMAP) {
    const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    // Makes up for LayOutText starting the pen at minus the radius. If a plain glyph has left 1
    // and its stroke of 2 has left -1, this stores 1, and from pen -2 the stroke begins at -1, two
    // pixels before the plain glyph.
    cached.mLeft = bitmapGlyph->left + radius;
    // FreeType measures top upwards from the baseline, while this counts downwards from the line's
    // top. With an ascender of 768 (12 pixels), a top of 9 and no baseline fix, the first row is
    // 12 - 9 + 1 = 4.
    cached.mTop =
        TruncToInt(static_cast<float>(face->size->metrics.ascender) / 64.0f -
                   static_cast<float>(bitmapGlyph->top) + static_cast<float>(mBaselineFix) + 1.0f) +
        radius;
    // Read from the face's slot, which the stroker did not touch, so stroked and plain text
    // advance alike. The slot counts in 64ths: 640 is 10 pixels.
    cached.mAdvanceX = static_cast<float>(face->glyph->advance.x) / 64.0f;
    cached.mAdvanceY = static_cast<float>(face->glyph->advance.y) / 64.0f;
    TGlyphBitmap& target = cached.mBitmap;
    target.mRows = static_cast<int>(bitmap.rows);
    target.mWidth = static_cast<int>(bitmap.width);
    target.mPitch = bitmap.pitch;
    target.mGreyLevels = bitmap.num_grays;
    // The cast relies on TGlyphPixelMode having FreeType's own values for mono and grey.
    target.mPixelMode = static_cast<TGlyphPixelMode>(bitmap.pixel_mode);
    const size_t bytes = static_cast<size_t>(target.mRows) * std::abs(target.mPitch);
    // Without pixels, or with rows stored bottom up (a negative pitch), the bitmap is left empty,
    // but the advance set above still counts.
    if (bytes > 0 && target.mPitch > 0) {
      target.mpBuffer = static_cast<uint8_t*>(MemAlloc("#FreeTypeGlyphCache", bytes));
      // A copy is needed because FT_Done_Glyph below frees FreeType's bitmap. Twelve rows at pitch
      // 2 take 24 bytes.
      std::memcpy(target.mpBuffer, bitmap.buffer, bytes);
    } else {
      target.mRows = target.mWidth = target.mPitch = 0;
    }
  }
  FT_Done_Glyph(glyph);
}

// Asks the own face first, then the fallback faces already held, and only then loads installed
// candidates. The face returned stays owned by this font.
FT_FaceRec_* TFreetypeFont::FaceForChar(char16_t c) {
  // Index 0 is the missing glyph, so any other index means the face has the character.
  if (!mpFace || FT_Get_Char_Index(mpFace, c) != 0) return mpFace;
  for (int i = 0; i < mFallbackFonts.Count(); ++i) {
    if (FT_Get_Char_Index(mFallbackFonts[i]->mpFace, c) != 0) return mFallbackFonts[i]->mpFace;
  }
  const TList<TFontInfo> candidates = FallbackFontInfos();
  for (int i = 0; i < candidates.Count(); ++i) {
    const TFontInfo& candidate = candidates[i];
    bool held = false;
    for (int j = 0; j < mFallbackFonts.Count(); ++j) {
      held = held || mFallbackFonts[j]->mInfo == candidate;
    }
    // A candidate already held was asked in the first loop and lacks the character; loading it
    // again would gain nothing.
    if (held) continue;
    TLog::Log("GraphPort", "Trying to load Fallbackfont: '%s' (PS-Name: '%s')...",
              candidate.mFamilyName.CString(), candidate.mPostScriptName.CString());
    TFreetypeFont loader;
    try {
      // Tries the candidate in this font's own style first, so borrowed characters match the text
      // around them; the handler below falls back to the candidate's style.
      loader.LoadSystemFont(candidate.mFamilyName, candidate.mPostScriptName, mWidth, mHeight,
                            mExtraHorizontalSpacing, mExtraVerticalSpacing, mBaselineFix,
                            mAntiAlias, mBold, mItalic, c);
    } catch (const TReadableException&) {
      try {
        loader.LoadSystemFont(candidate.mFamilyName, candidate.mPostScriptName, mWidth, mHeight,
                              mExtraHorizontalSpacing, mExtraVerticalSpacing, mBaselineFix,
                              mAntiAlias, candidate.mBold, candidate.mItalic, c);
      } catch (const TReadableException&) {
        continue;
      }
    }
    // Resolving by character may still yield a face that lacks it, so the face is asked itself.
    // When skipped, the loader's destructor releases it.
    if (FT_Get_Char_Index(loader.Face(), c) == 0) {
      TLog::Log("GraphPort",
                "Fallbackfont was successfully loaded, but can not handle the requested "
                "character(s). Skipping...");
      continue;
    }
    TLog::Log("GraphPort", "Fallbackfont was successfully loaded.");
    // The face moves from the loader to the fallback entry, which now ends it; the next character
    // it covers is found without loading.
    TPtr<TFallbackFont> fallback(new TFallbackFont(candidate, loader.ReleaseFace()));
    mFallbackFonts.Append(fallback);
    return fallback->mpFace;
  }
  // Nobody has the character: the own face is returned and draws its missing glyph.
  return mpFace;
}

int TFreetypeFont::KerningPixels(char16_t previous, const TCachedGlyph* previousGlyph,
                                 const TCachedGlyph& glyph) {
  FT_Face face = glyph.mpFace;
  if (!face || !FT_HAS_KERNING(face)) return 0;
  // Glyph indexes mean something within one face alone. If the previous glyph came from another
  // face, its character is looked up in this one.
  const FT_UInt left = previousGlyph && previousGlyph->mpFace == face
                           ? previousGlyph->mGlyphIndex
                           : FT_Get_Char_Index(face, previous);
  // Packs both indexes into one key, the left in the upper half: 5 before 9 and 9 before 5 are
  // different pairs.
  const uint64_t pair = (static_cast<uint64_t>(left) << 32) | glyph.mGlyphIndex;
  // Pairs of fallback faces stay out of the cache, because the key does not name the face and
  // equal indexes would collide.
  if (face == mpFace) {
    const auto known = mKerningCache.find(pair);
    if (known != mKerningCache.end()) return known->second;
  }
  FT_Vector delta{0, 0};
  // Rounds 64ths to the nearest pixel: 40 gives 72 >> 6 = 1, and -40 gives -8 >> 6 = -1. A failed
  // query counts as no kerning.
  const int pixels = FT_Get_Kerning(face, left, glyph.mGlyphIndex, FT_KERNING_DEFAULT, &delta) != 0
                         ? 0
                         : static_cast<int>((delta.x + 32) >> 6);
  if (face == mpFace) mKerningCache.emplace(pair, pixels);
  return pixels;
}

float TFreetypeFont::GlyphAdvance(const TCachedGlyph& glyph) const {
  const float advance = glyph.mAdvanceX + mExtraHorizontalSpacing;
  // For a font 10 wide an advance of 6.4 becomes 6, keeping the pen on whole pixels; for one 10.5
  // wide it stays 6.4.
  return mWidth == std::floor(mWidth) ? static_cast<float>(RoundHalfAway(advance)) : advance;
}

float TFreetypeFont::UnderlinePosition() const {
  return mpFace ? -static_cast<float>(mpFace->underline_position) / 64.0f : 0.0f;
}

float TFreetypeFont::MaxAdvance() const {
  return mpFace ? static_cast<float>(mpFace->size->metrics.max_advance) / 64.0f : 0.0f;
}

float TFreetypeFont::Ascender() const {
  return mpFace ? static_cast<float>(mpFace->size->metrics.ascender) / 64.0f : 0.0f;
}

// Rounds for every font, unlike GlyphAdvance, and knows no kerning as there is no neighbour.
int TFreetypeFont::CharWidth(char16_t c) {
  return RoundHalfAway(CachedGlyph(c, 0)->mAdvanceX + mExtraHorizontalSpacing);
}

// Takes the furthest right edge of any glyph's advance, so with several lines the widest counts,
// not the last; an empty text gives 0.
int TFreetypeFont::TextWidth(const TString& text) {
  float widest = 0.0f;
  LayOutText(text, 0, [&](const TCachedGlyph& glyph, float pen, float) {
    widest = std::max(widest, pen + GlyphAdvance(glyph));
  });
  return RoundHalfAway(widest);
}

int TFreetypeFont::TextHeight(const TString& text) {
  // Rounds after multiplying: an ascender of 9.3 over three lines gives 28, not three times 9.
  return RoundHalfAway(Ascender() * static_cast<float>(text.CountLines()));
}

}  // namespace velmora
