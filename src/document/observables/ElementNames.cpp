/*
 * Derives document and script names from C++ type and member names by text rules. The Compute
 * functions hold the rules, and the public functions run them through CachedName, which looks up a
 * result, computes it on a miss and stores it. Run-time types take a separate path: their names
 * are demangled, stripped of keywords and namespace, and kept in a map with its own lock. Without
 * caches the same names are computed on each call.
 */
#include "document/observables/ElementNames.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include "foundation/text/ValueText.h"
#include "foundation/threads/Lock.h"

namespace velmora {

namespace {

// Name caches. Names are computed while nodes are constructed, which may
// happen in the GUI and in file threads at once, so every cache is guarded.
struct TNameCache {
  TCriticalSection mLock;
  std::map<TString, TString> mEntries;
};

TCriticalSection gTypeNameLock;
// Keyed by the address of the type's name, not its text. One type seen under two addresses merely
// gets two entries with equal values.
std::map<const char*, TString>* gpTypeNames = nullptr;

enum TNameCacheKind {
  kXmlElementNames,
  kRegistryNames,
  kListItemNames,
  kMemberElementNames,
  kScriptNames,
  // Must stay last: its value is the size of the cache array.
  kNumberOfNameCaches
};

TNameCache* gpNameCaches[kNumberOfNameCaches] = {};

template <typename TCompute>
TString CachedName(TNameCacheKind kind, const TString& key, TCompute compute) {
  TNameCache* pCache = gpNameCaches[kind];
  if (!pCache) {
    return compute(key);
  }
  {
    TScopedLock guard(pCache->mLock);
    auto found = pCache->mEntries.find(key);
    if (found != pCache->mEntries.end()) {
      return found->second;
    }
  }
  // Computed with no lock held. The member rule calls ListItemElementName, which locks another
  // cache, so no thread holds two cache locks at once.
  TString value = compute(key);
  TScopedLock guard(pCache->mLock);
  // Another thread may have won the race: an entry is never changed.
  return pCache->mEntries.emplace(key, value).first->second;
}

bool IsAllLowerCase(const TString& text) {
  TString lower(text);
  lower.ToLower();
  return lower == text;
}

// True when the name ends with the suffix (compared without case) and is
// strictly longer than it.
bool HasSuffix(const TString& name, const char16_t* suffix) {
  const TString suffixText(suffix);
  // The strict length test keeps a name from being stripped to nothing: "List" becomes "ListItem",
  // not an empty name.
  return name.Length() > suffixText.Length() && name.EndsWithNoCase(suffixText);
}

TString WithoutSuffix(const TString& name, const char16_t* suffix) {
  return name.SubString(0, name.Length() - WideLength(suffix));
}

// The steps both class-name rules start with: the leading "T" goes and
// nested classes are joined by ".".
TString WithoutClassPrefixes(const TString& className) {
  TString name(className);
  if (name.StartsWithChar(u'T')) {
    name.RemoveCharAt(0);
  }
  name.ReplaceAll(u"::T", u".");
  return name;
}

TString ComputeXmlElementName(const TString& className) {
  TString name = WithoutClassPrefixes(className);
  name.ReplaceAll(u"<T", u"_of_");
  name.ReplaceAll(u">", u"_");
  return name;
}

TString ComputeRegistryName(const TString& className) {
  TString name = WithoutClassPrefixes(className);
  name.ReplaceAll(u"<T", u"<");
  return name;
}

TString ComputeListItemName(const TString& name) {
  TString result;
  // The first matching suffix wins, so special plurals must come before the plain "s": "Entries"
  // gives "Entry" through "ies", where "s" alone would leave "Entrie". In the same way
  // "noteIndices" gives "noteIndex".
  if (HasSuffix(name, u"Indices")) {
    result = WithoutSuffix(name, u"Indices") + (IsAllLowerCase(name) ? u"index" : u"Index");
  } else if (HasSuffix(name, u"Sequence")) {
    result = WithoutSuffix(name, u"Sequence");
  } else if (HasSuffix(name, u"List")) {
    result = WithoutSuffix(name, u"List");
  } else if (HasSuffix(name, u"Map")) {
    result = WithoutSuffix(name, u"Map");
  } else if (HasSuffix(name, u"Palette")) {
    result = WithoutSuffix(name, u"Palette");
  } else if (HasSuffix(name, u"ies")) {
    result = WithoutSuffix(name, u"ies") + u"y";
  } else if (HasSuffix(name, u"s")) {
    result = WithoutSuffix(name, u"s");
  } else {
    result = name + (IsAllLowerCase(name) ? u"_item" : u"Item");
  }
  // Lower-case names can keep their separator after the suffix is cut: "note_list" becomes "note_"
  // and then "note".
  if (result.EndsWithChar(u'_')) {
    result.RemoveCharAt(result.Length() - 1);
  }
  return result;
}

TString ComputeMemberElementName(const TString& memberName) {
  TString name(memberName);
  // An array item is named after the singular of its array, with the index attached. "mpValues[3]"
  // splits into "mpValues" and "3", the list item rule gives "mpValue", and the joined "mpValue3"
  // loses its prefix below to become "Value3".
  const int open = name.FindChar(u'[');
  if (open != -1) {
    const int close = name.FindChar(u']');
    const TString index = name.SubString(open + 1, close < open ? -1 : close);
    name = ListItemElementName(name.SubString(0, open)) + index;
  }
  // Tested before the single "m", which would leave the "p" in the name.
  if (name.StartsWith(u"mp")) {
    name.RemoveRange(0, 2);
  } else {
    name.RemoveFirstNoCase(u"m");
  }
  return name;
}

// Case classes of the "C" locale: only A to Z and a to z have a case.
char16_t CLocaleToUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }
char16_t CLocaleToLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

TString ComputeScriptName(const TString& memberName) {
  TString name(memberName);
  name.RemoveFirstNoCase(u"m");
  TString result;
  const int length = name.Length();
  // Room for the worst case, in which nearly every character gets an underscore in front.
  result.ResetWithCapacity(2 * length + 1);
  for (int i = 0; i < length; ++i) {
    const char16_t c = name.CharAt(i);
    // True for whatever has no upper-case form of its own, so digits are split off like capitals:
    // "mSlot12" becomes "slot_1_2".
    if (CLocaleToUpper(c) == c) {
      if (i > 0) {
        result.AppendChar(u'_');
      }
      result.AppendChar(CLocaleToLower(c));
    } else {
      result.AppendChar(c);
    }
  }
  return result;
}

}  // namespace

