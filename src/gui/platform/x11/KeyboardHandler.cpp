/*
 * Turns the X server's keyboard input into key events for the application's queue and answers
 * questions about layout and modifiers. AddKeyEvent collects key changes in mBuffer; Poll, run at
 * every new frame and idle event, finds the target window and passes the changes to ProcessItem,
 * which dispatches those that differ from what was reported before. mCurrent holds the states
 * known, mReported those already dealt with; reading both anew from the server swallows the
 * difference without an event. Sequence numbers keep input from before an activation out. Text
 * composed elsewhere enters through DispatchComposedText.
 */
#include "gui/platform/x11/KeyboardHandler.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "foundation/memory/ScopeExit.h"
#include "foundation/product/Product.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyStateTable.h"
#include "gui/platform/surface/UiScale.h"
#include "gui/platform/windows/Window.h"
#include "gui/platform/x11/KeyTables.h"
#include "gui/platform/x11/WindowImplX11.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace velmora {

using namespace KeyTables;

namespace {

Display* TheDisplay() { return static_cast<Display*>(X11::NativeDisplay()); }

// The key being dispatched, process-wide: characters of exactly that key
// come from its own scan code.
struct TCurrentKey {
  int mScanCode = -1;
  int32_t mKeyCode = -1;
  int32_t mModifiers = 0;
};
TCurrentKey gCurrentKey;

// Sets the current key for a dispatch and restores the one before.
class TScopedCurrentKey {
 public:
  TScopedCurrentKey(int scanCode, int32_t keyCode, int32_t modifiers) : mSaved(gCurrentKey) {
    gCurrentKey = TCurrentKey{scanCode, keyCode, modifiers};
  }
  ~TScopedCurrentKey() { gCurrentKey = mSaved; }
  TScopedCurrentKey(const TScopedCurrentKey&) = delete;
  TScopedCurrentKey& operator=(const TScopedCurrentKey&) = delete;

