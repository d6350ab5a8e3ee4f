#pragma once

#include <lua.hpp>

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/WeakPtr.h"
#include "scripting/engine/LuaObject.h"

namespace velmora {

// The binding layer: native functions and classes as Lua modules, classes,
// methods and properties. Lua holds a native object counted (TPtr), as a
// copy it owns, or weakly (a dead object fails every use with a clear
// error). Every call from Lua into native code translates native exceptions
// into Lua errors before they can reach the interpreter's frames.

// ---- instances

// What a Lua userdata of a bound class holds.
class TLuaHolder {
 public:
  explicit TLuaHolder(const void* classKey) : mpClassKey(classKey) {}
  virtual ~TLuaHolder() = default;
  TLuaHolder(const TLuaHolder&) = delete;
  TLuaHolder& operator=(const TLuaHolder&) = delete;

  // Null once a weakly held object died.
  virtual void* Object() const = 0;
  // The native type of the holding pointer, named in errors.
  virtual const std::type_info& HolderType() const = 0;
  const void* ClassKey() const { return mpClassKey; }

 private:
  const void* mpClassKey;
};

// One key per bound class: the address of its byte.
template <typename T>
struct TLuaClassKey {
  static inline const char sKey = 0;
  static const void* Key() { return &sKey; }
};

template <typename T>
class TLuaCountedHolder final : public TLuaHolder {
 public:
  explicit TLuaCountedHolder(T* object) : TLuaHolder(TLuaClassKey<T>::Key()), mObject(object) {}
  void* Object() const override { return mObject.Get(); }
  const std::type_info& HolderType() const override { return typeid(TPtr<T>); }

 private:
  TPtr<T> mObject;
};

template <typename T>
class TLuaWeakHolder final : public TLuaHolder {
 public:
  explicit TLuaWeakHolder(T* object) : TLuaHolder(TLuaClassKey<T>::Key()), mObject(object) {}
  void* Object() const override { return mObject.Get(); }
  const std::type_info& HolderType() const override { return typeid(TWeakPtr<T>); }

 private:
  TWeakPtr<T> mObject;
};

template <typename T>
class TLuaCopyHolder final : public TLuaHolder {
 public:
  explicit TLuaCopyHolder(const T* object) : TLuaHolder(TLuaClassKey<T>::Key()), mObject(*object) {}
  void* Object() const override { return const_cast<T*>(&mObject); }
  const std::type_info& HolderType() const override { return typeid(T); }

