// The device tools as a user meets them on a screen of their own, run once under a window manager
// and once on a bare screen: the dialogs opened by the X server's pointer on the device window,
// answered by real keys (xdotool). Where the focus starts and where it goes when a control greys
// out, Escape in every dialog, the texts the pages show whole, the device ID link after its
// dialog, and a board pulled while a table cell is being edited.

#include "DeviceWindowControls.h"
#include "DeviceWindowToolsTest.h"
#include "EditorDialog.h"
#include "LinkText.h"
#include "Resources.h"
#include "TabRound.h"
#include "zpCDeviceInfoWindow.h"
#include "zpCDeviceSettingsImpl.h"
#include "zpCDeviceSettingsModel.h"
#include "zpCDeviceSettingsWindow.h"
#include "zpCFirmwareWiz.h"
#include "zpCFlashProgramDlg.h"
#include "zpCPLL22393Window.h"
#include "zpCResetProfileWindow.h"
#include "zpCSetIDStringDlg.h"
#include "zpCUsbTavrel.h"
#include "zpUsb2SimBoard.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/propgrid/propgrid.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

// The user's hand: xdotool moves the X server's pointer and presses its keys, and the events
// reach the program through the server. Keys go to the window that has the X focus, which on a
// bare screen is the one under the pointer.
void Xdo(const std::string& arguments)
{
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void PointAt(wxWindow* window)
{
    const wxPoint centre = window->GetScreenRect().GetPosition() + window->GetSize() / 2;
    Xdo(WindowTest::PointerMoveWords(centre));
}

void ClickOn(wxWindow* window)
{
    PointAt(window);
    Xdo("click 1");
}

// Keys for the dialog: the pointer rests on it, and it takes the X focus, which no window manager
// gives it on a bare screen.
void Keys(wxWindow* dialog, const std::string& keys)
{
    PointAt(dialog);
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(dialog));
    if (const unsigned long shown = top ? WindowTest::FindShownWindow(top->GetTitle().utf8_string()) : 0)
        Xdo("windowfocus --sync " + std::to_string(shown));
    WindowTest::Pump(100);
    Xdo("key --delay 50 " + keys);
}

// The shown modal dialog of the type, or of the window name when one is given; a plain dialog
// without a name is the settings editor.
template <typename T> T* ShownDialog(const char* name = nullptr)
{
    if constexpr (std::is_same_v<T, wxDialog>)
        if (!name)
            return ShownEditorDialog() && ShownEditorDialog()->IsModal() ? ShownEditorDialog() : nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<T*>(window);
            dialog && dialog->IsShown() && dialog->IsModal() && (!name || dialog->GetName() == name))
            return dialog;
    return nullptr;
}

// Runs the steps once a modal dialog of the type (and name) is on the screen, from the dialog's own
// loop. A dialog still open after them is closed, so that a failing test does not hang.
template <typename T> class OnceShown : public wxTimer
{
public:
    explicit OnceShown(std::function<void(T&)> steps, const char* name = nullptr)
        : m_steps(std::move(steps)), m_name(name)
    {
        Start(50);
    }
    bool Ran() const { return m_ran; }

    void Notify() override
    {
        T* dialog = ShownDialog<T>(m_name);
        if (!dialog || m_ran)
            return;
        Stop();
        m_ran = true;
        EXPECT_TRUE(WindowTest::WaitUntilOnScreen(dialog));
        WindowTest::Pump(200);
        m_steps(*dialog);
        if (dialog->IsModal())
        {
            ADD_FAILURE() << "the dialog is still open";
            dialog->EndModal(wxID_ABORT);
        }
    }

private:
    std::function<void(T&)> m_steps;
    const char* m_name;
    bool m_ran = false;
};

// Answers the toolkit's message box of the title with the key, from whichever loop runs while it
// is up: the box takes the X focus (no window manager gives it one on a bare screen) and gets
// the key, again while it stays, since a key sent before it has the focus is lost.
class AnswerBox : public wxTimer
{
public:
    AnswerBox(std::string title, std::string key) : m_title(std::move(title)), m_key(std::move(key))
    {
        Start(300);
    }
    int Presses() const { return m_presses; }

    void Notify() override
    {
        const unsigned long box = WindowTest::FindShownWindow(m_title);
        if (!box)
            return;
        ++m_presses;
        const std::string id = std::to_string(box);
        Xdo("windowfocus --sync " + id + " mousemove --window " + id + " 10 10 key " + m_key);
    }

private:
    std::string m_title;
    std::string m_key;
    int m_presses = 0;
};

// Closes the popup menu of the window by Escape once it is open, from the menu's own loop.
class EscapeMenu : public wxTimer
{
public:
    explicit EscapeMenu(wxWindow* window) : m_window(window)
    {
        m_window->Bind(wxEVT_MENU_OPEN, &EscapeMenu::OnOpen, this);
        m_window->Bind(wxEVT_MENU_CLOSE, &EscapeMenu::OnClose, this);
        Start(300);
    }
    ~EscapeMenu() override
    {
        m_window->Unbind(wxEVT_MENU_OPEN, &EscapeMenu::OnOpen, this);
        m_window->Unbind(wxEVT_MENU_CLOSE, &EscapeMenu::OnClose, this);
    }
    bool Closed() const { return m_opened && !m_open; }

    void Notify() override
    {
        if (m_open)
            Xdo("key Escape");
    }

private:
    void OnOpen(wxMenuEvent& event)
    {
        m_opened = m_open = true;
        event.Skip();
    }
    void OnClose(wxMenuEvent& event)
    {
        m_open = false;
        event.Skip();
    }

    wxWindow* m_window;
    bool m_opened = false;
    bool m_open = false;
};

// Waits for the dialog to close; true when it did.
bool Closes(wxDialog& dialog)
{
    return WindowTest::PumpUntil([&] { return !dialog.IsModal(); }, 5000);
}

class DeviceToolsDesktopTest : public DeviceWindowToolsTest
{
protected:
    void SetUp() override
    {
        // Every dialog is shown for real: the tools' dialogs are known to the toolkit as its
        // own dialog class.
        WindowTest::AnswerDialogs("wxDialog", wxID_NONE);
        WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
        WindowTest::AnswerDialogs("wxMessageDialog", wxID_NONE);
        WindowTest::AnswerDialogs("wxFileDialog", wxID_NONE);
        WindowTest::ClearGtkWarnings();
    }