TString ElementNameFromTypeName(const char* typeName) {
  TString name;
  name.FromMultiByte(typeName);
  name.RemoveAllNoCase(u"class ");
  name.RemoveAllNoCase(u"struct ");
  name.RemoveAllNoCase(u"enum ");
  // Class names in documents never carry the project's namespace.
  name.RemoveAllNoCase(u"velmora::");
  return name;
}

TString ElementNameFromTypeName(const std::type_info& type) {
  const char* const key = type.name();
  {
    TScopedLock guard(gTypeNameLock);
    if (gpTypeNames) {
      auto found = gpTypeNames->find(key);
      if (found != gpTypeNames->end()) {
        return found->second;
      }
    }
  }
  // The lock is released while demangling, so several threads may work on the same type at once;
  // emplace below then keeps the first entry.
  int status = 0;
  char* demangled = abi::__cxa_demangle(key, nullptr, nullptr, &status);
  // A name that cannot be demangled is used in its raw form rather than failing.
  const TString name = ElementNameFromTypeName(status == 0 && demangled ? demangled : key);
  // The demangler allocates its result with malloc, so it is released with free; null is allowed.
  std::free(demangled);
  TScopedLock guard(gTypeNameLock);
  // Tested again because the cache may have been created or destroyed since the lookup.
  if (gpTypeNames) {
    return gpTypeNames->emplace(key, name).first->second;
  }
  return name;
}

TString XmlElementNameFromClassName(const TString& className) {
  return CachedName(kXmlElementNames, className, ComputeXmlElementName);
}

TString ClassNameToRegistryName(const TString& className) {
  return CachedName(kRegistryNames, className, ComputeRegistryName);
}

TString ListItemElementName(const TString& listElementName) {
  return CachedName(kListItemNames, listElementName, ComputeListItemName);
}

TString MemberElementName(const TString& memberName) {
  return CachedName(kMemberElementNames, memberName, ComputeMemberElementName);
}

TString IndexedMemberName(const char16_t* arrayName, int index) {
  return TString(arrayName) + u"[" + IntToString(index) + u"]";
}

TString MemberNameToScriptName(const TString& memberName) {
  return CachedName(kScriptNames, memberName, ComputeScriptName);
}

void CreateTypeNameCache() {
  TScopedLock guard(gTypeNameLock);
  if (!gpTypeNames) {
    gpTypeNames = new std::map<const char*, TString>();
  }
}

void DestroyTypeNameCache() {
  TScopedLock guard(gTypeNameLock);
  delete gpTypeNames;
  gpTypeNames = nullptr;
}

// CachedName reads these pointers without a lock, so call this before other threads ask for names.
// Caches that exist already are kept with their entries.
void CreateNameCaches() {
  for (TNameCache*& pCache : gpNameCaches) {
    if (!pCache) {
      pCache = new TNameCache();
    }
  }
}

// No other thread may be inside CachedName here, since the locks are deleted along with the
// entries. Later calls find null pointers and compute their names directly.
void DestroyNameCaches() {
  for (TNameCache*& pCache : gpNameCaches) {
    delete pCache;
    pCache = nullptr;
  }
}

}  // namespace velmora
