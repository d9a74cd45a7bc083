// The element readers and checks: number grammars with their exact messages, and the binding
// and digit-range checks with their resource errors.

#include "WindowTest.h"
#include "zpCXmlHandlers.h"
#include "zpXmlResourceHandler.h"

#include <gtest/gtest.h>

#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <clocale>
#include <functional>
#include <stdexcept>

namespace
{

using namespace zpPanelNumbers;

TEST(PanelNumbers, HexChar)
{
    // -1 stands for unreadable and can't be mistaken for a byte. The prefix must be a lower-case
    // "0x" at the very start, and what follows goes through a lenient conversion: blanks, a sign,
    // a second prefix and trailing letters pass. 0x1FF is cut to its low byte 0xFF. The last case
    // gives 0xFF and not its low byte 0xAB, because a number beyond 32 bits is held at the maximum
    // before the cut.
    const std::pair<const char*, int> cases[] = {
        {"0x20", 0x20},          {"0x1FF", 0xFF}, {"0x0x20", 0x20}, {"0x 20", 0x20},
        {"0x-1", 0xFF},          {"0x7fz", 0x7F}, {"0X20", -1},     {"20", -1},
        {" 0x20", -1},           {"0x", -1},      {"", -1},         {"0xg", -1},
        {"0x123456789AB", 0xFF},
    };
    for (const auto& [text, expected] : cases)
    {
        const std::optional<uint8_t> value = ParseHexChar(text);
        // The byte is widened to int so that it can be compared with -1 and is printed as a
        // number, not as a character.
        EXPECT_EQ(value ? int(*value) : -1, expected) << '"' << text << '"';
    }
}

TEST(PanelNumbers, UChar)
{
    // Decimal numbers are cut to a byte and not refused: 256 becomes 0 and -1 becomes 255. Leading
    // blanks and a sign are accepted and trailing letters ignored, but at least one digit must be
    // there.
    const std::pair<const char*, int> cases[] = {
        {"3", 3}, {"40", 40}, {"-1", 255}, {"256", 0}, {"3x", 3}, {" +7", 7}, {"x3", -1}, {"", -1}, {"-", -1},
    };
    for (const auto& [text, expected] : cases)
    {
        const std::optional<uint8_t> value = ParseUChar(text);
        EXPECT_EQ(value ? int(*value) : -1, expected) << '"' << text << '"';
    }
}

TEST(PanelNumbers, UINT32ChecksThe32BitRangeItself)
{
    // The expected value is 64 bits wide, so that -1 for unreadable stays apart from 0xFFFFFFFF,
    // which is a valid result.
    struct Case
    {
        const char* text;
        int64_t expected; // -1: unreadable
        bool hexadecimal;
    };
    // A minus sign wraps within 32 bits: -4294967295 gives 4294967296 - 4294967295 = 1, while
    // -4294967296 is refused because its digits alone exceed the range. Unlike the byte readers,
    // this one refuses trailing characters, even a blank, and a second prefix, but takes "0X" as
    // well as "0x".
    const Case cases[] = {
        {"0", 0, false},
        {"4294967295", 0xFFFFFFFF, false},
        {"4294967296", -1, false},
        {"18446744073709551615", -1, false}, // fits a 64-bit long, not 32 bits
        {"-1", 0xFFFFFFFF, false},
        {"-4294967295", 1, false},
        {"-4294967296", -1, false},
        {"0xFFFFFFFF", 0xFFFFFFFF, true},
        {"0x100000000", -1, true},
        {"0XAb", 0xAB, true},
        {"0x", -1, true},
        {"5 ", -1, false},
        {" 5", 5, false},
        {"12abc", -1, false},
        {"0x0x1", -1, true},
    };
    for (const Case& c : cases)
    {
        // The flag starts out wrong, so the check below passes only if the reader sets it. It must
        // do so for unreadable texts too, since the error message chooses between decimal and
        // hexadecimal by it.
        bool hexadecimal = !c.hexadecimal;
        const std::optional<uint32_t> value = ParseUINT32(c.text, hexadecimal);
        EXPECT_EQ(value ? int64_t(*value) : -1, c.expected) << '"' << c.text << '"';
        EXPECT_EQ(hexadecimal, c.hexadecimal) << c.text;
    }
}

TEST(PanelNumbers, FloatingPointIsReadInTheCLocaleWhateverTheProgramsLocale)
{
    // A locale with a decimal comma, when the machine has one; the grammar must not follow it.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied, because the next call of setlocale may overwrite the string it returned.
    const std::string saved = previous ? previous : "C";
    // The second locale is tried only when the first can't be set.
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
    const std::pair<const char*, double> cases[] = {
        {"1.5", 1.5},
        {"1e3", 1000},
        {" -2.25", -2.25},
        {"+0.5", 0.5},
    };
    for (const auto& [text, expected] : cases)
    {
        const std::optional<double> value = ParseFloatingPoint(text);
        ASSERT_TRUE(value) << text;
        // Exact comparison is fine here: the expected values are all represented exactly in
        // binary.
        EXPECT_EQ(*value, expected) << text;
    }
    // "1,5" is the text a reader that followed the locale would accept. A trailing blank is
    // refused although a leading one is read above, and 1e999 is beyond the range of a double.
    for (const char* text : {"1,5", "1.5 ", "", "abc", "1e999"})
        EXPECT_FALSE(ParseFloatingPoint(text)) << '"' << text << '"';
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    // Without such a locale the test still passes but shows less, so the log says so.
    if (!comma)
        GTEST_LOG_(INFO) << "no locale with a decimal comma installed; checked in the C locale only";
}

TEST(PanelNumbers, INT64ThrowsWithTheTextsOfTheStandardConversion)
{
    // The most lenient of the number readers: blanks before, text after and either case of the
    // hexadecimal prefix are accepted. Both ends of the 64-bit range must still fit.
    EXPECT_EQ(ParseINT64("  0x10 "), 16);
    EXPECT_EQ(ParseINT64("12abc"), 12);
    EXPECT_EQ(ParseINT64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(ParseINT64("0X7FFFFFFFFFFFFFFF"), INT64_MAX);
    // Texts without a digit to read are a different error from numbers that are too large, with a
    // different exception type.
    for (const char* text : {"", "   ", "abc"})
    {
        try
        {
            ParseINT64(text);
            // Reached only when nothing was thrown. An exception of another type isn't caught here
            // and fails the test as well.
            ADD_FAILURE() << '"' << text << '"';
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), "invalid stoll argument");
        }
    }
    // A long decimal number, 2 to the 64 in hexadecimal, and the number one below INT64_MIN.
    for (const char* text : {"99999999999999999999", "0x10000000000000000", "-9223372036854775809"})
    {
        try
        {
            ParseINT64(text);
            ADD_FAILURE() << text;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), "stoll argument out of range");
        }
    }
}

