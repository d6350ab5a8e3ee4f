/*
 * Shows the host one song's selected instrument as programs, parameters and a state chunk. Host
 * calls go to the attached instrument and answer neutral values when there is none; changes in the
 * song and the instrument come in through observers and go out again as bangs. State travels as
 * the bytes of an instrument file. Saving tries a memory file, then a temporary file, and then
 * falls back on the kept chunk, which is renewed by each save or load that went through whole.
 */
#include "plugin_shell/plugin/PlexaPluginDocument.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>

#include "document/undo/ActionRecord.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/InstrumentGlobalProperties.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/PatternPool.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/framework/Application.h"

namespace velmora {

namespace {

// A new unique path in the temporary folder with the instrument file's
// extension.
TString TemporaryInstrumentPath() {
  // The wildcard loses its star and leaves the bare extension: "*.abc" would become ".abc".
  TString extension = FileKindSaveWildcard(kFileKindInstrument);
  extension.ReplaceFirst(TString(u"*"), TString());
  return TempFileName(TDirectory::Temp(), extension);
}

// The state chunk goes through a temporary instrument file, the one thing
// the file handler loads and saves. Both answer the failure, empty when all
// went well.
TString ReadChunkFile(const TString& path, TByteArray& chunk) {
  TFile file(path);
  if (!file.Open(TFile::kRead)) {
    return TString(u"Failed to open a temp instr. file for reading.");
  }
  const int64_t size = file.Size();
  // A host's chunk size is an int.
  if (size < 0 || size > std::numeric_limits<int>::max()) {
    // The limit is 2147483647 bytes, so the int cast below cannot overflow. A negative size ends
    // here as well.
    return TString(u"The instrument is too large for the host's state chunk.");
  }
  chunk.SetSize(int(size));
  int64_t count = size;
  // count goes in as the bytes wanted and comes back as the bytes read, so a short read is a
  // failure even when Read answers true. The chunk then keeps its new size with incomplete
  // content: callers must go by the returned text, not by the chunk.
  if (size > 0 && (!file.Read(chunk.Data(), count) || count != size)) {
    return UnexpectedEndOfFileText();
  }
  return TString();
}

// False when not every byte reached the file.
bool WriteWholeChunk(TFile& file, std::span<const char> chunk) {
  const auto size = int64_t(chunk.size());
  int64_t count = size;
  bool written = file.Write(chunk.data(), count) && count == size;
  // A full disk may show only when the stream's buffer goes out.
  try {
    // Flush tells of a failure by throwing. Caught here, it becomes the same false as a short
    // write, and callers have one answer to test.
    file.Flush();
  } catch (const TReadableException&) {
    written = false;
  }
  return written;
}

TString WriteChunkFile(const TString& path, std::span<const char> chunk) {
  TFile file(path);
  if (!file.Open(TFile::kWrite)) {
    return TString(u"Failed to open the temp instr. file.");
  }
  if (!WriteWholeChunk(file, chunk)) {
    return FileIoErrorText();
  }
  file.Close();
  return TString();
}

// Meant for comparing chunks within one run. The standard does not promise equal std::hash results
// from one run to the next, so the value must not be stored with a project.
uint64_t ChunkHash(std::span<const char> chunk) {
  static_assert(sizeof(size_t) == sizeof(uint64_t));
  return std::hash<std::string_view>()(std::string_view(chunk.data(), chunk.size()));
}

// A save or write that failed early may have made no file at all, hence the test before deleting.
void DeleteIfThere(const TString& path) {
  TFile file(path);
  if (file.Exists()) {
    file.Delete();
  }
}

}  // namespace

// The song gets its one instrument, its one pattern and its tracks before the application or an
// observer can see it, so nobody meets it half made.
TPlexaPluginDocument::TPlexaPluginDocument() {
  mpSong = new TPlexaSong(0);
  mpSong->SetNumberOfTracks(1, mpSong->MasterAndSendTrackCount());
  mpSong->SetNumberOfInstruments(1);
  mpSong->PatternPool()->SetNumberOfPatterns(1);
  if (TApplication* pApplication = TApplication::Instance()) {
    pApplication->SetSong(mpSong.Get());
  }
  // Every undo step of the song is one edit gesture for the host.
  mpSong->ManeuverBegunObservable().AddObserver(this, &TPlexaPluginDocument::OnManeuverBegun);
  mpSong->ManeuverEndedObservable().AddObserver(this, &TPlexaPluginDocument::OnManeuverEnded);
  mpSong->SelectedInstrumentBang().AddObserver(this, &TPlexaPluginDocument::OnSongInstrumentsChanged);
  // The observer above hears later changes only, so the instrument that is selected already is
  // attached by hand.
  AttachToInstrument();
}

TPlexaPluginDocument::~TPlexaPluginDocument() {
  // The observers go first, so that nothing the song tells while it is let go reaches an object
  // that is being destroyed.
  DetachAll();
  TApplication* pApplication = TApplication::Instance();
  // Cleared only while the application still holds this song; a document set since then stays.
  if (pApplication && pApplication->Document() == mpSong.Get()) {
    pApplication->SetDocument(nullptr);
  }
  mpAttachedInstrument = nullptr;
  mpSong = nullptr;
}

int32_t TPlexaPluginDocument::UniqueId() {
  // One character per byte, the first in the top byte, which gives 0x564D5058.
  return int32_t(uint32_t('V') << 24 | uint32_t('M') << 16 | uint32_t('P') << 8 | uint32_t('X'));
}

// ---- the attached instrument

void TPlexaPluginDocument::AttachToInstrument() {
  // The cast gives null both for no selection and for an instrument of another type. Either way
  // the document ends up with nothing attached, and the host calls below answer their neutral
  // values.
  auto* pSelected = dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
  // Attaching the same instrument again would add every observer a second time.
  if (pSelected == mpAttachedInstrument.Get()) {
    return;
  }
  // The old instrument is let go of while the pointer still holds it; after the assignment it
  // might be gone.
  if (mpAttachedInstrument) {
    ObserveInstrument(*mpAttachedInstrument, false);
  }
  mpAttachedInstrument = pSelected;
  if (pSelected) {
    ObserveInstrument(*pSelected, true);
  }
}

// The two branches must mirror each other: two observers for each of the 8 macros and two for the
// phrases, 18 in all. One added here but not removed below would let an instrument that is no
// longer attached keep signalling the host.
void TPlexaPluginDocument::ObserveInstrument(TVelmoraInstrument& instrument, bool observe) {
  TInstrumentGlobalProperties& properties = instrument.GlobalProperties();
  TInstrumentPhraseGenerator& phrases = instrument.PhraseGenerator();
  if (observe) {
    for (int i = 0; i < kNumParameters; ++i) {
      properties.Macro(i)->DisplayNameObservable().AddObserver(this, &TPlexaPluginDocument::OnMacroChanged);
      properties.Macro(i)->MappingsChangedObservable().AddObserver(this, &TPlexaPluginDocument::OnMacroChanged);
    }
    phrases.ActivePhraseProgramObservable().AddObserver(this, &TPlexaPluginDocument::OnActiveProgramChanged);
    phrases.PhrasesChangedBang().AddObserver(this, &TPlexaPluginDocument::OnPhraseNamesChanged);
    return;
  }
  for (int i = 0; i < kNumParameters; ++i) {
    properties.Macro(i)->DisplayNameObservable().RemoveObserver(this, &TPlexaPluginDocument::OnMacroChanged);
    properties.Macro(i)->MappingsChangedObservable().RemoveObserver(this, &TPlexaPluginDocument::OnMacroChanged);
  }
  phrases.ActivePhraseProgramObservable().RemoveObserver(this, &TPlexaPluginDocument::OnActiveProgramChanged);
  phrases.PhrasesChangedBang().RemoveObserver(this, &TPlexaPluginDocument::OnPhraseNamesChanged);
}

// Notifications carry a kind, and this handler and the next act on the same one, so that each
// begin of a gesture is matched by one end.
void TPlexaPluginDocument::OnManeuverBegun(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    BeginParameterEdits();
  }
}

