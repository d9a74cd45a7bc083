// The device window's making: what it reads of the device, its controls and the handlers it binds
// to them. Its other concerns have files of their own beside this one: colour and status
// (zpCDeviceWindowStatus.cpp), timers and the update cycle (zpCDeviceWindowUpdate.cpp), idle
// processing (zpCDeviceWindowIdle.cpp), configuration and the tools (zpCDeviceWindowTools.cpp), and
// the profile session (zpCDeviceWindowProfile.cpp).

#include "zpCDeviceWindow.h"

#include "FirmwareVersionText.h"
#include "LinkText.h"
#include "ProgramImages.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "ThemeColors.h"
#include "zpCDeviceColorPool.h"
#include "zpCDeviceSettingsEditor.h"
#include "zpCStaticPanel.h"
#include "zpCTavrel.h"
#include "zpCWorkerThread.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/dnd.h>
#include <wx/gauge.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cmath>
#include <limits>

namespace
{
// Sets the model label's minimum width so that windows of different boards line up.
const wxString MODEL_WIDTH_SAMPLE = "QB3500MTLX150T";

constexpr double TITLE_FONT_SCALE = 1.2;
constexpr double STATUS_FONT_SCALE = 0.8333333;
constexpr double SENSOR_FONT_SCALE = 0.75;

int Border()
{
    return wxSizerFlags::GetDefaultBorder();
}

// The record is fixed once the device is open, so it is read once, when the window is made and
// nobody else uses the device yet; later reads need no lock and never wait for a worker.
zpTDeviceInfo ReadDeviceInfo(const zpCTavrelMT& device)
{
    zpTDeviceInfo info{};
    if (device.HasDevice())
        device.Lock()->GetDeviceInfo(&info);
    return info;
}

// A value that must become an integer: NaN and values outside the integer range have none.
bool TruncatedInteger(double value, int& result)
{
    if (!std::isfinite(value))
        return false;
    const double truncated = std::trunc(value);
    if (truncated < std::numeric_limits<int>::min() || truncated > std::numeric_limits<int>::max())
        return false;
    result = static_cast<int>(truncated);
    return true;
}

// Accepts one bitstream dropped on the configure button.
class zpFPGADropTarget : public wxFileDropTarget
{
public:
    explicit zpFPGADropTarget(zpCDeviceWindow* window) : m_window(window) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override
    {
        if (files.size() != 1)
            return false;
        return m_window->StartFPGADownload(files[0]);
    }

private:
    zpCDeviceWindow* m_window;
};
} // namespace

bool zpCDeviceWindow::sensorsShown = true;

wxString FormatValue(const zpTDeviceSensor& sensor)
{
    const double value = sensor.value;
    const auto unavailable = [] { return wxString(_("N/A")); };
    if (sensor.type != zpDEVICESENSOR_INVALID && sensor.type != zpDEVICESENSOR_BOOL && !std::isfinite(value))
        return unavailable();
    int integer = 0;
    switch (sensor.type)
    {
    case zpDEVICESENSOR_INVALID:
        return unavailable();
    case zpDEVICESENSOR_BOOL:
        if (value == 1.0)
            return _("True");
        if (value == 0.0)
            return _("False");
        return _("ERROR");
    case zpDEVICESENSOR_INTEGER:
        return TruncatedInteger(value, integer) ? wxString::Format("%d", integer) : unavailable();
    case zpDEVICESENSOR_FLOAT:
        return wxString::Format("%f", value);
    case zpDEVICESENSOR_VOLTAGE:
        return wxString::Format("%.2f V", value);
    case zpDEVICESENSOR_CURRENT:
        return wxString::Format("%.3f A", value);
    case zpDEVICESENSOR_TEMPERATURE:
        return wxString::Format(wxString::FromUTF8("%.1f \xC2\xB0"
                                                   "C"),
                                value);
    case zpDEVICESENSOR_FAN_RPM:
        return TruncatedInteger(value, integer) ? wxString::Format("%d RPM", integer) : unavailable();
    default:
        wxFAIL_MSG("Unknown sensor type");
        return _("UNKNOWN");
    }
}

