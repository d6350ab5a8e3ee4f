#pragma once

#include <string>

#include "document/nodes/DocumentRoot.h"
#include "document/undo/ActionRecord.h"
#include "document/undo/UndoChain.h"
#include "support/TestText.h"

namespace velmora {

namespace VelmoraTest {

// The name of the step undo would take back, "" when there is none.
inline std::string LastStepName(const TDocumentRoot& document) {
  return document.CanUndo() ? Utf8(document.UndoChain()->UndoName()) : std::string();
}

// What the function changes forms one recorded step of the document, as a
// user's gesture on a view does; answers the last step's name afterwards.
template <typename TFunction>
std::string Gesture(TDocumentRoot& document, TFunction function) {
  {
    TUndoManeuverScope scope(&document);
    function();
  }
  return LastStepName(document);
}

// A fixture's gestures on its document, which the fixture names.
class TGestures {
 public:
  virtual ~TGestures() = default;

 protected:
  virtual TDocumentRoot& GestureDocument() = 0;

  template <typename TFunction>
  std::string Gesture(TFunction function) {
    return VelmoraTest::Gesture(GestureDocument(), function);
  }
  std::string LastStepName() { return VelmoraTest::LastStepName(GestureDocument()); }
};

}  // namespace VelmoraTest

}  // namespace velmora
