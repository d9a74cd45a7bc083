/*
 * Drives the panel through its real controls and compares what it stores in the shared settings.
 * The fixture's Show builds a panel on fresh settings, Select and Type act as the user would, and
 * Taken stores the copy and returns the result. Since the text handlers depend on the chosen kind,
 * tests select a kind before typing into its fields. A separate test without the fixture measures
 * the layout.
 */
#include <functional>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Resources.h"
#include "WindowTest.h"
#include "proxysettingspage.h"
#include "proxysettingspanel.h"

using namespace zpFactory::Mirvo;

namespace
{

// The page's panel in the toolkit's resources, as the program's start-up adds it.
const WindowTest::ResourcesAtStart proxyResources(&zpFactory::Mirvo::InitXmlResource);

// Empty credentials store and load as none.
Settings Normalized(Settings settings)
{
    // Showing settings without credentials sets both fields to empty text, whose handlers can
    // leave a pair of empty strings in the copy. DisabledProxy has no credentials member and is
    // skipped.
    std::visit(
        [](auto& proxy)
        {
            if constexpr (requires { proxy.credentials; })
                if (proxy.credentials == ProxyCredentials{})
                    proxy.credentials.reset();
        },
        settings.proxy);
    return settings;
}

// The frame owns the panel as its child window, so the raw pointers need no delete.
class ProxySettingsPanelTest : public testing::Test
{
protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "proxy"); }
    void TearDown() override
    {
        // Destroying a top-level window is deferred, so events are pumped to let it go before the
        // next test.
        frame->Destroy();
        WindowTest::Pump(20);
    }

    // A panel on shared settings holding `settings`, showing them.
    void Show(const Settings& settings)
    {
        // A test may call Show repeatedly; each call starts with a new panel whose fields are
        // empty.
        if (panel)
            panel->Destroy();
        shared = std::make_shared<Settings>(settings);
        panel = new ProxySettingsPanel(frame, shared);
        panel->TransferDataToWindow();
    }
    Settings Taken()
    {
        panel->TransferDataFromWindow();
        return *shared;
    }

    wxRadioButton* Radio(const char* name) { return Resources::GetControl<wxRadioButton>(panel, name); }
    wxTextCtrl* Text(const char* name) { return Resources::GetControl<wxTextCtrl>(panel, name); }
    void Select(const char* name)
    {
        // SetValue checks the button and unchecks the others of its group but sends no event, so
        // the event of a click is built and processed here.
        wxRadioButton* button = Radio(name);
        button->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
        event.SetEventObject(button);
        event.SetInt(1);
        button->ProcessWindowEvent(event);
    }
    // SetValue on a text control sends wxEVT_TEXT, so the panel's handler has run when this
    // returns.
    void Type(const char* name, const char* text) { Text(name)->SetValue(text); }
    bool Enabled(const char* name)
    {
        // The panel enables its parts in update-UI handlers, which run at idle time; without this
        // the state read would be the one before the last Select.
        WindowTest::RunIdleProcessing(panel);
        return Resources::GetControl<wxWindow>(panel, name)->IsEnabled();
    }

    wxFrame* frame = nullptr;
    ProxySettingsPanel* panel = nullptr;
    std::shared_ptr<Settings> shared;
};

TEST_F(ProxySettingsPanelTest, ShowsTheSettingsItEdits)
{
    struct Case
    {
        Settings settings;
        const char* checked;
        const char* host;
        const char* port;
        const char* user;
        const char* password;
    };
    // Default settings mean the system proxy. Port 0 must show as an empty field, and the user
    // name with a two-byte UTF-8 character checks the conversion both ways.
    const Case cases[] = {
        {Settings{}, "radio_system", "", "", "", ""},
        {Settings{SystemProxy{ProxyCredentials{"jo", "pw"}}}, "radio_system", "", "", "jo", "pw"},
        {Settings{DisabledProxy{}}, "radio_disabled", "", "", "", ""},
        {Settings{ManualProxy{{}, "proxy.lan", 0}}, "radio_manual", "proxy.lan", "", "", ""},
        {Settings{ManualProxy{ProxyCredentials{"k\xC3\xA4t", ""}, "10.0.0.1", 3128}}, "radio_manual",
         "10.0.0.1", "3128", "k\xC3\xA4t", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.checked);
        Show(c.settings);
        EXPECT_TRUE(Radio(c.checked)->GetValue());
        EXPECT_EQ(Text("text_host")->GetValue(), c.host);
        EXPECT_EQ(Text("text_port")->GetValue(), c.port);
        EXPECT_EQ(Text("text_username")->GetValue().utf8_string(), c.user);
        EXPECT_EQ(Text("text_password")->GetValue(), c.password);
        // Showing changes nothing that storing would keep.
        EXPECT_EQ(Normalized(Taken()), c.settings);
    }
}

