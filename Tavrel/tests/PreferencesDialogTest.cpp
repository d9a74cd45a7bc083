#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "Resources.h"
#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "TestStores.h"
#include "WindowTest.h"
#include "platform/replacefile.h"
#include "zpCConfigStore.h"
#include "zpCMessageBox.h"
#include "zpCPreferencesEditor.h"
#include "zpFactory/mirvosettings.h"

#include <dlfcn.h>

#include <cstdlib>
#include <type_traits>

using namespace zpFactory::Mirvo;

namespace
{

const char kDialogClass[] = "zpCPreferencesDialog";

// Acts on the dialog from inside its modal loop, through a timer started before the dialog is
// shown (the modal loop runs the toolkit's timers).
class WhileShown : public wxTimer
{
public:
    explicit WhileShown(std::function<void(wxDialog&, wxNotebook&)> act) : m_act(std::move(act))
    {
        StartOnce(1);
    }

    void Notify() override
    {
        for (wxWindow* window : wxTopLevelWindows)
        {
            if (window->GetClassInfo()->GetClassName() != wxString(kDialogClass) || !window->IsShown())
                continue;
            auto* dialog = static_cast<wxDialog*>(window);
            auto* book = dynamic_cast<wxNotebook*>(dialog->FindWindow("preferences_book"));
            if (!book)
                ADD_FAILURE() << "no notebook in the dialog";
            else
                m_act(*dialog, *book);
            // A test that failed half way must not leave the dialog open.
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
            return;
        }
        ADD_FAILURE() << "no preferences dialog shown";
    }

private:
    std::function<void(wxDialog&, wxNotebook&)> m_act;
};

void Select(wxWindow* page, const char* name)
{
    auto* button = Resources::GetControl<wxRadioButton>(page, name);
    button->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, button->GetId());
    event.SetEventObject(button);
    event.SetInt(1);
    button->ProcessWindowEvent(event);
}

void Type(wxWindow* page, const char* name, const char* text)
{
    Resources::GetControl<wxTextCtrl>(page, name)->SetValue(text);
}

// A page whose window counts what the editor asks of it and can refuse validation.
struct CountingPage : wxPreferencesPage
{
    struct Counts
    {
        int toWindow = 0;
        int fromWindow = 0;
        bool valid = true;
    };
    CountingPage(const char* name, Counts& counts) : name(name), counts(counts) {}
    wxString GetName() const override { return name; }
    wxWindow* CreateWindow(wxWindow* parent) override
    {
        struct Window : wxPanel
        {
            Window(wxWindow* parent, Counts& counts) : wxPanel(parent), counts(counts) {}
            bool TransferDataToWindow() override { return ++counts.toWindow > 0; }
            bool TransferDataFromWindow() override { return ++counts.fromWindow > 0; }
            bool Validate() override { return counts.valid; }
            Counts& counts;
        };
        return new Window(parent, counts);
    }
    wxString name;
    Counts& counts;
};

class PreferencesEditorTest : public testing::Test
{
protected:
    void SetUp() override { WindowTest::AnswerDialogs(kDialogClass, wxID_NONE); }
    void TearDown() override { WindowTest::ClearDialogs(); }
};

