/*
 * Turns what a VST 2 library says about itself (file name, vendor text, version number) into tidy
 * names and small classifications by fixed text rules, and looks into the library file for its
 * entry points. The text functions keep no state between calls. A display name joins vendor and
 * product with ": ", so colons inside either text are stripped beforehand. The entry point check
 * goes from the ELF header to the section headers, then to the dynamic symbols and their strings,
 * and answers with what it has so far as soon as a step does not fit.
 */
#include "hosting/vst/VstPlugNames.h"

#include <elf.h>

#include <cstring>
#include <vector>

#include "foundation/files/File.h"
#include "foundation/system/Log.h"

namespace velmora {

namespace {

// Taken off the end of vendor texts, each at its last place, in order.
const char16_t* const kVendorSuffixes[] = {u", Germany",
                                           u", Montreal",
                                           u" Synthesis GmbH",
                                           u" Software GmbH",
                                           u" Soft- & Hardware GmbH",
                                           u" Virtual Instruments GmbH",
                                           u" Media Technologies",
                                           u" Software",
                                           u" - www.audioplugins.example",
                                           u" - www.freeplugs.example",
                                           u" freeware stuff",
                                           u" sound and picture development",
                                           u", Inc.",
                                           u" Inc",
                                           u", Ltd",
                                           u" Ltd",
                                           u" - Togu Audio Line"};

struct TTextPair {
  const char16_t* mFrom;
  const char16_t* mTo;
};

// Whole vendor texts that credit one person, and a web host that stands
// for its maker.
const TTextPair kVendorCredits[] = {{u"(c) 2004-2012 Jon Example", u"Jon Example"},
                                    {u"Jane Example <jane@mail.example>", u"Jane Example"}};
const TTextPair kVendorHosts[] = {{u"www.examplesynths.example", u"ExampleSynths"}};

struct TVendorPrefix {
  // Places left out in a row are null, and VendorFromPluginName skips them. Each text ends in a
  // space or an underscore, so a longer word that merely begins with the same letters does not
  // match.
  const char16_t* mPrefixes[4];
  const char16_t* mVendor;
};

const TVendorPrefix kVendorPrefixes[] = {
    {{u"mda ", u"mda_"}, u"mda"},
    {{u"PSP ", u"PSP_"}, u"PSP"},
    {{u"sc ", u"sc_"}, u"SC"},
    {{u"Fruity ", u"Fruity_"}, u"Fruity Loops"},
    {{u"Big Tick ", u"Big Tick_"}, u"Big Tick"},
    {{u"db ", u"db_"}, u"db-audioware"},
    {{u"Invada ", u"Invada_"}, u"Invada"},
    {{u"Ultrafunk ", u"Ultrafunk_"}, u"Ultrafunk"},
    {{u"BJ ", u"BJ_"}, u"BJ"},
    {{u"HNM ", u"HNM_"}, u"HNM"},
    {{u"Dexter ", u"Dexter_", u"Dexters ", u"Dexters_"}, u"Dexter"},
};

const TString kColon(u":");

TString WithoutColons(const TString& text) {
  TString result = text;
  result.Trim();
  result.RemoveAllNoCase(kColon);
  return result;
}

}  // namespace

TString DllExtension() { return TString(u".so"); }

bool IsDllFileName(const TString& name) { return name.EndsWithNoCase(DllExtension()); }

TString PluginNameFromPath(const TString& path) {
  const TStringList components = path.Split(u'/');
  // A path that splits into nothing is used as it stands. "/usr/lib/vst/Synth.so" gives "Synth".
  TString name = components.IsEmpty() ? path : components.Last();
  name.RemoveLastNoCase(DllExtension());
  return name;
}

TString CleanVendorName(const TString& text) {
  TString vendor = WithoutColons(text);
  // The table's order matters, as longer texts stand before the shorter ones they contain. "Acme
  // Software GmbH, Germany" loses ", Germany", then " Software GmbH", and ends as "Acme"; with "
  // Software" tried first, " GmbH" would stay behind.
  for (const char16_t* suffix : kVendorSuffixes) {
    vendor.RemoveLastNoCase(TString(suffix));
  }
  for (const TTextPair& host : kVendorHosts) {
    vendor.ReplaceAll(TString(host.mFrom), TString(host.mTo));
  }
  vendor.ReplaceAll(TString(u" @ "), TString(u"@"));
  for (const TTextPair& credit : kVendorCredits) {
    vendor.ReplaceAll(TString(credit.mFrom), TString(credit.mTo));
  }
  vendor.RemoveFirstNoCase(TString(u"[jBridge]"));
  return vendor;
}

TString VendorFromPluginName(const TString& name) {
  for (const TVendorPrefix& row : kVendorPrefixes) {
    for (const char16_t* prefix : row.mPrefixes) {
      if (prefix && name.StartsWithNoCase(TString(prefix))) {
        return TString(row.mVendor);
      }
    }
  }
  return TString(u"Unknown Vendor");
}

TString MakePluginDisplayName(const TString& product, const TString& vendor) {
  const TString cleaned = WithoutColons(product);
  // The empty separator comes last, so that a separator after the vendor goes away with it.
  // "Acme_Piano" by "Acme" matches at "_" and becomes "Acme: Piano"; with the empty one first it
  // would be "Acme: _Piano".
  for (const char16_t* separator : {u"'s ", u"_", u"-", u" ", u""}) {
    const TString lead = vendor + separator;
    if (cleaned.StartsWithNoCase(lead)) {
      TString rest = cleaned;
      rest.RemoveFirstNoCase(lead);
      // A product that merely repeats the vendor keeps its name: "Acme" by "Acme" gives "Acme:
      // Acme", not an empty second half.
      if (!rest.IsEmpty()) {
        return vendor + u": " + rest;
      }
    }
  }
  return vendor + u": " + cleaned;
}

int VstVersionClass(int32_t version) {
  switch (version) {
    case 0: return 0;
    case 2: return 1;
    case 2100: return 2;
    case 2200: return 3;
    case 2300: return 4;
    case 2400: return 5;
    // Versions above 2400 count as the newest class, so 2410 gives 5. Unlisted ones below it,
    // negative numbers too, give 0.
    default: return version > 2400 ? 5 : 0;
  }
}

int DetectSynthEditVersion(void* /*module*/) { return 0; }

bool IsOldNovationPlugin(const TString& path) {
  // Just the file name is searched, so a folder of such a name does not make every library in it
  // match.
  const TString name = PluginNameFromPath(path);
  if (!name.ContainsNoCase(TString(u"V-Station")) &&
      !name.ContainsNoCase(TString(u"Bass-Station"))) {
    return false;
  }
  TLog::Log("VstPlugs", "Plug is an old Novation plug (unknown version)...");
  return true;
}

// ---- the library's own entry points

TVstLibraryEntries ReadVstLibraryEntries(const TString& path) {
  // All flags start false. A caller tells "could not be read" from "defines none of them" by
  // mReadable alone.
  TVstLibraryEntries entries;
  TFile file(path);
  if (!file.Open(TFile::kRead)) {
    return entries;
  }
  const int64_t size = file.Size();
  if (size < int64_t(sizeof(Elf64_Ehdr))) {
    return entries;
  }
  // Reads a piece of the file; false when it lies outside.
  auto read = [&](uint64_t offset, void* into, uint64_t bytes) {
    // The offset is tested first, so the subtraction cannot wrap. With 100 bytes, offset 90 and 20
    // wanted, 20 is more than the 10 left and the read is refused.
    if (offset > uint64_t(size) || bytes > uint64_t(size) - offset || !file.Seek(int64_t(offset))) {
      return false;
    }
    int64_t count = int64_t(bytes);
    return file.Read(into, count) && count == int64_t(bytes);
  };
  Elf64_Ehdr header;
  // The structures are read straight into memory, so class, byte order and section entry size must
  // match them exactly. The limit on the section count bounds the allocation that follows.
  if (!read(0, &header, sizeof(header)) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_machine != EM_X86_64 || header.e_type != ET_DYN ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shnum > 0x4000) {
    return entries;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!read(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
    return entries;
  }
  for (const Elf64_Shdr& symbols : sections) {
    // A symbol table's sh_link is the index of its string section, checked here before it is used
    // as one.
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym) ||
        symbols.sh_link >= sections.size()) {
      continue;
    }
    const Elf64_Shdr& strings = sections[symbols.sh_link];
    // Sizes come from the file, so they are held against its length before memory is taken for
    // them.
    if (symbols.sh_size > uint64_t(size) || strings.sh_size > uint64_t(size)) {
      return entries;
    }
    std::vector<Elf64_Sym> table(symbols.sh_size / sizeof(Elf64_Sym));
    // One zero byte more than the section holds, so that the last name ends even when the section
    // does not close it.
    std::vector<char> names(strings.sh_size + 1, 0);
    if (!read(symbols.sh_offset, table.data(), table.size() * sizeof(Elf64_Sym)) ||
        !read(strings.sh_offset, names.data(), strings.sh_size)) {
      return entries;
    }
    // Set once both tables are in memory; a later table that fails returns what the earlier ones
    // gave.
    entries.mReadable = true;
    for (const Elf64_Sym& symbol : table) {
      // Only what the library defines itself counts, not what it imports.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) {
        continue;
      }
      const char* name = names.data() + symbol.st_name;
      entries.mVstPluginMain |= std::strcmp(name, "VSTPluginMain") == 0;
      entries.mMain |= std::strcmp(name, "main") == 0;
      entries.mBridgeBootstrap |= std::strcmp(name, "JBridgeBootstrap") == 0;
    }
  }
  return entries;
}

}  // namespace velmora
