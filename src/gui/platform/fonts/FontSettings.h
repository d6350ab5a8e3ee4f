#pragma once

#include "document/nodes/DocumentNode.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

// Pixel sizes are stored as "x,y"; a text that is not two integers parses
// to nothing and leaves the value alone.
void ValueToText(const TPoint& value, TString& text);
bool TextToValue(const TString& text, TPoint& value);

// A font loaded from a font file; a relative path is taken from the skin
// folder.
class TFontFileSettings : public TDocumentNode {
 public:
  TFontFileSettings();

  TObservableBaseType<TString> mFileName{TString(u"Fonts/Vera.ttf")};
  // x is the width, y the height, in pixels.
  TObservableBaseType<TPoint> mSize{TPoint{10, 10}};
  // Grey levels instead of one bit per pixel.
  TObservableBaseType<bool> mAntiAlias{false};
  // Pixels added to the vertical place of every glyph.
  TObservableBaseType<int> mBaselineFix{0};
};

// A font found among the installed fonts by name.
class TFontSettings : public TDocumentNode {
 public:
  TFontSettings();

  TObservableBaseType<TString> mFamilyName{TString(u"Bitstream Vera Sans")};
  TObservableBaseType<TString> mPostScriptName;
  TObservableBaseType<float> mWidth{10.0f};
  TObservableBaseType<float> mHeight{10.0f};
  TObservableBaseType<float> mExtraHorizontalSpacing{0.0f};
  TObservableBaseType<float> mExtraVerticalSpacing{0.0f};
  TObservableBaseType<bool> mBold{false};
  TObservableBaseType<bool> mItalic{false};
  TObservableBaseType<bool> mAntiAlias{false};
};

// What a caller asks of a new font from the installed ones.
struct TFontDescription {
  TString mFamilyName;
  TString mPostScriptName;
  float mWidth = 10.0f;
  float mHeight = 10.0f;
  float mExtraHorizontalSpacing = 0.0f;
  float mExtraVerticalSpacing = 0.0f;
  bool mAntiAlias = false;
  bool mBold = false;
  bool mItalic = false;
};

}  // namespace velmora
