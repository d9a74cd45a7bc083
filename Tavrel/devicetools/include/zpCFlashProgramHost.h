#pragma once
// What the flash programming dialog asks of the window it was opened from before it programs: a
// loaded profile goes, and the window stops updating the device meanwhile. The device window
// implements it.

class zpCFlashProgramHost
{
public:
    virtual ~zpCFlashProgramHost() = default;

    virtual bool IsProfileLoaded() const = 0;
    virtual void DisableUpdates() = 0;
    virtual void UnloadProfile() = 0;
};
