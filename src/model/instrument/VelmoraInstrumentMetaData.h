#pragma once

#include "document/nodes/DocumentRoot.h"
#include "model/instrument/InstrumentGlobalProperties.h"

namespace velmora {

// A few facts of an instrument file without loading the instrument: reads
// an "Instrument.xml" for the name and the global properties only, all
// else is skipped. Loaded once, never saved or edited.
class TVelmoraInstrumentMetaData : public TDocumentRoot {
 public:
  explicit TVelmoraInstrumentMetaData(const TString& path);
  ~TVelmoraInstrumentMetaData() override;

  const TString& Path() const { return mPath; }
  TString Name() const { return mName.Value(); }
  TInstrumentGlobalProperties& GlobalProperties() const { return *mpGlobalProperties; }
  // The comment lines of the global properties.
  TStringList Comments() const;

 private:
  TObservableBaseType<TString> mName;
  TPtr<TInstrumentGlobalProperties> mpGlobalProperties;
  TString mPath;
};

}  // namespace velmora
