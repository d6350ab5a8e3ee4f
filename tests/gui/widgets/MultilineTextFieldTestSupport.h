#pragma once

#include <string>

#include "document/nodes/DocumentRoot.h"
#include "gui/widgets/MultilineTextField.h"
#include "support/TestText.h"

namespace velmora {

// A document with one undoable list of paragraph strings, as the
// instrument's and the song's comments are.
class TCommentsDocument : public TDocumentRoot {
 public:
  TCommentsDocument() {
    AddListMember(&mLines, u"Lines", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }
  TParagraphStrings mLines;
};

namespace MultilineTest {

// The bound list's strings joined by "\n".
inline std::string Joined(const TParagraphStrings& lines) {
  std::string text;
  for (int i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += "\n";
    text += VelmoraTest::Utf8(lines.Value(i));
  }
  return text;
}

// All the field's text as TextBetween gives it.
inline std::string AllText(const TMultilineTextField& field) {
  const int32_t last = field.ParagraphCount() - 1;
  return VelmoraTest::Utf8(field.TextBetween(TTextPosition{}, field.EndOfParagraph(last)));
}

}  // namespace MultilineTest

}  // namespace velmora
