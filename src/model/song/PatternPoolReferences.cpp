// The pattern pool's rewrites of what patterns refer to by number: tracks
// (send and meta devices), instruments, the devices of a track's chain and
// the slices of a sample. Each runs inside its caller's undo step.

#include <cmath>

#include "foundation/product/ProductMacros.h"
#include "model/devices/MetaDevice.h"
#include "model/devices/MultiSendDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/song/PatternPool.h"
#include "model/song/SongAccess.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Device commands address places 1 to 34 ("1" to "Y").
constexpr int kLastAddressableDevice = 34;

// What a device parameter's value names.
enum class TReference { kNone, kSendTrack, kTrack };

// Recognises a reference by comparing addresses with the receiver parameters of a send device or
// the track links of a meta device, so the parameter must be the device's own object and not a
// copy. Null for either gives kNone, which lets callers pass on a failed lookup unchecked.
TReference ReferenceOf(const TFilterDevice* device, const TFilterDeviceParameter* parameter) {
  if (!device || !parameter) {
    return TReference::kNone;
  }
  if (const auto* pSend = dynamic_cast<const TMultiSendDevice*>(device)) {
    for (int i = 0; i < pSend->SendCount(); ++i) {
      if (&pSend->ReceiverParameter(i) == parameter) {
        return TReference::kSendTrack;
      }
    }
  } else if (const auto* pMeta = dynamic_cast<const TMetaDevice*>(device)) {
    for (int i = 0; i < pMeta->LinkCount(); ++i) {
      if (&pMeta->LinkTrackParameter(i) == parameter) {
        return TReference::kTrack;
      }
    }
  }
  return TReference::kNone;
}

// Both ends included.
bool InRange(const TRange<int>& range, int value) {
  return value >= range.mMin && value <= range.mMax;
}

// A device command's first character names places 1 to 34.
bool IsDeviceFirstChar(char16_t c) { return (c >= u'1' && c <= u'9') || (c >= u'A' && c <= u'Y'); }

// The parameter a device command of the track's chain names, or null.
const TFilterDeviceParameter* CommandParameter(const TFilterDeviceContainer& chain,
                                               TPatternLineCharPair code,
                                               const TFilterDevice*& device) {
  device = nullptr;
  if (!IsDeviceFirstChar(FirstChar(code))) {
    return nullptr;
  }
  device = chain.Device(FirstCharValue(code));
  return device ? device->ParameterByCommandIndex(SecondCharValue(code)) : nullptr;
}

// Rewrites the stored lines of the track (its own, never an alias
// target's): the edit answers whether it changed the line.
template <typename TEdit>
void EditStoredLines(TPatternTrack& track, TEdit edit) {
  track.EditStoredLines(edit);
}

void ClearEffect(TPatternLine& line, int column) { line.ClearEffectColumn(column); }

// The amount must already lie in 0 to 255, because the cast keeps only the low byte and would
// store 256 as 0.
void SetEffectAmount(TPatternLine& line, int column, int amount) {
  line.SetEffectAmount(column, TPatternLineEffectValue(uint8_t(amount)));
}

void SetEffectNumber(TPatternLine& line, int column, TPatternLineCharPair code) {
  line.SetEffectNumber(column, TPatternLineEffectNumber(code));
}

// Every pattern's tracks before the master (their count given).
template <typename TFunction>
void ForEachPoolTrackBeforeMaster(const TPatternPool& pool, int tracks, TFunction function) {
  for (int p = 0; p < pool.PatternCount(); ++p) {
    const TPattern* pPattern = pool.Pattern(p);
    // The smaller count is used because a pattern may hold fewer tracks than the caller's count,
    // and Track is dereferenced unchecked.
    for (int t = 0; t < std::min(tracks, pPattern->TrackCount()); ++t) {
      function(*pPattern->Track(t));
    }
  }
}

// Envelope point values name tracks as value x 255.
int PointReference(float value) { return int(value * 255.0f); }

}  // namespace

// ---- tracks

