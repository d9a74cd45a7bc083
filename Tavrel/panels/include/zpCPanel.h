#pragma once
// A panel window built from one panel element: a frame of the device window with a status bar
// and a content window holding the components. Closing it only hides it. It plays the panel's
// trigger sounds and lets scripts find its components by name.

#include "zpCDeviceFrame.h"
#include "zpCEventHandler.h"
#include "zpLiveObjects.h"

#include <memory>
#include <string>
#include <vector>

class wxControl;
class zpCPanelContent;
class zpCSound;
class zpCTavrel;

class zpCPanel : public zpCDeviceFrame, public zpCEventHandler
{
public:
    // The toolkit's default frame style with tab traversal; without the taskbar the frame is a
    // tool window that asks the desktop to leave it out of the taskbar.
    static constexpr long FRAME_STYLE = 0x20481E40;
    static long GetFrameStyle(bool showInTaskbar);

    // Registers the panel with the device; the device window then creates the frame.
    zpCPanel(const zpCTavrelMT& device, const wxColour& color, const wxString& frameName);
    ~zpCPanel() override;

    // The status bar "status_line" and the content window "panel"; once, after the frame exists.
    void CreateContents();
    // Where a new panel of a panel file stands: at the file's position, or, without one, centred
    // on its parent (the device window); with the file's size as its client size. The window
    // manager is asked to keep it there.
    void PlaceAsTheFileSays(const wxPoint& position, const wxSize& size);
    wxWindow* GetContentWindow() const;
    // The components of the content window, in creation order.
    std::vector<wxWindow*> GetComponents() const;

    // The component of that window name, first in creation order. Throws std::runtime_error
    // "Panel element "<name>" not found." or "... cannot be cast to wxControl.".
    wxControl* FindControl(const std::string& name) const;
    zpCTavrel* GetDeviceForScript() const { return deviceForScript; }
    // Registers every control of the content window as a live object for as long as the panel
    // lives, so a script that keeps one cannot reach it after the panel is gone. Once, after the
    // components were made.
    void RegisterControlsForScripts();

    // Plays the sound (the bell without one) when the bit of the trigger-out fires; true when a
    // sound was loaded from the file.
    bool AddTriggerSound(uint8_t endpoint, uint8_t bit, const wxString& soundFile);
    void OnTriggerSound(const Event& event);

private:
    struct TriggerSound
    {
        uint8_t endpoint;
        uint8_t bit;
        std::unique_ptr<zpCSound> sound;
    };

    void OnClose(wxCloseEvent& event);

    zpCPanelContent* contentWindow = nullptr;
    std::vector<TriggerSound> triggerSounds;
    zpCTavrel* deviceForScript = nullptr;
    zpCLiveObjectScope scriptRegistration{this};
    std::vector<std::unique_ptr<zpCLiveObjectScope>> controlRegistrations;

    wxDECLARE_EVENT_TABLE();
};
