-- The checks the Lua test scripts share. A script registers its tests with `test`; the C++ side
-- runs them one by one through `run_test` and reports each failure under the test's name.

Z = Zephlon
tests = {}

function test(name, body)
  tests[#tests + 1] = {name = name, body = body}
end

function test_count()
  return #tests
end

function run_test(i)
  local t = tests[i]
  local ok, message = xpcall(t.body, function(m) return debug.traceback(tostring(m), 2) end)
  collectgarbage()
  return t.name, ok and "" or message
end

local function describe(v)
  return string.format("%q (%s)", tostring(v), math.type(v) or type(v))
end

-- Equal in value and in number subtype, so 5.0 differs from 5.
function eq(actual, expected, what)
  if actual ~= expected or math.type(actual) ~= math.type(expected) then
    error(string.format("%s: got %s, expected %s", what or "value", describe(actual), describe(expected)), 2)
  end
end

-- Calls f(...) protected and compares the error text exactly.
function raises(expected, f, ...)
  local ok, message = pcall(f, ...)
  if ok then
    error("no error; expected " .. string.format("%q", expected), 2)
  end
  if message ~= expected then
    error(string.format("error text\n  got      %q\n  expected %q", tostring(message), expected), 2)
  end
end

-- The results of f(...) as a list, with their count.
function results(f, ...)
  return table.pack(f(...))
end

function overload_error(name, ...)
  local text = "Wrong arguments for overloaded function '" .. name .. "'\n  Possible C/C++ prototypes are:\n"
  for _, prototype in ipairs({...}) do
    text = text .. "    " .. prototype .. "\n"
  end
  return text
end
