#include "TavrelAppManager.h"

#include <wx/thread.h>

#include <map>
#include <mutex>
#include <optional>

#include "TavrelFrame.h"

// The reports of a realm's threads that wait for the GUI thread, merged by serial number. A link
// that flaps reports a board gone and back thousands of times faster than a window is built: one
// delivery per serial number then stands for all the reports that came before its turn, and
// builds a window only for a board that is still there.
class TavrelAppManager::PendingReports
{
public:
    struct Reports
    {
        bool removed = false; // reported gone since the last delivery
        bool present = false; // there, by the last report
    };

    // True when the serial number had no reports waiting, so a delivery must be posted.
    bool Add(const std::string& serial, bool present)
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return false;
        auto [entry, first] = m_waiting.try_emplace(serial);
        entry->second.present = present;
        if (!present)
            entry->second.removed = true;
        return first;
    }

    // The serial number's reports, none once the realm is gone.
    std::optional<Reports> Take(const std::string& serial)
    {
        std::lock_guard lock(m_mutex);
        const auto entry = m_waiting.find(serial);
        if (m_closed || entry == m_waiting.end())
            return std::nullopt;
        const Reports reports = entry->second;
        m_waiting.erase(entry);
        return reports;
    }

    // Reports still on their way belong to a realm that is no longer used, or to a frame that
    // is closing.
    void Close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_waiting.clear();
    }

    bool IsClosed()
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, Reports> m_waiting;
    bool m_closed = false;
};

TavrelAppManager::TavrelAppManager(TavrelFrame* frame, const std::string& realm)
    : zpCTavrelManager(realm), m_frame(frame), m_pending(std::make_shared<PendingReports>())
{
}

TavrelAppManager::~TavrelAppManager()
{
    StopRealm();
    m_pending->Close();
}

void TavrelAppManager::StopReports()
{
    m_pending->Close();
}

void TavrelAppManager::OnDeviceAdded(const std::string& serial)
{
    if (!wxIsMainThread())
        Post(serial, true);
    else if (!m_pending->IsClosed())
        m_frame->OnDeviceAdded(serial);
}

void TavrelAppManager::OnDeviceRemoved(const std::string& serial)
{
    if (!wxIsMainThread())
        Post(serial, false);
    else if (!m_pending->IsClosed())
        m_frame->OnDeviceRemoved(serial);
}

void TavrelAppManager::Post(const std::string& serial, bool present)
{
    if (!m_pending->Add(serial, present))
        return;
    m_frame->CallAfter(
        [frame = m_frame, pending = m_pending, serial]
        {
            const std::optional<PendingReports::Reports> reports = pending->Take(serial);
            if (!reports)
                return;
            // A board that went and came back has a new connection: its old window goes first.
            if (reports->removed)
                frame->OnDeviceRemoved(serial);
            if (reports->present)
                frame->OnDeviceAdded(serial);
        });
}
