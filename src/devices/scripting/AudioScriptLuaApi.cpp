/*
 * Gives a device script's Lua engine its reduced set of globals and its classes. A Lua chunk first
 * swaps five string functions for checking versions inside the table that all strings share, then
 * deletes each global that is not on a keep list. After that the device class, and for meta
 * devices the song time class, is registered in a table named after the product. The chunk has to
 * run before the registration, because its cleanup knows nothing of the product's table.
 */
#include "devices/scripting/AudioScriptLuaApi.h"

#include "devices/scripting/AudioScriptDevice.h"
#include "foundation/product/ProductMacros.h"
#include "scripting/engine/LuaBinding.h"

namespace velmora {

namespace {

// Takes every global away but these. "debug" goes too: it hands out the
// registry and with it everything else taken away; the traceback handler
// keeps its own reference.
//
// The string library stays reachable through the strings' methods, and its
// C functions run past the count hook that ends long calls: results are
// kept within 1 MB, and a pattern search is refused where backtracking
// could take more than about 1e8 steps. Those grow as the subject's length
// to the power of the pattern's quantifiers, one more for the start
// places of an unanchored search; a plain find is linear.
constexpr const char* kAudioScriptSandbox = R"lua(do
  local library = getmetatable("").__index
  local rep, find, match, gmatch, gsub = library.rep, library.find, library.match,
    library.gmatch, library.gsub
  local byte, error, tostring, tonumber, type = library.byte, error, tostring, tonumber, type
  local kMaxLength, kMaxSteps = 1048576, 1e8
  local function refuse_long(name, length)
    if length > kMaxLength then
      error(name .. ": a result of " .. length .. " bytes is refused (at most 1 MB)", 3)
    end
  end
  local function check_pattern(name, s, pattern, plain)
    if plain then return end
    local subject, text = tostring(s), tostring(pattern)
    local anchored = byte(text, 1) == 94  -- "^"
    local power = anchored and 0 or 1
    local i = anchored and 2 or 1
    local item = false  -- a single-character class precedes
    while i <= #text do
      local c = byte(text, i)
      if c == 37 then  -- "%" escapes or names a class
        i = i + 1
        item = true
      elseif c == 91 then  -- "[" a set, one item; its "-" are ranges
        i = i + 1
        if byte(text, i) == 94 then i = i + 1 end
        if byte(text, i) == 93 then i = i + 1 end  -- a leading "]" is literal
        while i <= #text and byte(text, i) ~= 93 do
          if byte(text, i) == 37 then i = i + 1 end
          i = i + 1
        end
        item = true
      elseif item and (c == 42 or c == 43 or c == 45) then  -- * + -
        -- "?" tries at most two ways and is left out.
        power = power + 1
        item = false
      else
        item = c ~= 63 and c ~= 40 and c ~= 41  -- not after "?", "(" or ")"
      end
      i = i + 1
    end
    if (#subject + 1) ^ power > kMaxSteps then
      error(name .. ": the pattern is too costly for a subject of " .. #subject ..
            " bytes", 3)
    end
  end
  library.rep = function(s, n, sep)
    local count = tonumber(n) or 0
    if count > 0 then
      refuse_long("string.rep", #tostring(s) * count +
                  (sep ~= nil and #tostring(sep) * (count - 1) or 0))
    end
    return rep(s, n, sep)
  end
  library.find = function(s, pattern, init, plain)
    check_pattern("string.find", s, pattern, plain)
    return find(s, pattern, init, plain)
  end
  library.match = function(s, pattern, init)
    check_pattern("string.match", s, pattern)
    return match(s, pattern, init)
  end
  library.gmatch = function(s, pattern)
    check_pattern("string.gmatch", s, pattern)
    return gmatch(s, pattern)
  end
  library.gsub = function(s, pattern, replacement, n)
    check_pattern("string.gsub", s, pattern)
    if type(replacement) == "string" or type(replacement) == "number" then
      local length = #tostring(s)
      local matches = length + 1
      if tonumber(n) and tonumber(n) < matches then matches = tonumber(n) end
      refuse_long("string.gsub", length + matches * #tostring(replacement))
    end
    return gsub(s, pattern, replacement, n)
  end
end
do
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
end)lua";

// The binding takes these as plain functions, one for each property. They return by value, so a
// script receives a number or a boolean and no reference into the record.
double SongTimeSampleRate(const TAudioScriptSongTime& time) { return time.sample_rate; }
double SongTimeBeatPos(const TAudioScriptSongTime& time) { return time.beat_pos; }
double SongTimeSamplePos(const TAudioScriptSongTime& time) { return time.sample_pos; }
int32_t SongTimeTickPos(const TAudioScriptSongTime& time) { return time.tick_pos; }
bool SongTimePlaying(const TAudioScriptSongTime& time) { return time.playing; }
// A float widened to Lua's double keeps its rounding: 120.1 is read as about 120.0999985, so a
// script cannot rely on comparing it for equality with a decimal.
float SongTimeBpm(const TAudioScriptSongTime& time) { return time.bpm; }
double SongTimeLpb(const TAudioScriptSongTime& time) { return time.lpb; }
double SongTimeTbl(const TAudioScriptSongTime& time) { return time.tbl; }
double SongTimeSamplesPerLine(const TAudioScriptSongTime& time) { return time.samples_per_line; }
int32_t SongTimeCurrentLine(const TAudioScriptSongTime& time) { return time.current_line; }
int32_t SongTimeCurrentTick(const TAudioScriptSongTime& time) { return time.current_tick; }
int32_t SongTimeCurrentSequence(const TAudioScriptSongTime& time) { return time.current_sequence; }

}  // namespace

// The macro is expanded at each call and the result lowered in place. Both set-up functions take
// the name from here, which makes them open the same table; spelling it differently in one of them
// would split the classes over two tables.
TString AudioScriptProductTableName() {
  TString name = ExpandProductMacros(TString(u"$MProductString"));
  name.ToLower();
  return name;
}

// The checking string functions hold the originals and the helpers they need as Lua locals, so
// neither the cleanup nor a script that reassigns a global such as tostring changes what they
// call.
void SetUpLuaAudioDeviceEnvironment(TScriptingEngine* engine) {
  TString output;
  TString error;
  // The chunk's checks run before the library call. "ab" repeated three times with "," between
  // counts 2 * 3 + 1 * 2 = 8 bytes. The pattern "a*b*" on 1000 bytes has two quantifiers and a
  // free start, so 1001 ^ 3, about 1e9, is refused, while "^a*b*" gives 1001 ^ 2, about 1e6, and
  // runs. Error level 3 skips the checker and its wrapper, so the message points at the script's
  // own line.
  engine->ProtectedCall(TString(kAudioScriptSandbox), output, error);
  // Comes after the chunk, since a global table of this name is not on the keep list and would be
  // dropped with the rest. The temporary name lives until the end of the full expression, so its
  // text outlasts the chained calls.
  TLuaModule(engine->LuaState(), AudioScriptProductTableName().CString(kStringEncodingUtf8))
      .Class(TLuaClass<TAudioScriptDeviceImpl>("AudioDevice")
                 .Method("add_parameter", &TAudioScriptDeviceImpl::AddParameter));
}

// Builds on the audio set-up, so a meta script gets "AudioDevice" as well. Calling the audio
// set-up last would run the cleanup over the table that already holds "SongTime".
void SetUpLuaMetaDeviceEnvironment(TScriptingEngine* engine) {
  SetUpLuaAudioDeviceEnvironment(engine);
  // Opens the same table a second time and adds to it. Each property is given a getter and no
  // setter; a new field of the record needs a getter above and an entry here before a script can
  // read it.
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
