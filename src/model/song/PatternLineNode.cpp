/*
 * Builds the document nodes that carry a pattern line to and from its structured form. The
 * constructors register the fields as members under the document's names. Each Column and
 * SetColumn pair then converts between those observable fields and the plain column structs that
 * lines hold.
 */
#include "model/song/PatternLineNode.h"

#include "document/observables/ElementNames.h"

namespace velmora {

TPatternLineNoteColumnNode::TPatternLineNoteColumnNode() {
  VELMORA_ADD_MEMBER(mNote, kMemberWritten);
  VELMORA_ADD_MEMBER(mInstrument, kMemberWritten);
  VELMORA_ADD_MEMBER(mVolume, kMemberWritten);
  VELMORA_ADD_MEMBER(mPanning, kMemberWritten);
  VELMORA_ADD_MEMBER(mDelay, kMemberWritten);
  VELMORA_ADD_MEMBER(mEffectNumber, kMemberWritten);
  VELMORA_ADD_MEMBER(mEffectValue, kMemberWritten);
  UpdateElementName();
}

TPatternLineNoteColumn TPatternLineNoteColumnNode::Column() const {
  return TPatternLineNoteColumn{mNote.Value(),  mInstrument.Value(),   mVolume.Value(),
                                mPanning.Value(), mDelay.Value(), mEffectNumber.Value(),
                                mEffectValue.Value()};
}

// A field's SetValue returns early on an equal value, so setting the column the node already holds
// notifies nobody. A column that differs in two fields notifies for each in turn, and an observer
// of the first still sees the old second.
void TPatternLineNoteColumnNode::SetColumn(const TPatternLineNoteColumn& column) {
  mNote.SetValue(column.mNote);
  mInstrument.SetValue(column.mInstrument);
  mVolume.SetValue(column.mVolume);
  mPanning.SetValue(column.mPanning);
  mDelay.SetValue(column.mDelay);
  mEffectNumber.SetValue(column.mEffectNumber);
  mEffectValue.SetValue(column.mEffectValue);
}

TPatternLineEffectColumnNode::TPatternLineEffectColumnNode() {
  VELMORA_ADD_MEMBER(mValue, kMemberWritten);
  VELMORA_ADD_MEMBER(mNumber, kMemberWritten);
  UpdateElementName();
}

TPatternLineEffectColumn TPatternLineEffectColumnNode::Column() const {
  // The struct takes the number first, although the node registers the value first.
  return TPatternLineEffectColumn{mNumber.Value(), mValue.Value()};
}

void TPatternLineEffectColumnNode::SetColumn(const TPatternLineEffectColumn& column) {
  mValue.SetValue(column.mValue);
  mNumber.SetValue(column.mNumber);
}

TPatternLineNode::TPatternLineNode() : mIndex(-1) {
  AddAttribute(&mIndex, MemberNameToScriptName(u"mIndex"));
  AddChildNode(&mNoteColumns, MemberElementName(u"mNoteColumns"), kMemberWritten);
  AddChildNode(&mEffectColumns, MemberElementName(u"mEffectColumns"), kMemberWritten);
  UpdateElementName();
}

}  // namespace velmora
