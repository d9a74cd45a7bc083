-- The device class on a device object made by the script: nothing is open.

local NOT_OPEN = -8.0

test("every device method answers that no device is open", function()
  local t = Z.Tavrel()
  local p150, p393, b = Z.PLL22150(), Z.PLL22393(), Z.Buffer(16)
  local cases = {
    {"GetDeviceInfo", {Z.zpTDeviceInfo()}, NOT_OPEN},
    {"GetBoardModel", {}, 0.0},
    {"GetEepromPLL22150Configuration", {p150}, NOT_OPEN},
    {"GetEepromPLL22393Configuration", {p393}, NOT_OPEN},
    {"GetPLL22150Configuration", {p150}, NOT_OPEN},
    {"GetPLL22393Configuration", {p393}, NOT_OPEN},
    {"LoadDefaultPLLConfiguration", {}, NOT_OPEN},
    {"SetPLL22150Configuration", {p150}, NOT_OPEN},
    {"SetPLL22393Configuration", {p393}, NOT_OPEN},
    {"SetEepromPLL22150Configuration", {p150}, NOT_OPEN},
    {"SetEepromPLL22393Configuration", {p393}, NOT_OPEN},
    {"ActivateTriggerIn", {0x40, 0}, NOT_OPEN},
    {"IsTriggered", {0x60, 1}, false},
    {"GetTriggerOutVector", {0x60}, 0.0},
    {"UpdateTriggerOuts", {}, NOT_OPEN},
    {"SetWireInValue", {0, 1, 1}, NOT_OPEN},
    {"SetWireInValue", {0, 1}, NOT_OPEN},
    {"UpdateWireIns", {}, NOT_OPEN},
    {"GetWireOutValue", {0x20}, 0.0},
    {"UpdateWireOuts", {}, NOT_OPEN},
    {"WriteRegister", {0, 0}, NOT_OPEN},
    {"ReadFromPipeOut", {0xA0, 16, b}, NOT_OPEN},
    {"WriteToPipeIn", {0x80, 16, b}, NOT_OPEN},
    {"ReadFromBlockPipeOut", {0xA0, 16, 16, b}, NOT_OPEN},
    {"WriteToBlockPipeIn", {0x80, 16, 16, b}, NOT_OPEN},
  }
  for _, c in ipairs(cases) do
    local r = results(t[c[1]], t, table.unpack(c[2]))
    eq(r.n, 1, c[1] .. " results")
    eq(r[1], c[3], c[1])
  end
  -- The code reads before the value: a failed read gives 0, not whatever the memory held.
  local r = results(t.ReadRegister, t, 0x10)
  eq(r.n, 2)
  eq(r[1], NOT_OPEN)
  eq(r[2], 0.0)
  eq(results(t.Close, t).n, 0)
  eq(t:UpdateWireIns(), NOT_OPEN)
  eq(t:GetLastErrorMessage(), "Device is not open or no longer available")
end)

test("the binding's own InvalidParameter leaves the last error alone", function()
  local t = Z.Tavrel()
  eq(t:GetDeviceInfo(nil), -20.0)
  eq(t:GetLastErrorMessage(), "Invalid parameter value", "a nil record reaches the device object")
  t:UpdateWireIns()
  eq(t:ReadFromPipeOut(0xA0, 16, Z.Buffer(8)), -20.0)
  eq(t:WriteToPipeIn(0x80, 4, Z.Buffer(2)), -20.0)
  eq(t:WriteToBlockPipeIn(0x80, 2, 4, Z.Buffer()), -20.0)
  eq(t:ReadFromPipeOut(0xA0, 2^31, Z.Buffer()), -20.0, "a length beyond the device's 32-bit count")
  eq(t:GetLastErrorMessage(), "Device is not open or no longer available")
end)