// A resource with one probe handler that runs a test's reader on the element it handles, and
// that keeps the resource errors reported.
class ProbeHandler : public zpXmlResourceHandler
{
public:
    // No parent window is needed, since the handler creates none.
    ProbeHandler() : zpXmlResourceHandler(nullptr) {}
    // The wrapper "zpProbe" creates its one child, the element under test.
    wxObject* DoCreateResource() override
    {
        // Creating the children of the wrapper brings the toolkit back to this method with the
        // inner element as the current node. The probe runs on that second call, so the readers it
        // uses see the properties of the element under test.
        if (IsOfClass(GetNode(), "zpProbe"))
            CreateChildren(nullptr);
        else
            probe(*this);
        return nullptr;
    }
    bool CanHandle(wxXmlNode* node) override
    {
        // Both classes must be accepted, or the toolkit finds no handler for the wrapper or for
        // the element inside it.
        return IsOfClass(node, "zpProbe") || IsOfClass(node, "zpElement");
    }
    // Must be set before the object is loaded, because the load calls it at once.
    std::function<void(zpXmlResourceHandler&)> probe;
};

class ProbeResource : public wxXmlResource
{
public:
    ProbeResource() : wxXmlResource(wxXRC_USE_LOCALE) {}
    std::vector<wxString> errors;

protected:
    // Takes the place of the toolkit's own report, so resource errors are collected here instead
    // of being logged. This lets the tests tell them from the messages that the readers log
    // themselves. The file name and the node are dropped.
    void DoReportError(const wxString&, const wxXmlNode*, const wxString& message) override
    {
        errors.push_back(message);
    }
};

