/*
 * Leads a user through four chained pages: welcome, sign-in, choice of an update, then download
 * and writing. Run keeps a FirmwareWizardState on its stack, through which the pages pass on the
 * account, the chosen update and the device. Answers of the web service come back on the GUI
 * thread through EventLoopPoster. The write runs on a detached thread that owns copies of its data
 * in an UpdateJob and talks to its page through queued calls, which do nothing once the page is
 * gone. The flag updating spans download and write, and refuses the window's close meanwhile.
 */
#include "zpCFirmwareWiz.h"

#include "ProgramImages.h"
#include "ThemeColors.h"
#include "zpCMessageBox.h"
#include "zpCTavrel.h"
#include "zpFactory/programminglib.h"
#include "zpFactory/tempbundle.h"

#include <wx/activityindicator.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{

// A static inside the function exists from its first use, whatever the order in which files are
// initialised. The reference lets SetTestEndpoint replace the value; an empty one selects the
// built-in service.
std::optional<zpFactory::MirvoClient::TestEndpoint>& TestEndpoint()
{
    static std::optional<zpFactory::MirvoClient::TestEndpoint> endpoint;
    return endpoint;
}

// Held the same way as the endpoint. An empty function means that MakeClient loads the settings
// from the configuration.
std::function<zpFactory::Mirvo::Settings()>& SettingsSource()
{
    static std::function<zpFactory::Mirvo::Settings()> source;
    return source;
}

// The web service's results run on the windows' thread, queued on the application's event loop;
// without an application (its end under way) they are dropped.
class EventLoopPoster : public zpFactory::ResultPoster
{
public:
    // CallAfter may be called from another thread, and the call then runs from the event loop.
    // That is why the pages' callbacks may touch their controls directly.
    void Post(std::function<void()> call) override
    {
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->CallAfter(std::move(call));
    }
};

// The client is stopped before it goes, wherever its last holder lets it go.
std::shared_ptr<zpFactory::MirvoClient> MakeClient()
{
    // Evaluated for each client, so each run of the wizard asks the source once and works with
    // that answer to its end.
    const zpFactory::Mirvo::Settings settings =
        SettingsSource() ? SettingsSource()() : zpFactory::Mirvo::LoadMirvoSettings();
    auto poster = std::make_shared<EventLoopPoster>();
    zpFactory::MirvoClient* client = TestEndpoint()
                                         ? new zpFactory::MirvoClient(settings, poster, *TestEndpoint())
                                         : new zpFactory::MirvoClient(settings, poster);
    // The last holder can be the update thread, whose job has its own copy after Run has let go of
    // its one; the stopping is therefore tied to the pointer and not to Run.
    return std::shared_ptr<zpFactory::MirvoClient>(client,
                                                   [](zpFactory::MirvoClient* c)
                                                   {
                                                       c->StopOngoingTasks();
                                                       delete c;
                                                   });
}

wxString VersionText(const FirmwareVersion& v)
{
    return wxString::Format("%d.%d", v.major, v.minor);
}

wxStaticText* MakeTitle(wxWindow* parent, const wxString& text)
{
    auto* title = new wxStaticText(parent, wxID_ANY, text);
    title->SetFont(title->GetFont().Bold());
    // The control's own measure can still be of the plain font while the toolkit has not yet
    // restyled it; a page laid out then would cut the title.
    title->SetMinSize(title->GetTextExtent(text));
    SetThemeForeground(title, AccentTextColor);
    return title;
}

// Literal text (no mnemonics), wrapped to the control's width.
void SetWrapped(wxStaticText* text, const wxString& label)
{
    // Wrap puts line breaks into the label, so the unwrapped text is set anew each time before it
    // is wrapped.
    text->SetLabelText(label);
    // The parent's width counts, since the label's own follows its present text. Two average
    // characters are left as a margin: a client width of 400 with characters of 8 gives 384. A
    // parent without a size yet gives no positive width, and the text stays unwrapped.
    const int width = text->GetParent()->GetClientSize().GetWidth() - 2 * text->GetCharWidth();
    if (width > 0)
        text->Wrap(width);
}

} // namespace

// What the pages share for one run of the wizard.
struct FirmwareWizardState
{
    // Has to be set before the first page is made, because the pages take their parent window from
    // it.
    zpCFirmwareWiz* wizard = nullptr;
    zpCTavrelMT device;
    // Zeroed at first and filled by Run before the pages are built; the welcome page copies its
    // texts from here in its constructor.
    zpTDeviceInfo deviceInfo{};
    // Compared for equality with the versions an update requires.
    FirmwareVersion deviceVersion;
    // Goes with chosenUpdate: both are set when the choice page is left forwards, and both are
    // copied into the job.
    FirmwareVersion chosenVersion;
    std::shared_ptr<zpFactory::MirvoClient> client;
    // A token that is not empty means signed in; nothing else records it.
    zpFactory::Mirvo::UserAccountInfo account;
    // True once the service has answered, even with an empty list. It is cleared together with the
    // account, so that a new sign-in fetches the list again.
    bool updatesReceived = false;
    int32_t chosenUpdate = 0;
    // From the start of the download until the update's result is on its page.
    bool updating = false;

