// Removal announcements reaching the windows and dialogs bound to one device.

#include "WindowTest.h"
#include "zpCDeviceDialog.h"
#include "zpCDisconnectHandler.h"
#include "zpPrecondException.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>

namespace
{

// Counts how often the disconnect action runs. The constructor's number is what the handler
// reports as its own open modal dialogs: 0 for a plain window, 1 for a handler that is itself a
// modal dialog.
class RecordingHandler : public zpCDisconnectHandler
{
public:
    RecordingHandler(const std::string& serial, int ownModalCount)
        : zpCDisconnectHandler(serial), m_own(ownModalCount)
    {
    }
    int actions = 0;

private:
    void OnDeviceDisconnected() override { ++actions; }
    int GetOwnModalCount() const override { return m_own; }
    int m_own;
};

// Stands for a modal dialog opening and closing as the toolkit reports it to the hooks.
struct ModalDialog
{
    explicit ModalDialog(wxDialog* dialog) : dialog(dialog) { wxModalDialogHook::CallEnter(dialog); }
    ~ModalDialog() { Close(); }
    void Close()
    {
        if (dialog)
            wxModalDialogHook::CallExit(dialog);
        // Clearing the pointer makes a second Close do nothing, so the destructor reports no
        // second exit after an explicit Close.
        dialog = nullptr;
    }
    wxDialog* dialog;
};

class DisconnectHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // No dialog is shown: the harness answers each one, and only the hooks see it.
        m_dialog = new wxDialog(nullptr, wxID_ANY, "modal");
        m_message = new wxDialog(nullptr, wxID_ANY, "message");
    }
    void TearDown() override
    {
        m_dialog->Destroy();
        m_message->Destroy();
    }

    // As a fixture member the signal outlives the handlers, which are locals of the test bodies.
    zpDeviceRemovedSignal removed;
    wxDialog* m_dialog = nullptr;
    wxDialog* m_message = nullptr;
};

TEST_F(DisconnectHandlerTest, ActsOnceForItsOwnSerialNumber)
{
    RecordingHandler handler("SN1", 0);
    handler.Subscribe(removed);
    removed("SN2");
    // "SN10" begins with "SN1", so a prefix comparison would wrongly act here.
    removed("SN10");
    EXPECT_EQ(handler.actions, 0);
    removed("SN1");
    removed("SN1");
    EXPECT_EQ(handler.actions, 1);
    EXPECT_TRUE(handler.IsDisconnected());
}

TEST_F(DisconnectHandlerTest, WaitsUntilModalDialogsAboveHaveClosed)
{
    RecordingHandler window("SN1", 0);
    window.Subscribe(removed);
    {
        ModalDialog outer(m_dialog);
        ModalDialog inner(m_message);
        // Two dialogs are open and none is the window's own, so the action is put off. Closing the
        // inner one leaves one open; closing the outer one leaves none, and the action runs from
        // within that exit report.
        removed("SN1");
        EXPECT_EQ(window.actions, 0);
        inner.Close();
        EXPECT_EQ(window.actions, 0) << "one dialog is still open";
        outer.Close();
        EXPECT_EQ(window.actions, 1);
    }
    removed("SN1");
    EXPECT_EQ(window.actions, 1);
}

// A dialog open before the handler subscribed used to drive the count below zero when it closed,
// after which a dialog above the window went uncounted and a removal destroyed the window inside
// that dialog's loop.
TEST_F(DisconnectHandlerTest, OnlyDialogsShownSinceSubscribingAreCounted)
{
    wxDialog* later = new wxDialog(nullptr, wxID_ANY, "later");
    // With true, the earlier dialog closes while nothing is counted, and the count must stay at 0
    // so that the later dialog raises it to 1. With false, the earlier one closes while the later
    // one is open, and its exit must not be taken for the later one's.
    for (const bool earlierClosesFirst : {true, false})
    {
        RecordingHandler window("SN1", 0);
        auto earlier = std::make_unique<ModalDialog>(m_dialog);
        window.Subscribe(removed);
        if (earlierClosesFirst)
            earlier.reset();
        ModalDialog above(later);
        // Does nothing in the first order, where the pointer is already empty.
        earlier.reset();
        removed("SN1");
        EXPECT_EQ(window.actions, 0) << "the dialog opened after subscribing is still open, order "
                                     << earlierClosesFirst;
        above.Close();
        EXPECT_EQ(window.actions, 1) << earlierClosesFirst;
        window.Unsubscribe();
    }
    later->Destroy();
}

// With an own count of 1, two open dialogs put the action off, and it runs when the message closes
// and one is left. Waiting for zero would delay it until the dialog itself had closed.
TEST_F(DisconnectHandlerTest, ADialogCountsItselfAsItsOwnModal)
{
    RecordingHandler dialog("SN1", 1);
    dialog.Subscribe(removed);
    ModalDialog self(m_dialog);
    {
        ModalDialog message(m_message);
        removed("SN1");
        EXPECT_EQ(dialog.actions, 0);
    }
    EXPECT_EQ(dialog.actions, 1) << "the message box over the dialog closed";
}

