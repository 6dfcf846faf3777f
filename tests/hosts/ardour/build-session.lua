-- Builds an Ardour session with one track of N channels through one plug-in, and saves it:
--   ardour7-lua build-session.lua <session folder> <session name> <channels> <format> <plug-in id> Angle=<°> Width=<%> Gain=<dB>
-- format is LV2, VST3 or LXVST; the plug-in id is the LV2 URI or the plug-in's name. The
-- track feeds the plug-in every channel and takes the plug-in's binaural pair to the master
-- bus as it is (no strict I/O, no panning); the plug-in's Angle, Width and Gain are set as
-- given, so that an export of the reopened session shows whether the plug-in's state came
-- back. (Values come as Name=value: the tool would read a bare negative number as an option.)
-- "session built" says that all of it was done: what happens after it (closing the session,
-- the tool's own exit) is the host's business.
io.stdout:setvbuf ("no")
local folder, name, channels, format, id = arg[1], arg[2], tonumber (arg[3]), arg[4], arg[5]
local values = {}
for i = 6, 8 do
  local key, value = arg[i]:match ("^(%a+)=(.+)$")
  values[key] = tonumber (value)
end

local function fail (message)
  print ("FAIL: " .. message)
  os.exit (1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = create_session (folder, name, 48000)
if not session then fail ("no session") end

local tracks = session:new_audio_track (channels, 2, nil, 1, "Surround", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tracks:front ()
track:set_strict_io (false)

local types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3, LXVST = ARDOUR.PluginType.LXVST }
local plugin = ARDOUR.LuaAPI.new_plugin (session, id, types[format], "")
if plugin:isnil () then fail ("Ardour does not find the " .. format .. " plug-in " .. id) end
if track:add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("the track does not take the plug-in") end

local insert = plugin:to_insert ()

-- Ardour gives the track as many outputs as inputs, and outputs past the plug-in's carry what
-- the track holds there; the binaural pair needs two. A plug-in with more outputs (VST 2.4:
-- eight) keeps them all, connected in turn to the master's two inputs: those past the pair
-- must then be silent.
local outputs = track:output ()
while outputs:n_ports ():n_audio () > math.max (2, insert:output_streams ():n_audio ()) do
  if outputs:remove_port (outputs:audio (outputs:n_ports ():n_audio () - 1), nil) ~= 0 then fail ("an output stays") end
end

print (string.format ("plug-in: %d in, %d out, %d instance(s), latency %d; track outputs: " .. outputs:n_ports ():n_audio (),
  insert:input_streams ():n_audio (), insert:output_streams ():n_audio (), insert:get_count (), insert:signal_latency ()))

-- What Ardour lists as the plug-in's own parameters: Angle, Width, Gain (and VST3's Bypass),
-- each named, nothing else.
if format ~= "LV2" then
  local shown, names = insert:plugin (0), {}
  for i = 0, shown:parameter_count () - 1 do
    local label = shown:parameter_label (i)
    if label == "" then fail ("parameter " .. i .. " has no name") end
    names[#names + 1] = label
  end
  print ("parameters: " .. table.concat (names, ", "))
  local expected = format == "VST3" and "Angle, Width, Gain, Bypass" or "Angle, Width, Gain"
  if table.concat (names, ", ") ~= expected then fail ("Ardour lists other parameters than " .. expected) end
end

-- Every output as it comes: the binaural pair on the master bus's two inputs.
for _, route in ipairs ({ track, session:master_out () }) do
  route:panner_shell ():set_bypassed (true)
end

-- The LV2 plug-ins hold their parameters as properties in degrees and percent, the VST
-- plug-ins as values 0…1 (Angle 0…360°, Width 0…100 %, Gain -90…+10 dB).
if format == "LV2" then
  local automatable = plugin:to_automatable ()
  for parameter in automatable:all_automatable_params ():iter () do
    local control = automatable:automation_control (parameter, false)
    for key, value in pairs (values) do
      if control:name ():find ("^property%-.*:" .. key .. "$") then
        control:set_value (value, PBD.GroupControlDisposition.NoGroup)
      end
    end
  end
else
  ARDOUR.LuaAPI.set_processor_param (plugin, 0, values.Angle / 360)
  ARDOUR.LuaAPI.set_processor_param (plugin, 1, values.Width / 100)
  ARDOUR.LuaAPI.set_processor_param (plugin, 2, (values.Gain + 90) / 100)
end
-- The plug-in takes the change in its next cycles.
ARDOUR.LuaAPI.usleep (1000000)

if session:save_state ("", false, false, false, false, false) ~= 0 then fail ("the session was not saved") end
print ("session built")
close_session ()
