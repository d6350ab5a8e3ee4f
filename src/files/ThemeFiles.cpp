// Theme files (".xvmc"): the skin's colours as a plain XML document.

#include "files/ThemeFiles.h"

#include "document/xml/XmlDocument.h"
#include "files/FileHandler.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/system/Seam.h"
#include "foundation/text/Exceptions.h"

namespace velmora {

namespace {

TSeam<TThemeColors*> gThemeColors("theme colours");

}  // namespace

TThemeColors::~TThemeColors() = default;

void SetThemeColors(TThemeColors* colors) { gThemeColors.Set(colors); }

TThemeColors* ThemeColors() { return gThemeColors.Get(); }

bool TFileHandler::LoadThemeFile(const TDirectory& folder, const TString& fileName) {
  const TString path = folder.Path() + fileName;
  TThemeColors* colors = ThemeColors();
  TString rootName;
  TString error;
  int version = 0;
  // Documents of every other kind are refused before the colours are
  // touched.
  if (!colors || !ReadXmlFileRootInfo(path, rootName, version, error) ||
      rootName != colors->ColorsDocument().RootElementName()) {
    ShowMessage(ExpandProductMacros(TString(u"The given file is not a valid $MProductString color theme file")),
                kErrorMessage);
    return false;
  }
  bool loaded = true;
  try {
    colors->ColorsDocument().LoadFromFile(path);
  } catch (const TReadableException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    loaded = false;
  }
  // Whatever the document took over is shown, also after a failure.
  colors->ColorsChanged();
  if (loaded) {
    ShowMessage(TString(u"Successfully imported."), kInfoMessage);
  }
  return loaded;
}

}  // namespace velmora
