/*
 * Turns pattern lines into short text and back so that tests can state and compare them as
 * strings, and sets up a bare line container and a document around it. Reading goes through the
 * line's own parser, while the column text is put together here from the single fields.
 */
#include "model/song/LineTestSupport.h"

#include "support/TestText.h"

namespace velmora {

TPatternLineCharPair Pair(const char* text) { return MakeCharPair(text[0], text[1]); }

TPatternLine LineFromText(const char16_t* text) {
  TPatternLine line;
  line.FromString(text);
  return line;
}

std::string LineXml(const TPatternLine& line) { return VelmoraTest::Utf8(line.ToString()); }

std::string ColumnsText(const TPatternLine& line) {
  TString text;
  for (int i = 0; i < line.NoteColumnCount(); ++i) {
    const TPatternLineNoteColumn& column = line.NoteColumn(i);
    // Must come before the column's own text: an empty string means this is the first column,
    // which takes no comma.
    text += text.IsEmpty() ? u"" : u",";
    text += NoteToText(column.mNote) + InstrumentToText(column.mInstrument) +
            VolPanToText(column.mVolume) + VolPanToText(column.mPanning);
  }
  for (int i = 0; i < line.EffectColumnCount(); ++i) {
    const TPatternLineEffectColumn& column = line.EffectColumn(i);
    text += text.IsEmpty() ? u"" : u",";
    text += EffectNumberToText(column.mNumber) + EffectValueToText(column.mValue);
  }
  return text.IsEmpty() ? std::string("-") : VelmoraTest::Utf8(text);
}

TTestLineContainer::TTestLineContainer() { UpdateElementName(); }

void TTestLineContainer::HideSubColumns() {
  mInstrument = mVolume = mPanning = mDelay = mSampleEffects = false;
}

TTestLineDocument::TTestLineDocument() {
  AddChildNode(&mContainer, u"Container", kMemberWritten | kMemberUndoable);
  UpdateElementName();
}

}  // namespace velmora
