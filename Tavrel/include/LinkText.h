#pragma once

#include <wx/font.h>
#include <wx/stattext.h>

// After the toolkit's own static text: included first, it leaves that one undeclared.
#include <wx/generic/stattextg.h>

// A static text that behaves as a hyperlink: underlined in the link colour under the pointer, and
// a click inside it sends a wxEVT_HYPERLINK command event. An empty text reads "<empty>".
// It draws its own text in a window of its own: a GTK label has none, so a real pointer's
// release after the press, its entering and its leaving never reach it.
class LinkText : public wxGenericStaticText
{
public:
    LinkText(wxWindow* parent, const wxString& text);

    bool SetForegroundColour(const wxColour& colour) override;
    bool SetFont(const wxFont& font) override;
    void SetLabel(const wxString& text) override;

    const wxString& GetLinkText() const { return m_text; }

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnEnter(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void ShowHover(bool hover);

    wxString m_text;
    wxColour m_normalColour;
    wxFont m_normalFont;
};
