/*
 * Puts one device object in front of interchangeable implementations: calls go to m_impl, and most
 * record their outcome in m_lastError for GetLastErrorMessage. Wire and trigger values live in
 * caches here. SetWireInValue only edits its cache until UpdateWireIns sends it, and the wire-out
 * and trigger-out getters return what the last successful update fetched. After such an update the
 * registered event handlers are served from the same caches. Attaching an implementation or
 * configuring the FPGA resets the caches, so old values do not carry over to a new design.
 */
#include "zpCTavrel.h"

#include "zpCustomDevices.h"
#include "zpCvTavrel.h"
#include "zpDeviceKinds.h"
#include "zpFileBytes.h"
#include "zpProductTables.h"
#include "zpSensorLimit.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <vector>

namespace
{

bool InRange(int32_t endpoint, int32_t first, int32_t last)
{
    // Compared unsigned, so a negative endpoint is out of every range.
    const auto address = static_cast<uint32_t>(endpoint);
    return address >= static_cast<uint32_t>(first) && address <= static_cast<uint32_t>(last);
}

// A transfer of bytes that has no bytes to move: refused before the device dereferences it.
template <class Length> bool MissesData(const void* data, Length length)
{
    // A null pointer with length 0 is let through, since nothing would be moved.
    return data == nullptr && length != 0;
}

} // namespace

zpCTavrel::zpCTavrel() = default;

// Takes ownership. A null implementation is allowed and leaves the object in the same state as one
// without a device.
zpCTavrel::zpCTavrel(std::unique_ptr<zpCTavrelImpl> impl) : m_impl(std::move(impl))
{
    AttachImplementation();
}

zpCTavrel::~zpCTavrel() = default;

void zpCTavrel::AttachImplementation()
{
    // The order matters: ReadBackWireIns is handed the wire-in cache to fill, so clearing it
    // afterwards would throw the values away. With them in place, a later UpdateWireIns does not
    // have to start from zeros.
    ClearCaches();
    if (m_impl)
    {
        m_impl->ResetCachedState();
        m_impl->ReadBackWireIns(m_wireIns);
    }
}

void zpCTavrel::Close()
{
    // Caches and event handlers are left alone. The cached values cannot be read meanwhile, as the
    // getters refuse without an implementation, and the next attachment clears them.
    m_impl.reset();
    m_lastError = NoError;
}

std::unique_ptr<zpCTavrelImpl> zpCTavrel::OpenImplementation(const std::string& serial)
{
    // The first kind that opens the serial wins, so the order of the table decides. An
    // implementation that fails to open is destroyed at the end of its pass. The result is only
    // returned, not attached.
    for (const zpTDeviceKind& kind : zpGetDeviceKinds())
    {
        std::unique_ptr<zpCTavrelImpl> impl = kind.create();
        if (!impl)
        {
            continue;
        }
        impl->OpenBySerial(serial);
        if (!impl->IsOpen())
        {
            continue;
        }
        // Only implementations derived from zpCvTavrel have this step, and it needs the open
        // device, so it comes after the IsOpen test.
        if (auto* base = dynamic_cast<zpCvTavrel*>(impl.get()))
        {
            base->FillDeviceInfoAfterOpen();
        }
        return impl;
    }
    return nullptr;
}

int32_t zpCTavrel::EnumerateDevices()
{
    // Results are added to the lists without clearing them, and the return value counts only the
    // entries of this call. Calling again on the same object therefore lists a connected device a
    // second time, at a higher index.
    int32_t appended = 0;
    for (const zpTDeviceKind& kind : zpGetDeviceKinds())
    {
        std::unique_ptr<zpCTavrelImpl> impl = kind.create();
        // The cast of a null pointer gives null, so this one test covers both a kind that creates
        // nothing and one that is not based on zpCvTavrel.
        auto* base = dynamic_cast<zpCvTavrel*>(impl.get());
        if (base == nullptr)
        {
            continue;
        }
        // A kind lists at most 128 entries even when it counts more.
        const int32_t found = base->GetDeviceCount();
        const int32_t count = std::min(found, base->GetEnumeratedCount());
        for (int32_t index = 0; index < count; ++index)
        {
            // Model and serial are appended as a pair, which keeps one index valid for both lists.
            m_enumeratedModels.push_back(base->GetEnumeratedModel(index));
            m_enumeratedSerials.push_back(base->GetEnumeratedSerial(index));
            ++appended;
        }
    }
    return appended;
}