zpCDeviceWindow* zpCDeviceWindow::Open(wxWindow* parent, const zpCTavrelMT& device)
{
    wxCHECK_MSG(device.HasDevice(), nullptr, "Use CreateNull() in this case.");
    return new zpCDeviceWindow(parent, device);
}

zpCDeviceWindow* zpCDeviceWindow::CreateNull(wxWindow* parent)
{
    return new zpCDeviceWindow(parent, zpCTavrelMT());
}

zpCDeviceWindow::zpCDeviceWindow(wxWindow* parent, const zpCTavrelMT& device)
    : zpCDisconnectHandler(zpFieldText(ReadDeviceInfo(device).serialNumber)), m_device(device),
      m_info(ReadDeviceInfo(device)), m_serialNumber(zpFieldText(m_info.serialNumber)),
      m_hostInterfaceTimer(this, HostInterfaceTimerId), m_sensorsTimer(this, SensorsTimerId),
      m_updateTimer(this, UpdateTimerId)
{
    if (!zpCDeviceColorPool::Take(m_deviceColor))
        wxLogDebug("No device colour left for device \"%s\".", m_serialNumber);

    Hide();
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "panel");
    // Tab goes through the window's controls; the window itself draws nothing to show a focus.
    m_container.DisableSelfFocus();
    Bind(wxEVT_CREATE, &zpCDeviceWindow::OnControlCame, this);
    Bind(wxEVT_DESTROY, &zpCDeviceWindow::OnControlWent, this);
    zpCProfileSessionHost& sessionHost = *this;
    m_session = std::make_unique<zpCProfileSession>(sessionHost, wxString::FromUTF8(m_serialNumber));

    ReadDeviceInformation();
    zpCDeviceSensors sensors;
    if (HasDevice())
    {
        wxLogDebug("Attached device: (%s [%s]) : SN=%s", m_modelText, m_identifierText, m_serialNumber);
        zpCTavrelMT::LockedDevice locked = m_device.Lock();
        m_hasSensors = locked->GetDeviceSensors(sensors) == 0 && !sensors.empty();
        m_remote = locked->IsRemote();
    }

    SetThemeBackground(this, ContentBackground);
    CreateControls(sensors);

    BindProfileHandlers();
    if (TavrelFrame* frame = MainFrame())
        m_preferencesConnection = frame->preferencesChanged.connect([this](const zpCPreferences& preferences)
                                                                    { OnPreferencesChanged(preferences); });
    if (HasDevice())
        BindDeviceHandlers();
}

zpCDeviceWindow::~zpCDeviceWindow()
{
    if (m_settingsEditor)
    {
        m_settingsEditor->Dismiss();
        m_settingsEditor.reset();
    }
    // The session unloads its profile through the window's controls, which are still there.
    m_session.reset();
    m_runner.reset();
    zpCDeviceColorPool::Release(m_deviceColor);
    if (HasDevice())
    {
        m_hostInterfaceTimer.Stop();
        m_updateTimer.Stop();
    }
    m_sensorsTimer.Stop();
    m_preferencesConnection.disconnect();
}

bool zpCDeviceWindow::HasDevice() const
{
    return m_device.HasDevice();
}

void zpCDeviceWindow::GetDeviceInfo(zpTDeviceInfo& info) const
{
    if (!HasDevice())
        throw std::logic_error("Device information not available");
    info = m_info;
}

bool zpCDeviceWindow::IsDeviceOpen() const
{
    if (!HasDevice())
        return true;
    zpCTavrelMT::LockedDevice locked = m_device.TryLock();
    if (!locked)
        return true;
    return locked->IsOpen();
}

