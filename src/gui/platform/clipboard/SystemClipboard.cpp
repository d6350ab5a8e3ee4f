#include "gui/platform/clipboard/SystemClipboard.h"

#include <poll.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/xml/XmlDocument.h"
#include "foundation/application/Clipboard.h"
#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/Log.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/Timers.h"
#include "platform/x11/X11Display.h"

// Last: the X headers define common words as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace velmora {

namespace {

constexpr const char* kTopic = "Clipboard";
// Larger content goes by INCR, in pieces of this size.
constexpr size_t kIncrThreshold = 256 * 1024;
constexpr size_t kIncrPiece = 64 * 1024;
// Our takes read their answers from a small fixed set of properties: the
// server never forgets a name once made.
constexpr int kTakeProperties = 8;

int gTimeoutMs = 2000;
TSelectionClock gClock = nullptr;

uint64_t Now() { return gClock ? gClock() : MillisecondClock(); }

Display* TheDisplay() { return static_cast<Display*>(X11::NativeDisplay()); }

using X11::AtomNamed;

const char* LabelOf(int kind) {
  return kind == TClipboard::kTextContent    ? "Text"
         : kind == TClipboard::kNamedContent ? "XML data"
                                             : "Audio";
}

// A transfer by INCR to another program, piece by piece as it deletes them.
// It keeps the content it started with: losing the selection or taking it
// again with new content must not cut or mix what the reader gets.
struct TIncrTransfer {
  Window mRequestor = 0;
  Atom mProperty = None;
  Atom mTarget = None;
  size_t mOffset = 0;
  std::shared_ptr<const std::string> mpData;
};

// The state of the connection: our window for answers and time stamps, the
// XFixes events, and what we own.
struct TSelectionState {
  int mGeneration = 0;
  Window mHelper = 0;
  int mFixesEvents = -1;
  // The server time of the last owner change seen.
  int mSequence = 0;
  Window mOwner = None;
  int mKind = -1;
  std::shared_ptr<const std::string> mpData;
  std::vector<TIncrTransfer> mTransfers;
  // Per property of our takes: the request time of a take that gave up on
  // it while its answer may still come, else CurrentTime. A refusal names
  // no property; only its request's time tells whose it is.
  Time mAbandoned[kTakeProperties] = {};
  // The property a take reuses while every one waits for a late answer.
  int mNextReused = 0;
};

bool AnyTakeAbandoned(const TSelectionState& state) {
  return std::any_of(std::begin(state.mAbandoned), std::end(state.mAbandoned),
                     [](Time time) { return time != CurrentTime; });
}

Atom SelectionProperty(int index) {
  return AtomNamed(("VELMORA_SELECTION_" + std::to_string(index)).c_str());
}

// A late answer came: its property may serve the next takes.
void LateAnswerCame(TSelectionState& state, Atom property, Time time) {
  for (int index = 0; index < kTakeProperties; ++index) {
    // A refusal names no property: its time tells whose it was.
    const bool ours = property != None
                          ? property == SelectionProperty(index)
                          : time != CurrentTime && time == state.mAbandoned[index];
    if (ours) state.mAbandoned[index] = CurrentTime;
  }
}

TSelectionState& State() {
  static TSelectionState sState;
  return sState;
}

bool FilterSelectionEvent(void* event);

// The connection with our window and the XFixes selection; false without
// a display.
bool Connect() {
  Display* display = TheDisplay();
  if (!display) return false;
  TSelectionState& state = State();
  if (state.mGeneration == X11::ConnectionGeneration()) return true;
  state = TSelectionState();
  state.mGeneration = X11::ConnectionGeneration();
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  state.mHelper = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0,
                                InputOnly, CopyFromParent, CWEventMask, &attributes);
  int errors = 0;
  if (XFixesQueryExtension(display, &state.mFixesEvents, &errors)) {
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), AtomNamed("CLIPBOARD"),
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  } else {
    state.mFixesEvents = -1;
  }
  X11::AddEventFilter(&FilterSelectionEvent);
  return true;
}

Window OwnerWindow() {
  void* window = MainWindowHandle();
  if (!window) window = OwnerWindowHandle();
  return reinterpret_cast<Window>(window);
}