template <typename TRewrite>
void TPatternPool::RewriteTrackReferences(TRewrite rewrite, bool removeEmptied) {
  // The rewrite receives whether the number is a send index, and the number itself. Answering the
  // same number leaves the reference alone, one outside 0 to 255 deletes it, and anything else is
  // written back; commands and envelope points share this contract. Without a song there are no
  // device chains to tell which commands name tracks, so nothing changes.
  const auto* pSong = dynamic_cast<const TSongAccess*>(Song());
  if (!pSong) {
    return;
  }
  for (int p = 0; p < PatternCount(); ++p) {
    TPattern* pPattern = Pattern(p);
    // The limit is the song's TrackCount and not TracksBeforeMaster, so this pass is not confined
    // to the tracks before the master. Taking the smaller count keeps t valid in both the pattern
    // and the song.
    for (int t = 0; t < std::min(pPattern->TrackCount(), pSong->TrackCount()); ++t) {
      const TFilterDeviceContainer& chain = *pSong->SequencerTrack(t)->TrackDeviceChain();
      TPatternTrack& track = *pPattern->Track(t);
      EditStoredLines(track, [&](int /*index*/, TPatternLine& line) {
        bool changed = false;
        for (int c = 0; c < line.EffectColumnCount(); ++c) {
          const TPatternLineEffectColumn column = line.EffectColumn(c);
          const TFilterDevice* pDevice = nullptr;
          const TFilterDeviceParameter* pParameter =
              CommandParameter(chain, column.mNumber.mValue, pDevice);
          const TReference kind = ReferenceOf(pDevice, pParameter);
          if (kind == TReference::kNone) {
            continue;
          }
          const int amount = rewrite(kind == TReference::kSendTrack, int(column.mValue.mValue));
          if (amount == int(column.mValue.mValue)) {
            continue;
          }
          // A removed track arrives here as -1, and a shift can run past 255. The whole column is
          // cleared, since any amount left in it would still name some track.
          if (amount < 0 || amount > 255) {
            ClearEffect(line, c);
          } else {
            SetEffectAmount(line, c, amount);
          }
          changed = true;
        }
        return changed;
      });
      TPatternTrackAutomation& automation = track.Automation();
      for (int e = 0; e < automation.EnvelopeCount(); ++e) {
        TPatternTrackEnvelope* pEnvelope = automation.Envelope(e);
        const TFilterDeviceParameter* pParameter = pEnvelope->ResolvedParameter(pSong);
        const TReference kind = ReferenceOf(pEnvelope->ResolvedDevice(pSong), pParameter);
        if (kind == TReference::kNone) {
          continue;
        }
        TEnvelope& curve = pEnvelope->Envelope();
        TEnvelopePointList points;
        // Works from a copy, because the loop deletes and adds points in the very curve it would
        // otherwise be walking.
        curve.CopyPointsTo(points);
        for (const TEnvelopePoint& point : points) {
          const int value = PointReference(point.mValue);
          const int amount = rewrite(kind == TReference::kSendTrack, value);
          if (amount == value) {
            continue;
          }
          if (amount < 0 || amount > 255) {
            curve.DeletePointAt(point.mTime);
          } else {
            curve.AddPoint(point.mTime, float(amount) / 255.0f);
          }
        }
        // Only RemoveTrackReferences asks for this. The index steps back because the next envelope
        // moves into the freed slot and the loop's own increment would skip it.
        if (removeEmptied && !curve.HasPoints()) {
          automation.RemoveEnvelope(pEnvelope->DeviceIndex(), pEnvelope->ParameterIndex());
          --e;
        }
      }
    }
  }
}

// The result is also the index of the master track, so the first send is one above it. Without a
// song it is 0, and loops over these tracks then do nothing.
int TPatternPool::TracksBeforeMaster() const {
  const auto* pSong = dynamic_cast<const TSongAccess*>(Song());
  return pSong ? pSong->SequencerTrackCount() : 0;
}

// Drops the commands and points that name the track but leaves higher numbers as they are; closing
// the gap takes a ShiftTrackReferences call. The listener hears of it before any pattern is
// touched.
void TPatternPool::RemoveTrackReferences(int track) {
  if (mpTrackReferenceListener) {
    mpTrackReferenceListener->TrackReferencesRemoved(track);
  }
  // With 8 tracks before the master, the master is track 8 and track 10 is send 10 - 8 - 1 = 1.
  // For the master or a track before it the result is negative, which no amount from 0 to 255
  // matches, so send commands stay as they are.
  const int send = track - TracksBeforeMaster() - 1;
  RewriteTrackReferences(
      [&](bool isSend, int value) {
        const int named = isSend ? send : track;
        return value == named ? -1 : value;
      },
      true);
}

