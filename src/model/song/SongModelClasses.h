#pragma once

#include "document/xml/NodeRegistry.h"
#include "foundation/memory/List.h"

namespace velmora {

// The song model's start hook, once per process before any document is
// made or read: registers, in one fixed order, every node class that a
// song, an instrument or a clipboard document re-creates by class name,
// then the application clipboard slots of those documents, then starts the
// pattern line module. A class of the table whose creator is not known
// (not built yet, or above the song model and not given) is left out.
void RegisterSongModelClasses();
// The end hook, at the final shutdown.
void ReleaseSongModelGlobals();

// The instrument model ranks above the song model: it gives the creators of
// its rows (by registry class name) before the start hook runs. False for a
// name the table does not hold.
bool SetSongModelClassCreator(const TString& className, TDocumentNodeCreator creator);

// The class names the start hook registers, in its order.
TList<TString> SongModelClassNames();

}  // namespace velmora