class ReaderTest : public testing::Test
{
protected:
    // Runs the probe on the element <object class="zpElement" attributes>properties</object>.
    void Probe(const std::string& attributes, const std::string& properties,
               const std::function<void(zpXmlResourceHandler&)>& probe)
    {
        // Log and resource start afresh on every call, so a test may probe many elements and count
        // only the messages of the last one.
        WindowTest::ClearLog();
        resource = std::make_unique<ProbeResource>();
        // The resource owns the handler once it is added, so it isn't deleted here.
        auto* handler = new ProbeHandler;
        handler->probe = probe;
        resource->AddHandler(handler);
        // The fixed name "test" sits on the wrapper, so the object can be found whatever
        // attributes the element gets, even none.
        const std::string text = "<resource version=\"3.0.0.0\"><object class=\"zpProbe\" name=\"test\">"
                                 "<object class=\"zpElement\" " +
                                 attributes + ">" + properties + "</object></object></resource>";
        wxStringInputStream in(wxString::FromUTF8(text));
        auto* document = new wxXmlDocument(in);
        // A failed assertion leaves only this method and not the calling test. The caller then
        // sees its result unchanged, which is why the tests start from a value that no case
        // expects or from an empty optional.
        ASSERT_TRUE(document->IsOk());
        // From here on the resource owns the document.
        ASSERT_TRUE(resource->LoadDocument(document, "probe.xtr"));
        // The probe runs inside this call, so it may capture local variables of the test by
        // reference.
        resource->LoadObject(nullptr, "test", "zpProbe");
    }
    std::vector<wxString> Errors() const { return resource->errors; }
    std::unique_ptr<ProbeResource> resource;
};

TEST_F(ReaderTest, ReadersLogTheirExactTextsAndFallBack)
{
    struct Case
    {
        const char* property; // XML of the property
        std::function<int64_t(zpXmlResourceHandler&)> read;
        int64_t expected;
        const char* logged; // nullptr: nothing logged
    };
    // A missing property is an error for the byte readers, which log an empty specification and
    // give 0, but gives GetUINT32 its default silently. A number that can't be read is logged and
    // falls back: '1,5' with the default 2 gives 2, here 20. For the toolkit's boolean, "true"
    // reads as false even with the default true, and an empty element gives the default.
    const Case cases[] = {
        {"<endpoint>0x20</endpoint>", [](auto& h) { return GetHexChar(h, "endpoint"); }, 0x20, nullptr},
        {"<endpoint>0X20</endpoint>", [](auto& h) { return GetHexChar(h, "endpoint"); }, 0,
         "XRC resource: Incorrect specification '0X20' for property 'endpoint'."},
        {"", [](auto& h) { return GetHexChar(h, "endpoint"); }, 0,
         "XRC resource: Incorrect specification '' for property 'endpoint'."},
        {"<bit>x</bit>", [](auto& h) { return GetUChar(h, "bit"); }, 0,
         "XRC resource: Incorrect specification 'x' for property 'bit'."},
        {"<value></value>", [](auto& h) { return GetUINT32(h, "value", 7); }, 7, nullptr},
        {"", [](auto& h) { return GetUINT32(h, "mask", 0xFFFFFFFF); }, 0xFFFFFFFF, nullptr},
        {"<value>4294967296</value>", [](auto& h) { return GetUINT32(h, "value", 3); }, 3,
         "Value of property 'value' (4294967296) is not a valid 32 bit decimal number."},
        {"<value>0x1FFFFFFFF</value>", [](auto& h) { return GetUINT32(h, "value", 3); }, 3,
         "Value of property 'value' (0x1FFFFFFFF) is not a valid 32 bit hexadecimal number."},
        {"<value>-1</value>", [](auto& h) { return GetUINT32(h, "value", 0); }, 0xFFFFFFFF, nullptr},
        {"<max>1,5</max>", [](auto& h) { return int64_t(GetFloatingPointNumber(h, "max", 2) * 10); }, 20,
         "XRC resource: Incorrect specification '1,5' for floating point property 'max'."},
        {"<max>2.5</max>", [](auto& h) { return int64_t(GetFloatingPointNumber(h, "max", 0) * 10); }, 25,
         nullptr},
        {"<update>true</update>", [](auto& h) { return int64_t(GetToolkitBool(h, "update", true)); }, 0,
         nullptr},
        {"<update>1</update>", [](auto& h) { return int64_t(GetToolkitBool(h, "update", false)); }, 1,
         nullptr},
        {"<update></update>", [](auto& h) { return int64_t(GetToolkitBool(h, "update", true)); }, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        // A value no case expects, so a probe that never ran shows up as a failure.
        int64_t got = -12345;
        Probe("", c.property, [&](zpXmlResourceHandler& h) { got = c.read(h); });
        EXPECT_EQ(got, c.expected) << c.property;
        if (c.logged)
        {
            EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, c.logged), 1) << c.property;
        }
        else
            EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << c.property;
        EXPECT_TRUE(Errors().empty()) << c.property << ": readers never make resource errors";
    }
}