    // A device window on a simulated USB 2.0 board.
    void OpenUsb2Window(int32_t product)
    {
        zpInstallUsb2Kind();
        zpSim::SimulatedBoard board = zpMakeUsb2SimBoard(product, "2B3C4D5E6F", {});
        boardId = bus.Plug(std::move(board.record), std::move(board.personality));
        frame = new TavrelFrame;
        ASSERT_TRUE(frame->Create());
        frame->Show();
        auto device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("2B3C4D5E6F"));
        ASSERT_TRUE(device->IsOpen());
        holder = zpCTavrelMT(std::move(device));
        window = zpCDeviceWindow::Open(frame, holder);
        ASSERT_NE(window, nullptr);
    }

    // A board with named settings, one of them set.
    void OpenWindowWithSettings()
    {
        zpTUsb3SimBoardOptions options;
        options.capabilities = 0x14; // named settings and the flash data regions
        OpenWindow(ZP_PRODUCT_QB4100K160T, options);
        firmware->Settings().SetNumber(zpFindDeviceSettingCode("ZP_TEST_PUBLIC_INT32"), 5);
        firmware->Settings().Save();
    }

    // The device window in the main frame's column, as the frame shows a window it opened, and
    // the frame on the screen.
    void ShowWindow()
    {
        wxWindow* stack = frame->FindWindow("device_stack");
        ASSERT_TRUE(stack);
        window->Reparent(stack);
        stack->GetSizer()->Add(window, 0, wxEXPAND | wxRESERVE_SPACE_EVEN_IF_HIDDEN);
        frame->devices[window->GetSerialNumber()] = window;
        frame->ShowNewDeviceWindows({window});
        ASSERT_TRUE(WindowTest::PumpUntil([&] { return window->IsShownOnScreen(); }));
        frame->Raise();
        ASSERT_TRUE(WindowTest::WaitUntilOnScreen(frame));
        WindowTest::Pump(500);
    }

    // Clicks the button of the device window and waits until the dialog it opened has closed.
    template <typename T> void OpenWith(wxWindow* button, OnceShown<T>& steps)
    {
        ClickOn(button);
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return steps.Ran() && !ShownDialog<T>(); }, 30000));
    }
    // The same for the settings editor, whose dialog is known by its class name only.
    void OpenEditor(OnceShown<wxDialog>& steps)
    {
        ClickOn(Controls(window).SettingsButton());
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return steps.Ran() && !ShownEditorDialog(); }, 30000));
    }

    // The main frame and the board go, for a test that opens another.
    void CloseBoard()
    {
        frame->Destroy();
        frame = nullptr;
        window = nullptr;
        holder = zpCTavrelMT();
        bus.Unplug(boardId);
        WindowTest::Pump(200);
    }

    void Shot(wxWindow* window, const std::string& name)
    {
        WindowTest::Pump(300);
        WindowTest::SaveScreenshot(
            window, (name + (std::getenv("TAVREL_WINDOW_MANAGER_SCREEN") ? "-wm" : "-bare")).c_str());
    }
};

// ---- The device ID dialog ----

// The field has the focus from the start: End leaves the selection, and what follows is typed
// at the end of the ID; a space does not press "Apply", Return does.
TEST_F(DeviceToolsDesktopTest, TheIdDialogTakesWhatIsTypedInItsField)
{
    zpTUsb3SimBoardOptions options;
    options.deviceId = "Bench board";
    OpenWindow(ZP_PRODUCT_QB4100K160T, options);
    ShowWindow();
    OnceShown<zpCSetIDStringDlg> steps(
        [&](zpCSetIDStringDlg& dialog)
        {
            EXPECT_EQ(wxWindow::FindFocus(), dialog.GetTextField()) << "the focus starts in the field";
            Shot(&dialog, "id-dialog-on-open");
            Keys(&dialog, "End space 2 Return");
            EXPECT_TRUE(Closes(dialog));
            EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        });
    OpenWith(Controls(window).IdentifierLink(), steps);
    EXPECT_EQ(Controls(window).IdentifierLink()->GetLinkText(), "Bench board 2");
    zpTDeviceInfo info{};
    ASSERT_EQ(holder.Lock()->GetDeviceInfo(&info), 0);
    EXPECT_EQ(zpFieldText(info.deviceID), "Bench board 2") << "the board stores what was typed";
}

// Clicked, the link is underlined under the pointer; left by its dialog's Cancel, which the
// pointer presses away from the link, it is plain again without the pointer passing over it.
TEST_F(DeviceToolsDesktopTest, TheIdLinkIsPlainAgainOnceItsDialogIsLeftElsewhere)
{
    OpenWindow();
    ShowWindow();
    LinkText* link = Controls(window).IdentifierLink();
    const wxColour plain = link->GetForegroundColour();
    OnceShown<zpCSetIDStringDlg> steps(
        [&](zpCSetIDStringDlg& dialog)
        {
            EXPECT_TRUE(link->GetFont().GetUnderlined()) << "the link under the pointer when clicked";
            wxWindow* cancel = dialog.FindWindow(wxID_CANCEL);
            ASSERT_TRUE(cancel);
            ASSERT_FALSE(link->GetScreenRect().Intersects(cancel->GetScreenRect()));
            ClickOn(cancel);
            EXPECT_TRUE(Closes(dialog));
        });
    OpenWith(link, steps);
    WindowTest::Pump(300);
    EXPECT_FALSE(link->GetFont().GetUnderlined());
    EXPECT_EQ(link->GetForegroundColour(), plain);
    Shot(frame, "id-link-after-dialog");
}

// ---- Where the keys go as a dialog comes ----

// Opened by the pointer, with nothing but the program giving it the focus, each dialog holds the X
// input focus once it is on the screen, on a bare screen as under a window manager: Escape typed
// then closes it.
TEST_F(DeviceToolsDesktopTest, ADialogHoldsTheInputFocusOnceItIsShown)
{
    OpenWindow();
    ShowWindow();
    const auto holdsTheFocus = [](wxDialog& dialog)
    {
        const unsigned long shown = WindowTest::FindShownWindow(dialog.GetTitle().utf8_string());
        ASSERT_NE(shown, 0u);
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return WindowTest::InputFocusWindow() == shown; }))
            << dialog.GetTitle() << " holds the X input focus";
        Xdo("key Escape");
        EXPECT_TRUE(Closes(dialog));
    };
    OnceShown<zpCSetIDStringDlg> idDialog(holdsTheFocus);
    OpenWith(Controls(window).IdentifierLink(), idDialog);
    OnceShown<wxDialog> editor(holdsTheFocus);
    OpenEditor(editor);
}