TEST_F(PreferencesEditorTest, OkTakesOverEveryPageOnlyWhenAllAreValid)
{
    CountingPage::Counts first, second;
    second.valid = false;
    zpCPreferencesEditor editor("Settings for test");
    editor.AddPage(new CountingPage("First", first));
    editor.AddPage(new CountingPage("Second", second));

    {
        WhileShown act(
            [&](wxDialog& dialog, wxNotebook& book)
            {
                EXPECT_EQ(dialog.GetTitle(), "Settings for test");
                ASSERT_EQ(book.GetPageCount(), 2u);
                EXPECT_EQ(book.GetPageText(0), "First");
                EXPECT_EQ(book.GetPageText(1), "Second");
                EXPECT_EQ(first.toWindow, 1);
                EXPECT_EQ(second.toWindow, 1);
                EXPECT_EQ(editor.GetShownDialog(), &dialog);

                WindowTest::ClickButton(dialog, wxID_OK);
                // Refused: still open, on the refusing page, nothing taken over.
                EXPECT_TRUE(dialog.IsModal());
                EXPECT_EQ(book.GetSelection(), 1);
                EXPECT_EQ(first.fromWindow + second.fromWindow, 0);

                second.valid = true;
                WindowTest::ClickButton(dialog, wxID_OK);
            });
        editor.Show(nullptr);
    }
    EXPECT_EQ(first.fromWindow, 1);
    EXPECT_EQ(second.fromWindow, 1);
    EXPECT_EQ(editor.GetShownDialog(), nullptr);

    // Every showing makes fresh windows and fills them; Dismiss ends it as cancelled.
    {
        WhileShown act([&](wxDialog&, wxNotebook&) { editor.Dismiss(); });
        editor.Show(nullptr);
    }
    EXPECT_EQ(first.toWindow, 2);
    EXPECT_EQ(first.fromWindow, 1);
}

class PreferencesDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        wxConfigBase::Get()->DeleteAll();
        WindowTest::ResetConfig();
        wxGetApp().InitPreferences();
        auto owned = std::make_unique<zpFactory::Testing::MemoryStore>();
        store = owned.get();
        zpFactory::SetCredentialStore(std::move(owned));
        *wxGetApp().GetMirvoSettings() = Settings{};
        frame = wxGetApp().CreateMainFrame();
        frame->ConnectPreferencesChanged([this](const zpCPreferences& p) { received.push_back(p); });
        WindowTest::AnswerDialogs(kDialogClass, wxID_NONE);
    }
    void TearDown() override
    {
        DestroyFrame();
        WindowTest::ClearDialogs();
        zpFactory::SetCredentialStore(nullptr);
    }

    // Chooses the preferences command; `act` runs while the dialog is shown.
    void OpenPreferences(std::function<void(wxDialog&, wxNotebook&)> act)
    {
        WhileShown acting(std::move(act));
        wxCommandEvent command(wxEVT_MENU, wxID_PREFERENCES);
        frame->ProcessWindowEvent(command);
    }
    void DestroyFrame()
    {
        if (frame)
            frame->Destroy();
        WindowTest::PumpUntil([this] { return !frame; });
    }

    // Edits both pages: the fast update rate and a manual proxy with credentials.
    static void EditBothPages(wxNotebook& book)
    {
        ASSERT_EQ(book.GetPageCount(), 2u);
        EXPECT_EQ(book.GetPageText(0), "General");
        EXPECT_EQ(book.GetPageText(1), "Proxy");
        Resources::GetControl<wxRadioButton>(book.GetPage(0), "radio_update_fast")->SetValue(true);
        wxWindow* proxy = book.GetPage(1);
        Select(proxy, "radio_manual");
        Type(proxy, "text_host", "proxy.lan");
        Type(proxy, "text_port", "3128");
        Type(proxy, "text_username", "jo");
        Type(proxy, "text_password", "pw");
    }

    static Settings Edited()
    {
        return Settings{ManualProxy{ProxyCredentials{"jo", "pw"}, "proxy.lan", 3128}};
    }

    wxWeakRef<TavrelFrame> frame;
    zpFactory::Testing::MemoryStore* store = nullptr;
    std::vector<zpCPreferences> received;
};

TEST_F(PreferencesDialogTest, OkStoresTheGeneralPageAndTheProxyOnExit)
{
    OpenPreferences(
        [](wxDialog& dialog, wxNotebook& book)
        {
            EditBothPages(book);
            WindowTest::ClickButton(dialog, wxID_OK);
        });

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].WireUpdateInterval, 2u);
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("Preferences/WireUpdateInterval", -1), 2);
    EXPECT_EQ(*wxGetApp().GetMirvoSettings(), Edited());
    // The proxy reaches the configuration when the main frame goes.
    EXPECT_FALSE(wxConfigBase::Get()->HasGroup("Preferences/Proxy"));

    DestroyFrame();
    EXPECT_EQ(wxConfigBase::Get()->Read("Preferences/Proxy/Kind", wxString()), "manual");
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("Preferences/Proxy/Port", 0), 3128);
    ASSERT_EQ(store->entries.count(kProxyCredentialService), 1u);
    EXPECT_EQ(store->entries[kProxyCredentialService].secret, "pw");
    EXPECT_EQ(LoadMirvoSettings(), Edited());
}

