/*
 * Reads typed values from the properties of an XML element and checks the rules that tie
 * properties together. The string parsers report failure by an empty optional or, for 64-bit
 * integers, by an exception. The readers above them fetch the property text, and most log bad
 * input and fall back to a default or zero. The binding and range functions then validate whole
 * groups of properties and return nothing after reporting an error, so an element handler can stop
 * before it creates a control.
 */
#include "zpCXmlHandlers.h"

#include "zpDigitEntryModel.h"
#include "zpXmlResourceHandler.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <stdexcept>

namespace zpPanelNumbers
{
namespace
{
// A fixed ASCII set, so the result does not depend on the locale as that of isspace can.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Returns -1 for a character that is no digit in the base. The starting value 36 is refused by
// every base up to 36, so punctuation fails the final test just as 'g', worth 16, fails in base
// 16.
int DigitValue(char c, int base)
{
    int value = 36;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'z')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// The unsigned conversion of the standard library with a 32-bit unsigned long: white space, a
// sign, in base 16 an optional "0x" prefix, then digits. The magnitude must fit 32 bits; a minus
// sign negates it modulo 2^32.
struct Unsigned32
{
    uint32_t value = 0;
    size_t end = 0; // where the conversion stopped
    // Tells a real 0 from text without digits, for which value is 0 as well.
    bool digits = false;
    bool overflow = false;
};

Unsigned32 ConvertUnsigned32(const std::string& text, size_t start, int base)
{
    Unsigned32 result;
    size_t i = start;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The prefix is skipped only if a hexadecimal digit follows it. In "0xg" the 0 is itself the
    // number and the conversion stops at the x.
    if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        i + 2 < text.size() && DigitValue(text[i + 2], 16) >= 0)
        i += 2;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i)
    {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            break;
        result.digits = true;
        magnitude = magnitude * base + digit;
        // Checking after each digit keeps the magnitude within 32 bits, so the next multiplication
        // cannot overflow 64 bits. Digits are still consumed after saturation, which puts the end
        // position behind the whole number.
        if (magnitude > 0xFFFFFFFFull)
        {
            result.overflow = true;
            magnitude = 0xFFFFFFFFull; // keeps accumulating saturated
        }
    }
    // Without digits the skipped white space and sign are given back, so the end equals the start.
    result.end = result.digits ? i : start;
    const uint32_t low = static_cast<uint32_t>(magnitude);
    // "-1" gives 0 - 1 = 0xFFFFFFFF. On overflow the sign is ignored and the result is the largest
    // value.
    result.value = result.overflow ? 0xFFFFFFFFu : (negative ? 0u - low : low);
    return result;
}

// Looks at the first two characters only, so white space or a sign in front of "0x" makes the text
// count as decimal.
bool HexPrefix(const std::string& text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}
} // namespace

std::optional<uint8_t> ParseHexChar(const std::string& text)
{
    // Formatted input with the pattern "0x%X": the two characters must match literally.
    if (text.size() < 2 || text[0] != '0' || text[1] != 'x')
        return std::nullopt;
    const Unsigned32 number = ConvertUnsigned32(text, 2, 16);
    if (!number.digits)
        return std::nullopt;
    // Keeps the low byte, so "0x1A0" gives 0xA0. Text behind the digits is ignored, and a number
    // beyond 32 bits gives 0xFF through saturation.
    return static_cast<uint8_t>(number.value & 0xFF);
}

std::optional<uint8_t> ParseUChar(const std::string& text)
{
    // "%d": white space, a sign and decimal digits; what follows is ignored. The number wraps in
    // 32 bits, whose low 8 bits are the result.
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint32_t value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        digits = true;
        // Unsigned arithmetic wraps in a defined way, and since 2^32 is a multiple of 256 the low
        // byte stays exact however many digits there are.
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    if (!digits)
        return std::nullopt;
    // "300" gives 300 - 256 = 44, and "-1" gives 255.
    return static_cast<uint8_t>((negative ? 0u - value : value) & 0xFF);
}