// ---- Escape ----

class EscapeInTheFlashDialog : public DeviceToolsDesktopTest
{
protected:
    // The dialog as the flash button opens it, answered by Escape before any other key.
    void EscapeRightAway()
    {
        ShowWindow();
        OnceShown<zpCFlashProgramDlg> steps(
            [&](zpCFlashProgramDlg& dialog)
            {
                EXPECT_NE(wxWindow::FindFocus(), nullptr) << "a control of the dialog has the focus";
                Keys(&dialog, "Escape");
                EXPECT_TRUE(Closes(dialog));
                EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
            });
        OpenWith(Controls(window).FlashButton(), steps);
    }
};

TEST_F(EscapeInTheFlashDialog, CancelsItOnAUsb3Board)
{
    OpenWindow();
    EscapeRightAway();
}

TEST_F(EscapeInTheFlashDialog, CancelsItOnAUsb2Board)
{
    OpenUsb2Window(10);
    EscapeRightAway();
}

// Start greys out when pressed, then Cancel once the erase is over: each hands the focus on,
// and Escape still closes the dialog (with its only button left, "Close").
TEST_F(EscapeInTheFlashDialog, ClosesItAfterAnOperation)
{
    OpenWindow();
    ShowWindow();
    OnceShown<zpCFlashProgramDlg> steps(
        [&](zpCFlashProgramDlg& dialog)
        {
            ClickOn(Resources::GetControl<wxWindow>(&dialog, "rbtn_erase_all"));
            wxWindow* start = dialog.FindWindow(wxID_OK);
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return start->IsEnabled(); }));
            ClickOn(start);
            ASSERT_TRUE(WindowTest::PumpUntil(
                [&] { return start->IsEnabled() && start->GetLabel() == "&Close"; }, 30000));
            WindowTest::Pump(200);
            EXPECT_EQ(wxWindow::FindFocus(), start) << "the focus went on to the one button left";
            Shot(&dialog, "flash-after-operation");
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
            EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        });
    OpenWith(Controls(window).FlashButton(), steps);
    EXPECT_EQ(window->GetStatusText(), "All sectors erased successfully.");
}

// Cancel pressed while the operation waits for the board takes the focus and greys out with it,
// with nothing left to hand it to; once the operation has ended, Escape still closes the dialog.
TEST_F(EscapeInTheFlashDialog, ClosesItAfterAnOperationCancelledFromTheKeyboardFocus)
{
    OpenWindow();
    ShowWindow();
    OnceShown<zpCFlashProgramDlg> steps(
        [&](zpCFlashProgramDlg& dialog)
        {
            ClickOn(Resources::GetControl<wxWindow>(&dialog, "rbtn_erase_all"));
            wxWindow* start = dialog.FindWindow(wxID_OK);
            wxWindow* cancel = dialog.FindWindow(wxID_CANCEL);
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return start->IsEnabled(); }));
            {
                const zpCTavrelMT::LockedDevice busy = holder.Lock();
                ClickOn(start);
                ASSERT_TRUE(
                    WindowTest::PumpUntil([&] { return cancel->IsEnabled() && !start->IsEnabled(); }));
                ClickOn(cancel);
                ASSERT_TRUE(WindowTest::PumpUntil([&] { return !cancel->IsEnabled(); }))
                    << "a cancel request, not a close";
            }
            ASSERT_TRUE(WindowTest::PumpUntil(
                [&] { return start->IsEnabled() && start->GetLabel() == "&Close"; }, 30000));
            WindowTest::Pump(200);
            EXPECT_EQ(wxWindow::FindFocus(), start) << "the one button left took the focus";
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
        });
    OpenWith(Controls(window).FlashButton(), steps);
}

// ---- The settings editor ----

constexpr unsigned kRegisterTable = 1; // of the reset-profile page

template <typename Page> Page* FindPage(wxNotebook& book)
{
    for (size_t i = 0; i < book.GetPageCount(); ++i)
        if (auto* page = dynamic_cast<Page*>(book.GetPage(i)))
        {
            book.SetSelection(i);
            WindowTest::Pump(200);
            return page;
        }
    ADD_FAILURE() << "no such page";
    return nullptr;
}

wxNotebook& BookOf(wxDialog& dialog)
{
    return *dynamic_cast<wxNotebook*>(dialog.FindWindow("preferences_book"));
}

// A status message of a page shows on one line where the page has room for it.
void ExpectOnOneLine(wxStaticText* status, const wxString& message)
{
    EXPECT_EQ(status->GetLabel(), message) << "not wrapped";
    const wxRect shown = status->GetRect();
    EXPECT_GE(status->GetParent()->GetClientSize().GetWidth(), shown.GetRight()) << "inside its page";
    EXPECT_GE(shown.GetWidth(), status->GetTextExtent(message).GetWidth()) << "not cut";
}

// Save greys out once the settings are saved, and Escape still closes the editor.
TEST_F(DeviceToolsDesktopTest, EscapeClosesTheEditorAfterTheNamedSettingsAreSaved)
{
    OpenWindowWithSettings();
    ShowWindow();
    OnceShown<wxDialog> steps(
        [&](wxDialog& dialog)
        {
            auto* page = FindPage<zpCDeviceSettingsWindow>(BookOf(dialog));
            ASSERT_TRUE(page);
            ASSERT_TRUE(
                page->GetModel()->SetValueByRow(wxVariant("42"), 0, zpCDeviceSettingsModel::ValueColumn));
            wxButton* save = page->GetSaveButton();
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return save->IsEnabled(); }));
            ClickOn(save);
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return !save->IsEnabled(); }));
            WindowTest::Pump(200);
            EXPECT_NE(wxWindow::FindFocus(), nullptr) << "Save handed the focus on";
            ExpectOnOneLine(Resources::GetControl<wxStaticText>(page, "settings_status"),
                            "Device settings successfully saved.");
            Shot(&dialog, "settings-saved");
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
        });
    OpenEditor(steps);
    EXPECT_EQ(firmware->Settings().Saved().at(zpFindDeviceSettingCode("ZP_TEST_PUBLIC_INT32")).number, 42u);
}

