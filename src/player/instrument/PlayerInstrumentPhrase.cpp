/*
 * Keeps the audio side's copy of an instrument's phrases, keymap and trigger options in step with
 * the document, and picks the phrase that a note plays. The constructors copy the document's state
 * first and attach their observers last. After that, single values arrive through the audio
 * values, edited lines as posted commands, and list changes through LinkListChangeInAudioRole. The
 * generator holds phrases and mappings by counted pointer, while they point back to it with plain
 * pointers. When phrases move or their timing changes, the generator tells the tracks' note column
 * players, so that running phrases keep the right index.
 */
#include "player/instrument/PlayerInstrumentPhrase.h"

#include <algorithm>

#include "model/instrument/InstrumentPhraseGenerator.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerPatternPool.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerNoteColumnPool.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

namespace {

// The observable as the int or bool source of a copy; null without a
// document.
template <typename T, typename TDocument, typename TObservableType>
TConstValue<T>* SourceIn(TDocument* document, TObservableType& (TDocument::*getter)()) {
  // The getter runs only on a document that exists. Without one the copy gets a null source and
  // keeps the default passed beside it.
  return document ? static_cast<TConstValue<T>*>(&(document->*getter)()) : nullptr;
}

// Room the lists start with, so that ordinary instruments never grow them.
constexpr int32_t kPhraseRoom = 128;

}  // namespace

// ---- TPlayerInstrumentPhraseTriggerOptions

TPlayerInstrumentPhraseTriggerOptions::TPlayerInstrumentPhraseTriggerOptions(
    TInstrumentPhraseTriggerOptions* document)
    : mKeyTracking(this, SourceIn<int>(document, &TInstrumentPhraseTriggerOptions::KeyTracking), 0),
      mBaseNote(this, SourceIn<int>(document, &TInstrumentPhraseTriggerOptions::BaseNote), 48),
      mLoop(this, SourceIn<bool>(document, &TInstrumentPhraseTriggerOptions::Loop), true),
      mLoopStart(this, SourceIn<int>(document, &TInstrumentPhraseTriggerOptions::LoopStart), 0),
      mLoopEnd(this, SourceIn<int>(document, &TInstrumentPhraseTriggerOptions::LoopEnd), 32) {}

// Detaches in the destructor's body, while the value members still exist; they are destroyed only
// after the body ends.
TPlayerInstrumentPhraseTriggerOptions::~TPlayerInstrumentPhraseTriggerOptions() { DetachAll(); }

TPlayerPhraseTriggerOptions TPlayerInstrumentPhraseTriggerOptions::Options() const {
  // The values fill TPlayerPhraseTriggerOptions by position, so this order must match the
  // struct's. Two neighbours of the same type, such as the loop's start and end, could trade
  // places without a compile error.
  return {TInstrumentTypes::TPhraseKeyTrackingMode(mKeyTracking.Value()), mBaseNote.Value(),
          mLoop.Value(), mLoopStart.Value(), mLoopEnd.Value()};
}

// ---- TPlayerInstrumentPhrase

