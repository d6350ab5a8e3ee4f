#pragma once

#include <lua.hpp>

#include <stdexcept>

namespace velmora {

// A Lua value kept alive from native code: a state and a reference into its
// registry. The reference LUA_NOREF (-2) marks an empty handle. A copy takes
// a reference of its own, so every reference is released exactly once.
class TLuaObject {
 public:
  static constexpr int kNoReference = LUA_NOREF;

  TLuaObject() = default;
  // Takes a reference to the value at the index (the stack is unchanged).
  TLuaObject(lua_State* state, int index);
  TLuaObject(const TLuaObject& other);
  TLuaObject(TLuaObject&& other) noexcept;
  TLuaObject& operator=(const TLuaObject& other);
  TLuaObject& operator=(TLuaObject&& other) noexcept;
  ~TLuaObject() { Reset(); }

  // Releases the reference; the handle is empty afterwards.
  void Reset();

  bool IsValid() const { return mReference != kNoReference; }
  lua_State* State() const { return mpState; }
  int Reference() const { return mReference; }
  // LUA_TNONE for an empty handle.
  int Type() const;

  // Pushes the value (nil for an empty handle) onto the state's stack.
  void Push(lua_State* state) const;
  void Push() const { Push(mpState); }

  // Whether both hold raw-equal values of one state; false when either is
  // empty or they live in different states.
  bool RawEquals(const TLuaObject& other) const;

  // Calls the value with the values of the given handles as arguments in a
  // protected call whose message handler is the traceback handler. Returns
  // the first result (empty handle for none). On failure the message stays
  // on top of the stack and TLuaCallError is thrown.
  TLuaObject Call(const TLuaObject* arguments = nullptr, int argumentCount = 0) const;

 private:
  lua_State* mpState = nullptr;
  int mReference = kNoReference;
};

// A failed call into Lua; its message lies on top of the state's stack.
class TLuaCallError : public std::runtime_error {
 public:
  explicit TLuaCallError(lua_State* state);
  lua_State* State() const { return mpState; }

 private:
  lua_State* mpState;
};

// The message handler of protected calls: the message with debug.traceback
// appended, else the message. The traceback kept in the registry serves
// first, so that scripts whose "debug" was taken away still get one.
int LuaTracebackHandler(lua_State* state);
// Keeps the state's debug.traceback for the handler.
void KeepLuaTraceback(lua_State* state);

// The main thread of the state's interpreter, which outlives its coroutines.
lua_State* LuaMainThread(lua_State* state);
// Remembers the state as its interpreter's main thread (done by the engine).
void SetLuaMainThread(lua_State* state);

}  // namespace velmora
