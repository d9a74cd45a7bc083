#include "zpCTavrelManagerImplLocal.h"

#include "WinUsbConnection.h"
#include "zpCTavrel.h"
#include "zpCTavrelImpl.h"
#include "zpCustomDevices.h"
#include "zpCvTavrel.h"
#include "zpDeviceKinds.h"
#include "zpLog.h"
#include "zpProductTables.h"

#include "platform/clock.h"
#include "platform/debugout.h"
#include "platform/lasterror.h"
#include "platform/libusb/backend.h"
#include "platform/sim/boardfile.h"
#include "platform/system.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace zpPlatform;

namespace
{

constexpr size_t DebugLineBufferSize = 1024;

// The program's module, asked for by every realm that starts (the answer is cheap to get, and
// a cached one would hide a failure from every later realm of the process).
ModuleHandle ProgramModule(const void* insideProgram)
{
    return GetModuleHandleFromAddress(insideProgram);
}

// The USB identifiers of a board model name, so declared simulated boards can be named by model.
std::optional<std::pair<uint16_t, uint16_t>> UsbIdsOfModel(const std::string& model)
{
    std::vector<zpTProductEntry> rows(FX2Products().begin(), FX2Products().end());
    rows.insert(rows.end(), FX3Products().begin(), FX3Products().end());
    const std::vector<zpTProductEntry> trx = GetTRXProducts();
    rows.insert(rows.end(), trx.begin(), trx.end());
    const std::vector<zpTProductEntry> custom = zpGetCustomDeviceRows();
    rows.insert(rows.end(), custom.begin(), custom.end());
    for (const zpTProductEntry& row : rows)
    {
        if (row.match.usbVID != 0 && model == row.match.productName)
            return std::make_pair(static_cast<uint16_t>(row.match.usbVID),
                                  static_cast<uint16_t>(row.match.usbPID));
    }
    return std::nullopt;
}

void LogProblem(const std::string& problem)
{
    LogMessage(ZP_LOG_WARNING, "%s\n", problem.c_str());
}

bool IsKnownBoard(uint16_t vendorId, uint16_t productId)
{
    return zpCTavrel::FindUSBDeviceModel(vendorId, productId) != zpCTavrel::brdUnknown;
}

// Which bus serves the realm, chosen once per process: the boards declared for simulation
// (TAVREL_SIM_BOARDS) when a file is named, otherwise the boards really plugged in. A back end
// installed already (a test's simulated bus) stays.
void InstallUsbBus()
{
    zpSim::SetModelResolver(UsbIdsOfModel);
    if (zpSim::InstallBoardsFromEnvironment(LogProblem))
        return;
    if (!GetUsbBackend())
        InstallLibusbBackend({IsKnownBoard, LogProblem});
}

} // namespace

void OutputDebugLine(const char* format, ...)
{
    char line[DebugLineBufferSize];
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(line, DebugLineBufferSize - 1, format, args);
    va_end(args);
    if (formatted < 0)
        return;
    size_t length = std::min<size_t>(static_cast<size_t>(formatted), DebugLineBufferSize - 2);
    for (char end : {'\r', '\n'})
    {
        if (length < DebugLineBufferSize)
            line[length++] = end;
    }
    OutputDebugText(std::string_view(line, length));
}

std::unique_ptr<zpCTavrelImpl> zpCTavrelManagerImplLocalBase::Open(const std::string& serial)
{
    return zpCTavrel::OpenImplementation(serial);
}

zpCTavrelManagerImplLocal::zpCTavrelManagerImplLocal(zpCRealmReports& callbacks)
    : zpCTavrelManagerImplLocalBase(callbacks)
{
    InstallUsbBus();
}

zpCTavrelManagerImplLocal::~zpCTavrelManagerImplLocal()
{
    Teardown();
}