TPlayerInstrumentPhrase::TPlayerInstrumentPhrase(TPlayerInstrumentPhraseGenerator* generator,
                                                 TInstrumentPhrase* document)
    : TPlayerPatternLineContainer(generator ? generator->Song() : nullptr),
      mNumberOfLines(this, SourceIn<int>(document, &TInstrumentPhrase::NumberOfLinesObservable),
                     64),
      mLinesPerBeat(this, SourceIn<int>(document, &TInstrumentPhrase::LinesPerBeat), 4),
      mShuffleIsActive(this, SourceIn<bool>(document, &TInstrumentPhrase::ShuffleIsActive), false),
      mVisibleNoteColumns(this, SourceIn<int>(document, &TInstrumentPhrase::VisibleNoteColumns), 1),
      mVisibleEffectColumns(this, SourceIn<int>(document, &TInstrumentPhrase::VisibleEffectColumns),
                            1),
      mInstrumentColumnIsVisible(
          this, SourceIn<bool>(document, &TInstrumentPhrase::InstrumentColumnIsVisibleObservable),
          false),
      mVolumeColumnIsVisible(
          this, SourceIn<bool>(document, &TInstrumentPhrase::VolumeColumnIsVisibleObservable),
          true),
      mPanningColumnIsVisible(
          this, SourceIn<bool>(document, &TInstrumentPhrase::PanningColumnIsVisibleObservable),
          true),
      mDelayColumnIsVisible(
          this, SourceIn<bool>(document, &TInstrumentPhrase::DelayColumnIsVisibleObservable),
          false),
      mSampleEffectsColumnIsVisible(
          this,
          SourceIn<bool>(document, &TInstrumentPhrase::SampleEffectsColumnIsVisibleObservable),
          false),
      mpTriggerOptions(new TPlayerInstrumentPhraseTriggerOptions(
          document ? &document->TriggerOptions() : nullptr)),
      mpGenerator(generator),
      mpDocument(document) {
  // The first phrase of a song readies the voice columns its notes take.
  if (TPlayerNoteColumnPool* pool =
          TPlayerNoteColumnPool::Of(generator ? generator->Song() : nullptr)) {
    // This comes before the early return below, so a phrase that has a generator but no document
    // readies the pool too.
    pool->EnsureReady();
  }
  // Without a document the phrase has no lines, mutes or shuffle amounts to copy and nothing to
  // observe. The destructor makes the same test before it calls Observe.
  if (!document) {
    return;
  }
  const TObservableList<TPatternLine>& lines = std::as_const(*document).Lines();
  for (int32_t i = 0; i < lines.Count(); ++i) {
    SetLineDirect(lines[i].Index(), TPlayerPatternLine(lines[i]), false);
  }
  for (int32_t c = 0; c < kNoteColumns; ++c) {
    mNoteColumnMuted[c] = document->NoteColumnState(c).Value() != 0;
  }
  CopyShuffleAmounts();
  // Attached last, so that a handler finds the lines, mutes and shuffle amounts already copied.
  Observe(true);
}

// The listener and observers are registered with this object's address, so they must be gone
// before the phrase is. Otherwise the document would call OnLineChanged with a context that no
// longer exists.
TPlayerInstrumentPhrase::~TPlayerInstrumentPhrase() {
  if (mpDocument) {
    Observe(false);
  }
  DetachAll();
}

// Both halves must name the same sources: whatever is added under attach needs its removal below.
// The document is dereferenced without a test, so callers make sure that there is one.
void TPlayerInstrumentPhrase::Observe(bool attach) {
  TInstrumentPhrase& document = *mpDocument;
  if (attach) {
    document.AddLineListener(this, &TPlayerInstrumentPhrase::OnLineChanged);
    for (int32_t c = 0; c < kNoteColumns; ++c) {
      document.NoteColumnState(c).AddObserver(this, &TPlayerInstrumentPhrase::OnDocumentChanged);
    }
    document.ShuffleAmounts().ChangedObservable().AddObserver(
        this, &TPlayerInstrumentPhrase::OnDocumentChanged);
    return;
  }
  document.RemoveLineListener(this, &TPlayerInstrumentPhrase::OnLineChanged);
  for (int32_t c = 0; c < kNoteColumns; ++c) {
    document.NoteColumnState(c).RemoveObserverObject(this);
  }
  document.ShuffleAmounts().ChangedObservable().RemoveObserverObject(this);
}

int32_t TPlayerInstrumentPhrase::Index() const {
  // The place is looked up on each call instead of being stored, so it stays right when phrases
  // are inserted, removed or swapped.
  return mpGenerator ? mpGenerator->IndexOfPhrase(this) : -1;
}

void TPlayerInstrumentPhrase::OnLineChanged(void* context, TPatternLineContainer* /*container*/,
                                            int index, const TPatternLine& /*oldLine*/,
                                            const TPatternLine& newLine) {
  // The listener is a static function, so the phrase comes back out of the context that Observe
  // registered.
  TPlayerPatternPoolSetNewLineCommand::Post(static_cast<TPlayerInstrumentPhrase*>(context), index,
                                            newLine);
}

void TPlayerInstrumentPhrase::CopyShuffleAmounts() {
  const TObservableList<TObservableBaseType<int>>& amounts = mpDocument->ShuffleAmounts();
  // The smaller count bounds the copy on both sides. Of six amounts in the document the first four
  // are taken; with only two, the last two entries here keep their former values.
  for (int32_t i = 0; i < std::min(amounts.Count(), kShuffleAmounts); ++i) {
    mShuffleAmounts[i] = amounts.Value(i);
  }
}

