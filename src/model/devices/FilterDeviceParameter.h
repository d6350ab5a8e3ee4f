#pragma once

#include <atomic>

#include "document/handles/ScriptingHandles.h"
#include "document/nodes/DocumentListTemplate.h"
#include "foundation/math/Numeric.h"
#include "model/devices/MidiMapping.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

class TFilterDevice;

// One automatable parameter of a device: a named float with a range, a
// default, a value kind, a text form and MIDI mappings.
//
// The value is held twice. The GUI value is what documents and views see:
// it is saved and its changes are undoable. The audio value is what the
// audio side observes; SetValue sets it from any role. Each follows the
// other. A change the GUI role makes is undoable; one that comes from MIDI,
// automation or the audio thread reaches the GUI value without an undo step.
//
// The Audio role's SetValue allocates nothing and takes no lock: it stores
// the value and hands the notification to the parameter's own role (GUI),
// from where every observer hears of it, the audio side's mirrors through
// their queue. Parameters live in counted pointers (their device holds
// them), so that the handed-over notification can keep its parameter alive.
class TFilterDeviceParameter : public TDocumentNode {
 public:
  enum TVisualizationMode : int { kDontShow = 0, kDeviceOnly = 1, kMixerAndDevice = 2 };
  struct TVisualizationModeNames {
    static void Names(TList<TString>& names);
  };
  using TObservableVisualizationMode = TObservableEnum<TVisualizationMode, TVisualizationModeNames>;

  // Kinds 0 and 3 behave alike; every continuous device parameter uses 3.
  enum TValueKind : int { kContinuous = 0, kSwitch = 1, kStepped = 2, kContinuousParameter = 3 };

  enum TParameterFlags : int {
    kCommandAddressable = 1,  // pattern effect commands reach it
    kMetaDeviceTarget = 2,    // meta devices may drive it (so may any with bit 0)
    kMidiMappable = 4,        // its widgets draw a MIDI-mapping frame
    kAutomatable = 8,         // the player applies envelopes and commands
    kDefaultFlags = 15
  };

  // The GUI value: saved as "Value". A stored text that is no finite number
  // loads as the default, others are clamped to the range (a stored "None",
  // -1, stays where it is allowed).
  class TParameterGuiFloatObservable : public TObservableBaseType<float> {
   public:
    TParameterGuiFloatObservable(TFilterDeviceParameter* parameter, float value);
    using TObservableBaseType<float>::operator=;

    void FromString(const TString& text) override;
    TFilterDeviceParameter* Parameter() const { return mpParameter; }

   private:
    TFilterDeviceParameter* const mpParameter;
  };

  // The audio value: observed by the audio side. Set in the Audio role it
  // notifies nobody there and hands the notification to the GUI role.
  class TParameterAudioFloatObservable : public TObservableBaseType<float> {
   public:
    TParameterAudioFloatObservable(TFilterDeviceParameter* parameter, float value);
    using TObservableBaseType<float>::operator=;

    // Several roles set and read the value at once: every access is atomic.
    float LoadValue() const;
    void SetValue(const float& value) override;
    void ForceValue(const float& value) override;
    TFilterDeviceParameter* Parameter() const { return mpParameter; }

    // Audio role: hands a change it made to the Audio role's subscribers of
    // the observers `takes` accepts, at once rather than at the next drain.
    // Only observers that outlive the call may be accepted.
    template <typename TTakes>
    void DeliverInAudioRole(TTakes takes) {
      for (TAudioRoleSubscription& subscription : mAudioRoleSubscriptions) {
        TObserverDelegate delegate;
        if (subscription.Read(delegate) && takes(delegate.Observer())) {
          delegate(this, kNotifyBeforeChange);
          delegate(this, kNotifyAfterChange);
        }
      }
    }

   private:
    friend class TFilterDeviceParameter;
    class TDeliverCommand;

    // The first Audio-role subscriptions, kept where the audio thread reads
    // them without the observers' lock. A writer claims an entry and, before
    // it changes a ready one, waits until no reader is copying it; readers
    // never wait.
    enum : int { kSubscriptionFree, kSubscriptionWriting, kSubscriptionReady };
    struct TAudioRoleSubscription {
      std::atomic<int> mState{kSubscriptionFree};
      std::atomic<int> mReaders{0};
      // Lets a writer pass entries of other observers without claiming them.
      std::atomic<TObserver*> mpObserver{nullptr};
      TObserverDelegate mDelegate;

      // Copies the delegate of a ready entry; false for any other.
      bool Read(TObserverDelegate& delegate) {
        mReaders.fetch_add(1, std::memory_order_seq_cst);
        const bool ready = mState.load(std::memory_order_seq_cst) == kSubscriptionReady;
        if (ready) {
          delegate = mDelegate;
        }
        mReaders.fetch_sub(1, std::memory_order_release);
        return ready;
      }
    };
    void ObserverAdded(const TObserverInfo& info) override;
    void ObserverRemoved(TObserver* observer) override;

    // Audio role: stores the value and posts one delivery unless one is
    // pending already (it delivers the latest value). False when no
    // command could be made.
    bool StoreAndPostDelivery(float value);
    void Deliver();