    std::string SerialNumber() const { return deviceInfo.serialNumber; }
};

class zpCWizPage : public wxWizardPageSimple
{
public:
    explicit zpCWizPage(FirmwareWizardState* state) : wxWizardPageSimple(state->wizard), m_state(state)
    {
        // A page is a Tab stop of its own wherever it holds no control that takes the focus (the
        // first page holds only texts), and the wizard gives it the focus as it shows it: a stop
        // that shows nothing, where the keys reach no button.
        m_container.DisableSelfFocus();
        Bind(wxEVT_WIZARD_PAGE_CHANGED,
             [this](wxWizardEvent& event)
             {
                 // Lets the event travel on to other handlers, also when it concerns another page.
                 event.Skip();
                 if (event.GetPage() != this)
                     return;
                 // Runs before the focus is moved, because it decides whether Next is enabled and
                 // can take the focus at all.
                 Shown();
                 // On a page of texts the keys go to the wizard's way on.
                 if (!AcceptsFocusRecursively())
                     if (wxWindow* next = GetParent()->FindWindow(wxID_FORWARD); next && next->IsEnabled())
                         next->SetFocus();
             });
    }

    // Bit 0 Back, bit 1 Next, bit 2 Cancel; a clear bit disables.
    void AllowButtons(unsigned mask)
    {
        // The masks in use: 7 enables all three, 5 Back and Cancel, 4 Cancel alone, 2 Next alone,
        // and 0 none. The buttons belong to the wizard and not to the page, so a page's setting
        // stays until somebody changes it; each page therefore sets them anew in Shown.
        wxWindow* wizard = GetParent();
        wxCHECK_RET(wizard, "Wizard page without a parent?");
        // The order is that of the bits: the loop uses the bit's number as the index.
        const std::pair<int, const char*> buttons[] = {{wxID_BACKWARD, "No \"<Back\" button in the wizard?"},
                                                       {wxID_FORWARD, "No \"Next>\" button in the wizard?"},
                                                       {wxID_CANCEL, "No \"Cancel\" button in the wizard?"}};
        for (unsigned bit = 0; bit < 3; ++bit)
        {
            wxWindow* button = wizard->FindWindow(buttons[bit].first);
            wxCHECK_RET(button, buttons[bit].second);
            // With mask 5, bit 1 gives 5 & 2 = 0 and disables Next, while bits 0 and 2 give 1 and
            // 4 and enable Back and Cancel.
            button->Enable((mask & (1u << bit)) != 0);
        }
    }

protected:
    // Sets the buttons once the wizard has shown the page.
    virtual void Shown() { AllowButtons(7); }

    FirmwareWizardState* m_state;
};

namespace
{

class zpCWizStart : public zpCWizPage
{
public:
    explicit zpCWizStart(FirmwareWizardState* state) : zpCWizPage(state)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(MakeTitle(this, _("Firmware Update Wizard")), 0, wxBOTTOM, 10);
        sizer->Add(
            new wxStaticText(this, wxID_ANY,
                             _("Welcome to the firmware update wizard.\nThis wizard will allow you to update "
                               "the\nfirmware on your device.\n\nThe device below has been selected\nand "
                               "will be reprogrammed:\n")));
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, _("Target Device"));
        // A reference into the shared state; the labels below copy their text, so later changes
        // there would not show on this page.
        const zpTDeviceInfo& info = state->deviceInfo;
        for (const wxString& line : {_("Device ID: ") + wxString(info.deviceID, wxConvLibc),
                                     _("Serial Number: ") + wxString(info.serialNumber, wxConvLibc),
                                     _("Firmware Version: ") + VersionText(state->deviceVersion)})
            box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, line), 0, wxALL, 3);
        sizer->Add(box, 0, wxEXPAND);
        sizer->Add(new wxStaticText(this, wxID_ANY,
                                    _("\nPress Next to connect to Mirvo and check for firmware updates.")));
        sizer->AddStretchSpacer();
        SetSizer(sizer);
    }
};

