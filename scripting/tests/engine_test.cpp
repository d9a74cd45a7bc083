// The Lua script engine: loading, calling, argument and result conversions, failures and the
// per-device engine.

#include "IdleKind.h"
#include "platform/clock.h"
#include "zpCLuaScriptEngine.h"
#include "zpCTavrel.h"
#include "zpCTestTavrel.h"
#include "zpScriptEngineFactory.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// Turns a result list into one line that tests can compare, with a type prefix on each value: text
// "abc" and true give "text:abc, bool:true", and an empty list gives an empty string. The cases go
// by position in the variant, so a change to the order of ScriptValue's alternatives has to be
// repeated here.
std::string Render(const ScriptValues& values)
{
    std::string text;
    for (const ScriptValue& value : values)
    {
        // The prefix makes every rendered value non-empty, so even an empty text result as the
        // first value is followed by a separator.
        if (!text.empty())
            text += ", ";
        switch (value.index())
        {
        case 0:
            text += "text:" + std::get<0>(value);
            break;
        case 1:
            text += std::get<1>(value) ? "bool:true" : "bool:false";
            break;
        case 2:
            text += "int:" + std::to_string(std::get<2>(value));
            break;
        default:
            // Only the size of a buffer is shown; tests that care about its bytes or its storage
            // look at the zpBuffer itself.
            text += "buffer:" + std::to_string(std::get<3>(value).GetSize());
            break;
        }
    }
    return text;
}

// Returns the message of a runtime_error, or "(no error)" when the action completes, so success
// and failure can be checked with the same comparison. Exceptions of other types pass through and
// fail the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "(no error)";
}

class EngineTest : public ::testing::Test
{
protected:
    // Folds both outcomes of a call into one string: the rendered results, or the engine's message
    // after "error: ". A function without results gives an empty string, which therefore also
    // means that nothing was raised.
    std::string Call(const std::string& function, const ScriptValues& args = {})
    {
        try
        {
            ScriptValues results;
            engine.RunFunction(results, function, args);
            return Render(results);
        }
        catch (const std::runtime_error& e)
        {
            return std::string("error: ") + e.what();
        }
    }

    // Reads the depth of the interpreter's own stack, where a value left behind by a host call
    // would show up.
    int StackHeight() { return lua_gettop(engine.GetLuaState()); }

    // The engine is given this address as its context, so the device is declared first and
    // outlives it.
    zpCTavrel device;
    zpCLuaScriptEngine engine{&device};
};

TEST_F(EngineTest, LoadingAndExecutingErrorsNameTheChunk)
{
    EXPECT_EQ(ErrorOf([&] { engine.LoadScript("panel", "function f("); }),
              "Loading script \"panel\" failed: syntax error ([string \"panel\"]:1: <name> or '...' expected "
              "near <eof>)");
    // The first line of the chunk runs before the second one raises, which is why x is already set
    // for the check that follows.
    EXPECT_EQ(ErrorOf([&] { engine.LoadScript("panel", "x = 1\nerror('boom')"); }),
              "Executing script \"panel\" failed: run-time error ([string \"panel\"]:2: boom)");
    // What the chunk defined before it failed stays.
    EXPECT_EQ(ErrorOf([&] { engine.LoadScript("check", "assert(x == 1)"); }), "(no error)");
}

TEST_F(EngineTest, PrecompiledChunksAreRefused)
{
    engine.LoadScript("maker", "function dumped() return string.dump(function() return 1 end) end");
    ScriptValues results;
    engine.RunFunction(results, "dumped", {});
    ASSERT_EQ(results.size(), 1u);
    // The dumped function travels through ScriptValues as ordinary text, binary bytes included,
    // and is handed back as source. Only the start of the message is compared, as the rest is the
    // interpreter's wording.
    std::string message = ErrorOf([&] { engine.LoadScript("binary", std::get<0>(results[0])); });
    EXPECT_EQ(message.rfind("Loading script \"binary\" failed: syntax error (", 0), 0u) << message;
}