std::string zpCTavrel::GetEnumeratedSerial(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_enumeratedSerials.size())
    {
        return {};
    }
    return m_enumeratedSerials[static_cast<size_t>(index)];
}

uint32_t zpCTavrel::GetEnumeratedModel(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_enumeratedModels.size())
    {
        return 0;
    }
    return m_enumeratedModels[static_cast<size_t>(index)];
}

int32_t zpCTavrel::FindUSBDeviceModel(uint32_t vendorID, uint32_t productID)
{
    // The built-in tables first, in kind order, then the custom devices: a custom row never
    // shadows a built-in one.
    const std::vector<zpTProductEntry> trx = GetTRXProducts();
    // The spans only view their rows, so trx has to stay alive as a local for the whole loop.
    for (std::span<const zpTProductEntry> rows :
         {FX2Products(), FX3Products(), std::span<const zpTProductEntry>(trx)})
    {
        if (const auto row = zpCvTavrel::FindProductByUSBIds(vendorID, productID, rows))
        {
            // The result is the product ID from the matching table row, not the USB product ID
            // passed in.
            return row->match.productID;
        }
    }
    const std::vector<zpTProductEntry> custom = zpGetCustomDeviceRows();
    if (const auto row = zpCvTavrel::FindProductByUSBIds(vendorID, productID, custom))
    {
        return row->match.productID;
    }
    return brdUnknown;
}

std::string zpCTavrel::GetBoardModelString(int32_t model)
{
    const std::vector<zpTProductEntry> trx = GetTRXProducts();
    // Unlike the search by USB identifiers, this one also covers the PCIe products. Custom devices
    // again come last, so a built-in name takes precedence over a custom one for the same model.
    for (std::span<const zpTProductEntry> rows :
         {FX2Products(), FX3Products(), std::span<const zpTProductEntry>(trx), PCIeProducts()})
    {
        const std::string name = zpCvTavrel::FindProductName(model, rows);
        if (!name.empty())
        {
            return name;
        }
    }
    const std::string name = zpCvTavrel::FindProductName(model, zpGetCustomDeviceRows());
    return name.empty() ? "Unknown" : name;
}

// Returns its argument so that callers can record and return a code in one expression.
int32_t zpCTavrel::Store(int32_t code)
{
    m_lastError = code;
    return code;
}

// Pipe calls return either a negative error code or a non-negative result. A result of 1024 is
// returned as it is while NoError is recorded; a negative one is both recorded and returned.
int32_t zpCTavrel::StorePipeResult(int32_t result)
{
    m_lastError = result < 0 ? result : NoError;
    return result;
}

void zpCTavrel::ClearCaches()
{
    m_wireIns.fill(0);
    m_wireOuts.fill(0);
    m_triggerOuts.fill(0);
}

bool zpCTavrel::IsOpen() const
{
    // Leaves m_lastError alone, so asking whether the device is open does not hide an earlier
    // failure.
    return m_impl && m_impl->IsOpen();
}

bool zpCTavrel::IsRemote()
{
    return Ask([](zpCTavrelImpl& impl) { return impl.IsRemote(); });
}

bool zpCTavrel::IsTavrelEnabled()
{
    return Ask([](zpCTavrelImpl& impl) { return impl.IsTavrelEnabled(); });
}

bool zpCTavrel::HasDeviceSettings()
{
    return Ask([](zpCTavrelImpl& impl) { return impl.HasDeviceSettings(); });
}

int32_t zpCTavrel::GetDeviceInfo(zpTDeviceInfo* info)
{
    // The argument is tested before the device, so a null pointer gives InvalidParameter even when
    // nothing is attached.
    if (info == nullptr)
    {
        return Store(InvalidParameter);
    }
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    return Store(m_impl->GetDeviceInfo(*info));
}

