/*
 * Puts one envelope under a document root as a written, undoable child, so that edits to it become
 * undo steps.
 */
#pragma once

#include "document/nodes/DocumentRoot.h"
#include "model/devices/Envelope.h"

namespace velmora {

// A document holding one envelope.
class TEnvelopeDocument : public TDocumentRoot {
 public:
  TEnvelopeDocument() : mpEnvelope(new TEnvelope()) {
    AddChildNode(mpEnvelope.Get(), u"Envelope", kMemberWritten | kMemberUndoable);
    UpdateElementName();
  }

  TPtr<TEnvelope> mpEnvelope;
};

}  // namespace velmora
