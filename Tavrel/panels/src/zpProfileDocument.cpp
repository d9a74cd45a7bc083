#include "zpProfileDocument.h"

#include "platform/readfile.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/strconv.h>
#include <wx/xml/xml.h>

#include <expat.h>

#include <climits>
#include <memory>
#include <new>
#include <string>

namespace
{

wxString FromParser(const XML_Char* text)
{
    return text ? wxString::FromUTF8(text) : wxString();
}

// The toolkit drops a text piece of these characters alone when no text is being collected.
bool IsWhiteOnly(const char* text, int length)
{
    for (int i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// The properties whose text the toolkit lays out on the screen: labels, tool tips, panel titles,
// combo box items and trigger messages. Scripts and names are not shown and may be longer.
bool IsShownTextElement(const wxString& name)
{
    return name == "label" || name == "tooltip" || name == "title" || name == "item" || name == "message";
}

class DocumentBuilder
{
public:
    explicit DocumentBuilder(XML_Parser parser)
        : m_parser(parser), m_root(new wxXmlNode(wxXML_DOCUMENT_NODE, wxString())), m_node(m_root.get())
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, OnStartElement, OnEndElement);
        XML_SetCharacterDataHandler(parser, OnText);
        XML_SetCdataSectionHandler(parser, OnStartCdata, OnEndCdata);
        XML_SetCommentHandler(parser, OnComment);
        XML_SetProcessingInstructionHandler(parser, OnProcessingInstruction);
        XML_SetDoctypeDeclHandler(parser, OnStartDoctype, nullptr);
        XML_SetXmlDeclHandler(parser, OnXmlDeclaration);
        // As in the toolkit's reader: with a default handler the parser hands references to the
        // document's own entities over instead of expanding them, and they are dropped.
        XML_SetDefaultHandler(parser, OnOther);
        XML_SetUnknownEncodingHandler(parser, OnUnknownEncoding, nullptr);
    }

    bool TooDeep() const { return m_tooDeep; }
    // The element whose shown text was too long, and the line where the text starts; no name when
    // every such text was within the limit.
    const wxString& LongTextElement() const { return m_longTextElement; }
    int LongTextLine() const { return m_longTextLine; }

    // Completes the tree and hands it to the document.
    void Finish(wxXmlDocument& document)
    {
        EndText();
        if (!m_version.empty())
            document.SetVersion(m_version);
        if (!m_encoding.empty())
            document.SetFileEncoding(m_encoding);
        document.SetDoctype(m_doctype);
        document.SetDocumentNode(m_root.release());
    }

private:
    static DocumentBuilder& Of(void* data) { return *static_cast<DocumentBuilder*>(data); }

    int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(m_parser)); }

    // Places a new node after the last child of the element being filled.
    void Append(wxXmlNode* node)
    {
        m_node->InsertChildAfter(node, m_lastChild);
        m_lastChild = node;
    }

    // The collected text goes into its node once, so a long text costs its length only.
    void EndText()
    {
        if (!m_textNode)
            return;
        const wxString text = wxString::FromUTF8(m_text);
        if (text.length() > ZP_PROFILE_MAX_SHOWN_TEXT && IsShownTextElement(m_node->GetName()))
        {
            m_longTextElement = m_node->GetName();
            m_longTextLine = m_textNode->GetLineNumber();
            m_stopped = true;
            XML_StopParser(m_parser, XML_FALSE);
        }
        m_textNode->SetContent(text);
        m_textNode = nullptr;
        m_text.clear();
    }

    static void XMLCALL OnStartElement(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        DocumentBuilder& self = Of(data);
        if (self.m_stopped)
            return;
        if (++self.m_depth > ZP_PROFILE_MAX_DEPTH)
        {
            self.m_tooDeep = true;
            self.m_stopped = true;
            XML_StopParser(self.m_parser, XML_FALSE);
            return;
        }
        self.EndText();
        // Attributes are chained here in their order: adding them one by one walks the chain.
        wxXmlAttribute* first = nullptr;
        wxXmlAttribute* last = nullptr;
        for (const XML_Char** attribute = attributes; *attribute; attribute += 2)
        {
            auto* next = new wxXmlAttribute(FromParser(attribute[0]), FromParser(attribute[1]));
            if (last)
                last->SetNext(next);
            else
                first = next;
            last = next;
        }
        auto* element = new wxXmlNode(nullptr, wxXML_ELEMENT_NODE, FromParser(name), wxString(), first,
                                      nullptr, self.Line());
        self.Append(element);
        self.m_node = element;
        self.m_lastChild = nullptr;
    }

    static void XMLCALL OnEndElement(void* data, const XML_Char*)
    {
        DocumentBuilder& self = Of(data);
        if (self.m_stopped)
            return;
        self.EndText();
        --self.m_depth;
        self.m_lastChild = self.m_node;
        self.m_node = self.m_node->GetParent();
    }

    static void XMLCALL OnText(void* data, const XML_Char* text, int length)
    {
        DocumentBuilder& self = Of(data);
        if (self.m_stopped)
            return;
        if (!self.m_textNode)
        {
            if (IsWhiteOnly(text, length))
                return;
            auto* node = new wxXmlNode(wxXML_TEXT_NODE, "text", wxString(), self.Line());
            self.Append(node);
            self.m_textNode = node;
        }
        self.m_text.append(text, static_cast<size_t>(length));
    }

    static void XMLCALL OnStartCdata(void* data)
    {
        DocumentBuilder& self = Of(data);
        if (self.m_stopped)
            return;
        self.EndText();
        auto* node = new wxXmlNode(wxXML_CDATA_SECTION_NODE, "cdata", wxString(), self.Line());
        self.Append(node);
        self.m_textNode = node;
    }

    static void XMLCALL OnEndCdata(void* data)
    {
        DocumentBuilder& self = Of(data);
        if (!self.m_stopped)
            self.EndText();
    }

    static void XMLCALL OnComment(void* data, const XML_Char* text)
    {
        DocumentBuilder& self = Of(data);
        if (self.m_stopped)
            return;
        self.EndText();
        self.Append(new wxXmlNode(wxXML_COMMENT_NODE, "comment", FromParser(text), self.Line()));
    }

    static void XMLCALL OnProcessingInstruction(void* data, const XML_Char* target, const XML_Char* text)
    {
        DocumentBuilder& self = Of(data);
        if (self.m_stopped)
            return;
        self.EndText();
        self.Append(new wxXmlNode(wxXML_PI_NODE, FromParser(target), FromParser(text), self.Line()));
    }

    static void XMLCALL OnStartDoctype(void* data, const XML_Char* name, const XML_Char* systemId,
                                       const XML_Char* publicId, int)
    {
        Of(data).m_doctype = wxXmlDoctype(FromParser(name), FromParser(systemId), FromParser(publicId));
    }

    static void XMLCALL OnXmlDeclaration(void* data, const XML_Char* version, const XML_Char* encoding, int)
    {
        DocumentBuilder& self = Of(data);
        self.m_version = FromParser(version);
        if (encoding)
            self.m_encoding = FromParser(encoding);
    }

    static void XMLCALL OnOther(void*, const XML_Char*, int) {}

    // A single-byte encoding that the parser does not know itself, through the toolkit's
    // conversion, as the toolkit's reader has it.
    static int XMLCALL OnUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info)
    {
        wxCSConv conversion(FromParser(name));
        if (!conversion.IsOk())
            return XML_STATUS_ERROR;
        info->map[0] = 0;
        for (int byte = 1; byte < 256; ++byte)
        {
            const char text[2] = {static_cast<char>(byte), '\0'};
            wchar_t wide[4] = {};
            const size_t converted = conversion.MB2WC(wide, text, 4);
            info->map[byte] = converted == wxCONV_FAILED || converted == 0 ? -1 : static_cast<int>(wide[0]);
        }
        info->data = nullptr;
        info->convert = nullptr;
        info->release = nullptr;
        return XML_STATUS_OK;
    }

    XML_Parser m_parser;
    std::unique_ptr<wxXmlNode> m_root;
    wxXmlNode* m_node;                // the element being filled, or the document node
    wxXmlNode* m_lastChild = nullptr; // its last child so far
    wxXmlNode* m_textNode = nullptr;  // the text or character data node being collected
    std::string m_text;
    int m_depth = 0;
    bool m_tooDeep = false;
    wxString m_longTextElement;
    int m_longTextLine = 0;
    bool m_stopped = false; // the file is refused: nothing more is built
    wxString m_version;
    wxString m_encoding = "UTF-8"; // in the absence of a declared one
    wxXmlDoctype m_doctype;
};

