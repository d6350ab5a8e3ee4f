// A host that exports a Lua of its own (Ardour does) holds it before the
// plug-in's first interpreter loads LuaJIT: neither the program's Lua calls
// nor LuaJIT's calls of its own API may reach the host's Lua. The check
// runs in a process of its own (this program again, this test alone), as
// LuaJIT loads once per process.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/text/Exceptions.h"
#include "scripting/engine/ScriptingEngine.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

constexpr const char* kHostLuaChild = "VELMORA_HOST_LUA_CHILD";

// Lua that makes LuaJIT call its own API: the libraries, errors with
// tracebacks, string buffers, modules and files.
const char kBusyScript[] = R"(
local parts = {}
for word in string.gmatch("a b c", "%a") do parts[#parts + 1] = word:upper() end
local ok, message = pcall(error, "stop")
local traced = debug.traceback("here", 1)
local module = package.loaded.string == string
local file = io.open("/dev/null", "r")
local closed = file and file:close()
print(table.concat(parts, ","), ok, message, traced:find("here") ~= nil, module, closed,
      string.format("%5.2f", 1.5), os.time() > 0)
)";

}  // namespace

TEST(HostLuaTest, NoLuaCallReachesTheHostsLua) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' runtimes refuse the lookup scope LuaJIT gets of its own";
#endif
  if (std::getenv(kHostLuaChild)) {
    // The host's process: its Lua first, then the plug-in's interpreter.
    ASSERT_EQ(dlopen("libluajit-5.1.so.2", RTLD_NOW | RTLD_NOLOAD), nullptr);
    ASSERT_NE(dlopen(std::getenv(kHostLuaChild), RTLD_NOW | RTLD_GLOBAL), nullptr) << dlerror();
    TPtr<TScriptingEngine> engine(new TScriptingEngine());
    TString output;
    TString error;
    EXPECT_TRUE(engine->ProtectedCall(Text(kBusyScript), output, error)) << Utf8(error);
    EXPECT_EQ(Utf8(output), "A,B,C\tfalse\tstop\ttrue\ttrue\ttrue\t 1.50\ttrue");
    return;
  }
  const std::string folder = VelmoraTest::MakeTempFolder("host-lua");
  const std::string log = folder + "/child.log";
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  // The child makes its folders below a root of its own: this process's
  // stay as they are.
  const std::string command = std::string(kHostLuaChild) + "='" + VELMORA_HOST_LUA_STAND_IN +
                              "' VELMORA_TEST_ROOT= VELMORA_TEST_TMP='" + folder + "/root' '" +
                              program + "' --gtest_filter=HostLuaTest.* > '" + log + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << VelmoraTest::ReadFileText(log);
}

}  // namespace velmora
