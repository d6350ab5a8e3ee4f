#include "plugin_shell/framework/Application.h"

namespace velmora {

TApplication::TApplication() : TGuiObject() {}

TApplication::~TApplication() { mpDocument = nullptr; }

void TApplication::SetDocument(TDocumentRoot* document) {
  if (document == mpDocument.Get()) {
    return;
  }
  mDocumentBang.NotifyBeforeChange();
  mpDocument = document;
  mDocumentBang.NotifyAfterChange();
}

}  // namespace velmora