// Next does not leave this page at first: it is vetoed and starts the sign-in, and the answer of
// the service moves the wizard on. Once signed in, Next passes straight through until one of the
// fields is edited.
class zpCWizMirvoLogin : public zpCWizPage
{
public:
    explicit zpCWizMirvoLogin(FirmwareWizardState* state) : zpCWizPage(state)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(MakeTitle(this, _("Login to Mirvo")));
        sizer->Add(
            new wxStaticText(this, wxID_ANY,
                             _("Please enter your email and password,\nthen click \"Next>\" to login to "
                               "Mirvo.")));
        sizer->Add(new wxStaticText(this, wxID_ANY, _("&Email address")), 0, wxTOP, 5);
        m_email = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                 "wiz_email");
        m_email->SetHint("name@example.com");
        sizer->Add(m_email, 0, wxEXPAND);
        sizer->Add(new wxStaticText(this, wxID_ANY, _("&Password")), 0, wxTOP, 5);
        m_password = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                    wxDefaultValidator, "wiz_password");
        m_password->SetHint(_("your password"));
        sizer->Add(m_password, 0, wxEXPAND);
        m_indicator = new wxActivityIndicator(this);
        m_indicator->Hide();
        sizer->Add(m_indicator, 0, wxALIGN_CENTER | wxTOP, 5);
        // Six line breaks keep room for seven lines, so that the page is measured with space for a
        // wrapped error message.
        m_status = new wxStaticText(this, wxID_ANY, "\n\n\n\n\n\n", wxDefaultPosition, wxDefaultSize,
                                    wxALIGN_CENTER_HORIZONTAL, "wiz_login_status");
        m_status->SetFont(m_status->GetFont().Bold());
        sizer->Add(m_status, 0, wxEXPAND | wxTOP, 5);
        SetSizer(sizer);

        m_email->Bind(wxEVT_TEXT, &zpCWizMirvoLogin::OnText, this);
        m_password->Bind(wxEVT_TEXT, &zpCWizMirvoLogin::OnText, this);
        Bind(wxEVT_WIZARD_PAGE_CHANGING, &zpCWizMirvoLogin::OnChanging, this);
    }

    void DoEnableNext()
    {
        if (wxWindow* next = GetParent()->FindWindow(wxID_FORWARD))
            next->Enable(!m_email->IsEmpty() && !m_password->IsEmpty());
    }

protected:
    void Shown() override
    {
        AllowButtons(7);
        // Queued, so it runs after the page change now being handled and has the last word on
        // Next, which needs both fields filled.
        CallAfter([this] { DoEnableNext(); });
    }

private:
    bool SignedIn() const { return !m_state->account.authToken.empty(); }

    void OnText(wxCommandEvent&)
    {
        // An edit after a sign-in means the fields no longer belong to the account in use. The
        // account, the list and the chosen version are dropped, and the next forward step signs in
        // again.
        if (SignedIn())
        {
            m_state->account = {};
            m_state->updatesReceived = false;
            m_state->chosenVersion = {};
            // The local account is already gone, whatever the service answers. Neither callback
            // captures the page, so a late answer needs nothing from it.
            m_state->client->SignOut([] {}, [](const wxString& message)
                                     { wxLogDebug("Failed to log out from Mirvo: %s", message); });
            m_status->SetLabelText("");
        }
        DoEnableNext();
    }

    // Undoes the locking done in OnChanging. Both answers call it first; after ShowPage its
    // AllowButtons(7) would overwrite the buttons the next page has just set.
    void EndRequest()
    {
        m_email->Enable();
        m_password->Enable();
        AllowButtons(7);
        m_indicator->Stop();
        m_indicator->Hide();
    }

    void OnChanging(wxWizardEvent& event)
    {
        // Going back needs no account, and a signed-in user may pass: this is also how the
        // ShowPage call after a successful sign-in gets through.
        if (event.GetPage() != this || !event.GetDirection() || SignedIn())
            return;
        // The answer comes later from the event loop, so the step is refused now and repeated by
        // the success callback.
        event.Veto();
        m_email->Disable();
        m_password->Disable();
        // Cancel alone stays, and the fields are locked, so the text cannot differ from what was
        // sent while the answer is awaited.
        AllowButtons(4);
        m_indicator->Show();
        m_indicator->Start();
        // The indicator was hidden and took no space; the new layout gives it its place.
        Layout();
        SetWrapped(m_status, _("Logging in..."));
        const wxString email = m_email->GetValue();
        m_state->client->SignIn(
            email, m_password->GetValue(),
            [this, email](const zpFactory::Mirvo::UserAccountInfo& account)
            {
                EndRequest();
                SetWrapped(m_status, wxString::Format(_("Logged in as %s"), email));
                // Must come before ShowPage, which sends a page-changing event to this page:
                // without the token OnChanging would veto it and start a second sign-in.
                m_state->account = account;
                m_state->wizard->ShowPage(GetNext(), true);
            },
            [this](const wxString& message)
            {
                EndRequest();
                SetWrapped(m_status, wxString::Format(_("Login failed: %s"), message));
                // The fields are enabled again by then; a disabled control could not take the
                // focus.
                m_email->SetFocus();
            });
    }

    wxTextCtrl* m_email;
    wxTextCtrl* m_password;
    wxActivityIndicator* m_indicator;
    wxStaticText* m_status;
};

} // namespace

// The updates that apply to the device, one row each.
class FirmwareUpdatesList : public wxDataViewCtrl
{
public:
    class FirmwareUpdatesModel : public wxDataViewIndexListModel
    {
    public:
        explicit FirmwareUpdatesModel(FirmwareVersion deviceVersion) : m_deviceVersion(deviceVersion) {}