// Audio role.
void TPlayerInstrumentPhrase::OnDocumentChanged(TObservable* sender, TNotificationKind kind) {
  // Acts only once the change is done, so that the values read below are the new ones.
  if (kind != kNotifyAfterChange) {
    return;
  }
  // One observable stands for the whole list of amounts, so a change to a single amount copies
  // them again together.
  if (sender == &mpDocument->ShuffleAmounts().ChangedObservable()) {
    CopyShuffleAmounts();
    return;
  }
  for (int32_t c = 0; c < kNoteColumns; ++c) {
    if (sender == &mpDocument->NoteColumnState(c)) {
      const int32_t state = mpDocument->NoteColumnState(c).Value();
      // Only the mute flag is kept here, but the generator gets the full state. States 1 and 2
      // both mute the column, yet the engine can still tell them apart.
      mNoteColumnMuted[c] = state != 0;
      if (mpGenerator) {
        mpGenerator->PhraseColumnStateChanged(this, c, state);
      }
    }
  }
}

void TPlayerInstrumentPhrase::AudioValuesChanged(TObservable* source) {
  // The source is the document's own observable, the one the audio value was built on, so
  // comparing addresses tells which value changed.
  if (source == &mpDocument->NumberOfLinesObservable()) {
    TrimTrailingEmpty();
  } else if (source == &mpDocument->LinesPerBeat() && mpGenerator) {
    // Running phrases must hear of a new line rate, and the generator is the one that reaches
    // their players. A phrase without a generator has nobody to tell.
    mpGenerator->PhraseTimingChanged();
  }
}

// ---- TPlayerInstrumentPhraseMapping

TPlayerInstrumentPhraseMapping::TPlayerInstrumentPhraseMapping(
    TPlayerInstrumentPhraseGenerator* generator, TInstrumentPhraseMapping* document)
    : mPhraseIndex(this, SourceIn<int>(document, &TInstrumentPhraseMapping::PhraseIndex), 0),
      mNoteRangeStart(this, SourceIn<int>(document, &TInstrumentPhraseMapping::NoteRangeStart), 0),
      mNoteRangeEnd(this, SourceIn<int>(document, &TInstrumentPhraseMapping::NoteRangeEnd), 119),
      mpTriggerOptions(new TPlayerInstrumentPhraseTriggerOptions(
          document ? &document->TriggerOptions() : nullptr)),
      mpGenerator(generator),
      mpDocument(document) {}

TPlayerInstrumentPhraseMapping::~TPlayerInstrumentPhraseMapping() { DetachAll(); }

bool TPlayerInstrumentPhraseMapping::Contains(int32_t note) const {
  const auto [low, high] = std::minmax(mNoteRangeStart.Value(), mNoteRangeEnd.Value());
  return note >= low && note <= high;
}

TPlayerInstrumentPhrase* TPlayerInstrumentPhraseMapping::Phrase() const {
  // The mapping stores an index, not a phrase, and resolves it on each call. If phrases 0 and 1
  // swap places, a mapping with index 0 then finds the phrase that used to be at 1, unless its
  // index changes too.
  return mpGenerator ? mpGenerator->Phrase(mPhraseIndex.Value()) : nullptr;
}

// ---- TPlayerInstrumentPhraseGenerator

void TPlayerInstrumentPhraseGenerator::AudioValuesChanged(TObservable* source) {
  TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  // Without an engine there is nothing to sync, and without a document there are no observables to
  // compare the source with.
  if (!engine || !mpDocument) {
    return;
  }
  if (source == &mpDocument->SelectedPhraseIndexObservable()) {
    engine->SchedulePhrasePlaybackSync();
  } else if (source == &mpDocument->PlaybackSync() || source == &mpDocument->PlaybackMode()) {
    engine->PostPhrasePlaybackSync();
  }
}

