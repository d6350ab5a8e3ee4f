/*
 * Turns controller, channel pressure and pitch bend messages, along with edits of the document,
 * into changes the audio side can hear. A message either moves one of the three inputs or writes a
 * setting through Write. An input or macro turns its value into 0..1, and each of its mappings
 * scales that and sets one parameter of a modulation device or an effect device. An edited mapping
 * is only marked dirty and waits for OnTick, while a changed macro value applies all of its
 * mappings at once. Mappings added, removed or swapped in the document are linked into the
 * mirrored list in the Audio role.
 */
#include "player/instrument/PlayerInstrumentGlobalProperties.h"

#include <algorithm>
#include <utility>

#include "dsp/library/CurveTables.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"

namespace velmora {

namespace {

// Even a macro with few mappings reserves this many places, so the first additions need no larger
// list.
constexpr int32_t kLeastMappingRoom = 8;

// A controller's change of one of the instrument's settings, written in the
// GUI role: the audio thread never takes the document's locks.
template <typename T>
class TInstrumentValueWrite : public TCommand {
 public:
  TInstrumentValueWrite(TInstrumentGlobalProperties* document, TObservableBaseType<T>& value,
                        T newValue)
      : mpDocument(document), mValue(value), mNewValue(newValue) {}
  void Execute() override { mValue.SetValue(mNewValue); }

