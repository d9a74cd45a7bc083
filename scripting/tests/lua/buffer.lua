-- The Buffer class of the device module.

test("a buffer is empty, sized or shares another's storage", function()
  local empty, none, four = Z.Buffer(), Z.Buffer(0), Z.Buffer(4)
  eq(empty:IsEmpty(), true)
  eq(#empty, 0.0)
  eq(empty:GetSize(), 0.0)
  eq(none:IsEmpty(), false)
  eq(none:GetSize(), 0.0)
  eq(four:GetSize(), 4.0)
  eq(four:__len(four), 4.0)
  for i = 0, 3 do eq(four[i], 0.0, "byte " .. i) end
  eq(Z.Buffer("16"):GetSize(), 16.0)
  eq(Z.Buffer(2.9):GetSize(), 2.0)

  local copy = Z.Buffer(four)
  copy[0] = 7
  eq(four[0], 7.0)
  eq(copy == four, false)
  eq(swig_equals(copy, four), false)
  eq(Z.Buffer(empty):IsEmpty(), true)
  eq(swig_type(four), "zpBuffer *")
end)

test("indexing stores the low eight bits and refuses bytes outside the buffer", function()
  local b = Z.Buffer(4)
  b[3] = 255
  b[0] = 256
  b[1] = 300
  b[2] = 65.9
  eq(b[3], 255.0)
  eq(b[0], 0.0)
  eq(b[1], 44.0)
  eq(b[2], 65.0)
  eq(b[1.9], 44.0)
  eq(b:__getitem(3), 255.0)
  b:__setitem(3, 1)
  eq(b[3], 1.0)
  local get = function(buffer, i) return buffer[i] end
  local set = function(buffer, i, v) buffer[i] = v end
  raises("Invalid buffer index 4 (size is 4)", set, b, 4, 1)
  raises("Invalid buffer index 4 (size is 4)", get, b, 4)
  raises("Invalid buffer index 0 (size is 0)", get, Z.Buffer(), 0)
  raises("Invalid buffer index 0 (size is 0)", get, Z.Buffer(0), 0)
  raises("Invalid buffer index 9007199254740992 (size is 4)", get, b, 2^53)
  raises("number must not be negative", get, b, -1)
  raises("number must not be negative", set, b, -1, 0)
  raises("number must not be negative", set, b, 0, -1)
  raises("Error in zpBuffer::__getitem (arg 2), expected 'size_t' got 'string'", get, b, "size")
  raises("Error in zpBuffer::__setitem (arg 3), expected 'unsigned int' got 'boolean'", set, b, 0, true)
  eq(b[3], 1.0, "unchanged by the failed stores")
end)

test("an index or a value past its type's range is refused, never taken as a small one", function()
  local b = Z.Buffer(4)
  for i = 0, 3 do b[i] = 10 + i end
  local get = function(buffer, i) return buffer[i] end
  local set = function(buffer, i, v) buffer[i] = v end
  local past = "Invalid buffer index 18446744073709551615 (size is 4)"
  local negative = "number must not be negative"
  local indexes = {
    {math.huge, past}, {1e300, past}, {2^64, past}, {2^64 + 4096, past},
    {2^32, "Invalid buffer index 4294967296 (size is 4)"},
    {2^32 + 1, "Invalid buffer index 4294967297 (size is 4)"},
    {-math.huge, negative}, {-1, negative}, {0/0, negative},
  }
  for _, c in ipairs(indexes) do
    raises(c[2], get, b, c[1])
    raises(c[2], set, b, c[1], 99)
    raises(c[2], b.__setitem, b, c[1], 99)
  end
  for i = 0, 3 do eq(b[i], 10.0 + i, "byte " .. i .. " unchanged") end

  -- A value past "unsigned int" is its largest value, whose low eight bits are stored.
  local values = {{math.huge, 255.0}, {1e300, 255.0}, {2^64, 255.0}, {2^64 + 4096, 255.0},
                  {2^32, 255.0}, {2^32 + 1, 255.0}, {2^32 - 1, 255.0}, {2^32 - 256, 0.0}}
  for _, c in ipairs(values) do
    b[1] = c[2] == 0.0 and 1 or 0
    b[1] = c[1]
    eq(b[1], c[2], "b[1] = " .. tostring(c[1]))
  end
  for _, v in ipairs({-math.huge, -1, 0/0}) do raises(negative, set, b, 1, v) end
end)

test("a finalized buffer is refused by each way of using it", function()
  local b = Z.Buffer(4)
  getmetatable(b).__gc(b)
  local gone = function(name) return "Error in zpBuffer::" .. name .. " (arg 1), the 'zpBuffer *' object no longer exists" end
  raises(gone("zpBuffer"), Z.Buffer, b)
  raises(gone("GetSize"), b.GetSize, b)
  raises(gone("__getitem"), function() return b[0] end)
  raises(gone("__setitem"), function() b[0] = 1 end)
  raises(gone("__len"), b.__len, b, b)
end)

test("wrong constructions and calls raise the runtime's errors", function()
  local wrong = overload_error("new_Buffer", "zpBuffer::zpBuffer()", "zpBuffer::zpBuffer(size_t)",
                               "zpBuffer::zpBuffer(zpBuffer const &)")
  raises(wrong, Z.Buffer, nil)
  raises(wrong, Z.Buffer, 1, 2)
  raises(wrong, Z.Buffer, "x")
  raises(wrong, Z.Buffer, Z.string())
  raises("number must not be negative", Z.Buffer, -1)
  raises("Buffer of 1125899906842624 bytes cannot be allocated", Z.Buffer, 2^50)
  raises("Buffer of 2147483648 bytes cannot be allocated", Z.Buffer, 2^31)
  raises("Buffer of 9223372036854775807 bytes cannot be allocated", Z.Buffer, math.maxinteger)
  -- Sizes past the size type's range do not wrap to a small buffer.
  raises("Buffer of 1e+300 bytes cannot be allocated", Z.Buffer, 1e300)
  raises("Buffer of 1.844674407371e+19 bytes cannot be allocated", Z.Buffer, 2^64)
  raises("Buffer of inf bytes cannot be allocated", Z.Buffer, math.huge)
  raises("number must not be negative", Z.Buffer, -math.huge)
  raises("number must not be negative", Z.Buffer, 0/0)
  raises("number must not be negative", Z.Buffer, math.mininteger)
  local b = Z.Buffer(1)
  raises("Error in zpBuffer::IsEmpty expected 1..1 args, got 2", b.IsEmpty, b, 1)
  raises("Error in zpBuffer::IsEmpty (arg 1), expected 'zpBuffer const *' got 'nil'", b.IsEmpty, nil)
  raises("Error in Buffer_GetSize (arg 1), expected 'zpBuffer *' got 'std::string *'", b.GetSize, Z.string())
  raises("Error in zpBuffer::__len expected 2..2 args, got 1", b.__len, b)
  raises("Error in zpBuffer::__setitem (arg 1), expected 'zpBuffer *' got 'nil'", b.__setitem, nil, 0, 0)
end)

-- Called by the host with a buffer of its own.
function fill_host_buffer(buffer, value)
  for i = 0, #buffer - 1 do buffer[i] = value + i end
  return Z.Buffer(buffer), #buffer
end