// Room for each list is asked for at twice the document's count, but at least 128: 50 phrases ask
// for 128 places, 100 phrases for 200.
TPlayerInstrumentPhraseGenerator::TPlayerInstrumentPhraseGenerator(
    TPlayerSong* song, TInstrumentPhraseGenerator* document,
    const TPlayerSongInstrument* instrument)
    : mSelectedPhrase(
          this, SourceIn<int>(document, &TInstrumentPhraseGenerator::SelectedPhraseIndexObservable),
          -1),
      mPlaybackSync(this, SourceIn<bool>(document, &TInstrumentPhraseGenerator::PlaybackSync),
                    false),
      mPlaybackMode(this, SourceIn<int>(document, &TInstrumentPhraseGenerator::PlaybackMode),
                    kSelective),
      mPhraseRoom(std::max(kPhraseRoom, document ? 2 * document->PhraseCount() : 0)),
      mMappingRoom(std::max(kPhraseRoom, document ? 2 * document->PhraseMap().MappingCount() : 0)),
      mpSong(song),
      mpInstrument(instrument),
      mpDocument(document) {
  // Reserved before the test for a document, so a generator without one also has room for phrases
  // inserted later.
  mPhrases.Reserve(mPhraseRoom.Room());
  mMappings.Reserve(mMappingRoom.Room());
  if (!document) {
    return;
  }
  for (int32_t i = 0; i < document->PhraseCount(); ++i) {
    // The phrase's constructor calls back into this generator for its song. That works inside the
    // constructor's body because the member initializers, mpSong among them, have already run.
    mPhrases.Append(new TPlayerInstrumentPhrase(this, document->PhraseAt(i)));
  }
  TInstrumentPhraseMap& map = document->PhraseMap();
  for (int32_t i = 0; i < map.MappingCount(); ++i) {
    mMappings.Append(new TPlayerInstrumentPhraseMapping(this, map.MappingAt(i)));
  }
  for (TObservable* list :
       {&document->PhraseAddedObservable(), &document->PhraseRemovedObservable(),
        &document->PhrasesSwappedObservable()}) {
    // Direct delivery is asked for here, while a phrase's column and shuffle observers use the
    // default. The handler reads the document and builds the new copy itself, before the change is
    // handed to the Audio role.
    list->AddObserver(this, &TPlayerInstrumentPhraseGenerator::PhraseListChanged, kDeliverDirect);
  }
  for (TObservable* list : {&map.MappingAddedObservable(), &map.MappingRemovedObservable(),
                            &map.MappingsSwappedObservable()}) {
    list->AddObserver(this, &TPlayerInstrumentPhraseGenerator::MappingListChanged, kDeliverDirect);
  }
}

TPlayerInstrumentPhraseGenerator::~TPlayerInstrumentPhraseGenerator() { DetachAll(); }

int32_t TPlayerInstrumentPhraseGenerator::InstrumentIndex() const {
  return mpInstrument ? mpInstrument->Index() : -1;
}

TPlayerInstrumentPhrase* TPlayerInstrumentPhraseGenerator::Phrase(int32_t index) const {
  // Callers pass indices unchecked: the selection defaults to -1, and a mapping may name a place
  // past the end. Both give null, as does an empty list.
  return index >= 0 && index < mPhrases.Count() ? mPhrases[index].Get() : nullptr;
}

int32_t TPlayerInstrumentPhraseGenerator::IndexOfPhrase(
    const TPlayerInstrumentPhrase* phrase) const {
  for (int32_t i = 0; i < mPhrases.Count(); ++i) {
    if (mPhrases[i].Get() == phrase) {
      return i;
    }
  }
  return -1;
}

TPlayerInstrumentPhraseMapping* TPlayerInstrumentPhraseGenerator::Mapping(int32_t index) const {
  return index >= 0 && index < mMappings.Count() ? mMappings[index].Get() : nullptr;
}

TPlayerInstrumentPhraseMapping* TPlayerInstrumentPhraseGenerator::MappingForNote(
    int32_t note) const {
  // When two ranges hold the same note, the earlier mapping wins, so swapping two mappings can
  // change the phrase a note plays.
  for (const TPtr<TPlayerInstrumentPhraseMapping>& mapping : mMappings) {
    if (mapping->Contains(note)) {
      return mapping.Get();
    }
  }
  return nullptr;
}

