#include "zpCPanelElement.h"

#include "zpCScriptEngine.h"
#include "zpCScriptEvents.h"
#include "zpCScriptFailureReport.h"
#include "zpLiveObjects.h"
#include "zpObjectPointerArgument.h"

void zpCPanelElement::SetEndpoint(const zpCTavrelMT& holder, uint32_t endpointAddress, uint32_t endpointBit)
{
    hasEndpoint = true;
    device = holder;
    address = endpointAddress;
    bit = endpointBit;
    mask = 1u << (endpointBit % 32);
}

void zpCPanelElement::SetScriptCallback(const zpCTavrelMT& holder, zpCScriptEngine* engine,
                                        const std::string& function, zpCScriptFailureReport* report)
{
    device = holder;
    scriptEngine = engine;
    functionName = function;
    failureReport = report;
}

void zpCPanelElement::RunScriptCallback(void* component, const char* componentType, zpCCallbackEvent* event,
                                        const char* eventType)
{
    if (!scriptEngine)
        return;
    // A stopped script decides nothing, as a failed one: the component does not act on it.
    if (failureReport && !failureReport->MayRunCallback(functionName))
    {
        event->preventDefault = true;
        return;
    }
    // The event lives on the component's stack for this call only.
    const zpCLiveObjectScope live(event);
    const ScriptValues args{MakeObjectPointerArgument(component, componentType),
                            MakeObjectPointerArgument(event, eventType)};
    try
    {
        ScriptValues results;
        scriptEngine->RunFunction(results, functionName, args);
    }
    catch (const std::exception& error)
    {
        if (!failureReport)
            throw;
        // A failed script decides nothing: the component does not act on it.
        event->preventDefault = true;
        if (RunsOnUpdates())
            failureReport->ReportCallbackFailure(functionName, error.what());
        else
            failureReport->ReportActionCallbackFailure(functionName, error.what());
    }
}
