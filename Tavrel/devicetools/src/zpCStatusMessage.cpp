#include "zpCStatusMessage.h"

#include "zpPrecondException.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

zpCStatusMessage::zpCStatusMessage(wxStaticText* text)
{
    if (text)
        Bind(text);
}

void zpCStatusMessage::Associate(wxStaticText* text)
{
    if (!text)
        throw zpPrecondException("Associating with null wxStaticText?", "zpCStatusMessage::Associate",
                                 __FILE__, __LINE__);
    if (m_text)
        throw zpPrecondException("Associating twice?", "zpCStatusMessage::Associate", __FILE__, __LINE__);
    Bind(text);
}

void zpCStatusMessage::Bind(wxStaticText* text)
{
    m_text = text;
    // Two lines high from the start, so the first message does not move the controls below.
    const wxString label = text->GetLabel();
    text->SetLabel("\n");
    text->SetInitialSize(text->GetBestSize());
    text->SetLabel(label);
    // A message takes the page's text colour of the moment; when the appearance changes, a
    // message in that colour takes the new one. The handler holds only the text, which lives as
    // long as its page, and not this object, which may be copied.
    text->Bind(
        wxEVT_SYS_COLOUR_CHANGED,
        [text, normal = text->GetParent()->GetForegroundColour()](wxSysColourChangedEvent& event) mutable
        {
            const wxColour now = text->GetParent()->GetForegroundColour();
            if (text->GetForegroundColour() == normal)
                text->SetForegroundColour(now);
            normal = now;
            event.Skip();
        });
}

void zpCStatusMessage::Clear()
{
    if (!m_text)
        return;
    m_error = false;
    m_message.clear();
    m_text->SetLabelText(wxString());
}

void zpCStatusMessage::ShowError(const wxString& message)
{
    if (!m_text)
        return;
    m_error = true;
    m_text->SetForegroundColour(wxColour(255, 0, 0));
    Show(message);
}

void zpCStatusMessage::ShowMessage(const wxString& message)
{
    if (!m_text)
        return;
    m_error = false;
    m_text->SetForegroundColour(m_text->GetParent()->GetForegroundColour());
    Show(message);
}

void zpCStatusMessage::Show(const wxString& message)
{
    m_message = message;
    const int width = AvailableWidth() - 2 * m_text->GetCharWidth();
    // Literal text: an ampersand in a setting's name is shown, not taken as a mnemonic.
    m_text->SetLabelText(message);
    if (width > 0)
        m_text->Wrap(width);
}

int zpCStatusMessage::AvailableWidth() const
{
    // The text takes the size of each label it is given, so its own width is that of the last
    // message; the page has the width its layout gave the text for the line.
    if (wxSizer* sizer = m_text->GetContainingSizer())
    {
        if (wxSizerItem* item = sizer->GetItem(m_text))
        {
            if (item->GetRect().GetWidth() > 0)
                return item->GetRect().GetWidth();
        }
    }
    return m_text->GetSize().GetWidth();
}