// The hexadecimal flag is set on failure too, so the caller can name the expected notation in its
// message.
std::optional<uint32_t> ParseUINT32(const std::string& text, bool& hexadecimal)
{
    hexadecimal = HexPrefix(text);
    const Unsigned32 number = ConvertUnsigned32(text, 0, hexadecimal ? 16 : 10);
    // Unlike in the byte parsers, the whole text must be consumed: "12 " fails, while leading
    // white space is accepted. A minus sign wraps, so "-1" gives 4294967295.
    if (!number.digits || number.end != text.size() || number.overflow)
        return std::nullopt;
    return number.value;
}

std::optional<double> ParseFloatingPoint(const std::string& text)
{
    // Created once and kept for the life of the process. With it the decimal separator is a point,
    // whatever locale the program has set.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtod_l leaves errno alone on success, so an old ERANGE would otherwise look like a failure
    // of this call.
    errno = 0;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    // Refuses text without a number, text with something behind the number, such as "1.5x", and
    // values outside the range of double.
    if (end == text.c_str() || end != text.c_str() + text.size() || errno == ERANGE)
        return std::nullopt;
    return value;
}

// Signals failure by exceptions in the way of std::stoll: invalid_argument when there is no
// number, out_of_range when it does not fit. Characters behind the number are ignored, so "12abc"
// gives 12.
int64_t ParseINT64(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsSpace(text[first]))
        ++first;
    while (last > first && IsSpace(text[last - 1]))
        --last;
    const std::string trimmed = text.substr(first, last - first);
    // The prefix is looked for after trimming, so " 0x10 " gives 16. Base 10 is passed explicitly,
    // so a leading zero does not mean octal and "010" gives 10.
    const int base = HexPrefix(trimmed) ? 16 : 10;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(trimmed.c_str(), &end, base);
    if (end == trimmed.c_str())
        throw std::invalid_argument("invalid stoll argument");
    if (errno == ERANGE)
        throw std::out_of_range("stoll argument out of range");
    return value;
}
} // namespace zpPanelNumbers

namespace
{
std::string PropertyText(zpXmlResourceHandler& handler, const wxString& property)
{
    return handler.GetParamValue(property).utf8_string();
}

void LogIncorrectSpecification(zpXmlResourceHandler& handler, const wxString& property)
{
    wxLogError(_("XRC resource: Incorrect specification '%s' for property '%s'."),
               handler.GetParamValue(property), property);
}

// Shared by the two byte readers, which differ only in the parser. An absent property yields empty
// text, which both parsers refuse, so it is logged as incorrect and read as 0.
uint8_t ReadByte(zpXmlResourceHandler& handler, const wxString& property,
                 std::optional<uint8_t> (*parse)(const std::string&))
{
    if (const std::optional<uint8_t> value = parse(PropertyText(handler, property)))
        return *value;
    LogIncorrectSpecification(handler, property);
    return 0;
}
} // namespace

uint8_t GetHexChar(zpXmlResourceHandler& handler, const wxString& property)
{
    return ReadByte(handler, property, zpPanelNumbers::ParseHexChar);
}

uint8_t GetUChar(zpXmlResourceHandler& handler, const wxString& property)
{
    return ReadByte(handler, property, zpPanelNumbers::ParseUChar);
}

uint32_t GetUINT32(zpXmlResourceHandler& handler, const wxString& property, uint32_t defaultValue)
{
    const std::string text = PropertyText(handler, property);
    // Absent or empty text takes the default silently; only malformed text reaches the log message
    // below.
    if (text.empty())
        return defaultValue;
    bool hexadecimal = false;
    if (const std::optional<uint32_t> value = zpPanelNumbers::ParseUINT32(text, hexadecimal))
        return *value;
    wxLogError(_("Value of property '%s' (%s) is not a valid 32 bit %s number."), property,
               handler.GetParamValue(property), hexadecimal ? "hexadecimal" : "decimal");
    return defaultValue;
}