        void Reset(std::vector<zpFactory::Mirvo::FirmwareUpdateInfo> updates)
        {
            // The rows are put in place before the base class announces the new count, because the
            // control then asks for their values.
            m_updates = std::move(updates);
            wxDataViewIndexListModel::Reset(static_cast<unsigned>(m_updates.size()));
        }
        // The reference holds until the next Reset; a row beyond the list throws
        // std::out_of_range.
        const zpFactory::Mirvo::FirmwareUpdateInfo& At(unsigned row) const { return m_updates.at(row); }

        unsigned GetColumnCount() const override { return 3; }
        wxString GetColumnType(unsigned) const override { return "string"; }
        void GetValueByRow(wxVariant& variant, unsigned row, unsigned col) const override
        {
            const zpFactory::Mirvo::FirmwareUpdateInfo& update = m_updates.at(row);
            wxString text;
            // Column 0 joins the versions an update can be applied to, with a separator from the
            // second one on: 1.2 and 1.3 give "1.2, 1.3".
            if (col == 0)
                for (const FirmwareVersion& v : update.requiredVersions)
                    text += (text.empty() ? "" : ", ") + VersionText(v);
            else if (col == 1)
                text = VersionText(update.providedVersion);
            else
                text = update.updateName;
            variant = text;
        }
        // The list is for choosing only, so edits are refused.
        bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

    private:
        std::vector<zpFactory::Mirvo::FirmwareUpdateInfo> m_updates;
        FirmwareVersion m_deviceVersion;
    };

    // Single selection is what lets the choice page ask for the one selected row.
    FirmwareUpdatesList(wxWindow* parent, FirmwareVersion deviceVersion)
        : wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_ROW_LINES,
                         wxDefaultValidator, "wiz_updates")
    {
        m_model = new FirmwareUpdatesModel(deviceVersion);
        AssociateModel(m_model);
        m_model->DecRef(); // the control holds the model from now on
        AppendTextColumn(_("Requires"), 0);
        AppendTextColumn(_("Version"), 1);
        AppendTextColumn(_("Description"), 2);
    }

    FirmwareUpdatesModel* Model() const { return m_model; }

private:
    FirmwareUpdatesModel* m_model;
};

namespace
{

// Fetches the updates when first shown after a sign-in and keeps those that fit the device's
// version. Coming back to the page shows the same list with its selection.
class zpCWizChooseFirmware : public zpCWizPage
{
public:
    explicit zpCWizChooseFirmware(FirmwareWizardState* state) : zpCWizPage(state)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(MakeTitle(this, _("Choose Firmware")));
        m_status = new wxStaticText(this, wxID_ANY, "\n\n\n\n\n\n", wxDefaultPosition, wxDefaultSize, 0,
                                    "wiz_choose_status");
        // Fixes the height at that of the seven empty lines, so that a shorter text does not pull
        // the list upwards.
        m_status->SetMinSize(wxSize(-1, m_status->GetBestSize().GetHeight()));
        sizer->Add(m_status, 0, wxEXPAND);
        m_list = new FirmwareUpdatesList(this, state->deviceVersion);
        m_list->Hide();
        // The hidden list keeps its space, so showing it later does not need a larger page.
        sizer->Add(m_list, 1, wxEXPAND | wxRESERVE_SPACE_EVEN_IF_HIDDEN);
        SetSizer(sizer);
        // Next follows the selection: mask 7 with a row selected, 5 without.
        m_list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED,
                     [this](wxDataViewEvent&) { AllowButtons(Selected() ? 7 : 5); });
        Bind(wxEVT_WIZARD_PAGE_CHANGING, &zpCWizChooseFirmware::OnChanging, this);
    }

protected:
    void Shown() override
    {
        AllowButtons(7);
        // The list is already there, for example after Back from the update page; no new request
        // is made and Next depends on the selection that is left.
        if (m_state->updatesReceived)
        {
            AllowButtons(Selected() ? 7 : 5);
            return;
        }
        // Until the answer comes there is nothing to choose and no page to change to, so Cancel
        // alone is enabled.
        AllowButtons(4);
        SetWrapped(m_status, _("Retrieving the available updates...\n\nPlease wait."));
        // The request names just the board's model; the choice by firmware version happens in
        // OnUpdates.
        m_state->client->GetFirmwareUpdates(
            zpCTavrel::GetBoardModelString(m_state->deviceInfo.productID),
            [this](const std::vector<zpFactory::Mirvo::FirmwareUpdateInfo>& updates) { OnUpdates(updates); },
            [this](const wxString& message)
            {
                // updatesReceived stays false here, so going back and forward again repeats the
                // request.
                SetWrapped(m_status, _("Checking for the available firmware updates failed.\n\n") + message);
                AllowButtons(5);
            });
    }