// Brings the sequence number up to the server's: every owner change so far
// is in our queue after the round trip.
int CurrentSequence() {
  TSelectionState& state = State();
  Display* display = TheDisplay();
  XSync(display, False);
  XEvent event;
  if (state.mFixesEvents >= 0) {
    while (XCheckTypedEvent(display, state.mFixesEvents + XFixesSelectionNotify, &event)) {
      FilterSelectionEvent(&event);
    }
  }
  return state.mSequence;
}

// A property's new value on the window, or the answer to our request into
// the property made at the time.
struct TEventMatch {
  int mType;
  Window mWindow;
  Atom mAtom;
  Time mTime = CurrentTime;
};

Bool MatchesEvent(Display*, XEvent* event, XPointer data) {
  const auto& match = *reinterpret_cast<const TEventMatch*>(data);
  if (event->type != match.mType || event->xany.window != match.mWindow) return False;
  if (match.mType == PropertyNotify) {
    return event->xproperty.atom == match.mAtom && event->xproperty.state == PropertyNewValue;
  }
  const XSelectionEvent& answer = event->xselection;
  if (answer.property != None) return answer.property == match.mAtom;
  // A refusal: while no take gave up, no other answer can come, so also
  // one from an owner that leaves the time out (CurrentTime) is ours. A
  // take given up in the same millisecond as ours leaves it undecided.
  const TSelectionState& state = State();
  return !AnyTakeAbandoned(state) ||
         (answer.time == match.mTime && std::find(std::begin(state.mAbandoned),
                                                  std::end(state.mAbandoned),
                                                  match.mTime) == std::end(state.mAbandoned));
}

uint64_t DeadlineFromNow() { return Now() + static_cast<uint64_t>(gTimeoutMs); }

// Waits until the deadline at most for a matching event; the other events
// stay queued for their owners.
bool WaitForEvent(TEventMatch match, XEvent& event, uint64_t deadline) {
  Display* display = TheDisplay();
  for (;;) {
    XEventsQueued(display, QueuedAfterFlush);
    if (XCheckIfEvent(display, &event, &MatchesEvent, reinterpret_cast<XPointer>(&match))) {
      return true;
    }
    const uint64_t now = Now();
    if (now >= deadline) return false;
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    poll(&descriptor, 1, static_cast<int>(deadline - now));
  }
}