test("wrong arguments raise the runtime's errors before the device is called", function()
  local t, b = Z.Tavrel(), Z.Buffer()
  local cases = {
    -- counts
    {"Error in zpCTavrel::zpCTavrel expected 0..0 args, got 1", Z.Tavrel, 1},
    {"Error in zpCTavrel::UpdateWireIns expected 1..1 args, got 2", t.UpdateWireIns, t, 1},
    {"Error in zpCTavrel::ReadFromBlockPipeOut expected 5..5 args, got 4", t.ReadFromBlockPipeOut, t, 0xA0, 16, b},
    {"Error in zpCTavrel::zpCTavrel_GetAPIVersionMajor expected 0..0 args, got 1", Z.Tavrel.GetAPIVersionMajor, 1},
    -- kinds
    {"Error in zpCTavrel::GetWireOutValue (arg 2), expected 'int' got 'string'", t.GetWireOutValue, t, "x"},
    {"Error in zpCTavrel::IsTriggered (arg 3), expected 'UINT32' got 'boolean'", t.IsTriggered, t, 0x60, true},
    {"Error in zpCTavrel::ReadFromPipeOut (arg 3), expected 'size_t' got 'nil'", t.ReadFromPipeOut, t, 0xA0, nil, b},
    {"Error in zpCTavrel::WriteToPipeIn (arg 4), expected 'zpBuffer const &' got 'number'", t.WriteToPipeIn, t, 0x80, 1, 5},
    {"Error in zpCTavrel::GetDeviceInfo (arg 2), expected 'zpTDeviceInfo *' got 'number'", t.GetDeviceInfo, t, 1},
    {"Error in zpCTavrel::GetBoardModelString (arg 1), expected 'zpCTavrel::BoardModel' got 'table'",
     Z.Tavrel.GetBoardModelString, {}},
    -- conversions
    {"Error in Tavrel_UpdateWireIns (arg 1), expected 'zpCTavrel *' got 'zpBuffer *'", t.UpdateWireIns, b},
    {"Error in Tavrel_SetPLL22150Configuration (arg 2), expected 'zpCPLL22150 *' got 'zpCPLL22393 *'",
     t.SetPLL22150Configuration, t, Z.PLL22393()},
    {"Error in Tavrel_ReadFromPipeOut (arg 4), expected 'zpBuffer *' got 'std::string *'",
     t.ReadFromPipeOut, t, 0xA0, 1, Z.string()},
    {"Error in Tavrel_GetDeviceInfo (arg 2), expected 'zpTDeviceInfo *' got 'zpTFlashLayout *'",
     t.GetDeviceInfo, t, Z.zpTFlashLayout()},
    -- signs
    {"number must not be negative", t.ReadRegister, t, -1},
    {"number must not be negative", t.WriteRegister, t, 0, -1},
    {"number must not be negative", t.ReadFromPipeOut, t, 0xA0, -1, b},
    {"number must not be negative", t.SetWireInValue, t, 3, -1},
    {"number must not be negative", t.SetWireInValue, t, 3, 1, -1},
    {"number must not be negative", Z.Tavrel.FindUSBDeviceModel, 0, -1},
    -- overloads
    {overload_error("Tavrel_SetWireInValue", "zpCTavrel::SetWireInValue(int,unsigned int,unsigned int)",
                    "zpCTavrel::SetWireInValue(int,unsigned int)"), t.SetWireInValue, t, 3},
    {overload_error("Tavrel_SetWireInValue", "zpCTavrel::SetWireInValue(int,unsigned int,unsigned int)",
                    "zpCTavrel::SetWireInValue(int,unsigned int)"), t.SetWireInValue, t, 3, 1, 1, 1},
    {overload_error("Tavrel_SetWireInValue", "zpCTavrel::SetWireInValue(int,unsigned int,unsigned int)",
                    "zpCTavrel::SetWireInValue(int,unsigned int)"), t.SetWireInValue, t, 3, "x"},
    {"Error in zpCTavrel::SetWireInValue (arg 1), expected 'zpCTavrel *' got 'nil'", t.SetWireInValue, nil, 3, 1},
  }
  for _, c in ipairs(cases) do
    raises(c[1], table.unpack(c, 2))
  end
  -- A trailing nil does not survive a table, so these stand alone.
  raises("Error in zpCTavrel::ReadFromPipeOut (arg 4), expected 'zpBuffer &' got 'nil'", t.ReadFromPipeOut, t, 0xA0, 1, nil)
  raises("Error in zpCTavrel::GetEepromPLL22150Configuration (arg 2), expected 'zpCPLL22150 &' got 'nil'",
         t.GetEepromPLL22150Configuration, t, nil)
  raises("Error in zpCTavrel::SetPLL22393Configuration (arg 2), expected 'zpCPLL22393 const &' got 'nil'",
         t.SetPLL22393Configuration, t, nil)
  raises("Error in zpCTavrel::GetLastErrorMessage (arg 1), expected 'zpCTavrel const *' got 'nil'",
         t.GetLastErrorMessage, nil)
  raises("Error in zpCTavrel::UpdateWireIns (arg 1), expected 'zpCTavrel *' got 'nil'", t.UpdateWireIns, nil)
  eq(b:IsEmpty(), true, "no refused read gave the buffer storage")
end)

test("a method called by a script reports the script's line", function()
  local t = Z.Tavrel()
  local ok, message = pcall(function() return t:SetWireInValue(1) end)
  eq(message:match('^%[string "closed_device%.lua"%]:%d+: (Wrong arguments)'), "Wrong arguments")
end)

test("static functions and constants of the class", function()
  local T = Z.Tavrel
  eq(T.GetAPIVersionMajor(), 5.0)
  eq(T.GetAPIVersionMinor(), 3.0)
  eq(T.GetAPIVersionMicro(), 6.0)
  eq(T.GetAPIVersionString(), "5.3.6")
  eq(T.CheckAPIVersion(5, 3, 6), true)
  eq(T.CheckAPIVersion(5, 3, 7), false)
  eq(T.CheckAPIVersion(4, 99, 99), true)
  eq(T.GetErrorString(-8), "DeviceNotOpen")
  eq(T.GetErrorString(0), "Not an error (0)")
  eq(T.GetErrorString(-22), "Unknown error (-22)")
  eq(Z.Tavrel_GetErrorString(-22), "Unknown error (-22)")
  eq(T.FindUSBDeviceModel(0, 0), 0.0)
  eq(T.GetBoardModelString(T.brdQB1200), Z.GetBoardModelString(3))
  eq(T.DeviceNotOpen, -8)
  eq(T.InvalidParameter, -20)
  eq(T.TRXLinkError, nil)
  eq(T.brdUnknown, 0)
  eq(T.brdQB5500AU15P, 60)
  eq(Z.Tavrel_brdQB3100v2LX45, T.brdQB3100v2LX45)
  local n = 0
  for _, v in pairs(T) do
    if math.type(v) == "integer" then n = n + 1 end
  end
  eq(n, 82, "class constants")
end)

test("an object made by the script is collected with its device object", function()
  local weak = setmetatable({}, {__mode = "v"})
  weak[1] = Z.Tavrel()
  collectgarbage()
  collectgarbage()
  eq(weak[1], nil)
  eq(swig_type(Z.Tavrel()), "zpCTavrel *")
end)