int32_t zpCTavrel::GetBoardModel()
{
    if (!m_impl)
    {
        Store(DeviceNotOpen);
        return brdUnknown;
    }
    zpTDeviceInfo info{};
    // A failed query also gives brdUnknown; m_lastError then tells it apart from a device that
    // reports that model itself.
    if (Store(m_impl->GetDeviceInfo(info)) != NoError)
    {
        return brdUnknown;
    }
    return info.productID;
}

int32_t zpCTavrel::GetUSBIdentifiers(zpTUSBIdentifiers& identifiers)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    return Store(m_impl->GetUSBIdentifiers(identifiers));
}

int32_t zpCTavrel::GetDeviceUsbIdentity(zpTUSBIdentifiers* identifiers)
{
    if (identifiers == nullptr)
    {
        return Store(InvalidParameter);
    }
    return GetUSBIdentifiers(*identifiers);
}

int32_t zpCTavrel::GetWireWidth()
{
    if (!m_impl)
    {
        Store(DeviceNotOpen);
        return 0;
    }
    const int32_t width = m_impl->GetWireWidth();
    // The implementation has only the width to signal trouble with, so a width of 0 is recorded as
    // Failed.
    Store(width != 0 ? NoError : Failed);
    return width;
}

int32_t zpCTavrel::GetDeviceSensors(zpCDeviceSensors& sensors)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    // The limit applies to what this call adds, not to the whole list: entries the caller already
    // had are kept, and the surplus is cut from the end, even when the result is an error.
    const size_t before = sensors.size();
    const int32_t result = m_impl->GetDeviceSensors(sensors);
    // A realm may hand over any number; a window with two texts for each of 20,000 sensors took
    // minutes to build.
    if (sensors.size() > before + ZP_MAX_DEVICE_SENSORS)
        sensors.resize(before + ZP_MAX_DEVICE_SENSORS);
    return Store(result);
}

int32_t zpCTavrel::GetDeviceSettings(zpCDeviceSettings& settings)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    // A null result means the device has no settings to offer. The caller's object is replaced
    // only on success, and then owns the implementation.
    std::unique_ptr<zpCDeviceSettingsImpl> impl = m_impl->GetDeviceSettings();
    if (!impl)
    {
        return Store(UnsupportedFeature);
    }
    settings.Reset(std::move(impl));
    return Store(NoError);
}

int32_t zpCTavrel::SetDeviceID(const std::string& deviceID)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    return Store(m_impl->SetDeviceID(deviceID));
}

const char* zpCTavrel::GetLastErrorMessage()
{
    // A detailed text from the implementation takes precedence over the general text for
    // m_lastError. After Close only the latter is left.
    if (m_impl)
    {
        if (const char* detail = m_impl->GetErrorDetail())
        {
            return detail;
        }
    }
    return zpGetErrorMessage(m_lastError);
}

void zpCTavrel::EnableAsynchronousTransfers(bool enable)
{
    // NoError is recorded in every case: without a device, or with one that has no USB 2
    // implementation, the request has no effect and is not reported as a failure.
    m_lastError = NoError;
    if (!m_impl || m_impl->GetUsb2Implementation() == nullptr)
    {
        return;
    }
    if (auto* base = dynamic_cast<zpCvTavrel*>(m_impl.get()))
    {
        base->SetAsynchronousTransfers(enable);
    }
}

zpCUsb3Tavrel* zpCTavrel::GetUsb3Implementation()
{
    return m_impl ? m_impl->GetUsb3Implementation() : nullptr;
}

zpCUsb3TavrelBase* zpCTavrel::GetUsb3BaseImplementation()
{
    return m_impl ? m_impl->GetUsb3BaseImplementation() : nullptr;
}

