/*
 * Loads a tool bundle from disk, checks its manifest and connects the application to the Lua tool
 * that runs the script. Load builds a new Lua tool aside and stores it in mpLuaTool only after the
 * main script has loaded; application events, entry counts and entry lookups go through that
 * pointer and have nothing to reach before the first success. Load also notes the bundle's size
 * and the script's time, which ReloadIfChanged compares when the application becomes active.
 * Registered entries point back to their Lua tool weakly, so the free functions at the end look it
 * up anew on each call.
 */
#include "scripting/tools/ScriptingTool.h"

#include <algorithm>
#include <cmath>

#include "document/undo/ActionRecord.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "scripting/engine/ScriptingEngine.h"
#include "scripting/tools/LuaScriptingTool.h"
#include "scripting/tools/ScriptingToolHost.h"
#include "scripting/tools/ScriptingToolManifest.h"

namespace velmora {

// ---- entry records

TScriptingTool::TEntry::TEntry(TLuaScriptingTool* tool, int32_t index, const TString& name)
    : mTool(tool), mIndex(index), mName(name) {}

TScriptingTool::TEntry::~TEntry() = default;

// Strips the front first, then replaces characters, then trims: "-- My\tTool\n" loses "-- ",
// becomes "My  Tool " and ends as "My  Tool". The loop stops at the name's length, so a name of
// dashes alone leaves nothing.
TString TScriptingTool::TMenuEntry::Normalize(const TString& name) {
  int start = 0;
  while (start < name.Length() && (name.CharAt(start) == u'-' || name.CharAt(start) == u' ')) {
    ++start;
  }
  TString normalized = name.SubString(start);
  normalized.ReplaceChar(u'\r', u' ').ReplaceChar(u'\n', u' ');
  normalized.ReplaceAll(TString(u"\t"), TString(u"  "));
  return normalized.Trim();
}

TString TScriptingTool::TKeyBinding::Scope() const {
  return Name().SubString(0, Name().FindChar(u':'));
}

// Takes what lies between the first and the last colon, the latter found by searching backwards
// from the end. In "Global:Tools:Run" these are at 6 and 12, which gives "Tools"; in "a:b:c:d" the
// topic is "b:c". A name without a colon has an empty topic.
TString TScriptingTool::TKeyBinding::Topic() const {
  const int first = Name().FindChar(u':');
  const int last = Name().FindChar(u':', Name().Length(), true);
  return first == -1 ? TString() : Name().SubString(first + 1, last);
}

// Without a colon the search gives -1, so the text is taken from 0 and the whole name is the key
// name.
TString TScriptingTool::TKeyBinding::KeyName() const {
  return Name().SubString(Name().FindChar(u':', Name().Length(), true) + 1);
}

void TScriptingTool::TKeyBinding::InvokeFromKey(bool released, bool repeated) {
  ToolKeyBindingInvoke(*this, released, repeated);
}

TScriptingTool::TFileImportHook::TFileImportHook(TLuaScriptingTool* tool, int32_t index,
                                                 const TString& category,
                                                 const TStringList& extensions)
    : TEntry(tool, index, category), mExtensions(extensions) {}

// ---- the tool

namespace {

const char16_t* const kUnknownAuthor = u"Unknown author";

}  // namespace

// Nothing is loaded yet. Starting the idle clock here keeps the first idle notification from
// coming within 50 ms of construction.
TScriptingTool::TScriptingTool(const TString& bundlePath)
    : mBundlePath(bundlePath), mAuthor(kUnknownAuthor), mIdleStartMs(ScriptingToolClock()) {}

TScriptingTool::~TScriptingTool() {
  if (mpLuaTool) {
    mpLuaTool->SavePreferences();
  }
}

// The scope lives until after the notification, so whatever the observers change in the document
// falls inside the maneuver. The document passed to it is null while no application is running.
void TScriptingTool::FireInManeuver(TObservableBang& bang) {
  TUndoManeuverScope maneuver(ScriptingToolHostDocument());
  bang.NotifyAfterChange();
}

// Needs a loaded tool: mpLuaTool is used without a check, which HandleApplicationEvent has made
// before calling.
void TScriptingTool::HandleIdle() {
  const TScriptingToolHost& host = ScriptingToolHost();
  // mIdleBusy turns away an idle event that arrives while a timer or observer of this tool is
  // still running. A missing mpIsRunning counts as not running, a missing mpHasModalWindow as no
  // modal window.
  if (mIdleBusy || !host.mpIsRunning || !host.mpIsRunning() ||
      (host.mpHasModalWindow && host.mpHasModalWindow())) {
    return;
  }
  // A reference of its own, since a callback that leads to a reload would replace mpLuaTool while
  // this tool is still being used below.
  const TPtr<TLuaScriptingTool> tool = mpLuaTool;
  // Leaves before a maneuver is opened, so a tool without timers and idle observers costs next to
  // nothing per idle event.
  if (!tool->HasIdleObservers() && tool->TimerCount() == 0) {
    return;
  }
  mIdleBusy = true;
  // A timer or observer that throws (out of memory too) must not keep the
  // tool's idle work off for good.
  const TScopeExit notBusy([this] { mIdleBusy = false; });
  // Declared after notBusy and therefore destroyed before it: the maneuver ends while mIdleBusy
  // still blocks nested idle work.
  TUndoManeuverScope maneuver(ScriptingToolHostDocument());
  tool->ProcessTimers();
  // Timers are looked at on each idle event that gets this far, the idle observers only when more
  // than 50 ms have passed: not at 50, but at 51. The clock is read after the timers, so the time
  // they took counts towards the interval.
  const uint64_t now = ScriptingToolClock();
  if (now - mIdleStartMs > 50) {
    tool->AppIdleObservable().NotifyAfterChange();
    mIdleStartMs = now;
  }
}

bool TScriptingTool::HandleApplicationEvent(const TApplicationEvent& event) {
  if (!mpLuaTool) {
    return true;
  }
  // Keeps this object alive to the end of the call, even if a script callback or a reload drops
  // the last other reference to it.
  const TPtr<TScriptingTool> self(this);
  if (IsEventOf<TGuiIdleEvent>(event)) {
    HandleIdle();
  } else if (IsEventOf<TAppActivatedEvent>(event)) {
    // Opened before the reload, so a script that is loaded again here runs inside the maneuver as
    // well as its activation observers.
    TUndoManeuverScope maneuver(ScriptingToolHostDocument());
    ReloadIfChanged();
    // A reload may have replaced the running tool.
    if (const TPtr<TLuaScriptingTool> tool = mpLuaTool) {
      tool->AppBecameActiveObservable().NotifyAfterChange();
    }
  } else if (IsEventOf<TAppDeactivatedEvent>(event)) {
    FireInManeuver(mpLuaTool->AppResignedActiveObservable());
  } else if (IsEventOf<TAppCreatedNewDocumentEvent>(event)) {
    FireInManeuver(mpLuaTool->AppNewDocumentObservable());
  } else if (IsEventOf<TAppReleasesDocumentEvent>(event)) {
    FireInManeuver(mpLuaTool->AppReleaseDocumentObservable());
  } else if (IsEventOf<TAppFinishSavingDocumentEvent>(event)) {
    FireInManeuver(mpLuaTool->AppSavedDocumentObservable());
  }
  return true;
}

bool TScriptingTool::IsLoaded() const { return mpLuaTool.Get() != nullptr; }

TString ScriptingToolBundleName(const TString& bundlePath) {
  return ExtractFileName(WithoutTrailingSeparators(bundlePath));
}

// "abc.def.ghi.xvmx/" first loses the separator, then the extension, and gives "abc.def.ghi".
// CheckManifest demands the same id from the manifest.
TString TScriptingTool::Id() const {
  return RemoveFileExtension(ScriptingToolBundleName(mBundlePath));
}

bool TScriptingTool::Refuse(const TString& text) const {
  ShowErrorMessage(text, ExpandProductMacros(TString(u"Scripting Tool Error")));
  return false;
}

// Files in sub-folders are not counted, so a change there does not show in the total. Joining the
// names directly relies on mBundlePath ending with the separator.
int64_t TScriptingTool::BundleSize() const {
  TStringList names;
  TDirectory(mBundlePath).FileNames(names, TStringList::ConstructWithElement(TString(u"*.*")));
  int64_t size = 0;
  for (const TString& name : names) {
    size += TFile(mBundlePath + name).Size();
  }
  return size;
}

int64_t TScriptingTool::MainScriptTime() const {
  return TFile(mBundlePath + TString(u"main.lua")).ModificationTimeStamp();
}

bool TScriptingTool::Load() {
  TLog::Log("ScriptingTools", "Initializing Scripting Tool: '%s'...", mBundlePath.CString());
  // Reset because the messages of a refused manifest name the author; without this, a reload could
  // blame the author read by an earlier load.
  mAuthor = kUnknownAuthor;
  TStringList names;
  TDirectory(mBundlePath).FileNames(names, TStringList::ConstructWithElement(TString(u"*.*")));
  if (!names.Contains(TString(u"manifest.xml")) || !names.Contains(TString(u"main.lua"))) {
    return Refuse(TString::Format(
        TString(u"'%s' does not look like a valid Scripting Tool.\n\nA scripting tool must be a "
                u"bundle with the extension .xvmx and at least have two files in it:\n"
                u"'manifest.xml' and 'main.lua' (!case sensitive!).\n\nPlease remove this tool "
                u"or contact the author for assistance..."),
        mBundlePath));
  }
  // Noted before anything is parsed or run. An edit made during loading therefore still counts as
  // a change later, and a bundle that fails below is not tried again at each activation until it
  // changes once more.
  mBundleSizeAtLoad = BundleSize();
  mMainScriptTimeAtLoad = MainScriptTime();
  TScriptingToolManifest manifest;
  try {
    manifest.LoadFromFile(mBundlePath + TString(u"manifest.xml"));
  } catch (const TReadableException& exception) {
    return Refuse(TString::Format(
        TString(u"'%s' failed to load while parsing the tools 'manifest.xml'.\n\nPlease remove "
                u"this tool or contact the author for assistance...\n\n%s"),
        mBundlePath, exception.Message()));
  }
  // CheckManifest has already shown its message. On success it has also set mAuthor, which the Lua
  // tool's constructor needs below.
  if (!CheckManifest(manifest)) {
    return false;
  }
  // Held in a local pointer until the script has loaded; when that fails, leaving the function
  // releases the new Lua tool and mpLuaTool stays untouched.
  TPtr<TLuaScriptingTool> luaTool;
  try {
    luaTool = new TLuaScriptingTool(mBundlePath, mAuthor);
  } catch (const TReadableException& exception) {
    return Refuse(exception.Message());
  }
  if (!luaTool->LoadMainScript()) {
    return false;
  }
  // The earlier tool lived until here, so a failed reload kept it running.
  mpLuaTool = luaTool;
  // A document that is already open was announced before this script could attach its observers,
  // so the notification is given again for it. Without a document, the later new-document event
  // does this.
  if (ScriptingToolHostDocument()) {
    mpLuaTool->AppNewDocumentObservable().NotifyBeforeChange();
    mpLuaTool->AppNewDocumentObservable().NotifyAfterChange();
  }
  return true;
}

// Stops at the first fault. The author is checked first, so that the later messages can name him
// or her, and mAuthor and mVersion are stored as soon as their own checks pass.
bool TScriptingTool::CheckManifest(const TScriptingToolManifest& manifest) {
  // The problem text becomes part of the format string, so it must not contain a percent sign of
  // its own.
  auto refuse = [this](const char16_t* problem) {
    return Refuse(TString::Format(
        TString(u"'%s' contains an invalid manifest. ") + TString(problem) +
            TString(u"\n\nPlease remove this tool or contact the author (%s) for assistance..."),
        mBundlePath, mAuthor));
  };
  if (manifest.Author().IsEmpty()) {
    return Refuse(TString::Format(
        TString(u"'%s' contains an invalid manifest. Expected an 'Author' field in the global "
                u"manifest xml.\n\nPlease remove this tool or contact the author for "
                u"assistance..."),
        mBundlePath));
  }
  mAuthor = manifest.Author();
  // Exactly 0.0 stands for a version that was not given, which gets a message of its own instead
  // of being called too old.
  if (manifest.ApiVersion() == 0.0) {
    return refuse(u"Expected 'ApiVersion' (number) (number) fields in the global manifest xml.");
  }
  const double current = ScriptingApiVersion();
  if (!IsScriptingApiCompatible(manifest.ApiVersion(), current)) {
    // Only picks the wording of the message. With a current version of 6.2, a tool for 6.3 has the
    // same whole part and a larger fraction, so it is newer; one for 5.9 has a smaller whole part,
    // so it is older.
    const double toolWhole = std::trunc(manifest.ApiVersion());
    const double currentWhole = std::trunc(current);
    const bool newer =
        toolWhole > currentWhole ||
        (toolWhole == currentWhole && manifest.ApiVersion() - toolWhole > current - currentWhole);
    return Refuse(TString::Format(
        TString(u"'%s' was written for %s of $MProductString.\n\nCurrent script API version is "
                u"'%s' but the tool requires API version '%s'.\n\nPlease remove this tool or "
                u"contact the author (%s) for assistance..."),
        mBundlePath, TString(newer ? u"a more recent version" : u"an older version"),
        DoubleToString(current, TString(u"%.3g")),
        DoubleToString(manifest.ApiVersion(), TString(u"%.3g")), mAuthor));
  }
  const TString& id = manifest.Id();
  if (id.IsEmpty()) {
    return refuse(u"Expected a 'Id' field in the global manifest xml.");
  }
  if (id.CountChar(u'.') != 2 || !IsValidFileName(id)) {
    return refuse(
        u"Expected a 'Id' field value in the form 'abc.def.ghi' (3 alnum components, separated "
        u"by a dot).");
  }
  if (id != Id()) {
    return Refuse(TString::Format(
        TString(u"'%s' contains an invalid manifest. Expected the 'Id' of the tool to match the "
                u"xvmx folder name.\n\nPlease fix the tool 'Id' in the manifest or rename the "
                u"tools folder to '%s'.\n\nIn case you are not the author of the tool, contact "
                u"the author (%s) for assistance please..."),
        mBundlePath, id + TString(u".xvmx"), mAuthor));
  }
  // Written as a negation so that a value that is not a number is refused too; every comparison
  // with it is false.
  if (!(manifest.Version() > 0.0)) {
    return refuse(u"Expected a 'Version' field > 0.0 in the global manifest xml.");
  }
  mVersion = manifest.Version();
  if (manifest.Name().IsEmpty()) {
    return refuse(u"Expected a 'Name' field in the global manifest xml.");
  }
  if (manifest.Description().IsEmpty()) {
    return refuse(u"Expected an 'Description' (string) field in the global manifest xml.");
  }
  if (!manifest.Homepage().IsEmpty() && !manifest.Homepage().StartsWith(TString(u"http://"))) {
    return refuse(
        u"Expected an empty string or a http based URL as 'HomePage' in the global manifest xml.");
  }
  const TString& icon = manifest.Icon();
  // Joined to the bundle's path: only a ".." can lead out of it.
  const TStringList iconParts = icon.SplitAtAnyChar(u"/");
  // Only a whole part equal to ".." counts: "../icon.png" is refused here, while "..icon.png" is
  // an ordinary file name.
  const bool iconOutside = std::any_of(iconParts.begin(), iconParts.end(),
                                       [](const TString& part) { return part == u".."; });
  if (!icon.IsEmpty() &&
      (iconOutside || !FileExists(mBundlePath + icon) || !icon.EndsWithNoCase(TString(u".png")))) {
    return refuse(
        u"Expected an empty icon string as 'Icon' or an existing PNG icon path, relative from the "
        u"bundle path in the global manifest xml.");
  }
  if (!manifest.Platform().IsEmpty()) {
    // Each part is trimmed, so "Windows, Mac" passes. Only the spelling is checked; the platform
    // the application runs on plays no role here.
    for (TString part : manifest.Platform().Split(u',')) {
      part.Trim();
      if (part != TString(u"Windows") && part != TString(u"Mac") && part != TString(u"Linux")) {
        return refuse(
            u"Expected an empty string as 'Platform' or a list of 'Windows', 'Mac', 'Linux'.");
      }
    }
  }
  return true;
}

// Saving has to come first, because a successful Load lets go of the Lua tool whose preferences
// these are. The notifier afterwards is called on the new one.
void TScriptingTool::Reload() {
  if (mpLuaTool) {
    mpLuaTool->SavePreferences();
  }
  if (Load() && mpLuaTool->IsAutoReloadEnabled()) {
    mpLuaTool->CallAutoReloadDebugNotifier();
  }
}

void TScriptingTool::ReloadIfChanged() {
  if (!mpLuaTool || !mpLuaTool->IsAutoReloadEnabled()) {
    return;
  }
  // Both tests look upwards only. With 1200 bytes at load, 1250 now asks for a reload; 1180 does
  // so only if main.lua is newer. The reload itself is left to the host, which gets the path of a
  // file in the bundle.
  if (mBundleSizeAtLoad < BundleSize() || mMainScriptTimeAtLoad < MainScriptTime()) {
    if (const auto reload = ScriptingToolHost().mpReloadTool) {
      reload(mBundlePath + TString(u"main.lua"));
    }
  }
}

int TScriptingTool::MenuEntryCount() const { return mpLuaTool ? mpLuaTool->MenuEntryCount() : 0; }
int TScriptingTool::KeyBindingCount() const { return mpLuaTool ? mpLuaTool->KeyBindingCount() : 0; }
int TScriptingTool::MidiMappingCount() const {
  return mpLuaTool ? mpLuaTool->MidiMappingCount() : 0;
}
int TScriptingTool::FileImportHookCount() const {
  return mpLuaTool ? mpLuaTool->FileImportHookCount() : 0;
}
// A successful reload switches the counts and these lookups to the new Lua tool's lists, so an
// index fits a count only while no load comes between them.
TScriptingTool::TMenuEntry* TScriptingTool::MenuEntryAt(int index) const {
  return mpLuaTool ? mpLuaTool->MenuEntryAt(index) : nullptr;
}
TScriptingTool::TKeyBinding* TScriptingTool::KeyBindingAt(int index) const {
  return mpLuaTool ? mpLuaTool->KeyBindingAt(index) : nullptr;
}
TScriptingTool::TMidiMapping* TScriptingTool::MidiMappingAt(int index) const {
  return mpLuaTool ? mpLuaTool->MidiMappingAt(index) : nullptr;
}
TScriptingTool::TFileImportHook* TScriptingTool::FileImportHookAt(int index) const {
  return mpLuaTool ? mpLuaTool->FileImportHookAt(index) : nullptr;
}

// The pointer made from Tool() holds a reference during the call, so the Lua tool cannot be
// destroyed while its script answers.
bool ToolMenuEntryIsEnabled(const TScriptingTool::TMenuEntry& entry) {
  const TPtr<TLuaScriptingTool> tool(entry.Tool());
  return tool && tool->IsMenuEntryActive(entry.Index());
}

bool ToolMenuEntryIsSelected(const TScriptingTool::TMenuEntry& entry) {
  const TPtr<TLuaScriptingTool> tool(entry.Tool());
  return tool && tool->IsMenuEntrySelected(entry.Index());
}

void ToolMenuEntryInvoke(const TScriptingTool::TMenuEntry& entry) {
  const TPtr<TLuaScriptingTool> tool(entry.Tool());
  // The state may have changed since the menu was shown, so it is not taken from there.
  if (tool && tool->IsMenuEntryActive(entry.Index())) {
    tool->InvokeMenuEntry(entry.Index());
  }
}

void ToolKeyBindingInvoke(const TScriptingTool::TKeyBinding& binding, bool released,
                          bool repeated) {
  const TPtr<TLuaScriptingTool> tool(binding.Tool());
  // A release is dropped here; the repeats of a held key are passed on with their flag instead of
  // being filtered.
  if (tool && !released) {
    tool->InvokeKeyBinding(binding.Index(), repeated);
  }
}

// False means either that the tool is gone or that its hook answered false; the caller cannot tell
// these apart.
bool ToolFileImportHookInvoke(const TScriptingTool::TFileImportHook& hook, const TString& path) {
  const TPtr<TLuaScriptingTool> tool(hook.Tool());
  return tool && tool->InvokeFileImportHook(hook.Index(), path);
}

void ToolMidiMappingInvoke(const TScriptingTool::TMidiMapping& mapping,
                           const TMidiActionMessage& message) {
  if (TLuaScriptingTool* tool = mapping.Tool()) {
    tool->InvokeMidiMapping(mapping.Index(), message);
  }
}

}  // namespace velmora