private:
    // While the list is hidden no row counts as selected.
    bool Selected() const { return m_list->IsShown() && SelectedRow() != wxNOT_FOUND; }
    int SelectedRow() const
    {
        const wxDataViewItem item = m_list->GetSelection();
        return item.IsOk() ? static_cast<int>(m_list->Model()->GetRow(item)) : wxNOT_FOUND;
    }

    void OnUpdates(const std::vector<zpFactory::Mirvo::FirmwareUpdateInfo>& updates)
    {
        m_state->updatesReceived = true;
        if (updates.empty())
        {
            // The buttons stay as Shown left them, with Cancel alone enabled, so the way out gets
            // a label that fits.
            SetWrapped(m_status, _("No updates are currently available for this device."));
            if (wxWindow* cancel = GetParent()->FindWindow(wxID_CANCEL))
                cancel->SetLabel(_("&Close"));
            return;
        }
        std::vector<zpFactory::Mirvo::FirmwareUpdateInfo> applicable;
        // An update is kept if one of its required versions equals the device's: with 1.5
        // installed, an update requiring 1.4 or 1.5 stays and one requiring 1.6 goes. The break
        // keeps an update from entering twice if it names a version twice.
        for (const zpFactory::Mirvo::FirmwareUpdateInfo& update : updates)
            for (const FirmwareVersion& required : update.requiredVersions)
                if (required == m_state->deviceVersion)
                {
                    applicable.push_back(update);
                    break;
                }
        wxString text =
            _("Listed below are the available firmware\nupdates appropriate for the target device.\n");
        const wxString version = VersionText(m_state->deviceVersion);
        // Three outcomes: nothing fits, only a part of the updates fits, or all of them do, which
        // needs no remark.
        if (applicable.empty())
            text +=
                wxString::Format(_("\nBased on the firmware version %s presently\ninstalled on this device, "
                                   "there are no supported\nupgrades or downgrades available.\n"),
                                 version);
        else if (applicable.size() < updates.size())
            text +=
                wxString::Format(_("\nNote that some of them cannot be currently\napplied because the device "
                                   "firmware version %s\nis too old.\n"),
                                 version);
        const std::size_t most = zpCFirmwareWiz::kMostListedUpdates;
        // The number left out is worked out before the cut: of 1250 fitting updates 1000 are
        // listed and the text speaks of 250 more.
        if (applicable.size() > most)
        {
            text += wxString::Format(_("\n%zu more updates are not listed.\n"), applicable.size() - most);
            applicable.resize(most);
        }
        text += _("\nChoose one and click Next.");
        SetWrapped(m_status, text);
        m_list->Model()->Reset(std::move(applicable));
        // Done after the rows are in, since the automatic width is measured on them.
        for (unsigned col = 0; col < 2; ++col)
            m_list->GetColumn(col)->SetWidth(wxCOL_WIDTH_AUTOSIZE);
        m_list->Show();
        Layout();
        // A freshly filled list has no selection; picking a row enables Next through the selection
        // handler.
        AllowButtons(5);
    }

    void OnChanging(wxWizardEvent& event)
    {
        // Back needs no selection and leaves the earlier choice as it is.
        if (event.GetPage() != this || !event.GetDirection())
            return;
        if (!Selected())
        {
            event.Veto();
            wxFAIL_MSG("\"Next>\" should be disabled if no selection");
            return;
        }
        const auto& update = m_list->Model()->At(static_cast<unsigned>(SelectedRow()));
        // Copied into the shared state, from which the update page builds its job; the row's
        // reference is not kept.
        m_state->chosenUpdate = update.updateId;
        m_state->chosenVersion = update.providedVersion;
    }

    wxStaticText* m_status;
    FirmwareUpdatesList* m_list;
};

// A gauge of two halves: the download fills the first, the update the second.
class DoubleGauge : public wxGauge
{
public:
    // The range of 200 is twice 100 percent, one half for each operation.
    explicit DoubleGauge(wxWindow* parent)
        : wxGauge(parent, wxID_ANY, 200, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH,
                  wxDefaultValidator, "wiz_gauge")
    {
    }
    // Callers pass plain percentages: 40 shows as 40 during the download and as 140 during the
    // update.
    void SetValue(int value) override { wxGauge::SetValue(value + m_base); }
    void EndFirstHalf()
    {
        // A second call without Restart in between would mean that two downloads share one gauge.
        wxASSERT_MSG(m_base == 0, "first operation can't end more than once");
        // Goes to the base class directly, without the offset, and fills the first half even if
        // the last progress report fell short of 100.
        wxGauge::SetValue(100);
        m_base = 100;
    }
    // Needed for another attempt after a failure: the offset may still be 100, and the new
    // download would be drawn in the second half.
    void Restart()
    {
        wxGauge::SetValue(0);
        m_base = 0;
    }

private:
    int m_base = 0;
};

class zpCWizUpdate;

// Lets queued calls reach the page only while it lives.
using PageLink = std::shared_ptr<zpCWizUpdate*>;
using WeakPageLink = std::weak_ptr<zpCWizUpdate*>;