// A server time stamp for taking the selection: a property change of our
// window reports it. CurrentTime when none came by the deadline.
Time ServerTime(uint64_t deadline) {
  TSelectionState& state = State();
  const Atom stamp = AtomNamed("VELMORA_TIME_STAMP");
  XChangeProperty(TheDisplay(), state.mHelper, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  return WaitForEvent({PropertyNotify, state.mHelper, stamp}, event, deadline)
             ? event.xproperty.time
             : CurrentTime;
}

// The whole property, deleted after reading; its type in `type`.
std::string TakeProperty(Window window, Atom property, Atom& type) {
  X11::TWindowProperty value =
      X11::ReadWindowProperty(window, property, AnyPropertyType, 0x1FFFFFFF, true);
  type = value.mType;
  return std::move(value.mBytes);
}

// The first property no late answer may still come into; while every one
// waits, the one given up longest ago in turn.
int FreeSelectionProperty(TSelectionState& state) {
  for (int index = 0; index < kTakeProperties; ++index) {
    if (state.mAbandoned[index] == CurrentTime) return index;
  }
  const int index = state.mNextReused;
  state.mNextReused = (index + 1) % kTakeProperties;
  state.mAbandoned[index] = CurrentTime;
  return index;
}

// Asks the CLIPBOARD's owner for the target; false when it does not
// answer in time or has no such target. The time stamp and the answer
// share one time-out; each piece of an answer by INCR has its own.
bool ReadSelection(Atom target, std::string& bytes, Atom& type) {
  TSelectionState& state = State();
  Display* display = TheDisplay();
  const uint64_t deadline = DeadlineFromNow();
  const Time time = ServerTime(deadline);
  // Nothing was asked, so no answer can come late.
  if (time == CurrentTime) return false;
  const int index = FreeSelectionProperty(state);
  const Atom property = SelectionProperty(index);
  const auto giveUp = [&] {
    state.mAbandoned[index] = time;
    return false;
  };
  XConvertSelection(display, AtomNamed("CLIPBOARD"), target, property, state.mHelper, time);
  XEvent event;
  if (!WaitForEvent({SelectionNotify, state.mHelper, property, time}, event, deadline)) {
    return giveUp();
  }
  if (event.xselection.property == None) return false;
  bytes = TakeProperty(state.mHelper, property, type);
  if (type != AtomNamed("INCR")) return true;
  // Piece by piece: each new value is taken and deleted, an empty one ends.
  bytes.clear();
  for (;;) {
    if (!WaitForEvent({PropertyNotify, state.mHelper, property}, event, DeadlineFromNow())) {
      return giveUp();
    }
    const std::string piece = TakeProperty(state.mHelper, property, type);
    // The new value of the INCR start itself, taken already.
    if (type == None) continue;
    if (piece.empty()) return true;
    bytes += piece;
  }
}

// What a slot of the kind takes, in order of preference; what we offer is
// the same but for the Latin-1 STRING.
std::vector<Atom> TargetsOfKind(int kind, bool offering) {
  if (kind == TClipboard::kSampleContent) return {AtomNamed("audio/x-wav")};
  std::vector<Atom> targets{AtomNamed("UTF8_STRING"), AtomNamed("text/plain;charset=utf-8")};
  if (!offering) targets.push_back(XA_STRING);
  return targets;
}

// ---- serving our content

void AnswerRequest(const XSelectionRequestEvent& request) {
  TSelectionState& state = State();
  Display* display = TheDisplay();
  // Clients before ICCCM 2 name no property.
  const Atom property = request.property != None ? request.property : request.target;
  const std::vector<Atom> offered = TargetsOfKind(state.mKind, true);
  Atom answered = property;
  X11::BeginErrorTrap();
  if (request.target == AtomNamed("TARGETS")) {
    std::vector<Atom> targets{AtomNamed("TARGETS")};
    targets.insert(targets.end(), offered.begin(), offered.end());
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(targets.data()),
                    static_cast<int>(targets.size()));
  } else if (std::find(offered.begin(), offered.end(), request.target) != offered.end()) {
    const std::string& data = *state.mpData;
    if (data.size() > kIncrThreshold) {
      const long size = static_cast<long>(data.size());
      XSelectInput(display, request.requestor, PropertyChangeMask);
      XChangeProperty(display, request.requestor, property, AtomNamed("INCR"), 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      state.mTransfers.push_back(
          TIncrTransfer{request.requestor, property, request.target, 0, state.mpData});
    } else {
      XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
    }
  } else {
    answered = None;
  }
  X11::NotifySelectionRequestor(&request, answered);
  X11::EndErrorTrap();
}

// The requestor deleted a piece: the next one, an empty one at the end.
void ContinueTransfer(const XPropertyEvent& deleted) {
  TSelectionState& state = State();
  for (auto transfer = state.mTransfers.begin(); transfer != state.mTransfers.end(); ++transfer) {
    if (transfer->mRequestor != deleted.window || transfer->mProperty != deleted.atom) continue;
    const std::string& data = *transfer->mpData;
    const size_t size =
        std::min(kIncrPiece, data.size() - std::min(transfer->mOffset, data.size()));
    X11::BeginErrorTrap();
    XChangeProperty(TheDisplay(), transfer->mRequestor, transfer->mProperty, transfer->mTarget, 8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data() + transfer->mOffset),
                    static_cast<int>(size));
    const bool gone = X11::EndErrorTrap() != 0;
    transfer->mOffset += size;
    if (size == 0 || gone) {
      const Window requestor = transfer->mRequestor;
      state.mTransfers.erase(transfer);
      X11::BeginErrorTrap();
      XSelectInput(TheDisplay(), requestor, NoEventMask);
      X11::EndErrorTrap();
    }
    return;
  }
}

