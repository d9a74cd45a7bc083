-- The record classes and the text class of the device module.

local fields = {
  zpTDeviceSensor = {
    {"id", "int"}, {"type", "enum"}, {"name", "text", 64}, {"description", "text", 256},
    {"min", "real"}, {"max", "real"}, {"step", "real"}, {"value", "real"},
  },
  zpTRegisterEntry = {{"address", "word"}, {"data", "word"}},
  zpTTriggerEntry = {{"address", "word"}, {"mask", "word"}},
  zpTFPGAResetProfile = {
    {"magic", "word"}, {"configFileLocation", "word"}, {"configFileLength", "word"},
    {"doneWaitUS", "word"}, {"resetWaitUS", "word"}, {"registerWaitUS", "word"},
    {"registerEntryCount", "word"}, {"triggerEntryCount", "word"},
  },
  zpTFlashLayout = {
    {"sectorCount", "word"}, {"sectorSize", "word"}, {"pageSize", "word"},
    {"minUserSector", "word"}, {"maxUserSector", "word"},
  },
  zpTDeviceMatchInfo = {
    {"productName", "text", 128}, {"productBaseID", "enum"}, {"productID", "int"},
    {"usbVID", "word"}, {"usbPID", "word"}, {"pciDID", "word"},
  },
  zpTDeviceInfo = {
    {"deviceID", "text", 33}, {"serialNumber", "text", 11}, {"productName", "text", 128},
    {"productID", "int"}, {"deviceInterface", "enum"}, {"usbSpeed", "enum"},
    {"deviceMajorVersion", "int"}, {"deviceMinorVersion", "int"},
    {"hostInterfaceMajorVersion", "int"}, {"hostInterfaceMinorVersion", "int"},
    {"isPLL22150Supported", "flag"}, {"isPLL22393Supported", "flag"}, {"isTavrelEnabled", "flag"},
    {"wireWidth", "int"}, {"triggerWidth", "int"}, {"pipeWidth", "int"},
    {"registerAddressWidth", "int"}, {"registerDataWidth", "int"},
    {"hasFMCEEPROM", "flag"}, {"hasResetProfiles", "flag"}, {"fpgaVendor", "enum"},
    {"interfaceCount", "int"}, {"interfaceIndex", "int"},
    {"configuresFromSystemFlash", "flag"}, {"hasQuadConfigFlash", "flag"},
  },
}

-- A value for the n-th field of a kind, different for every field.
local function sample(kind, n, capacity)
  if kind == "int" then return -1000 - n, -1000.0 - n end
  if kind == "enum" then return 70000 + n, 70000.0 + n end
  if kind == "word" then return 4000000000 + n, 4000000000.0 + n end
  if kind == "real" then return n + 0.25, n + 0.25 end
  if kind == "flag" then return n % 2 == 0, n % 2 == 0 end
  local text = string.rep(string.char(64 + n), capacity - 1)
  return text, text
end

test("a new record is all zero", function()
  local info = Z.zpTDeviceInfo()
  eq(info.deviceID, "")
  eq(info.productID, 0.0)
  eq(info.isTavrelEnabled, false)
  eq(info.flashFPGA.maxUserSector, 0.0)
  local profile = Z.zpTFPGAResetProfile()
  eq(profile.magic, 0.0)
  eq(profile.registerEntries.data, 0.0)
  eq(Z.zpTDeviceSensor().value, 0.0)
  profile.magic = Z.zpFPGARESETPROFILE_MAGIC
  eq(profile.magic, 3188292669.0)
end)

test("every field of every record keeps its own value", function()
  for class, list in pairs(fields) do
    local record = Z[class]()
    eq(swig_type(record), class .. " *")
    -- All fields first, then all reads, so a field stored over its neighbour shows.
    for n, f in ipairs(list) do
      record[f[1]] = (sample(f[2], n, f[3]))
    end
    for n, f in ipairs(list) do
      local _, expected = sample(f[2], n, f[3])
      eq(record[f[1]], expected, class .. "." .. f[1])
    end
  end
end)

test("values convert by the kind of their field", function()
  local entry, sensor, info, match = Z.zpTRegisterEntry(), Z.zpTDeviceSensor(), Z.zpTDeviceInfo(), Z.zpTDeviceMatchInfo()
  local cases = {
    {entry, "address", 3.9, 3.0},
    {entry, "address", "0x10", 16.0},
    {entry, "address", 4294967296, 0.0},
    {entry, "address", 4294967297, 1.0},
    {entry, "data", 4294967295, 4294967295.0},
    {sensor, "id", -3.9, -3.0},
    {sensor, "id", " 12 ", 12.0},
    {sensor, "type", 1234, 1234.0},
    {sensor, "min", -0.5, -0.5},
    {sensor, "name", 12, "12"},
    {sensor, "name", 12.0, "12.0"},
    {sensor, "name", "a\0b", "a"},
    {info, "isPLL22150Supported", true, true},
    {match, "productBaseID", -7, -7.0},
  }
  for _, c in ipairs(cases) do
    c[1][c[2]] = c[3]
    eq(c[1][c[2]], c[4], c[2] .. " = " .. tostring(c[3]))
  end
  sensor.name = "kept"
  sensor.name = nil
  eq(sensor.name, "")
end)