// A damaged binary chunk corrupts the interpreter's memory, so no way a script has of loading
// code takes one: every mutation of a dumped function is refused by load whatever mode it asks
// for, and a dumped file by loadfile, dofile and require, while text still loads through each.
TEST_F(EngineTest, EveryWayOfLoadingCodeTakesTextOnly)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("zp-chunks-" + std::to_string(::getpid()));
    fs::create_directories(root);
    // The long-bracket form takes the path literally, so no character in it is read as an escape.
    engine.LoadScript("folder", "folder = [[" + root.string() + "]]");
    // Mutations puts four values in place of each byte and tries each result in three modes, hence
    // the final check for #dumped * 12 attempts, which fails if the loops were skipped. The value
    // (byte + 1) % 256 guarantees a real change at every position, while the fixed ones may equal
    // the original byte. Only a chunk that still starts with byte 27 must be refused as binary.
    // The reader hands over the undamaged dump in pieces of five bytes, so the check cannot depend
    // on getting it as one string.
    engine.LoadScript("loads", R"(
        local dumped = string.dump(function(a, ...)
            local t = {a, 'text', 1.5, 7, ...}
            for i = 1, #t do t[i] = tostring(t[i]) .. i end
            return table.concat(t, ',')
        end)
        -- A chunk that no longer starts as a binary one is refused as text that does not parse.
        local function refused(binary, f, ...)
            local ok, result, message = pcall(f, ...)
            if ok and result == nil and (not binary or
                                         tostring(message):find('attempt to load a binary chunk', 1, true)) then
                return true
            end
            return false, tostring(ok) .. ' ' .. tostring(result) .. ' ' .. tostring(message)
        end
        local function write(name, bytes)
            local file = assert(io.open(folder .. '/' .. name, 'wb'))
            file:write(bytes)
            file:close()
            return folder .. '/' .. name
        end
        function Mutations()
            local count = 0
            for i = 1, #dumped do
                for _, value in ipairs({0, 0x7F, 0xFF, (dumped:byte(i) + 1) % 256}) do
                    local mutated = dumped:sub(1, i - 1) .. string.char(value) .. dumped:sub(i + 1)
                    for _, mode in ipairs({'b', 'bt', 't'}) do
                        local ok, why = refused(mutated:byte(1) == 27, load, mutated, 'm', mode)
                        if not ok then return 'byte ' .. i .. ' mode ' .. mode .. ': ' .. why end
                        count = count + 1
                    end
                end
            end
            local parts, at = {}, 0
            local function reader() at = at + 1 return parts[at] end
            for i = 1, #dumped, 5 do parts[#parts + 1] = dumped:sub(i, i + 4) end
            local ok, why = refused(true, load, reader, 'r', 'b')
            if not ok then return 'reader: ' .. why end
            return count > 0 and count == #dumped * 12 and 'refused' or 'none tried'
        end
        function Files()
            local binary = write('dumped.lua', dumped)
            local ok, why = refused(true, loadfile, binary, 'b')
            if not ok then return 'loadfile: ' .. why end
            ok, why = pcall(dofile, binary)
            if ok or not tostring(why):find('attempt to load a binary chunk', 1, true) then
                return 'dofile: ' .. tostring(why)
            end
            package.path = folder .. '/?.lua'
            ok, why = pcall(require, 'dumped')
            if ok or not tostring(why):find('attempt to load a binary chunk', 1, true) then
                return 'require: ' .. tostring(why)
            end
            return 'refused'
        end
        function Text()
            local text = write('text.lua', 'return ... or 41')
            write('module.lua', 'return {answer = 42}')
            return load('return 1 + 1')() + load('return x', 'env', 't', {x = 3})() +
                   loadfile(text)(5) + dofile(text) + require('module').answer
        end
    )");
    EXPECT_EQ(Call("Mutations"), "text:refused");
    EXPECT_EQ(Call("Files"), "text:refused");
    // The sum proves that each loader ran its text: 2 from load, 3 from the environment's x, 5
    // passed to the loadfile chunk, 41 as dofile's default and 42 from the module make 93.
    EXPECT_EQ(Call("Text"), "int:93");
    // A module's chunk gets its name and the file it was found in, as from the library's own searcher.
    engine.LoadScript("named", R"(
        function Named()
            local file = folder .. '/named.lua'
            local f = assert(io.open(file, 'w'))
            f:write('return (...) .. " from " .. select(2, ...)')
            f:close()
            return require('named') == 'named from ' .. file and 'named' or require('named')
        end
    )");
    EXPECT_EQ(Call("Named"), "text:named");
    fs::remove_all(root);
}

TEST_F(EngineTest, OnlyFunctionsAreFound)
{
    // The second table could be called from Lua through its metatable, yet the lookup goes by type
    // and rejects it like any other table.
    engine.LoadScript("s", "tbl = {}\ncallable = setmetatable({}, {__call = function() return 1 end})");
    EXPECT_EQ(Call("missing"), "error: Function \"missing\" not found.");
    EXPECT_EQ(Call("tbl"), "error: Function \"tbl\" not found.");
    EXPECT_EQ(Call("callable"), "error: Function \"callable\" not found.");
    // A library function written in C counts as a function too; without arguments it returns
    // nothing, hence the empty string.
    EXPECT_EQ(Call("print"), "");
}