// A step that fails leaves what the steps before it set up, to be removed by StopMonitoring or
// the destructor: a second start fails at the window class, and must not end the monitoring the
// first one set up.
void zpCTavrelManagerImplLocal::StartMonitoring()
{
    const ModuleHandle module = ProgramModule(reinterpret_cast<const void*>(&WindowProcedure));
    if (!module)
        throw std::runtime_error("Failed to get the module handle.");

    if (!RegisterWindowClass({WindowClassName, &WindowProcedure, module}))
    {
        OutputDebugLine("RegisterClass(\"%s\") failed: %#08x", WindowClassName, GetLastError());
        throw std::runtime_error("Failed to register window class.");
    }
    m_windowClass = true;

    if (!CreateMessageWindow(WindowClassName, this))
    {
        OutputDebugLine("CreateWindow(): %#08x", GetLastError());
        throw std::runtime_error("Failed to create device notification window.");
    }

    RegisterNotification(m_usbNotification, USB_DEVICE_CLASS, "Registering USB device notification failed.");
    RegisterNotification(m_pciNotification, ZP_PCIE_DRIVER_INTERFACE_CLASS,
                         "Registering PCI device notification failed.");
    ReportPresentBoards();
}

void zpCTavrelManagerImplLocal::RegisterNotification(NotificationHandle& registration, const Guid& classGuid,
                                                     const char* failure)
{
    registration = RegisterDeviceInterfaceNotification(m_window, classGuid);
    if (!registration)
    {
        OutputDebugLine("Registering debug notification failed: %#08x", GetLastError());
        throw std::runtime_error(failure);
    }
}

// Only the USB kinds take part: PCI Express boards are found by a scan of all kinds.
void zpCTavrelManagerImplLocal::ReportPresentBoards()
{
    for (zpEDeviceKindSlot slot : {zpEDeviceKindSlot::Usb2, zpEDeviceKindSlot::Usb3, zpEDeviceKindSlot::TRX})
    {
        const zpTDeviceKind kind = zpGetDeviceKind(slot);
        if (!kind.create)
            continue;
        std::unique_ptr<zpCTavrelImpl> impl = kind.create();
        auto* enumerating = dynamic_cast<zpCvTavrel*>(impl.get());
        if (!enumerating)
            continue;
        // Counting fills the list, so it must come first.
        const int32_t found = enumerating->GetDeviceCount();
        const int32_t count = std::min(found, enumerating->GetEnumeratedCount());
        for (int32_t index = 0; index < count; ++index)
            m_callbacks.OnDeviceAdded(enumerating->GetEnumeratedSerial(index));
    }
}

void zpCTavrelManagerImplLocal::StopMonitoring()
{
    {
        std::lock_guard lock(m_lock);
        if (m_monitoringThread != 0)
            throw std::runtime_error("Exit monitoring loop before stopping it.");
    }
    Teardown();
}

void zpCTavrelManagerImplLocal::Teardown()
{
    for (NotificationHandle* registration : {&m_usbNotification, &m_pciNotification})
    {
        if (*registration && !UnregisterDeviceNotification(*registration))
            OutputDebugLine("Unregistering device notification failed: %#08x", GetLastError());
        *registration = {};
    }
    if (m_window)
    {
        // Should the window outlive this realm (destroyed from another thread), it must not
        // reach the realm any more.
        SetWindowUserData(m_window, nullptr);
        if (!DestroyWindow(m_window))
            OutputDebugLine("DestroyWindow(): %#08x", GetLastError());
        m_window = {};
    }
    if (m_windowClass)
    {
        const ModuleHandle module = ProgramModule(reinterpret_cast<const void*>(&WindowProcedure));
        if (!UnregisterWindowClass(WindowClassName, module))
            OutputDebugLine("UnregisterClass() failed: %#08x", GetLastError());
        m_windowClass = false;
    }
}