int32_t zpCTavrel::ConfigureFPGA(const std::string& fileName, ProgressCallback progress, void* context)
{
    // Cleared before anything else, so that a problem with an earlier file is not taken for one
    // with this file.
    m_fileProblem.clear();
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    // A file that reads short fails here rather than sending bytes that were never read.
    const std::optional<std::vector<uint8_t>> data = zpReadWholeFile(fileName, &m_fileProblem);
    if (!data)
    {
        return Store(FileError);
    }
    // Done only once the file has been read, so an unreadable file leaves the caches as they were.
    // It comes before the transfer because the values of the old design no longer apply to the new
    // one.
    PrepareForConfiguration();
    const int32_t result =
        m_impl->ConfigureFPGA(data->data(), static_cast<uint32_t>(data->size()), progress, context);
    // After a successful configuration, devices with a USB 3 base implementation refill the
    // wire-in cache. For others it stays at the zeros set above.
    if (result == NoError && m_impl->GetUsb3BaseImplementation() != nullptr)
    {
        m_impl->ReadBackWireIns(m_wireIns);
    }
    return Store(result);
}

void zpCTavrel::PrepareForConfiguration()
{
    // The caches are cleared even without a device; the implementation's own state is reset only
    // if there is one.
    ClearCaches();
    if (m_impl)
    {
        m_impl->ResetCachedState();
    }
}

int32_t zpCTavrel::GetFPGAResetProfile(int32_t method, zpTFPGAResetProfile* profile)
{
    if (profile == nullptr)
    {
        return Store(InvalidParameter);
    }
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    return Store(m_impl->GetFPGAResetProfile(method, *profile));
}

int32_t zpCTavrel::SetFPGAResetProfile(int32_t method, const zpTFPGAResetProfile* profile)
{
    if (profile == nullptr)
    {
        return Store(InvalidParameter);
    }
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    return Store(m_impl->SetFPGAResetProfile(method, *profile));
}

int32_t zpCTavrel::GetPLL22150Configuration(zpCPLL22150& pll)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.GetPLL22150Configuration(pll); });
}

int32_t zpCTavrel::GetPLL22393Configuration(zpCPLL22393& pll)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.GetPLL22393Configuration(pll); });
}

int32_t zpCTavrel::SetPLL22150Configuration(const zpCPLL22150& pll)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.SetPLL22150Configuration(pll); });
}

int32_t zpCTavrel::SetPLL22393Configuration(const zpCPLL22393& pll)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.SetPLL22393Configuration(pll); });
}

int32_t zpCTavrel::GetEepromPLL22150Configuration(zpCPLL22150& pll)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.GetEepromPLL22150Configuration(pll); });
}

int32_t zpCTavrel::GetEepromPLL22393Configuration(zpCPLL22393& pll)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.GetEepromPLL22393Configuration(pll); });
}

int32_t zpCTavrel::SetEepromPLL22150Configuration(const zpCPLL22150& pll)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.SetEepromPLL22150Configuration(pll); });
}

int32_t zpCTavrel::SetEepromPLL22393Configuration(const zpCPLL22393& pll)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.SetEepromPLL22393Configuration(pll); });
}

int32_t zpCTavrel::LoadDefaultPLLConfiguration()
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.LoadDefaultPLLConfiguration(); });
}

int32_t zpCTavrel::FlashEraseSector(uint32_t address)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.FlashEraseSector(address); });
}

int32_t zpCTavrel::FlashWrite(uint32_t address, uint32_t length, const uint8_t* data)
{
    // The data is checked only when a device is attached. Without one the call goes on to Forward,
    // so a missing device is not reported as a bad parameter.
    if (m_impl && MissesData(data, length))
    {
        return Store(InvalidParameter);
    }
    return Forward([&](zpCTavrelImpl& impl) { return impl.FlashWrite(address, length, data); });
}

int32_t zpCTavrel::FlashRead(uint32_t address, uint32_t length, uint8_t* data)
{
    if (m_impl && MissesData(data, length))
    {
        return Store(InvalidParameter);
    }
    return Forward([&](zpCTavrelImpl& impl) { return impl.FlashRead(address, length, data); });
}

