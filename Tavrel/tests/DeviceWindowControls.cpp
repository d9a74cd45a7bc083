#include "DeviceWindowControls.h"

#include "WindowTest.h"

#include <wx/menu.h>

#include <gtk/gtk.h>

#include <chrono>

namespace
{
// The pick of one opened menu, made once the menu's own loop runs, as a user's click comes.
struct MenuPick
{
    wxMenu* menu = nullptr;
    int id = wxID_NONE;
    bool opened = false;
    guint source = 0;
    bool ran = false;
    bool found = false;
};

gboolean PickItem(gpointer data)
{
    auto& pick = *static_cast<MenuPick*>(data);
    pick.ran = true;
    wxMenu* owner = nullptr;
    wxMenuItem* item = pick.menu->FindItem(pick.id, &owner);
    if (item && owner)
    {
        pick.found = true;
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(owner->m_menu), item->GetMenuItem(), TRUE);
    }
    // An item of a submenu that was not opened leaves the top menu up.
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(pick.menu->m_menu));
    return G_SOURCE_REMOVE;
}
} // namespace

bool ChoosePanelMenuItem(wxWindow* window, int id)
{
    if (!Controls(window).PanelMenuButton())
        return false;
    MenuPick pick;
    pick.id = id;
    const auto onOpen = [&pick](wxMenuEvent& event)
    {
        event.Skip();
        // The submenus' openings come here too; the first is the menu's own.
        if (pick.opened || !event.GetMenu())
            return;
        pick.opened = true;
        pick.menu = event.GetMenu();
        pick.source = g_idle_add(PickItem, &pick);
    };
    window->Bind(wxEVT_MENU_OPEN, onOpen);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pick.opened && std::chrono::steady_clock::now() < until)
    {
        WindowTest::ClickButton(*window, zpCDeviceWindow::ColorButtonId);
        if (!pick.opened)
            WindowTest::Pump(50);
    }
    window->Unbind(wxEVT_MENU_OPEN, onOpen);
    // A menu closed before its pick came leaves nothing to run on this frame once it is gone.
    if (pick.source && !pick.ran)
        g_source_remove(pick.source);
    return pick.found;
}