void zpCDeviceWindow::ReadDeviceInformation()
{
    int32_t deviceInterface = ZP_INTERFACE_UNKNOWN;
    int32_t usbSpeed = ZP_USBSPEED_UNKNOWN;
    if (HasDevice())
    {
        zpTDeviceInfo info;
        GetDeviceInfo(info);
        m_modelText = wxString::FromUTF8(zpFieldText(info.productName));
        m_identifierText = wxString::FromUTF8(zpFieldText(info.deviceID));
        m_firmwareText = FirmwareVersionText(info.deviceMajorVersion, info.deviceMinorVersion);
        deviceInterface = info.deviceInterface;
        usbSpeed = info.usbSpeed;
        m_flashOffered = info.flashFPGA.sectorCount != 0;
        m_configureOffered = info.interfaceIndex == 0;
    }
    else
    {
        m_modelText = _("No connected devices.");
        deviceInterface = -1;
    }
    const InterfaceLook look = GetInterfaceLook(deviceInterface, usbSpeed);
    m_interfaceText = look.text;
    m_interfaceBitmap = look.bitmap;
}

zpCDeviceWindow::InterfaceLook zpCDeviceWindow::GetInterfaceLook(int32_t deviceInterface, int32_t usbSpeed)
{
    if (deviceInterface == ZP_INTERFACE_PCIE)
        return {_("PCI Express"), "pci_express"};
    if (deviceInterface == ZP_INTERFACE_USB2 || deviceInterface == ZP_INTERFACE_USB3)
    {
        switch (usbSpeed)
        {
        case ZP_USBSPEED_UNKNOWN:
            return {_("USB Low Speed"), "usb_10"};
        case ZP_USBSPEED_FULL:
            return {_("USB Full Speed"), "usb_10"};
        case ZP_USBSPEED_HIGH:
            return {_("USB Hi-Speed"), "usb_20"};
        case ZP_USBSPEED_SUPER:
            return {_("USB SuperSpeed"), "usb_30"};
        default:
            break;
        }
    }
    return {_("Unknown device interface"), "ethernet"};
}

std::array<int, 3> zpCDeviceWindow::SplitSensors(int count)
{
    const int perGrid = (count + 2) / 3;
    std::array<int, 3> split{};
    int left = count;
    for (int& grid : split)
    {
        grid = std::min(perGrid, left);
        left -= grid;
    }
    return split;
}

wxBitmapButton* zpCDeviceWindow::CreateCommandButton(ControlId id, const char* bitmap,
                                                     const wxString& tooltip)
{
    auto* button = new wxBitmapButton(this, id, GetImageBundle(bitmap), wxDefaultPosition, wxDefaultSize,
                                      wxBORDER_NONE, wxDefaultValidator, "button");
    button->SetToolTip(tooltip);
    SetThemeBackground(button, ContentBackground);
    return button;
}

void zpCDeviceWindow::CreateControls(const zpCDeviceSensors& sensors)
{
    if (HasDevice())
    {
        m_updateOn = GetImageBundle("update_on");
        m_updateOff = GetImageBundle("update_off");
        m_connected = GetImageBundle("connected");
        m_disconnected = GetImageBundle("disconnected");
    }

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(CreateInformationColumn(), 0, wxEXPAND | wxLEFT | wxRIGHT, Border());
    row->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0, wxEXPAND);
    row->Add(CreateCommandColumn(), 1);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(
        new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"), 0,
        wxEXPAND);
    // The command column takes the window's whole width, which the widest window of the main
    // frame sets: the panel buttons wrap within it instead of one under the other.
    sizer->Add(row, 0, wxALL | wxEXPAND, Border());
    sizer->Add(
        new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"), 0,
        wxEXPAND);
    if (m_hasSensors)
    {
        m_sensorsPanel = CreateSensorsPanel(sensors);
        sizer->Add(m_sensorsPanel, 0, wxEXPAND);
        m_sensorsPanel->Show(sensorsShown);
    }
    // No fixed minimum: the size follows the contents (fonts are measured once the window is
    // realised, and sensors or buttons come and go), and the main frame fits itself to it.
    SetSizer(sizer);
    Fit();
}