TEST_F(DeviceToolsDesktopTest, EscapeClosesTheEditorAfterTheResetProfileIsSaved)
{
    OpenWindow();
    ShowWindow();
    OnceShown<wxDialog> steps(
        [&](wxDialog& dialog)
        {
            auto* page = FindPage<zpCResetProfileWindow>(BookOf(dialog));
            ASSERT_TRUE(page);
            page->GetModel(kRegisterTable)->AddRow();
            wxWindow* save = page->FindWindow("wxID_SAVE");
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return save->IsEnabled(); }));
            ClickOn(save);
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return !save->IsEnabled(); }));
            WindowTest::Pump(200);
            EXPECT_NE(wxWindow::FindFocus(), nullptr) << "Save handed the focus on";
            ExpectOnOneLine(Resources::GetControl<wxStaticText>(page, "resetprofile_status"),
                            "Reset profile saved.");
            Shot(&dialog, "reset-profile-saved");
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
        });
    OpenEditor(steps);
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>{})
        << "the pages are laid out as they are shown";
}

// The editor opened by the pointer on a USB 2.0 board's settings button is the active window from
// the start, with the focus on its clock-chip page: real keys, sent to no window in particular,
// reach its fields. Tab goes on to the first spin field and Up raises it.
TEST_F(DeviceToolsDesktopTest, TheClockChipPagesTakeTheKeysFromTheStart)
{
    for (const int32_t product : {ZP_PRODUCT_QB1100V2, ZP_PRODUCT_QB1200})
    {
        SCOPED_TRACE(product);
        OpenUsb2Window(product);
        ShowWindow();
        OnceShown<wxDialog> steps(
            [&](wxDialog& dialog)
            {
                wxWindow* page = BookOf(dialog).GetPage(0);
                EXPECT_TRUE(WindowTest::PumpUntil(
                    [&]
                    {
                        wxWindow* focus = wxWindow::FindFocus();
                        return focus && page->IsDescendant(focus);
                    }))
                    << "the focus is on the clock-chip page";
                const unsigned long shown = WindowTest::FindShownWindow(dialog.GetTitle().utf8_string());
                EXPECT_TRUE(WindowTest::PumpUntil([&] { return WindowTest::ActiveWindow() == shown; }))
                    << "the editor is the active window";
                Shot(&dialog, "clock-chip-page-on-open-" + std::to_string(product));
                auto spinFocused = [] { return dynamic_cast<wxSpinCtrl*>(wxWindow::FindFocus()); };
                for (int tab = 0; tab < 3 && !spinFocused(); ++tab)
                {
                    wxWindow* before = wxWindow::FindFocus();
                    Xdo("key Tab");
                    EXPECT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() != before; }))
                        << "Tab moved the focus";
                }
                wxSpinCtrl* spin = spinFocused();
                ASSERT_TRUE(spin) << "Tab reached a spin field";
                const int value = spin->GetValue();
                Xdo("key Up");
                EXPECT_TRUE(WindowTest::PumpUntil([&] { return spin->GetValue() == value + 1; }))
                    << spin->GetName() << ": Up raised the value";
                Xdo("key Escape");
                EXPECT_TRUE(Closes(dialog));
            });
        OpenEditor(steps);
        CloseBoard();
    }
}

// The names of the Device Info page's rows that its name column cuts.
std::vector<wxString> CutNames(zpCDeviceInfoWindow* info)
{
    auto* grid = Resources::GetControl<wxPropertyGrid>(info, "pg_fw_desc");
    const int column = grid->GetSplitterPosition();
    std::vector<wxString> cut;
    for (auto it = grid->GetIterator(wxPG_ITERATE_VISIBLE); !it.AtEnd(); ++it)
    {
        wxPGProperty* row = *it;
        if (!row->IsCategory() &&
            column < grid->GetTextExtent(row->GetLabel()).GetWidth() + grid->GetMarginWidth())
            cut.push_back(row->GetLabel());
    }
    return cut;
}

// Waits until the page shows its description and its name column fits its names.
void ExpectEveryNameWhole(zpCDeviceInfoWindow* info)
{
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return info->IsShowingDescription(); }));
    auto* grid = Resources::GetControl<wxPropertyGrid>(info, "pg_fw_desc");
    int names = 0;
    for (auto it = grid->GetIterator(wxPG_ITERATE_VISIBLE); !it.AtEnd(); ++it)
        names += (*it)->IsCategory() ? 0 : 1;
    EXPECT_GT(names, 10);
    WindowTest::PumpUntil([&] { return CutNames(info).empty(); });
    EXPECT_EQ(CutNames(info), std::vector<wxString>{}) << "names the column cuts";
}

// Saved on the reset-profile page, then shown, the Device Info page's name column holds every
// name whole.
TEST_F(DeviceToolsDesktopTest, TheDeviceInfoNamesShowWholeAfterAResetProfileIsSaved)
{
    OpenWindow();
    ShowWindow();
    OnceShown<wxDialog> steps(
        [&](wxDialog& dialog)
        {
            auto* profile = FindPage<zpCResetProfileWindow>(BookOf(dialog));
            ASSERT_TRUE(profile);
            profile->GetModel(kRegisterTable)->AddRow();
            wxWindow* save = profile->FindWindow("wxID_SAVE");
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return save->IsEnabled(); }));
            ClickOn(save);
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return !save->IsEnabled(); }));
            auto* info = FindPage<zpCDeviceInfoWindow>(BookOf(dialog));
            ASSERT_TRUE(info);
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return info->IsShowingDescription(); }));
            WindowTest::Pump(300);
            ExpectEveryNameWhole(info);
            Shot(&dialog, "device-info-after-reset-profile-saved");
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
        });
    OpenEditor(steps);
}

// ---- A board pulled while a table cell is edited ----

// The board is pulled the way the program learns of it, through the main frame's removal of the
// device: the editor says the board is gone, the user answers with Return, and the editor closes;
// the program goes on without the device window. The box is modal, so the cell's edit ends as it
// comes up, on either screen, before the editor and its table go: a pulled board never tears a
// table down with its cell editor open.
class PulledWhileEditing : public DeviceToolsDesktopTest
{
protected:
    static constexpr const char* kDisconnected = "Tavrel: Device disconnected";

