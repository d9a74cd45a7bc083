// The panel-file reader builds the tree the toolkit's own reader builds, in one pass.

#include "WindowTest.h"
#include "zpProfileDocument.h"

#include <gtest/gtest.h>

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <string>

namespace
{

// Every node with its type, name, content, attributes and line, one a line, indented by depth.
void Dump(const wxXmlNode* node, int depth, std::string& out)
{
    // Siblings are walked by the loop and only children by recursion, so the call depth follows
    // the nesting of the document and not its number of nodes. A null node, as under a leaf, adds
    // nothing.
    for (; node; node = node->GetNext())
    {
        // The brackets round the content make empty texts and leading or trailing white space
        // visible in the comparison.
        out += std::string(2 * depth, ' ') + std::to_string(node->GetType()) + " " +
               node->GetName().utf8_string() + " @" + std::to_string(node->GetLineNumber()) + " [" +
               node->GetContent().utf8_string() + "]";
        // Attributes are written in list order, unsorted, so a reader that keeps the values but
        // changes their order fails.
        for (const wxXmlAttribute* attribute = node->GetAttributes(); attribute;
             attribute = attribute->GetNext())
            out += " " + attribute->GetName().utf8_string() + "=" + attribute->GetValue().utf8_string();
        out += "\n";
        Dump(node->GetChildren(), depth + 1, out);
    }
}

// The document as text, or "refused" when it was not read.
std::string Read(bool loaded, const wxXmlDocument& document)
{
    // Both readers share this word, so a file refused by both compares equal and one refused by a
    // single reader does not. A document that failed to load is not looked into.
    if (!loaded)
        return "refused";
    // Version and encoding belong to the text, so a reader that builds the right tree but loses
    // either of them still fails.
    std::string out = "version " + document.GetVersion().utf8_string() + ", encoding " +
                      document.GetFileEncoding().utf8_string() + "\n";
    // The walk starts at the document node and not at the root element, because comments and
    // processing instructions outside the root hang there.
    Dump(document.GetDocumentNode(), 0, out);
    return out;
}

std::string ByTheToolkit(const std::string& bytes)
{
    // The stream reads the caller's bytes in place, so they must outlive it. The explicit size
    // also lets the empty case through as a stream of no bytes.
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxXmlDocument document;
    const bool loaded = document.Load(stream);
    return Read(loaded, document);
}

std::string ByTheProfileReader(const std::string& bytes)
{
    wxXmlDocument document;
    const bool loaded = ParseProfileDocument(bytes, document);
    return Read(loaded, document);
}

TEST(ProfileDocument, BuildsTheTreeTheToolkitsReaderBuilds)
{
    // One attribute value of 100000 characters, long enough that a reader which collects it piece
    // by piece must join the pieces.
    const std::string longValue(100000, 'v');
    std::string longText;
    // Each line holds its own number, so a piece that is lost, doubled or swapped changes the
    // text.
    for (int line = 0; line < 5000; ++line)
        longText += "x = x + " + std::to_string(line) + "\n";
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // No expected tree is written down: the toolkit's reader supplies it when the test runs. A
    // case therefore says only that both readers agree, on a tree or on a refusal. The bytes given
    // as escapes are in the encoding the declaration names, not in that of this source.
    const Case cases[] = {
        {"elements, attributes in order, lines",
         "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\" b=\"2\" a=\"1\">\n  <object "
         "class=\"zpPanel\"\n"
         "    name=\"panel1\"><title>T</title><size>10,20</size></object>\n</resource>\n"},
        {"texts: leading white pieces dropped, white-only texts dropped, entities joined",
         "<r>\n  <code>\n    function f()\n      return 1 &lt; 2 &amp;&amp; 'a'\n    end\n  </code>\n"
         "  <t>a&#x41;&#66;b</t><e>   </e><s> x </s>\n</r>"},
        {"character data sections, then text", "<r><c><![CDATA[  <raw> & ]]>after<![CDATA[]]></c>\n</r>"},
        {"comments and processing instructions, also outside the root",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- before --><?app do this?><r><!--in-->t<?p?>u</r>"
         "<!-- after -->"},
        {"references to the document's own entities are dropped",
         "<!DOCTYPE r [<!ENTITY e \"expanded\">]><r>a&e;b<x v=\"&amp;\"/></r>"},
        {"an encoding the parser does not know itself",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r n=\"\x8a\xe8\">\x9e\xe1</r>"},
        {"an encoding the parser knows", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>"},
        {"a value and a text over many of the toolkit's pieces",
         "<r><o name=\"" + longValue + "\">" + longText + "</o></r>"},
        {"UTF-8 texts", "<r a=\"\xc3\xa4\">\xe2\x82\xac</r>"},
        {"malformed", "<r><o></r>"},
        {"empty", ""},
        {"a reference to no entity", "<r>&none;</r>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ByTheProfileReader(c.bytes), ByTheToolkit(c.bytes)) << c.what;
}

TEST(ProfileDocument, NestingBeyondTheLimitIsRefusedAndLeavesTheDocumentAsItWas)
{
    const auto nested = [](int depth)
    {
        std::string bytes;
        for (int level = 0; level < depth; ++level)
            bytes += "<e>";
        for (int level = 0; level < depth; ++level)
            bytes += "</e>";
        return bytes;
    };
    wxXmlDocument document;
    // The limit itself is still accepted. The walk below needs the tree, so the test stops here if
    // the file was refused.
    ASSERT_TRUE(ParseProfileDocument(nested(ZP_PROFILE_MAX_DEPTH), document));
    const wxXmlNode* root = document.GetRoot();
    const int deepest = ZP_PROFILE_MAX_DEPTH;
    // The root already is level 1, so the loop takes one step fewer than the limit: 255 steps for
    // 256 levels end on the innermost element.
    for (int level = 1; level < deepest; ++level)
        root = root->GetChildren();
    EXPECT_EQ(root->GetChildren(), nullptr) << "the deepest element is there, with nothing below";

    // Cleared once for both depths, so the count of 2 at the end means one message for each
    // refused file.
    WindowTest::ClearLog();
    for (const int depth : {ZP_PROFILE_MAX_DEPTH + 1, 50000})
    {
        wxXmlDocument refused;
        // A marker root, owned by the document from here on. It shows that a refused file neither
        // empties the document nor leaves half a tree in it.
        refused.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "before"));
        EXPECT_FALSE(ParseProfileDocument(nested(depth), refused)) << depth;
        EXPECT_EQ(refused.GetRoot()->GetName(), "before") << depth;
    }
    // The number in the message is written out, so it has to change together with
    // ZP_PROFILE_MAX_DEPTH.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "The elements are nested deeper than 256 levels at line 1."),
              2);
}

TEST(ProfileDocument, ShownTextsBeyondTheLimitAreRefusedWhereScriptsAreNot)
{
    const std::string atLimit(ZP_PROFILE_MAX_SHOWN_TEXT, 'x');
    const std::string beyond = atLimit + "x";
    // Characters, not bytes: "é" takes two bytes.
    std::string accents;
    // With the limit of 4096 this makes 8192 bytes, so a check that counted bytes would refuse the
    // label.
    for (size_t i = 0; i < ZP_PROFILE_MAX_SHOWN_TEXT; ++i)
        accents += "\xC3\xA9";
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* refusal; // nothing for a file that is read
    };
    // The refused tool tip has 4096 letters and one reference that stands for one character, 4097
    // in all, so the length must be summed over the pieces. The refused label follows a line break
    // to show that the message names the line of the element. The script holds 8194 characters and
    // is still read.
    const Case cases[] = {
        {"a label at the limit", "<o><label>" + atLimit + "</label></o>", nullptr},
        {"a label of accented letters at the limit", "<o><label>" + accents + "</label></o>", nullptr},
        {"a script longer than the limit", "<o><script>" + beyond + beyond + "</script></o>", nullptr},
        {"a label past the limit", "<o>\n<label>" + beyond + "</label></o>",
         "The text of the element 'label' at line 2 is longer than 4096 characters."},
        // The parser hands the text over in pieces around the reference.
        {"a tool tip in pieces", "<o><tooltip>" + atLimit + "&amp;</tooltip></o>",
         "The text of the element 'tooltip' at line 1 is longer than 4096 characters."},
        {"a title in character data", "<o><title><![CDATA[" + beyond + "]]></title></o>",
         "The text of the element 'title' at line 1 is longer than 4096 characters."},
        {"a combo box item", "<o><options><item value=\"1\">" + beyond + "</item></options></o>",
         "The text of the element 'item' at line 1 is longer than 4096 characters."},
        {"a trigger message", "<o><message>" + beyond + "</message></o>",
         "The text of the element 'message' at line 1 is longer than 4096 characters."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the single message counted below belongs to this one.
        WindowTest::ClearLog();
        wxXmlDocument document;
        document.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "before"));
        // The file must be read exactly when the case names no refusal.
        EXPECT_EQ(ParseProfileDocument(c.bytes, document), c.refusal == nullptr);
        if (c.refusal)
        {
            EXPECT_EQ(document.GetRoot()->GetName(), "before");
            EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, c.refusal), 1);
        }
        else
        {
            // A file that is read replaces the marker root by its own.
            EXPECT_EQ(document.GetRoot()->GetName(), "o");
        }
    }
}

} // namespace
