/*
 * These helpers record the script callbacks a component makes and send it synthetic user events.
 * An event goes from a typed sender through Send into the control's handler. A component bound
 * through Attach then calls back into RunFunction, which decodes the two object arguments, notes
 * whether the device was held, stores the call and only then runs onCall.
 */
#include "InputTest.h"

#include "platform/byteorder.h"
#include "zpObjectPointerArgument.h"

void RecordingScriptEngine::RunFunction(ScriptValues& results, const std::string& name,
                                        const ScriptValues& args)
{
    auto decode = [](const ScriptValue& value, void*& object, std::string& type)
    {
        const zpBuffer& buffer = std::get<zpBuffer>(value);
        const uint8_t* bytes = buffer.GetData();
        object = reinterpret_cast<void*>(static_cast<uintptr_t>(zpGetLE64(bytes + 13)));
        // The type name fills the rest of the buffer, without a terminator, so its length is the
        // buffer size less the header.
        type.assign(reinterpret_cast<const char*>(bytes + ZP_OBJECT_POINTER_HEADER),
                    buffer.GetSize() - ZP_OBJECT_POINTER_HEADER);
    };
    RecordedCallback call;
    call.function = name;
    if (args.size() == 2)
    {
        decode(args[0], call.component, call.componentType);
        decode(args[1], call.event, call.eventType);
    }
    // With no device this stays false, so a true value means that a device exists and was already
    // taken.
    call.deviceWasLocked = m_holder.HasDevice() && !m_holder.TryLock();
    calls.push_back(call);
    results.clear();
    // Storing the call first keeps it in the list even when onCall throws.
    if (onCall)
        onCall(calls.back());
}

void InputEvents::Send(wxWindow* target, wxEvent& event)
{
    event.SetEventObject(target);
    event.SetId(target->GetId());
    target->GetEventHandler()->ProcessEvent(event);
}

void InputEvents::Mouse(wxWindow* target, wxEventType type)
{
    wxMouseEvent event(type);
    Send(target, event);
}

void InputEvents::Command(wxWindow* target, wxEventType type, int value)
{
    wxCommandEvent event(type);
    event.SetInt(value);
    Send(target, event);
}

void InputEvents::Scroll(wxWindow* target, wxEventType type, int position)
{
    wxScrollEvent event(type, target->GetId(), position, wxHORIZONTAL);
    Send(target, event);
}

void InputEvents::Key(wxWindow* target, wxEventType type, int keyCode)
{
    wxKeyEvent event(type);
    event.m_keyCode = keyCode;
    Send(target, event);
}

std::vector<wxString> InputTest::ResourceErrors()
{
    std::vector<wxString> errors;
    for (const WindowTest::LogEntry& entry : WindowTest::CapturedLog())
        if (entry.level == wxLOG_Error && entry.text.Contains("XRC error"))
            errors.push_back(entry.text);
    return errors;
}
