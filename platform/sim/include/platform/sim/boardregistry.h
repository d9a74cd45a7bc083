#pragma once
// The boards plugged into a simulated driver (the bus or the PCI Express driver): each under an id
// of its own, never given twice, in the order they were plugged. The owner keeps its lock around
// every call.

#include <map>
#include <memory>
#include <vector>

namespace zpSim
{

// Board: has `id` and `plugged`.
template <typename Board, typename Id> class SimBoardRegistry
{
public:
    using Boards = std::map<Id, std::shared_ptr<Board>>;

    // Gives the board the next id and keeps it.
    Id Add(const std::shared_ptr<Board>& board)
    {
        board->id = m_nextId++;
        m_boards.emplace(board->id, board);
        return board->id;
    }

    // Takes the board out, marked unplugged; null when no board has that id.
    std::shared_ptr<Board> Remove(Id id)
    {
        const auto it = m_boards.find(id);
        if (it == m_boards.end())
            return nullptr;
        std::shared_ptr<Board> board = it->second;
        board->plugged = false;
        m_boards.erase(it);
        return board;
    }

    // The board of that id; null when none is plugged.
    std::shared_ptr<Board> Find(Id id) const
    {
        const auto it = m_boards.find(id);
        return it == m_boards.end() ? nullptr : it->second;
    }

    bool Contains(Id id) const { return m_boards.count(id) != 0; }

    std::vector<Id> Ids() const
    {
        std::vector<Id> ids;
        for (const auto& [id, board] : m_boards)
            ids.push_back(id);
        return ids;
    }

    // Every plugged board by id, for lookups by path and for what applies to all of them.
    const Boards& All() const { return m_boards; }

private:
    Boards m_boards;
    Id m_nextId = 1;
};

} // namespace zpSim
