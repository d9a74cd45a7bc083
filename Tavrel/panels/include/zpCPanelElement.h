#pragma once
// The binding of a panel component to one bit of one endpoint of the device, and to the script
// function that runs before the component's own device action. Components carry it as a second
// base; the element handlers fill it while the panel file loads (zpXmlResourceHandler::SetupElement).

#include "zpCTavrelMT.h"

#include <cstdint>
#include <string>

class zpCScriptEngine;
class zpCScriptFailureReport;
struct zpCCallbackEvent;

class zpCPanelElement
{
public:
    zpCPanelElement() = default;
    zpCPanelElement(const zpCPanelElement&) = delete;
    zpCPanelElement& operator=(const zpCPanelElement&) = delete;
    virtual ~zpCPanelElement() = default;

    // Stores the holder, the address, the bit and the mask 1 << (bit % 32). A component that
    // replaces it calls this one first, then subscribes to updates or recomputes its field mask.
    virtual void SetEndpoint(const zpCTavrelMT& device, uint32_t address, uint32_t bit);

    // The script callback's state; the engine and the report are not owned and may be none.
    void SetScriptCallback(const zpCTavrelMT& device, zpCScriptEngine* engine,
                           const std::string& functionName, zpCScriptFailureReport* failureReport = nullptr);

    // Runs the element's script function with the component and the event, both handed to the
    // script as objects of the given script type names (such as "zpCPanelLED *" and
    // "zpCLEDCallbackEvent *"). Nothing happens without an engine; the results are discarded. The
    // engine's failure goes to the failure report (as a display component's or as the user's
    // action's), and the event is then prevented, so the component leaves its own action undone;
    // without a report the std::exception passes through.
    void RunScriptCallback(void* component, const char* componentType, zpCCallbackEvent* event,
                           const char* eventType);

    const zpCTavrelMT& GetElementDevice() const { return device; }
    zpCScriptEngine* GetScriptEngine() const { return scriptEngine; }
    bool HasEndpoint() const { return hasEndpoint; }
    uint32_t GetAddress() const { return address; }
    uint32_t GetBit() const { return bit; }
    uint32_t GetMask() const { return mask; }
    const std::string& GetFunctionName() const { return functionName; }

protected:
    // True for a display component, whose callback the update cycle runs many times a second; an
    // input component's callback runs on the user's click, key or choice.
    virtual bool RunsOnUpdates() const { return false; }

    zpCTavrelMT device;
    zpCScriptEngine* scriptEngine = nullptr;
    bool hasEndpoint = false;
    uint32_t address = 0;
    uint32_t bit = 0;
    uint32_t mask = 0;
    std::string functionName;
    zpCScriptFailureReport* failureReport = nullptr;
};
