/*
 * Shows a text that acts as a link: a press captures the mouse, and a release inside the text
 * sends a wxHyperlinkEvent carrying the label. The text keeps its normal colour and font apart
 * from what is drawn, so hovering can change the look and leaving can restore it. SetLabel sets
 * text and colour together and runs again when the system colours change.
 */
#include "LinkText.h"

#include "ThemeColors.h"

#include <wx/hyperlink.h> // wxHyperlinkEvent
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/weakref.h>

LinkText::LinkText(wxWindow* parent, const wxString& text)
    : wxGenericStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText")
{
    m_normalColour = GetForegroundColour();
    m_normalFont = GetFont();
    SetLabel(text);
    SetCursor(wxCursor(wxCURSOR_HAND));

    Bind(wxEVT_LEFT_DOWN, &LinkText::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &LinkText::OnLeftUp, this);
    // The toolkit asserts when a window that captured the mouse leaves the loss of the capture
    // unhandled.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    Bind(wxEVT_ENTER_WINDOW, &LinkText::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &LinkText::OnLeave, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &LinkText::OnSysColourChanged, this);
}

bool LinkText::SetForegroundColour(const wxColour& colour)
{
    m_normalColour = colour;
    return wxGenericStaticText::SetForegroundColour(colour);
}

bool LinkText::SetFont(const wxFont& font)
{
    m_normalFont = font;
    return wxGenericStaticText::SetFont(font);
}

void LinkText::SetLabel(const wxString& text)
{
    // The raw text is kept for the event and for later colour changes; only the shown copy is
    // escaped, so "A&B" is drawn whole instead of losing its "&" to a mnemonic.
    m_text = text;
    wxColour colour;
    wxString shown;
    if (text.empty())
    {
        shown = _("<empty>");
        colour = PickThemeColor(LinkTextColor);
    }
    else
    {
        shown = wxControl::EscapeMnemonics(text);
        colour = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    }
    wxGenericStaticText::SetLabel(shown);
    SetForegroundColour(colour);
}

void LinkText::OnLeftDown(wxMouseEvent& event)
{
    if (!HasCapture())
        CaptureMouse();
    event.Skip();
}

void LinkText::OnLeftUp(wxMouseEvent& event)
{
    // Without the capture the press began elsewhere or the capture was lost, so this release is no
    // click.
    if (!HasCapture())
        return;
    ReleaseMouse();
    if (!GetClientRect().Contains(event.GetPosition()))
        return;
    wxHyperlinkEvent link(this, GetId(), m_text);
    // The handler may open a modal dialog, and while it is up the pointer's leaving this text
    // is never told to it: afterwards the text shows what the pointer is over then.
    wxWeakRef<LinkText> self(this);
    ProcessWindowEvent(link);
    if (self)
        ShowHover(IsShownOnScreen() && GetScreenRect().Contains(wxGetMousePosition()));
}

void LinkText::ShowHover(bool hover)
{
    if (hover)
    {
        // The base class setters are called here, as this class's own would record the hover look
        // as the normal one.
        wxGenericStaticText::SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT));
        wxGenericStaticText::SetFont(m_normalFont.Underlined());
    }
    else
    {
        wxGenericStaticText::SetForegroundColour(m_normalColour);
        wxGenericStaticText::SetFont(m_normalFont);
    }
    Refresh();
}

void LinkText::OnEnter(wxMouseEvent& event)
{
    ShowHover(true);
    event.Skip();
}

void LinkText::OnLeave(wxMouseEvent& event)
{
    ShowHover(false);
    event.Skip();
}

void LinkText::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    SetLabel(m_text);
    event.Skip();
}
