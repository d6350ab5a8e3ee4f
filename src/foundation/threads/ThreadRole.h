#pragma once

#include <cstdint>

namespace velmora {

// The seven thread roles; kThreadRoleNone means no role. Per-role tables
// have kThreadRoleCount entries, indexed by role.
enum TThreadRole : int32_t {
  kThreadRoleNone = -1,
  kThreadRoleMidi = 0,
  kThreadRoleMidiServer = 1,
  kThreadRoleAudio = 2,
  kThreadRoleGui = 3,
  kThreadRoleGuiIdle = 4,
  kThreadRoleFile = 5,
  kThreadRoleFilePreload = 6,
  kThreadRoleCount = 7
};

// Every role in index order, for walks over the per-role tables.
inline constexpr TThreadRole kThreadRoles[kThreadRoleCount] = {
    kThreadRoleMidi,    kThreadRoleMidiServer, kThreadRoleAudio,      kThreadRoleGui,
    kThreadRoleGuiIdle, kThreadRoleFile,       kThreadRoleFilePreload};

}  // namespace velmora
