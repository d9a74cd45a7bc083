#pragma once
// A script engine that runs no script: it records every function call of a component's script
// callback with the objects handed over, and lets the test act as the script (for instance set
// the event's preventDefault).

#include "platform/byteorder.h"
#include "zpCPanelElement.h"
#include "zpCScriptEngine.h"
#include "zpObjectPointerArgument.h"

#include <functional>
#include <string>
#include <vector>

struct RecordedScriptCall
{
    std::string function;
    void* component = nullptr;
    std::string componentType;
    void* event = nullptr;
    std::string eventType;
};

class ScriptCallRecorder : public zpCScriptEngine
{
public:
    ScriptCallRecorder() : zpCScriptEngine(nullptr) {}

    // Points the element's callback at this engine, keeping its function name and device.
    void Attach(zpCPanelElement& element)
    {
        element.SetScriptCallback(element.GetElementDevice(), this, element.GetFunctionName());
    }

    void LoadScript(const std::string&, const std::string&) override {}
    void RunFunction(ScriptValues& results, const std::string& name, const ScriptValues& args) override
    {
        RecordedScriptCall call;
        call.function = name;
        if (args.size() == 2)
        {
            Decode(args[0], call.component, call.componentType);
            Decode(args[1], call.event, call.eventType);
        }
        calls.push_back(call);
        if (onCall)
            onCall(call);
        results.clear();
    }
    void RunFunctionAsync(CompletionCallback, void*, const std::string&, const ScriptValues&) override {}

    std::vector<RecordedScriptCall> calls;
    std::function<void(const RecordedScriptCall&)> onCall;

private:
    static void Decode(const ScriptValue& value, void*& object, std::string& type)
    {
        const zpBuffer* buffer = std::get_if<zpBuffer>(&value);
        if (!buffer || buffer->GetSize() < ZP_OBJECT_POINTER_HEADER)
            return;
        const uint8_t* data = buffer->GetData();
        object = reinterpret_cast<void*>(static_cast<uintptr_t>(zpGetLE64(data + 13)));
        type.assign(reinterpret_cast<const char*>(data + ZP_OBJECT_POINTER_HEADER),
                    buffer->GetSize() - ZP_OBJECT_POINTER_HEADER);
    }
};