void TPatternPool::ShiftTrackReferences(const TRange<int>& tracks, int delta) {
  if (mpTrackReferenceListener) {
    mpTrackReferenceListener->TrackReferencesShifted(tracks, delta);
  }
  const int before = TracksBeforeMaster();
  // Send indices count from the track after the master; a range that
  // starts before the sends names none of them.
  TRange<int> sends{-1, -1};
  // With 8 tracks before the master, the first send is track 9. Moving tracks 9 to 11 by 1 turns
  // sends 0 to 2 into 1 to 3. A move down has to start at track 10, because send 0 has no lower
  // number: tracks 10 to 11 by -1 turn sends 1 to 2 into 0 to 1. Otherwise the range stays at -1,
  // which matches no amount.
  if ((delta > 0 && tracks.mMin >= before + 1) || (delta < 0 && tracks.mMin > before + 1)) {
    sends = {tracks.mMin - before - 1, tracks.mMax - before - 1};
  }
  RewriteTrackReferences(
      [&](bool isSend, int value) {
        const TRange<int>& range = isSend ? sends : tracks;
        return InRange(range, value) ? value + delta : value;
      },
      false);
}

void TPatternPool::SwapTrackReferences(int a, int b) {
  if (mpTrackReferenceListener) {
    mpTrackReferenceListener->TrackReferencesSwapped(a, b);
  }
  const int before = TracksBeforeMaster();
  const int sendA = a - before - 1;
  const int sendB = b - before - 1;
  RewriteTrackReferences(
      [&](bool isSend, int value) {
        const int first = isSend ? sendA : a;
        const int second = isSend ? sendB : b;
        // Each number is rewritten once, from its old value, so both directions fit in one pass:
        // swapping 3 and 5 needs no spare number in between.
        return value == first ? second : (value == second ? first : value);
      },
      false);
}

// ---- instruments

void TPatternPool::DeleteInstrumentNotes(int instrument) {
  SetUndoActionName(ExpandProductMacros(u"Delete Instrument in Pattern"));
  const int tracks = TracksBeforeMaster();
  ForEachPoolTrackBeforeMaster(*this, tracks, [&](TPatternTrack& track) {
    EditStoredLines(track, [&](int index, TPatternLine& line) {
      bool changed = false;
      const int last = track.NumberOfVisibleNoteColumns() - 1;
      // Here the last visible note column carries the instrument and effect column 0 its MIDI
      // value, so the two go together. This has to come before the loop below, which would clear
      // the note column alone and leave the value behind.
      if (last >= 0 && track.EffectColumnHoldsMidiValue(line, 0) &&
          line.NoteColumn(last).mInstrument.mValue == instrument) {
        line.ClearNoteColumn(last);
        line.ClearEffectColumn(0);
        changed = true;
      }
      for (int m = 0; m < line.NoteColumnCount(); ++m) {
        const TPatternLineNoteColumn column = line.NoteColumn(m);
        if (column.mInstrument.mValue != instrument) {
          continue;
        }
        // Values below kPatternLineNoteOff are real notes, and only those have a note-off to look
        // for. A column with a note-off or just the instrument number is simply cleared.
        if (column.mNote.mValue < kPatternLineNoteOff) {
          // The note-off that ends the note goes with it.
          for (int next = index + 1; next < TPatternLineContainer::kNumberOfLines; ++next) {
            const TPatternLine& later = track.TPatternLineContainer::Line(next);
            if (m >= later.NoteColumnCount() ||
                later.NoteColumn(m).mNote.mValue > kPatternLineNoteOff) {
              continue;
            }
            if (later.NoteColumn(m).mNote.mValue == kPatternLineNoteOff) {
              TPatternLine cleared(later);
              cleared.ClearNoteColumn(m);
              track.TPatternLineContainer::SetLine(next, cleared, false);
            }
            break;
          }
        }
        line.ClearNoteColumn(m);
        changed = true;
      }
      return changed;
    });
  });
}