wxSizer* zpCDeviceWindow::CreateInformationColumn()
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* model =
        new wxStaticText(this, ModelLabelId, m_modelText, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    wxFont titleFont = GetFont().Scaled(TITLE_FONT_SCALE).Bold();
    model->SetFont(titleFont);
    // The name's room is its own text measured in this font. The toolkit applies a font to a new
    // label only later, and a window made while the frame is up (by a scan) can be laid out with
    // the label's measure in the font it had before: the name, given less room than it needs,
    // wraps at its hyphen and shows cut. The toolkit rounds a text's width up where this measure
    // may round it down: one pixel more.
    if (HasDevice())
    {
        const wxSize text = model->GetTextExtent(m_modelText);
        model->SetMinSize(wxSize(text.GetWidth() + 1, text.GetHeight()));
    }
    column->Add(model);
    // A floor beside the name rather than in the name's minimum size, so that a longer name, such
    // as that of a model of the user's own, still gets the room it needs.
    if (HasDevice())
        column->Add(model->GetTextExtent(MODEL_WIDTH_SAMPLE).GetWidth(), 0);
    column->AddStretchSpacer(1);

    if (HasDevice())
    {
        m_identifierLink = new LinkText(this, m_identifierText);
        m_identifierLink->SetId(IdentifierLinkId);
        column->Add(m_identifierLink);
        auto* serial = new wxStaticText(
            this, wxID_ANY, wxString::Format(_("Serial #%s"), wxString::FromUTF8(m_serialNumber)));
        SetThemeForeground(serial, LinkTextColor);
        column->Add(serial);
        auto* firmware =
            new wxStaticText(this, wxID_ANY, wxString::Format(_("Firmware: %s"), m_firmwareText));
        SetThemeForeground(firmware, LinkTextColor);
        column->Add(firmware);
    }
    column->AddStretchSpacer(1);
    // The interface, the host interface and the updates are a device's: a window without one
    // shows none of them.
    if (HasDevice())
        column->Add(CreateIconRow(), 0, wxEXPAND | wxBOTTOM, Border());
    return column;
}

wxSizer* zpCDeviceWindow::CreateIconRow()
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* interfaceBitmap = new wxStaticBitmap(this, InterfaceIconId, GetImageBundle(m_interfaceBitmap),
                                               wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    interfaceBitmap->SetToolTip(m_interfaceText);
    row->Add(interfaceBitmap, 0, wxALIGN_CENTER_VERTICAL);
    if (m_remote)
    {
        row->AddSpacer(Border());
        row->Add(new wxStaticBitmap(this, wxID_ANY, GetImageBundle("tcpip")), 0, wxALIGN_CENTER_VERTICAL);
    }
    row->AddStretchSpacer(1);
    row->AddSpacer(2 * Border());

    m_connectionIndicator = new wxStaticBitmap(this, ConnectionIndicatorId, m_disconnected);
    row->Add(m_connectionIndicator, 0, wxALIGN_CENTER_VERTICAL);
    UpdateConnectionIndicator();
    row->AddSpacer(2 * Border());

    m_updateButton = new wxBitmapButton(this, UpdateButtonId, m_updateOn, wxDefaultPosition, wxDefaultSize,
                                        wxBORDER_NONE | wxBU_EXACTFIT);
    SetThemeBackground(m_updateButton, ContentBackground);
    m_updateButton->Hide();
    row->Add(m_updateButton, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(2 * Border());

    if (m_hasSensors)
    {
        auto* sensorButton =
            new wxBitmapButton(this, SensorsButtonId, GetImageBundle("sensor"), wxDefaultPosition,
                               wxDefaultSize, wxBORDER_NONE | wxBU_EXACTFIT);
        SetThemeBackground(sensorButton, ContentBackground);
        sensorButton->SetToolTip(_("Toggle sensors display"));
        sensorButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnToggleSensors, this);
        row->Add(sensorButton, 0, wxALIGN_CENTER_VERTICAL);
        row->AddSpacer(2 * Border());
    }
    return row;
}

