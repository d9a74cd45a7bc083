#pragma once
// The program's configuration store: the toolkit's file configuration in the user's XDG
// configuration folder, written to disk after every change (or once for a batch of changes) so
// that nothing is lost when the program does not end cleanly. The file is replaced whole, never
// removed first, so a crash while it is saved leaves the old or the new settings.
//
// It never destroys what it cannot read: a file that exists but cannot be read is left alone
// (changes then last for the session only), and a file with damaged lines is copied aside, to a
// name no earlier copy has, when it is opened; where no copy can be made it is not rewritten. Each problem is reported once as an error message. A file the
// user made read-only, or one that is not a regular file (a link to a device, a FIFO), is never
// replaced either; the user is warned once when the store opens.

#include <memory>
#include <string>

#include <wx/fileconf.h>

class zpCConfigStore : public wxFileConfig
{
public:
    // While a batch is open its changes wait, and the end of the outermost batch saves them
    // together, so a crash never stores half of a change of several keys. A batch on a
    // configuration that is not one of these stores does nothing.
    class Batch
    {
    public:
        explicit Batch(wxConfigBase* config = wxConfigBase::Get(false));
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        zpCConfigStore* m_store;
    };

    // The store of the application in the user's configuration folder, which is created when
    // missing. Problems with the file are reported; a store is always returned.
    static std::unique_ptr<zpCConfigStore> Open(const wxString& appName, const wxString& vendorName);

    // A store on the given file, for tests and for Open.
    static std::unique_ptr<zpCConfigStore> OpenFile(const wxString& appName, const wxString& vendorName,
                                                    const wxString& localFile);

    ~zpCConfigStore() override;

    bool Flush(bool currentOnly = false) override;

    bool DeleteEntry(const wxString& key, bool deleteGroupIfEmpty = true) override;
    bool DeleteGroup(const wxString& key) override;
    bool DeleteAll() override;
    bool RenameEntry(const wxString& oldName, const wxString& newName) override;
    bool RenameGroup(const wxString& oldName, const wxString& newName) override;

    const wxString& GetLocalFilePath() const { return m_localFile; }
    // False when the file could not be read, so writing it would lose what it holds, or when it
    // must not be replaced.
    bool IsWritable() const { return m_writable; }

protected:
    // Numbers, flags and binary values are written as text, through here.
    bool DoWriteString(const wxString& key, const wxString& value) override;

private:
    // Without `readLocalFile` the file is not opened at all, and never saved.
    zpCConfigStore(const wxString& appName, const wxString& vendorName, const wxString& localFile,
                   bool readLocalFile);

    bool Persist(bool changed);
    static void ReportDamage(zpCConfigStore& store, const std::string& bytes, const wxString& problems);

    wxString m_localFile;
    bool m_writable = true;
    bool m_unsaved = false;
    int m_batches = 0;
    bool m_saveFailureReported = false;
};