    TFilterDeviceParameter* const mpParameter;
    std::atomic<bool> mDeliveryPending{false};
    TAudioRoleSubscription mAudioRoleSubscriptions[4];
  };

  TFilterDeviceParameter(const TString& name, const TRange<float>& range, float defaultValue,
                         int valueKind, int bipolar, int visualization);
  ~TFilterDeviceParameter() override;

  // ---- value

  // The audio value.
  float Value() const { return mAudioValue.LoadValue(); }
  // Sets the audio value (any role); the GUI value follows.
  void SetValue(float value);
  // SetValue (default), then ClearMidiMappings.
  virtual void ResetToDefault();

  virtual float ToNormalizedValue(float value) const;
  virtual float FromNormalizedValue(float normalized) const;
  // Pattern values run from 0 to 255.
  virtual int ToPatternValue(float value) const;
  virtual float FromPatternValue(int patternValue) const;

  float NormalizedValue() const { return ToNormalizedValue(Value()); }
  void SetNormalizedValue(float normalized) { SetValue(FromNormalizedValue(normalized)); }
  int PatternValue() const { return ToPatternValue(Value()); }
  void SetPatternValue(int patternValue) { SetValue(FromPatternValue(patternValue)); }

  // The step set, else 1 for switches and stepped values, else 0.
  float ValueStep() const;
  // The step as a part of the range; 0 without a step.
  float RelativeValueStep() const;

  // Index-valued parameters hold -1 for none.
  bool IsNone() const;
  void SetNone() { SetValue(-1.0f); }
  // The index the GUI value holds: -1 for any negative value, else the
  // value plus 0.5, truncated.
  int IndexValue() const { return IndexOfValue(mValue.Value()); }
  static int IndexOfValue(float value);

  // ---- settings (the device's constructor makes them; none is saved)

  float DefaultValue() const { return mDefaultValue; }
  void SetDefaultValue(float value) { mDefaultValue = value; }
  const TRange<float>& Range() const { return mRange; }
  void SetRange(const TRange<float>& range) { mRange = range; }
  // False where the range comes after the stored value (a script declares
  // it): loading then keeps any finite value for the declaration to clamp.
  virtual bool HasRangeBeforeLoading() const { return true; }
  // Whether a stored "None" (-1) loads as it is although the range leaves
  // it out; always so where the default is "None".
  void SetNoneAllowed(bool allowed) { mNoneAllowed = allowed; }
  int ValueKind() const { return mValueKind; }
  void SetValueKind(int valueKind) { mValueKind = valueKind; }
  int Bipolar() const { return mBipolar; }
  void SetBipolar(int bipolar) { mBipolar = bipolar; }
  void SetValueStep(float step) { mValueStep = step; }
  int EnvelopeResolution() const { return mEnvelopeResolution; }
  void SetEnvelopeResolution256() { mEnvelopeResolution = 256; }
  int Flags() const { return mFlags; }
  void SetFlags(int flags) { mFlags = flags; }
  int AppliesImmediately() const { return mAppliesImmediately; }
  void SetAppliesImmediately(int applies) { mAppliesImmediately = applies; }
  // Positions the device gives: among its command-addressable parameters
  // (0 to 35, else -1) and in its parameter list.
  int CommandIndex() const { return mCommandIndex; }
  void SetCommandIndex(int index) { mCommandIndex = index; }
  int ParameterIndex() const { return mParameterIndex; }
  void SetParameterIndex(int index) { mParameterIndex = index; }

  // ---- text (through the effective converter, over the parameter's range)

  TString ValueText() const { return FormatValue(Value()); }
  TString FormatValue(float value) const;
  // Parses and clamps into the range, then sets; an unparsable text
  // changes nothing and answers false. The special value of a special-value
  // converter ("None" for -1) is taken as it is.
  bool SetValueFromText(const TString& text);
  bool ParseValue(const TString& text, float& value) const;
  // What a stored value loads as (see TParameterGuiFloatObservable).
  float LoadedValue(float value) const;
  float ClampedToRange(float value) const;

  TPtr<TValueConverter<float>> ValueConverter() const { return mpValueConverter; }
  // Replacing a converter by another fires the converter-changed bang.
  void SetValueConverter(const TPtr<TValueConverter<float>>& converter);
  void SetOverrideValueConverter(const TPtr<TValueConverter<float>>& converter);
  // The override when set, else the value converter.
  TPtr<TValueConverter<float>> EffectiveValueConverter() const;

  // ---- names and owner

  // The fixed name, used for lookup by name.
  TString Name() const { return mFixedName; }
  void SetName(const TString& name) { mFixedName = name; }
  // The name shown to the user.
  TString DisplayName() const { return mName.Value(); }
  TObservableBaseType<TString>& DisplayNameObservable() { return mName; }
  // Saves the display name as "Name" (macros do).
  void RegisterName();
  // Saves neither "Value" nor "Visualization" any more.
  void UnregisterValueMembers();
  // A preset's copy keeps the value only: neither "Visualization" nor the
  // MIDI mappings are saved any more.
  void StripForPreset();
  // The first device above, past list nodes; null when there is none.
  TFilterDevice* FindOwnerFilterDevice() const;