void TPlexaPluginDocument::OnManeuverEnded(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    EndParameterEdits();
  }
}

void TPlexaPluginDocument::OnSongInstrumentsChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    // Attached before the bang, so that a listener that reads programs or parameters in answer to
    // it gets the new instrument's.
    AttachToInstrument();
    mInstrumentBang.NotifyAfterChange();
  }
}

// Serves both the names and the mappings of the macros, as ParameterName depends on both. The bang
// does not say which macro changed, so listeners have to read them all again.
void TPlexaPluginDocument::OnMacroChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mParameterInfoBang.NotifyAfterChange();
  }
}

void TPlexaPluginDocument::OnActiveProgramChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mCurrentProgramBang.NotifyAfterChange();
  }
}

void TPlexaPluginDocument::OnPhraseNamesChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    mProgramNamesBang.NotifyAfterChange();
  }
}

// ---- programs

int32_t TPlexaPluginDocument::CurrentProgram() {
  // Program 0 is the answer while nothing is attached. Here and in the next three methods the
  // index goes to the phrase generator, or comes from it, without a range check.
  return mpAttachedInstrument ? mpAttachedInstrument->PhraseGenerator().ActivePhraseProgram() : 0;
}

void TPlexaPluginDocument::SetProgram(int32_t index) {
  if (mpAttachedInstrument) {
    mpAttachedInstrument->PhraseGenerator().SetActivePhraseProgram(index);
  }
}

