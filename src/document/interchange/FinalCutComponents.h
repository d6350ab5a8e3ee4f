#pragma once

#include "document/nodes/DocumentListTemplate.h"

namespace velmora {

// A video editor's timeline in the vocabulary of the Final Cut XML
// interchange format: a track holds clip items and generator items, items
// carry a frame rate, in and out points, and generators carry an effect with
// parameters and value lists. Members are registered under the format's own
// lower-case element names, so the document core reads and writes them.
// Only names: the nested classes are the model.
class TFinalCutComponents {
 public:
  TFinalCutComponents() = delete;

  class TRate;
  class TClipItem;
  class TGeneratorItem;
  class TValue;
  class TValueList;
  class TParameter;
  class TEffect;
  class TTrack;
};

class TFinalCutComponents::TRate : public TDocumentNode {
 public:
  TRate();
  ~TRate() override;

  TObservableBaseType<bool> mNtsc{true};
  TObservableBaseType<int> mTimebase{30};
};

class TFinalCutComponents::TValue : public TDocumentNode {
 public:
  TValue();
  ~TValue() override;

  TObservableBaseType<TString> mName;
  TObservableBaseType<TString> mValue;
};

class TFinalCutComponents::TValueList : public TDocumentList<TFinalCutComponents::TValue> {
 public:
  TValueList();
  ~TValueList() override;
};

class TFinalCutComponents::TParameter : public TDocumentNode {
 public:
  TParameter();
  ~TParameter() override;

  TObservableBaseType<TString> mParameterId;
  TObservableBaseType<TString> mName;
  TObservableBaseType<int> mValueMax;
  TObservableBaseType<int> mValueMin;
  TObservableBaseType<TString> mValue;
  TPtr<TValueList> mpValueList;
};

class TFinalCutComponents::TEffect : public TDocumentList<TFinalCutComponents::TParameter> {
 public:
  TEffect();
  ~TEffect() override;

  // Only "parameter" elements (or typed ones) become parameters: the
  // effect's own members are elements under the same parent.
  TDocumentNode* CreateChildFromXml(const TString& name, bool isClassName) override;

  TObservableBaseType<TString> mId;
  TObservableBaseType<TString> mName;
  TObservableBaseType<TString> mEffectId;
  TObservableBaseType<TString> mEffectCategory;
  TObservableBaseType<TString> mEffectType;
  TObservableBaseType<TString> mMediaType;
};

class TFinalCutComponents::TClipItem : public TDocumentNode {
 public:
  TClipItem();
  ~TClipItem() override;

  TObservableBaseType<TString> mName;
  TObservableBaseType<int> mDuration;
  TPtr<TRate> mpRate;
  TObservableBaseType<int> mIn;
  TObservableBaseType<int> mOut;
  TObservableBaseType<int> mStart;
  TObservableBaseType<int> mEnd;
};

// The members of a clip item, then those of a generator.
class TFinalCutComponents::TGeneratorItem : public TDocumentNode {
 public:
  TGeneratorItem();
  ~TGeneratorItem() override;

  TObservableBaseType<TString> mName;
  TObservableBaseType<int> mDuration;
  TPtr<TRate> mpRate;
  TObservableBaseType<int> mIn;
  TObservableBaseType<int> mOut;
  TObservableBaseType<int> mStart;
  TObservableBaseType<int> mEnd;
  TObservableBaseType<bool> mEnabled;
  TObservableBaseType<bool> mAnamorphic;
  TObservableBaseType<TString> mAlphaType;
  TPtr<TEffect> mpEffect;
};

// Holds clip items as "clipitem" and generator items as "generatoritem".
class TFinalCutComponents::TTrack : public TDocumentList<TDocumentNode> {
 public:
  TTrack();
  ~TTrack() override;

  TObservableBaseType<bool> mEnabled;
  TObservableBaseType<bool> mLocked;
};

// Makes the creatable classes known by name (after the document core's
// registry exists): value, parameter, clip item, generator item and track.
void RegisterFinalCutClasses();

}  // namespace velmora
