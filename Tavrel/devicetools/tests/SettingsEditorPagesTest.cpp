// The pages inside the settings editor, shown as the device window shows it: a USB 2.0 board's
// editor starts with the page of its clock chip, and a removal announced while the reset-profile
// page saves closes the editor only once the save is over.

#include "AnnouncedRemovals.h"
#include "DeviceToolsWindowTest.h"
#include "EditorDialog.h"
#include "Usb2BoardTest.h"
#include "WindowTest.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCDeviceInfoWindow.h"
#include "zpCDeviceSettingsEditor.h"
#include "zpCPLL22150Window.h"
#include "zpCPLL22393Window.h"
#include "zpCResetProfileWindow.h"
#include "zpCTavrel.h"
#include "zpCTavrelMT.h"
#include "zpCUsbTavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb2SimBoard.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace
{

// The reset-profile page's table of register entries.
constexpr unsigned kRegisters = 1;

using ClockChipPagesTest = Usb2BoardTest;

// The editor of a USB 2.0 board starts with the page of the board's chip.
TEST_F(ClockChipPagesTest, TheEditorHasThePageOfTheBoardsClockChip)
{
    WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
    const AnnouncedRemovals removals;
    auto* main = new wxFrame(nullptr, wxID_ANY, "Tavrel");
    main->Show();
    struct Case
    {
        int32_t product;
        bool is22150;
    };
    for (const Case& c : {Case{ZP_PRODUCT_QB1100V2, true}, Case{ZP_PRODUCT_QB1200, false}})
    {
        SCOPED_TRACE(c.product);
        OpenBoard(c.product);
        zpCDeviceSettingsEditor editor(holder);
        bool shown = false;
        WhileShown act(
            [&](wxDialog&, wxNotebook& book)
            {
                shown = true;
                ASSERT_GE(book.GetPageCount(), 2u);
                EXPECT_EQ(book.GetPageText(0), "PLL Configuration");
                EXPECT_EQ(book.GetPageText(book.GetPageCount() - 1), "Device Info");
                EXPECT_EQ(dynamic_cast<zpCPLL22150Window*>(book.GetPage(0)) != nullptr, c.is22150);
                EXPECT_EQ(dynamic_cast<zpCPLL22393Window*>(book.GetPage(0)) != nullptr, !c.is22150);
                auto* info = dynamic_cast<zpCDeviceInfoWindow*>(book.GetPage(book.GetPageCount() - 1));
                ASSERT_TRUE(info);
                EXPECT_TRUE(WindowTest::PumpUntil([&] { return info->IsShowingDescription(); }));
            });
        editor.Show(main);
        EXPECT_TRUE(shown);
        holder = zpCTavrelMT();
        bus.Unplug(board);
    }
    main->Destroy();
    WindowTest::PumpUntil([] { return wxTopLevelWindows.GetCount() <= 1; });
}

// The page inside the settings editor, shown as the device window shows it.
class ResetProfileEditorTest : public DeviceToolsWindowTest
{
protected:
    zpCResetProfileWindow* ProfilePage(wxNotebook& book)
    {
        for (size_t i = 0; i < book.GetPageCount(); ++i)
            if (auto* page = dynamic_cast<zpCResetProfileWindow*>(book.GetPage(i)))
                return page;
        return nullptr;
    }
};

// The save lets events run while it waits; the removal announced then closes the editor only
// once the save is over, and the page outlives it.
TEST_F(ResetProfileEditorTest, ARemovalDuringTheSaveKeepsThePageUntilTheSaveEnds)
{
    OpenWindow();
    WindowTest::AnswerDialogs("zpCPreferencesDialog", wxID_NONE);
    WindowTest::AnswerDialogs("wxMessageDialog", wxID_OK);
    bool saved = true;
    bool aliveAfterSave = false;
    bool removedWhileSaving = false;
    {
        WhileShown act(
            [&](wxDialog& dialog, wxNotebook& book)
            {
                zpCResetProfileWindow* page = ProfilePage(book);
                ASSERT_TRUE(page);
                wxWeakRef<zpCResetProfileWindow> alive(page);
                page->GetModel(kRegisters)->AddRow();
                // The device stays busy until the removal has been announced, so the save is
                // still waiting when it comes.
                auto busy = std::make_shared<std::optional<zpCTavrelMT::LockedDevice>>(holder.Lock());
                page->CallAfter(
                    [&, busy]
                    {
                        bus.Unplug(boardId);
                        deviceRemoved("1A2B3C4D5E");
                        removedWhileSaving = !dialog.IsModal();
                        busy->reset();
                    });
                saved = page->DoSave();
                aliveAfterSave = alive.get() != nullptr;
                EXPECT_TRUE(dialog.IsEnabled());
            });
        zpCDeviceSettingsEditor editor(holder);
        editor.Show(frame);
    }
    EXPECT_TRUE(removedWhileSaving) << "the editor was dismissed while the save waited";
    EXPECT_TRUE(aliveAfterSave);
    EXPECT_FALSE(saved);
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Error, "Failed to save reset profile to the device: unexpected error"), 1);
    const std::vector<wxString> texts = WindowTest::RecordedDialogTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Settings of the device \"1A2B3C4D5E\" not available any longer as the device was "
                        "disconnected."),
              texts.end());
    EXPECT_TRUE(WindowTest::RecordedAsserts().empty());
}

} // namespace