bool TPlayerInstrumentPhraseGenerator::PhraseForNote(int32_t note,
                                                     TPlayerPhraseChoice& choice) const {
  // Cleared first, so that nothing from an earlier use of the caller's struct survives.
  choice = TPlayerPhraseChoice();
  // In this mode the note plays no part: the selected phrase serves every note, with its own
  // trigger options. A mode that is neither selective nor keymap skips both branches and ends in
  // the null test below.
  if (mPlaybackMode.Value() == kSelective) {
    choice.mIndex = mSelectedPhrase.Value();
    choice.mpPhrase = Phrase(choice.mIndex);
    if (choice.mpPhrase) {
      choice.mOptions = choice.mpPhrase->TriggerOptions();
    }
  } else if (mPlaybackMode.Value() == kKeymap) {
    if (const TPlayerInstrumentPhraseMapping* mapping = MappingForNote(note)) {
      choice.mIndex = mapping->mPhraseIndex.Value();
      choice.mpPhrase = mapping->Phrase();
      choice.mFromMapping = true;
      // The range may be stored in either direction, so a start of 60 and an end of 48 come out as
      // 48 and 60.
      std::tie(choice.mNoteRangeStart, choice.mNoteRangeEnd) =
          std::minmax(mapping->mNoteRangeStart.Value(), mapping->mNoteRangeEnd.Value());
      // In keymap mode the mapping's trigger options apply, not those of the phrase it points to.
      choice.mOptions = mapping->TriggerOptions();
    }
  }
  // A mapping can match the note yet name a missing phrase, for example index 7 in a list of
  // three. The index, range and options are filled in by then, so the choice is reset before it is
  // refused.
  if (!choice.mpPhrase) {
    choice = TPlayerPhraseChoice();
    return false;
  }
  return true;
}

template <typename TCall>
void TPlayerInstrumentPhraseGenerator::ForEachColumnPlayer(TCall call) const {
  // The song is tested in the loop's condition, so a generator without one calls nobody.
  for (int32_t t = 0; mpSong && t < mpSong->TrackCount(); ++t) {
    const TPlayerTrack* track = mpSong->Track(t);
    for (int32_t c = 0; c < TPlayerTrack::kNoteColumns; ++c) {
      // The cast gives null both for an empty column and for a player of another kind, and either
      // is passed over.
      if (auto* player = dynamic_cast<TPlayerTrackNoteColumnPlayer*>(track->NoteColumnPlayer(c))) {
        call(*player);
      }
    }
  }
}

void TPlayerInstrumentPhraseGenerator::InsertPhrase(const TPtr<TPlayerInstrumentPhrase>& phrase,
                                                    int32_t index,
                                                    TList<TPtr<TPlayerInstrumentPhrase>>& room) {
  // A place outside the list is pulled to its nearest end: with three phrases, index 9 becomes 3
  // and the phrase is appended.
  index = std::clamp(index, 0, mPhrases.Count());
  const int32_t instrument = InstrumentIndex();
  // The running phrases at and after the place move up, the last first.
  for (int32_t d = mPhrases.Count() - 1; d >= index; --d) {
    // Inserting at 1 among three phrases reports 2 to 3, then 1 to 2. In rising order, players
    // moved from 1 to 2 would be caught by the next step and end up at 3.
    ForEachColumnPlayer([&](TPlayerTrackNoteColumnPlayer& player) {
      player.PhraseIndexChanged(instrument, d, d + 1);
    });
  }
  // The room comes before the insertion, so that the list can use storage reserved beforehand
  // instead of growing here.
  AdoptListRoom(mPhrases, room);
  mPhrases.Insert(phrase, index);
}

TPtr<TPlayerInstrumentPhrase> TPlayerInstrumentPhraseGenerator::RemovePhrase(int32_t index) {
  if (!Phrase(index)) {
    return nullptr;
  }
  const int32_t instrument = InstrumentIndex();
  // Players of the removed phrase are told before any index moves. Later, the phrase that followed
  // would already carry this index and be taken for the deleted one.
  ForEachColumnPlayer(
      [&](TPlayerTrackNoteColumnPlayer& player) { player.PhraseDeleted(instrument, index); });
  // This reference keeps the phrase alive past its removal from the list, and the caller decides
  // when to let go of it.
  TPtr<TPlayerInstrumentPhrase> removed = mPhrases[index];
  mPhrases.RemoveAt(index);
  // The count is already one lower here. Removing 1 of four phrases leaves three, so j runs over 2
  // and 3 and reports 2 to 1, then 3 to 2. Rising order keeps each target index free before it is
  // taken.
  for (int32_t j = index + 1; j <= mPhrases.Count(); ++j) {
    ForEachColumnPlayer([&](TPlayerTrackNoteColumnPlayer& player) {
      player.PhraseIndexChanged(instrument, j, j - 1);
    });
  }
  return removed;
}

void TPlayerInstrumentPhraseGenerator::SwapPhrases(int32_t a, int32_t b) {
  if (!Phrase(a) || !Phrase(b)) {
    return;
  }
  std::swap(mPhrases[a], mPhrases[b]);
  const int32_t instrument = InstrumentIndex();
  // The swap is reported in one call. Two separate index changes, a to b and then b to a, would
  // bring the players of both phrases to a.
  ForEachColumnPlayer(
      [&](TPlayerTrackNoteColumnPlayer& player) { player.PhrasesSwapped(instrument, a, b); });
}

