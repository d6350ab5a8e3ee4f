--[[
  The song's MIDI actions. MIDI mappings bound to an action (in the MIDI
  mapping dialog) call invoke_action with the action's name and a Message:
    message:is_trigger(), message:is_switch(), message:is_rel_value(),
    message:is_abs_value(), message.int_value, message.boolean_value,
    message.value_min_scaling, message.value_max_scaling.
  Copy this file to the "Scripts" folder of your preferences to change it.
--]]

-- How many mappings the mapping views offer per sequence slot, track and
-- send track.
MAX_SEQUENCE_MAPPINGS = 128
MAX_TRACK_MAPPINGS = 64
MAX_SEND_TRACK_MAPPINGS = 32

-- name -> function(message)
local actions = {}

-- The names of the actions, in the order the views list them.
function available_actions()
  local names = {}
  for name, _ in pairs(actions) do
    names[#names + 1] = name
  end
  table.sort(names)
  return names
end

-- Runs one action; all document edits it makes form one undo step.
function invoke_action(name, message)
  local action = actions[name]
  if action then
    action(message)
  end
end
