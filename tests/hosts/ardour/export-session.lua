-- Reopens a session and exports its session range from the master bus:
--   ardour7-lua export-session.lua <session folder> <session name> <output folder> <file name> <preset id> <samples>
-- (the preset, a 32-bit float WAV at the session's rate, is written by run.sh). Prints the
-- plug-in's reported latency and "session exported" once the export has been written; what
-- follows (closing the session, the tool's exit) is the host's own business.
io.stdout:setvbuf ("no")
local folder, name, output, file, preset, length = arg[1], arg[2], arg[3], arg[4], arg[5], tonumber (arg[6])

local function fail (message)
  print ("FAIL: " .. message)
  os.exit (1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local session = load_session (folder, name)
if not session then fail ("the session does not open") end

for route in session:get_routes ():iter () do
  local processor = route:nth_plugin (0)
  if not processor:isnil () then
    print (string.format ("%s: plug-in %s, latency %d, %d instance(s)", route:name (), processor:display_name (),
      processor:to_insert ():signal_latency (), processor:to_insert ():get_count ()))
  end
end

local export = session:simple_export ()
if not export:set_preset (preset) then fail ("no export preset " .. preset) end
export:set_folder (output)
export:set_name (file)
export:set_range (0, length)
if not export:check_outputs () then fail ("nothing to export") end
if not export:run_export () then fail ("the export failed") end
print ("session exported")
close_session ()
