#include "zpCSound.h"

#include "platform/readfile.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <canberra.h>

#include <mutex>
#include <string>

namespace
{
// The desktop's event-sound service. Playing needs a sound server; without one (as on a build
// machine) the request fails quietly, which counts as played.
class CanberraBackend : public zpCSoundBackend
{
public:
    ~CanberraBackend() override
    {
        if (m_context)
            ca_context_destroy(m_context);
    }

    bool CanPlay(const wxString& path) override
    {
        // The formats the service decodes: RIFF WAVE and Ogg. Only a regular file is looked at: a
        // FIFO would hold the window's thread until something writes to it.
        const wxCharBuffer encoded = path.fn_str();
        std::string header;
        try
        {
            header = zpPlatform::ReadRegularFileStart(encoded.data() ? encoded.data() : "", 12);
        }
        catch (const zpPlatform::FileReadError&)
        {
            return false;
        }
        if (header.size() != 12)
            return false;
        const bool wave = header.compare(0, 4, "RIFF") == 0 && header.compare(8, 4, "WAVE") == 0;
        const bool ogg = header.compare(0, 4, "OggS") == 0;
        return wave || ogg;
    }

    bool Play(const wxString& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_context && ca_context_create(&m_context) != CA_SUCCESS)
        {
            m_context = nullptr;
            return true;
        }
        const int result =
            ca_context_play(m_context, 0, CA_PROP_MEDIA_FILENAME, path.utf8_str().data(), nullptr);
        return result != CA_ERROR_NOTFOUND && result != CA_ERROR_CORRUPT && result != CA_ERROR_NOTSUPPORTED;
    }

    void Bell() override { wxBell(); }

private:
    std::mutex m_mutex;
    ca_context* m_context = nullptr;
};

std::unique_ptr<zpCSoundBackend>& Backend()
{
    static std::unique_ptr<zpCSoundBackend> backend;
    if (!backend)
        backend = std::make_unique<CanberraBackend>();
    return backend;
}
} // namespace

std::unique_ptr<zpCSoundBackend> SetSoundBackend(std::unique_ptr<zpCSoundBackend> backend)
{
    std::unique_ptr<zpCSoundBackend> previous = std::move(Backend());
    Backend() = backend ? std::move(backend) : std::make_unique<CanberraBackend>();
    return previous;
}

zpCSoundBackend& GetSoundBackend()
{
    return *Backend();
}

std::unique_ptr<zpCSound> zpCSound::Load(const wxString& path)
{
    if (!wxFileName::FileExists(path) || !GetSoundBackend().CanPlay(path))
        return nullptr;
    return std::unique_ptr<zpCSound>(new zpCSound(path));
}

bool zpCSound::Play() const
{
    return GetSoundBackend().Play(m_path);
}

void RingSystemBell()
{
    GetSoundBackend().Bell();
}