    void PullWhileEditing(const std::function<wxDataViewCtrl*(wxNotebook&)>& tableOf, unsigned column)
    {
        ShowWindow();
        wxWeakRef<zpCDeviceWindow> alive(window);
        AnswerBox answer(kDisconnected, "Return");
        bool endedUnderTheBox = false;
        OnceShown<wxDialog> steps(
            [&](wxDialog& dialog)
            {
                wxDataViewCtrl* view = tableOf(BookOf(dialog));
                ASSERT_TRUE(view);
                bool editing = false;
                view->Bind(wxEVT_DATAVIEW_ITEM_EDITING_STARTED,
                           [&](wxDataViewEvent& event)
                           {
                               editing = true;
                               event.Skip();
                           });
                auto* rows = dynamic_cast<wxDataViewIndexListModel*>(view->GetModel());
                ASSERT_TRUE(rows);
                view->Select(rows->GetItem(0));
                view->EditItem(rows->GetItem(0), view->GetColumn(column));
                ASSERT_TRUE(WindowTest::PumpUntil([&] { return editing; }));
                view->Bind(wxEVT_DATAVIEW_ITEM_EDITING_DONE,
                           [&](wxDataViewEvent& event)
                           {
                               if (WindowTest::FindShownWindow(kDisconnected))
                                   endedUnderTheBox = true;
                               event.Skip();
                           });
                Keys(&dialog, "7");
                WindowTest::Pump(200);
                Shot(&dialog, "pulled-while-editing");
                bus.Unplug(boardId);
                frame->deviceRemoved("1A2B3C4D5E");
                EXPECT_TRUE(Closes(dialog));
            });
        OpenEditor(steps);
        EXPECT_GE(answer.Presses(), 1) << "the message was shown";
        EXPECT_TRUE(endedUnderTheBox) << "the cell's edit ended while the box was up";
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return !alive; })) << "the device window went with the board";
        EXPECT_TRUE(frame->IsShown());
    }
};

TEST_F(PulledWhileEditing, ANamedSettingsValue)
{
    OpenWindowWithSettings();
    PullWhileEditing(
        [](wxNotebook& book)
        {
            auto* page = FindPage<zpCDeviceSettingsWindow>(book);
            return page ? page->GetTable()->GetDataView() : nullptr;
        },
        zpCDeviceSettingsModel::ValueColumn);
}

TEST_F(PulledWhileEditing, AResetProfileEntry)
{
    OpenWindow();
    PullWhileEditing(
        [](wxNotebook& book) -> wxDataViewCtrl*
        {
            auto* page = FindPage<zpCResetProfileWindow>(book);
            if (!page)
                return nullptr;
            page->GetModel(kRegisterTable)->AddRow();
            Resources::GetControl<wxNotebook>(page, "book_entries")->SetSelection(kRegisterTable);
            WindowTest::Pump(200);
            return page->GetEditor(kRegisterTable)->GetDataView();
        },
        1);
}

// ---- A tooltip under a dialog ----

// The pointer rests on the load button until its tooltip is up, then clicks it: while the file
// dialog is open the button has no tooltip, so none stays drawn over the dialog; it is back once
// the dialog is left with Escape.
TEST_F(DeviceToolsDesktopTest, NoToolTipStaysOverTheDialogAButtonOpens)
{
    OpenWindow();
    ShowWindow();
    wxWindow* load = Controls(window).LoadButton();
    PointAt(load);
    WindowTest::Pump(1500);
    Shot(frame, "tooltip-before-click");
    const std::string title = "Select a Tavrel profile...";
    bool seen = false;
    bool tooltipWhileOpen = true;
    std::optional<AnswerBox> closer;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   const unsigned long shown = WindowTest::FindShownWindow(title);
                   if (!shown || seen)
                       return;
                   seen = true;
                   watch.Stop();
                   WindowTest::Pump(1500);
                   tooltipWhileOpen = load->GetToolTip() != nullptr;
                   Shot(frame, "tooltip-over-file-dialog");
                   closer.emplace(title, "Escape");
               });
    watch.Start(100);
    Xdo("click 1");
    EXPECT_TRUE(WindowTest::PumpUntil([&] { return seen && !WindowTest::FindShownWindow(title); }, 30000));
    EXPECT_FALSE(tooltipWhileOpen) << "the button under the pointer had its tooltip while the dialog was up";
    EXPECT_EQ(load->GetToolTipText(), "Load a Tavrel profile.") << "back after the dialog";
}

// ---- Texts shown whole ----

// The room a text field draws its text in, inside its frame: the field's client area counts the
// frame in on this toolkit.
GdkRectangle TextArea(wxTextCtrl* field)
{
    GdkRectangle area{};
    gtk_entry_get_text_area(GTK_ENTRY(field->GetHandle()), &area);
    return area;
}

// P typed as its highest, 2053, gives the highest frequency, 49272 MHz, which the PLL's
// frequency field shows whole.
TEST_F(DeviceToolsDesktopTest, TheClockChipFrequenciesShowWhole)
{
    OpenUsb2Window(ZP_PRODUCT_QB1200);
    ShowWindow();
    OnceShown<wxDialog> steps(
        [&](wxDialog& dialog)
        {
            auto* page = FindPage<zpCPLL22393Window>(BookOf(dialog));
            ASSERT_TRUE(page);
            auto* p = Resources::GetControl<wxSpinCtrl>(page, "IDC_PLL22393_P0");
            ClickOn(p);
            Keys(p, "ctrl+a 2 0 5 3 Tab");
            auto* frequency = Resources::GetControl<wxTextCtrl>(page, "IDC_PLL22393_PLLFREQ0");
            EXPECT_TRUE(WindowTest::PumpUntil([&] { return frequency->GetValue() == "49272.000000"; }));
            for (const char* name :
                 {"IDC_PLL22393_PLLFREQ0", "IDC_PLL22393_PLLFREQ1", "IDC_PLL22393_OUTFREQ0"})
            {
                auto* field = Resources::GetControl<wxTextCtrl>(page, name);
                EXPECT_LE(field->GetTextExtent(field->GetValue()).GetWidth(), TextArea(field).width)
                    << name << ": " << field->GetValue() << " fits";
            }
            Shot(&dialog, "pll22393-frequency");
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
        });
    OpenEditor(steps);
    EXPECT_EQ(WindowTest::GtkWarnings(), std::vector<std::string>{})
        << "the pages are laid out as they are shown";
}