TString TPlexaPluginDocument::ProgramName(int32_t index) {
  if (mpAttachedInstrument) {
    return mpAttachedInstrument->PhraseGenerator().ProgramName(index);
  }
  return TString();
}

void TPlexaPluginDocument::SetProgramName(int32_t index, const TString& name) {
  if (mpAttachedInstrument) {
    mpAttachedInstrument->PhraseGenerator().SetProgramName(index, name);
  }
}

// ---- parameters

TInstrumentMacroParameter* TPlexaPluginDocument::Macro(int32_t index) const {
  // The one way to a macro for the parameter methods below. It is null without an instrument, so
  // each caller tests the result; the index is passed on unchecked.
  return mpAttachedInstrument ? mpAttachedInstrument->GlobalProperties().Macro(index) : nullptr;
}

float TPlexaPluginDocument::GetParameter(int32_t index) {
  const TInstrumentMacroParameter* pMacro = Macro(index);
  return pMacro ? pMacro->NormalizedValue() : 0.0f;
}

void TPlexaPluginDocument::SetParameter(int32_t index, float value) {
  if (TInstrumentMacroParameter* pMacro = Macro(index)) {
    // The host's value is automation: it lands in the GUI role, but joins
    // no undo step the user has open.
    TSuspendUndoScope suspend(mpSong.Get());
    pMacro->SetNormalizedValue(value);
  }
}

// mpSong is set in the constructor and cleared only in the destructor, so it needs no test here.
TObservable* TPlexaPluginDocument::StateEditedObservable() { return &mpSong->EditedBang(); }

TObservable* TPlexaPluginDocument::ParameterObservable(int32_t index) {
  TInstrumentMacroParameter* pMacro = Macro(index);
  // The observable belongs to a macro of the instrument attached now. Once mInstrumentBang has
  // told of another one, callers must ask again.
  return pMacro ? &pMacro->GuiValueObservable() : nullptr;
}

TString TPlexaPluginDocument::ParameterDisplay(int32_t index, float value) {
  const TInstrumentMacroParameter* pMacro = Macro(index);
  // Formats the value handed in, not the macro's current one, so a host can ask for the text of a
  // value it has not set. The normalized value is first taken back to the macro's own range.
  return pMacro ? pMacro->FormatValue(pMacro->FromNormalizedValue(value)) : TString();
}