intptr_t zpCTavrelManagerImplLocal::WindowProcedure(WindowHandle window, const Message& message)
{
    if (message.code == MESSAGE_CREATE)
    {
        const auto* creation = dynamic_cast<const WindowCreation*>(message.data.get());
        if (creation && creation->parameter)
            static_cast<zpCTavrelManagerImplLocal*>(creation->parameter)->AttachWindow(window);
    }
    else if (message.code == MESSAGE_DEVICE_CHANGE)
    {
        if (auto* realm = static_cast<zpCTavrelManagerImplLocal*>(GetWindowUserData(window)))
            realm->OnDeviceChange(message);
    }
    return DefaultWindowProcedure(window, message);
}

void zpCTavrelManagerImplLocal::AttachWindow(WindowHandle window)
{
    if (m_window)
        throw std::logic_error("Can't attach to an already valid window handle");
    SetWindowUserData(window, this);
    m_window = window;
}

void zpCTavrelManagerImplLocal::OnDeviceChange(const Message& message)
{
    if (message.wParam != DEVICE_ARRIVAL && message.wParam != DEVICE_REMOVE_COMPLETE)
        return;
    const auto* broadcast = dynamic_cast<const DeviceBroadcast*>(message.data.get());
    if (!broadcast || broadcast->type != BROADCAST_DEVICE_INTERFACE)
        return;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    const std::string serial = ParseUsbDevicePath(broadcast->devicePath, &vendorId, &productId);
    if (serial.empty() || zpCTavrel::FindUSBDeviceModel(vendorId, productId) == zpCTavrel::brdUnknown)
        return;
    if (message.wParam == DEVICE_ARRIVAL)
        m_callbacks.OnDeviceAdded(serial);
    else
        m_callbacks.OnDeviceRemoved(serial);
}

void zpCTavrelManagerImplLocal::ForgetLoopThread(uint32_t thread)
{
    std::lock_guard lock(m_lock);
    if (m_monitoringThread == thread)
        m_monitoringThread = 0;
}

int32_t zpCTavrelManagerImplLocal::RunMonitoringLoop(void*, int32_t timeoutMs)
{
    const uint32_t self = CurrentThreadId();
    {
        std::lock_guard lock(m_lock);
        if (m_monitoringThread != 0)
            throw std::runtime_error("Monitoring loop is already running.");
        // The queue must exist before another thread can be told where to post the quit.
        EnsureMessageQueue();
        m_monitoringThread = self;
    }
    // However the loop ends, it no longer runs.
    struct LoopEnd
    {
        zpCTavrelManagerImplLocal& realm;
        uint32_t thread;
        uint64_t timer = 0;
        ~LoopEnd()
        {
            if (timer)
                KillThreadTimer(timer);
            realm.ForgetLoopThread(thread);
        }
    } loopEnd{*this, self};

    const bool timed = timeoutMs != 0;
    // A negative time-out has already passed.
    const uint64_t deadline = NowMilliseconds() + static_cast<uint64_t>(std::max(timeoutMs, 0));
    if (timed)
        loopEnd.timer = SetThreadTimer(static_cast<uint32_t>(std::max(timeoutMs, 0)));

    Message message;
    while (GetMessage(message))
    {
        if (loopEnd.timer)
            KillThreadTimer(loopEnd.timer);
        loopEnd.timer = 0;
        DispatchMessage(message);
        if (!timed)
            continue;
        const uint64_t now = NowMilliseconds();
        if (now + 1 > deadline)
            return 0;
        loopEnd.timer = SetThreadTimer(static_cast<uint32_t>(deadline - now));
    }
    return QuitCode(message);
}

void zpCTavrelManagerImplLocal::ExitMonitoringLoop(int32_t exitCode)
{
    std::lock_guard lock(m_lock);
    if (m_monitoringThread == 0)
        throw std::runtime_error("Monitoring loop is not running.");
    PostThreadMessage(m_monitoringThread, MESSAGE_QUIT, static_cast<uint32_t>(exitCode));
    m_monitoringThread = 0;
}
