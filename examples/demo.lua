-- The script of the demo profile (demo.xtr). Its output goes to the device window's script debug
-- log: the colour button's menu shows it.

local shownLevel = nil
local fired = 0

-- Runs once the profile's panels are loaded.
function DemoStarted(event)
  DebugLog("Demo profile loaded: the counter panel moves by itself, the wires panel answers the controls.")
end

-- The read-back display's callback runs on every update; it reports only a change.
function LevelReadBack(display, event)
  local value = event:GetValue()
  if value ~= shownLevel then
    shownLevel = value
    DebugPrintf("Wire-out 0x21 reads back %d", value)
  end
end

-- Trigger-out 0x60 bit 1: the Fire button's trigger-in came back.
function FireLooped(event)
  fired = fired + 1
  DebugPrintf("Fire came back on trigger-out 0x%02X bit %d (%d so far)", event:GetEndpoint(), event:GetBit(), fired)
end