wxSizer* zpCDeviceWindow::CreateCommandColumn()
{
    m_loadButton = CreateCommandButton(LoadButtonId, "tavrel", _("Load a Tavrel profile."));
    auto* grid = new wxGridSizer(1, 0, 0, 4 * Border());
    grid->Add(m_loadButton);
    if (!HasDevice())
    {
        // Without a device there is only a profile to load. The grid keeps a cell for each of a
        // device's buttons: the window is as wide as a device's, and the load button stands where
        // it does there.
        for (int cell = 0; cell < 3; ++cell)
            grid->AddSpacer(0);
    }
    else
    {
        m_downloadButton = CreateCommandButton(
            DownloadButtonId, "download",
            _("Download a configuration file to the FPGA.\nHint: You can drag a file to this button."));
        m_settingsButton =
            CreateCommandButton(SettingsButtonId, "fwsettings", _("Configure device settings."));
        m_flashButton = CreateCommandButton(FlashButtonId, "programflash", _("Program device flash."));
        if (m_configureOffered)
            grid->Add(m_downloadButton);
        grid->Add(m_settingsButton);
        grid->Add(m_flashButton);
        if (!m_configureOffered)
            grid->Add(m_downloadButton);
    }

    // Reloading a changed profile and the warning that it changed.
    m_reloadButton = new wxButton(this, ReloadButtonId, wxString(wxUniChar(0x21BB)), wxDefaultPosition,
                                  wxDefaultSize, wxBU_EXACTFIT);
    m_reloadButton->Hide();
    // Its image comes with the first profile (ShowPanelToggles): the icon theme's first lookup
    // costs a good part of a start that shows no profile.
    m_profileModifiedIcon = new wxStaticBitmap(this, ProfileModifiedIconId, wxBitmapBundle());
    m_profileModifiedIcon->SetToolTip(
        _("The current profile was modified,\nyou may want to reload it using the neighboring button."));
    m_profileModifiedIcon->Hide();
    // Both go into the panels row once a profile has panels.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(grid, 0, wxALIGN_CENTER_VERTICAL);

    // The line takes the width the window has for its other controls: a text that does not fit
    // is shortened in the middle, so that no text widens the window (a long path would make it as
    // wide as the screen, and the main frame's minimum with it).
    m_statusLine = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE, "staticText");
    m_statusLine->SetFont(GetFont().Scaled(STATUS_FONT_SCALE));
    m_statusLine->SetMinSize(wxSize(0, wxDefaultCoord));

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(buttons, 0, wxTOP | wxBOTTOM, Border());
    m_panelsRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(m_panelsRow, 0, wxEXPAND);
    column->Add(m_statusLine, 0, wxEXPAND | wxLEFT | wxRIGHT, Border());
    // What runs on the device, a download or a flash, shows its progress in place of the line.
    if (HasDevice())
        column->Add(CreateProgressRow(), 0, wxEXPAND);
    return column;
}

wxSizer* zpCDeviceWindow::CreateProgressRow()
{
    m_gauge = new wxGauge(this, wxID_ANY, 99, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                          wxDefaultValidator, "gauge");
    m_gauge->Hide();
    m_cancelButton = new wxButton(this, wxID_CANCEL);
    m_cancelButton->Hide();
    m_runner = std::make_unique<zpCWorkerThreadRunner>(m_cancelButton, m_gauge);

    auto* progress = new wxBoxSizer(wxHORIZONTAL);
    progress->Add(m_gauge, 1, wxEXPAND | wxLEFT | wxRIGHT, Border());
    progress->Add(m_cancelButton, 0, wxALIGN_CENTER_VERTICAL);
    return progress;
}

