#pragma once
// The asset bundle of a firmware update: a ZIP archive held in memory, extracted into a fresh
// private folder of the system's temporary directory, which is removed with everything in it
// when its holder goes.

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zpFactory
{

// What one bundle may hold; a bundle beyond them is refused before anything is written.
struct BundleLimits
{
    std::uint64_t maxTotalBytes = 64u << 20; // all entries together, uncompressed
    std::size_t maxEntries = 1024;
};

// A relative name ("/"-separated) with "." and ".." resolved component by component; none when
// the name is absolute or climbs out of the folder it is taken against.
std::optional<std::string> ResolveInsideFolder(const std::string& name);

// Holds the folder a bundle was extracted into.
class TempBundle
{
public:
    TempBundle() = default;
    explicit TempBundle(const wxString& path) : m_path(path) {}
    ~TempBundle() { Remove(); }
    TempBundle(const TempBundle&) = delete;
    TempBundle& operator=(const TempBundle&) = delete;

    wxString& Path() { return m_path; }
    const wxString& Path() const { return m_path; }
    // Removes the folder with its contents now (nothing when there is none).
    void Remove();

private:
    wxString m_path; // empty: none was made
};

// Creates a fresh folder "zpassets..." (mode 0700) in the temporary directory, returns its path
// through `directory` (also on failure; empty when no name could be made) and extracts the
// bundle into it. Entry names must be relative and stay inside the folder once "." and ".."
// are resolved, and each may be given once; a bundle with any other name, with a symbolic
// link, or beyond the limits, is refused before anything is written. An entry whose data run
// past the size it declares is written no further than that size and fails the extraction.
// False on any failure; the causes are in the error log.
bool SaveAssets(wxString& directory, const std::vector<unsigned char>& bundle,
                const BundleLimits& limits = {});

} // namespace zpFactory
