#include "zpCResetProfileWindow.h"

#include "FocusPassing.h"
#include "IdleEvents.h"
#include "Resources.h"
#include "platform/clock.h"
#include "zpCTavrel.h"
#include "zpPrecondException.h"
#include "zpResetProfile.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valnum.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

constexpr uint32_t kErasedMagic = 0xFFFFFFFF;
constexpr unsigned kWaitStepMs = 100;

uint32_t ToU32(const wxVariant& variant)
{
    return static_cast<uint32_t>(variant.GetLong());
}

wxVariant FromU32(uint32_t value)
{
    return wxVariant(static_cast<long>(value));
}

bool SameProfile(const zpTFPGAResetProfile& a, const zpTFPGAResetProfile& b)
{
    return zpEncodeResetProfile(a) == zpEncodeResetProfile(b);
}

// Why a profile read from the device cannot be edited here; empty when it can. Counts beyond the
// lists' room would make the tables read past the record.
wxString WhyNotEditable(const zpTFPGAResetProfile& profile)
{
    if (profile.registerEntryCount > ZP_RESETPROFILE_MAX_REGISTER_ENTRIES)
        return wxString::Format(
            _("The device's reset profile lists %u registers, more than the %u it can hold."),
            profile.registerEntryCount, ZP_RESETPROFILE_MAX_REGISTER_ENTRIES);
    if (profile.triggerEntryCount > ZP_RESETPROFILE_MAX_TRIGGER_ENTRIES)
        return wxString::Format(
            _("The device's reset profile lists %u trigger ins, more than the %u it can hold."),
            profile.triggerEntryCount, ZP_RESETPROFILE_MAX_TRIGGER_ENTRIES);
    return wxString();
}

// The five fields in the order of the page's field pointers, with their labels and maxima.
const struct
{
    const char* name;
    const char* label;
    uint32_t zpTFPGAResetProfile::*field;
    uint32_t maximum;
} kFields[] = {
    {"text_configlocation", wxTRANSLATE("FPGA configuration sector location"),
     &zpTFPGAResetProfile::configFileLocation, 0},
    {"text_configlength", wxTRANSLATE("FPGA configuration length (bytes)"),
     &zpTFPGAResetProfile::configFileLength, 0},
    {"text_donewait", wxTRANSLATE("Done wait delay (μs)"), &zpTFPGAResetProfile::doneWaitUS,
     ZP_RESETPROFILE_MAX_WAIT_US},
    {"text_registerwait", wxTRANSLATE("Register wait delay (μs)"), &zpTFPGAResetProfile::registerWaitUS,
     ZP_RESETPROFILE_MAX_WAIT_US},
    {"text_resetwait", wxTRANSLATE("Reset wait delay (μs)"), &zpTFPGAResetProfile::resetWaitUS,
     ZP_RESETPROFILE_MAX_WAIT_US},
};

} // namespace

// ---- ProfileFieldTextCtrl ----

wxIMPLEMENT_DYNAMIC_CLASS(ProfileFieldTextCtrl, wxTextCtrl);

ProfileFieldTextCtrl::~ProfileFieldTextCtrl()
{
    wxASSERT_MSG(m_value, "Forgot to call AssociateWith()?");
}

void ProfileFieldTextCtrl::AssociateWith(uint32_t* field, uint32_t maximum)
{
    if (m_value)
        throw zpPrecondException("Should only be initialized once", "ProfileFieldTextCtrl::AssociateWith",
                                 __FILE__, __LINE__);
    m_value = field;
    wxIntegerValidator<uint32_t> validator(field);
    validator.SetRange(0, maximum ? maximum : 0xFFFFFFFFu);
    SetValidator(validator);
}

bool ProfileFieldTextCtrl::IsModified() const
{
    if (!wxTextCtrl::IsModified() || !m_value)
        return false;
    const wxString text = GetValue();
    if (text.empty() || !text.IsNumber())
        return false;
    unsigned long long number = 0;
    if (!text.ToULongLong(&number, 10))
        return false;
    return number != *m_value;
}

// ---- the table models ----

wxString ResetProfileEntriesModel::GetColumnType(unsigned column) const
{
    switch (column)
    {
    case AddressColumn:
    case ValueColumn:
        return "long";
    case 2:
        wxFAIL_MSG("Invalid column index");
        return wxString();
    default:
        wxFAIL_MSG("Unknown column index");
        return wxString();
    }
}

unsigned WireInModel::GetRowCount() const
{
    unsigned count = 0;
    while (count < GetMaxRows() && Profile().wireInValues[count] != 0)
        ++count;
    return count;
}

void WireInModel::DoRemoveRow(unsigned row)
{
    const unsigned n = std::min(GetCount(), GetMaxRows());
    if (row >= n)
        return;
    uint32_t* values = Profile().wireInValues;
    for (unsigned i = row; i + 1 < n; ++i)
        values[i] = values[i + 1];
    values[n - 1] = 0;
}

