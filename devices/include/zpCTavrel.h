#pragma once
// The device object: one FPGA board as the rest of the system sees it. A thin facade over one
// open implementation (zpCTavrelImpl) of whatever kind the board is, adding what every kind
// shares: caches of the 32 wire-in, wire-out and trigger-out words, endpoint-range checks, the
// error code of the last call, and the event handlers served after each update.
//
// No operation throws; each answers an error code (ErrorCode) and most keep it as the last
// error. The object holds no lock: the shared device holder serialises all access.

#include "zpBuffer.h"
#include "zpCDeviceSettingsImpl.h"
#include "zpCEventHandler.h"
#include "zpCTavrelImpl.h"
#include "zpCTavrelTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class zpCTavrel : public zpCTavrelTypes
{
public:
    // A closed object: no implementation, zero caches, last error 0.
    zpCTavrel();
    // Takes an open implementation and reads its state (AttachImplementation).
    explicit zpCTavrel(std::unique_ptr<zpCTavrelImpl> impl);
    zpCTavrel(const zpCTavrel&) = delete;
    zpCTavrel& operator=(const zpCTavrel&) = delete;
    ~zpCTavrel();

    // Zeroes the caches, resets the implementation's cached state and reads the wire-ins back.
    void AttachImplementation();
    // Destroys the implementation (closing the device); last error 0, also when already closed.
    void Close();

    // Tries each installed device kind in turn and returns the first that opens the serial.
    static std::unique_ptr<zpCTavrelImpl> OpenImplementation(const std::string& serial);
    // Appends every present device of every kind to the enumeration lists; returns how many
    // this call appended.
    int32_t EnumerateDevices();
    std::string GetEnumeratedSerial(int32_t index) const;
    uint32_t GetEnumeratedModel(int32_t index) const;

    static int32_t FindUSBDeviceModel(uint32_t vendorID, uint32_t productID);
    static std::string GetBoardModelString(int32_t model);
    // The enumerator name of a code (-21 to -1), "Unknown error (n)" for other negative codes and
    // "Not an error (n)" for 0 and positive values.
    static std::string GetErrorString(int32_t code);
    static int32_t AddCustomDevice(const zpTDeviceMatchInfo& match, const zpTDeviceInfo* overrides = nullptr);
    static void ApplyCustomDeviceOverrides(zpTDeviceInfo& info);

    // Device information and state.
    bool IsOpen() const;
    bool IsRemote();
    bool IsTavrelEnabled();
    bool HasDeviceSettings();
    int32_t GetDeviceInfo(zpTDeviceInfo* info);
    int32_t GetBoardModel();
    int32_t GetUSBIdentifiers(zpTUSBIdentifiers& identifiers);
    // The same record by pointer; a null record gives -20.
    int32_t GetDeviceUsbIdentity(zpTUSBIdentifiers* identifiers);
    int32_t GetWireWidth();
    int32_t GetDeviceSensors(zpCDeviceSensors& sensors);
    int32_t GetDeviceSettings(zpCDeviceSettings& settings);
    int32_t SetDeviceID(const std::string& deviceID);
    // The implementation's own detail text, else the fixed message of the last error; nullptr for
    // a last error outside 0 to -21. The text stays valid while the object lives.
    const char* GetLastErrorMessage();
    int32_t GetLastErrorCode() const { return m_lastError; }
    void EnableAsynchronousTransfers(bool enable);
    zpCUsb3Tavrel* GetUsb3Implementation();
    zpCUsb3TavrelBase* GetUsb3BaseImplementation();

    // FPGA configuration, reset profiles, clock chips and flash.
    int32_t ConfigureFPGA(const std::string& fileName, ProgressCallback progress = nullptr,
                          void* context = nullptr);
    // After a ConfigureFPGA that could not read its file (FileError): why, as the system words it
    // or what is wrong with the file; empty after any other outcome.
    const std::string& GetConfigurationFileProblem() const { return m_fileProblem; }
    void PrepareForConfiguration();
    int32_t GetFPGAResetProfile(int32_t method, zpTFPGAResetProfile* profile);
    int32_t SetFPGAResetProfile(int32_t method, const zpTFPGAResetProfile* profile);
    int32_t GetPLL22150Configuration(zpCPLL22150& pll);
    int32_t GetPLL22393Configuration(zpCPLL22393& pll);
    int32_t SetPLL22150Configuration(const zpCPLL22150& pll);
    int32_t SetPLL22393Configuration(const zpCPLL22393& pll);
    int32_t GetEepromPLL22150Configuration(zpCPLL22150& pll);
    int32_t GetEepromPLL22393Configuration(zpCPLL22393& pll);
    int32_t SetEepromPLL22150Configuration(const zpCPLL22150& pll);
    int32_t SetEepromPLL22393Configuration(const zpCPLL22393& pll);
    int32_t LoadDefaultPLLConfiguration();
    int32_t FlashEraseSector(uint32_t address);
    int32_t FlashWrite(uint32_t address, uint32_t length, const uint8_t* data);
    int32_t FlashRead(uint32_t address, uint32_t length, uint8_t* data);

    // Host-interface endpoints.
    int32_t SetWireInValue(int32_t endpoint, uint32_t value, uint32_t mask = 0xFFFFFFFF);
    int32_t UpdateWireIns();
    uint32_t GetWireOutValue(int32_t endpoint);
    int32_t UpdateWireOuts();
    int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit);
    uint32_t GetTriggerOutVector(int32_t endpoint);
    bool IsTriggered(int32_t endpoint, uint32_t mask);
    int32_t UpdateTriggerOuts();
    // The update cycle: trigger-outs, then wire-outs, then every handler in registration order,
    // its trigger-out subscriptions before its wire-out ones.
    int32_t UpdateWireOutsAndTriggerOuts();
    int32_t WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data);
    int32_t WriteToBlockPipeIn(int32_t endpoint, int32_t blockSize, int32_t length, const uint8_t* data);
    int32_t ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data);
    int32_t ReadFromBlockPipeOut(int32_t endpoint, int32_t blockSize, int32_t length, uint8_t* data);
    int32_t ReadRegister(uint32_t address, uint32_t* data);
    int32_t WriteRegister(uint32_t address, uint32_t data);

    // Handlers are not owned; a handler added twice is served twice. A null handler is ignored.
    // A callback may add, remove or destroy handlers while they are served: a handler removed or
    // destroyed during the pass is not served after that, one added is served from the next pass.
    void AddEventHandler(zpCEventHandler* handler);
    void RemoveAllEventHandlers();

