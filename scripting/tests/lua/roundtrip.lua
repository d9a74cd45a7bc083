-- A whole round trip on a board the host has just configured with a design whose wire-ins start
-- at `seed`: wires out and back, then 1 MiB through the pipes, compared byte for byte.

local function word(v) return (v & 0xFFFFFFFF) + 0.0 end

function round_trip(seed)
  assert(zpTR:UpdateWireOuts() == 0, zpTR:GetLastErrorMessage())
  for i = 0, 31 do
    local got = zpTR:GetWireOutValue(0x20 + i)
    if got ~= word(~(seed + i)) then return "configured wire-out " .. i .. " reads " .. got end
  end
  for i = 0, 31 do zpTR:SetWireInValue(i, 0x01010101 * i) end
  assert(zpTR:UpdateWireIns() == 0, zpTR:GetLastErrorMessage())
  assert(zpTR:UpdateWireOuts() == 0, zpTR:GetLastErrorMessage())
  for i = 0, 31 do
    local got = zpTR:GetWireOutValue(0x20 + i)
    if got ~= word(~(0x01010101 * i)) then return "wire-out " .. i .. " reads " .. got end
  end

  local size = 1 << 20
  local out = Zephlon.Buffer(size)
  for i = 0, size - 1 do out[i] = i * 7 + (i >> 8) end
  local written = zpTR:WriteToPipeIn(0x80, size, out)
  if written ~= size then return "wrote " .. written end
  local back = Zephlon.Buffer()
  local read = zpTR:ReadFromPipeOut(0xA0, size, back)
  if read ~= size or back:GetSize() ~= size then return "read " .. read end
  for i = 0, size - 1 do
    if back[i] ~= out[i] then return "byte " .. i .. " reads " .. back[i] .. ", sent " .. out[i] end
  end
  return "ok"
end
