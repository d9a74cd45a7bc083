#pragma once
// Credential stores and a configuration object for the proxy settings tests: a store in memory
// that can be made unreachable or refusing, and a configuration in memory whose steps can be
// made to fail.

#include <map>
#include <set>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include "zpFactory/credentialstore.h"

namespace zpFactory::Testing
{

class MemoryStore : public CredentialStore
{
public:
    bool usable = true;
    bool refuseSaving = false;
    std::map<std::string, StoredCredential> entries;

    bool IsUsable() override { return usable; }
    std::optional<StoredCredential> Load(const std::string& service) override
    {
        auto found = entries.find(service);
        if (found == entries.end())
            return std::nullopt;
        return found->second;
    }
    bool Save(const std::string& service, const std::string& user, const std::string& secret) override
    {
        if (refuseSaving)
            return false;
        entries[service] = {user, secret};
        return true;
    }
    bool Delete(const std::string& service) override { return entries.erase(service) > 0; }
};

class MemoryConfig : public wxFileConfig
{
public:
    explicit MemoryConfig(const wxString& text = wxString()) : MemoryConfig(wxStringInputStream(text)) {}

    // Keys or groups whose writing or renaming fails.
    std::set<wxString> failingWrites;
    wxString failRenameOf; // the group whose renaming fails

    wxString Text()
    {
        wxStringOutputStream out;
        Save(out);
        return out.GetString();
    }

    bool RenameGroup(const wxString& oldName, const wxString& newName) override
    {
        return oldName != failRenameOf && wxFileConfig::RenameGroup(oldName, newName);
    }

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override
    {
        return !failingWrites.count(key) && wxFileConfig::DoWriteString(key, value);
    }
    bool DoWriteLong(const wxString& key, long value) override
    {
        return !failingWrites.count(key) && wxFileConfig::DoWriteLong(key, value);
    }

private:
    explicit MemoryConfig(wxStringInputStream&& in) : wxFileConfig(in) {}
};

} // namespace zpFactory::Testing