int32_t zpCTavrel::UpdateWireIns()
{
    // Sends the whole cache at once, so several SetWireInValue calls can be collected into one
    // transfer.
    return Forward([&](zpCTavrelImpl& impl) { return impl.UpdateWireIns(m_wireIns); });
}

int32_t zpCTavrel::ActivateTriggerIn(int32_t endpoint, int32_t bit)
{
    return Forward([&](zpCTavrelImpl& impl) { return impl.ActivateTriggerIn(endpoint, bit); });
}

int32_t zpCTavrel::SetWireInValue(int32_t endpoint, uint32_t value, uint32_t mask)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    if (!InRange(endpoint, WireInFirst, WireInLast))
    {
        return Store(InvalidEndpoint);
    }
    uint32_t& word = m_wireIns[static_cast<size_t>(endpoint - WireInFirst)];
    // Only bits set in the mask change. With the word at 0xF0, value 0x0F and mask 0x03 give 0xF3.
    // Nothing reaches the device until UpdateWireIns.
    word = (word & ~mask) | (value & mask);
    return Store(NoError);
}

uint32_t zpCTavrel::GetWireOutValue(int32_t endpoint)
{
    if (!m_impl)
    {
        Store(DeviceNotOpen);
        return 0;
    }
    if (!InRange(endpoint, WireOutFirst, WireOutLast))
    {
        Store(InvalidEndpoint);
        return 0;
    }
    Store(NoError);
    // This is the value from the last update, not a fresh read. Since 0 is also returned on
    // failure, m_lastError is what tells the two apart.
    return m_wireOuts[static_cast<size_t>(endpoint - WireOutFirst)];
}

uint32_t zpCTavrel::GetTriggerOutVector(int32_t endpoint)
{
    if (!m_impl)
    {
        Store(DeviceNotOpen);
        return 0;
    }
    if (!InRange(endpoint, TriggerOutFirst, TriggerOutLast))
    {
        Store(InvalidEndpoint);
        return 0;
    }
    Store(NoError);
    // Reading does not clear the bits: a trigger stays visible until the cache is next updated or
    // cleared.
    return m_triggerOuts[static_cast<size_t>(endpoint - TriggerOutFirst)];
}

bool zpCTavrel::IsTriggered(int32_t endpoint, uint32_t mask)
{
    // One matching bit is enough: a vector of 0x4 with mask 0x6 gives true. A mask of 0 or a
    // failed lookup gives false, the latter with its error recorded.
    return (GetTriggerOutVector(endpoint) & mask) != 0;
}

// Calls serve for each live handler and copes with handlers that change the list meanwhile. The
// count is taken at the start, so handlers added during a round wait for the next one. A changed
// m_handlerList ends the round, even if the list was cleared and refilled to the same size.
template <class Serve> void zpCTavrel::ServeHandlers(Serve serve)
{
    const uint64_t list = m_handlerList;
    const size_t count = m_eventHandlers.size();
    for (size_t i = 0; i < count && m_handlerList == list && i < m_eventHandlers.size(); ++i)
    {
        // A copy, because adding a handler from within serve may move the vector's storage and
        // clearing the list destroys the entry.
        const RegisteredHandler entry = m_eventHandlers[i];
        // The entry holds only a weak reference to the handler's lifetime flag. An expired
        // reference or a false flag means the handler pointer must not be used; such entries are
        // skipped but stay in the list.
        const std::shared_ptr<const bool> alive = entry.alive.lock();
        if (alive && *alive)
        {
            serve(*entry.handler);
        }
    }
}

void zpCTavrel::ServeTriggerOuts()
{
    ServeHandlers([this](zpCEventHandler& handler) { handler.ServeTriggerOuts(*this, m_triggerOuts); });
}

void zpCTavrel::ServeWireOuts()
{
    ServeHandlers([this](zpCEventHandler& handler) { handler.ServeWireOuts(*this, m_wireOuts); });
}

