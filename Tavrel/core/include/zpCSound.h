#pragma once
// The program's sound layer: sound files loaded once and played asynchronously on the desktop's
// event-sound service, and the system bell. Everything goes through one back end, which tests
// replace to see what would be played.

#include <wx/string.h>

#include <memory>

class zpCSoundBackend
{
public:
    virtual ~zpCSoundBackend() = default;
    // Whether the file holds a sound the back end can play (read when the sound is loaded).
    virtual bool CanPlay(const wxString& path) = 0;
    // Starts playing and returns at once; false when playing was refused. Having no sound
    // service to play on is not a refusal.
    virtual bool Play(const wxString& path) = 0;
    virtual void Bell() = 0;
};

// Installs a back end for the process and returns the one it replaces; none restores the
// program's own (libcanberra).
std::unique_ptr<zpCSoundBackend> SetSoundBackend(std::unique_ptr<zpCSoundBackend> backend);
zpCSoundBackend& GetSoundBackend();

class zpCSound
{
public:
    // None when the file is missing or not a playable sound.
    static std::unique_ptr<zpCSound> Load(const wxString& path);
    bool Play() const;
    const wxString& GetPath() const { return m_path; }

private:
    explicit zpCSound(const wxString& path) : m_path(path) {}
    wxString m_path;
};

void RingSystemBell();
