#pragma once
// What the input-component tests share: a script engine that records the callbacks it is asked
// for, a recording device of a chosen wire width, and synthetic user events sent to a control.

#include "PanelTest.h"
#include "zpCPanelElement.h"
#include "zpCScriptEngine.h"
#include "zpCScriptEvents.h"

#include <wx/event.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The two object arguments of one callback, decoded.
struct RecordedCallback
{
    std::string function;
    void* component = nullptr;
    std::string componentType;
    void* event = nullptr;
    std::string eventType;
    bool deviceWasLocked = false; // the holder could not be taken during the call
};

// Stands in for the device window's engine: records each callback, then runs `onCall` (which may
// change the component, set preventDefault through the event, or throw).
class RecordingScriptEngine : public zpCScriptEngine
{
public:
    explicit RecordingScriptEngine(zpCTavrelMT holder) : zpCScriptEngine(nullptr), m_holder(std::move(holder))
    {
    }
    void LoadScript(const std::string&, const std::string&) override {}
    void RunFunction(ScriptValues& results, const std::string& name, const ScriptValues& args) override;
    void RunFunctionAsync(CompletionCallback, void*, const std::string&, const ScriptValues&) override {}

    // Binds the element's callback to this engine under the function name "f".
    void Attach(zpCPanelElement& element) { element.SetScriptCallback(m_holder, this, "f"); }

    std::vector<RecordedCallback> calls;
    std::function<void(const RecordedCallback&)> onCall;

private:
    zpCTavrelMT m_holder;
};

// The recording device with wires of the given width (the test realm's own answers 0).
class WideRecordingDevice : public RecordingTestDevice
{
public:
    WideRecordingDevice(std::shared_ptr<DeviceTrace> trace, int32_t width)
        : RecordingTestDevice(std::move(trace)), m_width(width)
    {
    }
    int32_t GetWireWidth() override { return m_width; }

private:
    int32_t m_width;
};

// Synthetic user events, processed the way the toolkit dispatches them (a throwing handler
// throws out of these); for any fixture that drives components.
struct InputEvents
{
    static void Send(wxWindow* target, wxEvent& event);
    static void Mouse(wxWindow* target, wxEventType type);
    static void Command(wxWindow* target, wxEventType type, int value = 0);
    static void Scroll(wxWindow* target, wxEventType type, int position);
    static void Key(wxWindow* target, wxEventType type, int keyCode);
};

class InputTest : public PanelTest, protected InputEvents
{
protected:
    PanelTestHost* OpenDeviceOfWidth(int32_t width)
    {
        return OpenWindow(std::make_unique<WideRecordingDevice>(trace, width));
    }
    // Loads a profile of one panel around the body.
    void LoadPanel(const std::string& body)
    {
        ASSERT_TRUE(Load(WriteProfile("<object class=\"zpPanel\" name=\"panel1\">" + body + "</object>")))
            << LogText();
    }
    template <class Component> Component* Find(const char* name) const
    {
        return dynamic_cast<Component*>(FindInPanel(name));
    }
    // The wire-in word last sent, and how many sends there were.
    uint32_t LastSent(int endpoint) const { return trace->wireInUpdates.back().at(endpoint); }
    size_t Sends() const { return trace->wireInUpdates.size(); }

    // The resource errors of the load, as logged.
    static std::vector<wxString> ResourceErrors();
};
