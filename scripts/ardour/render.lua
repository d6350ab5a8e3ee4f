-- Headless session (from the shared render tool; this copy can restore a chunk): MIDI track = Render Note Generator -> plug-in (LXVST) -> master; exports @SECONDS@ s to @OUT@/render.wav.
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
local s = create_session("@SESSION@", "render", @RATE@)
assert(s, "could not create the session")
local tl = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, ARDOUR.PluginInfo(), nil, nil, 1, "synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
for t in tl:iter() do
  local r = t:to_route()
  r:add_processor_by_index(ARDOUR.LuaAPI.new_luaproc(Session, "Render Note Generator"), 0, nil, true)
  local plug = ARDOUR.LuaAPI.new_plugin(Session, "@PLUGIN@", ARDOUR.PluginType.LXVST, "")
  assert(not plug:isnil(), "plug-in not found: @PLUGIN@")
  print("plugin", plug:name())
  r:add_processor_by_index(plug, 1, nil, true)
  if "@CHUNK@" == "1" then
    -- The state the host keeps: a chunk preset, loaded as a session restore would.
    local pi = plug:to_insert():plugin(0)
    local pr = pi:preset_by_label("Chunk")
    if pr then print("preset", pi:load_preset(pr)) else print("preset", "missing") end
  end
end
local ex = Session:simple_export()
-- Ardour's "WAV @ session-rate" preset: the default one normalizes, which would hide the level.
print("format", ex:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"))
ex:set_folder("@OUT@")
ex:set_name("render")
ex:set_range(0, @SECONDS@ * @RATE@)
print("outputs", ex:check_outputs())
print("run", ex:run_export())
close_session()