TEST_F(EngineTest, ResultsAreConvertedFromLastToFirst)
{
    struct Case
    {
        const char* body;
        const char* expected;
    };
    // Text that Lua can read as a number comes back as one, so ' 0x10 ' gives 16 and '1e3' gives
    // 1000, while an empty string stays text. Floats pass only if they have an exact integer
    // value: 3.0 becomes 3 and 2.5 is an error. The row with 1, {}, 2.5 pins the order of
    // conversion: the error names value 3, although value 2 is unsupported as well.
    const Case cases[] = {
        {"return", ""},
        {"return 'abc', true, false, 42", "text:abc, bool:true, bool:false, int:42"},
        {"return 3.0, -0.0", "int:3, int:0"},
        {"return '42', ' 0x10 ', '1e3'", "int:42, int:16, int:1000"},
        {"return 'abc', ''", "text:abc, text:"},
        {"return math.maxinteger, math.mininteger", "int:9223372036854775807, int:-9223372036854775808"},
        {"return 2.5", "error: Function f() returned unsupported numeric value 2.5 as return value #1"},
        {"return '4.5'", "error: Function f() returned unsupported numeric value 4.5 as return value #1"},
        {"return 1, 1/3",
         "error: Function f() returned unsupported numeric value 0.333333 as return value #2"},
        // Integral but beyond the 64-bit range: no integer can hold it.
        {"return 1e20", "error: Function f() returned unsupported numeric value 1e+20 as return value #1"},
        {"return -math.huge",
         "error: Function f() returned unsupported numeric value -inf as return value #1"},
        {"return nil", "error: Function f() returned a value of unsupported type as return value #1"},
        {"return 1, {}, 2.5",
         "error: Function f() returned unsupported numeric value 2.5 as return value #3"},
        {"return print, 1", "error: Function f() returned a value of unsupported type as return value #1"},
        {"return Zephlon", "error: Function f() returned a value of unsupported type as return value #1"},
        {"return coroutine.create(print)",
         "error: Function f() returned a value of unsupported type as return value #1"},
    };
    for (const Case& c : cases)
    {
        // Each round loads into the same state and replaces f, so the cases do not need an engine
        // each.
        engine.LoadScript("s", std::string("function f() ") + c.body + " end");
        // Measured after loading, so that the comparison covers just the call, with its
        // conversions and failures.
        int height = StackHeight();
        EXPECT_EQ(Call("f"), c.expected) << c.body;
        EXPECT_EQ(StackHeight(), height) << c.body;
    }
}

TEST_F(EngineTest, ArgumentsArriveWithTheirLuaTypes)
{
    // In types, math.type gives nil for anything that is not a number, and swig_type then names
    // it. An int64_t must therefore show as "integer"; a value that arrived as a float would show
    // as "float".
    engine.LoadScript("s", "function types(...)\n"
                           "  local t = {}\n"
                           "  for i = 1, select('#', ...) do\n"
                           "    local v = select(i, ...)\n"
                           "    t[i] = math.type(v) or swig_type(v)\n"
                           "  end\n"
                           "  return table.concat(t, ' ')\n"
                           "end\n"
                           "function echo(...) return ... end\n"
                           "function len(s) return #s end");
    EXPECT_EQ(Call("types", {std::string("x"), true, int64_t{7}, zpBuffer(3)}),
              "text:string boolean integer zpBuffer *");
    EXPECT_EQ(Call("echo", {std::string("a"), false, int64_t{-5}}), "text:a, bool:false, int:-5");
    // The explicit length keeps the NUL inside the string. If the engine passed it on as a C
    // string, the script would see a length of 1 instead of 3.
    EXPECT_EQ(Call("len", {std::string("a\0b", 3)}), "int:3");
}

