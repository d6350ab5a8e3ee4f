#pragma once

#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

class TSample;

// The file handler lies above the instrument model; it installs this link
// for its plug-in instance when it starts, and the model reaches it through
// it. Without one, loads fail and the wildcard lists are empty.
class TInstrumentFileHandler {
 public:
  // The file kinds of the wildcards.
  enum TFileKind : int {
    kInstrumentFile = 1,
    kMultiSampleFile = 2,
    kModulationSetFile = 4,
    kPhraseFile = 5,
    kSampleFile = 6
  };

  virtual ~TInstrumentFileHandler();

  // Stops a running sample load of the file thread, then loads the file
  // into the sample at once in the calling thread. False on failure.
  virtual bool LoadSampleNow(const TDirectory& folder, const TString& fileName, TSample& sample) = 0;
  // Queues the file's load into the sample on the file thread; false when
  // a running load could not be stopped or nothing loads here.
  virtual bool QueueSampleLoad(const TDirectory& /*folder*/, const TString& /*fileName*/,
                               TSample& /*sample*/) {
    return false;
  }
  virtual bool IsLoadingSample() const = 0;
  virtual void AbortSampleLoading() = 0;
  virtual bool IsPrehearingSample() const = 0;
  virtual void AbortSamplePrehearing() = 0;

  // The instrument preset's load and save, on the song's selected
  // instrument; false without a file handler that does them.
  virtual bool LoadInstrumentFile(const TDirectory& /*folder*/, const TString& /*fileName*/) { return false; }
  virtual bool SaveInstrumentFile(const TDirectory& /*folder*/, const TString& /*fileName*/) { return false; }

  // The presets of the selected instrument's selected sample FX chain and
  // modulation set; false without a file handler that does them.
  virtual bool LoadSampleDeviceChainFile(const TDirectory& /*folder*/,
                                         const TString& /*fileName*/) {
    return false;
  }
  virtual bool SaveSampleDeviceChainFile(const TDirectory& /*folder*/,
                                         const TString& /*fileName*/) {
    return false;
  }
  virtual bool LoadModulationSetFile(const TDirectory& /*folder*/, const TString& /*fileName*/) {
    return false;
  }
  virtual bool SaveModulationSetFile(const TDirectory& /*folder*/, const TString& /*fileName*/) {
    return false;
  }

  // The selected instrument's selected phrase from and to a phrase file;
  // false without a file handler that does them.
  virtual bool LoadPhraseFile(const TDirectory& /*folder*/, const TString& /*fileName*/) {
    return false;
  }
  virtual bool SavePhraseFile(const TDirectory& /*folder*/, const TString& /*fileName*/) {
    return false;
  }

  // The selected sample as an audio file and the selected instrument's
  // keyzones from and to a multi-sample file; false without a file handler
  // that does them.
  virtual bool SaveSampleFile(const TDirectory& /*folder*/, const TString& /*fileName*/) {
    return false;
  }
  virtual bool LoadMultiSampleFile(const TDirectory& /*folder*/, const TString& /*fileName*/) {
    return false;
  }
  virtual bool SaveMultiSampleFile(const TDirectory& /*folder*/, const TString& /*fileName*/) {
    return false;
  }

  // The sample paths of a multi-sample file, as read (relative ones made
  // absolute); false when it can't be read.
  virtual bool ReadMultiSampleFilePaths(const TString& /*path*/, TStringList& /*samplePaths*/) {
    return false;
  }
  // Writes the multi-sample file back with new sample paths, one per entry
  // in the order read; false when it can't be read or written.
  virtual bool RewriteMultiSampleFilePaths(const TString& /*path*/,
                                           const TStringList& /*samplePaths*/) {
    return false;
  }

  virtual TString SaveWildcardForKind(TFileKind kind) const = 0;
  virtual TStringList LoadWildcardsForKind(TFileKind kind) const = 0;
};

// The link of the calling thread's plug-in instance (null removes it).
void SetInstrumentFileHandler(TInstrumentFileHandler* handler);
TInstrumentFileHandler* InstrumentFileHandler();

// The handler's wildcards of a file kind; empty without a handler.
TString SaveWildcardForKind(TInstrumentFileHandler::TFileKind kind);
TStringList LoadWildcardsForKind(TInstrumentFileHandler::TFileKind kind);

}  // namespace velmora
