#pragma once

#include <wx/string.h>

#include <utility>

// The outcome of a flash operation or of one of its steps: whether it succeeded, and its message
// (why not, or for a whole operation, what was done). A failure without a message leaves the
// reason to the caller, which knows what was being read or written.
struct FlashResult
{
    bool done = false;
    wxString message;

    static FlashResult Success(wxString text = wxString()) { return {true, std::move(text)}; }
    static FlashResult Failure(wxString text = wxString()) { return {false, std::move(text)}; }
};
