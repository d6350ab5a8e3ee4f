#include "gui/platform/fonts/FontSettings.h"

namespace velmora {

void ValueToText(const TPoint& value, TString& text) {
  TString x, y;
  ValueToText(value.mX, x);
  ValueToText(value.mY, y);
  text = x + u"," + y;
}

bool TextToValue(const TString& text, TPoint& value) {
  const int comma = text.FindChar(u',', 0);
  if (comma < 0) return false;
  TPoint parsed;
  if (!TextToValue(text.SubString(0, comma), parsed.mX) ||
      !TextToValue(text.SubString(comma + 1, -1), parsed.mY)) {
    return false;
  }
  value = parsed;
  return true;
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
