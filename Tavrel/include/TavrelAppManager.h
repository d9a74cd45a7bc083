#pragma once
// The device manager of the application: hands the realm's reports to the main frame on the
// GUI thread, re-posting those that arrive on another thread.

#include "zpCTavrelManager.h"

class TavrelFrame;

class TavrelAppManager : public zpCTavrelManager
{
public:
    TavrelAppManager(TavrelFrame* frame, const std::string& realm);
    ~TavrelAppManager() override;

    void OnDeviceAdded(const std::string& serial) override;
    void OnDeviceRemoved(const std::string& serial) override;

private:
    TavrelFrame* m_frame;
};