 private:
  // Dispatches can nest when the handling of one key event sends another; each scope puts back the
  // key of the one around it.
  TCurrentKey mSaved;
};

bool RightSideKeysAreMappable() {
  const TGuiPreferenceValues* prefs = TGuiPreferenceValues::Instance();
  // Without preferences the right-hand keys count as ordinary modifiers.
  return prefs && prefs->UseRightSideModifiersAsMappableKeys();
}

bool IsDown(const std::array<uint8_t, 256>& states, int scanCode) {
  return states[static_cast<size_t>(scanCode)] & 0x80;
}

// The server's key map as scan-code states; false without a display.
bool QueryKeyStates(std::array<uint8_t, 256>& states) {
  // The states stay untouched on failure, and ReadKeyStates relies on the false to put its own
  // fallback there.
  Display* display = TheDisplay();
  if (!display) return false;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  states.fill(0);
  // The map has one bit for each X key code: code 38 is bit 6 of byte 4. Valid codes begin at 8.
  // Keys without a scan code are passed over, as entry 0 means none.
  for (int xKeyCode = 8; xKeyCode < 256; ++xKeyCode) {
    if (keys[xKeyCode / 8] & (1 << (xKeyCode % 8))) {
      if (const int scan = XKeyCodeToScanCode(xKeyCode)) states[static_cast<size_t>(scan)] = 0x80;
    }
  }
  return true;
}

// The active layout group, counted from 0; a failed query reads as the first group.
unsigned int CurrentGroup(Display* display) {
  XkbStateRec state;
  return XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
}

// The keymap is read again after every change the server announces.
XkbDescPtr& CachedKeymap() {
  static XkbDescPtr sKeymap = nullptr;
  return sKeymap;
}

// Clearing the pointer makes the next Keymap call read the map again; the reference reaches the
// one static that Keymap uses too.
void DropKeymap() {
  XkbDescPtr& keymap = CachedKeymap();
  if (keymap) XkbFreeKeyboard(keymap, XkbAllComponentsMask, True);
  keymap = nullptr;
}

// The cache owns the map, so callers must not free it, and the pointer holds only until the next
// DropKeymap. A map read over an earlier connection is dropped as soon as the generation changes.
// The result can be null when the read fails.
XkbDescPtr Keymap(Display* display) {
  static int sConnection = 0;
  if (sConnection != X11::ConnectionGeneration()) {
    sConnection = X11::ConnectionGeneration();
    DropKeymap();
  }
  XkbDescPtr& keymap = CachedKeymap();
  if (!keymap) keymap = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
  return keymap;
}

// A dead key types its spacing character.
char32_t DeadKeyCharacter(KeySym keysym) {
  switch (keysym) {
    case XK_dead_grave: return U'`';
    case XK_dead_acute: return U'\u00B4';
    case XK_dead_circumflex: return U'^';
    case XK_dead_tilde: return U'~';
    case XK_dead_diaeresis: return U'\u00A8';
    case XK_dead_cedilla: return U'\u00B8';
    case XK_dead_abovering: return U'\u00B0';
    case XK_dead_macron: return U'\u00AF';
    case XK_dead_caron: return U'\u02C7';
    default: return 0;
  }
}

// The keypad types the same everywhere.
char16_t KeypadCharacter(int scanCode) {
  // ScanCodeToCharacter asks here first, so these keys give the same character with any modifier
  // or layout, and without a display too.
  switch (scanCode) {
    case 0x37: return u'*';
    case 0x47: return u'7';
    case 0x48: return u'8';
    case 0x49: return u'9';
    case 0x4A: return u'-';
    case 0x4B: return u'4';
    case 0x4C: return u'5';
    case 0x4D: return u'6';
    case 0x4E: return u'+';
    case 0x4F: return u'1';
    case 0x50: return u'2';
    case 0x51: return u'3';
    case 0x52: return u'0';
    case 0x53: return u',';
    case 0xB5: return u'/';
    default: return 0;
  }
}

// XKB layout names, compared as a whole with the name cut out of the symbols string.
constexpr const char* kRightToLeftLayouts[] = {"ara", "il", "ir", "af", "pk", "iq", "sy", "mv"};

}  // namespace

// ---- translation

int32_t VirtualKeyToKeyCode(int virtualKey) {
  // The virtual keys that name no side stand for the left-hand key.
  switch (virtualKey) {
    case kVkShift: return kKeyCodeLShift;
    case kVkControl: return kKeyCodeLControl;
    case kVkMenu: return kKeyCodeLAlt;
    default: break;
  }
  if (virtualKey >= '0' && virtualKey <= 'Z') {
    // Letters and digits go by the key that types them on the layout.
    if (Display* display = TheDisplay()) {
      // The small letter is the one on the unshifted level. With a French layout, 'A' finds the
      // keysym on X key code 24, which is scan code 16 and so key code 27, the place of Q on a US
      // keyboard.
      const KeySym keysym = virtualKey >= 'A' ? virtualKey - 'A' + 'a' : virtualKey;
      const int scan = XKeyCodeToScanCode(XKeysymToKeycode(display, keysym));
      // A letter that the layout lacks gives X key code 0 and then scan code 0, and the table's
      // fixed answer is used.
      if (scan > 0) return ScanCodeToKeyCode(scan);
    }
  }
  return VirtualKeyTableEntry(virtualKey);
}