// Start downloads the bundle and hands it to a thread; the outcome comes back as OnUpdateFailed or
// OnUpdateSucceeded on the GUI thread. The page owns the single lasting reference to its link, and
// the callbacks hold weak ones, so they neither keep the page alive nor reach it after its end.
class zpCWizUpdate : public zpCWizPage
{
public:
    explicit zpCWizUpdate(FirmwareWizardState* state)
        : zpCWizPage(state), m_link(std::make_shared<zpCWizUpdate*>(this))
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(MakeTitle(this, _("Updating Firmware")));
        m_info = new wxStaticText(this, wxID_ANY, "\n\n\n\n\n\n\n", wxDefaultPosition, wxDefaultSize, 0,
                                  "wiz_info");
        sizer->Add(m_info, 0, wxEXPAND);
        m_status =
            new wxStaticText(this, wxID_ANY,
                             _("Press the button to launch firmware update.\nWARNING: you will not be able "
                               "to cancel it."),
                             wxDefaultPosition, wxDefaultSize, 0, "wiz_update_status");
        sizer->Add(m_status, 0, wxEXPAND | wxTOP, 5);
        m_gauge = new DoubleGauge(this);
        m_gauge->Hide();
        sizer->Add(m_gauge, 0, wxEXPAND | wxTOP, 5);
        m_start = new wxButton(this, wxID_ANY, _("Start update"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "wiz_start");
        sizer->Add(m_start, 0, wxALIGN_CENTER | wxTOP, 5);
        sizer->AddStretchSpacer();
        SetSizer(sizer);
        m_start->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Start(); });
    }
    // Clears the pointer as well, for a caller that has the link locked at this moment; hence the
    // callbacks test both the link and the pointer in it.
    ~zpCWizUpdate() override { *m_link = nullptr; }

    void OnUpdateFailed(const wxString& message)
    {
        // From here on OnClose accepts a close request again.
        m_state->updating = false;
        SetWrapped(m_info, _("Firmware update FAILED.") + "\n\n" + message);
        m_status->SetLabelText("");
        m_gauge->Hide();
        AllowButtons(5);
        // The button comes back, so the user can try again from this page; Back and Cancel are
        // enabled too.
        m_start->Show();
        Layout();
    }
    void OnUpdateSucceeded(const std::string& running)
    {
        m_state->updating = false;
        SetWrapped(m_info,
                   wxString::Format(_("Your device firmware has been successfully\nupdated to version "
                                      "%s.\n\nPlease power off the device completely.\nWhen you reattach "
                                      "the device, it will be\nusing the new firmware.\n\nPress Finish to "
                                      "close this wizard."),
                                    wxString(running.c_str(), wxConvLibc)));
        m_status->SetLabelText("");
        m_gauge->Hide();
        // Next, which reads Finish on the last page, is the one way left: the update is done and
        // there is nothing to cancel or to go back to.
        AllowButtons(2);
    }
    void SetStatus(const wxString& text) { SetWrapped(m_status, text); }
    DoubleGauge* Gauge() const { return m_gauge; }

protected:
    void Shown() override
    {
        AllowButtons(7);
        // Next stays disabled until an update has succeeded, because on the last page it would end
        // the wizard.
        AllowButtons(5);
    }

private:
    void Start();

    PageLink m_link;
    wxStaticText* m_info;
    wxStaticText* m_status;
    DoubleGauge* m_gauge;
    wxButton* m_start;
};

// Runs `call` on the page on the GUI thread, if the page still lives then.
void QueueOnPage(const WeakPageLink& link, std::function<void(zpCWizUpdate&)> call)
{
    wxTheApp->CallAfter(
        [link, call = std::move(call)]
        {
            // Tested when the call runs and not when it is queued. Pages are destroyed on this
            // same thread, so the page cannot vanish between the test and the call.
            if (const PageLink page = link.lock(); page && *page)
                call(**page);
        });
}

// The library's progress and messages, handed to the page on the GUI thread.
class ProgressLogger : public zpFactory::Logger
{
public:
    // The logger is used on the update thread, so it holds a weak link and leaves each access to
    // the page to the queue.
    explicit ProgressLogger(WeakPageLink page) : m_page(std::move(page)) {}

    void DoLog(int level, const char* text) override
    {
        // Messages with a level outside 0 to 3 are not shown.
        if (level < 0 || level > 3)
            return;
        // The text is converted into a string of its own at once: the queued call runs later, when
        // the caller's buffer may be gone.
        QueueOnPage(m_page,
                    [text = wxString(text, wxConvLibc)](zpCWizUpdate& page) { page.SetStatus(text); });
    }
    void DoUpdateProgress(int percent, const char* message) override
    {
        // A null or empty message moves the gauge and leaves the status text as it was. By now the
        // gauge has its offset of 100, so these percentages fill the second half.
        QueueOnPage(m_page,
                    [percent, text = message ? wxString(message, wxConvLibc) : wxString()](zpCWizUpdate& page)
                    {
                        page.Gauge()->SetValue(percent);
                        if (!text.empty())
                            page.SetStatus(text);
                    });
    }

private:
    WeakPageLink m_page;
};

