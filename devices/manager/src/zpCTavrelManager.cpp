#include "zpCTavrelManager.h"

#include "zpCTavrel.h"
#include "zpCTavrelManagerImplLocal.h"
#include "zpCTavrelManagerImplTest.h"

#include "platform/dynlib.h"
#include "platform/system.h"

#include <mutex>
#include <stdexcept>
#include <vector>

namespace
{

constexpr const char* kRemoteLibraryName = "zpimpl_troip";
constexpr const char* kRemoteEntryPoint = "zpCreateManagerImpl";
constexpr const char* kRemotePrefix = "troip";

// The local realm: the devices of this machine.
std::unique_ptr<zpCTavrelManagerImpl> CreateLocalRealm(zpCTavrelManager& callbacks)
{
    return std::make_unique<zpCTavrelManagerImplLocal>(callbacks);
}

// The remote-device library, loaded on the first use of a remote realm and held until the
// process ends, with its entry point. A new directory has the next remote realm load the
// library again from there; the one loaded before stays, for the realms made from it.
class RemoteLibrary
{
public:
    static RemoteLibrary& Instance()
    {
        static RemoteLibrary instance;
        return instance;
    }

    // The directory takes effect at the next use, also after a library was loaded: the one
    // loaded stays in memory, since realms made from it may still run.
    void SetDirectory(const std::string& directory)
    {
        std::lock_guard lock(m_mutex);
        m_directory = directory;
        if (m_entryPoint)
            m_library.KeepForProcess();
        m_entryPoint = nullptr;
    }

    zpCreateManagerImplFunction EntryPoint()
    {
        // Guarded, so two managers created at once load the library only once.
        std::lock_guard lock(m_mutex);
        if (m_entryPoint)
            return m_entryPoint;

        const std::string fileName = zpPlatform::SharedLibraryFileName(kRemoteLibraryName);
        const std::string directory = m_directory.empty() ? zpPlatform::ExecutableDirectory() : m_directory;
        zpPlatform::DynamicLibrary library;
        if (!library.Load(directory + "/" + fileName))
            throw std::runtime_error(fileName + " couldn't be loaded: " + library.ErrorText());

        void* symbol = library.FindSymbol(kRemoteEntryPoint);
        if (!symbol)
            throw std::runtime_error("Invalid or corrupted " + fileName + " library: " + library.ErrorText());

        m_entryPoint = reinterpret_cast<zpCreateManagerImplFunction>(symbol);
        m_library = std::move(library);
        return m_entryPoint;
    }

private:
    std::mutex m_mutex;
    std::string m_directory;
    zpPlatform::DynamicLibrary m_library;
    zpCreateManagerImplFunction m_entryPoint = nullptr;
};

std::unique_ptr<zpCTavrelManagerImpl> CreateRemoteRealm(zpCTavrelManager& callbacks, const std::string& realm)
{
    zpCreateManagerImplFunction create = RemoteLibrary::Instance().EntryPoint();
    std::unique_ptr<zpCTavrelManagerImpl> impl(create(&callbacks, realm.c_str()));
    if (!impl)
        throw std::runtime_error("The remote-device library did not create the realm.");
    return impl;
}

std::unique_ptr<zpCTavrelManagerImpl> CreateRealm(zpCTavrelManager& callbacks, const std::string& realm)
{
    if (realm == "local")
        return CreateLocalRealm(callbacks);
    if (realm == "test")
        return std::make_unique<zpCTavrelManagerImplTest>(callbacks);
    if (realm.starts_with(kRemotePrefix))
        return CreateRemoteRealm(callbacks, realm);
    throw std::runtime_error("Unknown device realm.");
}

} // namespace

zpCTavrelManager::zpCTavrelManager(const std::string& realm)
    : m_impl(CreateRealm(*this, NormalizeRealm(realm)))
{
}

void zpCTavrelManager::StartMonitoring()
{
    m_impl->StartMonitoring();
}

std::unique_ptr<zpCTavrel> zpCTavrelManager::Open(const std::string& serial)
{
    std::unique_ptr<zpCTavrelImpl> impl = m_impl->Open(serial);
    if (!impl)
        return nullptr;
    return std::make_unique<zpCTavrel>(std::move(impl));
}

std::string zpCTavrelManager::NormalizeRealm(const std::string& realm)
{
    if (!realm.empty())
        return realm;
    return zpPlatform::GetEnvironmentVariable("zpTR_REALM").value_or("local");
}

void zpCTavrelManager::SetRemoteLibraryDirectory(const std::string& directory)
{
    RemoteLibrary::Instance().SetDirectory(directory);
}

void zpCTavrelManager::StopRealm()
{
    m_impl.reset();
}
