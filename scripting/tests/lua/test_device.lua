-- The device class on the simulated test device, bound as zpTR. Its pipes give lettered data; it
-- has no wires, triggers, registers or clock chips.

local UNSUPPORTED = -15.0

test("device information fills a record", function()
  local info = Z.zpTDeviceInfo()
  eq(zpTR:GetDeviceInfo(info), 0.0)
  eq(info.serialNumber, "TEST000001")
  eq(info.deviceID, "Test device ID")
  eq(info.productName, "Test product")
  eq(info.isTavrelEnabled, true)
  eq(info.hasResetProfiles, true)
  eq(zpTR:GetBoardModel(), info.productID)
  eq(zpTR:GetLastErrorMessage(), "Operation completed successfully")
end)

test("a pipe read gives an empty buffer storage of exactly the length", function()
  local b = Z.Buffer()
  local earlier = Z.Buffer(b)
  eq(zpTR:ReadFromPipeOut(0xA0, 16, b), 16.0)
  eq(b:GetSize(), 16.0)
  eq(b[0], 65.0)
  eq(b[15], 80.0)
  eq(earlier:IsEmpty(), true, "an earlier copy of the empty buffer stays empty")

  local none = Z.Buffer()
  eq(zpTR:ReadFromPipeOut(0xA0, 0, none), 0.0)
  eq(none:IsEmpty(), false)
  eq(none:GetSize(), 0.0)
end)

test("a pipe read writes into the storage the buffer shares", function()
  local big = Z.Buffer(8)
  local copy = Z.Buffer(big)
  big[6] = 9
  eq(zpTR:ReadFromPipeOut(0xA0, 4, big), 4.0)
  eq(copy[0], 65.0)
  eq(copy[3], 68.0)
  eq(copy[6], 9.0, "bytes past the length are left")
  eq(zpTR:ReadFromBlockPipeOut(0xA0, 2, 8, big), 8.0)
  eq(copy[7], 72.0)
  eq(zpTR:ReadFromPipeOut(0xBF, 8, big), 4.0, "a short transfer reports what moved")
end)

test("pipe writes send the first length bytes of the buffer", function()
  eq(zpTR:WriteToPipeIn(0x80, 4, Z.Buffer(6)), 4.0)
  eq(zpTR:WriteToBlockPipeIn(0x80, 2, 4, Z.Buffer(4)), 4.0)
  eq(zpTR:WriteToPipeIn(0x9F, 4, Z.Buffer(4)), 2.0)
  -- An empty transfer from an empty buffer still reaches the device, which judges the endpoint.
  eq(zpTR:WriteToPipeIn(0x80, 0, Z.Buffer()), 0.0)
  eq(zpTR:WriteToPipeIn(0x7F, 0, Z.Buffer()), -9.0)
end)

test("device failures come back as codes and stay as the last error", function()
  local b = Z.Buffer(4)
  eq(zpTR:ReadFromPipeOut(0x80, 4, b), -9.0)
  eq(zpTR:GetLastErrorMessage(), "Invalid endpoint outside of valid range")
  eq(zpTR:ReadFromBlockPipeOut(0xA0, 3, 3, b), -10.0)
  eq(Z.Tavrel.GetErrorString(-10), "InvalidBlockSize")
  eq(zpTR:UpdateWireIns(), UNSUPPORTED)
  -- The binding's own answer to a short buffer does not touch it.
  eq(zpTR:ReadFromPipeOut(0xA0, 16, b), -20.0)
  eq(zpTR:WriteToPipeIn(0x80, 16, b), -20.0)
  eq(zpTR:GetLastErrorMessage(), "Requested operation not supported by the device")
end)

test("what the test device lacks answers UnsupportedFeature", function()
  local p150, p393 = Z.PLL22150(), Z.PLL22393()
  local cases = {
    {"GetEepromPLL22150Configuration", p150}, {"GetEepromPLL22393Configuration", p393},
    {"GetPLL22150Configuration", p150}, {"GetPLL22393Configuration", p393},
    {"SetPLL22150Configuration", p150}, {"SetPLL22393Configuration", p393},
    {"SetEepromPLL22150Configuration", p150}, {"SetEepromPLL22393Configuration", p393},
    {"LoadDefaultPLLConfiguration"}, {"UpdateWireIns"}, {"UpdateWireOuts"}, {"UpdateTriggerOuts"},
    {"ActivateTriggerIn", 0x40, 1}, {"WriteRegister", 1, 2},
  }
  for _, c in ipairs(cases) do
    eq(zpTR[c[1]](zpTR, table.unpack(c, 2)), UNSUPPORTED, c[1])
  end
  local r = results(zpTR.ReadRegister, zpTR, 1)
  eq(r[1], UNSUPPORTED)
  eq(r[2], 0.0)
  eq(zpTR:SetWireInValue(0, 5), 0.0, "the cache takes the value; sending it is what fails")
  eq(zpTR:GetWireOutValue(0x20), 0.0)
  eq(zpTR:IsTriggered(0x60, 0xFFFFFFFF), false)
end)

test("the host's device is one object however often a script meets it", function()
  eq(swig_type(zpTR), "zpCTavrel *")
  eq(zpTR == again, true)
  eq(swig_equals(zpTR, again), true)
end)

-- Run last by the host: closing through the script closes the host's device.
function close_device()
  zpTR:Close()
  return zpTR:UpdateWireIns()
end