void TPlayerInstrumentPhraseGenerator::PhraseColumnStateChanged(
    const TPlayerInstrumentPhrase* phrase, int32_t column, int32_t state) {
  const int32_t index = IndexOfPhrase(phrase);
  // A phrase that is not in the list, because it is not inserted yet or was removed, has no index
  // the engine could be given.
  if (index == -1 || !mpSong || !mpSong->Engine()) {
    return;
  }
  mpSong->Engine()->ForwardPhraseColumnChange(InstrumentIndex(), index, column, state);
}

void TPlayerInstrumentPhraseGenerator::PhraseTimingChanged() {
  const int32_t instrument = InstrumentIndex();
  // Only the instrument is passed on, not the phrase, so the message does not say which phrase's
  // timing changed.
  ForEachColumnPlayer(
      [&](TPlayerTrackNoteColumnPlayer& player) { player.PhraseTimingChanged(instrument); });
}

void TPlayerInstrumentPhraseGenerator::PhraseListChanged(TObservable* sender,
                                                         TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  // The callbacks that change the list hold this reference, so the generator stays alive until
  // they are released.
  const TPtr<TPlayerInstrumentPhraseGenerator> self(this);
  LinkListChangeInAudioRole<TInstrumentPhrase, TPlayerInstrumentPhrase,
                            TList<TPtr<TPlayerInstrumentPhrase>>>(
      sender,
      [this](TInstrumentPhrase* document, int32_t index,
             TList<TPtr<TPlayerInstrumentPhrase>>& room) {
        int32_t size = 0;
        // Growth is worked out from the document's count and the storage reserved here, where the
        // phrase is built. InsertPhrase then only takes it over.
        if (mPhraseRoom.Grow(mpDocument->PhraseCount(), size)) {
          room.Reserve(size);
        }
        return TPtr<TPlayerInstrumentPhrase>(new TPlayerInstrumentPhrase(this, document));
      },
      [self](const TPtr<TPlayerInstrumentPhrase>& phrase, int32_t index,
             TList<TPtr<TPlayerInstrumentPhrase>>& room) {
        self->InsertPhrase(phrase, index, room);
      },
      [self](int32_t index) { return self->RemovePhrase(index); },
      [self](int32_t a, int32_t b) { self->SwapPhrases(a, b); });
}

// Works like PhraseListChanged, but edits the list directly and tells no players: running phrases
// are tracked by phrase index, which a change to the keymap's list does not move.
void TPlayerInstrumentPhraseGenerator::MappingListChanged(TObservable* sender,
                                                          TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  const TPtr<TPlayerInstrumentPhraseGenerator> self(this);
  LinkListChangeInAudioRole<TInstrumentPhraseMapping, TPlayerInstrumentPhraseMapping,
                            TList<TPtr<TPlayerInstrumentPhraseMapping>>>(
      sender,
      [this](TInstrumentPhraseMapping* document, int32_t index,
             TList<TPtr<TPlayerInstrumentPhraseMapping>>& room) {
        int32_t size = 0;
        if (mMappingRoom.Grow(mpDocument->PhraseMap().MappingCount(), size)) {
          room.Reserve(size);
        }
        return TPtr<TPlayerInstrumentPhraseMapping>(
            new TPlayerInstrumentPhraseMapping(this, document));
      },
      [self](const TPtr<TPlayerInstrumentPhraseMapping>& mapping, int32_t index,
             TList<TPtr<TPlayerInstrumentPhraseMapping>>& room) {
        AdoptListRoom(self->mMappings, room);
        self->mMappings.Insert(mapping, std::clamp(index, 0, self->mMappings.Count()));
      },
      [self](int32_t index) {
        TPtr<TPlayerInstrumentPhraseMapping> removed = self->Mapping(index);
        // An index outside the list removes nothing and hands back null.
        if (removed) {
          self->mMappings.RemoveAt(index);
        }
        return removed;
      },
      [self](int32_t a, int32_t b) {
        // Both places must exist, or the list stays as it is.
        if (self->Mapping(a) && self->Mapping(b)) {
          std::swap(self->mMappings[a], self->mMappings[b]);
        }
      });
}

}  // namespace velmora