void WireInModel::GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const
{
    if (row >= GetMaxRows())
        return;
    variant = FromU32(column == AddressColumn ? row : Profile().wireInValues[row]);
}

bool WireInModel::SetValueByRow(const wxVariant& variant, unsigned row, unsigned column)
{
    if (column == AddressColumn)
    {
        wxFAIL_MSG("Addresses can't be edited for wire in values");
        return true;
    }
    if (row < GetMaxRows())
        Profile().wireInValues[row] = ToU32(variant);
    return true;
}

namespace
{

// The register and trigger lists: entries of {address, second word} and their count.
template <typename Entry, size_t N> void AddEntry(Entry (&entries)[N], uint32_t& count)
{
    if (count >= N)
        return;
    entries[count] = Entry{0, 0};
    ++count;
}

template <typename Entry, size_t N> void RemoveEntry(Entry (&entries)[N], uint32_t& count, unsigned row)
{
    if (row >= count || count > N)
        return;
    for (unsigned i = row; i + 1 < count; ++i)
        entries[i] = entries[i + 1];
    entries[count - 1] = Entry{0, 0};
    --count;
}

} // namespace

void RegistersModel::DoAddRow()
{
    AddEntry(Profile().registerEntries, Profile().registerEntryCount);
}

void RegistersModel::DoRemoveRow(unsigned row)
{
    RemoveEntry(Profile().registerEntries, Profile().registerEntryCount, row);
}

void RegistersModel::GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const
{
    if (row >= GetMaxRows())
        return;
    const zpTRegisterEntry& entry = Profile().registerEntries[row];
    variant = FromU32(column == AddressColumn ? entry.address : entry.data);
}

bool RegistersModel::SetValueByRow(const wxVariant& variant, unsigned row, unsigned column)
{
    if (row < GetMaxRows())
        (column == AddressColumn ? Profile().registerEntries[row].address
                                 : Profile().registerEntries[row].data) = ToU32(variant);
    return true;
}

void TriggersModel::DoAddRow()
{
    AddEntry(Profile().triggerEntries, Profile().triggerEntryCount);
}

void TriggersModel::DoRemoveRow(unsigned row)
{
    RemoveEntry(Profile().triggerEntries, Profile().triggerEntryCount, row);
}

void TriggersModel::GetValueByRow(wxVariant& variant, unsigned row, unsigned column) const
{
    if (row >= GetMaxRows())
        return;
    const zpTTriggerEntry& entry = Profile().triggerEntries[row];
    variant = FromU32(column == AddressColumn ? entry.address : entry.mask);
}

bool TriggersModel::SetValueByRow(const wxVariant& variant, unsigned row, unsigned column)
{
    if (row < GetMaxRows())
        (column == AddressColumn ? Profile().triggerEntries[row].address
                                 : Profile().triggerEntries[row].mask) = ToU32(variant);
    return true;
}

// ---- hexadecimal cells ----

HexRenderer::HexRenderer(wxDataViewCellMode mode)
    : wxDataViewTextRenderer("long", mode, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL)
{
}

wxString HexRenderer::Format(uint32_t value)
{
    return wxString::Format("0x%08lx", static_cast<unsigned long>(value));
}