 private:
  T mObject;
};

// The holder of the value at the index when it is an instance of a bound
// class, else null.
TLuaHolder* LuaHolderAt(lua_State* state, int index);
// Pushes the metatable of the class registered under the key; raises
// "Trying to use unregistered class" when there is none.
void PushLuaClassMetatable(lua_State* state, const void* classKey);
// Sets the metatable on top of the stack on the userdata below it and pops
// it.
void FinishLuaInstance(lua_State* state);
// The class name of a bound instance or class table at the index, with
// whether it is the class itself; false when it is neither.
bool LuaBoundClassName(lua_State* state, int index, std::string& name, bool& isClass);

// Pushes a new instance of T's class holding the object.
template <typename THolder, typename T>
void PushLuaInstance(lua_State* state, T* object) {
  PushLuaClassMetatable(state, TLuaClassKey<T>::Key());
  void* memory = lua_newuserdata(state, sizeof(THolder));
  new (memory) THolder(object);
  lua_insert(state, -2);
  FinishLuaInstance(state);
}

// The type name scripts see for a native type name: the wrapper templates
// (handles and pointers) removed with their brackets and the leading "T" or
// "A" of each class name dropped: "class TWeakPtr<class TLuaScriptingTool>"
// gives "class LuaScriptingTool". Takes compiler-demangled names too.
std::string LuaScriptTypeName(const std::string& nativeName);
// The demangled name of a native type.
std::string LuaNativeTypeName(const std::type_info& type);

// ---- values

enum class TLuaMatch { kNo, kYes, kDead };

// How a native type travels between Lua and native code. The primary
// template serves the bound classes: by reference or as a copy Lua owns.
template <typename T, typename Enable = void>
struct TLuaConverter {
  static TLuaMatch Matches(lua_State* state, int index, const TLuaHolder** dead) {
    TLuaHolder* holder = LuaHolderAt(state, index);
    if (!holder || holder->ClassKey() != TLuaClassKey<T>::Key()) {
      return TLuaMatch::kNo;
    }
    if (!holder->Object()) {
      *dead = holder;
      return TLuaMatch::kDead;
    }
    return TLuaMatch::kYes;
  }
  static T& Get(lua_State* state, int index) {
    return *static_cast<T*>(LuaHolderAt(state, index)->Object());
  }
  static void Push(lua_State* state, const T& value) {
    if constexpr (std::is_base_of_v<TReferenceCountable, T>) {
      PushLuaInstance<TLuaCountedHolder<T>>(state, const_cast<T*>(&value));
    } else if constexpr (std::is_base_of_v<TWeakReferenceable, T>) {
      PushLuaInstance<TLuaWeakHolder<T>>(state, const_cast<T*>(&value));
    } else {
      PushLuaInstance<TLuaCopyHolder<T>>(state, const_cast<T*>(&value));
    }
  }
};

template <typename T>
struct TLuaConverter<T, std::enable_if_t<(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) ||
                                         std::is_enum_v<T>>> {
  static TLuaMatch Matches(lua_State* state, int index, const TLuaHolder**) {
    return lua_type(state, index) == LUA_TNUMBER ? TLuaMatch::kYes : TLuaMatch::kNo;
  }
  static T Get(lua_State* state, int index) { return static_cast<T>(lua_tonumber(state, index)); }
  static void Push(lua_State* state, T value) {
    lua_pushnumber(state, static_cast<lua_Number>(value));
  }
};

template <>
struct TLuaConverter<bool> {
  static TLuaMatch Matches(lua_State* state, int index, const TLuaHolder**) {
    return lua_type(state, index) == LUA_TBOOLEAN ? TLuaMatch::kYes : TLuaMatch::kNo;
  }
  static bool Get(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }
  static void Push(lua_State* state, bool value) { lua_pushboolean(state, value ? 1 : 0); }
};

// Texts travel as UTF-8.
template <>
struct TLuaConverter<TString> {
  static TLuaMatch Matches(lua_State* state, int index, const TLuaHolder**) {
    return lua_type(state, index) == LUA_TSTRING ? TLuaMatch::kYes : TLuaMatch::kNo;
  }
  static TString Get(lua_State* state, int index);
  static void Push(lua_State* state, const TString& value);
};

template <>
struct TLuaConverter<const char*> {
  static TLuaMatch Matches(lua_State* state, int index, const TLuaHolder**) {
    return lua_type(state, index) == LUA_TSTRING ? TLuaMatch::kYes : TLuaMatch::kNo;
  }
  static const char* Get(lua_State* state, int index) { return lua_tostring(state, index); }
  static void Push(lua_State* state, const char* value) { lua_pushstring(state, value); }
};

// Any value, kept as a handle.
template <>
struct TLuaConverter<TLuaObject> {
  static TLuaMatch Matches(lua_State*, int, const TLuaHolder**) { return TLuaMatch::kYes; }
  static TLuaObject Get(lua_State* state, int index) { return TLuaObject(state, index); }
  static void Push(lua_State* state, const TLuaObject& value) { value.Push(state); }
};

template <typename T>
struct TLuaConverter<T*> {
  static TLuaMatch Matches(lua_State* state, int index, const TLuaHolder** dead) {
    if (lua_isnil(state, index)) {
      return TLuaMatch::kYes;
    }
    return TLuaConverter<T>::Matches(state, index, dead);
  }
  static T* Get(lua_State* state, int index) {
    return lua_isnil(state, index) ? nullptr : &TLuaConverter<T>::Get(state, index);
  }
  static void Push(lua_State* state, T* value) {
    if (value) {
      TLuaConverter<T>::Push(state, *value);
    } else {
      lua_pushnil(state);
    }
  }
};

template <typename T>
struct TLuaConverter<TPtr<T>> {
  static TLuaMatch Matches(lua_State* state, int index, const TLuaHolder** dead) {
    return TLuaConverter<T*>::Matches(state, index, dead);
  }
  static TPtr<T> Get(lua_State* state, int index) {
    return TPtr<T>(TLuaConverter<T*>::Get(state, index));
  }
  static void Push(lua_State* state, const TPtr<T>& value) {
    if (value) {
      PushLuaInstance<TLuaCountedHolder<T>>(state, value.Get());
    } else {
      lua_pushnil(state);
    }
  }
};

template <typename T>
struct TLuaConverter<TWeakPtr<T>> {
  static TLuaMatch Matches(lua_State* state, int index, const TLuaHolder** dead) {
    return TLuaConverter<T*>::Matches(state, index, dead);
  }
  static TWeakPtr<T> Get(lua_State* state, int index) {
    return TWeakPtr<T>(TLuaConverter<T*>::Get(state, index));
  }
  static void Push(lua_State* state, const TWeakPtr<T>& value) {
    if (T* object = value.Get()) {
      PushLuaInstance<TLuaWeakHolder<T>>(state, object);
    } else {
      lua_pushnil(state);
    }
  }
};

// The converter of a parameter or result type: references and the const
// of pointees dropped.
template <typename T>
struct TLuaDecay {
  using Type = std::remove_cvref_t<T>;
};
template <typename T>
struct TLuaDecay<const T*> {
  using Type = T*;
};
template <typename T>
using TLuaConverterOf = TLuaConverter<typename TLuaDecay<T>::Type>;

// A parameter of type lua_State* receives the calling state and takes no
// Lua argument.
template <typename T>
inline constexpr bool kIsLuaStateParameter = std::is_same_v<std::remove_cvref_t<T>, lua_State*>;

// ---- functions

// One native signature that Lua may call.
class TLuaCallable {
 public:
  virtual ~TLuaCallable() = default;
  // Whether the arguments on the stack (all of it) suit this signature.
  virtual TLuaMatch Matches(lua_State* state, const TLuaHolder** dead) const = 0;
  // Calls with the arguments on the stack; answers the number of results.
  virtual int Invoke(lua_State* state) const = 0;
};

template <typename TFunction, typename TResult, typename... TArguments>
class TLuaFunction final : public TLuaCallable {
 public:
  explicit TLuaFunction(TFunction function) : mFunction(std::move(function)) {}