TEST_F(EngineTest, BuffersShareStorageBothWays)
{
    engine.LoadScript("s", "function same(b) return b end\n"
                           "function keep(b) kept = b end\n"
                           "function back() return kept end\n"
                           "function fresh() return nil end");
    zpBuffer buffer(4);
    buffer.At(0) = 7;
    ScriptValues results;
    engine.RunFunction(results, "same", {buffer});
    ASSERT_EQ(results.size(), 1u);
    // The buffer crosses into the script and back without its bytes being copied.
    EXPECT_TRUE(std::get<zpBuffer>(results[0]).SharesStorageWith(buffer));

    // A script that keeps the buffer beyond the call holds a handle of its own.
    engine.RunFunction(results, "keep", {buffer});
    // Drops the host's own handle, so the storage now has to be kept alive from the script's side.
    buffer = zpBuffer();
    // The earlier results may still hold handles to the same storage, which would raise the share
    // count checked below.
    results.clear();
    engine.RunFunction(results, "back", {});
    ASSERT_EQ(results.size(), 1u);
    zpBuffer& back = std::get<zpBuffer>(results[0]);
    ASSERT_EQ(back.GetSize(), 4u);
    EXPECT_EQ(back.At(0), 7);
    EXPECT_EQ(back.GetShareCount(), 2u); // our result and the script's handle

    engine.LoadScript("s", "function text(b) return tostring(b) end");
    // The argument list takes its own copy of the buffer before the call, which matters because
    // back refers into the very list that receives the new results. Reading at(0) as text
    // afterwards relies on the call replacing the old contents, not adding to them.
    engine.RunFunction(results, "text", {back});
    // The address differs from run to run, so the comparison stops at 0x.
    EXPECT_EQ(std::get<std::string>(results.at(0)).rfind("<userdata of type 'zpBuffer *' at 0x", 0), 0u);
}

TEST_F(EngineTest, ErrorValuesOfEveryKind)
{
    engine.LoadScript("s", "function text() error('bad') end\n"
                           "function number() error(42, 0) end\n"
                           "function float() error(2.5, 0) end\n"
                           "function tbl() error({}) end\n"
                           "function bound() Zephlon.Sleep(-1) end");
    EXPECT_EQ(Call("text"), "error: Running function text() failed: run-time error ([string \"s\"]:1: bad)");
    EXPECT_EQ(Call("number"), "error: Running function number() failed: run-time error (42)");
    EXPECT_EQ(Call("float"), "error: Running function float() failed: run-time error (2.5)");
    EXPECT_EQ(Call("tbl"), "error: Running function tbl() failed: run-time error");
    EXPECT_EQ(Call("bound"), "error: Running function bound() failed: run-time error ([string \"s\"]:5: "
                             "number must not be negative)");
}

TEST_F(EngineTest, FailingCallsLeaveTheStackAsItWas)
{
    engine.LoadScript("s", "function fails() error('x') end\nfunction odd() return 1, {}, 2.5 end");
    int height = StackHeight();
    // The later comparison would also pass from a wrong starting height, so the starting height is
    // pinned too.
    EXPECT_EQ(height, 2); // the global table and the module table
    // The three calls fail at different stages: at the lookup, while running, and during
    // conversion with results still on the stack. Repeating them makes even a single value left
    // per failure add up to a thousand.
    for (int i = 0; i < 1000; ++i)
    {
        Call("missing");
        Call("fails");
        Call("odd");
    }
    EXPECT_EQ(StackHeight(), height);
}

TEST_F(EngineTest, RaisingHostLookupsAndCollectionsDoNotAbort)
{
    // A global table that raises on unknown names and a finaliser that raises: both happen inside
    // host calls, which must run protected.
    engine.LoadScript("s", "function leaves() setmetatable({}, {__gc = function() error('in gc') end}) end\n"
                           "setmetatable(_G, {__index = function(_, k) error('no global ' .. k) end})");
    // The engine's lookup of the global triggers the raising __index handler, so this is reported
    // as a run-time error and not as a function that was not found.
    EXPECT_EQ(
        Call("nothing"),
        "error: Running function nothing() failed: run-time error ([string \"s\"]:2: no global nothing)");
    // The function itself succeeds. Its table becomes garbage on return, and the finaliser raises
    // in the collection that follows, which turns the whole call into a failure.
    std::string message = Call("leaves");
    EXPECT_EQ(message.rfind("error: Running function leaves() failed: garbage collection error (", 0), 0u)
        << message;
    // The engine can still be used after both errors.
    EXPECT_EQ(Call("print"), "");
}

TEST_F(EngineTest, EachSuccessfulCallEndsWithAFullCollection)
{
    engine.LoadScript(
        "s", "collected = 0\n"
             "function leaves() setmetatable({}, {__gc = function() collected = collected + 1 end}) end\n"
             "function count() return collected end");
    // The table is unreachable once the function returns, so its finaliser has to have run before
    // the next call reads the counter. Without the collection the result would depend on when Lua
    // happened to collect.
    Call("leaves");
    EXPECT_EQ(Call("count"), "int:1");
}