// Saved key by key, a crash between the renames of the stored group and of the new one lost the
// proxy settings; the frame's whole change on exit, its geometry too, is one save.
TEST_F(PreferencesDialogTest, ReplacingTheStoredProxyOnExitIsOneSave)
{
    wxConfigBase::Get()->Write("Preferences/Proxy/Kind", "automatic");
    OpenPreferences(
        [](wxDialog& dialog, wxNotebook& book)
        {
            EditBothPages(book);
            WindowTest::ClickButton(dialog, wxID_OK);
        });

    int saves = 0;
    zpPlatform::SetReplacementStepHook(
        [&saves](zpPlatform::ReplacementStep step)
        {
            saves += step == zpPlatform::ReplacementStep::Rename;
            return true;
        });
    DestroyFrame();
    zpPlatform::SetReplacementStepHook({});
    EXPECT_EQ(saves, 1);

    auto* config = dynamic_cast<zpCConfigStore*>(wxConfigBase::Get());
    ASSERT_NE(config, nullptr);
    const std::string file = WindowTest::ReadFile(config->GetLocalFilePath().utf8_string());
    EXPECT_NE(file.find("[Preferences/Proxy]\nKind=manual\nHost=proxy.lan\nPort=3128\n"), std::string::npos)
        << file;
    EXPECT_EQ(file.find("Proxy."), std::string::npos) << file;
    EXPECT_NE(file.find("[Persistent_Options/Window/MainWindow]\nx="), std::string::npos)
        << "the geometry is in the same save: " << file;
}

TEST_F(PreferencesDialogTest, CancelChangesNothing)
{
    OpenPreferences(
        [](wxDialog& dialog, wxNotebook& book)
        {
            EditBothPages(book);
            WindowTest::ClickButton(dialog, wxID_CANCEL);
        });

    EXPECT_TRUE(received.empty());
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("Preferences/WireUpdateInterval", -1), 1);
    EXPECT_EQ(*wxGetApp().GetMirvoSettings(), Settings{});
    DestroyFrame();
    EXPECT_FALSE(wxConfigBase::Get()->HasGroup("Preferences/Proxy"));
    EXPECT_TRUE(store->entries.empty());
}

TEST_F(PreferencesDialogTest, OpeningAgainShowsTheSamePagesFilledFromTheStoredValues)
{
    OpenPreferences(
        [](wxDialog& dialog, wxNotebook& book)
        {
            EditBothPages(book);
            WindowTest::ClickButton(dialog, wxID_OK);
        });
    OpenPreferences(
        [](wxDialog& dialog, wxNotebook& book)
        {
            ASSERT_EQ(book.GetPageCount(), 2u);
            EXPECT_TRUE(
                Resources::GetControl<wxRadioButton>(book.GetPage(0), "radio_update_fast")->GetValue());
            wxWindow* proxy = book.GetPage(1);
            EXPECT_TRUE(Resources::GetControl<wxRadioButton>(proxy, "radio_manual")->GetValue());
            EXPECT_EQ(Resources::GetControl<wxTextCtrl>(proxy, "text_host")->GetValue(), "proxy.lan");
            EXPECT_EQ(Resources::GetControl<wxTextCtrl>(proxy, "text_username")->GetValue(), "jo");
            WindowTest::ClickButton(dialog, wxID_CANCEL);
        });
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(PreferencesDialogTest, WithoutOpeningTheDialogTheStoredProxyIsLeftAlone)
{
    wxConfigBase::Get()->Write("Preferences/Proxy/Kind", "disabled");
    *wxGetApp().GetMirvoSettings() = Edited();
    DestroyFrame();
    EXPECT_EQ(wxConfigBase::Get()->Read("Preferences/Proxy/Kind", wxString()), "disabled");
    EXPECT_TRUE(store->entries.empty());
}

TEST_F(PreferencesDialogTest, AFailedSavingOnExitIsLoggedAsAWarning)
{
    store->refuseSaving = true;
    OpenPreferences(
        [](wxDialog& dialog, wxNotebook& book)
        {
            EditBothPages(book);
            WindowTest::ClickButton(dialog, wxID_OK);
        });
    WindowTest::ClearLog();
    DestroyFrame();
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Warning,
                             "Failed to save Mirvo settings: error saving proxy password to system storage"),
        1);
}

