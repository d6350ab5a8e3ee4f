#include "model/instrument/InstrumentPhraseGenerator.h"

#include "foundation/text/ValueText.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

// Carries a program change made outside the GUI role there.
class TSetActivePhraseProgramCommand : public TCommand {
 public:
  TSetActivePhraseProgramCommand(TInstrumentPhraseGenerator* generator, int program)
      : mpGenerator(generator), mProgram(program) {}
  void Execute() override { mpGenerator->SetActivePhraseProgramNow(mProgram); }

 private:
  TPtr<TInstrumentPhraseGenerator> mpGenerator;
  int mProgram;
};

}  // namespace

TInstrumentPhraseGenerator::TInstrumentPhraseGenerator() {
  VELMORA_ADD_MEMBER(mPlaybackSync, kMemberWritten);
  VELMORA_ADD_MEMBER(mPlaybackMode, kMemberWritten | kMemberUndoable);
  VELMORA_ADD_MEMBER(mSelectedPhraseIndex, kMemberWritten);
  UpdateElementName();
  mPlaybackMode.AddObserver(this, &TInstrumentPhraseGenerator::ModeOrSelectionChanged, kDeliverDirect);
  mSelectedPhraseIndex.AddObserver(this, &TInstrumentPhraseGenerator::ModeOrSelectionChanged, kDeliverDirect);
}

TInstrumentPhraseGenerator::~TInstrumentPhraseGenerator() { DetachAll(); }

void TInstrumentPhraseGenerator::SetActivePhraseProgram(int program) {
  TThreadManager* pManager = TThreadManager::Instance();
  if (!pManager || pManager->IsCurrentThread(kThreadRoleGui)) {
    SetActivePhraseProgramNow(program);
    return;
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (TCommand* pCommand = pCommunicator ? new TSetActivePhraseProgramCommand(this, program) : nullptr) {
    pCommunicator->PostCommand(kThreadRoleGui, pCommand);
  }
}

void TInstrumentPhraseGenerator::SetActivePhraseProgramNow(int program) {
  if (program < 0 || program >= kProgramCount) {
    return;
  }
  const bool wasApplying = mApplyingProgram;
  mApplyingProgram = true;
  mActivePhraseProgram.SetValue(program);
  if (program == kNoPhraseProgram) {
    mPlaybackMode.SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  } else if (program == kKeymapProgram) {
    mPlaybackMode.SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  } else {
    mPlaybackMode.SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
    mSelectedPhraseIndex.SetValue(program - 1 < PhraseCount() ? program - 1 : -1);
  }
  mApplyingProgram = wasApplying;
}

TString TInstrumentPhraseGenerator::ProgramName(int program) const {
  if (program == kNoPhraseProgram) {
    return TString(u"No Phrase");
  }
  if (program == kKeymapProgram) {
    return TString(u"Phrase Keymap");
  }
  // The phrases' labels join with the phrases.
  return IntToString(program, TString(u"%.2d")) + u" - Empty";
}

void TInstrumentPhraseGenerator::SetProgramName(int program, const TString& /*name*/) {
  if (program == kNoPhraseProgram || program == kKeymapProgram || program - 1 >= PhraseCount()) {
    return;
  }
}

void TInstrumentPhraseGenerator::ModeOrSelectionChanged(TObservable* /*sender*/, int kind) {
  if (kind == kNotifyAfterChange && !mApplyingProgram) {
    UpdateActivePhraseProgram();
  }
}

void TInstrumentPhraseGenerator::UpdateActivePhraseProgram() {
  int program = kNoPhraseProgram;
  switch (mPlaybackMode.EnumValue()) {
    case TInstrumentTypes::TPhrasePlaybackMode::kOff:
      break;
    case TInstrumentTypes::TPhrasePlaybackMode::kSelective:
      if (PhraseCount() > 0 && SelectedPhraseIndex() >= 0) {
        program = SelectedPhraseIndex() + 1;
      }
      break;
    case TInstrumentTypes::TPhrasePlaybackMode::kKeymap:
      program = PhraseCount() > 0 ? kKeymapProgram : kNoPhraseProgram;
      break;
  }
  mActivePhraseProgram.SetValue(program);
}

}  // namespace velmora
