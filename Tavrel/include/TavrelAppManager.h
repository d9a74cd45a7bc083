#pragma once
// The device manager of the application: hands the realm's reports to the main frame on the
// GUI thread, re-posting those that arrive on another thread.

#include "zpCTavrelManager.h"

#include <memory>

class TavrelFrame;

class TavrelAppManager : public zpCTavrelManager
{
public:
    TavrelAppManager(TavrelFrame* frame, const std::string& realm);
    ~TavrelAppManager() override;

    // Drops the reports still on their way to the frame and every report from now on: the
    // frame is closing, and its device windows are going.
    void StopReports();

    void OnDeviceAdded(const std::string& serial) override;
    void OnDeviceRemoved(const std::string& serial) override;

private:
    class PendingReports;

    // A report from another thread: merged with those of the serial number still waiting, and
    // one delivery posted to the frame when none waits yet.
    void Post(const std::string& serial, bool present);

    TavrelFrame* m_frame;
    std::shared_ptr<PendingReports> m_pending;
};
