// The panel-window engine: host objects through tagged buffers, events that live for one call,
// and the tagged buffer's recognition.

#include "UIEngineFixture.h"

#include "zpCScriptEvents.h"
#include "zpLiveObjects.h"
#include "zpObjectPointerArgument.h"

#include "platform/byteorder.h"

#include <gmock/gmock.h>

#include <cstring>
#include <new>

using ::testing::HasSubstr;

namespace
{

// Gives the results by value, so a check can index them directly. Nothing is caught here: a script
// error leaves as the exception RunFunction throws, which the tests of error texts rely on.
ScriptValues Call(zpCScriptEngine& engine, const std::string& function, const ScriptValues& args)
{
    ScriptValues results;
    engine.RunFunction(results, function, args);
    return results;
}

// Both arguments travel as tagged buffers holding an address and a type name. The flag is read
// from the C++ event afterwards, which shows that the script worked on this very object and not on
// a copy.
TEST_F(UIEngineTest, CallbackSeesComponentAndEventAndCanPreventTheDefault)
{
    engine.LoadScript("cb", R"(
        function OnPress(button, event)
            seen = swig_type(button) .. "|" .. swig_type(event)
            if button ~= nil then event:PreventDefault() end
            return seen
        end)");
    // A plain int can stand in for the component, because the script asks only for its type name
    // and compares it with nil; nothing reads it as a push button.
    int component = 0;
    zpCCallbackEvent event;
    // Declared after the event, so it ends first, and the registration does not outlast the
    // object.
    const zpCLiveObjectScope live(&event);
    const ScriptValues results = Call(engine, "OnPress",
                                      {MakeObjectPointerArgument(&component, "zpCPanelPushbutton *"),
                                       MakeObjectPointerArgument(&event, "zpCCallbackEvent *")});
    EXPECT_TRUE(event.preventDefault);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(std::get<std::string>(results[0]), "zpCPanelPushbutton *|zpCCallbackEvent *");
}

TEST_F(UIEngineTest, EventMethodsReadTheirRecords)
{
    // The trigger's two numbers are packed into one: endpoint 0x60 is 96, and 96 * 100 + 3 gives
    // 9603. The trigger is given no device, so GetDevice reads as nil.
    engine.LoadScript("ev", R"(
        function Read(e, k, t)
            return string.format("%s %s %d %d %s", tostring(e:GetValue()), tostring(k:IsKeyDown()),
                                 k:GetKeyCode(), t:GetEndpoint() * 100 + t:GetBit(), tostring(t:GetDevice()))
        end
        function Prevent(e) e:PreventDefault() e:PreventDefault() end)");
    zpCLEDCallbackEvent led;
    led.value = true;
    zpCKeyCallbackEvent key;
    key.keyDown = true;
    key.keyCode = 65;
    zpCTriggerEvent trigger;
    trigger.endpoint = 0x60;
    trigger.bit = 3;
    // One declaration registers all three events; they stay registered until the test ends, so the
    // second call below can still use the LED event.
    const zpCLiveObjectScope a(&led), b(&key), c(&trigger);
    const ScriptValues results = Call(engine, "Read",
                                      {MakeObjectPointerArgument(&led, "zpCLEDCallbackEvent *"),
                                       MakeObjectPointerArgument(&key, "zpCKeyCallbackEvent *"),
                                       MakeObjectPointerArgument(&trigger, "zpCTriggerEvent *")});
    EXPECT_EQ(std::get<std::string>(results.at(0)), "true true 65 9603 nil");
    // PreventDefault is inherited by the value events.
    Call(engine, "Prevent", {MakeObjectPointerArgument(&led, "zpCLEDCallbackEvent *")});
    EXPECT_TRUE(led.preventDefault);
}

// A script may store an event in a global and use it after the callback has returned. The next
// event can then lie at the same address, so the address alone cannot tell whether the stored
// object is still good.
TEST_F(UIEngineTest, EventKeptBeyondItsCallGivesAnErrorNotTheNextEvent)
{
    engine.LoadScript("keep", R"(
        function Keep(e) kept = e end
        function UseKept() kept:PreventDefault() end
        function IsKept(e) return swig_equals(e, kept) end)");
    // Both events on the same stack slot, as two callbacks of one component are.
    alignas(zpCCallbackEvent) unsigned char slot[sizeof(zpCCallbackEvent)];
    {
        // Placement new puts the event into the raw bytes of the slot, which makes sure that the
        // second event gets the same address.
        auto* first = new (slot) zpCCallbackEvent;
        const zpCLiveObjectScope live(first);
        Call(engine, "Keep", {MakeObjectPointerArgument(first, "zpCCallbackEvent *")});
        // The slot is only a byte array, so the destructor has to be called by hand. The scope
        // then closes at the brace, ending the first event's registration before the second one
        // begins.
        first->~zpCCallbackEvent();
    }
    auto* second = new (slot) zpCCallbackEvent;
    // The address is registered again, now for the second event. The object kept by the script
    // must still count as gone.
    const zpCLiveObjectScope live(second);
    // The old object wraps the same address, yet it is not the new event.
    EXPECT_TRUE(
        std::get<bool>(Call(engine, "IsKept", {MakeObjectPointerArgument(second, "zpCCallbackEvent *")})[0]));
    try
    {
        Call(engine, "UseKept", {});
        FAIL() << "a stale event was used";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_THAT(error.what(),
                    HasSubstr("[string \"keep\"]:3: Error in zpCCallbackEvent::PreventDefault (arg 1), the "
                              "'zpCCallbackEvent *' object no longer exists"));
    }
    // Were the kept object matched by address alone, its PreventDefault would have set this flag
    // on the new event.
    EXPECT_FALSE(second->preventDefault);
    second->~zpCCallbackEvent();
}

// Calling __gc by hand destroys the C++ object while the script still holds the userdata. Later
// use must give an error and must not touch freed storage.
TEST_F(UIEngineTest, AnObjectWhoseGcAScriptCalledIsRefusedFromThenOn)
{
    struct Case
    {
        // Lua expression that makes the object, stored in the local `o`.
        const char* make;
        // Statement run after __gc; it can use `o` and, for a device info record, `view`.
        const char* use;
        const char* error;
    };
    const Case cases[] = {
        {"Zephlon.Buffer(16)", "return o[0]",
         "Error in zpBuffer::__getitem (arg 1), the 'zpBuffer *' object"},
        {"ZephlonUI.Color(1, 2, 3)", "return o:Red()",
         "t\"]:5: Error in wxColour::Red (arg 1), the 'wxColour *' object no longer exists"},
        {"Zephlon.zpTDeviceInfo()", "return o.productID",
         "Error in zpTDeviceInfo::productID (arg 1), the 'zpTDeviceInfo *' object no longer exists"},
        {"Zephlon.PLL22393()", "o:SetReference(48)",
         "Error in zpCPLL22393::SetReference (arg 1), the 'zpCPLL22393 *' object no longer exists"},
        // A view into a record's storage goes with the record.
        {"Zephlon.zpTDeviceInfo()", "return view.sectorCount",
         "Error in zpTFlashLayout::sectorCount (arg 1), the 'zpTFlashLayout *' object no longer exists"},
    };
    for (const Case& c : cases)
    {
        const std::string script = std::string("local o = ") + c.make +
                                   "\nlocal view = swig_type(o) == 'zpTDeviceInfo *' and o.flashSystem\n"
                                   "getmetatable(o).__gc(o)\n" +
                                   c.use;
        EXPECT_THAT(Error(script), HasSubstr(c.error)) << c.make << " " << c.use;
    }
    // Collecting them later destroys nothing twice, and the state stays usable.
    EXPECT_EQ(Error("collectgarbage() collectgarbage()"), "");
    EXPECT_EQ(Text("ZephlonUI.Color(1, 2, 3):Green()"), "2.0");
}

TEST_F(UIEngineTest, ObjectsNeverRegisteredStayUsable)
{
    // The window and components live longer than any call; they are not registered.
    EXPECT_EQ(Error("zpUI:DebugLog('x')"), "");
    // The fixture registers no window, yet the call went through and reached the host once.
    EXPECT_EQ(host.log.size(), 1u);
}

TEST_F(UIEngineTest, UnrecognisedBufferFailsWithTheEmptyTypeName)
{
    engine.LoadScript("f", "function f(x) end");
    try
    {
        // Four bytes are fewer than the 21 that come before the type name in a tagged buffer, so
        // no type name can be read and the lookup fails on an empty one.
        Call(engine, "f", {zpBuffer(uint64_t{4})});
        FAIL();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Lua type for \"\" not found.");
    }
}