char16_t ScanCodeToCharacter(int scanCode, int32_t modifiers) {
  if (const char16_t keypad = KeypadCharacter(scanCode)) return keypad;
  Display* display = TheDisplay();
  // Without a server there is no layout to ask, so an unmodified key types what it does on a US
  // keyboard and a modified one nothing.
  if (!display) {
    return (modifiers & (kKeyModifierShift | kKeyModifierControl | kKeyModifierAlt))
               ? 0
               : UsLayoutCharacter(ScanCodeToKeyCode(scanCode));
  }
  const int xKeyCode = ScanCodeToXKeyCode(scanCode);
  XkbDescPtr keymap = Keymap(display);
  // Control and Alt combinations type no character here, only plain and shifted keys do.
  if (!xKeyCode || !keymap || (modifiers & (kKeyModifierControl | kKeyModifierAlt))) return 0;
  unsigned int group = CurrentGroup(display);
  const int groups = XkbKeyNumGroups(keymap, xKeyCode);
  if (groups <= 0) return 0;
  // A key may define fewer groups than the layout has. With the second group active and only one
  // on the key, the first applies.
  if (group >= static_cast<unsigned int>(groups)) group = 0;
  // A key of one level (the space bar) has no shifted entry.
  const unsigned int level =
      (modifiers & kKeyModifierShift) && XkbKeyGroupWidth(keymap, xKeyCode, group) > 1 ? 1 : 0;
  const KeySym keysym = XkbKeySymEntry(keymap, xKeyCode, level, group);
  char32_t character = DeadKeyCharacter(keysym);
  if (!character) character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
  // The result is a single UTF-16 unit, so characters above 0xFFFF are given up, as are control
  // characters such as those of Return or Escape.
  if (character == 0 || character > 0xFFFF || std::iswcntrl(static_cast<wint_t>(character))) {
    return 0;
  }
  return static_cast<char16_t>(character);
}

namespace {

// Whether a modifier (1 Shift, 2 Control, 4 Alt) is down in the states.
bool IsModifierDownIn(const std::array<uint8_t, 256>& states, int32_t modifier) {
  const bool rightAlt = IsDown(states, kScanRAlt);
  const bool own = RightSideKeysAreMappable();
  switch (modifier) {
    case kKeyModifierShift:
      return IsDown(states, kScanLShift) || (!own && IsDown(states, kScanRShift));
    case kKeyModifierControl:
      // While right Alt is down Control reads as up, so that characters typed with AltGr do not
      // pass for Control shortcuts.
      return !rightAlt &&
             (IsDown(states, kScanLControl) || (!own && IsDown(states, kScanRControl)));
    case kKeyModifierAlt:
      // With the right-hand keys mappable, right Alt is no modifier, and holding it even hides the
      // left one.
      return own ? IsDown(states, kScanLAlt) && !rightAlt : IsDown(states, kScanLAlt) || rightAlt;
    default: return false;
  }
}

}  // namespace

bool IsModifierKeyDown(int32_t modifier) {
  std::array<uint8_t, 256> states{};
  return QueryKeyStates(states) && IsModifierDownIn(states, modifier);
}

// One look at the server's key map for all three: the handlers ask every frame.
int32_t AsyncModifierMask() {
  std::array<uint8_t, 256> states{};
  if (!QueryKeyStates(states)) return 0;
  int32_t mask = 0;
  for (const int32_t modifier : {kKeyModifierShift, kKeyModifierAlt, kKeyModifierControl}) {
    if (IsModifierDownIn(states, modifier)) mask |= modifier;
  }
  return mask;
}

