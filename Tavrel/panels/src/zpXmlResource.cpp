#include "zpXmlResource.h"

#include "zpCXmlHandlerSets.h"
#include "zpProfileDocument.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <cctype>
#include <string>

namespace
{
// The version is four decimal numbers joined by points, packed as (a << 24) + (b << 16) +
// (c << 8) + d in 32 unsigned bits without range checks, so a first number of 128 or more stays a
// large version (too new) instead of turning into a negative 64-bit one (invalid). A text that does
// not start with four such numbers (fewer numbers, hexadecimal, signs, blanks) counts as 0; what
// follows the fourth number is ignored, as it always was.
uint32_t PackVersion(const wxString& text)
{
    const std::string bytes = text.utf8_string();
    uint32_t packed = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part)
    {
        if (part > 0 && (at >= bytes.size() || bytes[at++] != '.'))
            return 0;
        if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at])))
            return 0;
        uint32_t number = 0;
        for (; at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])); ++at)
            number = number * 10 + static_cast<uint32_t>(bytes[at] - '0');
        packed = (packed << 8) + number;
    }
    return packed;
}
} // namespace

wxString FormatProfileVersion(uint32_t version)
{
    return wxString::Format("%d.%d.%d.%d", (version >> 24) & 0xFF, (version >> 16) & 0xFF,
                            (version >> 8) & 0xFF, version & 0xFF);
}

zpEProfileVersionCheck CheckProfileVersion(uint32_t version)
{
    constexpr uint32_t major = 0xFF000000;
    if (version > ZP_PROFILE_VERSION && (version & major) > (ZP_PROFILE_VERSION & major))
        return zpEProfileVersionCheck::TooNew;
    if (version > ZP_PROFILE_VERSION)
        return zpEProfileVersionCheck::AcceptedWithWarning;
    if (version < ZP_PROFILE_VERSION && version != ZP_TOOLKIT_RESOURCE_VERSION)
        return zpEProfileVersionCheck::Invalid;
    return zpEProfileVersionCheck::Accepted;
}

zpXmlResource::zpXmlResource(zpCProfileHost* window)
    : wxXmlResource(wxXRC_USE_LOCALE, wxString()), WithProfileWindow(window)
{
}

zpXmlResource::~zpXmlResource() = default;

std::unique_ptr<zpXmlResource> zpXmlResource::Create(zpCProfileHost* window, const wxString& fileName)
{
    std::unique_ptr<zpXmlResource> resource(new zpXmlResource(window));
    // The file is parsed here rather than by the toolkit's Load, which would take a name with
    // wildcard characters for a pattern of several files, and whose reader takes time quadratic
    // in the length of a value and recursion as deep as the file's nesting.
    auto document = std::make_unique<wxXmlDocument>();
    // The parser reports its own errors (malformed XML, nesting too deep); a file that cannot be
    // read is named, with why, in the message that ends the load, the one the user is shown.
    wxString fileProblem;
    bool loaded = LoadProfileDocument(fileName, *document, fileProblem);
    if (!fileProblem.empty())
        wxLogError(_("Cannot open file '%s'."), fileName);
    if (loaded && (!document->GetRoot() || document->GetRoot()->GetName() != "resource"))
    {
        wxLogError(_("Invalid XRC resource '%s': doesn't have root node 'resource'."), fileName);
        loaded = false;
    }
    const uint32_t version =
        loaded ? PackVersion(document->GetRoot()->GetAttribute("version", "0.0.0.0")) : 0;
    if (!loaded || !resource->LoadDocument(document.release(), fileName))
    {
        wxString invalid = _("The profile you have chosen appears to be invalid. Please see the Tavrel "
                             "documentation for tips on writing profiles.");
        if (!fileProblem.empty())
            invalid += "\n" + fileProblem;
        wxLogError("%s", invalid);
        return nullptr;
    }

    const wxString supported = FormatProfileVersion(ZP_PROFILE_VERSION);
    switch (CheckProfileVersion(version))
    {
    case zpEProfileVersionCheck::TooNew:
        wxLogError(
            _("This profile requires a newer Tavrel version.\n\nThe profile you have chosen uses XTR version "
              "%s which is too new to be opened in this version of Tavrel, which only supports XTR "
              "version %s.\n\nPlease use a newer version of Tavrel to open this profile."),
            FormatProfileVersion(version), supported);
        return nullptr;
    case zpEProfileVersionCheck::AcceptedWithWarning:
        wxLogWarning(
            _("This profile may use features unavailable in this version of Tavrel.\n\nThe profile you "
              "have chosen uses a newer version (%s) of XTR than the latest XTR version supported by "
              "this version of Tavrel (%s).\n\nIt will still be opened, but some of its functionality "
              "may be unavailable in this program version."),
            FormatProfileVersion(version), supported);
        break;
    case zpEProfileVersionCheck::Invalid:
        wxLogError(
            _("Invalid profile version.\n\nThe profile you have chosen uses invalid XTR version (%s) and "
              "cannot be opened in Tavrel."),
            FormatProfileVersion(version));
        return nullptr;
    case zpEProfileVersionCheck::Accepted:
        break;
    }
    resource->m_fileVersion = version;
    resource->m_fileName = fileName;
    return resource;
}

uint32_t zpXmlResource::GetProfileVersion() const
{
    return m_fileVersion;
}

wxXmlNode* zpXmlResource::FindTopLevel(const wxString& name, const wxString& className, bool& lookingUp)
{
    // A missing object is the normal end of a lookup, so its report is dropped by the filter.
    lookingUp = true;
    wxXmlNode* node = FindResource(name, className, false);
    lookingUp = false;
    return node;
}

void zpXmlResource::LoadProfileScripts(const wxString& profileDirectory)
{
    AddScriptHandlers(*this, profileWindow, profileDirectory);
    wxXmlNode* profile = FindTopLevel(wxString(), "zpProfile", loadingProfile);
    if (!profile)
        return; // the script handlers stay, ahead of the component handlers
    CreateResFromNode(profile, nullptr, nullptr);
    ClearHandlers();
}

void zpXmlResource::RegisterComponentHandlers()
{
    AddComponentHandlers(*this, profileWindow);
}

wxObject* zpXmlResource::LoadProfilePanel(wxWindow* parent, const wxString& name)
{
    wxXmlNode* panel = FindTopLevel(name, "zpPanel", loadingPanel);
    if (!panel)
        return nullptr;
    return CreateResFromNode(panel, parent, nullptr);
}

void zpXmlResource::DoReportError(const wxString& xrcFile, const wxXmlNode* position, const wxString& message)
{
    if (loadingPanel || loadingProfile)
        return;
    hadErrors = true;
    // The toolkit does not say which file a node came from; this resource holds only one.
    wxXmlResource::DoReportError(xrcFile.empty() ? m_fileName : xrcFile, position, message);
}
