/*
 * Runs one panel window: a frame holding the panel's components in a content window, tied to a
 * device. CreateContents builds the content window; until it has run, GetComponents gives an empty
 * list and FindControl throws. Trigger sounds flow from AddTriggerSound, which records an entry
 * and subscribes to its endpoint, to OnTriggerSound, which walks the recorded entries on each
 * event. Both share the triggerSounds list, so an entry added later is served by a subscription
 * made earlier.
 */
#include "zpCPanel.h"

#include "WindowPlacement.h"
#include "zpCPanelContent.h"
#include "zpCSound.h"
#include "zpCTavrel.h"

#include <wx/control.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/statusbr.h>

#include <functional>
#include <stdexcept>

static_assert(zpCPanel::FRAME_STYLE == (wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL),
              "the panel frame style is the toolkit's default frame style with tab traversal");

namespace
{
// The content window passes every key to the components (the key panel needs them).
constexpr long CONTENT_STYLE = wxTAB_TRAVERSAL | wxWANTS_CHARS;

// Searches depth first and tests the window itself before its children, so with duplicate names
// the first one met in child order wins.
wxWindow* FindByName(wxWindow* window, const wxString& name)
{
    if (window->GetName() == name)
        return window;
    for (wxWindow* child : window->GetChildren())
    {
        // A dialog or other frame may be a child in the toolkit's tree, but it is a window of its
        // own and not an element of the panel.
        if (child->IsTopLevel())
            continue;
        if (wxWindow* found = FindByName(child, name))
            return found;
    }
    return nullptr;
}

void ForEachControl(wxWindow* window, const std::function<void(wxControl*)>& visit)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        if (auto* control = dynamic_cast<wxControl*>(child))
            visit(control);
        // The descent goes on below a control too, so controls nested in another control are
        // visited after it.
        ForEachControl(child, visit);
    }
}
} // namespace

wxBEGIN_EVENT_TABLE(zpCPanel, zpCDeviceFrame) EVT_CLOSE(zpCPanel::OnClose) wxEND_EVENT_TABLE()

    long zpCPanel::GetFrameStyle(bool showInTaskbar)
{
    // On this desktop the tool-window hint alone does not keep a frame out of the taskbar.
    return showInTaskbar ? FRAME_STYLE : FRAME_STYLE | wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR;
}

zpCPanel::zpCPanel(const zpCTavrelMT& device, const wxColour& color, const wxString& frameName)
    : zpCDeviceFrame(device, color, frameName)
{
    if (device.HasDevice())
    {
        // The bare pointer serves code that already runs under the device lock, such as the
        // combobox's value limit, which must not lock again.
        deviceForScript = device.Lock().get();
        device.Lock()->AddEventHandler(this);
    }
}

zpCPanel::~zpCPanel()
{
    triggerSounds.clear();
    // The subscriptions end here, while the members that OnTriggerSound reads still exist.
    DestroySubscriptions();
}

void zpCPanel::PlaceAsTheFileSays(const wxPoint& position, const wxSize& size)
{
    if (position == wxDefaultPosition)
        CentreOnParent();
    else
        Move(position);
    if (size != wxDefaultSize)
    {
        // The size is that of the client area, so the frame grows by its decorations. Centring
        // used the old size and has to be done again.
        SetClientSize(size);
        if (position == wxDefaultPosition)
            CentreOnParent();
    }
    // A window manager would otherwise put the panel where it likes when it is first shown.
    KeepProgramPosition(this);
}

void zpCPanel::CreateContents()
{
    wxStatusBar* bar = CreateStatusBar(1, wxSTB_DEFAULT_STYLE, 0, "status_line");
    // With no status bar the height is 0 and the client area keeps its size.
    const int barHeight = bar ? bar->GetSize().GetHeight() : 0;
    // The client size: under a window manager the frame's size also holds its decorations,
    // which would take their room from the content.
    const wxSize size = GetClientSize();
    SetClientSize(size.GetWidth(), size.GetHeight() + barHeight);
    contentWindow = new zpCPanelContent(this, wxID_ANY, wxDefaultPosition, size, CONTENT_STYLE, "panel");
}

wxWindow* zpCPanel::GetContentWindow() const
{
    return contentWindow;
}

std::vector<wxWindow*> zpCPanel::GetComponents() const
{
    return contentWindow ? contentWindow->GetComponents() : std::vector<wxWindow*>();
}

wxControl* zpCPanel::FindControl(const std::string& name) const
{
    const wxString wanted(name);
    wxWindow* found = contentWindow ? FindByName(contentWindow, wanted) : nullptr;
    if (!found)
        throw std::runtime_error("Panel element \"" + name + "\" not found.");
    auto* control = dynamic_cast<wxControl*>(found);
    if (!control)
        throw std::runtime_error("Panel element \"" + name + "\" cannot be cast to wxControl.");
    return control;
}

void zpCPanel::RegisterControlsForScripts()
{
    // Once scopes exist, a further call adds nothing, so the controls must have been created
    // before the first call. The scopes belong to the panel.
    if (!contentWindow || !controlRegistrations.empty())
        return;
    ForEachControl(contentWindow, [this](wxControl* control)
                   { controlRegistrations.push_back(std::make_unique<zpCLiveObjectScope>(control)); });
}

bool zpCPanel::AddTriggerSound(uint8_t endpoint, uint8_t bit, const wxString& soundFile)
{
    // One subscription per endpoint: each one serves every sound of the endpoint, so a second
    // subscription would start every sound twice.
    bool subscribed = false;
    for (const TriggerSound& existing : triggerSounds)
        subscribed = subscribed || existing.endpoint == endpoint;
    if (!subscribed)
        Subscribe(endpoint, TriggerOutEvent, &zpCPanel::OnTriggerSound);
    TriggerSound entry{endpoint, bit, nullptr};
    if (!soundFile.empty())
        entry.sound = zpCSound::Load(soundFile);
    const bool loaded = entry.sound != nullptr;
    // The entry is kept even without a sound, because its trigger then rings the bell. The result
    // is false both for a file that did not load and for an empty file name.
    triggerSounds.push_back(std::move(entry));
    return loaded;
}

void zpCPanel::OnTriggerSound(const Event& event)
{
    for (const TriggerSound& entry : triggerSounds)
    {
        // A value may carry several triggers: 0x0A has bits 1 and 3 set, so the entries for bit 1
        // and for bit 3 both sound. The remainder keeps the shift within the word.
        if (static_cast<int32_t>(entry.endpoint) != event.endpoint ||
            !(event.value & (1u << (entry.bit % 32))))
            continue;
        if (!entry.sound)
        {
            RingSystemBell();
            continue;
        }
        // Log messages are dropped until the end of this pass, so a failing playback raises no
        // message for the user.
        wxLogNull quiet;
        entry.sound->Play();
    }
}

void zpCPanel::OnClose(wxCloseEvent&)
{
    // The frame is hidden and not destroyed, so its components and subscriptions live on and it
    // can be shown again.
    Show(false);
}