 private:
  // Not read by Execute: it holds the document because mValue is a reference to one of its members
  // and must stay valid until the command runs.
  TPtr<TInstrumentGlobalProperties> mpDocument;
  TObservableBaseType<T>& mValue;
  T mNewValue;
};

}  // namespace

void TPlayerMacroModulationAutomationCommand::Execute() {
  const TList<TPtr<TFilterDeviceParameter>>& parameters = mpDevice->Parameters();
  if (mParameter >= 0 && mParameter < parameters.Count()) {
    parameters[mParameter]->SetNormalizedValue(mValue);
  }
}

// ---- mappings

TPlayerInstrumentParameterMapping::TPlayerInstrumentParameterMapping(
    TInstrumentParameterMapping* document)
    : mDestChainType(this, &document->mDestChainType),
      mDestChainIndex(this, &document->mDestChainIndex),
      mDestDeviceIndex(this, &document->mDestDeviceIndex),
      mDestParameterIndex(this, &document->mDestParameterIndex),
      mMin(this, &document->mMin),
      mMax(this, &document->mMax),
      mScaling(this, &document->mScaling),
      mpDocument(document) {}

// The body runs before the members are destroyed, so the audio values still exist while they are
// detached.
TPlayerInstrumentParameterMapping::~TPlayerInstrumentParameterMapping() { DetachAll(); }

// Only marks the mapping. Several fields edited between two ticks, such as chain and device index,
// then cost one Apply, made with all of them in place.
void TPlayerInstrumentParameterMapping::AudioValuesChanged(TObservable* /*source*/) {
  mDirty = true;
}

float TPlayerInstrumentParameterMapping::TargetValue(float macro) const {
  const float curve = ApplyScalingCurve(std::clamp(macro, 0.0f, 1.0f), mScaling.Value());
  return std::clamp(curve * (mMax.Value() - mMin.Value()) + mMin.Value(), 0.0f, 1.0f);
}

// ---- macros

TPlayerInstrumentMacroParameter::TPlayerInstrumentMacroParameter(
    TInstrumentMacroParameter* document, TPlayerInstrumentSampleGenerator* generator)
    : mValue(this, &document->AudioValueObservable()),
      mpGenerator(generator),
      mpDocument(document) {
  // Three mappings reserve 8 places, twelve reserve 12. MappingListChanged later asks the same
  // room object whether the list has to grow.
  mMappingRoom = TMirrorListRoom(std::max(kLeastMappingRoom, document->MappingCount()));
  mMappings.Reserve(mMappingRoom.Room());
  for (int32_t i = 0; i < document->MappingCount(); ++i) {
    mMappings.Append(TPtr<TPlayerInstrumentParameterMapping>(
        new TPlayerInstrumentParameterMapping(document->Mapping(i))));
  }
  // One handler serves all three observables. It passes the sender on with a separate callback for
  // adding, removing and swapping.
  TDocumentList<TInstrumentParameterMapping>& list = document->Mappings();
  for (TObservable* observable :
       {&list.AddedObservable(), &list.RemovedObservable(), &list.SwappedObservable()}) {
    observable->AddObserver(this, &TPlayerInstrumentMacroParameter::MappingListChanged,
                            kDeliverDirect);
  }
}

TPlayerInstrumentMacroParameter::~TPlayerInstrumentMacroParameter() { DetachAll(); }

// mValue is kept in the document's own units, while the mappings work on 0..1.
float TPlayerInstrumentMacroParameter::NormalizedValue() const {
  return mpDocument->ToNormalizedValue(mValue.Value());
}

// The delay is kept in a member because Apply and ModulationTargetFrames read it further down. It
// is put back at the end, so mappings applied later by a tick or a document change don't inherit
// this message's delay.
void TPlayerInstrumentMacroParameter::SetValue(float normalized, int32_t delay) {
  const int32_t previous = mPendingDelay;
  mPendingDelay = delay;
  const float value = mpDocument->FromNormalizedValue(std::clamp(normalized, 0.0f, 1.0f));
  mpDocument->SetValue(value);
  // NormalizedValue reads this copy, so it must hold the new value before ApplyMappings runs
  // below.
  mValue.mValue = value;
  // Lets AudioValuesChanged recognise this value and return. Otherwise the mappings would be
  // applied a second time, without the delay.
  mApplied = value;
  ApplyMappings(false);
  mPendingDelay = previous;
}

// A change from another thread, taken over in the Audio role; the one
// SetValue made itself is applied already.
void TPlayerInstrumentMacroParameter::AudioValuesChanged(TObservable* /*source*/) {
  if (mValue.Value() == mApplied) {
    return;
  }
  mApplied = mValue.Value();
  ApplyMappings(false);
}

// A new macro value concerns every mapping, so it passes false; a tick passes true to reach only
// the edited ones. New mappings start out dirty, so the next tick applies them without a separate
// call.
void TPlayerInstrumentMacroParameter::ApplyMappings(bool onlyDirty) {
  for (const TPtr<TPlayerInstrumentParameterMapping>& mapping : mMappings) {
    if (!onlyDirty || mapping->mDirty) {
      Apply(*mapping);
    }
  }
}

// Track latencies come with delay compensation: none here yet.
int32_t TPlayerInstrumentMacroParameter::ModulationTargetFrames() const {
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine) {
    return 0;
  }
  // A delay of 128 is half a line: with 6000 frames to a line and a sub-chunk offset of 64, that
  // makes 3064 frames. A negative offset counts as 0 and so can't shorten the delay.
  return engine->LineFractionToFrames(mPendingDelay) + std::max(0, engine->SubChunkOffset());
}

