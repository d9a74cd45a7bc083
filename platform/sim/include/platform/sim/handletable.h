#pragma once
// The open handles of a simulated driver: which board each holds. A board is held by one handle at
// a time, as the real drivers open their boards without sharing, and never while another process
// holds it. The owner keeps its lock around every call; handle numbers come from the owner's
// counter, so that handles of other kinds it gives out never take the same numbers.

#include "platform/lasterror.h"
#include "platform/text.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zpSim
{

// Board: has `openHandles` and `record.heldByAnotherProcess`.
template <typename Board> class SimHandleTable
{
public:
    // A handle on the first of the boards (a map of ids to boards) that one of `pathsOf(board)`
    // names, case ignored: 0 with ERROR_FILE_NOT_FOUND when none does, ERROR_ACCESS_DENIED when it
    // is held already.
    template <typename Boards, typename PathsOf>
    uint64_t Open(const Boards& boards, const std::string& path, PathsOf pathsOf, uint64_t& nextHandle)
    {
        for (const auto& [id, board] : boards)
        {
            bool named = false;
            for (const std::string& candidate : pathsOf(*board))
                named = named || zpPlatform::SameTextIgnoringCase(candidate, path);
            if (!named)
                continue;
            if (board->record.heldByAnotherProcess || board->openHandles > 0)
            {
                zpPlatform::SetLastError(zpPlatform::ERROR_ACCESS_DENIED);
                return 0;
            }
            ++board->openHandles;
            const uint64_t handle = nextHandle++;
            m_handles.emplace(handle, board);
            return handle;
        }
        zpPlatform::SetLastError(zpPlatform::ERROR_FILE_NOT_FOUND);
        return 0;
    }

    // False with ERROR_INVALID_HANDLE for a handle that is not open.
    bool Close(uint64_t handle)
    {
        const auto it = m_handles.find(handle);
        if (it == m_handles.end())
        {
            zpPlatform::SetLastError(zpPlatform::ERROR_INVALID_HANDLE);
            return false;
        }
        --it->second->openHandles;
        m_handles.erase(it);
        return true;
    }

    // The board the handle holds; null with ERROR_INVALID_HANDLE for one that is not open.
    std::shared_ptr<Board> Find(uint64_t handle) const
    {
        const auto it = m_handles.find(handle);
        if (it == m_handles.end())
        {
            zpPlatform::SetLastError(zpPlatform::ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return it->second;
    }

    size_t Size() const { return m_handles.size(); }

private:
    std::map<uint64_t, std::shared_ptr<Board>> m_handles;
};

} // namespace zpSim