bool TPlexaPluginDocument::ParameterFromText(int32_t index, const TString& text, float& value) {
  const TInstrumentMacroParameter* pMacro = Macro(index);
  float macroValue = 0.0f;
  if (!pMacro || !pMacro->ParseValue(text, macroValue)) {
    // value is left as it was when there is no macro or the text cannot be parsed.
    return false;
  }
  value = pMacro->ToNormalizedValue(macroValue);
  return true;
}

TPair<TString, TString> TPlexaPluginDocument::ParameterName(int32_t index) {
  TPair<TString, TString> name;
  const TInstrumentMacroParameter* pMacro = Macro(index);
  if (!pMacro) {
    return name;
  }
  // A macro without mappings gets a placeholder counted from 1: index 2 shows as "Macro 3 (N/A)".
  // The second part of the pair is the unit and stays empty without a converter.
  name.mFirst = pMacro->HasMappings() ? pMacro->ShownName()
                                      : TString(u"Macro ") + IntToString(index + 1) + u" (N/A)";
  if (const TPtr<TValueConverter<float>> pConverter = pMacro->EffectiveValueConverter()) {
    name.mSecond = pConverter->Unit();
  }
  return name;
}

// ---- the state chunk: the instrument file's bytes

void TPlexaPluginDocument::GetProgramChunk(TByteArray& chunk) {
  chunk.Empty();
  TFileHandler* pHandler = TFileHandler::Instance();
  if (!pHandler) {
    return;
  }
  // Made in memory first: a full disk or a small temporary folder must not
  // cost the host its state. The temporary file is the way when memory
  // files fail.
  TString failure;
  {
    // An empty path counts as a memory file that could not be made. The braces end the memory file
    // before the second attempt begins.
    TMemoryFile file;
    if (!file.Path().IsEmpty() && pHandler->SaveInstrumentToMemoryFile(file.Path())) {
      failure = ReadChunkFile(file.Path(), chunk);
    } else {
      failure = TString(u"The instrument could not be saved in memory.");
    }
  }
  if (!failure.IsEmpty()) {
    const TString path = TemporaryInstrumentPath();
    // If this save fails too, failure still holds the text of the first attempt, and that is what
    // gets reported. If it succeeds, the result of reading the file replaces the text.
    if (pHandler->SaveInstrument(ExtractDirectory(path), ExtractFileName(path))) {
      failure = ReadChunkFile(path, chunk);
    }
    // Deleted after a failed save as well, which may have left part of a file.
    DeleteIfThere(path);
  }
  // A file of no bytes reads without a failure text, so emptiness is tested separately and takes
  // the same way as an error.
  if (failure.IsEmpty() && !chunk.IsEmpty()) {
    KeepChunk(chunk);
    return;
  }
  // An empty chunk is stored as "no state", which would erase the
  // instrument when the project reopens.
  GetKeptChunk(chunk);
  const TString told =
      chunk.IsEmpty() ? TString(u"Instr chunk saving FAILED: ") + failure
                      : TString(u"Instr chunk saving FAILED: ") + failure +
                            u"\nThe host keeps the instrument as it was last saved or restored.";
  TLog::Log("Plexa", "%s", told.CString());
  ShowMessage(told, kErrorMessage);
}