  TLuaMatch Matches(lua_State* state, const TLuaHolder** dead) const override {
    if (lua_gettop(state) != kLuaArgumentCount) {
      return TLuaMatch::kNo;
    }
    TLuaMatch match = TLuaMatch::kYes;
    MatchAll(state, dead, match, std::index_sequence_for<TArguments...>());
    return match;
  }

  int Invoke(lua_State* state) const override {
    return InvokeWith(state, std::index_sequence_for<TArguments...>());
  }

 private:
  static constexpr int kLuaArgumentCount = (0 + ... + (kIsLuaStateParameter<TArguments> ? 0 : 1));

  // Stack index of each parameter (0 for the state parameters).
  static constexpr std::array<int, sizeof...(TArguments) + 1> StackIndices() {
    std::array<int, sizeof...(TArguments) + 1> indices{};
    constexpr bool isState[] = {kIsLuaStateParameter<TArguments>..., false};
    int next = 1;
    for (size_t i = 0; i < sizeof...(TArguments); ++i) {
      indices[i] = isState[i] ? 0 : next++;
    }
    return indices;
  }
  static constexpr auto kStackIndices = StackIndices();

  template <typename TArgument>
  static void MatchOne(lua_State* state, int index, const TLuaHolder** dead, TLuaMatch& match) {
    if constexpr (!kIsLuaStateParameter<TArgument>) {
      if (match == TLuaMatch::kNo) {
        return;
      }
      const TLuaMatch one = TLuaConverterOf<TArgument>::Matches(state, index, dead);
      if (one != TLuaMatch::kYes) {
        match = one;
      }
    }
  }
  template <size_t... I>
  static void MatchAll([[maybe_unused]] lua_State* state, [[maybe_unused]] const TLuaHolder** dead,
                       TLuaMatch& match, std::index_sequence<I...>) {
    (MatchOne<TArguments>(state, kStackIndices[I], dead, match), ...);
  }

  template <typename TArgument>
  static decltype(auto) GetOne(lua_State* state, int index) {
    if constexpr (kIsLuaStateParameter<TArgument>) {
      return state;
    } else {
      return TLuaConverterOf<TArgument>::Get(state, index);
    }
  }

  template <size_t... I>
  int InvokeWith(lua_State* state, std::index_sequence<I...>) const {
    if constexpr (std::is_void_v<TResult>) {
      mFunction(GetOne<TArguments>(state, kStackIndices[I])...);
      return 0;
    } else if constexpr (std::is_lvalue_reference_v<TResult> &&
                         std::is_class_v<std::remove_cvref_t<TResult>>) {
      auto& result = mFunction(GetOne<TArguments>(state, kStackIndices[I])...);
      TLuaConverterOf<TResult>::Push(state, result);
      return 1;
    } else {
      TResult result = mFunction(GetOne<TArguments>(state, kStackIndices[I])...);
      TLuaConverterOf<TResult>::Push(state, result);
      return 1;
    }
  }