// What the update thread needs, copied out of the shared state when it starts.
struct UpdateJob
{
    // Values and shared handles instead of a pointer to the state, which lives on Run's stack and
    // can be gone while the thread still works.
    zpCTavrelMT device;
    std::string serialNumber;
    int32_t updateId = 0;
    FirmwareVersion version;
    std::shared_ptr<zpFactory::MirvoClient> client;
};

// Runs on its own thread: saves the bundle, applies it to the device, and then tells the page and
// the service how it went. Its parameters are copies, and windows are reached through QueueOnPage
// alone.
void RunUpdate(std::vector<unsigned char> bundle, UpdateJob job, WeakPageLink page)
{
    // Handed to FirmwareUpdate to receive the version now running; the success message shows it,
    // and the report carries it in both outcomes.
    std::string running;
    // Turns true once the files are saved. If saving fails, the device was never touched and the
    // service gets no report.
    bool report = false;
    wxString failure;
    bool succeeded = false;
    // Nothing may leave the thread: it would end the program.
    try
    {
        // Declared at the top of the try block, so the folder object outlives the steps that read
        // the files in it.
        zpFactory::TempBundle folder;
        if (!zpFactory::SaveAssets(folder.Path(), bundle))
        {
            QueueOnPage(page, [](zpCWizUpdate& p) { p.OnUpdateFailed(_("Saving update data failed.")); });
            return;
        }
        QueueOnPage(page, [](zpCWizUpdate& p) { p.SetStatus(_("Applying firmware update...")); });
        ProgressLogger logger(page);
        report = true;
        const wxFileName directory = wxFileName::DirName(folder.Path());
        // A downloaded bundle names only files of its own.
        zpFactory::Programming::CheckImagesInsideDirectory(directory);
        {
            // The lock covers the update alone. The inner block ends it before the result is
            // queued, so the device is free again by the time the page shows the outcome.
            zpCTavrelMT::LockedDevice device = job.device.Lock();
            zpFactory::Programming::FirmwareUpdate(logger, device.get(), directory, &running).Execute();
        }
        succeeded = true;
    }
    catch (const std::exception& e)
    {
        // The conversion gives an empty string if the bytes do not fit the program's locale; the
        // message is then read as UTF-8, so that the user does not face a blank reason.
        failure = wxString(e.what(), wxConvLibc);
        if (failure.empty())
            failure = wxString::FromUTF8(e.what());
    }
    catch (...)
    {
        failure = "Unknown error";
    }
    // At this point the try block's objects are gone, and the page gets exactly one of the two
    // results.
    if (succeeded)
        QueueOnPage(page, [running](zpCWizUpdate& p) { p.OnUpdateSucceeded(running); });
    else
        QueueOnPage(page, [failure](zpCWizUpdate& p) { p.OnUpdateFailed(failure); });
    // The callbacks capture nothing, so the answer may come after the wizard has ended. The job's
    // own client pointer keeps the client alive for this call.
    if (report)
        job.client->ReportUpdateResult(
            job.updateId, job.serialNumber, running, job.version, succeeded, [] {},
            [](const wxString& message)
            { wxLogDebug("Recording the result of the update with Mirvo failed: %s", message); });
}

void zpCWizUpdate::Start()
{
    // Set before the download begins, so the window cannot be closed from here until one of the
    // two results clears it.
    m_state->updating = true;
    m_start->Hide();
    // Cancel is disabled as well: the page has announced that an update cannot be cancelled.
    AllowButtons(0);
    m_info->SetLabelText("Firmware update is now in progress.\n\nIMPORTANT: Do NOT detach the device until "
                         "this\nupdate has completed.\n");
    m_status->SetLabelText("Downloading firmware update...");
    // Puts the gauge back to its first half, which matters on a second attempt.
    m_gauge->Restart();
    m_gauge->Show();
    Layout();
    const WeakPageLink link = m_link;
    // Gathered now, on the GUI thread, while the shared state is sure to exist; the callbacks
    // below carry the copy.
    UpdateJob job{m_state->device, m_state->SerialNumber(), m_state->chosenUpdate, m_state->chosenVersion,
                  m_state->client};
    m_state->client->DownloadFirmware(
        job.updateId, job.serialNumber,
        [link](int percent)
        {
            if (const PageLink page = link.lock(); page && *page)
                (*page)->Gauge()->SetValue(percent);
        },
        [link, job](const std::vector<std::uint8_t>& bytes)
        {
            // With the page gone the bundle is dropped and no thread starts, so nothing is written
            // to the device.
            const PageLink page = link.lock();
            if (!page || !*page)
                return;
            (*page)->SetStatus(_("Update downloaded, saving..."));
            (*page)->Gauge()->EndFirstHalf();
            // The bytes are copied because the reference is good only during this callback. The
            // thread is detached, as no one waits for it: closing the wizard does not stop a
            // write, and its results go through the link.
            std::thread(RunUpdate, std::vector<unsigned char>(bytes.begin(), bytes.end()), job, link)
                .detach();
        },
        [link](const wxString& message)
        {
            if (const PageLink page = link.lock(); page && *page)
                (*page)->OnUpdateFailed(message);
        });
}

} // namespace