double GetFloatingPointNumber(zpXmlResourceHandler& handler, const wxString& property, double defaultValue)
{
    const std::string text = PropertyText(handler, property);
    if (text.empty())
        return defaultValue;
    if (const std::optional<double> value = zpPanelNumbers::ParseFloatingPoint(text))
        return *value;
    wxLogError(_("XRC resource: Incorrect specification '%s' for floating point property '%s'."),
               handler.GetParamValue(property), property);
    return defaultValue;
}

// There is no default and no logging here: an absent or empty property makes the parser throw, so
// presence has to be tested before the call.
int64_t GetINT64(zpXmlResourceHandler& handler, const wxString& property)
{
    return zpPanelNumbers::ParseINT64(PropertyText(handler, property));
}

// Only "1" counts as true. Other text, "true" included, gives false and not the default.
bool GetToolkitBool(zpXmlResourceHandler& handler, const wxString& property, bool defaultValue)
{
    const wxString text = handler.GetParamValue(property);
    return text.empty() ? defaultValue : text == "1";
}

// Accepts endpoint and bit only as a pair, and requires at least one way to reach the element:
// that pair, a name or a script function name. The stricter variants below start from this result.
std::optional<ElementBinding> GetElementBinding(zpXmlResourceHandler& handler)
{
    const bool hasEndpoint = handler.HasParam("endpoint");
    const bool hasBit = handler.HasParam("bit");
    if (hasEndpoint && !hasBit)
    {
        handler.ReportError(_("\"bit\" must be also set if \"endpoint\" is specified."));
        return std::nullopt;
    }
    if (hasBit && !hasEndpoint)
    {
        handler.ReportError(_("\"endpoint\" must be set if \"bit\" is specified."));
        return std::nullopt;
    }
    ElementBinding binding;
    // Read only when present, since the byte readers would log an error for each missing property.
    if (hasEndpoint)
    {
        binding.endpoint = GetHexChar(handler, "endpoint");
        binding.bit = GetUChar(handler, "bit");
        binding.hasEndpoint = true;
    }
    binding.name = handler.GetNameAttribute();
    binding.functionName = handler.GetText("functionname");
    if (!binding.hasEndpoint && binding.name.empty() && binding.functionName.empty())
    {
        handler.ReportError(
            _("At least one of \"endpoint\", \"name\" and \"functionname\" must be specified."));
        return std::nullopt;
    }
    return binding;
}

// Narrows the common rules: an address excludes a name, while an element without an address needs
// a name and may not have a function name. So endpoint, bit and "functionname" pass together and a
// name alone passes, but a name with "functionname" does not.
std::optional<ElementBinding> GetOutputElementBinding(zpXmlResourceHandler& handler)
{
    std::optional<ElementBinding> binding = GetElementBinding(handler);
    if (!binding)
        return std::nullopt;
    if (binding->hasEndpoint)
    {
        if (!binding->name.empty())
        {
            handler.ReportError(_("\"name\" attribute cannot be specified when \"endpoint\" is used."));
            return std::nullopt;
        }
        return binding;
    }
    if (binding->name.empty())
    {
        handler.ReportError(_("Element must have a \"name\" to be usable if it doesn't have \"endpoint\" and "
                              "\"bit\" parameters."));
        return std::nullopt;
    }
    if (!binding->functionName.empty())
    {
        handler.ReportError(
            _("\"functionname\" can only be used when \"endpoint\" and \"bit\" are also specified."));
        return std::nullopt;
    }
    return binding;
}

// A name alone satisfies GetElementBinding but is refused here; an address or a function name is
// required, and a name may accompany either.
std::optional<ElementBinding> GetButtonElementBinding(zpXmlResourceHandler& handler)
{
    std::optional<ElementBinding> binding = GetElementBinding(handler);
    if (!binding)
        return std::nullopt;
    if (!binding->hasEndpoint && binding->functionName.empty())
    {
        handler.ReportError(
            _("Either \"endpoint\"/\"bit\" or \"functionname\" must be specified for this kind of "
              "element."));
        return std::nullopt;
    }
    return binding;
}

