/*
 * Edits the FPGA reset profile stored on a device. Five text fields and three tables work on one
 * record, m_edited, while m_loaded keeps the state last read or saved, so that comparing the two
 * reveals unsaved changes. Loading reads into a temporary record, checks it and only then replaces
 * both. Saving first moves the text fields into m_edited and then lets a worker thread write a
 * copy to the device, while the calling thread keeps handling events. Since the page can be
 * destroyed during that time, DoSave must not touch members until it has checked that the page
 * still exists.
 */
#include "zpCResetProfileWindow.h"

#include "FocusPassing.h"
#include "IdleEvents.h"
#include "RegistersModel.h"
#include "Resources.h"
#include "TriggersModel.h"
#include "WireInModel.h"
#include "platform/clock.h"
#include "zpCTavrel.h"
#include "zpResetProfile.h"

#include <wx/app.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{

constexpr uint32_t kErasedMagic = 0xFFFFFFFF;
// The longest time DoSave waits for the worker before it handles pending events again.
constexpr unsigned kWaitStepMs = 100;

// Compares the encoded forms, so two records count as equal when they would be stored alike.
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
    // wxTRANSLATE only marks the text for the catalogue; the translation is looked up where the
    // label is used. The labels contain a non-ASCII character and must be converted from UTF-8.
    const char* label;
    uint32_t zpTFPGAResetProfile::*field;
    // Zero means that there is no limit of its own; TransferFieldsFromWindow then allows the full
    // 32-bit range, up to 4294967295.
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

zpCResetProfileWindow::zpCResetProfileWindow(wxWindow* parent, const zpCTavrelMT& device) : m_device(device)
{
    Resources::LoadPanel(this, parent, "IDP_RESETPROFILE");
    m_status.Associate(Resources::GetControl<wxStaticText>(this, "resetprofile_status"));

    // Goes by the size of m_fields, so kFields needs an entry for each of its elements, in the
    // same order.
    for (size_t i = 0; i < m_fields.size(); ++i)
    {
        m_fields[i] = Resources::GetControl<ProfileFieldTextCtrl>(this, kFields[i].name);
        // The field gets the address of a member inside m_edited. Loading must therefore assign
        // into that record, as TransferDataToWindow does, and never put another object in its
        // place.
        m_fields[i]->AssociateWith(&(m_edited.*kFields[i].field), kFields[i].maximum);
    }

    // The models share the same record. Their order must match the placeholder names below and the
    // fixed index 2 used for the trigger table.
    m_models = {new WireInModel(&m_edited), new RegistersModel(&m_edited), new TriggersModel(&m_edited)};
    for (ResetProfileEntriesModel* model : m_models)
        model->Reset(model->GetRowCount());

    static const char* const placeholders[] = {"wireins", "registers", "triggerins"};
    for (size_t i = 0; i < m_editors.size(); ++i)
    {
        wxWindow* placeholder = Resources::GetControl<wxWindow>(this, placeholders[i]);
        // The table sits on the notebook page that holds its placeholder.
        m_editors[i] = new ResetProfileEntriesEditor(placeholder->GetParent(), m_models[i]);
        // The editor takes over the placeholder's sizer slot before the placeholder is destroyed.
        // A destroyed window leaves its sizer, and then there would be nothing left to replace.
        placeholder->GetContainingSizer()->Replace(placeholder, m_editors[i]);
        placeholder->Destroy();
    }
    // Index 2 is the trigger table, the only one whose edits are checked for an address range
    // here.
    m_editors[2]->GetDataView()->Bind(wxEVT_DATAVIEW_ITEM_EDITING_DONE,
                                      &zpCResetProfileWindow::OnTriggerEdited, this);

    Resources::GetControl<wxNotebook>(this, "book_entries")
        ->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED,
               [this](wxBookCtrlEvent& event)
               {
                   m_status.Clear();
                   // Lets the event travel on, so other handlers of the page change still see it.
                   event.Skip();
               });
    m_method = Resources::GetControl<wxChoice>(this, "choice_profile");
    m_method->Bind(wxEVT_CHOICE,
                   [this](wxCommandEvent&)
                   {
                       m_status.Clear();
                       // The selected method decides which profile is read, so a new choice
                       // reloads the page; a successful read replaces the contents of m_edited.
                       TransferDataToWindow();
                   });

    m_save = Resources::GetControl<wxButton>(this, "wxID_SAVE");
    m_save->Bind(wxEVT_BUTTON, &zpCResetProfileWindow::OnSave, this);
    BindUpdateUI(m_save,
                 [this](wxUpdateUIEvent& event)
                 {
                     const bool changed = HasChanges();
                     // The button is still disabled although there are changes, so this is the
                     // first update after an edit. An old message such as the one about a finished
                     // save is removed once here, not at each update.
                     if (changed && !m_save->IsEnabled())
                         m_status.Clear();
                     EnablePassingFocus(event, m_save, changed);
                 });

    // Comes after the tables have replaced their placeholders, so that the best size takes them
    // into account.
    SetInitialSize(GetBestSize());
    Layout();
}

