/*
 * Keeps settings in a wxFileConfig file and saves changes as they are made, reporting trouble in
 * its own words. Open prepares the folder, and OpenFile reads the file and notes whether it was
 * unreadable or damaged. The write, delete and rename overrides change the base's data and pass
 * the result to Persist, which calls Flush; DeleteAll goes straight to the base. Flush obeys the
 * notes: an unreadable file is not written, a damaged one is copied first.
 */
#include "zpCConfigStore.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "AppPaths.h"

namespace
{

// Collects what the toolkit reports while it reads the file, so the problems can be turned
// into one message of ours instead of a message box per damaged line.
class CollectingLog : public wxLog
{
public:
    CollectingLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CollectingLog() override { wxLog::SetActiveTarget(m_previous); }

    wxString errors;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // Lower levels are more severe, so errors and warnings are kept while informational
        // messages are dropped.
        if (level <= wxLOG_Warning)
            errors << msg << "\n";
    }

private:
    wxLog* m_previous;
};

} // namespace

zpCConfigStore::zpCConfigStore(const wxString& appName, const wxString& vendorName, const wxString& localFile)
    : wxFileConfig(appName, vendorName, localFile, wxString(),
                   wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE),
      m_localFile(localFile)
{
    // Every change is flushed at once; a flush from the base destructor at shutdown could only
    // report a failure when nothing can show it any more.
    DisableAutoSave();
}

zpCConfigStore::~zpCConfigStore() = default;

std::unique_ptr<zpCConfigStore> zpCConfigStore::Open(const wxString& appName, const wxString& vendorName)
{
    // This changes the toolkit's one shared paths object, so the layout holds for the whole
    // program.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const wxString folder = GetUserConfigDirectory();
    // A failure here does not stop the start: the store is opened anyway and works from memory.
    if (!EnsureDirectory(folder))
        wxLogError(_("The configuration folder \"%s\" cannot be created; settings will not be saved."),
                   folder);
    return OpenFile(appName, vendorName, folder + "/" + appName + ".conf");
}

std::unique_ptr<zpCConfigStore> zpCConfigStore::OpenFile(const wxString& appName, const wxString& vendorName,
                                                         const wxString& localFile)
{
    const bool exists = wxFileName::FileExists(localFile);
    // A missing file counts as readable; otherwise a first start would be refused any saving.
    const bool readable = !exists || wxFileName::IsFileReadable(localFile);

    wxString problems;
    std::unique_ptr<zpCConfigStore> store;
    {
        // The base constructor parses the file while this target is active. The block must end
        // before the messages below, or they would be collected too instead of reaching the user.
        CollectingLog collect;
        store.reset(new zpCConfigStore(appName, vendorName, localFile));
        problems = collect.errors;
    }
    problems.Trim();

    // Tested first because an unreadable file may also have produced problems, and it must not be
    // treated as damaged and rewritten.
    if (!readable)
    {
        store->m_writable = false;
        wxLogError(_("The configuration file \"%s\" cannot be read. Settings are used for this session "
                     "only and the file is left unchanged."),
                   localFile);
    }
    else if (!problems.empty())
    {
        store->m_damaged = true;
        wxLogError(_("The configuration file \"%s\" is damaged; the readable settings are used, and a copy "
                     "of the file is kept as \"%s\" before it is rewritten.\n\n%s"),
                   localFile, localFile + ".damaged", problems);
    }
    return store;
}

// Copies once per store: a later copy would be taken from the rewritten file and replace the
// damaged original.
void zpCConfigStore::KeepDamagedCopy()
{
    if (!m_damaged || m_damagedCopyKept)
        return;
    m_damagedCopyKept = true;
    wxLogNull quiet;
    wxCopyFile(m_localFile, m_localFile + ".damaged", true);
}

bool zpCConfigStore::Flush(bool currentOnly)
{
    // No message here, since OpenFile has already told the user that this session is not saved.
    if (!m_writable)
        return false;
    KeepDamagedCopy();
    bool ok;
    {
        // The toolkit's own message is vague and would repeat at every change; ours is given once.
        wxLogNull quiet;
        ok = wxFileConfig::Flush(currentOnly);
    }
    // Reported once per run of failures, as a success clears the flag: fail, fail, success, fail
    // gives two messages.
    if (!ok && !m_saveFailureReported)
    {
        m_saveFailureReported = true;
        wxLogError(_("The settings cannot be saved to \"%s\". Changes are kept for this session only."),
                   m_localFile);
    }
    if (ok)
        m_saveFailureReported = false;
    return ok;
}

// Returns whether the change was made, not whether it was saved: a value that could not reach the
// disk still holds for the session.
bool zpCConfigStore::Persist(bool changed)
{
    if (changed)
        Flush();
    return changed;
}

bool zpCConfigStore::DoWriteString(const wxString& key, const wxString& value)
{
    return Persist(wxFileConfig::DoWriteString(key, value));
}

bool zpCConfigStore::DoWriteLong(const wxString& key, long value)
{
    return Persist(wxFileConfig::DoWriteLong(key, value));
}

#if wxUSE_BASE64
bool zpCConfigStore::DoWriteBinary(const wxString& key, const wxMemoryBuffer& buf)
{
    return Persist(wxFileConfig::DoWriteBinary(key, buf));
}
#endif

bool zpCConfigStore::DeleteEntry(const wxString& key, bool deleteGroupIfEmpty)
{
    return Persist(wxFileConfig::DeleteEntry(key, deleteGroupIfEmpty));
}

bool zpCConfigStore::DeleteGroup(const wxString& key)
{
    return Persist(wxFileConfig::DeleteGroup(key));
}

bool zpCConfigStore::DeleteAll()
{
    // The base removes the file itself; that is the caller's explicit wish.
    return wxFileConfig::DeleteAll();
}

// The base refuses when the old name is missing or the new one is taken; nothing is flushed then.
bool zpCConfigStore::RenameEntry(const wxString& oldName, const wxString& newName)
{
    return Persist(wxFileConfig::RenameEntry(oldName, newName));
}

bool zpCConfigStore::RenameGroup(const wxString& oldName, const wxString& newName)
{
    return Persist(wxFileConfig::RenameGroup(oldName, newName));
}
