#pragma once
// What the two clock-chip pages share: how they show frequencies, colour their row labels and
// warning, and report a device operation that failed.

#include <wx/string.h>

#include <cstdint>
#include <functional>

class wxTextCtrl;
class wxWindow;
class zpCTavrel;
class zpCTavrelMT;

namespace ClockChipPage
{

// A frequency in MHz as the pages show it: six decimals.
wxString FormatFrequency(double mhz);

// Widens a read-only field that is narrower than the text it must show whole.
void FitToText(wxTextCtrl* field, const wxString& text);

// The row labels of the panel (static texts named "rowlabel...") and its warning text (named
// "warning" at the end) get their colour pairs for the light and dark appearance.
void ApplyColours(wxWindow* panel);

// Runs one operation on the device under its lock. When the device answers with an error, the
// failure (with one %s for the device's reason) goes to the log, shown to the user as a message
// box. Nothing happens without a device.
void Run(const zpCTavrelMT& device, const wxString& failure,
         const std::function<int32_t(zpCTavrel&)>& operation);

// The failures the pages report, each with one %s for the device's reason.
wxString ReadFailure();
wxString ApplyFailure();
wxString EepromReadFailure();
wxString EepromWriteFailure();

} // namespace ClockChipPage