void TPatternPool::ShiftInstrumentNumbers(int first, int last, int delta) {
  SetUndoActionName(ExpandProductMacros(u"Shift Instrument in Pattern"));
  const int tracks = TracksBeforeMaster();
  const TRange<int> range{first, last};
  ForEachPoolTrackBeforeMaster(*this, tracks, [&](TPatternTrack& track) {
    EditStoredLines(track, [&](int /*index*/, TPatternLine& line) {
      bool changed = false;
      for (int m = 0; m < line.NoteColumnCount(); ++m) {
        const int instrument = line.NoteColumn(m).mInstrument.mValue;
        // Both ends belong to the range, so 3 to 7 by -1 becomes 2 to 6. The caller must choose a
        // range and delta that stay within 0 to 255, as the cast to one byte wraps silently.
        if (InRange(range, instrument)) {
          line.SetInstrument(m, TPatternLineInstr(uint8_t(instrument + delta)));
          changed = true;
        }
      }
      return changed;
    });
  });
}

// ---- devices of a track's chain

template <typename TFollow, typename TRenumber>
void TPatternPool::RenumberEffects(int track, TFollow follow, bool addressable,
                                   TRenumber renumber) {
  // Automation follows the change first and ahead of the early return, because it has to keep up
  // even with places beyond 34 that no command can name. The second pass asks renumber for each
  // command's new place; an answer below 0 or above 34 clears the command.
  SetUndoActionName(ExpandProductMacros(u"Change Effect Numbers in Pattern"));
  for (int p = 0; p < PatternCount(); ++p) {
    if (TPatternTrack* pTrack = PatternTrack(p, track)) {
      follow(pTrack->Automation());
    }
  }
  if (!addressable) {
    return;
  }
  for (int p = 0; p < PatternCount(); ++p) {
    TPatternTrack* pTrack = PatternTrack(p, track);
    if (!pTrack) {
      continue;
    }
    EditStoredLines(*pTrack, [&](int /*index*/, TPatternLine& line) {
      bool changed = false;
      for (int c = 0; c < line.EffectColumnCount(); ++c) {
        const TPatternLineCharPair code = line.EffectColumn(c).mNumber.mValue;
        // Song-wide commands and the MIDI value column name no device.
        if (FirstChar(code) >= u'Z' || code == MakeCharPair('0', '0') ||
            pTrack->EffectColumnHoldsMidiValue(line, c)) {
          continue;
        }
        const int device = renumber(FirstCharValue(code));
        if (device == FirstCharValue(code)) {
          continue;
        }
        // Besides a removed device, this catches one pushed out of reach: after an insert at place
        // 5, a command for place 34 would need 35, which no character names.
        if (device < 0 || device > kLastAddressableDevice) {
          ClearEffect(line, c);
        } else {
          SetEffectNumber(line, c, MakeDeviceEffectNumber(device, SecondCharValue(code)));
        }
        changed = true;
      }
      return changed;
    });
  }
}

// The place given is the one the new device takes, so it and those behind it move up: an insert at
// 3 keeps 2 and turns 3 into 4. Beyond 34 no command can be affected.
void TPatternPool::ShiftEffectNumbersAfterDeviceInsert(int track, int device) {
  RenumberEffects(
      track, [device](TPatternTrackAutomation& automation) { automation.DeviceInserted(device); },
      device <= kLastAddressableDevice,
      [device](int value) { return value >= device ? value + 1 : value; });
}

void TPatternPool::ShiftEffectNumbersAfterDeviceRemoval(int track, int device) {
  RenumberEffects(
      track, [device](TPatternTrackAutomation& automation) { automation.DeviceRemoved(device); },
      device <= kLastAddressableDevice,
      [device](int value) { return value == device ? -1 : (value > device ? value - 1 : value); });
}