// A null address with a type name is valid and becomes nil. Reading a buffer gives a null pointer
// both here and for an unrecognised buffer; the empty type name is what marks the latter.
TEST_F(UIEngineTest, NullObjectArrivesAsNil)
{
    engine.LoadScript("f", "function f(x) return x == nil end");
    EXPECT_TRUE(std::get<bool>(Call(engine, "f", {MakeObjectPointerArgument(nullptr, "zpCPanelLED *")})[0]));
}

TEST_F(UIEngineTest, ScriptErrorsLeaveTheEngineUsable)
{
    // The first text fails to compile, the second compiles and fails while running. Both leave as
    // a runtime_error, and the same engine then loads and runs a good script.
    EXPECT_THROW(engine.LoadScript("bad", "function ("), std::runtime_error);
    EXPECT_THROW(engine.LoadScript("boom", "error('x')"), std::runtime_error);
    engine.LoadScript("ok", "function g() return 1 end");
    EXPECT_EQ(std::get<int64_t>(Call(engine, "g", {})[0]), 1);
}

// --- The tagged buffer ---------------------------------------------------------------------------

TEST(ObjectPointerArgument, LayoutOfTheBuffer)
{
    int object = 0;
    const zpBuffer buffer = MakeObjectPointerArgument(&object, "zpCPanelLED *");
    // Five tag bytes, eight for the length and eight for the address make 21; the 13 characters of
    // the type name bring it to 34, so no terminating zero is stored.
    ASSERT_EQ(buffer.GetSize(), 34u);
    // The stored length is that of the whole buffer, not of the type name alone.
    EXPECT_EQ(zpGetLE64(buffer.GetData() + 5), 34u);
    EXPECT_EQ(zpGetLE64(buffer.GetData() + 13), reinterpret_cast<uintptr_t>(&object));
    const auto [pointer, type] = ReadObjectPointerArgument(buffer);
    EXPECT_EQ(pointer, &object);
    EXPECT_EQ(type, "zpCPanelLED *");
}