TEST_F(ProxySettingsPanelTest, ChoosingAKindTakesTheFieldsAsTheyAre)
{
    Show(Settings{});
    // A password without a user name is no credentials.
    Type("text_password", "secret");
    // Until here the copy holds an empty user with "secret"; the new kind asks the fields again
    // and gets no credentials, as the user is empty.
    Select("radio_manual");
    Type("text_host", "proxy.lan");
    EXPECT_EQ(Taken(), (Settings{ManualProxy{{}, "proxy.lan", 0}}));

    Type("text_port", "8081");
    Type("text_username", "jo");
    // Typing the user creates the credentials from both fields, so the password typed earlier
    // comes back.
    EXPECT_EQ(Taken(), (Settings{ManualProxy{ProxyCredentials{"jo", "secret"}, "proxy.lan", 8081}}));

    // Away and back: the fields keep their text and the copy takes it again.
    Select("radio_disabled");
    EXPECT_EQ(Taken(), Settings{DisabledProxy{}});
    Select("radio_manual");
    EXPECT_EQ(Taken(), (Settings{ManualProxy{ProxyCredentials{"jo", "secret"}, "proxy.lan", 8081}}));

    // The system kind takes over the credentials but has no place for host and port.
    Select("radio_system");
    EXPECT_EQ(Taken(), (Settings{SystemProxy{ProxyCredentials{"jo", "secret"}}}));
}

TEST_F(ProxySettingsPanelTest, PortFieldGivesItsNumberOrZero)
{
    const std::pair<const char*, uint16_t> cases[] = {
        {"", 0}, {"0", 0}, {"65535", 65535}, {"65536", 0}, {"x", 0}};
    // Starting from port 1 makes the first expected 0 proof that the handler ran. SetValue can
    // also put in text such as "x" that the validator would refuse from the keyboard.
    Show(Settings{ManualProxy{{}, "h", 1}});
    for (const auto& [text, port] : cases)
    {
        SCOPED_TRACE(text);
        Type("text_port", text);
        EXPECT_EQ(std::get<ManualProxy>(Taken().proxy).port, port);
    }
}

TEST_F(ProxySettingsPanelTest, FieldsAreEnabledForTheKindThatUsesThem)
{
    // The address and credentials columns are the expected enabled states of panel_manual and
    // panel_creds.
    const struct
    {
        const char* radio;
        bool address;
        bool credentials;
    } cases[] = {
        {"radio_system", false, true},
        {"radio_manual", true, true},
        {"radio_disabled", false, false},
    };
    Show(Settings{});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.radio);
        Select(c.radio);
        EXPECT_EQ(Enabled("panel_manual"), c.address);
        EXPECT_EQ(Enabled("panel_creds"), c.credentials);
    }
}

TEST_F(ProxySettingsPanelTest, WithTheSharedSettingsGoneThePanelEditsItsOwnCopy)
{
    Show(Settings{ManualProxy{{}, "h", 1}});
    const std::weak_ptr<Settings> weak = shared;
    // The fixture held the only owning pointer, so the settings end here; storing must still
    // succeed and must not bring them back.
    shared.reset();
    EXPECT_TRUE(panel->TransferDataFromWindow());
    EXPECT_TRUE(weak.expired());

    // The lost settings were manual, so a checked radio_disabled shows that the panel fell back to
    // its own initial value.
    auto gone = std::make_shared<Settings>(Settings{ManualProxy{}});
    std::weak_ptr<Settings> none = gone;
    gone.reset();
    auto* orphan = new ProxySettingsPanel(frame, none);
    orphan->TransferDataToWindow();
    EXPECT_TRUE(Resources::GetControl<wxRadioButton>(orphan, "radio_disabled")->GetValue());
}

} // namespace

// Laid out at its own size, the page keeps a margin on the right of every text, as on the left:
// the longest line does not run to the edge of the window.
TEST(ProxySettingsPanelLayout, EveryTextKeepsAMarginFromTheRightEdge)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "proxy");
    auto* panel = new ProxySettingsPanel(frame, std::make_shared<Settings>());
    // At its best size the panel has no spare width that could hide a missing margin.
    frame->SetClientSize(panel->GetBestSize());
    frame->Show();
    frame->Layout();
    WindowTest::Pump(50);
    const int right = panel->GetClientSize().GetWidth();
    // A std::function, because the lambda calls itself to reach texts nested in inner panels.
    const std::function<void(wxWindow*)> check = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            if (auto* text = dynamic_cast<wxStaticText*>(child))
            {
                // A text's own position is relative to its direct parent, so it goes through
                // screen coordinates to be comparable with the panel's width.
                const wxRect rect(panel->ScreenToClient(text->GetScreenPosition()), text->GetSize());
                // GetRight is the last pixel inside the rectangle: in a panel 300 wide it may be
                // at most 295, which leaves pixels 296 to 299 free.
                EXPECT_LE(rect.GetRight() + 5, right) << '"' << text->GetLabel() << "\" ends at the edge";
            }
            check(child);
        }
    };
    check(panel);
    frame->Destroy();
    WindowTest::Pump(20);
}
