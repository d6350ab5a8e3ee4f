/*
 * Ties the fields of each timeline class to XML element names. All of it happens in the
 * constructors: they register plain fields as members, nested nodes as child nodes and the
 * effect's id as an attribute, and the document core then moves the values in both directions.
 * Rates, value lists and effects exist as soon as their owner does, whereas list elements are made
 * during a read from a class name looked up in the node registry. RegisterFinalCutClasses
 * therefore has to run before the first read that meets such an element.
 */
#include "document/interchange/FinalCutComponents.h"

#include "document/xml/NodeRegistry.h"

namespace velmora {

namespace {

// The interchange model is read and written, never undone.
constexpr int kFlags = kMemberWritten;

// Clip and generator items share their first seven members.
template <typename TItem>
void AddItemMembers(TItem& item) {
  // Without the undoable flag, AddMember subscribes no change handler, so setting one of these
  // fields neither records an undo step nor marks the item modified.
  item.AddMember(&item.mName, u"name", kFlags);
  item.AddMember(&item.mDuration, u"duration", kFlags);
  // AddChildNode calls into the rate at once, so the owner's initializer list must already have
  // created it.
  item.AddChildNode(item.mpRate.Get(), u"rate", kFlags);
  item.AddMember(&item.mIn, u"in", kFlags);
  item.AddMember(&item.mOut, u"out", kFlags);
  item.AddMember(&item.mStart, u"start", kFlags);
  item.AddMember(&item.mEnd, u"end", kFlags);
}

}  // namespace

TFinalCutComponents::TRate::TRate() {
  AddMember(&mNtsc, u"ntsc", kFlags);
  AddMember(&mTimebase, u"timebase", kFlags);
  // Needed in each constructor: the call made by the base constructor still saw the base class as
  // the object's type.
  UpdateElementName();
}

TFinalCutComponents::TRate::~TRate() = default;

TFinalCutComponents::TValue::TValue() {
  AddMember(&mName, u"name", kFlags);
  AddMember(&mValue, u"value", kFlags);
  UpdateElementName();
}

TFinalCutComponents::TValue::~TValue() = default;

TFinalCutComponents::TValueList::TValueList() {
  // With a single element class, ItemElementName falls through to this name, so values are written
  // as "valueentry". Setting it here also keeps the owning parameter from deriving a name from
  // "valuelist".
  SetItemName(u"valueentry");
  UpdateElementName();
}

TFinalCutComponents::TValueList::~TValueList() = default;

TFinalCutComponents::TParameter::TParameter() : mpValueList(new TValueList()) {
  AddMember(&mParameterId, u"parameterid", kFlags);
  AddMember(&mName, u"name", kFlags);
  AddMember(&mValueMax, u"valuemax", kFlags);
  AddMember(&mValueMin, u"valuemin", kFlags);
  AddMember(&mValue, u"value", kFlags);
  AddChildNode(mpValueList.Get(), u"valuelist", kFlags);
  UpdateElementName();
}

TFinalCutComponents::TParameter::~TParameter() = default;

TFinalCutComponents::TEffect::TEffect() {
  // Both the name parameters are written under and the one CreateChildFromXml compares with.
  SetItemName(u"parameter");
  AddAttribute(&mId, u"id");
  AddMember(&mName, u"name", kFlags);
  AddMember(&mEffectId, u"effectid", kFlags);
  AddMember(&mEffectCategory, u"effectcategory", kFlags);
  AddMember(&mEffectType, u"effecttype", kFlags);
  AddMember(&mMediaType, u"mediatype", kFlags);
  UpdateElementName();
}

TFinalCutComponents::TEffect::~TEffect() = default;

TDocumentNode* TFinalCutComponents::TEffect::CreateChildFromXml(const TString& name,
                                                                bool isClassName) {
  // A list of one class would otherwise make a parameter of every member
  // element too, and each read would add five empty parameters.
  if (!isClassName && name != ItemName()) {
    return nullptr;
  }
  // A class name passes unfiltered, but the base still drops a node that is not a TParameter.
  return TDocumentList<TParameter>::CreateChildFromXml(name, isClassName);
}

TFinalCutComponents::TClipItem::TClipItem() : mpRate(new TRate()) {
  AddItemMembers(*this);
  UpdateElementName();
}

TFinalCutComponents::TClipItem::~TClipItem() = default;

TFinalCutComponents::TGeneratorItem::TGeneratorItem()
    : mpRate(new TRate()), mpEffect(new TEffect()) {
  AddItemMembers(*this);
  AddMember(&mEnabled, u"enabled", kFlags);
  AddMember(&mAnamorphic, u"anamorphic", kFlags);
  AddMember(&mAlphaType, u"alphatype", kFlags);
  AddChildNode(mpEffect.Get(), u"effect", kFlags);
  UpdateElementName();
}

TFinalCutComponents::TGeneratorItem::~TGeneratorItem() = default;

TFinalCutComponents::TTrack::TTrack() {
  // The two lists are matched by position: "generatoritem" is element name 1 and so creates class
  // name 1, the generator item. They replace the single class name set by the list template's
  // constructor.
  TList<TString> classNames;
  // Must equal the text given to RegisterDocumentNodeClass, since elements are created by looking
  // it up.
  classNames.Append(u"TFinalCutComponents::TClipItem");
  classNames.Append(u"TFinalCutComponents::TGeneratorItem");
  TList<TString> elementNames;
  elementNames.Append(u"clipitem");
  elementNames.Append(u"generatoritem");
  SetTypeNames(classNames, elementNames);
  AddMember(&mEnabled, u"enabled", kFlags);
  AddMember(&mLocked, u"locked", kFlags);
  UpdateElementName();
}

TFinalCutComponents::TTrack::~TTrack() = default;

void RegisterFinalCutClasses() {
  // Rate, value list and effect need no entry to be read, because their owners create them
  // directly.
  RegisterDocumentNodeClass(u"TFinalCutComponents::TValue",
                            &CreateDocumentNodeOfClass<TFinalCutComponents::TValue>);
  RegisterDocumentNodeClass(u"TFinalCutComponents::TParameter",
                            &CreateDocumentNodeOfClass<TFinalCutComponents::TParameter>);
  RegisterDocumentNodeClass(u"TFinalCutComponents::TClipItem",
                            &CreateDocumentNodeOfClass<TFinalCutComponents::TClipItem>);
  RegisterDocumentNodeClass(u"TFinalCutComponents::TGeneratorItem",
                            &CreateDocumentNodeOfClass<TFinalCutComponents::TGeneratorItem>);
  RegisterDocumentNodeClass(u"TFinalCutComponents::TTrack",
                            &CreateDocumentNodeOfClass<TFinalCutComponents::TTrack>);
}

}  // namespace velmora