private:
    int32_t Store(int32_t code);
    // Runs an operation that only forwards to the implementation and keeps its result; -8 when
    // closed. Kinds that lack the operation answer -15 themselves.
    template <class Call> int32_t Forward(Call call)
    {
        if (!m_impl)
        {
            return Store(DeviceNotOpen);
        }
        return Store(call(*m_impl));
    }
    // Asks the implementation a yes-or-no question and keeps success; false and -8 when closed.
    template <class Question> bool Ask(Question question)
    {
        if (!m_impl)
        {
            Store(DeviceNotOpen);
            return false;
        }
        Store(NoError);
        return question(*m_impl);
    }
    int32_t StorePipeResult(int32_t result);
    void ClearCaches();
    void ServeTriggerOuts();
    void ServeWireOuts();
    // Hands every handler registered when the pass begins, and still there, to `serve`.
    template <class Serve> void ServeHandlers(Serve serve);

    struct RegisteredHandler
    {
        zpCEventHandler* handler;
        std::weak_ptr<const bool> alive;
    };

    std::unique_ptr<zpCTavrelImpl> m_impl;
    std::vector<uint32_t> m_enumeratedModels;
    std::vector<std::string> m_enumeratedSerials;
    std::vector<RegisteredHandler> m_eventHandlers;
    uint64_t m_handlerList = 0; // counts the lists, so a pass stops when its list is removed
    zpTEndpointWords m_wireIns{};
    zpTEndpointWords m_wireOuts{};
    zpTEndpointWords m_triggerOuts{};
    int32_t m_lastError = NoError;
    std::string m_fileProblem;
};
