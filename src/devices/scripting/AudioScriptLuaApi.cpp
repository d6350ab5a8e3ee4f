#include "devices/scripting/AudioScriptLuaApi.h"

#include "devices/scripting/AudioScriptDevice.h"
#include "foundation/product/ProductMacros.h"
#include "scripting/engine/LuaBinding.h"

namespace velmora {

namespace {

// Takes every global away but these. "debug" goes too: it hands out the
// registry and with it everything else taken away; the traceback handler
// keeps its own reference.
constexpr const char* kAudioScriptSandbox = R"(do
  local keep = {
    "_G", "math", "bit", "jit", "table", "type", "pairs", "ipairs", "next", "tostring",
    "tonumber", "error", "assert", "objinfo", "rprint", "oprint", "print",
    "getmetatable", "setmetatable", "rawget", "rawset"
  }
  local kept = {}
  for _, name in ipairs(keep) do kept[name] = true end
  local dropped = {}
  for key in pairs(_G) do
    if not kept[key] then dropped[#dropped + 1] = key end
  end
  for _, key in ipairs(dropped) do _G[key] = nil end
end)";

double SongTimeSampleRate(const TAudioScriptSongTime& time) { return time.sample_rate; }
double SongTimeBeatPos(const TAudioScriptSongTime& time) { return time.beat_pos; }
double SongTimeSamplePos(const TAudioScriptSongTime& time) { return time.sample_pos; }
int32_t SongTimeTickPos(const TAudioScriptSongTime& time) { return time.tick_pos; }
bool SongTimePlaying(const TAudioScriptSongTime& time) { return time.playing; }
float SongTimeBpm(const TAudioScriptSongTime& time) { return time.bpm; }
double SongTimeLpb(const TAudioScriptSongTime& time) { return time.lpb; }
double SongTimeTbl(const TAudioScriptSongTime& time) { return time.tbl; }
double SongTimeSamplesPerLine(const TAudioScriptSongTime& time) { return time.samples_per_line; }
int32_t SongTimeCurrentLine(const TAudioScriptSongTime& time) { return time.current_line; }
int32_t SongTimeCurrentTick(const TAudioScriptSongTime& time) { return time.current_tick; }
int32_t SongTimeCurrentSequence(const TAudioScriptSongTime& time) { return time.current_sequence; }

}  // namespace

TString AudioScriptProductTableName() {
  TString name = ExpandProductMacros(TString(u"$MProductString"));
  name.ToLower();
  return name;
}

void SetUpLuaAudioDeviceEnvironment(TScriptingEngine* engine) {
  TString output;
  TString error;
  engine->ProtectedCall(TString(kAudioScriptSandbox), output, error);
  TLuaModule(engine->LuaState(), AudioScriptProductTableName().CString(kStringEncodingUtf8))
      .Class(TLuaClass<TAudioScriptDeviceImpl>("AudioDevice")
                 .Method("add_parameter", &TAudioScriptDeviceImpl::AddParameter));
}

void SetUpLuaMetaDeviceEnvironment(TScriptingEngine* engine) {
  SetUpLuaAudioDeviceEnvironment(engine);
  TLuaModule(engine->LuaState(), AudioScriptProductTableName().CString(kStringEncodingUtf8))
      .Class(TLuaClass<TAudioScriptSongTime>("SongTime")
                 .Property("sample_rate", &SongTimeSampleRate)
                 .Property("beat_pos", &SongTimeBeatPos)
                 .Property("sample_pos", &SongTimeSamplePos)
                 .Property("tick_pos", &SongTimeTickPos)
                 .Property("playing", &SongTimePlaying)
                 .Property("bpm", &SongTimeBpm)
                 .Property("lpb", &SongTimeLpb)
                 .Property("tbl", &SongTimeTbl)
                 .Property("samples_per_line", &SongTimeSamplesPerLine)
                 .Property("current_line", &SongTimeCurrentLine)
                 .Property("current_tick", &SongTimeCurrentTick)
                 .Property("current_sequence", &SongTimeCurrentSequence));
}

}  // namespace velmora
