#pragma once

#include "foundation/text/String.h"

namespace velmora {

// A program version: three numbers and an optional pre-release stage ("a",
// "b" or "rc" followed by a number, empty for a release). Its text form is
// "V1.2.3" or "V1.2.3 b2"; pre-releases order before the release.
class TProductVersion {
 public:
  // The zero version 0.0.0, written as the empty text.
  TProductVersion() = default;
  TProductVersion(int major, int minor, int revision, const TString& stage = TString());

  // The running program's version.
  static TProductVersion Current();

  int Major() const { return mMajor; }
  int Minor() const { return mMinor; }
  int Revision() const { return mRevision; }
  const TString& Stage() const { return mStage; }

  TString ToString() const;

  // Numbers equal and stages equal by ordinal comparison.
  bool IsEqual(const TProductVersion& other) const;
  // Compares major, minor, revision, stage rank (alpha < beta < release
  // candidate < anything else) and stage number, in that order.
  bool IsNewerThan(const TProductVersion& other) const;
  bool IsNewerOrEqual(const TProductVersion& other) const;
  bool IsOlderThan(const TProductVersion& other) const;
  bool operator==(const TProductVersion& other) const { return IsEqual(other); }

 private:
  int StageRank() const;
  int StageNumber() const;

  int mMajor = 0;
  int mMinor = 0;
  int mRevision = 0;
  TString mStage;
};

// Parses the text form ("V" optional, either case; the stage after the last
// blank). The empty text gives the zero version. Returns false and leaves
// the version unchanged when the text is no version.
bool StringToProductVersion(const TString& text, TProductVersion& version);

// The text form under the names the document values use, so that a version
// can be an observable document member.
inline void ValueToText(const TProductVersion& value, TString& text) { text = value.ToString(); }
inline bool TextToValue(const TString& text, TProductVersion& value) {
  return StringToProductVersion(text, value);
}

}  // namespace velmora