// Targets out of their lists do nothing. Both kinds of target take the
// change at its frame of the block: a modulation device through the
// render timeline, an effect device through its delayed parameter set.
void TPlayerInstrumentMacroParameter::Apply(TPlayerInstrumentParameterMapping& mapping) {
  // Cleared before the target is looked up, so a mapping that points nowhere isn't tried again on
  // each tick. It gets another try when it is edited or when the macro's value changes.
  mapping.mDirty = false;
  if (!mpGenerator) {
    return;
  }
  const float value = mapping.TargetValue(NormalizedValue());
  const int32_t chain = mapping.mDestChainIndex.Value();
  const int32_t device = mapping.mDestDeviceIndex.Value();
  const int32_t parameter = mapping.mDestParameterIndex.Value();
  // The chain type decides which list the chain index counts in. Any type other than a modulation
  // set is looked up among the effect chains.
  if (mapping.mDestChainType.Value() == int(TInstrumentTypes::TTargetChain::kModulationSet)) {
    const TPlayerSampleModulationSet* set = mpGenerator->ModulationSet(chain);
    TPlayerSampleModulationDevice* target = set ? set->Device(device) : nullptr;
    if (!target || parameter < 0 || parameter >= target->Parameters().Count()) {
      return;
    }
    const int32_t frames = ModulationTargetFrames();
    TPlayerEngine* engine = TPlayerEngine::Instance();
    // With no frames to wait the value is set right here; otherwise a command carries it to its
    // frame. That command holds the device and checks the parameter index again, since either may
    // have left its list by then.
    if (frames <= 0 || !engine) {
      target->Parameters()[parameter]->SetNormalizedValue(value);
    } else {
      engine->ScheduleRenderCommand(
          new TPlayerMacroModulationAutomationCommand(target, parameter, value), frames);
    }
    return;
  }
  const TPlayerSampleDspDeviceChain* effects = mpGenerator->DeviceChain(chain);
  TDspDevice* target =
      effects && device >= 0 && device < effects->DeviceCount() ? effects->Device(device) : nullptr;
  if (!target || parameter < 0 || parameter >= target->ParameterCount()) {
    return;
  }
  const TPlayerEngine* engine = TPlayerEngine::Instance();
  // Without an engine, or with a negative sub-chunk offset, there is no block position to delay
  // from, so the value is set at once and the delay is ignored.
  if (!engine || engine->SubChunkOffset() < 0) {
    if (TFilterDeviceParameter* p = target->ParameterAt(parameter)) {
      p->SetNormalizedValue(value);
    }
  } else {
    // Takes the delay in 256ths of a line, not in the frames the modulation path computes.
    target->SetParameterNormalized(parameter, value, mPendingDelay);
  }
}

void TPlayerInstrumentMacroParameter::MappingListChanged(TObservable* sender,
                                                         TNotificationKind kind) {
  // The document's list holds its new content only after the change, and the count read below
  // depends on that.
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The callbacks that alter the list hold the macro through this pointer, so it can't be
  // destroyed before they have run.
  const TPtr<TPlayerInstrumentMacroParameter> self(this);
  LinkListChangeInAudioRole<TInstrumentParameterMapping, TPlayerInstrumentParameterMapping,
                            TMappingRoom>(
      sender,
      [this](TInstrumentParameterMapping* document, int32_t /*index*/, TMappingRoom& room) {
        int32_t size = 0;
        // The larger list is reserved here and handed over in room, so the inserting callback can
        // adopt it instead of growing its own.
        if (mMappingRoom.Grow(mpDocument->MappingCount(), size)) {
          room.mMappings.Reserve(size);
        }
        return TPtr<TPlayerInstrumentParameterMapping>(
            new TPlayerInstrumentParameterMapping(document));
      },
      [self](const TPtr<TPlayerInstrumentParameterMapping>& mapping, int32_t index,
             TMappingRoom& room) {
        AdoptListRoom(self->mMappings, room.mMappings);
        // An index past the end appends: index 5 in a list of three inserts at 3.
        self->mMappings.Insert(mapping, std::clamp(index, 0, self->mMappings.Count()));
      },
      [self](int32_t index) {
        // The removed mapping is returned, not released here, so this callback doesn't drop the
        // last reference to it. An index out of range returns null.
        TPtr<TPlayerInstrumentParameterMapping> gone;
        if (index >= 0 && index < self->mMappings.Count()) {
          gone = self->mMappings[index];
          self->mMappings.RemoveAt(index);
        }
        return gone;
      },
      [self](int32_t a, int32_t b) {
        auto& mappings = self->mMappings;
        if (a >= 0 && b >= 0 && a < mappings.Count() && b < mappings.Count()) {
          std::swap(mappings[a], mappings[b]);
        }
      });
}