zpCResetProfileWindow::~zpCResetProfileWindow() = default;

// Announces the row counts again after m_edited was replaced as a whole, which the tables cannot
// notice by themselves.
void zpCResetProfileWindow::ResizeTables()
{
    for (ResetProfileEntriesModel* model : m_models)
        model->Reset(model->GetRowCount());
}

// Loads the profile of the selected method. On a device error or an uneditable record it shows the
// reason and returns false, with m_edited and m_loaded unchanged.
bool zpCResetProfileWindow::TransferDataToWindow()
{
    // Read into a record of its own, so a refused read leaves the page as it was.
    zpTFPGAResetProfile read{};
    int32_t result = 0;
    {
        // The inner block ends the lock right after the read, so the device is not held while the
        // page is updated.
        zpCTavrelMT::LockedDevice device = m_device.Lock();
        result = device->GetFPGAResetProfile(m_method->GetSelection(), &read);
    }
    if (result != zpCTavrelTypes::NoError)
    {
        m_status.ShowError(
            wxString::Format(_("Device error: %s"), wxString::FromUTF8(zpCTavrel::GetErrorString(result))));
        return false;
    }
    // Has to come before the check below: a record with this magic is replaced by a zeroed one,
    // whose entry counts of 0 pass, so the page starts with an empty profile.
    if (read.magic == kErasedMagic)
        read = zpTFPGAResetProfile{};
    if (const wxString why = WhyNotEditable(read); !why.empty())
    {
        m_status.ShowError(why);
        return false;
    }
    m_edited = read;
    // Both records are equal from here on, so SameProfile reports no difference until something is
    // edited.
    m_loaded = m_edited;
    ResizeTables();
    return wxPanel::TransferDataToWindow();
}

// Moves the text fields into m_edited. If that fails, it searches for the field to blame and
// returns false.
bool zpCResetProfileWindow::TransferFieldsFromWindow()
{
    if (wxPanel::TransferDataFromWindow())
        return true;
    // Say which field holds what cannot be stored; its text stays as the user typed it.
    for (size_t i = 0; i < m_fields.size(); ++i)
    {
        const uint32_t maximum = kFields[i].maximum ? kFields[i].maximum : 0xFFFFFFFFu;
        // Parsed in 64 bits, so that a number just beyond 32 bits is recognised as too large:
        // 4294967296 is still read correctly and then exceeds the maximum of 4294967295.
        unsigned long long number = 0;
        const wxString text = m_fields[i]->GetValue();
        if (!text.IsNumber() || !text.ToULongLong(&number, 10) || number > maximum)
        {
            m_status.ShowError(wxString::Format(_("%s must be a number from 0 to %u."),
                                                wxGetTranslation(wxString::FromUTF8(kFields[i].label)),
                                                maximum));
            // Only the first unsuitable field is named; another one shows up at the next attempt.
            break;
        }
    }
    return false;
}

// Saves implicitly when the page is accepted with changes, and passes on a failed save as false.
// The fields must be transferred first, because the comparison looks only at m_edited.
bool zpCResetProfileWindow::TransferDataFromWindow()
{
    if (!TransferFieldsFromWindow())
        return false;
    if (!SameProfile(m_edited, m_loaded))
        return DoSave();
    return true;
}

// Text typed into a field reaches m_edited only on transfer, so the fields' own modified flags are
// asked as well. Retyping the same number therefore counts as a change until a save clears the
// flag.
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

