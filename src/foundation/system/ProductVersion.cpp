/*
 * Turns product versions into text and back and puts them in order. Parsing cuts the stage off
 * first and then reads three numbers, while the stage stays plain text in the object. Its rank and
 * number are worked out from that text whenever two versions are compared, so equality looks at
 * the text itself but order looks at rank and number.
 */
#include "foundation/system/ProductVersion.h"

#include "foundation/memory/List.h"
#include "foundation/text/ValueText.h"
#include "foundation/product/Product.h"

namespace velmora {

namespace {

// Stage prefixes in rank order.
const char16_t* const kStagePrefixes[] = {u"a", u"b", u"rc"};

int CompareInts(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

TProductVersion::TProductVersion(int major, int minor, int revision, const TString& stage)
    : mMajor(major), mMinor(minor), mRevision(revision), mStage(stage) {}

TProductVersion TProductVersion::Current() {
  return TProductVersion(ProductVersionMajor(), ProductVersionMinor(), ProductVersionRevision(),
                         AlphaOrBetaVersionString());
}

// The zero version gives the empty text, which StringToProductVersion turns back into the zero
// version.
TString TProductVersion::ToString() const {
  if (mMajor == 0 && mMinor == 0 && mRevision == 0 && mStage.IsEmpty()) return TString();
  TString text(u"V");
  text.Append(IntToString(mMajor));
  text.AppendChar(u'.');
  text.Append(IntToString(mMinor));
  text.AppendChar(u'.');
  text.Append(IntToString(mRevision));
  if (!mStage.IsEmpty()) {
    text.AppendChar(u' ');
    text.Append(mStage);
  }
  return text;
}

// Only the start of the stage counts, in either case: "RC1" gives 2. An empty stage matches no
// prefix and gets 3, which puts a release above its pre-releases.
int TProductVersion::StageRank() const {
  for (int rank = 0; rank < 3; ++rank) {
    if (mStage.StartsWithNoCase(kStagePrefixes[rank])) return rank;
  }
  return 3;
}

int TProductVersion::StageNumber() const {
  const int rank = StageRank();
  if (rank == 3) return 0;
  // Skips just the matched prefix, so "rc12" leaves "12". A rest that is no number counts as 0.
  const TString digits = mStage.SubString(WideLength(kStagePrefixes[rank]));
  int number = 0;
  return StringToInt(number, digits) ? number : 0;
}

bool TProductVersion::IsEqual(const TProductVersion& other) const {
  return mMajor == other.mMajor && mMinor == other.mMinor && mRevision == other.mRevision &&
         mStage == other.mStage;
}

bool TProductVersion::IsNewerThan(const TProductVersion& other) const {
  const int order[] = {
      CompareInts(mMajor, other.mMajor),         CompareInts(mMinor, other.mMinor),
      CompareInts(mRevision, other.mRevision),   CompareInts(StageRank(), other.StageRank()),
      CompareInts(StageNumber(), other.StageNumber()),
  };
  // The first difference decides: 1.2.3 rc1 is newer than 1.2.3 b5 because rank 2 beats 1 before
  // the stage numbers are reached.
  for (int result : order) {
    if (result != 0) return result > 0;
  }
  return false;
}

bool TProductVersion::IsNewerOrEqual(const TProductVersion& other) const {
  return IsNewerThan(other) || IsEqual(other);
}

bool TProductVersion::IsOlderThan(const TProductVersion& other) const {
  return !IsNewerOrEqual(other);
}

bool StringToProductVersion(const TString& text, TProductVersion& version) {
  if (text.IsEmpty()) {
    version = TProductVersion();
    return true;
  }
  TString numbers = text;
  numbers.Trim();
  TString stage;
  // The stage is cut off before the split at dots, so "V1.2.3 b2" leaves "V1.2.3" and dots in a
  // stage are not counted as pieces.
  const int blank = numbers.FindChar(u' ', numbers.Length(), true);
  if (blank != -1) {
    stage = numbers.SubString(blank + 1);
    numbers = numbers.SubString(0, blank);
  }
  numbers.RemoveFirstNoCase(u"V");

  const TStringList pieces = numbers.Split(u'.');
  if (pieces.Count() != 3) return false;
  // Collected here first, so a bad piece leaves the caller's version untouched.
  int values[3];
  for (int i = 0; i < 3; ++i) {
    if (!StringToInt(values[i], pieces[i])) return false;
  }
  version = TProductVersion(values[0], values[1], values[2], stage);
  return true;
}

}  // namespace velmora