bool FilterSelectionEvent(void* data) {
  XEvent& event = *static_cast<XEvent*>(data);
  TSelectionState& state = State();
  if (!TheDisplay() || state.mGeneration != X11::ConnectionGeneration()) return false;
  if (state.mFixesEvents >= 0 && event.type == state.mFixesEvents + XFixesSelectionNotify) {
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    if (notify.selection == AtomNamed("CLIPBOARD")) {
      // Two changes within one millisecond of the server still differ.
      const int time = static_cast<int>(notify.selection_timestamp);
      state.mSequence = time > state.mSequence ? time : state.mSequence + 1;
    }
    return true;
  }
  switch (event.type) {
    case SelectionRequest:
      if (event.xselectionrequest.selection != AtomNamed("CLIPBOARD") ||
          event.xselectionrequest.owner != state.mOwner) {
        return false;
      }
      AnswerRequest(event.xselectionrequest);
      return true;
    case SelectionClear:
      if (event.xselectionclear.selection != AtomNamed("CLIPBOARD") ||
          event.xselectionclear.window != state.mOwner) {
        return false;
      }
      state.mOwner = None;
      state.mpData.reset();
      state.mKind = -1;
      return true;
    case PropertyNotify:
      if (event.xproperty.window == state.mHelper) {
        // A piece for a take that gave up: taking it lets its owner finish
        // the transfer, and our window keeps no data.
        if (event.xproperty.state == PropertyNewValue) {
          XDeleteProperty(TheDisplay(), state.mHelper, event.xproperty.atom);
        }
        return true;
      }
      if (event.xproperty.state != PropertyDelete) return false;
      for (const TIncrTransfer& transfer : state.mTransfers) {
        if (transfer.mRequestor == event.xproperty.window) {
          ContinueTransfer(event.xproperty);
          return true;
        }
      }
      return false;
    case SelectionNotify:
      // A late answer to a take that gave up: its data is nobody's.
      if (event.xselection.requestor != state.mHelper) return false;
      if (event.xselection.property != None) {
        XDeleteProperty(TheDisplay(), state.mHelper, event.xselection.property);
      }
      LateAnswerCame(state, event.xselection.property, event.xselection.time);
      return true;
    default: return false;
  }
}

// ---- the transfers of the slots

std::string WholeFile(const TString& path) {
  TFile file(path);
  std::string bytes;
  if (!file.Open(TFile::kRead)) return bytes;
  bytes.resize(static_cast<size_t>(file.Size()));
  file.ReadByteArray(bytes.data(), static_cast<int64_t>(bytes.size()));
  file.Close();
  return bytes;
}

void CopyToSystem(TClipboard& slot, int formatIndex) {
  const Window owner = OwnerWindow();
  if (!owner || !Connect()) {
    TLog::Log(kTopic, "FAILED to open the system clipboard (Unknown reason)!");
    return;
  }
  const TByteArray& content = slot.ContentOf(formatIndex);
  TSelectionState& state = State();
  Display* display = TheDisplay();
  try {
    std::string data(content.Data(), static_cast<size_t>(content.Size()));
    bool offered = true;
    if (slot.Kind() == TClipboard::kSampleContent) {
      const TString path = TString().FromMultiByteArray(content, kStringEncodingSystem);
      // A file that cannot be read puts nothing on the clipboard.
      offered = TFile(path).Exists();
      if (offered) data = WholeFile(path);
    }
    if (offered) {
      X11::BeginErrorTrap();
      XSetSelectionOwner(display, AtomNamed("CLIPBOARD"), owner, ServerTime(DeadlineFromNow()));
      const bool failed =
          X11::EndErrorTrap() != 0 || XGetSelectionOwner(display, AtomNamed("CLIPBOARD")) != owner;
      if (failed) {
        TLog::Log(kTopic, "FAILED to update the system clipboard (Format: %s)!",
                  LabelOf(slot.Kind()));
      } else {
        state.mOwner = owner;
        state.mKind = slot.Kind();
        state.mpData = std::make_shared<const std::string>(std::move(data));
      }
    }
  } catch (const TReadableException& exception) {
    TLog::Log(kTopic,
              "Failed to copy over the internal clipboard content to the platform clipboard "
              "(error: %s)!",
              exception.Message().CString());
  }
  if (TClipboardGlobals* globals = TClipboardGlobals::Instance()) {
    globals->mLastSequenceNumber = CurrentSequence();
  }
}