TEST_F(ReaderTest, BindingChecksReportOneResourceError)
{
    enum Check
    {
        Input,
        Output,
        Button
    };
    struct Case
    {
        Check check;
        const char* attributes; // of the object besides its class
        const char* properties;
        bool bound;
        const char* error; // the one resource error when not bound
    };
    // Endpoint and bit go only together, and each kind of element has its own rule on top. An
    // input needs the pair, a name or a function name. An output takes either the pair or a name,
    // and a function name only with the pair. For a button a name alone isn't enough: it needs the
    // pair or a function name.
    const Case cases[] = {
        {Input, "", "<endpoint>0x20</endpoint><bit>3</bit>", true, nullptr},
        {Input, "", "<endpoint>0x20</endpoint>", false,
         "\"bit\" must be also set if \"endpoint\" is specified."},
        {Input, "", "<bit>3</bit>", false, "\"endpoint\" must be set if \"bit\" is specified."},
        {Input, "", "", false,
         "At least one of \"endpoint\", \"name\" and \"functionname\" must be specified."},
        {Input, "name=\"x\"", "", true, nullptr},
        {Input, "", "<functionname>f</functionname>", true, nullptr},
        {Output, "name=\"led\"", "<endpoint>0x20</endpoint><bit>0</bit>", false,
         "\"name\" attribute cannot be specified when \"endpoint\" is used."},
        {Output, "name=\"led\"", "", true, nullptr},
        {Output, "", "<functionname>f</functionname>", false,
         "Element must have a \"name\" to be usable if it doesn't have \"endpoint\" and \"bit\" parameters."},
        {Output, "name=\"led\"", "<functionname>f</functionname>", false,
         "\"functionname\" can only be used when \"endpoint\" and \"bit\" are also specified."},
        {Output, "", "<endpoint>0x20</endpoint><bit>0</bit><functionname>f</functionname>", true, nullptr},
        {Button, "name=\"b\"", "", false,
         "Either \"endpoint\"/\"bit\" or \"functionname\" must be specified for this kind of element."},
        {Button, "", "<functionname>f</functionname>", true, nullptr},
        {Button, "", "<endpoint>0x40</endpoint><bit>1</bit>", true, nullptr},
    };
    for (const Case& c : cases)
    {
        // Empty before each probe, so a binding can't be carried over from the case before.
        std::optional<ElementBinding> binding;
        Probe(c.attributes, c.properties,
              [&](zpXmlResourceHandler& h)
              {
                  binding = c.check == Input    ? GetElementBinding(h)
                            : c.check == Output ? GetOutputElementBinding(h)
                                                : GetButtonElementBinding(h);
              });
        const std::string what = std::string(c.attributes) + c.properties;
        EXPECT_EQ(binding.has_value(), c.bound) << what;
        if (c.bound)
            EXPECT_TRUE(Errors().empty()) << what;
        else
        {
            // Exactly one error is expected, so a check has to stop at the first rule that is
            // broken. The assertion also guards the access to the first entry.
            ASSERT_EQ(Errors().size(), 1u) << what;
            EXPECT_EQ(Errors()[0], c.error) << what;
        }
    }
}