TEST_F(EngineTest, StandardLibrariesAreOpenAndTheModuleIsAGlobalOnly)
{
    engine.LoadScript(
        "s", "function libs()\n"
             "  return type(io.open) .. type(os.getenv) .. type(debug.traceback) .. type(bit32.band)\n"
             "      .. type(utf8.char) .. type(package.path) .. type(coroutine.wrap)\n"
             "end\n"
             "function required() return pcall(require, 'Zephlon') end");
    // The one "string" in the row is package.path; the other six entries are functions.
    EXPECT_EQ(Call("libs"), "text:functionfunctionfunctionfunctionfunctionstringfunction");
    // The Zephlon table is reachable by its global name, but it is not registered as a loaded
    // module, so require searches for it and fails.
    EXPECT_EQ(Call("required").rfind("bool:false, text:module 'Zephlon' not found", 0), 0u);
}

TEST_F(EngineTest, GlobalObjectsAreBoundByTypeName)
{
    // The type is given without a space before the asterisk and is found all the same; the binding
    // below uses the spaced form.
    engine.BindGlobalObject("dev", &device, "zpCTavrel*");
    engine.LoadScript("s", "function t() return swig_type(dev) end\nfunction n() return dev == nil end");
    EXPECT_EQ(Call("t"), "text:zpCTavrel *");
    // Binding a null pointer replaces the earlier object with nil. The function n was loaded
    // before this and sees the change because Lua looks globals up when the code runs.
    engine.BindGlobalObject("dev", nullptr, "zpCTavrel *");
    EXPECT_EQ(Call("n"), "bool:true");
    EXPECT_EQ(ErrorOf([&] { engine.BindGlobalObject("x", &device, "zpCMissing *"); }),
              "Lua type for \"zpCMissing *\" not found.");
}

// A clock on which every look takes 10 ms, so a script that loops reaches the limit in a few
// million instructions.
class SteppingClock : public zpPlatform::VirtualClock
{
public:
    // Time moves on with each look, so no test here waits in real time. A limit of 5000 ms, for
    // example, is reached after about 500 looks.
    uint64_t NowMilliseconds() override
    {
        Advance(10);
        return VirtualClock::NowMilliseconds();
    }
};

// Answers in turn from the list (the last answer repeats) and records each question.
class ScriptedQuestion : public zpCScriptStopQuestion
{
public:
    // The list needs at least one answer, because the last one is what gets repeated.
    explicit ScriptedQuestion(std::vector<bool> answers) : m_answers(std::move(answers)) {}
    bool StopLongRunningScript(const std::string& script, uint64_t runningMilliseconds) override
    {
        // Recorded before the answer is picked, so the count is at least 1 and the index at least
        // 0. With the answers false, false, true the third question gets true, and so does a
        // fourth.
        asked.push_back({script, runningMilliseconds});
        // An empty std::function throws when called, and most tests leave this one unset.
        if (whileAsking)
            whileAsking();
        const bool answer = m_answers[std::min(asked.size(), m_answers.size()) - 1];
        return answer;
    }
    std::vector<std::pair<std::string, uint64_t>> asked;
    std::function<void()> whileAsking;

private:
    std::vector<bool> m_answers;
};

class LongCallTest : public EngineTest
{
protected:
    SteppingClock clock;
    // Declared after the clock it installs, so it is destroyed first. The engine belongs to the
    // base class and exists before the clock is in place, so it has to ask for the current clock
    // when a call runs, not when it is built.
    zpPlatform::ScopedClock useClock{clock};
};

