--[[
  The song's OSC actions. Messages arrive as "/<product>/<address>"; the
  built-in ones ("/trigger/midi", "/trigger/note_on", "/trigger/note_off")
  are handled before this script is asked.
  Copy this file to the "Scripts" folder of your preferences to change it.
--]]

-- address -> { arguments = { type names }, description = text,
--              handler = function(arguments) -> true when handled }
local messages = {}

-- The messages this script understands, for the OSC views.
function available_messages()
  local list = {}
  for name, message in pairs(messages) do
    list[#list + 1] = {
      name = name,
      arguments = message.arguments,
      description = message.description
    }
  end
  table.sort(list, function(a, b) return a.name < b.name end)
  return list
end

-- Handles one received message: arguments is a sequence of
-- { tag = <OSC type tag>, value = <value> }. Returns true when handled.
function process_message(address, arguments)
  local message = messages[address]
  if message then
    return message.handler(arguments) == true
  end
  return false
end