TEST(ObjectPointerArgument, OnlyExactTaggedBuffersAreRecognised)
{
    int object = 0;
    zpBuffer good = MakeObjectPointerArgument(&object, "zpCPanelLED *");
    // Applies one change to a fresh copy of the good buffer, so the variants do not add up and
    // each refusal has a single cause.
    auto variant = [&](auto change)
    {
        zpBuffer copy(good.GetSize());
        std::memcpy(copy.GetData(), good.GetData(), good.GetSize());
        change(copy);
        return ReadObjectPointerArgument(copy);
    };
    // Stored length one more than the real one.
    EXPECT_EQ(variant([](zpBuffer& b) { zpPutLE64(b.GetData() + 5, 35); }).first, nullptr);
    EXPECT_EQ(variant([](zpBuffer& b) { b.GetData()[0] = 'Z'; }).second, "");
    // Byte 4 is the last one before the length field, so the tag is compared over all five bytes
    // and not just its leading letters.
    EXPECT_EQ(variant([](zpBuffer& b) { b.GetData()[4] = 1; }).first, nullptr);
    // A tagged buffer with an empty type name (exactly 21 bytes) is not recognised.
    EXPECT_EQ(ReadObjectPointerArgument(MakeObjectPointerArgument(&object, "")).first, nullptr);
    EXPECT_EQ(ReadObjectPointerArgument(zpBuffer()).first, nullptr);
}

} // namespace