TEST_F(LongCallTest, AStoppedScriptFailsAsAScriptErrorDoes)
{
    struct Case
    {
        const char* what;
        const char* code;    // loaded as the chunk "loop"
        const char* call;    // then called, unless empty
        const char* asked;   // what the question names
        const char* failure; // what the error starts with
    };
    // The question names the function when one was called and the chunk when its top level is
    // running. Under pcall the loop would catch a single error and carry on, so the stop has to
    // get past the script's own handler. A coroutine runs on a Lua thread of its own, and the stop
    // has to reach the loop there and still end the outer call.
    const Case cases[] = {
        {"a function", "function Spin() while true do end end", "Spin", "Spin",
         "Running function Spin() failed: run-time error ([string \"loop\"]:1: stopped by the user after "
         "running for 5 s)"},
        {"a top level", "while true do end", "", "loop",
         "Executing script \"loop\" failed: run-time error ([string \"loop\"]:1: stopped by the user"},
        // The script's own protected calls do not hold the stop back.
        {"under pcall", "function Spin() while true do pcall(function() while true do end end) end end",
         "Spin", "Spin", "Running function Spin() failed: run-time error"},
        {"in a coroutine", "function Spin() coroutine.wrap(function() while true do end end)() end", "Spin",
         "Spin", "Running function Spin() failed: run-time error"},
    };
    for (const Case& c : cases)
    {
        ScriptedQuestion question({true});
        engine.SetStopQuestion(&question);
        // Loading and calling share one action because either may be what fails: for the top-level
        // case LoadScript throws and the call is not reached.
        const std::string error = ErrorOf(
            [&]
            {
                engine.LoadScript("loop", c.code);
                if (*c.call)
                {
                    ScriptValues results;
                    engine.RunFunction(results, c.call, {});
                }
            });
        EXPECT_EQ(error.rfind(c.failure, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find("stopped by the user"), std::string::npos) << c.what;
        ASSERT_EQ(question.asked.size(), 1u) << c.what;
        EXPECT_EQ(question.asked[0].first, c.asked);
        EXPECT_GE(question.asked[0].second, zpCLuaScriptEngine::DEFAULT_LONG_CALL_MS);
        // The margin of 100 ms is ten steps of the clock, so the question has to come soon after
        // the limit is passed.
        EXPECT_LT(question.asked[0].second, zpCLuaScriptEngine::DEFAULT_LONG_CALL_MS + 100);
        // The engine is whole afterwards.
        ASSERT_EQ(ErrorOf([&] { engine.LoadScript("ok", "function Fine() return 1 end"); }), "(no error)");
        EXPECT_EQ(Call("Fine"), "int:1");
        EXPECT_EQ(question.asked.size(), 1u) << "a short call is not asked about";
    }
}

TEST_F(LongCallTest, LettingItRunAsksAgainOneLimitLater)
{
    ScriptedQuestion question({false, false, true});
    engine.SetStopQuestion(&question, 2000);
    engine.LoadScript("loop", "function Spin() while true do end end");
    // The script runs through three limits, about 6 s in all, but the message gives the 2 s since
    // the last answer.
    EXPECT_NE(Call("Spin").find("stopped by the user after running for 2 s"), std::string::npos);
    ASSERT_EQ(question.asked.size(), 3u);
    for (const auto& [script, running] : question.asked)
    {
        EXPECT_EQ(script, "Spin");
        EXPECT_GE(running, 2000u);
        EXPECT_LT(running, 2100u) << "each question counts from the answer before";
    }

    // A call that ends by itself before the limit is never asked about.
    question.asked.clear();
    engine.LoadScript("count",
                      "function Count() local n = 0 for i = 1, 100000 do n = n + i end return n end");
    // The sum of 1 to 100000 is 100000 * 100001 / 2 = 5000050000, so the loop ran to its end.
    EXPECT_EQ(Call("Count"), "int:5000050000");
    EXPECT_TRUE(question.asked.empty());
}

// A plain C function for Lua that returns no values. It sleeps on the platform's current clock,
// which in these tests is the stepping one.
int WaitInTheHost(lua_State*)
{
    zpPlatform::GetClock().SleepMilliseconds(1500);
    return 0;
}

TEST_F(LongCallTest, TimeInAHostFunctionIsNotTheScriptsOwn)
{
    // The answer would be to stop, so a single question would end the script and show up as an
    // error from Call.
    ScriptedQuestion question({true});
    engine.SetStopQuestion(&question, 1000);
    // Registered straight in the Lua state, so the script calls it without any wrapper of the
    // engine in between.
    lua_register(engine.GetLuaState(), "WaitInTheHost", WaitInTheHost);
    // Ten waits of 1.5 s with a little work between them: 15 s, but never a second of script.
    engine.LoadScript("waits",
                      "function Waits() for i = 1, 10 do WaitInTheHost() for j = 1, 20000 do end end end");
    EXPECT_EQ(Call("Waits"), "");
    EXPECT_TRUE(question.asked.empty());
}

TEST_F(LongCallTest, NoCallOfTheEngineRunsWhileTheQuestionIsOpen)
{
    ScriptedQuestion question({true});
    engine.SetStopQuestion(&question);
    engine.LoadScript("loop", "function Spin() while true do end end function Other() return 2 end");
    std::vector<std::string> refused;
    // This runs inside the question, while Spin is still in progress in the same interpreter. Both
    // ways into the engine are tried, a call and a load, and the errors are kept for checking
    // after Spin has ended.
    question.whileAsking = [&]
    {
        refused.push_back(ErrorOf(
            [&]
            {
                ScriptValues results;
                engine.RunFunction(results, "Other", {});
            }));
        refused.push_back(ErrorOf([&] { engine.LoadScript("more", "x = 1"); }));
    };
    EXPECT_NE(Call("Spin").find("stopped by the user"), std::string::npos);
    // Checked before the elements are read; two entries also mean that the question was asked
    // exactly once.
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0], "Running \"Other\" failed: another script of this panel file waits for an answer");
    EXPECT_EQ(refused[1], "Running \"more\" failed: another script of this panel file waits for an answer");
    EXPECT_EQ(Call("Other"), "int:2") << "refused only while the question is open";
}

