-- The device class on a simulated USB 3.0 board (its boot design echoes wire-ins inverted as
-- wire-outs, raises trigger-out n for trigger-in n, keeps registers and loops pipe 0x80 to 0xA0).

local function word(v) return (v & 0xFFFFFFFF) + 0.0 end

test("device information of the board", function()
  local info = Z.zpTDeviceInfo()
  eq(zpTR:GetDeviceInfo(info), 0.0)
  eq(info.serialNumber, "SIM0000001")
  eq(info.productID, Z.Tavrel.brdQB4100K160T + 0.0)
  eq(info.deviceInterface, Z.ZP_INTERFACE_USB3 + 0.0)
  eq(info.isTavrelEnabled, true)
  eq(zpTR:GetBoardModel(), Z.Tavrel.brdQB4100K160T + 0.0)
end)

test("wire-ins go out and come back inverted as wire-outs", function()
  eq(zpTR:UpdateWireOuts(), 0.0)
  eq(zpTR:GetWireOutValue(0x20), word(~0x5EED0000), "the design's own wire-ins, read back")
  eq(zpTR:SetWireInValue(0x03, 0x12345678), 0.0)
  eq(zpTR:SetWireInValue(0x1F, 0xFFFF, 0xFF00), 0.0)
  eq(zpTR:UpdateWireIns(), 0.0)
  eq(zpTR:UpdateWireOuts(), 0.0)
  eq(zpTR:GetWireOutValue(0x23), word(~0x12345678))
  eq(zpTR:GetWireOutValue(0x3F), word(~(((0x5EED0000 + 31) & ~0xFF00) | 0xFF00)), "only the masked bits changed")
  eq(zpTR:SetWireInValue(0x03, 0xFF, 0x0F), 0.0)
  zpTR:UpdateWireIns()
  zpTR:UpdateWireOuts()
  eq(zpTR:GetWireOutValue(0x23), word(~0x1234567F))
end)

test("endpoints outside their ranges", function()
  eq(zpTR:SetWireInValue(0x20, 1), -9.0)
  eq(zpTR:GetWireOutValue(0x1F), 0.0)
  eq(zpTR:GetLastErrorMessage(), "Invalid endpoint outside of valid range")
  eq(zpTR:ActivateTriggerIn(0x60, 0), -9.0)
  eq(zpTR:GetTriggerOutVector(0x40), 0.0)
  eq(zpTR:IsTriggered(0x80, 1), false)
end)

test("trigger-ins raise trigger-outs; words are never negative", function()
  eq(zpTR:ActivateTriggerIn(0x45, 3), 0.0)
  eq(zpTR:ActivateTriggerIn(0x40, 31), 0.0)
  eq(zpTR:UpdateTriggerOuts(), 0.0)
  eq(zpTR:GetTriggerOutVector(0x65), 8.0)
  eq(zpTR:IsTriggered(0x65, 8), true)
  eq(zpTR:IsTriggered(0x65, 4), false)
  eq(zpTR:GetTriggerOutVector(0x60), 2147483648.0)
end)

test("registers are written and read back as two results", function()
  eq(zpTR:WriteRegister(0x1000, 0xDEADBEEF), 0.0)
  local r = results(zpTR.ReadRegister, zpTR, 0x1000)
  eq(r.n, 2)
  eq(r[1], 0.0)
  eq(r[2], 3735928559.0)
end)

test("pipes in and out, plain and in blocks", function()
  local out = Z.Buffer(4096)
  for i = 0, 4095 do out[i] = i * 7 end
  eq(zpTR:WriteToPipeIn(0x80, 2048, out), 2048.0)
  local back = Z.Buffer()
  eq(zpTR:ReadFromPipeOut(0xA0, 2048, back), 2048.0)
  for i = 0, 2047 do
    if back[i] ~= out[i] then eq(back[i], out[i], "byte " .. i) end
  end
  eq(zpTR:WriteToBlockPipeIn(0x80, 1024, 4096, out), 4096.0)
  local blocks = Z.Buffer(4096)
  eq(zpTR:ReadFromBlockPipeOut(0xA0, 1024, 4096, blocks), 4096.0)
  eq(blocks[4095], out[4095])
  eq(blocks[1000], out[1000])
end)

test("the board has no clock chips", function()
  eq(zpTR:GetPLL22393Configuration(Z.PLL22393()), -15.0)
  eq(zpTR:SetPLL22150Configuration(Z.PLL22150()), -15.0)
  eq(zpTR:LoadDefaultPLLConfiguration(), -15.0)
  eq(zpTR:GetLastErrorMessage(), "Requested operation not supported by the device")
end)

-- Called by the host, which then reads the board's log.
function send_wire_in(endpoint, value)
  zpTR:SetWireInValue(endpoint, value)
  return zpTR:UpdateWireIns()
end

function send_pipe(length, seed)
  local b = Z.Buffer(length)
  for i = 0, length - 1 do b[i] = seed + i end
  return zpTR:WriteToPipeIn(0x80, length, b)
end

function close_device()
  zpTR:Close()
  return zpTR:UpdateWireIns()
end
