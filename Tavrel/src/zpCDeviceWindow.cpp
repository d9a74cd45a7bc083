#include "zpCDeviceWindow.h"

#include "ColorButton.h"
#include "ColorizedBundleImpl.h"
#include "LinkText.h"
#include "ProgramImages.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "ThemeColors.h"
#include "ThreadFPGADownload.h"
#include "zpCConfigStore.h"
#include "zpCDeviceColorPool.h"
#include "zpCDeviceSettingsEditor.h"
#include "zpCFlashProgramDlg.h"
#include "zpCPLL22150.h"
#include "zpCPLL22393.h"
#include "zpCPreferences.h"
#include "zpCSetIDStringDlg.h"
#include "zpCTavrel.h"
#include "zpCWorkerThread.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cmath>
#include <limits>

namespace
{
// Whether the sensor panels are shown, one choice for all device windows.
bool sensorsShown = true;

// Sets the model label's minimum width so that windows of different boards line up.
const wxString MODEL_WIDTH_SAMPLE = "QB3500MTLX150T";

constexpr double TITLE_FONT_SCALE = 1.2;
constexpr double STATUS_FONT_SCALE = 0.8333333;
constexpr double SENSOR_FONT_SCALE = 0.75;

// Boards whose clock chip is programmed from its EEPROM before a configuration, by product.
bool HasPLL22150(int32_t product)
{
    switch (product)
    {
    case 1:
    case 2:
    case 4:
    case 5:
    case 8:
    case 12:
    case 25:
        return true;
    default:
        return false;
    }
}

bool HasPLL22393(int32_t product)
{
    switch (product)
    {
    case 3:
    case 6:
    case 7:
    case 13:
    case 14:
        return true;
    default:
        return false;
    }
}

int Border()
{
    return wxSizerFlags::GetDefaultBorder();
}

// A value that must become an integer: NaN and values outside the integer range have none.
// The record is fixed once the device is open, so it is read once, when the window is made and
// nobody else uses the device yet; later reads need no lock and never wait for a worker.
zpTDeviceInfo ReadDeviceInfo(const zpCTavrelMT& device)
{
    zpTDeviceInfo info{};
    if (device.HasDevice())
        device.Lock()->GetDeviceInfo(&info);
    return info;
}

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

// Readings that show the same text: NaN is not equal to itself but reads the same, and minus
// zero reads otherwise than zero.
bool SameReading(double shown, double read)
{
    if (std::isnan(shown) || std::isnan(read))
        return std::isnan(shown) && std::isnan(read);
    return shown == read && std::signbit(shown) == std::signbit(read);
}
} // namespace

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
    else
    {
        m_settingsButton->Hide();
        m_downloadButton->Hide();
        m_flashButton->Hide();
        GetSizer()->Hide(m_iconRow, true);
        InvalidateBestSize();
        Layout();
    }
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
        m_firmwareText = wxString::Format("%d.%d", info.deviceMajorVersion, info.deviceMinorVersion);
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
    m_updateOn = GetImageBundle("update_on");
    m_updateOff = GetImageBundle("update_off");
    m_connected = GetImageBundle("connected");
    m_disconnected = GetImageBundle("disconnected");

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
    column->Add(model);
    // A floor beside the name rather than the name's minimum size: a minimum would also be its
    // maximum and cut a longer name, such as that of a model of the user's own.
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
    m_iconRow = CreateIconRow();
    column->Add(m_iconRow, 0, wxEXPAND | wxBOTTOM, Border());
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
        auto* sensorButton = new wxBitmapButton(this, wxID_ANY, GetImageBundle("sensor"), wxDefaultPosition,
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
    m_downloadButton = CreateCommandButton(
        DownloadButtonId, "download",
        _("Download a configuration file to the FPGA.\nHint: You can drag a file to this button."));
    m_settingsButton = CreateCommandButton(SettingsButtonId, "fwsettings", _("Configure device settings."));
    m_flashButton = CreateCommandButton(FlashButtonId, "programflash", _("Program device flash."));

    auto* grid = new wxGridSizer(1, 0, 0, 4 * Border());
    if (m_configureOffered)
    {
        grid->Add(m_loadButton);
        grid->Add(m_downloadButton);
        grid->Add(m_settingsButton);
        grid->Add(m_flashButton);
    }
    else
    {
        grid->Add(m_loadButton);
        grid->Add(m_settingsButton);
        grid->Add(m_flashButton);
        grid->Add(m_downloadButton);
    }

    // Reloading a changed profile and the warning that it changed.
    m_reloadButton = new wxButton(this, ReloadButtonId, wxString(wxUniChar(0x21BB)), wxDefaultPosition,
                                  wxDefaultSize, wxBU_EXACTFIT);
    m_reloadButton->Hide();
    m_profileModifiedIcon = new wxStaticBitmap(this, ProfileModifiedIconId,
                                               wxArtProvider::GetBitmapBundle(wxART_WARNING, wxART_BUTTON));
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

    m_gauge = new wxGauge(this, wxID_ANY, 99, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL,
                          wxDefaultValidator, "gauge");
    m_gauge->Hide();
    m_cancelButton = new wxButton(this, wxID_CANCEL);
    m_cancelButton->Hide();
    m_runner = std::make_unique<zpCWorkerThreadRunner>(m_cancelButton, m_gauge);

    auto* progress = new wxBoxSizer(wxHORIZONTAL);
    progress->Add(m_gauge, 1, wxEXPAND | wxLEFT | wxRIGHT, Border());
    progress->Add(m_cancelButton, 0, wxALIGN_CENTER_VERTICAL);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(buttons, 0, wxTOP | wxBOTTOM, Border());
    m_panelsRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(m_panelsRow, 0, wxEXPAND);
    column->Add(m_statusLine, 0, wxEXPAND | wxLEFT | wxRIGHT, Border());
    column->Add(progress, 0, wxEXPAND);
    return column;
}