TEST(PerDeviceEngine, BindsTheDeviceAsZpTR)
{
    zpCTavrel device;
    std::unique_ptr<zpCScriptEngine> engine = CreateLuaScriptEngine(device);
    // A null engine would crash the lines below, so the test stops here if the maker returns none.
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->GetContext(), &device);
    // The script never receives the device as an argument: it finds it under the global name that
    // the engine bound on creation.
    engine->LoadScript("s", "function t() return swig_type(zpTR), swig_equals(zpTR, zpTR) end");
    ScriptValues results;
    engine->RunFunction(results, "t", {});
    EXPECT_EQ(Render(results), "text:zpCTavrel *, bool:true");
}

TEST(ScriptFiles, FoldersAreSearchedNewestFirst)
{
    zpCLuaScriptEngine engine(nullptr);
    engine.AddScriptPath("");
    engine.AddScriptPath("A");
    engine.AddScriptPath("C:/x");
    engine.AddScriptPath("B\\");
    // Each new folder goes to the front. A separator is added unless the path already ends in one,
    // so "A" becomes "A/" while "B\\" is kept, and the empty path stands for the current folder,
    // "./".
    EXPECT_EQ(engine.GetScriptPaths(), (std::vector<std::string>{"B\\", "C:/x/", "A/", "./"}));
}

TEST(ScriptFiles, FilesAreFoundAndLoadedUnderTheirName)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("zp-scripts-" + std::to_string(::getpid()));
    fs::create_directories(root / "first");
    fs::create_directories(root / "second");
    // The function is defined before the second line raises, so the error below proves that the
    // file really was run.
    std::ofstream(root / "second" / "lib.lua") << "function fromFile() return 'second' end\nerror('loaded')";
    std::ofstream(root / "first" / "other.lua") << "x = 1";

    zpCLuaScriptEngine engine(nullptr);
    engine.AddScriptPath((root / "second").string());
    engine.AddScriptPath((root / "first").string());
    // The folder added last is searched first and does not hold this file, so the search has to go
    // on to the older one.
    EXPECT_EQ(engine.FindScriptFile("lib.lua"), (root / "second" / "lib.lua").string());
    EXPECT_EQ(engine.FindScriptFile("none.lua"), "");
    // A full path is returned as it stands, without a script folder in front; if nothing exists
    // there, the result is empty, as for a plain name.
    EXPECT_EQ(engine.FindScriptFile((root / "first" / "other.lua").string()),
              (root / "first" / "other.lua").string());
    EXPECT_EQ(engine.FindScriptFile((root / "missing.lua").string()), "");
    // The chunk is named as the caller asked for it, not by the path where it was found, so
    // messages stay free of folder names.
    EXPECT_EQ(ErrorOf([&] { engine.LoadScriptFile("lib.lua"); }),
              "Executing script \"lib.lua\" failed: run-time error ([string \"lib.lua\"]:2: loaded)");
    EXPECT_EQ(ErrorOf([&] { engine.LoadScriptFile("none.lua"); }), "Script file \"none.lua\" not found");
    fs::remove_all(root);
}