// Neither Unsubscribe nor a new Subscribe resets the disconnected state, so the second
// announcement finds the handler already done and the count stays at 1.
TEST_F(DisconnectHandlerTest, DisconnectedStateOutlivesTheSubscription)
{
    RecordingHandler handler("SN1", 0);
    handler.Subscribe(removed);
    removed("SN1");
    handler.Unsubscribe();
    EXPECT_FALSE(handler.IsSubscribed());
    handler.Subscribe(removed);
    removed("SN1");
    EXPECT_EQ(handler.actions, 1);
}

TEST_F(DisconnectHandlerTest, UnsubscribingTwiceIsAPreconditionFailure)
{
    RecordingHandler handler("SN1", 0);
    handler.Subscribe(removed);
    handler.Unsubscribe();
    try
    {
        handler.Unsubscribe();
        FAIL() << "no exception";
    }
    catch (const zpPrecondException& failure)
    {
        const std::string message = failure.what();
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix. The source file name is looked for separately and the line number is left open,
        // so edits to that file do not break the test.
        EXPECT_EQ(message.rfind("Precondition failure: Shouldn't be called if not subscribed. in "
                                "zpCDisconnectHandler::Unsubscribe() at ",
                                0),
                  0u)
            << message;
        EXPECT_NE(message.find("zpCDisconnectHandler.cpp:"), std::string::npos) << message;
    }
}

// The handler goes out of scope without Unsubscribe, so its destruction alone must remove the
// slot.
TEST_F(DisconnectHandlerTest, DestroyedHandlerLeavesTheSignal)
{
    {
        RecordingHandler handler("SN1", 0);
        handler.Subscribe(removed);
        EXPECT_EQ(removed.num_slots(), 1u);
    }
    EXPECT_EQ(removed.num_slots(), 0u);
    removed("SN1"); // must not reach the destroyed handler
}

// The using declarations let the tests call the subscription methods directly.
class TestDeviceDialog : public zpCDeviceDialog
{
public:
    TestDeviceDialog(const wxString& okLabel) : zpCDeviceDialog("SN7", nullptr, "Tool", okLabel) {}
    wxString GetDisconnectedMessage() const override { return "It cannot be used any more."; }
    using zpCDeviceDialog::Subscribe;
    using zpCDeviceDialog::Unsubscribe;
};

// Takes the first simplebook among the dialog's direct children and searches only its current
// page, so a text on a hidden page does not count. Returns null when the book, the page or the
// text is missing.
wxStaticText* ShownPageText(wxDialog& dialog)
{
    wxSimplebook* book = nullptr;
    for (wxWindow* child : dialog.GetChildren())
        if (!book)
            book = dynamic_cast<wxSimplebook*>(child);
    wxWindow* page = book ? book->GetCurrentPage() : nullptr;
    return page ? dynamic_cast<wxStaticText*>(page->FindWindow("staticText")) : nullptr;
}

TEST_F(DisconnectHandlerTest, DeviceDialogShowsItsDisconnectedPage)
{
    auto* dialog = new TestDeviceDialog("Start");
    EXPECT_EQ(dialog->FindWindow(wxID_OK)->GetLabel(), "Start");
    dialog->Subscribe(removed);
    // Entered after subscribing, so the dialog is counted as open, yet the page must change at
    // once, without waiting for it to close.
    ModalDialog self(dialog);
    removed("SN7");

    EXPECT_FALSE(dialog->FindWindow(wxID_OK)->IsEnabled());
    EXPECT_TRUE(dialog->FindWindow(wxID_CANCEL)->IsEnabled());
    wxStaticText* text = ShownPageText(*dialog);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetLabel(),
              "Device with serial number \"SN7\"\nwas disconnected.\n\nIt cannot be used any more.");
    // The exit has to be reported while the dialog still exists; left to the destructor of `self`,
    // it would come after Destroy.
    self.Close();
    dialog->Unsubscribe();
    dialog->Destroy();
}

// An empty label leaves the choice to the toolkit, whose wording can vary with the language, so
// the test asks only that it is not empty and is not the other test's "Start".
TEST_F(DisconnectHandlerTest, DeviceDialogWithoutOkLabelKeepsTheToolkitsLabel)
{
    auto* plain = new TestDeviceDialog(wxString());
    auto* ok = dynamic_cast<wxButton*>(plain->FindWindow(wxID_OK));
    ASSERT_TRUE(ok);
    EXPECT_NE(ok->GetLabel(), wxString());
    EXPECT_NE(ok->GetLabel(), "Start");
    plain->Destroy();
}

} // namespace