// ---- Tab rounds ----

std::string ScreenName(const std::string& name)
{
    return name + (std::getenv("TAVREL_WINDOW_MANAGER_SCREEN") ? "-wm" : "-bare");
}

// A whole round of the dialog with Tab from where its focus is, and back with Shift+Tab: every stop
// is a control that shows its focus; the stops of the way ahead.
std::vector<wxWindow*> ExpectWholeRounds(wxTopLevelWindow& dialog, const std::string& name)
{
    EXPECT_TRUE(GiveKeysTo(&dialog));
    const TabRoundResult ahead = TabRound(&dialog, true, ScreenName("tab-round-" + name));
    ExpectEveryStopShowsItsFocus(ahead);
    const TabRoundResult back = TabRound(&dialog, false);
    ExpectEveryStopShowsItsFocus(back);
    ExpectShiftTabGoesBack(ahead, back);
    return StopWindows(ahead);
}

bool Holds(const std::vector<wxWindow*>& stops, const wxWindow* window)
{
    return std::find(stops.begin(), stops.end(), window) != stops.end();
}

// The header band over the flash dialog's controls shows only texts: Tab passes it.
TEST_F(DeviceToolsDesktopTest, TabGoesRoundTheFlashDialogOverItsControlsOnly)
{
    OpenWindow();
    ShowWindow();
    OnceShown<zpCFlashProgramDlg> steps(
        [&](zpCFlashProgramDlg& dialog)
        {
            const std::vector<wxWindow*> stops = ExpectWholeRounds(dialog, "flash-dialog");
            EXPECT_FALSE(Holds(stops, dialog.FindWindow("panel_header"))) << "the header band";
            EXPECT_TRUE(Holds(stops, dialog.FindWindow(wxID_CANCEL)));
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
        });
    OpenWith(Controls(window).FlashButton(), steps);
}

// The remote server's dialog, opened by its key from the main window: Tab passes its header band.
TEST_F(DeviceToolsDesktopTest, TabGoesRoundTheRemoteServerDialogOverItsControlsOnly)
{
    OpenWindow();
    ShowWindow();
    OnceShown<wxDialog> steps(
        [&](wxDialog& dialog)
        {
            const std::vector<wxWindow*> stops = ExpectWholeRounds(dialog, "remote-server");
            EXPECT_FALSE(Holds(stops, dialog.FindWindow("panel_header"))) << "the header band";
            EXPECT_TRUE(Holds(stops, dialog.FindWindow("text_hostname")));
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
        },
        "dlg_troip_server");
    ASSERT_TRUE(GiveKeysTo(frame));
    Xdo("key ctrl+r");
    EXPECT_TRUE(WindowTest::PumpUntil(
        [&] { return steps.Ran() && !ShownDialog<wxDialog>("dlg_troip_server"); }, 60000));
}

// The wizard opens with the focus on "Next >", not on its first page, which holds only texts, and
// Tab goes round its buttons.
TEST_F(DeviceToolsDesktopTest, TheFirmwareWizardOpensOnNextAndTabGoesRoundItsButtons)
{
    WindowTest::AnswerDialogs("wxWizard", wxID_NONE);
    OpenWindow();
    ShowWindow();
    OnceShown<zpCFirmwareWiz> wizardSteps(
        [&](zpCFirmwareWiz& wizard)
        {
            wxWindow* focus = TabRoundDetail::OwnerIn(&wizard, TabRoundDetail::FocusWidget(&wizard));
            EXPECT_EQ(focus, wizard.FindWindow(wxID_FORWARD))
                << "the focus where the wizard opens is on "
                << (focus ? focus->GetClassInfo()->GetClassName() : L"nothing");
            const std::vector<wxWindow*> stops = ExpectWholeRounds(wizard, "firmware-wizard");
            EXPECT_TRUE(Holds(stops, wizard.FindWindow(wxID_FORWARD)));
            EXPECT_FALSE(Holds(stops, wizard.GetCurrentPage())) << "the page";
            Keys(&wizard, "Escape");
            EXPECT_TRUE(Closes(wizard));
        });
    OnceShown<wxDialog> steps(
        [&](wxDialog& dialog)
        {
            auto* info = FindPage<zpCDeviceInfoWindow>(BookOf(dialog));
            ASSERT_TRUE(info);
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return info->IsShowingDescription(); }));
            WindowTest::Pump(300);
            Shot(&dialog, "device-info-before-wizard");
            ClickOn(Resources::GetControl<wxButton>(info, "update"));
            EXPECT_TRUE(WindowTest::PumpUntil(
                [&] { return wizardSteps.Ran() && !ShownDialog<zpCFirmwareWiz>(); }, 60000));
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
        });
    OpenEditor(steps);
}

// The desktop's font made larger while the program runs, as its settings panel does; the font it
// had comes back at the end. Windows open in the program take the new font as they stand.
class LargerDesktopFont
{
public:
    LargerDesktopFont()
    {
        char* name = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
        m_original = name ? name : "";
        g_free(name);
        PangoFontDescription* font = pango_font_description_from_string(m_original.c_str());
        pango_font_description_set_size(font, pango_font_description_get_size(font) * 3 / 2);
        char* larger = pango_font_description_to_string(font);
        g_object_set(gtk_settings_get_default(), "gtk-font-name", larger, nullptr);
        g_free(larger);
        pango_font_description_free(font);
    }
    ~LargerDesktopFont()
    {
        g_object_set(gtk_settings_get_default(), "gtk-font-name", m_original.c_str(), nullptr);
        WindowTest::PumpUntil([&] { return !Holds(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)); });
    }
    LargerDesktopFont(const LargerDesktopFont&) = delete;
    LargerDesktopFont& operator=(const LargerDesktopFont&) = delete;

    // Whether `font` is the larger one.
    bool Holds(const wxFont& font) const
    {
        PangoFontDescription* original = pango_font_description_from_string(m_original.c_str());
        const bool larger =
            font.GetFractionalPointSize() * PANGO_SCALE > pango_font_description_get_size(original);
        pango_font_description_free(original);
        return larger;
    }

private:
    std::string m_original;
};

class TheDeviceInfoGrid : public DeviceToolsDesktopTest
{
protected:
    void OpenOn(bool usb2)
    {
        if (usb2)
            OpenUsb2Window(ZP_PRODUCT_QB1200);
        else
            OpenWindow();
        ShowWindow();
    }