  TFunction mFunction;
};

template <typename TResult, typename... TArguments>
std::shared_ptr<const TLuaCallable> MakeLuaCallable(TResult (*function)(TArguments...)) {
  return std::make_shared<TLuaFunction<TResult (*)(TArguments...), TResult, TArguments...>>(
      function);
}

// A method takes its object as the first Lua argument.
template <typename TResult, typename TClass, typename... TArguments, typename TMethod>
std::shared_ptr<const TLuaCallable> MakeLuaMethodCallable(TMethod method) {
  auto call = [method](TClass& self, TArguments... arguments) -> TResult {
    return (self.*method)(std::forward<TArguments>(arguments)...);
  };
  return std::make_shared<TLuaFunction<decltype(call), TResult, TClass&, TArguments...>>(call);
}

template <typename TResult, typename TClass, typename... TArguments>
std::shared_ptr<const TLuaCallable> MakeLuaCallable(TResult (TClass::*method)(TArguments...)) {
  return MakeLuaMethodCallable<TResult, TClass, TArguments...>(method);
}

template <typename TResult, typename TClass, typename... TArguments>
std::shared_ptr<const TLuaCallable> MakeLuaCallable(TResult (TClass::*method)(TArguments...)
                                                        const) {
  return MakeLuaMethodCallable<TResult, TClass, TArguments...>(method);
}

// Pushes a Lua function that calls the first of the callables whose
// signature suits the arguments; none raises "no matching overload".
void PushLuaFunction(lua_State* state, const char* name,
                     std::vector<std::shared_ptr<const TLuaCallable>> callables);
// Sets the function under the name in the table at the index, adding the
// callable as a further overload when a bound function is there already.
void AddLuaFunction(lua_State* state, int tableIndex, const char* name,
                    std::shared_ptr<const TLuaCallable> callable);

// ---- classes and modules

// What a class shows to scripts, independent of the native type.
struct TLuaClassDescription {
  struct TProperty {
    std::string mName;
    std::shared_ptr<const TLuaCallable> mpGetter;
    std::shared_ptr<const TLuaCallable> mpSetter;  // null: read-only
  };
  struct TFunction {
    std::string mName;
    std::shared_ptr<const TLuaCallable> mpCallable;
  };
  std::string mName;
  const void* mpClassKey = nullptr;
  std::vector<TFunction> mMethods;
  std::vector<TProperty> mProperties;
  std::vector<TFunction> mFunctions;  // of the class table
};

// Creates the class's metatable in the state and its class table (the
// class functions) under its name in the table at the index.
void RegisterLuaClass(lua_State* state, int tableIndex, const TLuaClassDescription& description);

template <typename T>
class TLuaClass {
 public:
  explicit TLuaClass(const char* name) {
    mDescription.mName = name;
    mDescription.mpClassKey = TLuaClassKey<T>::Key();
  }

  template <typename TMethod>
  TLuaClass& Method(const char* name, TMethod method) {
    mDescription.mMethods.push_back({name, MakeLuaCallable(method)});
    return *this;
  }
  template <typename TGetter>
  TLuaClass& Property(const char* name, TGetter getter) {
    mDescription.mProperties.push_back({name, MakeLuaCallable(getter), nullptr});
    return *this;
  }
  template <typename TGetter, typename TSetter>
  TLuaClass& Property(const char* name, TGetter getter, TSetter setter) {
    mDescription.mProperties.push_back({name, MakeLuaCallable(getter), MakeLuaCallable(setter)});
    return *this;
  }
  template <typename TFunctionPointer>
  TLuaClass& Function(const char* name, TFunctionPointer function) {
    mDescription.mFunctions.push_back({name, MakeLuaCallable(function)});
    return *this;
  }

  const TLuaClassDescription& Description() const { return mDescription; }

 private:
  TLuaClassDescription mDescription;
};

// A table of functions and classes: the global table named `name`
// (created when missing), or the globals themselves for null.
class TLuaModule {
 public:
  explicit TLuaModule(lua_State* state, const char* name = nullptr);

  template <typename TFunctionPointer>
  TLuaModule& Function(const char* name, TFunctionPointer function) {
    PushTable();
    AddLuaFunction(mpState, lua_gettop(mpState), name, MakeLuaCallable(function));
    lua_pop(mpState, 1);
    return *this;
  }
  template <typename T>
  TLuaModule& Class(const TLuaClass<T>& boundClass) {
    PushTable();
    RegisterLuaClass(mpState, lua_gettop(mpState), boundClass.Description());
    lua_pop(mpState, 1);
    return *this;
  }

 private:
  void PushTable() const;

  lua_State* mpState;
  std::string mName;
};

// Pushes a native value as Lua sees it.
template <typename T>
void PushLuaValue(lua_State* state, const T& value) {
  TLuaConverterOf<T>::Push(state, value);
}

}  // namespace velmora
