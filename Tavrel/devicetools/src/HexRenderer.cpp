/*
 * Shows 32-bit values as hexadecimal text in a data view and reads edited text back. Format feeds
 * both the cell and its editor, while Validate runs Parse and puts the model's form of the number
 * in place of the text.
 */
#include "HexRenderer.h"

#include "ResetProfileEntriesModel.h"

#include <cerrno>
#include <cstdlib>
#include <string>

HexRenderer::HexRenderer(wxDataViewCellMode mode)
    : wxDataViewTextRenderer("long", mode, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL)
{
}

wxString HexRenderer::Format(uint32_t value)
{
    return wxString::Format("0x%08lx", static_cast<unsigned long>(value));
}

bool HexRenderer::Parse(const wxString& text, uint32_t& value)
{
    const std::string s = text.utf8_string();
    const bool hex = s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* start = s.c_str() + (hex ? 2 : 0);
    char* end = nullptr;
    // strtoull sets errno only on an error, so a stale ERANGE has to be cleared first.
    errno = 0;
    // Base 10 is passed explicitly, so 010 means ten, not octal eight.
    const unsigned long long number = std::strtoull(start, &end, hex ? 16 : 10);
    // Refuses empty input, a bare 0x, trailing characters and numbers above 32 bits, leaving value
    // unchanged.
    if (end == start || *end != '\0' || errno == ERANGE || number > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

bool HexRenderer::Validate(wxVariant& value)
{
    if (value.GetType() == "long")
        return value.GetLong() >= 0 && value.GetLong() <= 0xFFFFFFFFL;
    uint32_t number = 0;
    if (!Parse(value.GetString(), number))
        return false;
    value = ResetProfileEntriesModel::FromU32(number);
    return true;
}

bool HexRenderer::SetValue(const wxVariant& value)
{
    return wxDataViewTextRenderer::SetValue(wxVariant(Format(ResetProfileEntriesModel::ToU32(value))));
}

wxWindow* HexRenderer::CreateEditorCtrl(wxWindow* parent, wxRect labelRect, const wxVariant& value)
{
    return wxDataViewTextRenderer::CreateEditorCtrl(
        parent, labelRect, wxVariant(Format(ResetProfileEntriesModel::ToU32(value))));
}