    // The page shown with the board's description in its grid.
    static wxPropertyGrid* ShowPage(wxDialog& dialog)
    {
        auto* info = FindPage<zpCDeviceInfoWindow>(BookOf(dialog));
        if (!info)
            return nullptr;
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return info->IsShowingDescription(); }));
        return Resources::GetControl<wxPropertyGrid>(info, "pg_fw_desc");
    }

    // Tab pressed until the focus is in the grid.
    static bool TabIntoGrid(wxDialog& dialog, wxPropertyGrid* grid)
    {
        auto inGrid = [&]
        {
            wxWindow* owner = TabRoundDetail::OwnerIn(&dialog, TabRoundDetail::FocusWidget(&dialog));
            return owner == grid || (owner && grid->IsDescendant(owner));
        };
        for (int tab = 0; tab < 30 && !inGrid(); ++tab)
        {
            GtkWidget* before = TabRoundDetail::FocusWidget(&dialog);
            Xdo("key Tab");
            WindowTest::PumpUntil([&] { return TabRoundDetail::FocusWidget(&dialog) != before; }, 3000);
        }
        return inGrid();
    }
};

// The editor sized, wider and narrower, while another page is shown, then Device Info chosen:
// its name column holds every name whole. The desktop's font grows first, on the other page: the
// names grow wider than the column fitted to them, which the grid keeps on any size of its own.
TEST_F(TheDeviceInfoGrid, ShowsEveryNameWholeAfterTheEditorIsSizedOnAnotherPage)
{
    OpenWindow();
    ShowWindow();
    OnceShown<wxDialog> steps(
        [&](wxDialog& dialog)
        {
            auto* info = FindPage<zpCDeviceInfoWindow>(BookOf(dialog));
            ASSERT_TRUE(info);
            ExpectEveryNameWhole(info);
            auto* grid = Resources::GetControl<wxPropertyGrid>(info, "pg_fw_desc");
            ASSERT_TRUE(FindPage<zpCResetProfileWindow>(BookOf(dialog)));
            const LargerDesktopFont font;
            ASSERT_TRUE(WindowTest::PumpUntil([&] { return font.Holds(grid->GetFont()); }))
                << "the grid takes the desktop's font";
            const wxSize opened = dialog.GetSize();
            struct Case
            {
                const char* what;
                wxSize size;
            };
            // The editor opens at its smallest: narrower is narrower than the size before.
            const Case cases[] = {
                {"wider and taller", opened + wxSize(300, 150)},
                {"narrower", opened + wxSize(100, 150)},
                {"as opened", opened},
                {"much wider", opened + wxSize(600, 0)},
            };
            for (const Case& c : cases)
            {
                SCOPED_TRACE(c.what);
                ASSERT_TRUE(FindPage<zpCResetProfileWindow>(BookOf(dialog)));
                const wxSize before = info->GetSize();
                dialog.SetSize(c.size);
                EXPECT_TRUE(WindowTest::PumpUntil([&] { return dialog.GetSize() == c.size && info->GetSize() != before; }))
                    << "the page took the editor's new size";
                ASSERT_EQ(FindPage<zpCDeviceInfoWindow>(BookOf(dialog)), info);
                ExpectEveryNameWhole(info);
                Shot(&dialog, std::string("device-info-after-sized-") + c.what);
            }
            Keys(&dialog, "Escape");
            EXPECT_TRUE(Closes(dialog));
        });
    OpenEditor(steps);
}

// Tab goes into the grid and on out of it, and Shift+Tab back, on either board kind.
TEST_F(TheDeviceInfoGrid, LetsTabGoOnToTheNextControl)
{
    for (const bool usb2 : {false, true})
    {
        SCOPED_TRACE(usb2 ? "USB 2.0" : "USB 3.0");
        OpenOn(usb2);
        OnceShown<wxDialog> steps(
            [&](wxDialog& dialog)
            {
                wxPropertyGrid* grid = ShowPage(dialog);
                ASSERT_TRUE(grid);
                ASSERT_TRUE(GiveKeysTo(&dialog));
                const std::vector<wxWindow*> stops =
                    ExpectWholeRounds(dialog, usb2 ? "device-info-usb2" : "device-info-usb3");
                EXPECT_TRUE(Holds(stops, grid)) << "the grid is a stop";
                EXPECT_TRUE(Holds(stops, dialog.FindWindow(wxID_OK)));
                Keys(&dialog, "Escape");
                EXPECT_TRUE(Closes(dialog));
            });
        OpenEditor(steps);
        CloseBoard();
    }
}

// From the grid Tab goes out, Shift+Tab back in and out again the other way: Escape, then Alt+C
// (Cancel), still close the editor, on either board kind.
TEST_F(TheDeviceInfoGrid, LeavesEscapeAndAltCToTheEditor)
{
    const struct
    {
        bool usb2;
        const char* key;
    } cases[] = {{false, "Escape"}, {false, "alt+c"}, {true, "Escape"}, {true, "alt+c"}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(std::string(test.usb2 ? "USB 2.0, " : "USB 3.0, ") + test.key);
        OpenOn(test.usb2);
        OnceShown<wxDialog> steps(
            [&](wxDialog& dialog)
            {
                wxPropertyGrid* grid = ShowPage(dialog);
                ASSERT_TRUE(grid);
                ASSERT_TRUE(GiveKeysTo(&dialog));
                ASSERT_TRUE(TabIntoGrid(dialog, grid));
                Shot(&dialog, std::string("device-info-grid-focused-") + (test.usb2 ? "usb2" : "usb3"));
                Xdo(std::string("key --delay 200 Tab shift+Tab shift+Tab ") + test.key);
                EXPECT_TRUE(Closes(dialog));
                EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
            });
        OpenEditor(steps);
        CloseBoard();
    }
}

// ---- The main window ----

// A profile of two panels, which gives the device window its colour button and the panel buttons
// "1" and "2"; the panels open away from the main window.
void LoadTwoPanels(zpCDeviceWindow* window)
{
    const std::string path = WindowTest::TestHome() + "/two-panels.xtr";
    std::ofstream file(path);
    file << "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">\n";
    for (int panel = 1; panel <= 2; ++panel)
        file << "<object class=\"zpPanel\" name=\"panel" << panel << "\"><title>Panel " << panel
             << "</title><position>" << 900 + 100 * panel << ",700</position><size>150,80</size>"
             << "<object class=\"zpStaticText\" name=\"text\"><label>Text</label>"
             << "<position>10,10</position></object></object>\n";
    file << "</resource>\n";
    file.close();
    ASSERT_TRUE(window->GetProfileSession().LoadProfile(wxString::FromUTF8(path)));
}