test("a text is cut to its capacity less one byte", function()
  local info, sensor = Z.zpTDeviceInfo(), Z.zpTDeviceSensor()
  local forty = string.rep("0123456789", 4)
  info.deviceID = forty
  info.serialNumber = forty
  sensor.name = forty
  eq(info.deviceID, forty:sub(1, 32))
  eq(info.serialNumber, forty:sub(1, 10))
  eq(sensor.name, forty)
  -- A shorter text after a longer one leaves no tail of the longer.
  info.deviceID = "ab"
  eq(info.deviceID, "ab")
  -- The serial number's cut does not spill into the product name behind it.
  eq(info.productName, "")
end)

test("wrong values are refused and leave the record as it was", function()
  local entry, info, profile, sensor = Z.zpTRegisterEntry(), Z.zpTDeviceInfo(), Z.zpTFPGAResetProfile(), Z.zpTDeviceSensor()
  entry.address = 9
  info.flashFPGA.sectorSize = 5
  local set = function(record, field, value) return function() record[field] = value end end
  local cases = {
    {set(entry, "address", -1), "number must not be negative"},
    {set(entry, "address", -0.5), "number must not be negative"},
    {set(entry, "address", 0 / 0), "number must not be negative"},
    {set(entry, "address", "x"), "Error in zpTRegisterEntry::address (arg 2), expected 'UINT32' got 'string'"},
    {set(info, "isPLL22150Supported", 1),
     "Error in zpTDeviceInfo::isPLL22150Supported (arg 2), expected 'bool' got 'number'"},
    {set(info, "isPLL22150Supported", nil),
     "Error in zpTDeviceInfo::isPLL22150Supported (arg 2), expected 'bool' got 'nil'"},
    {set(info, "usbSpeed", {}), "Error in zpTDeviceInfo::usbSpeed (arg 2), expected 'zpEUSBSpeed' got 'table'"},
    {set(sensor, "name", {}), "Error in zpTDeviceSensor::name (arg 2), expected 'char [(64)]' got 'table'"},
    {set(info, "flashFPGA", nil), "Error in zpTDeviceInfo::flashFPGA (arg 2), expected 'zpTFlashLayout *' got 'nil'"},
    {set(info, "flashFPGA", 5), "Error in zpTDeviceInfo::flashFPGA (arg 2), expected 'zpTFlashLayout *' got 'number'"},
    {set(info, "flashFPGA", Z.zpTRegisterEntry()),
     "Error in zpTDeviceInfo_flashFPGA_set (arg 2), expected 'zpTFlashLayout *' got 'zpTRegisterEntry *'"},
    {set(profile, "registerEntries", 5),
     "Error in zpTFPGAResetProfile::registerEntries (arg 2), expected 'zpTRegisterEntry [256]' got 'number'"},
    {set(profile, "triggerEntries", profile.registerEntries),
     "Error in zpTFPGAResetProfile_triggerEntries_set (arg 2), expected 'zpTTriggerEntry *' got 'zpTRegisterEntry *'"},
    {set(profile, "padBytes2", profile.wireInValues),
     "Error in zpTFPGAResetProfile_padBytes2_set (arg 2), expected 'unsigned char *|UINT8 *' got 'UINT32 *|unsigned int *'"},
    {set(profile, "wireInValues", nil),
     "Error in zpTFPGAResetProfile::wireInValues (arg 2), expected 'UINT32 [32]' got 'nil'"},
    {function() return Z.zpTFlashLayout(1) end, "Error in zpTFlashLayout::zpTFlashLayout expected 0..0 args, got 1"},
  }
  for _, c in ipairs(cases) do
    raises(c[2], c[1])
  end
  local ok, message = pcall(set(entry, "nothing", 1))
  eq(message:match('^%[string "records%.lua"%]:%d+: (.*)$'),
     "Assignment not possible. No setter/member with this name. For custom assignments implement __setitem method.")
  eq(entry.address, 9.0)
  eq(info.flashFPGA.sectorSize, 5.0)
  eq(entry.nothing, nil)
end)

