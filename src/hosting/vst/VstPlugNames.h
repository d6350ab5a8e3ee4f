#pragma once

#include <cstdint>

#include "foundation/text/String.h"

namespace velmora {

// How a VST 2 plug-in is named and recognised: plain text rules over the
// library's file name and the vendor text the plug-in gives.

// The last component of the path without its last ".so".
TString PluginNameFromPath(const TString& path);
// Trimmed, with the makers' legal and web decorations taken off.
TString CleanVendorName(const TString& text);
// A vendor guessed from the name's prefix; "Unknown Vendor" without one.
TString VendorFromPluginName(const TString& name);
// "Vendor: Product", the product without a leading repetition of the vendor.
TString MakePluginDisplayName(const TString& product, const TString& vendor);
// 0 (before 2.0) to 5 (2.4 and later) from the plug-in's version answer.
int VstVersionClass(int32_t version);
// Linux libraries carry no resources to tell the tool that made them.
int DetectSynthEditVersion(void* module);
// Plug-ins of this name need a pause before their entry point on machines
// with several processors; without a version resource every one qualifies.
bool IsOldNovationPlugin(const TString& path);
// The file filter of the VST folder scan: a shared library (".so").
bool IsDllFileName(const TString& name);
TString DllExtension();

// What a library's own dynamic symbol table defines, read from the file
// without loading it.
struct TVstLibraryEntries {
  bool mReadable = false;  // a 64-bit x86 ELF shared object whose table was read
  bool mVstPluginMain = false;
  bool mMain = false;
  bool mBridgeBootstrap = false;
};
TVstLibraryEntries ReadVstLibraryEntries(const TString& path);

}  // namespace velmora