// ---- global properties

TPlayerInstrumentGlobalProperties::TPlayerInstrumentGlobalProperties(
    TInstrumentGlobalProperties* document, TPlayerInstrumentSampleGenerator* generator)
    : mVolume(this, &document->Volume()),
      mTranspose(this, &document->Transpose()),
      mScale(this, &document->Scale()),
      mScaleKey(this, &document->ScaleKey()),
      mQuantize(this, &document->Quantize()),
      mMonophonic(this, &document->Monophonic()),
      mMonophonicGlide(this, &document->MonophonicGlide()),
      mpGenerator(generator),
      mpDocument(document) {
  // The three inputs are macro parameters of the document too, reached through negative indices,
  // so one maker serves them and the macros.
  auto make = [&](int index) {
    return TPtr<TPlayerInstrumentMacroParameter>(
        new TPlayerInstrumentMacroParameter(document->Macro(index), generator));
  };
  mpPitchBend = make(TInstrumentGlobalProperties::kPitchbendMacro);
  mpModulationWheel = make(TInstrumentGlobalProperties::kModulationWheelMacro);
  mpChannelPressure = make(TInstrumentGlobalProperties::kChannelPressureMacro);
  for (int i = 0; i < TInstrumentGlobalProperties::kMacroCount; ++i) {
    mpMacros[i] = make(i);
  }
}

TPlayerInstrumentGlobalProperties::~TPlayerInstrumentGlobalProperties() { DetachAll(); }

// Reached by document changes and, for changes made on the audio thread, from Write, which passes
// the same observable so that the address comparison works for both. The other settings need no
// push to the voices here.
void TPlayerInstrumentGlobalProperties::AudioValuesChanged(TObservable* source) {
  const bool volume = source == &mpDocument->Volume();
  const bool transpose = source == &mpDocument->Transpose();
  TPlayerSong* song = mpGenerator ? mpGenerator->Song() : nullptr;
  if (song && (volume || transpose)) {
    song->RefreshSampleVoices(mpGenerator->Instrument(), -1, transpose);
  }
}

TPlayerInstrumentMacroParameter* TPlayerInstrumentGlobalProperties::ModulationSource(
    int32_t index) const {
  switch (index) {
    case TInstrumentGlobalProperties::kPitchbendMacro: return mpPitchBend.Get();
    case TInstrumentGlobalProperties::kModulationWheelMacro: return mpModulationWheel.Get();
    case TInstrumentGlobalProperties::kChannelPressureMacro: return mpChannelPressure.Get();
    default:
      return index >= 0 && index < TInstrumentGlobalProperties::kMacroCount ? mpMacros[index].Get()
                                                                            : nullptr;
  }
}

void TPlayerInstrumentGlobalProperties::ProcessController(int32_t track, int32_t column,
                                                          int32_t subColumn, int32_t controller,
                                                          int32_t value, int32_t delay,
                                                          int32_t flag) {
  if (subColumn != -1) return;
  value = std::clamp(value, 0, 127);
  // The settings written below take effect without the delay; only 1 and 123 pass it on. For 121,
  // 123, 126 and 127 the number alone decides and the value is ignored.
  switch (controller) {
    case 1: mpModulationWheel->SetValue(float(value) / 127.0f, delay); break;
    // Multiplying before the integer division keeps the steps: 64 gives 128 and 127 gives 255.
    case 5: Write(mMonophonicGlide, mpDocument->MonophonicGlide(), value * 255 / 127); break;
    case 7: Write(mVolume, mpDocument->Volume(), float(value) / 127.0f); break;
    // Values above the last choice select the last one, so 100 gives 3. The two scale settings
    // below are capped in the same way.
    case 9: Write(mQuantize, mpDocument->Quantize(), std::min(value, 3)); break;
    case 14: Write(mScaleKey, mpDocument->ScaleKey(), std::min(value, 11)); break;
    case 15: Write(mScale, mpDocument->Scale(), std::min(value, 35)); break;
    case 121: Reset(); break;
    case 123: StopColumnNotes(track, column, delay, flag); break;
    case 126: Write(mMonophonic, mpDocument->Monophonic(), true); break;
    case 127: Write(mMonophonic, mpDocument->Monophonic(), false); break;
    default: break;
  }
}