TEST_F(ReaderTest, BindingTakesTheValuesAndTheFunctionNameAsResourceText)
{
    std::optional<ElementBinding> binding;
    // The values show that the binding goes through the byte readers: 0x1FF is cut to 0xFF and -1
    // wraps to 255.
    Probe("name=\"test\"", "<endpoint>0x1FF</endpoint><bit>-1</bit><functionname>on_click</functionname>",
          [&](zpXmlResourceHandler& h) { binding = GetElementBinding(h); });
    ASSERT_TRUE(binding);
    EXPECT_TRUE(binding->hasEndpoint);
    EXPECT_EQ(binding->endpoint, 0xFFu);
    EXPECT_EQ(binding->bit, 255u);
    EXPECT_EQ(binding->name, "test");
    // The function name is read as resource text, in which the toolkit takes an underscore for the
    // mnemonic mark and turns it into '&'. The name comes from the attribute and isn't converted.
    EXPECT_EQ(binding->functionName, "on&click");

    // Without the "0x" prefix the endpoint can't be read. The checks ask only whether the property
    // is there, so the element is bound all the same, to endpoint 0, and the mistake appears in
    // the log.
    Probe("", "<endpoint>20</endpoint><bit>3</bit>",
          [&](zpXmlResourceHandler& h) { binding = GetElementBinding(h); });
    ASSERT_TRUE(binding) << "an unreadable endpoint still binds, to 0";
    EXPECT_EQ(binding->endpoint, 0u);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Incorrect specification '20' for property 'endpoint'"), 1);
}

TEST_F(ReaderTest, DigitRanges)
{
    struct Case
    {
        const char* properties;
        bool accepted;
        const char* error;
    };
    // Equal limits are accepted, although the message says "greater". Limits are judged after
    // scaling by the decimal places: 1.25 with two places is 125 and passes, while 10.5 with none
    // isn't an integer. A radix can't be combined with decimal places, and of the two limits only
    // "maxvalue" is required.
    const Case cases[] = {
        {"<maxvalue>10</maxvalue><minvalue>10</minvalue>", true, nullptr},
        {"<maxvalue>10</maxvalue><minvalue>11</minvalue>", false,
         "\"maxvalue\" must be greater than \"minvalue\"."},
        {"<maxvalue>10.5</maxvalue>", false, "\"maxvalue\" 10.5 is not an integer."},
        {"<maxvalue>10</maxvalue><minvalue>-0.5</minvalue>", false, "\"minvalue\" -0.5 is not an integer."},
        {"<decimalpointlocation>2</decimalpointlocation><maxvalue>1.25</maxvalue>", true, nullptr},
        {"<decimalpointlocation>2</decimalpointlocation><maxvalue>1</maxvalue><radix>16</radix>", false,
         "\"radix\" attribute cannot be specified when \"decimalpointlocation\" is greater than zero."},
        {"<decimalpointlocation>-1</decimalpointlocation><maxvalue>1</maxvalue>", false,
         "\"decimalpointlocation\" cannot be negative"},
        {"<decimalpointlocation>18</decimalpointlocation><maxvalue>1</maxvalue>", true, nullptr},
        // Ten to the 19 leaves the range the limits are scaled in.
        {"<decimalpointlocation>19</decimalpointlocation><maxvalue>1</maxvalue>", false,
         "\"decimalpointlocation\" cannot be greater than 18"},
        {"<minvalue>1</minvalue>", false, "\"maxvalue\" is not specified."},
    };
    for (const Case& c : cases)
    {
        std::optional<DigitRange> range;
        Probe("", c.properties, [&](zpXmlResourceHandler& h) { range = GetDigitRange(h); });
        EXPECT_EQ(range.has_value(), c.accepted) << c.properties;
        if (!c.accepted)
        {
            ASSERT_EQ(Errors().size(), 1u) << c.properties;
            EXPECT_EQ(Errors()[0], c.error) << c.properties;
        }
    }

    // Beyond 32 bits the location is as unreadable as the toolkit's 32-bit long would find it.
    std::optional<DigitRange> range;
    // 4294967298 is 2 to the 32 plus 2, so a reader that merely cut it to 32 bits would give 2
    // places.
    Probe("", "<decimalpointlocation>4294967298</decimalpointlocation><maxvalue>3</maxvalue>",
          [&](zpXmlResourceHandler& h) { range = GetDigitRange(h); });
    // Unlike the cases above, this one yields both a range and a resource error: the unreadable
    // location falls back to 0.
    ASSERT_TRUE(range);
    EXPECT_EQ(range->decimalPointLocation, 0);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].Contains("invalid long specification \"4294967298\"")) << Errors()[0];
}

} // namespace
