#pragma once
// What the session tests share: a test-realm device that answers the trigger-out words it is
// given once, and the window a session works for, reduced to what it records.

#include "zpCProfileSessionHost.h"
#include "zpCTestTavrel.h"

#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <memory>
#include <vector>

// The test realm's device, answering the trigger-out words it is given once.
class TriggerDevice : public zpCTestTavrel
{
public:
    explicit TriggerDevice(std::shared_ptr<zpTEndpointWords> triggerOuts)
        : zpCTestTavrel("test"), m_triggerOuts(std::move(triggerOuts))
    {
    }
    int32_t UpdateWireOuts(zpTEndpointWords& wireOuts) override
    {
        wireOuts = {};
        return NoError;
    }
    int32_t UpdateTriggerOuts(zpTEndpointWords& triggerOuts) override
    {
        triggerOuts = *m_triggerOuts;
        *m_triggerOuts = {};
        return NoError;
    }

private:
    std::shared_ptr<zpTEndpointWords> m_triggerOuts;
};

// A timer that counts its ticks.
class CountingTimer : public wxTimer
{
public:
    void Notify() override { ++ticks; }
    int ticks = 0;
};

// The window a session works for, reduced to what it records: the status texts, the panels' row,
// the modified mark, and one timer that the long-script question must hold.
class TestSessionHost : public zpCProfileSessionHost
{
public:
    TestSessionHost(wxWindow* window, zpCTavrelMT device) : m_window(window), m_device(std::move(device)) {}

    const zpCTavrelMT& GetDevice() const override { return m_device; }
    const wxColour& GetDeviceColor() const override { return m_color; }
    wxWindow* GetPanelsParent() override { return m_window; }
    void SetStatusText(const wxString& text) override { statusTexts.push_back(text); }
    bool IsSystemAppearenceDark() const override { return false; }
    bool ShowPanelsInTaskbar() const override { return false; }
    void PauseTimers() override
    {
        pausedInterval = timer.IsRunning() ? timer.GetInterval() : 0;
        timer.Stop();
    }
    void ResumeTimers() override
    {
        if (pausedInterval)
            timer.Start(pausedInterval);
    }
    void ShowPanelToggles(const std::vector<wxToggleButton*>& shown) override
    {
        toggles = shown;
        rowShown = !shown.empty();
    }
    void ShowProfileModified(bool shown) override { modified = shown; }

    std::vector<wxString> statusTexts;
    std::vector<wxToggleButton*> toggles;
    bool rowShown = false;
    bool modified = false;
    CountingTimer timer;
    int pausedInterval = 0;

private:
    wxWindow* m_window;
    zpCTavrelMT m_device;
    wxColour m_color{0, 0, 255};
};