test("field operations called directly check their object", function()
  local get = getmetatable(Z.zpTRegisterEntry())[".get"]
  local set = getmetatable(Z.zpTRegisterEntry())[".set"]
  raises("Error in zpTRegisterEntry::address expected 1..1 args, got 0", get.address)
  raises("Error in zpTRegisterEntry::address expected 2..2 args, got 1", set.address, Z.zpTRegisterEntry())
  raises("Error in zpTRegisterEntry::address (arg 1), expected 'zpTRegisterEntry *' got 'nil'", get.address, nil)
  raises("Error in zpTRegisterEntry::address (arg 1), expected 'zpTRegisterEntry *' got 'nil'", set.address, nil, 1)
  raises("Error in zpTRegisterEntry_address_get (arg 1), expected 'zpTRegisterEntry *' got 'zpTTriggerEntry *'",
         get.address, Z.zpTTriggerEntry())
  raises("Error in zpTRegisterEntry_address_set (arg 1), expected 'zpTRegisterEntry *' got 'zpTTriggerEntry *'",
         set.address, Z.zpTTriggerEntry(), 1)
end)

test("views act on the record that holds them", function()
  local info = Z.zpTDeviceInfo()
  info.flashSystem.sectorCount = 7
  eq(info.flashSystem.sectorCount, 7.0)
  eq(info.flashFPGA.sectorCount, 0.0)
  local layout = Z.zpTFlashLayout()
  layout.pageSize = 256
  layout.maxUserSector = 31
  info.flashFPGA = layout
  layout.pageSize = 1
  eq(info.flashFPGA.pageSize, 256.0)
  eq(info.flashFPGA.maxUserSector, 31.0)
  info.flashFPGA = info.flashSystem
  eq(info.flashFPGA.sectorCount, 7.0)

  local first, second = Z.zpTFPGAResetProfile(), Z.zpTFPGAResetProfile()
  first.registerEntries.address = 5
  first.triggerEntries.mask = 0x80
  second.registerEntries = first.registerEntries
  second.triggerEntries = first.triggerEntries
  eq(second.registerEntries.address, 5.0)
  eq(second.triggerEntries.mask, 128.0)
  eq(first.registerEntryCount, 0.0, "the count is no part of the entries")
end)

test("views compare by the storage they refer to; pointer values do not", function()
  local info, profile = Z.zpTDeviceInfo(), Z.zpTFPGAResetProfile()
  eq(info.flashSystem == info.flashSystem, true)
  eq(info.flashSystem == info.flashFPGA, false)
  eq(swig_equals(profile.padBytes2, profile.padBytes2), true)
  eq(profile.padBytes2 == profile.padBytes2, false)
  eq(swig_type(profile.padBytes2), "unsigned char *|UINT8 *")
  eq(swig_type(profile.padBytes1), "UINT32 *|unsigned int *")
  eq(getmetatable(profile.wireInValues), nil)
end)

test("a view keeps its record alive", function()
  local weak = setmetatable({}, {__mode = "v"})
  for _, read in ipairs({
    function(p) return p.registerEntries end,
    function(p) return p.padBytes2 end,
    function(p) return p.triggerEntries end,
  }) do
    weak[1] = Z.zpTFPGAResetProfile()
    local view = read(weak[1])
    collectgarbage()
    collectgarbage()
    eq(weak[1] ~= nil, true, "record of a live view")
    view = nil
    collectgarbage()
    collectgarbage()
    eq(weak[1], nil, "record once the view is gone")
  end
  -- Used after the script dropped its record: still the record's storage.
  local layout = Z.zpTDeviceInfo().flashSystem
  collectgarbage()
  collectgarbage()
  layout.sectorCount = 9
  eq(layout.sectorCount, 9.0)
end)

test("the text class", function()
  local s = Z.string()
  eq(s:size(), 0.0)
  eq(s:empty(), true)
  eq(swig_type(s), "std::string *")
  s:assign("hello")
  eq(s:length(), 5.0)
  eq(s:size(), 5.0)
  eq(s:empty(), false)
  eq(s:c_str(), "hello")
  eq(s:data(), "hello")
  s:assign(42)
  eq(s:c_str(), "42")
  eq(Z.string(12.5):c_str(), "12.5")
  eq(Z.string("a\0b"):size(), 1.0)
  local other = Z.string()
  local wrong = overload_error("new_string", "std::string::string()", "std::string::string(char const *)")
  raises("Error in std::string::string (arg 1), expected 'char const *' got 'nil'", Z.string, nil)
  raises(wrong, Z.string, "a", "b")
  raises(wrong, Z.string, {})
  raises("Error in std::string::size expected 1..1 args, got 0", s.size)
  raises("Error in std::string::assign expected 2..2 args, got 1", s.assign, s)
  raises("Error in std::string::size (arg 1), expected 'std::string const *' got 'nil'", s.size, nil)
  raises("Error in std::string::assign (arg 2), expected 'char const *' got 'nil'", s.assign, s, nil)
  raises("Error in string_c_str (arg 1), expected 'std::string *' got 'zpBuffer *'", s.c_str, Z.Buffer())
  eq(other:size(), 0.0)
end)

test("errors of methods carry the script position", function()
  local s = Z.string()
  local ok, message = pcall(function() return s.size() end)
  eq(ok, false)
  eq(message:match('^%[string "records%.lua"%]:%d+: (.*)$'), "Error in std::string::size expected 1..1 args, got 0")
end)
