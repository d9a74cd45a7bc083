/*
 * Turns board declarations into simulated boards and plugs them in. InstallBoards looks up the
 * factory for a board's kind, fills in missing ids through the model resolver, and hands the
 * result to the USB bus or the PCI Express driver. A board that fails becomes a line in the report
 * and the rest go on. Kinds and the resolver are looked up at that moment, so they must be
 * registered before. InstallBoardsFromEnvironment does the same for the file an environment
 * variable names, with one bus and driver current for the whole process.
 */
#include "platform/sim/boardfile.h"

#include "platform/sim/generic.h"
#include "platform/system.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace zpSim
{

namespace
{

SimulatedBoard MakeGenericBoard(const BoardDeclaration& board)
{
    // The resolver has had its turn by now, so an id still missing means that neither the file nor
    // the model gave it. The throw becomes a refusal in InstallBoards.
    if (!board.vendorId || !board.productId)
        throw std::runtime_error("needs a model the product tables know, or both vid and pid");
    SimulatedBoard made;
    made.record = UsbBoardRecord::WithSerial(*board.vendorId, *board.productId, board.serial);
    // The instance goes into the device path, while the serial is what the string descriptor
    // reports; a file can make them differ.
    made.record.instance = board.Text("instance").value_or(board.serial);
    made.record.product = board.model;
    const int64_t bcdDevice = board.Integer("bcd_device").value_or(0x0100);
    if (bcdDevice < 0 || bcdDevice > 0xFFFF)
        throw std::runtime_error("bcd_device must be a number from 0 to 0xFFFF");
    made.record.bcdDevice = static_cast<uint16_t>(bcdDevice);
    made.record.speed = board.Speed("high");
    made.record.heldByAnotherProcess = board.Boolean("held").value_or(false);
    made.personality = std::make_unique<GenericPersonality>();
    return made;
}

// The mutex guards both the factories and the resolver.
struct KindRegistry
{
    std::mutex mutex;
    std::map<std::string, BoardFactory> factories{{"generic", MakeGenericBoard}};
    ModelResolver resolver;
};

// Built on first use, so a kind can be registered from a static initializer in another source
// file, whatever order those run in.
KindRegistry& Kinds()
{
    static KindRegistry registry;
    return registry;
}

// An absent key gives no value, but a value of another type throws instead of being converted:
// held = 1 is stored as an integer, so asking for it as a bool is an error, not true.
template <typename T> std::optional<T> Setting(const BoardDeclaration& board, const std::string& key)
{
    const auto it = board.settings.find(key);
    if (it == board.settings.end())
        return std::nullopt;
    if (const T* value = std::get_if<T>(&it->second))
        return *value;
    throw std::runtime_error("\"" + key + "\" has the wrong type");
}

} // namespace

std::string BoardDeclaration::Name() const
{
    return "board " + std::to_string(position) + " (serial \"" + serial + "\")";
}

std::optional<int64_t> BoardDeclaration::Integer(const std::string& key) const
{
    return Setting<int64_t>(*this, key);
}

// Both parts are plain numbers up to 255, so "1.12" gives {1, 12} and "1.05" gives {1, 5}. The
// fallback goes through the same parsing and must be a valid version too.
std::pair<uint8_t, uint8_t> BoardDeclaration::FirmwareVersion(const std::string& fallback) const
{
    const std::string text = Text("firmware").value_or(fallback);
    unsigned major = 0;
    unsigned minor = 0;
    char dot = 0;
    char rest = 0;
    // The fourth conversion is there to catch trailing text: "1.12" converts three items, "1.12b"
    // four and "1" only one. The separator is read as any character, hence its own check.
    if (std::sscanf(text.c_str(), "%u%c%u%c", &major, &dot, &minor, &rest) != 3 || dot != '.' ||
        major > 255 || minor > 255)
        throw std::runtime_error("firmware \"" + text + "\" is not a version such as " + fallback);
    return {static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
}

// "super" is accepted only where the caller allows it, and the error lists it only then.
uint8_t BoardDeclaration::Speed(const std::string& fallback, bool superSpeed) const
{
    const std::string speed = Text("speed").value_or(fallback);
    if (speed == "full")
        return zpPlatform::USB_SPEED_FULL;
    if (speed == "high")
        return zpPlatform::USB_SPEED_HIGH;
    if (speed == "super" && superSpeed)
        return zpPlatform::USB_SPEED_SUPER;
    throw std::runtime_error("speed \"" + speed + "\" is not one of full, high" +
                             (superSpeed ? ", super" : ""));
}

std::optional<bool> BoardDeclaration::Boolean(const std::string& key) const
{
    return Setting<bool>(*this, key);
}

std::optional<std::string> BoardDeclaration::Text(const std::string& key) const
{
    return Setting<std::string>(*this, key);
}

// A kind registered again replaces the earlier factory, the built-in "generic" included.
void RegisterBoardKind(const std::string& kind, BoardFactory factory)
{
    std::lock_guard lock(Kinds().mutex);
    Kinds().factories[kind] = std::move(factory);
}

bool IsBoardKindAvailable(const std::string& kind)
{
    std::lock_guard lock(Kinds().mutex);
    return Kinds().factories.count(kind) != 0;
}

// An empty resolver switches the lookup by model off.
void SetModelResolver(ModelResolver resolver)
{
    std::lock_guard lock(Kinds().mutex);
    Kinds().resolver = std::move(resolver);
}

InstallReport InstallBoards(SimBus& bus, const std::vector<BoardDeclaration>& boards, SimPcieDriver* pcie)
{
    InstallReport report;
    // A copy, as the ids may be filled in below and the caller's list must stay as it was.
    for (BoardDeclaration board : boards)
    {
        BoardFactory factory;
        ModelResolver resolver;
        {
            // Both are copied out and called after the lock is released. A factory may therefore
            // use the registry itself, which would otherwise deadlock on this non-recursive mutex.
            std::lock_guard lock(Kinds().mutex);
            const auto it = Kinds().factories.find(board.kind);
            if (it != Kinds().factories.end())
                factory = it->second;
            resolver = Kinds().resolver;
        }
        if (!factory)
        {
            report.refused.push_back(board.Name() + ": kind \"" + board.kind +
                                     "\" has no simulated personality in this build");
            continue;
        }
        if (!board.model.empty() && resolver && (!board.vendorId || !board.productId))
        {
            if (const auto ids = resolver(board.model))
            {
                // Ids from the file win over those of the model: with only vid given, vid stays
                // and pid comes from the resolver. For an unknown model both stay as they were and
                // the factory decides.
                board.vendorId = board.vendorId.value_or(ids->first);
                board.productId = board.productId.value_or(ids->second);
            }
        }
        try
        {
            SimulatedBoard made = factory(board);
            if (!made.pcieBoard)
                report.plugged.push_back(bus.Plug(std::move(made.record), std::move(made.personality)));
            else if (pcie)
                report.pluggedPcie.push_back(
                    pcie->Plug(std::move(made.pcieBoard), std::move(made.pcieRecord)));
            else
                report.refused.push_back(board.Name() + ": no simulated PCI Express driver to plug it into");
        }
        catch (const std::exception& e)
        {
            report.refused.push_back(board.Name() + ": " + e.what());
        }
    }
    return report;
}

namespace
{

// Guards the four variables below. The bus and driver pointers are set and cleared together.
std::mutex g_environmentMutex;
bool g_environmentRead = false;
std::string g_installedPath;
SimBus* g_processBus = nullptr;
SimPcieDriver* g_processPcie = nullptr;

} // namespace

// Null until a board file has been named in the environment, and again after
// ForgetBoardsFromEnvironment.
SimPcieDriver* EnvironmentPcieDriver()
{
    std::lock_guard lock(g_environmentMutex);
    return g_processPcie;
}

// The lock is held to the end, also while factories run and report is called, so neither may call
// this function, EnvironmentPcieDriver or ForgetBoardsFromEnvironment. Returns null as long as no
// file has been named.
SimBus* InstallBoardsFromEnvironment(const std::function<void(const std::string&)>& report)
{
    std::lock_guard lock(g_environmentMutex);
    const auto path = zpPlatform::GetEnvironmentVariable("TAVREL_SIM_BOARDS");
    // The file is read once, until a test names another or forgets it.
    if (g_environmentRead && (!path || path->empty() || *path == g_installedPath))
        return g_processBus;
    // Set before the file is read, so a file that fails is reported once and not tried again on
    // the next call. Without a path nothing is installed, but a path set later is still picked up,
    // as it differs from the empty g_installedPath.
    g_environmentRead = true;
    if (!path || path->empty())
        return g_processBus;
    // Lives until the process ends, as do the bus and driver of a file named before (a test
    // names another): device handles may be released during static destruction.
    g_installedPath = *path;
    g_processBus = new SimBus;
    g_processPcie = new SimPcieDriver;
    zpPlatform::SetUsbBackend(g_processBus);
    zpPlatform::SetPcieDriverBackend(g_processPcie);
    try
    {
        // The loop binds to a member of the returned report, which keeps the whole temporary alive
        // until the loop ends.
        for (const std::string& refused :
             InstallBoards(*g_processBus, ReadBoardFile(*path), g_processPcie).refused)
            report(refused);
    }
    catch (const std::exception& e)
    {
        // A file that cannot be read throws before any board is plugged; the empty bus stays
        // installed as the backend.
        report(e.what());
    }
    return g_processBus;
}

// Makes the next InstallBoardsFromEnvironment read the file again into a new bus, even if the path
// is unchanged. A backend that someone else has set since is left in place.
void ForgetBoardsFromEnvironment()
{
    std::lock_guard lock(g_environmentMutex);
    g_environmentRead = false;
    g_installedPath.clear();
    if (!g_processBus)
        return;
    // The boards stay in memory, as handles to them may still be about; they are only no
    // longer where devices are looked for.
    if (zpPlatform::GetUsbBackend() == g_processBus)
        zpPlatform::SetUsbBackend(nullptr);
    if (zpPlatform::GetPcieDriverBackend() == g_processPcie)
        zpPlatform::SetPcieDriverBackend(nullptr);
    g_processBus = nullptr;
    g_processPcie = nullptr;
}

} // namespace zpSim