bool HexRenderer::Parse(const wxString& text, uint32_t& value)
{
    const std::string s = text.utf8_string();
    const bool hex = s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* start = s.c_str() + (hex ? 2 : 0);
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(start, &end, hex ? 16 : 10);
    if (end == start || *end != '\0' || errno == ERANGE || number > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

bool HexRenderer::Validate(wxVariant& value)
{
    if (value.GetType() == "long")
        return value.GetLong() >= 0 && value.GetLong() <= 0xFFFFFFFFL;
    uint32_t number = 0;
    if (!Parse(value.GetString(), number))
        return false;
    value = FromU32(number);
    return true;
}

bool HexRenderer::SetValue(const wxVariant& value)
{
    return wxDataViewTextRenderer::SetValue(wxVariant(Format(ToU32(value))));
}

wxWindow* HexRenderer::CreateEditorCtrl(wxWindow* parent, wxRect labelRect, const wxVariant& value)
{
    return wxDataViewTextRenderer::CreateEditorCtrl(parent, labelRect, wxVariant(Format(ToU32(value))));
}

HexColumn::HexColumn(const wxString& title, wxDataViewCellMode mode, unsigned modelColumn, int width)
    : wxDataViewColumn(title, new HexRenderer(mode), modelColumn, width, wxALIGN_CENTER,
                       wxDATAVIEW_COL_RESIZABLE)
{
    SetMinWidth(width);
}

ResetProfileEntriesEditor::ResetProfileEntriesEditor(wxWindow* parent, ResetProfileEntriesModel* model)
    : EditableTable(parent, model)
{
    wxDataViewCtrl* view = GetDataView();
    const wxSize extent = view->GetTextExtent(HexRenderer::Format(0));
    const int width = 4 * extent.x / 3;
    view->AppendColumn(new HexColumn(
        _("Address"), model->AreAddressesEditable() ? wxDATAVIEW_CELL_EDITABLE : wxDATAVIEW_CELL_INERT,
        ResetProfileEntriesModel::AddressColumn, width));
    view->AppendColumn(
        new HexColumn(_("Value"), wxDATAVIEW_CELL_EDITABLE, ResetProfileEntriesModel::ValueColumn, width));
    view->SetInitialSize(wxSize(3 * extent.x, 6 * extent.y));
    // Laid out at the toolkit's default size the add and remove buttons would be squeezed into a
    // few pixels, which GTK warns about, before the page gives the table its room.
    SetInitialSize(GetBestSize());
}

// ---- the page ----

zpCResetProfileWindow::zpCResetProfileWindow(wxWindow* parent, const zpCTavrelMT& device) : m_device(device)
{
    Resources::LoadPanel(this, parent, "IDP_RESETPROFILE");
    m_status.Associate(Resources::GetControl<wxStaticText>(this, "resetprofile_status"));

    for (size_t i = 0; i < m_fields.size(); ++i)
    {
        m_fields[i] = Resources::GetControl<ProfileFieldTextCtrl>(this, kFields[i].name);
        m_fields[i]->AssociateWith(&(m_edited.*kFields[i].field), kFields[i].maximum);
    }

    m_models = {new WireInModel(&m_edited), new RegistersModel(&m_edited), new TriggersModel(&m_edited)};
    for (ResetProfileEntriesModel* model : m_models)
        model->Reset(model->GetRowCount());

    static const char* const placeholders[] = {"wireins", "registers", "triggerins"};
    for (size_t i = 0; i < m_editors.size(); ++i)
    {
        wxWindow* placeholder = Resources::GetControl<wxWindow>(this, placeholders[i]);
        // The table sits on the notebook page that holds its placeholder.
        m_editors[i] = new ResetProfileEntriesEditor(placeholder->GetParent(), m_models[i]);
        placeholder->GetContainingSizer()->Replace(placeholder, m_editors[i]);
        placeholder->Destroy();
    }
    m_editors[2]->GetDataView()->Bind(wxEVT_DATAVIEW_ITEM_EDITING_DONE,
                                      &zpCResetProfileWindow::OnTriggerEdited, this);

    Resources::GetControl<wxNotebook>(this, "book_entries")
        ->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED,
               [this](wxBookCtrlEvent& event)
               {
                   m_status.Clear();
                   event.Skip();
               });
    m_method = Resources::GetControl<wxChoice>(this, "choice_profile");
    m_method->Bind(wxEVT_CHOICE,
                   [this](wxCommandEvent&)
                   {
                       m_status.Clear();
                       TransferDataToWindow();
                   });

    m_save = Resources::GetControl<wxButton>(this, "wxID_SAVE");
    m_save->Bind(wxEVT_BUTTON, &zpCResetProfileWindow::OnSave, this);
    BindUpdateUI(m_save,
                 [this](wxUpdateUIEvent& event)
                 {
                     const bool changed = HasChanges();
                     if (changed && !m_save->IsEnabled())
                         m_status.Clear();
                     EnablePassingFocus(event, m_save, changed);
                 });

    SetInitialSize(GetBestSize());
    Layout();
}

zpCResetProfileWindow::~zpCResetProfileWindow() = default;

void zpCResetProfileWindow::ResizeTables()
{
    for (ResetProfileEntriesModel* model : m_models)
        model->Reset(model->GetRowCount());
}

bool zpCResetProfileWindow::TransferDataToWindow()
{
    // Read into a record of its own, so a refused read leaves the page as it was.
    zpTFPGAResetProfile read{};
    int32_t result = 0;
    {
        zpCTavrelMT::LockedDevice device = m_device.Lock();
        result = device->GetFPGAResetProfile(m_method->GetSelection(), &read);
    }
    if (result != zpCTavrelTypes::NoError)
    {
        m_status.ShowError(
            wxString::Format(_("Device error: %s"), wxString::FromUTF8(zpCTavrel::GetErrorString(result))));
        return false;
    }
    if (read.magic == kErasedMagic)
        read = zpTFPGAResetProfile{};
    if (const wxString why = WhyNotEditable(read); !why.empty())
    {
        m_status.ShowError(why);
        return false;
    }
    m_edited = read;
    m_loaded = m_edited;
    ResizeTables();
    return wxPanel::TransferDataToWindow();
}

bool zpCResetProfileWindow::TransferFieldsFromWindow()
{
    if (wxPanel::TransferDataFromWindow())
        return true;
    // Say which field holds what cannot be stored; its text stays as the user typed it.
    for (size_t i = 0; i < m_fields.size(); ++i)
    {
        const uint32_t maximum = kFields[i].maximum ? kFields[i].maximum : 0xFFFFFFFFu;
        unsigned long long number = 0;
        const wxString text = m_fields[i]->GetValue();
        if (!text.IsNumber() || !text.ToULongLong(&number, 10) || number > maximum)
        {
            m_status.ShowError(wxString::Format(_("%s must be a number from 0 to %u."),
                                                wxGetTranslation(wxString::FromUTF8(kFields[i].label)),
                                                maximum));
            break;
        }
    }
    return false;
}

bool zpCResetProfileWindow::TransferDataFromWindow()
{
    if (!TransferFieldsFromWindow())
        return false;
    if (!SameProfile(m_edited, m_loaded))
        return DoSave();
    return true;
}

bool zpCResetProfileWindow::HasChanges() const
{
    for (const ProfileFieldTextCtrl* field : m_fields)
        if (field->IsModified())
            return true;
    return !SameProfile(m_edited, m_loaded);
}

void zpCResetProfileWindow::OnSave(wxCommandEvent&)
{
    // A field that cannot be stored is named in the status line; nothing is saved then.
    if (Validate() && TransferFieldsFromWindow())
        DoSave();
}

void zpCResetProfileWindow::OnTriggerEdited(wxDataViewEvent& event)
{
    if (event.IsEditCancelled() || event.GetColumn() != ResetProfileEntriesModel::AddressColumn)
        return;
    const long address = event.GetValue().GetLong();
    if (address < static_cast<long>(MinTriggerAddress) || address > static_cast<long>(MaxTriggerAddress))
    {
        m_status.ShowError(wxString::Format(_("Trigger in addresses must be in range 0x%x..0x%x"),
                                            MinTriggerAddress, MaxTriggerAddress));
        event.Veto();
        return;
    }
    m_status.Clear();
}

bool zpCResetProfileWindow::DoSave()
{
    // What the worker shares with this thread. The worker gets its own copies of the profile and
    // of the device holder and never touches the page, which the events pumped below may close.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        int32_t result = 0;
    };
    auto shared = std::make_shared<Shared>();
    const zpTFPGAResetProfile profile = m_edited;
    const int32_t method = m_method->GetSelection();
    const zpCTavrelMT device = m_device;
    wxWeakRef<zpCResetProfileWindow> self(this);
    wxWeakRef<wxWindow> top(wxGetTopLevelParent(this));
    // The window greys out while the save runs and loses the focus with it: it goes back where
    // it was, so that the keys, Escape among them, still reach the window afterwards.
    wxWeakRef<wxWindow> focus(wxWindow::FindFocus());

    if (top)
        top->Disable();
    std::thread worker(
        [shared, profile, method, device]
        {
            int32_t result = zpCTavrelTypes::DeviceNotOpen;
            try
            {
                zpCTavrelMT::LockedDevice locked = device.Lock();
                result = locked->SetFPGAResetProfile(method, &profile);
            }
            catch (const std::exception&)
            {
            }
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->result = result;
                shared->done = true;
            }
            shared->cv.notify_all();
        });

    int32_t result = 0;
    {
        wxBusyInfo busy(wxBusyInfoFlags()
                            .Parent(top.get())
                            .Title(_("<b>Saving Reset Profile</b>"))
                            .Text(_("Please wait while the profile is being saved..."))
                            .Foreground(*wxWHITE)
                            .Background(*wxBLACK)
                            .Transparency(204));
        zpPlatform::Clock& clock = zpPlatform::GetClock();
        std::unique_lock<std::mutex> lock(shared->mutex);
        while (!clock.WaitUntil(shared->cv, lock, clock.NowMilliseconds() + kWaitStepMs,
                                [&] { return shared->done; }))
        {
            lock.unlock();
            if (wxTheApp)
                wxTheApp->Yield(true);
            lock.lock();
        }
        result = shared->result;
        lock.unlock();
        worker.join();
        if (top)
            top->Enable();
        if (focus && focus->IsEnabled())
            focus->SetFocus();
    }
    if (!self)
        return false;

    switch (result)
    {
    case zpCTavrelTypes::NoError:
        m_status.ShowMessage(_("Reset profile saved."));
        m_loaded = profile;
        for (ProfileFieldTextCtrl* field : m_fields)
            field->DiscardEdits();
        return true;
    case zpCTavrelTypes::InvalidResetProfile:
        m_status.ShowError(_("Save failed: invalid reset profile"));
        return false;
    default:
        wxLogError(_("Failed to save reset profile to the device: unexpected error %d"), result);
        return false;
    }
}