// mKeptChunkFileSize tells where the kept chunk is: above 0 it is that many bytes at the start of
// the open file, at 0 it is whatever mKeptChunk holds. An empty chunk does not get here, as both
// callers turn it away first.
void TPlexaPluginDocument::KeepChunk(std::span<const char> chunk) {
  // Hosts ask for the chunk often (autosave, undo snapshots): the one kept
  // already is not written again.
  const uint64_t hash = ChunkHash(chunk);
  // Size and hash must both match, which spares reading the kept bytes back to compare them.
  const int64_t keptSize = mKeptChunkFileSize > 0 ? mKeptChunkFileSize : int64_t(mKeptChunk.Size());
  if (keptSize == int64_t(chunk.size()) && hash == mKeptChunkHash) {
    return;
  }
  mKeptChunkHash = hash;
  // The file is opened once and then used again for later chunks. After a failed open the next new
  // chunk tries again, whereas a failed unlink sets the flag and ends the attempts for good.
  if (!mKeptChunkFile.IsOpen() && !mKeptChunkInMemory) {
    mKeptChunkFile.SetPath(TemporaryInstrumentPath());
    if (mKeptChunkFile.Open(TFile::kReadWriteNew) && !mKeptChunkFile.Delete()) {
      // A file that stays in the temporary folder must not hold the
      // instrument: the chunk stays in memory from now on.
      TLog::Log("Plexa", "Could not unlink the kept chunk's temp file: %s",
                mKeptChunkFile.Path().CString());
      mKeptChunkFile.Close();
      mKeptChunkInMemory = true;
    }
  }
  // Set to 0 before the write, since that overwrites the old chunk: should it fail halfway, the
  // mixed bytes in the file no longer count as a chunk.
  mKeptChunkFileSize = 0;
  // Written from the start without cutting the file. After 800 bytes, a chunk of 500 leaves 300
  // old ones behind it, and the stored size of 500 keeps them out of the next read.
  if (mKeptChunkFile.IsOpen() && mKeptChunkFile.Seek(0) &&
      WriteWholeChunk(mKeptChunkFile, chunk)) {
    mKeptChunkFileSize = int64_t(chunk.size());
    mKeptChunk.Empty();
    return;
  }
  mKeptChunk.SetSize(int(chunk.size()));
  std::copy(chunk.begin(), chunk.end(), mKeptChunk.begin());
}

void TPlexaPluginDocument::GetKeptChunk(TByteArray& chunk) {
  // The right answer while the chunk is kept in memory. While the file holds it, mKeptChunk is
  // empty, so a failed seek or read answers an empty chunk.
  chunk = mKeptChunk;
  if (mKeptChunkFileSize <= 0 || !mKeptChunkFile.Seek(0)) {
    return;
  }
  // Read into an array of its own, so that a short read never hands out part of a chunk.
  TByteArray read;
  read.SetSize(int(mKeptChunkFileSize));
  int64_t count = mKeptChunkFileSize;
  if (mKeptChunkFile.Read(read.Data(), count) && count == mKeptChunkFileSize) {
    chunk = std::move(read);
  }
}

void TPlexaPluginDocument::SetProgramChunk(std::span<const char> chunk) {
  // No bytes means nothing to restore: the instrument and the kept chunk stay as they are.
  if (chunk.empty()) {
    return;
  }
  const TString path = TemporaryInstrumentPath();
  TString failure = WriteChunkFile(path, chunk);
  if (failure.IsEmpty()) {
    TFileHandler* pHandler = TFileHandler::Instance();
    const TLoadOptions options{.mRestoresHostState = true};
    // Load can fail by answering false or by throwing. Both become a failure text, so control
    // reaches the clean-up at the end either way.
    try {
      if (!pHandler || !pHandler->Load(ExtractDirectory(path), ExtractFileName(path),
                                       kFileKindInstrument, options)) {
        failure = TString(u"The instrument could not be loaded.");
      }
    } catch (const TReadableException& exception) {
      failure = exception.Message();
    }
  }
  // Only a chunk that loaded is kept, so one that cannot be read does not push out the last whole
  // one. Unlike a failed save, this failure goes to the log alone.
  if (failure.IsEmpty()) {
    KeepChunk(chunk);
  } else {
    TLog::Log("Plexa", "Instr chunk reading FAILED: %s", failure.CString());
  }
  DeleteIfThere(path);
}

}  // namespace velmora