// On the audio thread the copy changes at once and acts as a change of the
// document would; the document follows in the GUI role. An audio worker
// renders beside other tracks' voices of this instrument, so it leaves the
// copy alone: the document's change reaches it before a later block.
template <typename T>
void TPlayerInstrumentGlobalProperties::Write(TAudioValue<T>& mirror, TObservableBaseType<T>& value,
                                              T newValue) {
  TThreadManager* threads = TThreadManager::Instance();
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  const bool audioThread = threads && threads->IsCurrentThread(kThreadRoleAudio);
  // Other threads, and a player without a communicator, set the document directly.
  if (!communicator || !(audioThread || (threads && threads->IsAudioSlaveThread()))) {
    value.SetValue(newValue);
    return;
  }
  if (audioThread) {
    // GlobalVolume and GlobalTranspose read this copy, so it is set before AudioValuesChanged
    // refreshes the sounding voices.
    mirror.mValue = newValue;
    AudioValuesChanged(&value);
  }
  TPtr<TCommand> write(new TInstrumentValueWrite<T>(mpDocument.Get(), value, newValue));
  // A full pool drops the document's change (the audio thread's sound has it).
  if (write) communicator->PostCommand(kThreadRoleGui, write.Get());
}

void TPlayerInstrumentGlobalProperties::StopColumnNotes(int32_t track, int32_t column,
                                                        int32_t delay, int32_t flag) {
  // A running phrase keeps playing; its own notes are not the column's.
  if (TPlayerSong* song = mpGenerator ? mpGenerator->Song() : nullptr) {
    song->StopTrackNote(track, column, delay, true, flag);
  }
}

void TPlayerInstrumentGlobalProperties::ProcessChannelPressure(int32_t subColumn, int32_t value,
                                                               int32_t delay) {
  if (subColumn != -1) return;
  mpChannelPressure->SetValue(float(std::clamp(value, 0, 127)) / 127.0f, delay);
}

void TPlayerInstrumentGlobalProperties::ProcessPitchBend(int32_t subColumn, int32_t high,
                                                         int32_t low, int32_t delay) {
  if (subColumn != -1) return;
  // Joins two 7-bit halves into 0..16383. High 64 with low 0 gives 8192, a hair above 0.5 after
  // the division; 127 and 127 give exactly 1.
  const int32_t bend = std::clamp(high, 0, 127) * 128 + std::clamp(low, 0, 127);
  mpPitchBend->SetValue(float(bend) / 16383.0f, delay);
}

void TPlayerInstrumentGlobalProperties::Reset() {
  for (TPlayerInstrumentMacroParameter* input :
       {mpPitchBend.Get(), mpModulationWheel.Get(), mpChannelPressure.Get()}) {
    // DefaultValue is in the document's units but SetValue expects 0..1, hence the conversion. All
    // mappings of the input are applied again, even if it was at its default already.
    input->SetValue(input->Document()->ToNormalizedValue(input->DefaultValue()), 0);
  }
}

// Runs outside SetValue, so edited mappings are applied without a line delay. With nothing edited,
// the cost is one flag test per mapping.
[[gnu::hot]] void TPlayerInstrumentGlobalProperties::OnTick() {
  for (TPlayerInstrumentMacroParameter* input :
       {mpPitchBend.Get(), mpModulationWheel.Get(), mpChannelPressure.Get()}) {
    input->ApplyMappings(true);
  }
  for (const TPtr<TPlayerInstrumentMacroParameter>& macro : mpMacros) {
    macro->ApplyMappings(true);
  }
}

}  // namespace velmora
