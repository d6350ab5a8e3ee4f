#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/MenuEntry.h"
#include "model/song/PatternLineFields.h"

namespace velmora {

class TInstrumentPhrase;

// The effect commands a line can hold, their menus, and the insertion of a
// chosen command at the phrase cursor with a default value and a help text.
// Holds the phrase weakly: once it is gone, inserting and help do nothing.
// GUI role.
class TPatternEditorFxMenu : public TReferenceCountable {
 public:
  struct TPatternCommand {
    int64_t mLetter = 0;
    TString mShortName;
    TString mDescription;
  };
  using TCommands = TList<TPatternCommand>;

  explicit TPatternEditorFxMenu(TInstrumentPhrase* phrase);
  ~TPatternEditorFxMenu() override;

  // The tables in row order.
  static TCommands VolumeCommands();
  static TCommands PanningCommands();
  static TCommands SampleCommands();
  static TCommands TrackCommands();
  static TCommands GlobalCommands();

  // The digit a volume or panning command starts with, and the amount a
  // sample or effect-column command ('0' and the letter) starts with.
  static int DefaultDigit(char16_t letter, bool panning);
  static int DefaultAmount(TPatternLineCharPair pair);

  TPtr<TMenuEntry> BuildVolumeMenu();
  TPtr<TMenuEntry> BuildPanningMenu();
  TPtr<TMenuEntry> BuildSampleEffectMenu();
  TPtr<TMenuEntry> BuildEffectColumnMenu();

  // The pair is the letter and a digit (volume, panning) or '0' and the
  // letter (sample effect, effect column); the default value replaces
  // the digit or the amount.
  void InsertVolumeCommand(TPatternLineCharPair pair);
  void InsertPanningCommand(TPatternLineCharPair pair);
  void InsertSampleEffect(TPatternLineCharPair pair);
  void InsertEffectCommand(TPatternLineCharPair pair);

  // The help text of the field under the phrase cursor; empty for none.
  TString CommandHelp() const;
  // Reports CommandHelp as an information message when there is one.
  void ShowCommandHelp() const;

 private:
  TPtr<TMenuEntry> BuildLevelMenu(bool panning);
  TPtr<TMenuEntry> BuildSampleMenu(bool effectColumn);
  void InsertLevelCommand(TPatternLineCharPair pair, bool panning);
  // The note column the volume, panning and sample effect insertions use.
  int TargetNoteColumn() const;

  TWeakPtr<TInstrumentPhrase> mPhrase;
};

}  // namespace velmora