wxPanel* zpCDeviceWindow::CreateSensorsPanel(const zpCDeviceSensors& sensors)
{
    auto* panel = new wxPanel(this, SensorsPanelId, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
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

const zpCBoardTimer& zpCDeviceWindow::GetTimer(TimerId id) const
{
    switch (id)
    {
    case HostInterfaceTimerId:
        return m_hostInterfaceTimer;
    case SensorsTimerId:
        return m_sensorsTimer;
    default:
        return m_updateTimer;
    }
}

// Colours.

void zpCDeviceWindow::DoChangeDeviceColor(const wxColour& color)
{
    zpCDeviceColorPool::Release(m_deviceColor);
    m_deviceColor = color;
    if (m_colorButton)
        UpdateColorButton(color);
    m_session->ChangeColor(color);
}

void zpCDeviceWindow::ChooseCustomColor()
{
    wxColourData data;
    data.SetColour(m_deviceColor);
    wxColourDialog dialog(this, &data);
    dialog.SetTitle(_("Color associated with this device."));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxColour chosen = dialog.GetColourData().GetColour();
    if (chosen.IsOk())
        DoChangeDeviceColor(chosen);
}

ColorButton* zpCDeviceWindow::GetColorButton()
{
    if (!m_colorButton)
    {
        m_colorButton = new ColorButton(this, ColorButtonId, GetImageBundle("sphere_big"), wxDefaultPosition,
                                        wxDefaultSize, wxBORDER_NONE, wxDefaultValidator, "button");
        SetThemeBackground(m_colorButton, ContentBackground);
        m_colorButton->Bind(wxEVT_BUTTON, &zpCDeviceWindow::OnPanelCommands, this);
        UpdateColorButton(m_deviceColor);
    }
    return m_colorButton;
}

void zpCDeviceWindow::UpdateColorButton(const wxColour& color)
{
    GetColorButton()->SetBitmap(ColorizeBundle(GetImageBundle("sphere_big"), color), wxLEFT);
}

void zpCDeviceWindow::SetStatusText(const wxString& text)
{
    const int height = m_statusLine->GetBestSize().GetHeight();
    m_statusLine->SetLabel(text);
    m_statusLine->InvalidateBestSize();
    m_statusLine->Refresh();
    // Only a text of another number of lines needs the window laid out again, for its height.
    if (m_statusLine->GetBestSize().GetHeight() != height)
        LayoutAndFit();
}

wxString zpCDeviceWindow::GetStatusText() const
{
    return m_statusLine->GetLabel();
}

bool zpCDeviceWindow::IsSystemAppearenceDark() const
{
    return wxSystemSettings::GetAppearance().IsDark();
}

void zpCDeviceWindow::OnSettings(wxCommandEvent&)
{
    wxCHECK_RET(HasDevice(), "Button should be disabled if there is no device.");
    if (!m_settingsEditor)
        m_settingsEditor = std::make_unique<zpCDeviceSettingsEditor>(m_device);
    m_settingsEditor->Show(this);
}

// Timers and the update cycle.

int zpCDeviceWindow::GetWireUpdatePeriod(const zpCPreferences& preferences, bool remote)
{
    int period = 200;
    switch (preferences.WireUpdateInterval)
    {
    case 1:
        period = 100;
        break;
    case 2:
        period = 25;
        break;
    default:
        break;
    }
    return remote ? 10 * period : period;
}

int zpCDeviceWindow::CurrentUpdatePeriod() const
{
    return GetWireUpdatePeriod(wxGetApp().GetPreferences(), m_remote);
}

void zpCDeviceWindow::OnHostInterfaceTimer(wxTimerEvent&)
{
    if (!m_hostInterfaceEnabled)
        CheckHostInterface();
}

void zpCDeviceWindow::CheckHostInterface()
{
    bool enabled = false;
    {
        zpCTavrelMT::LockedDevice locked = m_device.TryLock();
        if (!locked)
            return;
        enabled = locked->IsTavrelEnabled();
    }
    if (enabled != m_hostInterfaceEnabled)
        OnHostInterfaceChanged();
}

void zpCDeviceWindow::OnHostInterfaceChanged()
{
    m_hostInterfaceEnabled = !m_hostInterfaceEnabled;
    UpdateConnectionIndicator();
    m_connectionIndicator->Refresh();
    m_updateButton->Show(m_hostInterfaceEnabled);
    UpdateTimerState();
    // The host-interface timer has work only while the interface is missing: from its answer on
    // the update cycle watches it, and when the cycle finds it gone the timer takes over again.
    // Left running it would only wake the program four times a second for nothing.
    if (!m_remote)
    {
        if (m_hostInterfaceEnabled)
            m_hostInterfaceTimer.Stop();
        else
            m_hostInterfaceTimer.Start(HOST_INTERFACE_PERIOD_MS, wxTIMER_CONTINUOUS);
    }
    Layout();
}

void zpCDeviceWindow::UpdateConnectionIndicator()
{
    if (m_hostInterfaceEnabled)
    {
        m_connectionIndicator->SetBitmap(m_connected);
        m_connectionIndicator->SetToolTip(_("Tavrel enabled"));
    }
    else
    {
        m_connectionIndicator->SetBitmap(m_disconnected);
        m_connectionIndicator->SetToolTip(_("Tavrel host interface not detected"));
    }
}

void zpCDeviceWindow::UpdateTimerState()
{
    if (m_hostInterfaceEnabled && m_updatesEnabled)
    {
        m_updateTimer.StartOnce(CurrentUpdatePeriod());
        m_updateButton->SetBitmap(m_updateOn, wxLEFT);
        m_updateButton->SetToolTip(_("Disable WireOut and TriggerOut updates"));
    }
    else
    {
        m_updateTimer.Stop();
        m_updateButton->SetBitmap(m_updateOff, wxLEFT);
        m_updateButton->SetToolTip(_("Enable WireOut and TriggerOut updates"));
    }
}

void zpCDeviceWindow::PauseTimers()
{
    for (zpCBoardTimer* timer : {&m_updateTimer, &m_sensorsTimer, &m_hostInterfaceTimer})
    {
        if (!timer->IsRunning())
            continue;
        m_pausedTimers.push_back({timer, timer->GetInterval(), timer->IsOneShot()});
        timer->Stop();
    }
}

void zpCDeviceWindow::ResumeTimers()
{
    for (const PausedTimer& timer : m_pausedTimers)
        timer.timer->Start(timer.interval, timer.oneShot);
    m_pausedTimers.clear();
}

void zpCDeviceWindow::OnToggleUpdates(wxCommandEvent&)
{
    m_updatesEnabled = !m_updatesEnabled;
    UpdateTimerState();
}

void zpCDeviceWindow::DisableUpdates()
{
    m_updatesEnabled = false;
    UpdateTimerState();
}

void zpCDeviceWindow::OnUpdateTimer(wxTimerEvent&)
{
    // The timer is one-shot and armed again only when the cycle is over, so cycles never overlap
    // and a slow device stretches the period instead of piling up events. It stays stopped when
    // the cycle found the host interface gone: the host-interface timer watches for its return.
    struct Rearm
    {
        zpCDeviceWindow* window;
        ~Rearm()
        {
            if (window->m_hostInterfaceEnabled && window->m_updatesEnabled)
                window->m_updateTimer.StartOnce(window->CurrentUpdatePeriod());
        }
    } rearm{this};

    RunUpdateCycle(m_device, m_remote, m_hostInterfaceEnabled, [this] { OnHostInterfaceChanged(); });
}

bool zpCDeviceWindow::RunUpdateCycle(const zpCTavrelMT& device, bool remote, bool hostInterfaceEnabled,
                                     const std::function<void()>& onHostInterfaceChanged)
{
    zpCTavrelMT::LockedDevice locked = device.TryLock();
    if (!locked)
        return false;
    // The subscribed components update themselves in here; a failed read serves nobody.
    locked->UpdateWireOutsAndTriggerOuts();
    if (!remote && locked->IsTavrelEnabled() != hostInterfaceEnabled)
        onHostInterfaceChanged();
    return true;
}

void zpCDeviceWindow::OnSensorsTimer(wxTimerEvent&)
{
    zpCTavrelMT::LockedDevice locked = m_device.TryLock();
    if (!locked)
        return;
    zpCDeviceSensors sensors;
    if (locked->GetDeviceSensors(sensors) != 0)
        return;
    if (sensors.size() != m_sensorValues.size())
    {
        wxFAIL_MSG("Number of sensors is not supposed to change");
        return;
    }
    // A board's readings mostly stay as they were from one tick to the next, and a text is only
    // made again for a reading that changed.
    m_shownSensors.resize(sensors.size());
    for (size_t i = 0; i < sensors.size(); ++i)
    {
        const zpTDeviceSensor& sensor = sensors[i];
        std::optional<ShownSensor>& shown = m_shownSensors[i];
        if (shown && shown->type == sensor.type && SameReading(shown->value, sensor.value))
            continue;
        shown = ShownSensor{sensor.type, sensor.value};
        m_sensorValues[i]->SetLabel(FormatValue(sensor));
    }
}

void zpCDeviceWindow::OnToggleSensors(wxCommandEvent&)
{
    sensorsShown = !sensorsShown;
    if (m_sensorsPanel)
        m_sensorsPanel->Show(sensorsShown);
    if (sensorsShown)
        m_sensorsTimer.Start(SENSORS_PERIOD_MS, wxTIMER_CONTINUOUS);
    else
        m_sensorsTimer.Stop();
    LayoutAndFit();
}

// The toolkit follows every event it dispatches, each tick of every device window's timers among
// them, with idle processing that walks the whole window tree; with a window per board that walk
// would be most of what the program does while it waits. What a user needs of it here is the
// keyboard order: the toolkit rebuilds a window's native focus chain at idle time after a child
// came or went. So the controls are walked once after a window came or went among them, which is
// also when the controls asking for idle or update-UI events are looked for (a window is marked
// for them where it is made); otherwise, a few times a second by the real clock as the toolkit's
// timers are, only those get idle processing, and the window's own controls, of which none
// asks, cost nothing. The top-level windows the window owns (panels, component list, log,
// dialogs) are walked in the toolkit's own round of all top-level windows, so not again from here.
bool zpCDeviceWindow::SendIdleEvents(wxIdleEvent& event)
{
    OnInternalIdle();
    bool more = false;
    if (wxIdleEvent::GetMode() == wxIDLE_PROCESS_ALL || HasExtraStyle(wxWS_EX_PROCESS_IDLE))
    {
        event.SetEventObject(this);
        HandleWindowEvent(event);
        more = event.MoreRequested();
    }
    const auto walkAll = [this, &event, &more]
    {
        for (wxWindow* child : GetChildren())
            if (!child->IsTopLevel() && child->SendIdleEvents(event))
                more = true;
    };
    if (m_controlsChanged)
    {
        m_controlsChanged = false;
        walkAll();
        m_askingControls.clear();
        FindAskingControls(this);
        return more;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextControlsIdle)
        return more;
    m_nextControlsIdle = now + ControlsIdleInterval;
    // Told to send the events to every window, the toolkit has every control ask.
    if (wxIdleEvent::GetMode() == wxIDLE_PROCESS_ALL || wxUpdateUIEvent::GetMode() == wxUPDATE_UI_PROCESS_ALL)
    {
        walkAll();
        return more;
    }
    for (wxWindow* control : m_askingControls)
        if (control && control->SendIdleEvents(event))
            more = true;
    return more;
}

void zpCDeviceWindow::FindAskingControls(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren())
    {
        if (child->IsTopLevel())
            continue;
        if (AsksForIdleProcessing(*child))
            m_askingControls.emplace_back(child);
        else
            FindAskingControls(child);
    }
}

bool zpCDeviceWindow::AsksForIdleProcessing(const wxWindow& window)
{
    return wxIdleEvent::GetMode() == wxIDLE_PROCESS_ALL ||
           wxUpdateUIEvent::GetMode() == wxUPDATE_UI_PROCESS_ALL ||
           window.HasExtraStyle(wxWS_EX_PROCESS_IDLE) || window.HasExtraStyle(wxWS_EX_PROCESS_UI_UPDATES);
}

void zpCDeviceWindow::OnControlCame(wxWindowCreateEvent& event)
{
    NoteControlCameOrWent(event.GetWindow());
    event.Skip();
}

void zpCDeviceWindow::OnControlWent(wxWindowDestroyEvent& event)
{
    // The window's own event may come while it is being torn down: nothing of it is touched then.
    if (event.GetWindow() != this)
        NoteControlCameOrWent(event.GetWindow());
    event.Skip();
}

// The events of every window below come up here, those of the owned top-level windows' own
// children too; only the window's own controls count.
void zpCDeviceWindow::NoteControlCameOrWent(const wxWindow* window)
{
    for (; window && window != this; window = window->GetParent())
        if (window->IsTopLevel())
            return;
    m_controlsChanged = true;
}

void zpCDeviceWindow::OnPreferencesChanged(const zpCPreferences& preferences)
{
    if (m_updateTimer.IsRunning())
        m_updateTimer.StartOnce(GetWireUpdatePeriod(preferences, m_remote));
    m_session->RestylePanels(preferences.ShowPanelsInTaskbar);
}

// FPGA configuration.

void zpCDeviceWindow::OnDownload(wxCommandEvent&)
{
    const wxString directory = wxConfigBase::Get()->Read("MainWindow/LastBitfilePath", wxString());
    wxFileDialog dialog(this, _("Select an FPGA configuration file..."), directory, wxString(),
                        _("Xilinx .bit and Altera .rbf (*.bit;*.rbf)|*.bit;*.rbf|All files (*.*)|*.*"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() == wxID_CANCEL)
        return;
    if (ShouldDiscardDialogInput())
        return;
    DownloadChosenFile(dialog.GetPath());
}

void zpCDeviceWindow::DownloadChosenFile(const wxString& path)
{
    {
        zpCConfigStore::Batch batch;
        wxConfigBase* config = wxConfigBase::Get();
        config->Write("MainWindow/LastBitfilePath", wxFileName(path).GetPath());
        config->Write("MainWindow/LastBitfile", path);
    }
    StartFPGADownload(path);
}

bool zpCDeviceWindow::StartFPGADownload(const wxString& fileName)
{
    zpCTavrelMT::LockedDevice locked = m_device.Lock();
    const zpCPreferences& preferences = wxGetApp().GetPreferences();
    if (preferences.ConfigPLLBeforeDownload)
    {
        // Failures leave the clock as it was; the configuration goes on regardless.
        const int32_t product = locked->GetBoardModel();
        if (HasPLL22150(product))
        {
            zpCPLL22150 pll;
            if (locked->GetEepromPLL22150Configuration(pll) == 0)
                locked->SetPLL22150Configuration(pll);
        }
        else if (HasPLL22393(product))
        {
            zpCPLL22393 pll;
            if (locked->GetEepromPLL22393Configuration(pll) == 0)
                locked->SetPLL22393Configuration(pll);
        }
    }
    locked->EnableAsynchronousTransfers(preferences.AsynchronousTransfers);
    SetWorkerThread(std::make_unique<ThreadFPGADownload>(m_runner.get(), this, std::move(locked), fileName));
    return true;
}

void zpCDeviceWindow::SetWorkerThread(std::unique_ptr<zpCWorkerThread> thread)
{
    if (thread)
    {
        m_downloadButton->Disable();
        m_flashButton->Disable();
        m_statusLine->Hide();
        m_runner->Start(thread);
    }
    else
    {
        m_statusLine->Show();
        m_downloadButton->Enable();
        m_flashButton->Enable();
        CheckHostInterface();
    }
    LayoutAndFit();
    // A thread object the runner refused is destroyed here, which frees the device again.
    thread.reset();
}

void zpCDeviceWindow::OnFPGADownloadDone(wxCommandEvent& event)
{
    SetWorkerThread(nullptr);
    const int result = event.GetInt();
    wxString text;
    switch (result)
    {
    case zpCTavrel::DoneNotHigh:
        text = _("FPGA configuration failed: Done did not go high");
        break;
    case zpCTavrel::TransferError:
        text = _("FPGA configuration failed: transfer error");
        break;
    case zpCTavrel::CommunicationError:
        text = _("FPGA configuration failed: communication error");
        break;
    case zpCTavrel::InvalidBitstream:
        text = _("FPGA configuration failed: Invalid bitstream");
        break;
    case zpCTavrel::FileError:
        text = _("FPGA configuration failed: File error");
        // The file's name and why, on a line of its own; a name may hold an ampersand.
        if (!event.GetString().empty())
            text += "\n" + wxControl::EscapeMnemonics(event.GetString());
        break;
    default:
        if (result >= 0)
            text = wxString::Format(_("FPGA configuration complete (%d milliseconds)."), result);
        else
        {
            // A failure without a text of its own must not leave an earlier "complete" standing.
            const char* message = zpGetErrorMessage(result);
            text = wxString::Format(_("FPGA configuration failed: %s"),
                                    message ? wxString::FromUTF8(message) : wxString::Format("%d", result));
        }
        break;
    }
    SetStatusText(text);
}

// Device tools.

void zpCDeviceWindow::OnProgramFlash(wxCommandEvent&)
{
    SetStatusText(wxString());
    Update();
    zpCFlashProgramDlg dialog(this, m_device);
    if (dialog.ShowModal() == wxID_OK)
    {
        SetStatusText(dialog.GetStatusText());
        Update();
    }
}

void zpCDeviceWindow::OnSetDeviceID(wxCommandEvent&)
{
    if (!HasDevice())
        throw std::logic_error("Device information not available");
    zpTDeviceInfo info{};
    GetDeviceInfo(info);
    zpCSetIDStringDlg dialog(this, info);
    if (dialog.ShowModal() != wxID_OK || ShouldDiscardDialogInput())
        return;
    const std::string id = zpCSetIDStringDlg::ToDeviceID(dialog.GetDeviceIDString());
    const int32_t result = m_device.Lock()->SetDeviceID(id);
    // A device that refused the ID still holds the old one, so the window keeps showing that.
    if (result != 0)
    {
        wxLogError(_("The device ID could not be set: %s (error %d)."),
                   wxString::FromUTF8(zpCTavrel::GetErrorString(result)), result);
        return;
    }
    const std::string stored = id.substr(0, zpCSetIDStringDlg::MAX_ID_LENGTH);
    std::fill(std::begin(m_info.deviceID), std::end(m_info.deviceID), '\0');
    std::copy(stored.begin(), stored.end(), m_info.deviceID);
    m_identifierText = wxString::FromUTF8(stored);
    m_identifierLink->SetLabel(m_identifierText);
    LayoutAndFit();
}

bool zpCDeviceWindow::ShouldDiscardDialogInput()
{
    if (!HasDevice())
        return false;
    {
        zpCTavrelMT::LockedDevice locked = m_device.TryLock();
        if (!locked || locked->IsOpen())
            return false;
    }
    wxLogStatus(wxGetTopLevelParent(this) ? dynamic_cast<wxFrame*>(wxGetTopLevelParent(this)) : nullptr,
                _("Device disconnected, dialog input discarded."));
    return true;
}

void zpCDeviceWindow::OnDeviceDisconnected()
{
    // Destroyed once the event loop is idle, after the handlers now running have returned.
    wxTheApp->ScheduleForDestruction(this);
    Hide();
    if (wxSizer* sizer = GetContainingSizer())
        sizer->Detach(this);
}
