#pragma once
// The shared property readers and binding checks of the panel-file element handlers.
//
// Readers never stop an element: an unreadable number is logged at error level (straight to the
// log, so it does not make the load count as one with errors) and the caller goes on with 0 or
// the default. GetINT64 is the exception: it throws, which ends the load. Checks report one
// resource error at the element and return nothing: the element's component is not created.
//
// Number grammars are fixed and locale-free; 32-bit limits are checked explicitly (long is 64 bits
// here).

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class zpXmlResourceHandler;

struct ElementBinding
{
    wxString name;         // attribute "name"; empty when absent
    wxString functionName; // property "functionname" as resource text; empty when absent
    uint32_t endpoint = 0xFFFFFFFF;
    uint32_t bit = 0xFFFFFFFF;
    bool hasEndpoint = false; // both "endpoint" and "bit" given
};

struct DigitRange
{
    int32_t decimalPointLocation = 0;
    double maxValue = 0;
    double minValue = 0;
};

// The number grammars on their own, for the readers and for tests: nothing when unreadable.
namespace zpPanelNumbers
{
// "0x" then a hexadecimal conversion; the low 8 bits.
std::optional<uint8_t> ParseHexChar(const std::string& text);
// A decimal conversion; the low 8 bits.
std::optional<uint8_t> ParseUChar(const std::string& text);
// Base 16 after "0x"/"0X", else 10; the whole text, 32 bits, a minus sign negates modulo 2^32.
// `hexadecimal` tells which base was chosen.
std::optional<uint32_t> ParseUINT32(const std::string& text, bool& hexadecimal);
// A floating-point number in the "C" locale; the whole text.
std::optional<double> ParseFloatingPoint(const std::string& text);
// Trimmed; base 16 after "0x"/"0X"; trailing characters ignored. Throws std::invalid_argument
// "invalid stoll argument" or std::out_of_range "stoll argument out of range".
int64_t ParseINT64(const std::string& text);
} // namespace zpPanelNumbers

uint8_t GetHexChar(zpXmlResourceHandler& handler, const wxString& property);
uint8_t GetUChar(zpXmlResourceHandler& handler, const wxString& property);
uint32_t GetUINT32(zpXmlResourceHandler& handler, const wxString& property, uint32_t defaultValue);
// Reads an integer property into 32 bits. The toolkit reads a 64-bit long; a number beyond 32 bits
// is as unreadable as it would be with a 32-bit long: reported, and the default is given.
int32_t GetInt32(zpXmlResourceHandler& handler, const wxString& property, int32_t defaultValue);
double GetFloatingPointNumber(zpXmlResourceHandler& handler, const wxString& property, double defaultValue);
int64_t GetINT64(zpXmlResourceHandler& handler, const wxString& property);
// The toolkit's boolean rule: the text 1 is true, any other non-empty text false, else the default.
bool GetToolkitBool(zpXmlResourceHandler& handler, const wxString& property, bool defaultValue);

// For input components.
std::optional<ElementBinding> GetElementBinding(zpXmlResourceHandler& handler);

// For components that only show device values.
std::optional<ElementBinding> GetOutputElementBinding(zpXmlResourceHandler& handler);
// For buttons.
std::optional<ElementBinding> GetButtonElementBinding(zpXmlResourceHandler& handler);
// For the digit display and entry.
std::optional<DigitRange> GetDigitRange(zpXmlResourceHandler& handler);

// For the components listening to trigger-out events: calls `add` once per "trigger" child element,
// in the order written, with that entry's "endpoint" (GetHexChar) and "bit" (GetUChar) read and the
// readers looking at the entry, so `add` can read the entry's other properties.
void ForEachTriggerEntry(zpXmlResourceHandler& handler,
                         const std::function<void(uint8_t endpoint, uint8_t bit)>& add);