bool IsForeignPluginWindow(unsigned long handle) {
  Display* display = TheDisplay();
  if (!display || !handle) return false;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // The handle may name a window that is already gone; the trap turns the X error into a failed
  // query.
  X11::BeginErrorTrap();
  const bool known = XQueryTree(display, handle, &root, &parent, &children, &count);
  // The list of children is of no interest, but Xlib allocates it and the caller has to free it.
  if (children) XFree(children);
  XClassHint hint{};
  const bool hasClass = known && XGetClassHint(display, handle, &hint);
  X11::EndErrorTrap();
  bool bridged = false;
  if (hasClass) {
    // A window directly under the root still counts when its class is the product's name followed
    // by this text.
    const std::string expected =
        std::string(ProductString().CString()) + " Plugin Server PlugWindow";
    bridged = hint.res_class && expected == hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  return known && (parent != root || bridged);
}

bool IsRightToLeftXkbLayout() {
  Display* display = TheDisplay();
  if (!display) return false;
  // An empty description that only receives the names; it is freed at the end whether or not the
  // query succeeds.
  XkbDescPtr names = XkbAllocKeyboard();
  if (!names) return false;
  bool rightToLeft = false;
  if (XkbGetNames(display, XkbSymbolsNameMask, names) == Success && names->names &&
      names->names->symbols) {
    char* symbols = XGetAtomName(display, names->names->symbols);
    // "pc+us+il:2+inter(...)": the layouts after "pc", the n-th group's
    // with ":n" (the first without).
    const unsigned int group = CurrentGroup(display) + 1;
    std::string text = symbols ? symbols : "";
    if (symbols) XFree(symbols);
    unsigned int layoutIndex = 0;
    size_t start = 0;
    // The last part has no '+' after it: its end is the size of the text, start moves one past
    // that, and the loop stops.
    while (start <= text.size()) {
      const size_t end = std::min(text.find('+', start), text.size());
      std::string part = text.substr(start, end - start);
      start = end + 1;
      const size_t paren = part.find('(');
      const size_t colon = part.find(':');
      std::string name = part.substr(0, std::min(paren, colon));
      if (name == "pc" || name == "inet" || name == "group" || name.empty() ||
          name.find('_') != std::string::npos) {
        continue;
      }
      // Take "pc+us+il:2" with the second group active. "pc" is skipped, "us" has no number and
      // becomes group 1, which is not wanted, and "il:2" matches and is in the list, so the answer
      // is true. The first part of the wanted group decides.
      const unsigned int partGroup =
          colon != std::string::npos
              ? static_cast<unsigned int>(std::atoi(part.c_str() + colon + 1))
              : ++layoutIndex;
      if (partGroup != group) continue;
      for (const char* layout : kRightToLeftLayouts) rightToLeft |= name == layout;
      break;
    }
  }
  XkbFreeKeyboard(names, XkbAllComponentsMask, True);
  return rightToLeft;
}

bool IsCapsLockOn() {
  Display* display = TheDisplay();
  if (!display) return false;
  unsigned int state = 0;
  // Bit 0 is the first indicator, which XKB keymaps customarily give to Caps Lock.
  return XkbGetIndicatorState(display, XkbUseCoreKbd, &state) == Success && (state & 1);
}

void TurnCapsLockOff() {
  Display* display = TheDisplay();
  if (!display) return;
  // The mask limits the change to the Lock modifier and the 0 unlocks it; other locks such as Num
  // Lock stay as they are.
  XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
  XFlush(display);
}

// ---- the handler

TWinKeyboardHandler::TWinKeyboardHandler() {
  std::string error;
  mHoldsDisplay = X11::AcquireDisplay(error);
  if (Display* display = TheDisplay()) {
    // Held keys then repeat as presses only, which the states swallow.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    XkbSelectEvents(display, XkbUseCoreKbd,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask | XkbStateNotifyMask);
  }
  SetRightToLeftKeyboardQuery(&IsRightToLeftXkbLayout);
  // Keys held at the start count as reported, so they send no press, but their release does go
  // out.
  ReadKeyStates(mCurrent);
  mReported = mCurrent;
}

TWinKeyboardHandler::~TWinKeyboardHandler() {
  // The keymap is shared by the process, so dropping it costs a later user no more than another
  // read.
  DropKeymap();
  if (mHoldsDisplay) X11::ReleaseDisplay();
}

// Entries are not checked for duplicates. TargetEntry searches from the back, so the one added
// last has precedence.
void TWinKeyboardHandler::AddWindow(TWindow* window, unsigned long handle, bool imeEnabled) {
  mEntries.push_back(TEntry{TWeakPtr<TWindow>(window), handle, imeEnabled});
}

bool TWinKeyboardHandler::RemoveWindow(TWindow* window, unsigned long handle) {
  const size_t before = mEntries.size();
  std::erase_if(mEntries, [&](const TEntry& entry) {
    return entry.mWindow.Get() == window && entry.mHandle == handle;
  });
  // Done even when no entry matched, so the handle does not remain the target.
  ForgetTarget(handle);
  return mEntries.size() != before;
}

void TWinKeyboardHandler::RemoveAllOfWindow(TWindow* window) {
  std::erase_if(mEntries, [&](const TEntry& entry) {
    if (entry.mWindow.Get() != window) return false;
    ForgetTarget(entry.mHandle);
    return true;
  });
}

void TWinKeyboardHandler::ForgetTarget(unsigned long handle) {
  if (mTargetHandle == handle) {
    mTargetHandle = 0;
    // Clearing this makes the next Acquire run in full, even if the same handle comes back.
    mAcquired = false;
  }
}

bool TWinKeyboardHandler::ContainsWindow(TWindow* window) const {
  for (const TEntry& entry : mEntries) {
    if (entry.mWindow.Get() == window) return true;
  }
  return false;
}

bool TWinKeyboardHandler::IsImeEnabled(TWindow* window) const {
  for (const TEntry& entry : mEntries) {
    if (entry.mWindow.Get() == window) return entry.mImeEnabled;
  }
  return false;
}

void TWinKeyboardHandler::SetImeEnabled(TWindow* window, bool enabled) {
  for (TEntry& entry : mEntries) {
    if (entry.mWindow.Get() == window) entry.mImeEnabled = enabled;
  }
  if (!enabled) {
    // Emptying the buffer does not reach the copy that Poll may be working through at this moment.
    // Raising the sequence does, since ProcessItem sends nothing for older items.
    mActivationSequence = mNextSequence;
    mBufferCount = 0;
    // The text path told the window of the keys held now, also of the one
    // whose press turned it off: the states take them as reported, so that
    // each release still comes, once, from here.
    ReadKeyStates(mCurrent);
    mReported = mCurrent;
  }
}

// Finds the entry that gets the keys: the one with the focus inside it, else an embedded editor
// under the pointer, for which background becomes true. The pointer leads into mEntries and is
// void after any change to it, which is why Poll takes a copy.
const TWinKeyboardHandler::TEntry* TWinKeyboardHandler::TargetEntry(bool& background) const {
  background = false;
  Display* display = TheDisplay();
  if (!display) return nullptr;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window rootWindow = DefaultRootWindow(display);
  // The focus window itself first, then its ancestors: the foreground one.
  X11::BeginErrorTrap();
  // Focus often lies on an inner window, so the walk climbs from parent to parent until an entry's
  // handle matches. No focus, PointerRoot and the root window itself end it without a match.
  for (Window window = focus; window && window != PointerRoot && window != rootWindow;) {
    for (auto entry = mEntries.rbegin(); entry != mEntries.rend(); ++entry) {
      TWindow* owner = entry->mWindow.Get();
      if (entry->mHandle == window && owner && owner->IsVisible()) {
        // The trap has to be closed on this way out as well, or it would stay open after the
        // return.
        X11::EndErrorTrap();
        return &*entry;
      }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    window = parent;
  }
  X11::EndErrorTrap();
  // A host keeping the focus: the editor glued into it with the pointer over it.
  for (auto entry = mEntries.rbegin(); entry != mEntries.rend(); ++entry) {
    TWindow* owner = entry->mWindow.Get();
    if (!owner || !owner->IsVisible() || !IsForeignPluginWindow(entry->mHandle)) continue;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    const TSurfaceSize size = owner->ClientSize();
    // The query gives the position relative to the window in device pixels, so the logical client
    // size is converted before the comparison. It fails when the pointer is on another screen.
    if (XQueryPointer(display, entry->mHandle, &root, &child, &rootX, &rootY, &x, &y, &mask) &&
        x >= 0 && y >= 0 && x < DevicePixels(size.mWidth) && y < DevicePixels(size.mHeight)) {
      background = true;
      return &*entry;
    }
  }
  return nullptr;
}

TWindow* TWinKeyboardHandler::TargetWindow() const {
  bool background = false;
  const TEntry* entry = TargetEntry(background);
  return entry ? entry->mWindow.Get() : nullptr;
}

void TWinKeyboardHandler::AddKeyEvent(int xKeyCode, bool pressed, uint32_t serverTime) {
  const int scan = XKeyCodeToScanCode(xKeyCode);
  // Keys without a scan code are ignored, and a full buffer drops the newest event without using
  // up a sequence number.
  if (!scan || mBufferCount >= kBufferSize) return;
  mBuffer[static_cast<size_t>(mBufferCount++)] =
      TItem{scan, pressed ? 0x80 : 0, serverTime, mNextSequence++};
}

void TWinKeyboardHandler::OnKeymapChanged() { DropKeymap(); }

void TWinKeyboardHandler::ReadKeyStates(std::array<uint8_t, 256>& states) const {
  // Without a display the known states are returned, so every comparison finds no change instead
  // of a release of all keys.
  if (!QueryKeyStates(states)) states = mCurrent;
}

bool TWinKeyboardHandler::IsKeyDown(int32_t keyCode) const {
  std::array<uint8_t, 256> states{};
  ReadKeyStates(states);
  for (int scan = 0; scan < 256; ++scan) {
    // The lowest scan code mapped to the key decides.
    if (ScanCodeToKeyCode(scan) == keyCode) return IsDown(states, scan);
  }
  return false;
}

void TWinKeyboardHandler::FillKeyState(TKeyStateTable& table) const {
  std::array<uint8_t, 256> states{};
  ReadKeyStates(states);
  table.ClearKeyStateTable();
  for (int scan = 0; scan < 256; ++scan) {
    const int32_t key = ScanCodeToKeyCode(scan);
    if (key >= 0 && IsDown(states, scan) && !table.IsArrayEntryZero(key)) {
      table.SetKeyDownState(key, 0);
    }
  }
}

void TWinKeyboardHandler::ResyncKeyState() {
  // Keys held now count as dealt with: no press is sent for them, but their release will be.
  ReadKeyStates(mCurrent);
  mReported = mCurrent;
}

// Works on the states given instead of asking the server. Unlike IsModifierDownIn it reports
// Control also while right Alt is held.
int32_t TWinKeyboardHandler::ModifierMaskOf(const std::array<uint8_t, 256>& states) const {
  const bool own = RightSideKeysAreMappable();
  int32_t mask = 0;
  if (IsDown(states, kScanLShift) || (!own && IsDown(states, kScanRShift))) {
    mask |= kKeyModifierShift;
  }
  if (IsDown(states, kScanLControl) || (!own && IsDown(states, kScanRControl))) {
    mask |= kKeyModifierControl;
  }
  if (IsDown(states, kScanLAlt) || (!own && IsDown(states, kScanRAlt))) {
    mask |= kKeyModifierAlt;
  }
  return mask;
}

void TWinKeyboardHandler::Acquire(const TEntry& entry, bool background) {
  if (mAcquired && mTargetHandle == entry.mHandle && mBackground == background) return;
  // Coming back from the background, what was collected until now is too old to be sent.
  if (mBackground && !background) mActivationSequence = mNextSequence;
  mAcquired = true;
  mTargetHandle = entry.mHandle;
  mBackground = background;
  // In the background the states must stay: Poll finds the key changes by comparing the live map
  // with mCurrent, and a new read here would lose them.
  if (!background) {
    mBufferCount = 0;
    ReadKeyStates(mCurrent);
    mReported = mCurrent;
  }
}

void TWinKeyboardHandler::Poll() {
  const int32_t mask = ModifierMaskOf(mCurrent);
  // A short mismatch is normal while events are still on their way, so only 120 polls in a row
  // lead to a new read. One poll that agrees, or with no modifier held, starts the count again.
  if (mask != 0 && mask != AsyncModifierMask()) {
    if (++mModifierMismatches >= 120) {
      // A release while another client had the keyboard.
      mModifierMismatches = 0;
      ReadKeyStates(mCurrent);
      mReported = mCurrent;
    }
  } else {
    mModifierMismatches = 0;
  }
  bool background = false;
  const TEntry* found = TargetEntry(background);
  if (!found) {
    // With no target the states just follow the server. A key held when a window gets the focus
    // therefore sends no press.
    ReadKeyStates(mCurrent);
    mReported = mCurrent;
    mBufferCount = 0;
    mAcquired = false;
    return;
  }
  // A copy, because handlers of the events sent below may add or remove windows and so move the
  // entries.
  const TEntry target = *found;
  Acquire(target, background);
  if (background) {
    // The host keeps the key events: the map's changes since the last poll.
    std::array<uint8_t, 256> live{};
    ReadKeyStates(live);
    // Changes that no longer fit are not lost: mCurrent is updated only for processed items, so
    // they still differ at the next poll.
    for (int scan = 1; scan < 256 && mBufferCount < kBufferSize; ++scan) {
      if ((live[static_cast<size_t>(scan)] ^ mCurrent[static_cast<size_t>(scan)]) & 0x80) {
        mBuffer[static_cast<size_t>(mBufferCount++)] =
            TItem{scan, live[static_cast<size_t>(scan)], 0, mNextSequence++};
      }
    }
  }
  // The items are copied and the count cleared first, so that a handler which leads to new key
  // events can fill the buffer without disturbing this loop.
  const std::array<TItem, kBufferSize> items = mBuffer;
  const int count = mBufferCount;
  mBufferCount = 0;
  for (int index = 0; index < count; ++index) {
    ProcessItem(items[static_cast<size_t>(index)], target);
  }
}

// Brings the states up to date first and decides on sending afterwards, so that even an item that
// is held back leaves mCurrent and mReported right for the next one.
void TWinKeyboardHandler::ProcessItem(const TItem& item, const TEntry& target) {
  const size_t scan = static_cast<size_t>(item.mScanCode);
  mCurrent[scan] = static_cast<uint8_t>(item.mData & 0xFF);
  // A repeated press of a held key carries the state already reported and ends here.
  if (mCurrent[scan] == mReported[scan]) return;
  mReported[scan] = mCurrent[scan];
  // Items older than the last activation are tracked but not sent, nor are keys for a window whose
  // text comes through the IME.
  if (item.mSequence < mActivationSequence || target.mImeEnabled) return;
  const int32_t modifiers = ModifierMaskOf(mCurrent);
  const int32_t keyCode = ScanCodeToKeyCode(item.mScanCode);
  const bool released = !(item.mData & 0x80);
  // Nothing is sent while a Windows key is held, since those combinations belong to the desktop.
  if (IsDown(mCurrent, kScanLWin) || IsDown(mCurrent, kScanRWin)) return;
  if (keyCode == kNoKey) {
    if (!released) {
      TLog::Log("KeyEventHandler", "Unknown DirectInput key pressed. ScanCode:'0x%X'",
                item.mScanCode);
    }
    return;
  }
  TWindow* window = target.mWindow.Get();
  const TGuiPreferenceValues* prefs = TGuiPreferenceValues::Instance();
  // With the workaround each change of these keys is sent as a full stroke, so pressing and
  // letting go makes two presses and two releases.
  if ((item.mScanCode == kScanCapital || item.mScanCode == kScanNumLock) && prefs &&
      prefs->CapsLockKeyWorkaround()) {
    DispatchKey(item.mScanCode, keyCode, modifiers, 0, window);
    DispatchKey(item.mScanCode, keyCode, modifiers, 1, window);
  } else {
    DispatchKey(item.mScanCode, keyCode, modifiers, released ? 1 : 0, window);
  }
}

void TWinKeyboardHandler::DispatchKey(int scanCode, int32_t keyCode, int32_t modifiers,
                                      int32_t released, TWindow* window) {
  TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
  if (!queue) return;
  // Lives through SendEvent, so that CharacterForKeyCode uses the key really pressed. Key code 46,
  // for instance, can come from scan code 26 or 145, and the table alone would always name 26.
  const TScopedCurrentKey current(scanCode, keyCode, modifiers);
  queue->SendEvent(new TKeyboardEvent(TKeyboardKey(keyCode, modifiers), released, false, window));
}

void TWinKeyboardHandler::SendKeyEventFromMessage(TApplicationEvent* event) {
  TApplicationEventQueue* queue = TApplicationEventQueue::Instance();
  const TPtr<TApplicationEvent> held(event);
  if (!queue) return;
  // These events come from no scan code, so any key of an outer dispatch is hidden and characters
  // are looked up through the table.
  const TScopedCurrentKey current(-1, -1, 0);
  queue->SendEvent(event);
}

void TWinKeyboardHandler::DispatchComposedText(TWindow* window, const std::u16string& text,
                                               bool repeat) {
  // Each unit becomes a press and a release at once, so "a" and a newline make four events. The
  // newline is sent as the Return key; other control characters, a tab among them, are left out.
  for (const char16_t unit : text) {
    if (unit != u'\n' && (unit < 0x20 || unit == 0x7F)) continue;
    const TKeyboardKey key = unit == u'\n' ? TKeyboardKey(kKeyCodeReturn, kKeyModifierNone)
                                           : TKeyboardKey::ForCharacter(unit);
    SendKeyEventFromMessage(new TKeyboardEvent(key, 0, repeat, window));
    SendKeyEventFromMessage(new TKeyboardEvent(key, 1, repeat, window));
  }
}

bool TWinKeyboardHandler::HandleApplicationEvent(const TApplicationEvent& event) {
  if (IsEventOf<TBeginOfNewFrameEvent>(event)) {
    // The frame starts with the windows' X events, keys among them.
    TX11WindowImpl::ProcessEvents();
    Poll();
  } else if (IsEventOf<TGuiIdleEvent>(event)) {
    Poll();
  } else if (IsEventOf<TAppActivatedEvent>(event)) {
    // Keys buffered before the activation still update the states in the next Poll, but are not
    // sent.
    mActivationSequence = mNextSequence;
  }
  return true;
}

// ---- the layout

char16_t TWinKeyboardHandler::CharacterForKeyCode(int32_t keyCode) const {
  // During a dispatch the same key code is read from the scan code pressed; any other key goes by
  // the reverse table. Modifiers are left out, so this is the unshifted character.
  const int scan = gCurrentKey.mKeyCode == keyCode && gCurrentKey.mScanCode >= 0
                       ? gCurrentKey.mScanCode
                       : KeyCodeToScanCode(keyCode);
  return ScanCodeToCharacter(scan, kKeyModifierNone);
}

int32_t TWinKeyboardHandler::KeyCodeForCharacter(char16_t character) const {
  if (character == 0) return kKeyCodeNone;
  // The comparison is with unshifted characters, so 'A' is looked for as 'a'. Capitals beyond
  // ASCII are not folded.
  const char16_t lower = character >= u'A' && character <= u'Z'
                             ? static_cast<char16_t>(character - u'A' + u'a')
                             : character;
  // Codes are tried upwards and the first match is returned, so a character found on two keys goes
  // to the lower code.
  for (int32_t code = kKeyCodeDigit0; code <= kKeyCodeNumpadComma; ++code) {
    if (CharacterForKeyCode(code) == lower) return code;
  }
  return kKeyCodeNone;
}

int32_t TWinKeyboardHandler::CurrentModifiers() const { return AsyncModifierMask(); }

}  // namespace velmora
