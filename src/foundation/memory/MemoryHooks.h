#pragma once

namespace velmora {

// The memory layer sits below thread roles, commands and the system
// services. Those layers install these hooks once they run; while a hook is
// unset the memory layer acts as if the module is attached, no thread
// manager exists (objects die where their last reference drops) and no
// thread communicator exists (the low-memory warning is not posted).

class TReferenceCountable;

// Whether the module is attached to the process; frees are skipped once it
// is not.
using TModuleAttachedQuery = bool (*)();
// Posts the low-memory warning command to the GUI role when the current
// instance has a thread communicator. Runs under the reserve lock, on the
// first use of the reserve only.
using TLowMemoryWarningPoster = void (*)();
// Whether a thread manager exists and the calling thread does not hold the
// GUI role.
using TOutsideGuiRoleQuery = bool (*)();
// Posts a delete command for the object to the GUI role; false when it could
// not (the object is then deleted at once).
using TGuiRoleDeletePoster = bool (*)(TReferenceCountable* object);

void SetModuleAttachedQuery(TModuleAttachedQuery query);
void SetLowMemoryWarningPoster(TLowMemoryWarningPoster poster);
void SetGuiRoleDeletionHooks(TOutsideGuiRoleQuery outsideGuiRole, TGuiRoleDeletePoster poster);

// The installed hooks (null when unset), so that a scope can put them back.
TModuleAttachedQuery ModuleAttachedQuery();
TLowMemoryWarningPoster LowMemoryWarningPoster();
TOutsideGuiRoleQuery OutsideGuiRoleQuery();
TGuiRoleDeletePoster GuiRoleDeletePoster();

bool IsModuleAttachedForMemory();

// True when an object that asks to die in the GUI role must be handed there
// from the calling thread: the module is attached, a thread manager exists
// and the caller does not hold the GUI role.
bool MustHandDeletionToGuiRole();
// Posts the delete command through the installed hook.
bool PostDeleteToGuiRole(TReferenceCountable* object);

// The text of the low-memory warning, before the product macros are
// expanded; shown once as a warning message in the GUI role.
inline constexpr char16_t kLowMemoryWarningText[] =
    u"Memory is getting low! Please free up some memory, save the current document "
    u"under a new name and !restart! $MProductString.\n\nThis message is only shown once...";

}  // namespace velmora