TEST(ScriptFiles, AFileLargerThanAnyScriptIsRefusedUnread)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("zp-script-sizes-" + std::to_string(::getpid()));
    fs::create_directories(root);
    constexpr std::uintmax_t kLimit = 16 * 1024 * 1024;
    // Sparse: they take no room, and read as NUL bytes, which no script holds.
    for (const auto& [name, size] : {std::pair{"limit.lua", kLimit}, std::pair{"over.lua", kLimit + 1}})
    {
        // resize_file needs an existing file, so an empty one is created and closed first.
        std::ofstream(root / name).close();
        fs::resize_file(root / name, size);
    }
    zpCLuaScriptEngine engine(nullptr);
    engine.AddScriptPath(root.string());
    const std::string folder = root.string() + "/";
    // The message gives both the name asked for and the full path, followed by the reason.
    EXPECT_EQ(ErrorOf([&] { engine.LoadScriptFile("over.lua"); }),
              "Script file \"over.lua\" cannot be read (" + folder + "over.lua: File is larger than 16 MB)");
    // At the limit the file is read, and the interpreter refuses what it holds.
    EXPECT_EQ(ErrorOf([&] { engine.LoadScriptFile("limit.lua"); })
                  .rfind("Loading script \"limit.lua\" failed: ", 0),
              0u);
    fs::remove_all(root);
}

TEST(ScriptFiles, ANameThatIsNoRegularFileIsFoundAndFailsNamingTheFileAndWhy)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("zp-script-folders-" + std::to_string(::getpid()));
    // A folder that carries a script's name: the search finds it by its existence, and only
    // loading finds out that it cannot be read.
    fs::create_directories(root / "lib.lua");
    zpCLuaScriptEngine engine(nullptr);
    engine.AddScriptPath(root.string());
    const std::string folder = root.string() + "/";
    struct Case
    {
        std::string name;
        std::string found;
    };
    const Case cases[] = {
        {"lib.lua", folder + "lib.lua"},
        {"", folder}, // the empty name is the first folder itself
        {root.string(), root.string()},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(engine.FindScriptFile(c.name), c.found) << c.name;
        // A name that is found but unreadable must not be reported as "not found", since that
        // would send the user looking in the wrong place.
        EXPECT_EQ(ErrorOf([&] { engine.LoadScriptFile(c.name); }),
                  "Script file \"" + c.name + "\" cannot be read (" + c.found + ": Is a directory)");
    }
    // A FIFO once held the window's thread until something wrote to it, and a link to a device
    // was read until the memory ran out.
    ASSERT_EQ(::mkfifo((root / "fifo.lua").c_str(), 0600), 0);
    // The link itself looks like an ordinary entry in the folder, so the type has to be taken from
    // what it points to.
    fs::create_symlink("/dev/zero", root / "zero.lua");
    for (const std::string name : {"fifo.lua", "zero.lua"})
        EXPECT_EQ(ErrorOf([&] { engine.LoadScriptFile(name); }),
                  "Script file \"" + name + "\" cannot be read (" + folder + name + ": Not a regular file)");
    // Nothing was loaded: the state still runs what it had.
    engine.LoadScript("s", "function f() return 'still' end");
    ScriptValues results;
    engine.RunFunction(results, "f", {});
    EXPECT_EQ(Render(results), "text:still");
    fs::remove_all(root);
}

} // namespace

namespace
{

TEST(PerDeviceEngine, TheSimulatedTestDeviceGivesNone)
{
    zpCTavrel device;
    zpCTestTavrel test("TEST0001");
    // The null result is this device's answer through the virtual call; an engine can still be
    // built directly on a zpCTavrel that wraps a test device.
    EXPECT_EQ(test.CreateLuaScriptEngine(device), nullptr);
}

// A hardware kind that is only opened.
class EngineKind : public IdleKind
{
public:
    int32_t GetDeviceCount() override { return 0; }
    bool IsOpen() override { return true; }
    int32_t OpenBySerial(const std::string&) override { return 0; }
};

TEST(PerDeviceEngine, AHardwareKindMakesTheLuaEngineThroughTheRegisteredMaker)
{
    zpCTavrel device;
    EngineKind kind;
    std::unique_ptr<zpCScriptEngine> engine = kind.CreateLuaScriptEngine(device);
    // The maker returns the general engine type, so the cast checks that the object behind it is
    // the Lua engine.
    ASSERT_NE(dynamic_cast<zpCLuaScriptEngine*>(engine.get()), nullptr);
    EXPECT_EQ(engine->GetContext(), &device);

    // Without a maker the device layer fails as a maker does that cannot make an interpreter.
    zpRegisterScriptEngineFactory(nullptr);
    // Stays empty if nothing is thrown, and the comparison at the end then fails.
    std::string error;
    try
    {
        kind.CreateLuaScriptEngine(device);
    }
    catch (const std::runtime_error& e)
    {
        error = e.what();
    }
    // Put back before the result is checked, so that tests that run later find the maker whatever
    // the outcome here.
    zpRegisterScriptEngineFactory(&CreateLuaScriptEngine);
    EXPECT_EQ(error, "Lua initialization failed.");
}

} // namespace
