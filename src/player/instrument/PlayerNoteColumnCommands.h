/*
 * Puts a voice column's work off to a later frame by packing one call into one command object.
 * Each command keeps a raw pointer to its target and a copy of the arguments, and Execute makes
 * the call from those alone. Line effects share one template that is told the method to call; note
 * starts, previews, stops, offs and cuts have classes of their own. The match class picks the two
 * kinds of start out of other commands by their type. No command holds a reference on its target,
 * so a column must outlive its pending commands or have them removed first.
 */
#pragma once

#include <cstdint>
#include <tuple>

#include "foundation/threads/CommandScheduler.h"
#include "player/instrument/PlayerNoteColumn.h"

namespace velmora {

// The delayed commands of a voice column. Each calls its column again with
// delay -1 when its frame comes.
struct TPlayerNoteColumnCommands {
  // An effect of the line interface, with its arguments stored (a value
  // character included, so later edits of the line do not reach it). The
  // note-column player delays its mirrored effects with the same commands.
  template <auto Operation, typename... TArgs>
  class TProcessCommand : public TCommand {
   public:
    // The arguments come by value and are copied into the tuple, so nothing in the command points
    // back at the caller's variables.
    TProcessCommand(TPlayerPatternLineFxProcessor* target, TArgs... args)
        : mpTarget(target), mArgs(args...) {}
    void Execute() override {
      // Unpacks the tuple and adds -1 as the last argument: a TProcessSetColumnVolumeCommand built
      // with 0.5 calls SetColumnVolume(0.5, -1). An effect can use this template only if its delay
      // is its last parameter. Operation is a template argument, so commands for different methods
      // are different types.
      std::apply([this](auto... args) { (mpTarget->*Operation)(args..., -1); }, mArgs);
    }

   private:
    TPlayerPatternLineFxProcessor* mpTarget;
    std::tuple<TArgs...> mArgs;
  };

  using TFx = TPlayerPatternLineFxProcessor;
  using TProcessMemorizeRetriggerOffsetCommand = TProcessCommand<&TFx::MemorizeRetriggerOffset>;
  using TProcessModulationResetCommand = TProcessCommand<&TFx::ModulationReset>;
  using TProcessSetColumnVolumeCommand = TProcessCommand<&TFx::SetColumnVolume, float>;
  using TProcessSetColumnPanningCommand = TProcessCommand<&TFx::SetColumnPanning, float>;
  using TProcessColumnVolumeRestartCommand = TProcessCommand<&TFx::ColumnVolumeRestart>;
  using TProcessColumnVolumeSlideCommand =
      TProcessCommand<&TFx::ColumnVolumeSlide, int32_t, int32_t, bool, bool>;
  using TProcessColumnPanningSlideCommand =
      TProcessCommand<&TFx::ColumnPanningSlide, int32_t, int32_t, bool, bool>;
  using TProcessColumnPitchSlideCommand =
      TProcessCommand<&TFx::ColumnPitchSlide, int32_t, int32_t, bool, bool>;
  using TProcessColumnPitchGlideCommand = TProcessCommand<&TFx::ColumnPitchGlide, int32_t, int32_t>;
  using TProcessArpeggioCommand = TProcessCommand<&TFx::Arpeggio, int32_t, int32_t>;
  using TProcessPitchSlideCommand = TProcessCommand<&TFx::PitchSlide, int32_t, int32_t, bool, bool>;
  using TProcessPitchGlideCommand = TProcessCommand<&TFx::PitchGlide, int32_t, int32_t>;
  using TProcessVolumeSlicerCommand = TProcessCommand<&TFx::VolumeSlicer, int32_t, int32_t, float>;
  using TProcessVolumeSlideCommand =
      TProcessCommand<&TFx::VolumeSlide, int32_t, int32_t, bool, bool>;
  using TProcessVibratoCommand = TProcessCommand<&TFx::Vibrato, int32_t, int32_t>;
  using TProcessTremoloCommand = TProcessCommand<&TFx::Tremolo, int32_t, int32_t>;
  using TProcessAutoPanCommand = TProcessCommand<&TFx::AutoPan, int32_t, int32_t>;
  using TProcessSetEnvelopePosCommand = TProcessCommand<&TFx::SetEnvelopePos, int32_t>;
  using TProcessSetPlayingDirectionAndOffsetCommand =
      TProcessCommand<&TFx::SetPlayingDirectionAndOffset, int32_t, int32_t>;

  // Has a type of its own so that TNoteOnCommandMatch can recognise it. The start record is held
  // by value, and Start() lets a holder of the pending command read which note it will play.
  class TTriggerSampleNoteOnCommand : public TCommand {
   public:
    TTriggerSampleNoteOnCommand(TPlayerNoteColumn* column,
                                const TPlayerNoteColumn::TNoteStart& start)
        : mpColumn(column), mStart(start) {}
    void Execute() override { mpColumn->StartNote(mStart, true); }
    const TPlayerNoteColumn::TNoteStart& Start() const { return mStart; }

   private:
    TPlayerNoteColumn* mpColumn;
    TPlayerNoteColumn::TNoteStart mStart;
  };

  // The preview's counterpart of the note-on command; it also counts as a pending start for
  // TNoteOnCommandMatch.
  class TTriggerSamplePreviewEvent : public TCommand {
   public:
    TTriggerSamplePreviewEvent(TPlayerNoteColumn* column,
                               const TPlayerNoteColumn::TPreviewStart& start)
        : mpColumn(column), mStart(start) {}
    void Execute() override { mpColumn->StartPreview(mStart, true); }

   private:
    TPlayerNoteColumn* mpColumn;
    TPlayerNoteColumn::TPreviewStart mStart;
  };

  class TTriggerNoteStopCommand : public TCommand {
   public:
    explicit TTriggerNoteStopCommand(TPlayerNoteColumn* column) : mpColumn(column) {}
    void Execute() override { mpColumn->NoteStop(-1, true); }

   private:
    TPlayerNoteColumn* mpColumn;
  };

  class TTriggerNoteOffCommand : public TCommand {
   public:
    explicit TTriggerNoteOffCommand(TPlayerNoteColumn* column) : mpColumn(column) {}
    void Execute() override { mpColumn->NoteOffNow(-1, true); }

   private:
    TPlayerNoteColumn* mpColumn;
  };

  // The fade kind is fixed when the cut is scheduled and handed on unchanged when it runs.
  class TTriggerNoteCutCommand : public TCommand {
   public:
    TTriggerNoteCutCommand(TPlayerNoteColumn* column, int32_t fadeKind)
        : mpColumn(column), mFadeKind(fadeKind) {}
    void Execute() override { mpColumn->CutNotes(-1, true, mFadeKind); }

   private:
    TPlayerNoteColumn* mpColumn;
    int32_t mFadeKind;
  };

  // Every pending note-on and preview of a column.
  class TNoteOnCommandMatch : public TCommandMatch {
   public:
    // dynamic_cast yields null for another type and for a null command, so both give false. Stops,
    // offs, cuts and effects do not match. A new kind of delayed start has to be added here, or a
    // search with this match passes over it.
    bool Matches(TCommand* command) override {
      return dynamic_cast<TTriggerSampleNoteOnCommand*>(command) != nullptr ||
             dynamic_cast<TTriggerSamplePreviewEvent*>(command) != nullptr;
    }
  };
};

}  // namespace velmora