int32_t zpCTavrel::UpdateWireOuts()
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    const int32_t result = m_impl->UpdateWireOuts(m_wireOuts);
    // Handlers are served only after a successful update, so a failed one does not announce old
    // values as new.
    if (result != NoError)
    {
        return Store(result);
    }
    ServeWireOuts();
    // Stored after the handlers have run, because calls they make on this object can change
    // m_lastError; the update itself still reports success.
    return Store(NoError);
}

int32_t zpCTavrel::UpdateTriggerOuts()
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    const int32_t result = m_impl->UpdateTriggerOuts(m_triggerOuts);
    if (result != NoError)
    {
        return Store(result);
    }
    // Handlers see the new vector through the cache, so it has to be filled before they are
    // served.
    ServeTriggerOuts();
    return Store(NoError);
}

int32_t zpCTavrel::UpdateWireOutsAndTriggerOuts()
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    // One request fetches both kinds of value, and no handler runs until both caches are filled.
    const int32_t result = m_impl->UpdateWireOutsAndTriggerOuts(m_triggerOuts, m_wireOuts);
    if (result != NoError)
    {
        return Store(result);
    }
    // Handler by handler, not kind by kind.
    const uint64_t list = m_handlerList;
    ServeHandlers(
        [this, list](zpCEventHandler& handler)
        {
            // ServeHandlers checks the list only between handlers. The extra function lets a
            // handler make the same check partway through its own work, for instance after a
            // callback has removed all handlers.
            handler.ServeTriggerOutsAndWireOuts(*this, m_triggerOuts, m_wireOuts,
                                                [this, list] { return m_handlerList == list; });
        });
    return Store(NoError);
}

int32_t zpCTavrel::WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data)
{
    // The four pipe methods share this order: a missing device is reported first, then missing
    // data. Endpoint, length and block size are passed on as given, and the outcome goes through
    // StorePipeResult because a success carries a value.
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    if (MissesData(data, length))
    {
        return Store(InvalidParameter);
    }
    return StorePipeResult(m_impl->WriteToPipeIn(endpoint, length, data));
}

int32_t zpCTavrel::WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length,
                                      const uint8_t* data)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    if (MissesData(data, length))
    {
        return Store(InvalidParameter);
    }
    return StorePipeResult(m_impl->WriteToBlockPipeIn(endpoint, blockSize, length, data));
}

int32_t zpCTavrel::ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    if (MissesData(data, length))
    {
        return Store(InvalidParameter);
    }
    return StorePipeResult(m_impl->ReadFromPipeOut(endpoint, length, data));
}

int32_t zpCTavrel::ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    if (MissesData(data, length))
    {
        return Store(InvalidParameter);
    }
    return StorePipeResult(m_impl->ReadFromBlockPipeOut(endpoint, blockSize, length, data));
}

int32_t zpCTavrel::ReadRegister(uint32_t address, uint32_t* data)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    // The implementation reads registers in batches, so a single read is a batch of one. The
    // caller's variable is written only on success.
    std::vector<zpTRegisterEntry> entries{{address, 0}};
    const int32_t result = m_impl->ReadRegisters(entries);
    if (result != NoError)
    {
        return Store(result);
    }
    // The register is read first; only then is a missing destination reported.
    if (data == nullptr)
    {
        return Store(InvalidParameter);
    }
    *data = entries.front().data;
    return Store(NoError);
}

int32_t zpCTavrel::WriteRegister(uint32_t address, uint32_t data)
{
    if (!m_impl)
    {
        return Store(DeviceNotOpen);
    }
    return Store(m_impl->WriteRegisters({{address, data}}));
}

void zpCTavrel::AddEventHandler(zpCEventHandler* handler)
{
    if (handler != nullptr)
    {
        // The handler is not owned; its lifetime flag is kept beside it so that ServeHandlers can
        // notice its end. A handler added twice is served twice. m_handlerList stays the same, so
        // adding does not cut short a round in progress.
        m_eventHandlers.push_back({handler, handler->Lifetime()});
    }
}

void zpCTavrel::RemoveAllEventHandlers()
{
    m_eventHandlers.clear();
    // Tells a ServeHandlers round in progress that its list is gone, so it stops after the current
    // handler even if new ones are added at once.
    ++m_handlerList;
}
