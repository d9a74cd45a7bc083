#include "zpCConfigStore.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include <sys/stat.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>
#include <wx/strconv.h>

#include "AppPaths.h"
#include "platform/replacefile.h"
#include "platform/utf8.h"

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
        if (level <= wxLOG_Warning)
            errors << msg << "\n";
    }

private:
    wxLog* m_previous;
};

// The file is UTF-8, read and written as such: guessing the encoding from a byte-order mark
// would read a UTF-16 file and then rewrite it as UTF-8 without the mark, so that the next start
// lost every setting. A UTF-8 byte-order mark, which some editors add, is skipped.
class Utf8FileConversion : public wxMBConvUTF8
{
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen = wxNO_LEN) const override
    {
        constexpr char kMark[] = "\xEF\xBB\xBF";
        const size_t length = srcLen == wxNO_LEN ? std::strlen(src) + 1 : srcLen;
        if (length >= 3 && std::memcmp(src, kMark, 3) == 0)
        {
            src += 3;
            srcLen = length - 3;
        }
        const size_t count = wxMBConvUTF8::ToWChar(dst, dstLen, src, srcLen);
        if (dst && count != wxCONV_FAILED && srcLen != wxNO_LEN)
            ReplaceNuls(dst, count);
        return count;
    }
    wxMBConv* Clone() const override { return new Utf8FileConversion; }

private:
    // The toolkit writes each line only up to its first NUL, end of line included, so a NUL read
    // from a damaged file would join the next line to the value at the next save. It is read as
    // the replacement character instead; the file counts as damaged and its copy keeps the bytes.
    static void ReplaceNuls(wchar_t* text, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (text[i] == L'\0')
                text[i] = 0xFFFD;
    }
};