  // ---- state flags (each fires the state-changed bang when it changes)

  bool IsAutomated() const { return mIsAutomated.load(std::memory_order_relaxed); }
  void SetIsAutomated(bool automated);
  bool HasAutomationEnvelope() const {
    return mHasAutomationEnvelope.load(std::memory_order_relaxed);
  }
  void SetHasAutomationEnvelope(bool hasEnvelope);
  bool IsLinked() const { return mIsLinked.load(std::memory_order_relaxed); }
  void SetIsLinked(bool linked);

  // ---- MIDI mappings

  TMidiMapping* FirstMidiMapping() const;
  TDocumentList<TMidiMapping>& MidiMappings() const { return *mpMidiMappings; }
  // Only on a parameter without mappings: appends a new one (undoable).
  void AddDefaultMidiMapping(int mappingMode, int channel, int ccNumberOrNote);
  // Appends the mapping (undoable); one of another document is cloned.
  void AddMidiMapping(TMidiMapping* mapping);
  // Removes the last mapping, if any.
  void ClearMidiMappings();
  TObservable& MidiMappingInsertedObservable() { return mpMidiMappings->AddedObservable(); }
  TObservable& MidiMappingRemovedObservable() { return mpMidiMappings->RemovedObservable(); }

  // The value a message through the mapping sets.
  float ValueForMidiNoteOn(const TMidiMapping& mapping, int velocity) const;
  float ValueForMidiNoteOff(const TMidiMapping& mapping) const;
  float ValueForMidiController(const TMidiMapping& mapping, int value) const;

  // ---- observables for views and the audio side

  TParameterGuiFloatObservable& GuiValueObservable() { return mValue; }
  TParameterAudioFloatObservable& AudioValueObservable() { return mAudioValue; }
  TObservable& StateChangedBang() { return mStateChangedBang; }
  TObservable& ConverterChangedBang() { return mConverterChangedBang; }
  TObservableVisualizationMode& VisualizationObservable() { return mVisualization; }

  // True while the GUI value follows a change that came from outside the
  // GUI role: no user edit.
  bool IsFollowingOutsideChange() const { return mOutsideChangeDepth > 0; }

  TScriptingHandle<TFilterDeviceParameter>& ScriptingHandle() { return mScriptingHandle; }

 private:
  void GuiValueChanged(TObservable* sender, TNotificationKind kind);
  void AudioValueChanged(TObservable* sender, TNotificationKind kind);
  void MidiMappingInserted(TObservable* sender, TNotificationKind kind);
  void MidiMappingRemoved(TObservable* sender, TNotificationKind kind);
  void MidiNoteOn(int velocity);
  void MidiNoteOff();
  void MidiController(int value);

  TScriptingHandle<TFilterDeviceParameter> mScriptingHandle{this};
  TSharedParameterConverters mSharedConverters;

  // Set in the GUI role; audio sides read them too.
  std::atomic<bool> mIsAutomated{false};
  std::atomic<bool> mHasAutomationEnvelope{false};
  std::atomic<bool> mIsLinked{false};
  TObservableBang mStateChangedBang;
  TObservableBaseType<TString> mName;
  TString mFixedName;
  TObservableVisualizationMode mVisualization;
  int mValueKind;
  int mBipolar;
  TRange<float> mRange;
  float mValueStep = -1.0f;
  float mDefaultValue;
  bool mNoneAllowed = false;
  int mEnvelopeResolution = 1;
  int mFlags = kDefaultFlags;
  int mAppliesImmediately = 0;
  int mCommandIndex = -1;
  int mParameterIndex = -1;
  TPtr<TValueConverter<float>> mpValueConverter;
  TPtr<TValueConverter<float>> mpOverrideValueConverter;
  TObservableBang mConverterChangedBang;
  TParameterGuiFloatObservable mValue;
  TParameterAudioFloatObservable mAudioValue;
  int mGuiToAudioDepth = 0;
  int mAudioToGuiDepth = 0;
  // Above 0 while the GUI value follows a change from outside the GUI role.
  int mOutsideChangeDepth = 0;
  // Set while a change made in the Audio role is delivered in the GUI role.
  bool mDeliveringAudioRoleChange = false;
  TPtr<TDocumentList<TMidiMapping>> mpMidiMappings;
};

// A stepped parameter without a value of its own (0 .. 255, -1 for none):
// only its MIDI mappings are saved, and a reset keeps the value.
class TNonContinuesDeviceParameter : public TFilterDeviceParameter {
 public:
  explicit TNonContinuesDeviceParameter(const TString& name);

  void ResetToDefault() override;
  // Both give 0 for none.
  float ToNormalizedValue(float value) const override;
  int ToPatternValue(float value) const override;
};

// The on/off parameter every device has first: "IsActive", shown as
// "Active / Bypassed".
class TFilterDeviceIsActiveParameter : public TFilterDeviceParameter {
 public:
  TFilterDeviceIsActiveParameter();
};

}  // namespace velmora
