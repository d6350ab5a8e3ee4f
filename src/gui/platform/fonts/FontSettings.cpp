/*
 * Gives the two font settings nodes their members: each constructor adds its fields, marked as
 * written, to the document node base and then updates the element name. The point conversions turn
 * a pixel size into text and back, so that mSize can be stored.
 */
#include "gui/platform/fonts/FontSettings.h"

#include "foundation/text/ValueText.h"

namespace velmora {

// The default size of a font file, {10, 10}, becomes "10,10".
void ValueToText(const TPoint& value, TString& text) { text = IntPairToString(value.mX, value.mY); }

bool TextToValue(const TString& text, TPoint& value) {
  return StringToIntPair(value.mX, value.mY, text);
}

TFontFileSettings::TFontFileSettings() {
  VELMORA_ADD_MEMBER(mFileName, kMemberWritten);
  VELMORA_ADD_MEMBER(mSize, kMemberWritten);
  VELMORA_ADD_MEMBER(mAntiAlias, kMemberWritten);
  VELMORA_ADD_MEMBER(mBaselineFix, kMemberWritten);
  UpdateElementName();
}

TFontSettings::TFontSettings() {
  VELMORA_ADD_MEMBER(mFamilyName, kMemberWritten);
  VELMORA_ADD_MEMBER(mPostScriptName, kMemberWritten);
  VELMORA_ADD_MEMBER(mWidth, kMemberWritten);
  VELMORA_ADD_MEMBER(mHeight, kMemberWritten);
  VELMORA_ADD_MEMBER(mExtraHorizontalSpacing, kMemberWritten);
  VELMORA_ADD_MEMBER(mExtraVerticalSpacing, kMemberWritten);
  VELMORA_ADD_MEMBER(mBold, kMemberWritten);
  VELMORA_ADD_MEMBER(mItalic, kMemberWritten);
  VELMORA_ADD_MEMBER(mAntiAlias, kMemberWritten);
  UpdateElementName();
}

}  // namespace velmora