int32_t GetInt32(zpXmlResourceHandler& handler, const wxString& property, int32_t defaultValue)
{
    const long value = handler.GetLong(property, defaultValue);
    // A long can be 64 bits wide, so a value such as 3000000000 is caught here before the cast
    // could change it.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    {
        handler.ReportParamError(
            property, wxString::Format("invalid long specification \"%s\"", handler.GetParamValue(property)));
        return defaultValue;
    }
    return static_cast<int32_t>(value);
}

// The decimal point location is read first because it decides whether fractional limits and
// "radix" are allowed. Each violation is reported and ends the reading, so at most one of these
// rule errors appears per element.
std::optional<DigitRange> GetDigitRange(zpXmlResourceHandler& handler)
{
    DigitRange range;
    range.decimalPointLocation = GetInt32(handler, "decimalpointlocation", 0);
    if (range.decimalPointLocation < 0)
    {
        handler.ReportError(_("\"decimalpointlocation\" cannot be negative"));
        return std::nullopt;
    }
    if (range.decimalPointLocation > zpDigitEntryModel::MaxDecimalPointLocation)
    {
        handler.ReportError(wxString::Format(_("\"decimalpointlocation\" cannot be greater than %d"),
                                             zpDigitEntryModel::MaxDecimalPointLocation));
        return std::nullopt;
    }
    if (!handler.HasParam("maxvalue"))
    {
        handler.ReportError(_("\"maxvalue\" is not specified."));
        return std::nullopt;
    }
    range.maxValue = GetFloatingPointNumber(handler, "maxvalue", 0);
    // A missing "minvalue" means 0, so a negative "maxvalue" needs an explicit "minvalue" to pass
    // the next check.
    range.minValue = GetFloatingPointNumber(handler, "minvalue", 0);
    if (range.minValue > range.maxValue)
    {
        handler.ReportError(_("\"maxvalue\" must be greater than \"minvalue\"."));
        return std::nullopt;
    }
    // Without decimal places the limits must be whole numbers: a "maxvalue" of 9.5 fails at
    // location 0 and passes at location 1.
    if (range.decimalPointLocation == 0)
    {
        if (range.maxValue != std::trunc(range.maxValue))
        {
            handler.ReportError(wxString::Format(_("\"maxvalue\" %g is not an integer."), range.maxValue));
            return std::nullopt;
        }
        if (range.minValue != std::trunc(range.minValue))
        {
            handler.ReportError(wxString::Format(_("\"minvalue\" %g is not an integer."), range.minValue));
            return std::nullopt;
        }
    }
    else if (handler.HasParam("radix"))
    {
        handler.ReportError(
            _("\"radix\" attribute cannot be specified when \"decimalpointlocation\" is greater than zero."));
        return std::nullopt;
    }
    return range;
}

// Calls the callback once per trigger child, in document order. A malformed endpoint or bit is
// logged and passed on as 0; the entry is not dropped.
void ForEachTriggerEntry(zpXmlResourceHandler& handler,
                         const std::function<void(uint8_t endpoint, uint8_t bit)>& add)
{
    for (wxXmlNode* child = handler.GetNode()->GetChildren(); child; child = child->GetNext())
    {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        wxLogDebug("%s", child->GetName());
        if (child->GetName() != "trigger")
            continue;
        // Makes the trigger node the one being read, so that endpoint and bit come from it and not
        // from the enclosing element.
        handler.ReadChildProperties(child,
                                    [&]
                                    {
                                        const uint8_t endpoint = GetHexChar(handler, "endpoint");
                                        const uint8_t bit = GetUChar(handler, "bit");
                                        add(endpoint, bit);
                                    });
    }
}
