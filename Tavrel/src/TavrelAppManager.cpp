#include "TavrelAppManager.h"

#include <wx/thread.h>

#include "TavrelFrame.h"

TavrelAppManager::TavrelAppManager(TavrelFrame* frame, const std::string& realm)
    : zpCTavrelManager(realm), m_frame(frame)
{
}

TavrelAppManager::~TavrelAppManager()
{
    StopRealm();
}

void TavrelAppManager::OnDeviceAdded(const std::string& serial)
{
    if (wxIsMainThread())
        m_frame->OnDeviceAdded(serial);
    else
        m_frame->CallAfter([frame = m_frame, serial] { frame->OnDeviceAdded(serial); });
}

void TavrelAppManager::OnDeviceRemoved(const std::string& serial)
{
    if (wxIsMainThread())
        m_frame->OnDeviceRemoved(serial);
    else
        m_frame->CallAfter([frame = m_frame, serial] { frame->OnDeviceRemoved(serial); });
}