std::string FileBytes(const wxString& path, bool* opened = nullptr)
{
    std::ifstream file(path.fn_str(), std::ios::binary);
    if (opened)
        *opened = file.is_open();
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Copies of a damaged file are numbered after the first, so that no earlier copy is overwritten;
// past this many the folder is not one to fill further.
constexpr int kMaxDamagedCopies = 100;

wxString DamagedCopyName(const wxString& localFile, int number)
{
    return number == 0 ? localFile + ".damaged" : wxString::Format("%s.damaged.%d", localFile, number);
}

// Whether the name holds the same bytes already: a copy kept at an earlier start that did not
// rewrite the file. Not through a link, which could lead back to the file itself.
bool HoldsCopy(const wxString& path, const std::string& bytes)
{
    struct stat status;
    bool opened = false;
    return lstat(path.utf8_string().c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           FileBytes(path, &opened) == bytes && opened;
}

// Puts the damaged file's bytes at the first free copy name, through `place`, which makes the copy
// at a name or says that the name is taken; the name of the copy, or nothing when none could be made.
// An earlier copy is never written over: each copy keeps what it held.
template <typename Place> std::optional<wxString> AtFirstFreeCopyName(const wxString& localFile, Place place)
{
    for (int number = 0; number < kMaxDamagedCopies; ++number)
    {
        const wxString name = DamagedCopyName(localFile, number);
        switch (place(name))
        {
        case zpPlatform::NewFileOutcome::Made:
            return name;
        case zpPlatform::NewFileOutcome::NameTaken:
            break;
        case zpPlatform::NewFileOutcome::Failed:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Copies the damaged file's bytes to the first free copy name; a name that already holds these
// bytes is the copy, so starts that never rewrite the file add no copies.
std::optional<wxString> KeepDamagedCopy(const wxString& localFile, const std::string& bytes)
{
    return AtFirstFreeCopyName(localFile,
                               [&](const wxString& name)
                               {
                                   if (HoldsCopy(name, bytes))
                                       return zpPlatform::NewFileOutcome::Made;
                                   return zpPlatform::WriteNewFile(name.utf8_string(), bytes);
                               });
}

// Moves the file to the first free copy name; the name it has now, or nothing.
std::optional<wxString> MoveDamagedFileAside(const wxString& localFile)
{
    return AtFirstFreeCopyName(
        localFile, [&](const wxString& name)
        { return zpPlatform::RenameToNewName(localFile.utf8_string(), name.utf8_string()); });
}

} // namespace

zpCConfigStore::zpCConfigStore(const wxString& appName, const wxString& vendorName, const wxString& localFile,
                               bool readLocalFile)
    : wxFileConfig(appName, vendorName, readLocalFile ? localFile : wxString(), wxString(),
                   readLocalFile ? wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE
                                 : wxCONFIG_USE_GLOBAL_FILE,
                   Utf8FileConversion()),
      m_localFile(localFile), m_writable(readLocalFile)
{
    // Every change is flushed at once; a flush from the base destructor at shutdown could only
    // report a failure when nothing can show it any more.
    DisableAutoSave();
}

zpCConfigStore::~zpCConfigStore() = default;

zpCConfigStore::Batch::Batch(wxConfigBase* config) : m_store(dynamic_cast<zpCConfigStore*>(config))
{
    if (m_store)
        ++m_store->m_batches;
}

zpCConfigStore::Batch::~Batch()
{
    if (m_store && --m_store->m_batches == 0 && m_store->m_unsaved)
        m_store->Flush();
}

std::unique_ptr<zpCConfigStore> zpCConfigStore::Open(const wxString& appName, const wxString& vendorName)
{
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const wxString folder = GetUserConfigDirectory();
    if (!EnsureDirectory(folder))
        wxLogError(_("The configuration folder \"%s\" cannot be created; settings will not be saved."),
                   folder);
    return OpenFile(appName, vendorName, folder + "/" + appName + ".conf");
}

std::unique_ptr<zpCConfigStore> zpCConfigStore::OpenFile(const wxString& appName, const wxString& vendorName,
                                                         const wxString& localFile)
{
    // A first save killed before its rename left the settings only in its temporary file.
    zpPlatform::RecoverReplacedFile(localFile.utf8_string());
    const zpPlatform::ReplacementRefusal refusal = zpPlatform::RefusalToReplace(localFile.utf8_string());
    // A device or a FIFO is neither read (a FIFO would keep the start waiting) nor replaced.
    if (refusal == zpPlatform::ReplacementRefusal::NotARegularFile)
    {
        std::unique_ptr<zpCConfigStore> store(new zpCConfigStore(appName, vendorName, localFile, false));
        wxLogWarning(
            _("The configuration file \"%s\" is not a regular file. Settings are used for this session "
              "only and the file is left alone."),
            localFile);
        return store;
    }
    const bool exists = wxFileName::FileExists(localFile);
    // Opened, not asked about: the system's answer to "may I read it" is given for the real user,
    // while reading is done as the effective one.
    bool opened = false;
    const std::string bytes = exists ? FileBytes(localFile, &opened) : std::string();
    const bool readable = !exists || opened;

    // A file in another encoding holds no setting the store can read, and the toolkit would stop
    // saving to it: it is moved aside whole, and the store starts anew in its place.
    std::optional<wxString> movedTo;
    bool keepAway = false;
    if (exists && readable && refusal == zpPlatform::ReplacementRefusal::None &&
        !zpPlatform::IsValidUtf8(bytes))
    {
        movedTo = MoveDamagedFileAside(localFile);
        keepAway = !movedTo;
    }

    wxString problems;
    std::unique_ptr<zpCConfigStore> store;
    {
        CollectingLog collect;
        store.reset(new zpCConfigStore(appName, vendorName, localFile, true));
        problems = collect.errors;
    }
    if (bytes.find('\0') != std::string::npos)
        problems << _("It holds NUL characters, which are read as replacement characters.");
    problems.Trim();

    if (movedTo)
    {
        wxLogError(_("The configuration file \"%s\" is damaged: it is not UTF-8 text, so no setting could be "
                     "read. It is kept as \"%s\", and the settings start anew."),
                   localFile, *movedTo);
    }
    else if (keepAway)
    {
        store->m_writable = false;
        wxLogError(
            _("The configuration file \"%s\" is damaged: it is not UTF-8 text, and it cannot be moved "
              "aside to \"%s\". Settings are used for this session only and the file is left unchanged."),
            localFile, DamagedCopyName(localFile, 0));
    }
    else if (!readable)
    {
        store->m_writable = false;
        wxLogError(_("The configuration file \"%s\" cannot be read. Settings are used for this session "
                     "only and the file is left unchanged."),
                   localFile);
    }
    else if (refusal == zpPlatform::ReplacementRefusal::ReadOnly)
    {
        // The user's way of keeping the settings as they are: they are read, and never replaced.
        store->m_writable = false;
        wxLogWarning(_("The configuration file \"%s\" is read-only, so the settings are not saved. Changes "
                       "are kept for this session only."),
                     localFile);
    }
    else if (!problems.empty())
        ReportDamage(*store, bytes, problems);
    return store;
}

// The user's bytes are never lost: the file is rewritten only once a copy of it is kept.
void zpCConfigStore::ReportDamage(zpCConfigStore& store, const std::string& bytes, const wxString& problems)
{
    const wxString& localFile = store.m_localFile;
    const std::optional<wxString> copy = KeepDamagedCopy(localFile, bytes);
    if (copy)
    {
        wxLogError(_("The configuration file \"%s\" is damaged; the readable settings are used, and a copy "
                     "of the file is kept as \"%s\" before it is rewritten.\n\n%s"),
                   localFile, *copy, problems);
        return;
    }
    store.m_writable = false;
    wxLogError(
        _("The configuration file \"%s\" is damaged; the readable settings are used, but no copy of "
          "the file can be kept beside it. Settings are used for this session only and the file is left "
          "unchanged.\n\n%s"),
        localFile, problems);
}

bool zpCConfigStore::Flush(bool)
{
    if (!m_writable)
        return false;
    if (!m_unsaved)
        return true;
    // Not the toolkit's own save, which removes the file before it renames the new one into place.
    wxMemoryOutputStream text;
    bool ok = Save(text, wxConvUTF8);
    if (ok)
    {
        std::string bytes(text.GetLength(), '\0');
        text.CopyTo(bytes.data(), bytes.size());
        ok = zpPlatform::ReplaceFile(m_localFile.utf8_string(), bytes, nullptr, 0666);
    }
    m_unsaved = !ok;
    // The message is given once, not at every change that cannot be saved either.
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

bool zpCConfigStore::Persist(bool changed)
{
    m_unsaved = m_unsaved || changed;
    if (changed && m_batches == 0)
        Flush();
    return changed;
}

bool zpCConfigStore::DoWriteString(const wxString& key, const wxString& value)
{
    // Writing what is stored already changes nothing, so it saves nothing.
    wxString stored;
    if (wxFileConfig::DoReadString(key, &stored) && stored == value)
        return true;
    return Persist(wxFileConfig::DoWriteString(key, value));
}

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
    m_unsaved = false;
    return wxFileConfig::DeleteAll();
}

bool zpCConfigStore::RenameEntry(const wxString& oldName, const wxString& newName)
{
    return Persist(wxFileConfig::RenameEntry(oldName, newName));
}

bool zpCConfigStore::RenameGroup(const wxString& oldName, const wxString& newName)
{
    return Persist(wxFileConfig::RenameGroup(oldName, newName));
}