// The text of the bytes: UTF-8, or the foundation's reading of 8-bit text.
TString TextOf(const std::string& bytes) {
  TByteArray array;
  array.SetSize(static_cast<int>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), array.Data());
  return TString().FromMultiByteArray(array, kStringEncodingSystem);
}

// The content for the slot, or false when the slot does not take it.
bool ContentForSlot(const TClipboard& slot, int formatIndex, const std::string& bytes,
                    TByteArray& content) {
  if (slot.Kind() == TClipboard::kSampleContent) {
    const TString path = TempFileName(TDirectory::Temp(), TString(u".wav"));
    TFile file(path);
    try {
      if (!file.Open(TFile::kWrite)) ThrowFileIoError();
      file.WriteByteArray(bytes.data(), static_cast<int64_t>(bytes.size()));
      // What the stream still holds can fail too.
      file.Flush();
      file.Close();
    } catch (const TReadableException&) {
      file.Close();
      file.Delete();
      throw;
    }
    const TString previous =
        TString().FromMultiByteArray(slot.ContentOf(formatIndex), kStringEncodingSystem);
    if (!previous.IsEmpty() && TFile(previous).Exists()) TFile(previous).Delete();
    path.ToMultiByte(content, kStringEncodingSystem);
    return true;
  }
  const TString text = TextOf(bytes);
  if (text.StartsWithXmlDeclaration() != (slot.Kind() == TClipboard::kNamedContent)) return false;
  text.ToMultiByte(content, kStringEncodingUtf8);
  if (slot.Kind() == TClipboard::kTextContent) return true;
  TString root;
  TString error;
  int version = 0;
  return ReadXmlBufferRootInfo(content, root, version, error) && root == slot.Name();
}

bool PasteFromSystem(TClipboard& slot, int formatIndex) {
  if (!OwnerWindow() || !Connect()) return false;
  TClipboardGlobals* globals = TClipboardGlobals::Instance();
  const int sequence = CurrentSequence();
  if (globals && sequence == globals->mLastSequenceNumber) return false;
  Display* display = TheDisplay();
  TSelectionState& state = State();
  const Window owner = XGetSelectionOwner(display, AtomNamed("CLIPBOARD"));
  if (owner == None) return false;
  std::string bytes;
  if (owner == state.mOwner) {
    // Our own (another instance's): no round trip to ourselves.
    const bool sample = state.mKind == TClipboard::kSampleContent;
    if ((slot.Kind() == TClipboard::kSampleContent) != sample) return false;
    bytes = *state.mpData;
  } else {
    std::string list;
    Atom type = None;
    if (!ReadSelection(AtomNamed("TARGETS"), list, type)) return false;
    std::vector<Atom> offered(
        reinterpret_cast<const Atom*>(list.data()),
        reinterpret_cast<const Atom*>(list.data()) + list.size() / sizeof(Atom));
    Atom target = None;
    for (const Atom wanted : TargetsOfKind(slot.Kind(), false)) {
      if (std::find(offered.begin(), offered.end(), wanted) != offered.end()) {
        target = wanted;
        break;
      }
    }
    if (target == None || !ReadSelection(target, bytes, type)) return false;
  }
  try {
    TByteArray content;
    if (!ContentForSlot(slot, formatIndex, bytes, content)) return false;
    slot.SetContentOf(formatIndex, content);
    if (globals) globals->mLastSequenceNumber = sequence;
    return true;
  } catch (const TReadableException& exception) {
    TLog::Log(kTopic,
              "Failed to copy over the internal clipboard content from the platform clipboard "
              "(Error: %s)!",
              exception.Message().CString());
    return false;
  }
}

}  // namespace

void InstallSystemClipboard() {
  SetSystemClipboardTransfers(TSystemClipboardTransfers{&CopyToSystem, &PasteFromSystem});
}

void RemoveSystemClipboard() {
  SetSystemClipboardTransfers(TSystemClipboardTransfers{});
  X11::RemoveEventFilter(&FilterSelectionEvent);
  State() = TSelectionState();
}

void SetSelectionTimeout(int milliseconds) { gTimeoutMs = std::max(0, milliseconds); }

void SetSelectionClock(TSelectionClock clock) { gClock = clock; }

}  // namespace velmora