namespace
{

std::string SerialOf(const zpCTavrelMT& device)
{
    // Without a device the serial number is empty and the wizard can still be constructed; Run
    // then refuses to start.
    if (!device.HasDevice())
        return "";
    zpTDeviceInfo info{};
    // The lock is a temporary and ends with this statement.
    device.Lock()->GetDeviceInfo(&info);
    return info.serialNumber;
}

} // namespace

// The serial number comes from the parameter: base classes are constructed before members, so
// m_device does not hold the device yet.
zpCFirmwareWiz::zpCFirmwareWiz(wxWindow* parent, const zpCTavrelMT& device)
    : wxWizard(parent, wxID_ANY, _("Firmware Update Wizard"), GetImageBundle("WizFirmware"),
               wxDefaultPosition, wxDEFAULT_DIALOG_STYLE),
      zpCDisconnectHandler(SerialOf(device)), m_device(device)
{
    // Called once both base classes exist, since a disconnection is answered with a message box on
    // this window.
    Subscribe();
    Bind(wxEVT_CLOSE_WINDOW, &zpCFirmwareWiz::OnClose, this);
}

zpCFirmwareWiz::~zpCFirmwareWiz() = default;

void zpCFirmwareWiz::SetTestEndpoint(std::optional<zpFactory::MirvoClient::TestEndpoint> endpoint)
{
    TestEndpoint() = std::move(endpoint);
}

void zpCFirmwareWiz::SetSettingsSource(std::function<zpFactory::Mirvo::Settings()> source)
{
    SettingsSource() = std::move(source);
}

bool zpCFirmwareWiz::Run()
{
    // Checked before anything is built, so the exception leaves no half-made pages behind.
    if (!m_device.HasDevice())
        throw std::logic_error("Device information not available");
    FirmwareWizardState state;
    state.wizard = this;
    state.device = m_device;
    // The device is read before the pages are made: the welcome page shows the result at once, and
    // the list takes the version in its constructor.
    m_device.Lock()->GetDeviceInfo(&state.deviceInfo);
    state.deviceVersion = {state.deviceInfo.deviceMajorVersion, state.deviceInfo.deviceMinorVersion};
    state.client = MakeClient();

    auto* start = new zpCWizStart(&state);
    auto* login = new zpCWizMirvoLogin(&state);
    auto* choose = new zpCWizChooseFirmware(&state);
    auto* update = new zpCWizUpdate(&state);
    // Chain returns the page it was given, so the calls link the four pages in this order,
    // forwards and backwards.
    start->Chain(login).Chain(choose).Chain(update);
    // Adding the first page is enough: the wizard follows the chain to find the size that suits
    // all of them.
    GetPageAreaSizer()->Add(start);
    // Set for the modal run alone, so that Updating is false before and after it.
    m_state = &state;
    RunWizard(start);
    m_state = nullptr;

    // First no new answers, then the ones already queued: their callbacks use the pages, which
    // point to the local state, so they have to run while it still exists.
    state.client->StopOngoingTasks();
    wxTheApp->ProcessPendingEvents();
    // The pages stay until the wizard goes, and a running update holds what it needs itself.
    state.client.reset();
    state.account = {};
    state.device = zpCTavrelMT();
    return true;
}

bool zpCFirmwareWiz::Updating() const
{
    // Also answers outside Run, where there is no state: the window can then be closed freely.
    return m_state && m_state->updating;
}

void zpCFirmwareWiz::OnClose(wxCloseEvent& event)
{
    // The buttons are greyed out then, but the toolkit would end the run as Cancel and leave the
    // write going on unseen, with the device locked.
    if (Updating() && event.CanVeto())
    {
        // A close that cannot be vetoed never gets here and passes on like an ordinary one.
        event.Veto();
        return;
    }
    event.Skip();
}

void zpCFirmwareWiz::OnDeviceDisconnected()
{
    // The message box runs an event loop of its own, in which a running update may deliver its
    // result. Updating is therefore asked after the box has closed, not before.
    ShowMessageBox(
        wxString::Format(_("Firmware upgrade can't be performed any longer as the device \"%s\" was "
                           "disconnected."),
                         GetDisconnectSerialNumber()),
        _("Tavrel: Device disconnected"), wxOK, this);
    // A running update fails on the missing device and shows that on its page; the user closes
    // the wizard then.
    if (Updating())
        return;
    // EndModal is valid only inside a modal run; outside it, recording the return code is all
    // there is to do.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        SetReturnCode(wxID_CANCEL);
}
