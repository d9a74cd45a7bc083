#pragma once
// One loaded panel file (a profile): the toolkit's XML resource object with the file-version check,
// the two handler sets and the filter of the error reports raised while its objects are created.
//
// The device window's profile session drives a load: Create, LoadProfileScripts,
// RegisterComponentHandlers, then LoadProfilePanel for "panel1", "panel2", ... until one is
// missing, and last HadErrors().

#include <wx/string.h>
#include <wx/xrc/xmlres.h>

#include <cstdint>
#include <memory>

class zpCProfileHost;
class wxXmlNode;

// The window a resource or a handler works for (a device window's profile session); not owned.
class WithProfileWindow
{
protected:
    explicit WithProfileWindow(zpCProfileHost* window) : profileWindow(window) {}
    zpCProfileHost* profileWindow;
};

// The packed version the files of this program carry (3.0.0.0), and the toolkit's own resource
// version, accepted as well.
constexpr uint32_t ZP_PROFILE_VERSION = 0x03000000;
constexpr uint32_t ZP_TOOLKIT_RESOURCE_VERSION = 0x02030001;
// At most this many panels, "panel1" to "panel32".
constexpr int ZP_MAX_PANELS = 32;

// "a.b.c.d" of the four bytes of a packed version, most significant first.
wxString FormatProfileVersion(uint32_t version);

enum class zpEProfileVersionCheck
{
    Accepted,
    AcceptedWithWarning, // a newer 3.x file
    TooNew,
    Invalid
};
// What a file of this packed version gets; compared as unsigned 32-bit numbers.
zpEProfileVersionCheck CheckProfileVersion(uint32_t version);

class zpXmlResource : public wxXmlResource, private WithProfileWindow
{
public:
    // Loads and checks the panel file; none (after logging why) when it is refused.
    static std::unique_ptr<zpXmlResource> Create(zpCProfileHost* window, const wxString& fileName);
    ~zpXmlResource() override;

    // Adds the script handlers and creates the top-level profile object, if there is one.
    void LoadProfileScripts(const wxString& profileDirectory);
    // Adds the component handlers, in their fixed order.
    void RegisterComponentHandlers();
    // Creates the top-level panel of that name under the parent; null when there is none.
    wxObject* LoadProfilePanel(wxWindow* parent, const wxString& name);

    // Whether an error report passed the filter during the load.
    bool HadErrors() const { return hadErrors; }
    // The packed version of the loaded file.
    uint32_t GetProfileVersion() const;

protected:
    void DoReportError(const wxString& xrcFile, const wxXmlNode* position, const wxString& message) override;

private:
    explicit zpXmlResource(zpCProfileHost* window);
    // The top-level object of that class and name, without a report when it is missing.
    wxXmlNode* FindTopLevel(const wxString& name, const wxString& className, bool& lookingUp);

    bool loadingPanel = false;
    bool loadingProfile = false;
    bool hadErrors = false;
    uint32_t m_fileVersion = 0;
    wxString m_fileName;
};
