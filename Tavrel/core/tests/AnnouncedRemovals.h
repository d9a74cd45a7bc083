#pragma once
// The removals of boards as the program's main frame announces them, for the tests of the device
// tools without the shell: while the object lives, the tools' disconnect handlers subscribe to
// its signal, and a test announces a removal by calling it with the board's serial number.

#include "zpCDisconnectHandler.h"

#include <string>

class AnnouncedRemovals
{
public:
    AnnouncedRemovals() { zpCDisconnectHandler::SetSignalSource(&Signal); }
    ~AnnouncedRemovals() { zpCDisconnectHandler::SetSignalSource(nullptr); }
    AnnouncedRemovals(const AnnouncedRemovals&) = delete;
    AnnouncedRemovals& operator=(const AnnouncedRemovals&) = delete;

    void operator()(const std::string& serialNumber) const { (*Signal())(serialNumber); }

private:
    static zpDeviceRemovedSignal* Signal()
    {
        static zpDeviceRemovedSignal signal;
        return &signal;
    }
};