// Logs why a profile of this size is refused; false for one that is not.
bool RefusedAsTooLarge(unsigned long long size)
{
    static_assert(ZP_PROFILE_MAX_FILE_SIZE <= INT_MAX, "the parser takes the whole file as one piece");
    if (size <= ZP_PROFILE_MAX_FILE_SIZE)
        return false;
    wxLogError(_("The profile is larger than %d MB."),
               static_cast<int>(ZP_PROFILE_MAX_FILE_SIZE / (1024 * 1024)));
    return true;
}

struct ParserDeleter
{
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

} // namespace

bool ParseProfileDocument(const std::string& bytes, wxXmlDocument& document)
{
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser)
        throw std::bad_alloc();
    if (RefusedAsTooLarge(bytes.size()))
        return false;
    DocumentBuilder builder(parser.get());
    // One piece: the parser scans every token once.
    const bool parsed =
        XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    const int line = static_cast<int>(XML_GetCurrentLineNumber(parser.get()));
    if (builder.TooDeep())
    {
        wxLogError(_("The elements are nested deeper than %d levels at line %d."), ZP_PROFILE_MAX_DEPTH,
                   line);
        return false;
    }
    if (!builder.LongTextElement().empty())
    {
        wxLogError(_("The text of the element '%s' at line %d is longer than %d characters."),
                   builder.LongTextElement(), builder.LongTextLine(),
                   static_cast<int>(ZP_PROFILE_MAX_SHOWN_TEXT));
        return false;
    }
    if (!parsed)
    {
        wxLogError(_("XML parsing error: '%s' at line %d"),
                   wxString::FromUTF8(XML_ErrorString(XML_GetErrorCode(parser.get()))), line);
        return false;
    }
    builder.Finish(document);
    return true;
}

bool LoadProfileDocument(const wxString& fileName, wxXmlDocument& document, wxString& fileProblem)
{
    // The bytes the file system knows the file by; a name that cannot be encoded names no file.
    const wxCharBuffer encoded = fileName.fn_str();
    std::string bytes;
    try
    {
        bytes = zpPlatform::ReadRegularFile(encoded.data() ? encoded.data() : "", ZP_PROFILE_MAX_FILE_SIZE);
    }
    catch (const zpPlatform::FileReadError& e)
    {
        fileProblem = fileName + ": " + wxString::FromUTF8(e.Reason());
        return false;
    }
    return ParseProfileDocument(bytes, document);
}
