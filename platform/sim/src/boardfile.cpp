/*
 * Turns a TOML file into the list of board declarations that InstallBoards works from.
 * ReadBoardFile walks the "board" tables in file order and checks the shared keys through
 * RequiredText and Identifier. It keeps the other keys as loose settings for the board's factory
 * to ask for by name. The first thing wrong ends the reading: Refuse throws, so a caller gets the
 * whole list or none of it.
 */
#include "platform/sim/boardfile.h"

#include "platform/tomlfile.h"

#include <stdexcept>

namespace zpSim
{

namespace
{

// Far more boards than a bus takes; a larger file is no board file.
constexpr size_t kBoardFileLimit = 1024 * 1024;

[[noreturn]] void Refuse(const std::string& path, const std::string& what)
{
    throw std::runtime_error("Simulated boards file " + path + ": " + what);
}

std::string RequiredText(const toml::value& table, const char* key, const std::string& path, size_t position)
{
    const std::string where = "board " + std::to_string(position);
    if (!table.contains(key))
        Refuse(path, where + " has no \"" + key + "\"");
    const toml::value& value = table.at(key);
    // The type is tested first, as as_string() throws an error of its own on another type.
    if (!value.is_string() || value.as_string().str.empty())
        Refuse(path, where + ": \"" + key + "\" must be a non-empty text");
    return value.as_string().str;
}

// An absent key gives no value, which is not the same as 0: only a missing id is later filled in
// from the model.
std::optional<uint16_t> Identifier(const toml::value& table, const char* key, const std::string& path,
                                   size_t position)
{
    if (!table.contains(key))
        return std::nullopt;
    const toml::value& value = table.at(key);
    // The range is checked at full width, as the cast below would turn 0x10000 into 0.
    if (!value.is_integer() || value.as_integer() < 0 || value.as_integer() > 0xFFFF)
        Refuse(path,
               "board " + std::to_string(position) + ": \"" + key + "\" must be a number from 0 to 0xFFFF");
    return static_cast<uint16_t>(value.as_integer());
}

} // namespace

std::vector<BoardDeclaration> ReadBoardFile(const std::string& path)
{
    toml::value file;
    try
    {
        file = zpPlatform::ReadTomlFile(path, kBoardFileLimit);
    }
    catch (const zpPlatform::TomlFileError& e)
    {
        Refuse(path, e.Reason());
    }
    std::vector<BoardDeclaration> boards;
    // A file without boards is valid and gives an empty list.
    if (!file.contains("board"))
        return boards;
    if (!file.at("board").is_array())
        Refuse(path, "\"board\" must be a list of tables ([[board]])");
    for (const toml::value& table : file.at("board").as_array())
    {
        BoardDeclaration board;
        // Counted from 1, so the first table is "board 1" in messages. Set before the checks
        // below, which all name it.
        board.position = boards.size() + 1;
        if (!table.is_table())
            Refuse(path, "board " + std::to_string(board.position) + " is not a table");
        board.kind = RequiredText(table, "kind", path, board.position);
        board.serial = RequiredText(table, "serial", path, board.position);
        // As an empty text is refused, an empty model afterwards means that none was given.
        if (table.contains("model"))
            board.model = RequiredText(table, "model", path, board.position);
        board.vendorId = Identifier(table, "vid", path, board.position);
        board.productId = Identifier(table, "pid", path, board.position);
        // Keys not known here are kept without a check of their names; only their type is limited
        // to what settings can hold.
        for (const auto& [key, value] : table.as_table())
        {
            if (key == "kind" || key == "serial" || key == "model" || key == "vid" || key == "pid")
                continue;
            if (value.is_integer())
                board.settings[key] = static_cast<int64_t>(value.as_integer());
            else if (value.is_boolean())
                board.settings[key] = value.as_boolean();
            else if (value.is_string())
                board.settings[key] = value.as_string().str;
            else
                Refuse(path, board.Name() + ": \"" + key + "\" must be a number, a truth value or a text");
        }
        boards.push_back(std::move(board));
    }
    return boards;
}

} // namespace zpSim