// Checks a trigger address when its cell editor closes. Cancelled edits and other columns pass
// without a check.
void zpCResetProfileWindow::OnTriggerEdited(wxDataViewEvent& event)
{
    if (event.IsEditCancelled() || event.GetColumn() != ResetProfileEntriesModel::AddressColumn)
        return;
    const long address = event.GetValue().GetLong();
    // The limits are cast to long to keep the comparison signed; a negative entry then stays
    // negative instead of turning into a large unsigned number.
    if (address < static_cast<long>(MinTriggerAddress) || address > static_cast<long>(MaxTriggerAddress))
    {
        m_status.ShowError(wxString::Format(_("Trigger in addresses must be in range 0x%x..0x%x"),
                                            MinTriggerAddress, MaxTriggerAddress));
        // Refuses the edit, so the value out of range does not reach the model.
        event.Veto();
        return;
    }
    m_status.Clear();
}

// Writes m_edited to the device and returns true only if the device accepted it and the page still
// exists. It blocks its caller, but events are handled meanwhile.
bool zpCResetProfileWindow::DoSave()
{
    // What the worker shares with this thread. The worker gets its own copies of the profile and
    // of the device holder and never touches the page, which the events pumped below may close.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable cv;
        // The mutex guards done and result. The worker sets both under one lock, so whoever sees
        // done also sees the final result.
        bool done = false;
        int32_t result = 0;
    };
    auto shared = std::make_shared<Shared>();
    // This copy is what gets written, and it later becomes m_loaded. Should m_edited change in the
    // meantime, the difference still counts as unsaved.
    const zpTFPGAResetProfile profile = m_edited;
    const int32_t method = m_method->GetSelection();
    const zpCTavrelMT device = m_device;
    wxWeakRef<zpCResetProfileWindow> self(this);
    wxWeakRef<wxWindow> top(wxGetTopLevelParent(this));
    // The window greys out while the save runs and loses the focus with it: it goes back where
    // it was, so that the keys, Escape among them, still reach the window afterwards.
    wxWeakRef<wxWindow> focus(wxWindow::FindFocus());

    // Keeps the user from editing or starting a second save while the loop below handles events.
    if (top)
        top->Disable();
    std::thread worker(
        [shared, profile, method, device]
        {
            // Stays in place if a std::exception is thrown. The worker then still sets done with
            // an error code; without that the waiting loop would never end.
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
        // Each round ends when done is set or after 100 ms. A save of about 250 ms thus goes
        // through the loop body roughly twice before the third wait sees it finish.
        while (!clock.WaitUntil(shared->cv, lock, clock.NowMilliseconds() + kWaitStepMs,
                                [&] { return shared->done; }))
        {
            // The mutex must be free while events are handled, or the worker could not store its
            // result until they were done.
            lock.unlock();
            if (wxTheApp)
                wxTheApp->Yield(true);
            lock.lock();
        }
        result = shared->result;
        lock.unlock();
        // Since done is already set, the worker has little left to do. The join must come before
        // any return, because destroying a thread object that is still joinable ends the program.
        worker.join();
        // Must come before the focus is restored, since a control in a disabled window cannot take
        // it.
        if (top)
            top->Enable();
        if (focus && focus->IsEnabled())
            focus->SetFocus();
    }
    // The page was destroyed while events were handled. The device may have been written, but no
    // member may be used any more, so the result is not reported.
    if (!self)
        return false;

    switch (result)
    {
    case zpCTavrelTypes::NoError:
        m_status.ShowMessage(_("Reset profile saved."));
        // Takes the written copy as the new reference state. Together with the cleared modified
        // flags below, this lets HasChanges return false and disables the save button again.
        m_loaded = profile;
        for (ProfileFieldTextCtrl* field : m_fields)
            field->DiscardEdits();
        return true;
    // On this and other errors m_loaded stays as it was, so the changes remain pending and can be
    // saved again.
    case zpCTavrelTypes::InvalidResetProfile:
        m_status.ShowError(_("Save failed: invalid reset profile"));
        return false;
    default:
        wxLogError(_("Failed to save reset profile to the device: unexpected error %d"), result);
        return false;
    }
}