// One place within reach is enough to need the command pass: swapping 34 and 35 turns commands for
// 34 into 35, and RenumberEffects then clears them.
void TPatternPool::SwapEffectNumbersAfterDeviceSwap(int track, int deviceA, int deviceB) {
  RenumberEffects(
      track,
      [deviceA, deviceB](TPatternTrackAutomation& automation) {
        automation.DevicesSwapped(deviceA, deviceB);
      },
      deviceA <= kLastAddressableDevice || deviceB <= kLastAddressableDevice,
      [deviceA, deviceB](int value) {
        return value == deviceA ? deviceB : (value == deviceB ? deviceA : value);
      });
}

// ---- slices

bool TPatternPool::LineTriggersOnlySample(const TPatternLine& line, int instrument,
                                          int sample) const {
  const auto* pSong = dynamic_cast<const TVelmoraSong*>(Song());
  const TSongInstrument* pInstrument = pSong ? pSong->Instrument(instrument) : nullptr;
  for (int m = 0; m < line.NoteColumnCount(); ++m) {
    const TPatternLineNoteColumn& column = line.NoteColumn(m);
    if (column.IsEmpty()) {
      continue;
    }
    // One column of another instrument rules out the whole line, because its slice commands are
    // rewritten together and not per note.
    if (column.mInstrument.mValue != instrument) {
      return false;
    }
    if (pInstrument && !pInstrument->NotePlaysOnlySample(column, sample)) {
      return false;
    }
  }
  // Also reached when each note column is empty, so slice commands on a line without notes are
  // rewritten too.
  return true;
}

template <typename TRewrite>
void TPatternPool::RewriteSliceCommands(int instrument, int sample, TRewrite rewrite) {
  const int tracks = TracksBeforeMaster();
  ForEachPoolTrackBeforeMaster(*this, tracks, [&](TPatternTrack& track) {
    // An alias stores no lines; a track that never uses the command is
    // skipped without reading a line.
    if (track.IsAlias() || !track.AutomationCache().HasCommand(kSliceCommand)) {
      return;
    }
    EditStoredLines(track, [&](int /*index*/, TPatternLine& line) {
      return LineTriggersOnlySample(line, instrument, sample) &&
             RewriteLineSliceCommands(line, rewrite);
    });
  });
}

void TPatternPool::RemoveSliceMarkerReferences(int instrument, int sample, int slice) {
  SetUndoActionName(ExpandProductMacros(u"Remove Slice Marker Reference in Pattern"));
  RewriteSliceCommands(instrument, sample,
                       [slice](int value) { return value == slice ? -1 : value; });
}

void TPatternPool::ShiftSliceMarkerReferences(int instrument, int sample, const TRange<int>& slices,
                                              int delta) {
  SetUndoActionName(ExpandProductMacros(u"Shift Slice Marker References in Pattern"));
  RewriteSliceCommands(instrument, sample, [&](int value) {
    // The result is kept to one byte, so it wraps where a track reference would be deleted: 255 by
    // 1 gives 0, and 0 by -1 gives 255.
    return InRange(slices, value) ? ((value + delta) & 0xFF) : value;
  });
}

void TPatternPool::SwapSliceMarkerReferences(int instrument, int sample, int sliceA, int sliceB) {
  SetUndoActionName(ExpandProductMacros(u"Swap Slice Marker References in Pattern"));
  RewriteSliceCommands(instrument, sample, [sliceA, sliceB](int value) {
    return value == sliceA ? sliceB : (value == sliceB ? sliceA : value);
  });
}

void TPatternPool::RampSliceMarkerReferences(int instrument, const TList<TPair<int, int>>& notes) {
  SetUndoActionName(ExpandProductMacros(u"Ramp Slice Marker References in Pattern"));
  const int tracks = TracksBeforeMaster();
  ForEachPoolTrackBeforeMaster(*this, tracks, [&](TPatternTrack& track) {
    EditStoredLines(track, [&](int /*index*/, TPatternLine& line) {
      bool changed = false;
      for (int m = 0; m < line.NoteColumnCount(); ++m) {
        const TPatternLineNoteColumn column = line.NoteColumn(m);
        if (column.mInstrument.mValue != instrument) {
          continue;
        }
        // The call has to stand in front of the old flag. The other way round, the short circuit
        // would skip RemapNote for the remaining columns once one had changed.
        changed = line.RemapNote(m, notes) || changed;
      }
      return changed;
    });
  });
}

}  // namespace velmora