wxPanel* zpCDeviceWindow::CreateSensorsPanel(const zpCDeviceSensors& sensors)
{
    // The values only show: Tab passes them.
    auto* panel = new zpCStaticPanel(this, SensorsPanelId, "panel");
    SetThemeBackground(panel, SensorPanelBackground);
    const wxFont nameFont = panel->GetFont().Scaled(SENSOR_FONT_SCALE);
    const wxFont valueFont = panel->GetFont().Bold().Scaled(SENSOR_FONT_SCALE);

    const std::array<int, 3> split = SplitSensors(static_cast<int>(sensors.size()));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    int index = 0;
    for (int g = 0; g < 3; ++g)
    {
        auto* grid = new wxFlexGridSizer(2, panel->FromDIP(wxSize(20, 2)));
        for (int i = 0; i < split[g]; ++i, ++index)
        {
            const zpTDeviceSensor sensor = sensors.GetSensor(index);
            auto* name = new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(zpFieldText(sensor.name)),
                                          wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
            name->SetFont(nameFont);
            auto* value = new wxStaticText(panel, SensorValueId, FormatValue(sensor), wxDefaultPosition,
                                           wxDefaultSize, wxALIGN_RIGHT);
            value->SetFont(valueFont);
            grid->Add(name, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
            grid->Add(value, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
            m_sensorValues.push_back(value);
        }
        if (g > 0)
        {
            row->AddStretchSpacer(1);
            row->Add(new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
                     wxEXPAND | wxALL, Border());
        }
        row->AddStretchSpacer(1);
        row->Add(grid, 0, wxEXPAND | wxALL, Border());
    }
    row->AddStretchSpacer(1);
    panel->SetSizer(row);
    return panel;
}

void zpCDeviceWindow::BindDeviceHandlers()
{
    m_settingsButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnSettings, this);
    if (m_configureOffered)
    {
        m_downloadButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnDownload, this);
        m_downloadButton->SetDropTarget(new zpFPGADropTarget(this));
    }
    else
        m_downloadButton->Hide();
    if (m_flashOffered)
        m_flashButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnProgramFlash, this);
    else
        m_flashButton->Hide();
    if (m_identifierLink)
        m_identifierLink->Bind(wxEVT_HYPERLINK, &zpCDeviceWindow::OnSetDeviceID, this);
    m_updateButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnToggleUpdates, this);
    Bind(wxEVT_TIMER, &zpCDeviceWindow::OnUpdateTimer, this, UpdateTimerId);
    Bind(EVT_FPGA_DOWNLOAD_DONE, &zpCDeviceWindow::OnFPGADownloadDone, this);

    if (m_remote)
        CheckHostInterface();
    else
    {
        Bind(wxEVT_TIMER, &zpCDeviceWindow::OnHostInterfaceTimer, this, HostInterfaceTimerId);
        m_hostInterfaceTimer.Start(HOST_INTERFACE_PERIOD_MS, wxTIMER_CONTINUOUS);
    }
    if (m_hasSensors)
    {
        Bind(wxEVT_TIMER, &zpCDeviceWindow::OnSensorsTimer, this, SensorsTimerId);
        m_sensorsTimer.Start(SENSORS_PERIOD_MS, wxTIMER_CONTINUOUS);
    }
    zpCDisconnectHandler::Subscribe();
}

TavrelFrame* zpCDeviceWindow::MainFrame() const
{
    // Device windows live in the main frame's stack.
    if (auto* frame = dynamic_cast<TavrelFrame*>(wxGetTopLevelParent(const_cast<zpCDeviceWindow*>(this))))
        return frame;
    return wxGetApp().GetMainFrame();
}

void zpCDeviceWindow::LayoutAndFit()
{
    InvalidateBestSize();
    Layout();
    if (TavrelFrame* frame = MainFrame())
        frame->FitToContents();
}