// The buttons of the window a user can press: shown and enabled.
void CollectButtons(wxWindow* window, std::vector<wxWindow*>& buttons)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (child->IsTopLevel() || !child->IsShownOnScreen() || !child->IsEnabled())
            continue;
        if (dynamic_cast<wxAnyButton*>(child))
            buttons.push_back(child);
        CollectButtons(child, buttons);
    }
}

// Tab from the main window goes into the device window and through every button of it, the panel
// buttons "1" and "2" and the colour button among them, and round again, Shift+Tab back: the window
// itself and its sensor values take no stop of their own.
TEST_F(DeviceToolsDesktopTest, TabGoesRoundEveryButtonOfTheDeviceWindow)
{
    OpenWindow();
    ShowWindow();
    LoadTwoPanels(window);
    ASSERT_NE(Controls(window).SensorsPanel(), nullptr);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Controls(window).PanelMenuButton()->IsShownOnScreen(); }));
    std::vector<wxWindow*> buttons;
    CollectButtons(window, buttons);
    frame->Raise();
    ASSERT_TRUE(GiveKeysTo(frame));
    Xdo("key Tab");
    WindowTest::PumpUntil([&] { return Holds(buttons, wxWindow::FindFocus()); });
    Shot(frame, "main-window-after-the-first-tab");
    ASSERT_TRUE(Holds(buttons, wxWindow::FindFocus()))
        << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() : "no focus");
    const TabRoundResult ahead = TabRound(frame, true, ScreenName("tab-round-device-window"));
    ExpectEveryStopShowsItsFocus(ahead);
    const std::vector<wxWindow*> stops = StopWindows(ahead);
    EXPECT_TRUE(Holds(buttons, window->GetProfileSession().GetPanelToggle(1)));
    EXPECT_GE(buttons.size(), 8u) << "load, download, settings, flash, colour, 1, 2, sensors";
    for (wxWindow* button : buttons)
        EXPECT_TRUE(Holds(stops, button)) << button->GetToolTipText() << button->GetLabel();
    EXPECT_EQ(stops.size(), buttons.size()) << "a stop on each button and nowhere else";
    const TabRoundResult back = TabRound(frame, false);
    ExpectEveryStopShowsItsFocus(back);
    ExpectShiftTabGoesBack(ahead, back);
}

// A button clicked with the pointer takes the focus, as a toolkit button does, and Tab from it goes
// on to the button after it in the window's round: neither the device window nor the frame takes
// the focus in between. Each kind of button of the window is clicked: a command button, whose file
// dialog Escape closes, the colour button, whose menu Escape closes, a panel button, which shows its
// panel, and the sensor toggle, which hides the sensor values and shows them again, and so changes
// the window's layout.
TEST_F(DeviceToolsDesktopTest, TabFromAClickedButtonGoesToTheNextButton)
{
    OpenWindow();
    ShowWindow();
    LoadTwoPanels(window);
    const DeviceWindowControls controls(window);
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return controls.PanelMenuButton()->IsShownOnScreen(); }));
    std::vector<wxWindow*> buttons;
    CollectButtons(window, buttons);
    frame->Raise();
    ASSERT_TRUE(GiveKeysTo(frame));
    Xdo("key Tab");
    ASSERT_TRUE(WindowTest::PumpUntil([&] { return Holds(buttons, wxWindow::FindFocus()); }));
    const std::vector<wxWindow*> stops = StopWindows(TabRound(frame, true));
    ASSERT_EQ(stops.size(), buttons.size());

    // What the click opens is closed as a user closes it, by Escape, from the loop of the dialog
    // or menu; an answer tells when it is done.
    struct Answer
    {
        std::unique_ptr<wxTimer> keys;
        std::function<bool()> done;
    };
    const auto dialog = [](const char* title)
    {
        auto box = std::make_unique<AnswerBox>(title, "Escape");
        AnswerBox* presses = box.get();
        return Answer{std::move(box), [presses, title]
                      { return presses->Presses() > 0 && !WindowTest::FindShownWindow(title); }};
    };
    const auto menu = [this]
    {
        auto escape = std::make_unique<EscapeMenu>(window);
        EscapeMenu* presses = escape.get();
        return Answer{std::move(escape), [presses] { return presses->Closed(); }};
    };
    const auto nothing = [] { return Answer{nullptr, [] { return true; }}; };
    struct Case
    {
        const char* what;
        wxWindow* button;
        std::function<Answer()> answer;
        // It shows a window of its own, which under a window manager takes the keys.
        bool showsAWindow = false;
    };
    const Case cases[] = {
        {"load", controls.LoadButton(), [&] { return dialog("Select a Tavrel profile..."); }},
        {"colour", controls.PanelMenuButton(), menu},
        {"panel-1", window->GetProfileSession().GetPanelToggle(0), nothing, true},
        {"sensors", controls.SensorsButton(), nothing},
        {"sensors-again", controls.SensorsButton(), nothing},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto at = std::find(stops.begin(), stops.end(), c.button);
        ASSERT_NE(at, stops.end());
        wxWindow* next = std::next(at) == stops.end() ? stops.front() : *std::next(at);
        ASSERT_TRUE(GiveKeysTo(frame));
        const Answer answer = c.answer();
        ClickOn(c.button);
        ASSERT_TRUE(WindowTest::PumpUntil(answer.done, 20000)) << "what the click opened is closed";
        // The user comes back to the frame from the panel the click showed.
        if (c.showsAWindow)
        {
            ASSERT_TRUE(GiveKeysTo(frame));
        }
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == c.button; }))
            << "the clicked button has the focus, not "
            << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() : "nothing");
        Xdo("key Tab");
        EXPECT_TRUE(WindowTest::PumpUntil([&] { return wxWindow::FindFocus() == next; }))
            << "Tab goes on to the next button, not to "
            << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName() : "nothing");
        Shot(frame, std::string("tab-after-clicking-") + c.what);
    }
}

} // namespace