// Takes GTK's default display away for the life of the object, as a program without a display
// has none: GTK then has no settings for the program's appearance. GTK is looked up in the
// library the toolkit loads, so the test needs no GTK headers.
class NoDefaultDisplay
{
public:
    NoDefaultDisplay() : m_display(Call<void*>("gdk_display_manager_get_default_display", Manager()))
    {
        EXPECT_NE(m_display, nullptr);
        Call<void>("gdk_display_manager_set_default_display", Manager(), nullptr);
    }
    ~NoDefaultDisplay() { Call<void>("gdk_display_manager_set_default_display", Manager(), m_display); }
    NoDefaultDisplay(const NoDefaultDisplay&) = delete;
    NoDefaultDisplay& operator=(const NoDefaultDisplay&) = delete;

private:
    template <typename R, typename... A> static R Call(const char* name, A... arguments)
    {
        return reinterpret_cast<R (*)(A...)>(dlsym(RTLD_DEFAULT, name))(arguments...);
    }
    static void* Manager() { return Call<void*>("gdk_display_manager_get"); }

    void* m_display;
};

// GTK_THEME set for the life of the object: the theme is fixed from outside.
class FixedTheme
{
public:
    FixedTheme()
    {
        EXPECT_EQ(std::getenv("GTK_THEME"), nullptr);
        setenv("GTK_THEME", "Adwaita", 1);
    }
    ~FixedTheme() { unsetenv("GTK_THEME"); }
    FixedTheme(const FixedTheme&) = delete;
    FixedTheme& operator=(const FixedTheme&) = delete;
};

// An appearance the program cannot take says so in the main frame's status line, and is stored
// all the same, so that the next start tries it again.
TEST_F(PreferencesDialogTest, AnAppearanceThatCannotBeTakenSaysSoInTheStatusLine)
{
    // The program's log, which shows status messages in the main frame's status line.
    struct ProgramLog
    {
        wxLog* const saved = wxLog::SetActiveTarget(new zpCMessageBoxLog);
        ~ProgramLog() { delete wxLog::SetActiveTarget(saved); }
    } log;
    ASSERT_EQ(wxTheApp->GetTopWindow(), frame.get());
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_TRUE(status);
    // The appearance chosen and OK pressed while the condition holds.
    const auto choose = [this]<typename Condition>(const char* appearance, std::type_identity<Condition>)
    {
        OpenPreferences(
            [appearance](wxDialog& dialog, wxNotebook& book)
            {
                Select(book.GetPage(0), appearance);
                const Condition holding;
                WindowTest::ClickButton(dialog, wxID_OK);
            });
    };
    // A theme fixed from outside takes no choice, now or after a restart: the switch has failed.
    choose("radio_appearance_dark", std::type_identity<FixedTheme>());
    EXPECT_EQ(status->GetStatusText(0), "Sorry, the program appearance couldn't be changed.");
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("Preferences/Appearance", -1), 2);
    status->SetStatusText("");
    choose("radio_appearance_light", std::type_identity<NoDefaultDisplay>());
    EXPECT_EQ(status->GetStatusText(0), "Sorry, the program appearance couldn't be changed.");
    EXPECT_EQ(wxConfigBase::Get()->ReadLong("Preferences/Appearance", -1), 1);
    EXPECT_EQ(received.size(), 2u);
    EXPECT_FALSE(wxSystemSettings::GetAppearance().IsDark()) << "nothing was changed";
}

} // namespace
