// The firmware programming library: its loggers, the reading of "firmware.toml" with its error
// texts, the configuration block, and the update on a simulated USB 3.0 board, asserted from
// the board's traffic.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "platform/tomlfile.h"
#include "platform/usb.h"
#include "sim/usb3/usb3firmware.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpFactory/programminglib.h"
#include "zpUsb3SimBoard.h"

#include <wx/debug.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

using testing::ElementsAre;
using testing::HasSubstr;
using zpFactory::Testing::ScratchFolder;

namespace
{

// What a logger received, in order; a progress step without a message has none.
struct Recorded
{
    // A null message and an empty one are different things to a logger, hence the optional.
    int percent;
    std::optional<std::string> message;
    bool operator==(const Recorded&) const = default;
};
// Lets GoogleTest print readable values when a comparison fails: 40 "half" with a message, plain
// 41 without.
std::ostream& operator<<(std::ostream& out, const Recorded& r)
{
    return out << r.percent << (r.message ? " \"" + *r.message + "\"" : "");
}

// Keeps each line as "level: text" and each progress call as a pair, so that one comparison covers
// content, order and number of calls.
class RecordingLogger : public zpFactory::Logger
{
public:
    void DoLog(int level, const char* text) override { lines.push_back(std::to_string(level) + ": " + text); }
    void DoUpdateProgress(int percent, const char* message) override
    {
        // The text is copied because the pointer need not outlive the call, and null is tested
        // first since a std::string can't be built from it.
        progress.push_back({percent, message ? std::optional<std::string>(message) : std::nullopt});
        // Runs after the step is stored, so whatever the hook does, such as unplugging the board,
        // the step that triggered it is already on record.
        if (onProgress)
            onProgress(percent);
    }
    std::vector<int> Percentages() const
    {
        std::vector<int> out;
        for (const Recorded& r : progress)
            out.push_back(r.percent);
        return out;
    }

    std::vector<std::string> lines;
    std::vector<Recorded> progress;
    std::function<void(int)> onProgress;
};

// The debug assertions the code under test raises, instead of the toolkit's dialog.
class AssertRecorder
{
public:
    // The message list is static and outlives the recorder, so each new one starts by emptying it.
    AssertRecorder() : m_previous(wxSetAssertHandler(&AssertRecorder::Record)) { Messages().clear(); }
    ~AssertRecorder() { wxSetAssertHandler(m_previous); }
    // The toolkit takes a plain function as handler, which has no object to write to, so the list
    // is shared by the whole class.
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    static void Record(const wxString&, int, const wxString&, const wxString& cond, const wxString& msg)
    {
        // File, line and function are left out, so expectations survive edits to the code that
        // asserts.
        Messages().push_back(msg.utf8_string() + " [" + cond.utf8_string() + "]");
    }
    wxAssertHandler_t m_previous;
};

TEST(Logger, LogFormatsWholeLinesOfAnyLengthAtLevelFour)
{
    // With "|7" appended, 1023 and 1024 become texts of 1025 and 1026 characters, just past 1 KiB,
    // and the last length becomes 2 characters more than 1 MiB. Each must arrive as one uncut
    // line.
    for (size_t length : {0u, 10u, 1023u, 1024u, 5000u, 1048576u})
    {
        RecordingLogger logger;
        const std::string text(length, 'x');
        logger.Log("%s|%d", text.c_str(), 7);
        ASSERT_EQ(logger.lines.size(), 1u) << length;
        EXPECT_EQ(logger.lines[0], "4: " + text + "|7") << length;
    }
    RecordingLogger logger;
    // 2 MiB of text are more than the formatter will take. The line is then dropped whole, not
    // shortened.
    const std::string tooLong(2097152, 'y');
    logger.Log("%s", tooLong.c_str());
    EXPECT_TRUE(logger.lines.empty()) << "beyond the largest buffer nothing is logged";
}

TEST(Logger, DelegatePassesEverythingOnAndWithoutTargetDropsIt)
{
    RecordingLogger target;
    zpFactory::DelegateLogger delegate(&target);
    delegate.DoLog(2, "two");
    // Log on the delegate formats the text and sends it through DoLog, so the target receives
    // level 4 just as with a direct call.
    delegate.Log("n=%d", 3);
    delegate.DoUpdateProgress(40, "half");
    // The null must reach the target as null and not as an empty text.
    delegate.DoUpdateProgress(41, nullptr);
    EXPECT_THAT(target.lines, ElementsAre("2: two", "4: n=3"));
    EXPECT_THAT(target.progress, ElementsAre(Recorded{40, "half"}, Recorded{41, std::nullopt}));

    // Nothing can be observed without a target; the check is that the calls return.
    zpFactory::DelegateLogger none(nullptr);
    none.DoLog(1, "dropped");
    none.DoUpdateProgress(5, "dropped");
}

TEST(CombinedProgress, StepsShareOneScaleAndTheLastHundredIsPassedOn)
{
    struct Case
    {
        unsigned step;
        int percent;
        int expected;
    };
    // Results follow (step - 1) * 33 + percent * 33 / 100, rounded down. Step 2 at 50 gives 33 +
    // 16 = 49, and step 3 at 99 gives 66 + 32 = 98. Step 3 at 100 would give 99, but the last 100
    // is passed on unchanged so the bar can fill.
    const Case cases[] = {{1, 0, 0},   {1, 50, 16},  {1, 100, 33}, {2, 0, 33},
                          {2, 50, 49}, {2, 100, 66}, {3, 99, 98},  {3, 100, 100}};
    for (const Case& c : cases)
    {
        AssertRecorder asserts;
        RecordingLogger target;
        {
            // The destructor compares the steps used with the number announced, so the object has
            // to be gone before the assertions are examined below.
            zpFactory::Private::CombinedProgressLogger combined(&target, 3, 33);
            // Each call moves on by one step, so c.step calls select that step. The loop after the
            // progress call uses up the rest, which keeps the destructor's count satisfied.
            for (unsigned i = 0; i < c.step; ++i)
                combined.UseForStep();
            combined.DoUpdateProgress(c.percent, "m");
            for (unsigned i = c.step; i < 3; ++i)
                combined.UseForStep();
        }
        EXPECT_THAT(target.progress, ElementsAre(Recorded{c.expected, "m"})) << c.step << " " << c.percent;
        EXPECT_TRUE(AssertRecorder::Messages().empty());
    }
}

TEST(CombinedProgress, MisuseIsReportedAndChangesNothing)
{
    AssertRecorder asserts;
    RecordingLogger target;
    {
        // Two assertions come from this block: progress reported before any step was chosen, then
        // the destructor finding 0 steps of 2.
        zpFactory::Private::CombinedProgressLogger combined(&target, 2, 50);
        combined.DoUpdateProgress(10, nullptr);
    }
    {
        // Here the second UseForStep passes the announced count of 1 and asserts, and the
        // destructor asserts again on 2 against 1.
        zpFactory::Private::CombinedProgressLogger combined(&target, 1, 100);
        combined.UseForStep();
        combined.UseForStep();
    }
    EXPECT_THAT(
        AssertRecorder::Messages(),
        ElementsAre(
            HasSubstr("UseForStep() must be called before using this object"),
            "Not enough calls to UseForStep() or ctor numSteps is too high [m_curStep == m_numSteps]",
            "Too many calls to UseForStep() or ctor numSteps is too low [m_curStep <= m_numSteps]",
            "Not enough calls to UseForStep() or ctor numSteps is too high [m_curStep == m_numSteps]"))
        << "the count is checked both ways";
    AssertRecorder::Messages().clear();
    // None of the 3 steps is used, which would assert on a normal exit. While an exception unwinds
    // the stack, unfinished steps are expected, so the destructor keeps quiet.
    try
    {
        zpFactory::Private::CombinedProgressLogger combined(&target, 3, 33);
        throw std::runtime_error("failure");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_TRUE(AssertRecorder::Messages().empty()) << "no step check while an exception is in flight";
}

// A simulated USB 3.0 board with firmware regions, opened, on a virtual clock.
class FirmwareUpdateTest : public testing::Test
{
protected:
    // The bus and clock are declared ahead of the two scoped members that put them in use, so they
    // exist before they are installed and outlast that use.
    FirmwareUpdateTest() : m_useBus(bus), m_useClock(clock)
    {
        bus.SetLogContents(true);
        zpInstallUsb3Kind();
        zpTUsb3SimBoardOptions options;
        options.capabilities = 0x10;
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "FW00000001", options);
        // A borrowed pointer, taken before ownership moves to the bus in the next statement. The
        // cast relies on the board being made with this kind of personality.
        firmware = static_cast<zpSim::Usb3Firmware*>(made.personality.get());
        boardId = bus.Plug(std::move(made.record), std::move(made.personality));
        device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("FW00000001"));
        EXPECT_TRUE(device->IsOpen());
        // Opening the device causes traffic of its own. Clearing it leaves just the requests of
        // the update for Trail.
        bus.ClearLog();
    }

    // Writes firmware.toml and returns the folder as a directory name.
    wxFileName Directory(const std::string& toml)
    {
        // Overwrites the file of an earlier call but leaves the images in the folder, so loops
        // over many configurations can share them.
        folder.Write("firmware.toml", toml);
        return wxFileName::DirName(folder.Path().string());
    }
    std::string TomlPath() const { return folder / "firmware.toml"; }

    void Execute(const wxFileName& directory, std::string* running = nullptr)
    {
        // Builds a new update for each call, so no state is carried over from one run to the next.
        zpFactory::Programming::FirmwareUpdate(logger, device.get(), directory, running).Execute();
    }

    // The message of the std::runtime_error that Execute throws, "" when it throws none.
    std::string ErrorOf(const std::string& toml)
    {
        // A device failure gets the prefix "device: ", so it can't be mistaken for the
        // configuration error a test expects.
        try
        {
            Execute(Directory(toml));
        }
        catch (const zpFactory::Device::Exception& e)
        {
            return std::string("device: ") + e.what();
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return "";
    }

    // The vendor requests on the wire, consecutive repeats folded: "B3 OUT x3".
    std::vector<std::string> Trail() const
    {
        std::vector<std::string> out;
        std::string last;
        int repeats = 0;
        // Closes the current run. On the first call no run is open and repeats is 0, so no empty
        // entry is added.
        auto flush = [&]
        {
            if (repeats)
                out.push_back(repeats == 1 ? last : last + " x" + std::to_string(repeats));
        };
        for (const zpSim::LoggedTransfer& t : bus.LogOf(boardId))
        {
            // Only control transfers are listed; data moving over other endpoints doesn't appear
            // in the trail.
            if (t.kind != zpSim::TransferKind::ControlOut && t.kind != zpSim::TransferKind::ControlIn)
                continue;
            char text[32];
            // Only the request code and direction take part in folding. Four reads at different
            // addresses still become one "B7 IN x4".
            std::snprintf(text, sizeof text, "%02X %s", t.setup.request, t.setup.IsIn() ? "IN" : "OUT");
            if (text == last)
                ++repeats;
            else
            {
                flush();
                last = text;
                repeats = 1;
            }
        }
        // The last run has no successor to close it, so it is written here. An empty log yields an
        // empty list.
        flush();
        return out;
    }

    zpSim::SimBus bus;
    zpPlatform::VirtualClock clock;
    zpPlatform::ScopedUsbBackend m_useBus;
    zpPlatform::ScopedClock m_useClock;
    zpSim::Usb3Firmware* firmware = nullptr;
    zpSim::BoardId boardId = 0;
    std::unique_ptr<zpCTavrel> device;
    ScratchFolder folder;
    RecordingLogger logger;
};

constexpr const char* kRunningGroup = R"([running_firmware]
vid = "0x2F1D"
pid = 0x0126
device_id = "Bench board"
product_name = "QB4100-K160T"
manufacturer_name = "Maker"
firmware_string = "2.1"
fx3_firmware = "running.img"
)";

// The running group with one key replaced (or removed, for an empty value).
std::string RunningGroupWith(const std::string& key, const std::string& value)
{
    // The value is inserted as written, so a TOML string has to bring its own quotes. Replacing a
    // key keeps the other lines where they are; removing one moves the later lines up.
    std::string out;
    std::istringstream lines(kRunningGroup);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind(key + " =", 0) == 0)
        {
            if (!value.empty())
                out += key + " = " + value + "\n";
        }
        else
            out += line + "\n";
    }
    return out;
}

TEST_F(FirmwareUpdateTest, ErrorsInTheFileNameTheirGroupLineAndFileAndTouchNothing)
{
    struct Case
    {
        std::string key, value;
        std::string text;
        int line;
    };
    // The text fields are 64 and 128 bytes with a terminating zero, which leaves 63 and 127
    // characters: 64 is too long by 1 and 130 by 3.
    const std::string long64(64, 'd'), long130(130, 'p');
    // A missing key is reported at the group's line, a bad value at its own. Hexadecimal text must
    // fit a signed 32-bit number: "7FFFFFFF" is parsed and then found out of range, while
    // "80000000" is not parsed at all. 4294967296 is 2^32, which would pass as 0 if it were cut to
    // 32 bits.
    const std::vector<Case> cases = {
        {"vid", "", R"(Required key "vid" not found)", 1},
        {"vid", "true", R"(Key "vid" must be an integer.)", 2},
        {"vid", "1.5", R"(Key "vid" must be an integer.)", 2},
        {"vid", "\"04B4 \"", R"(Value of the key "vid" doesn't contain a valid hexadecimal integer.)", 2},
        {"vid", "\"\"", R"(Value of the key "vid" doesn't contain a valid hexadecimal integer.)", 2},
        {"vid", "\"0x\"", R"(Value of the key "vid" doesn't contain a valid hexadecimal integer.)", 2},
        {"vid", "\"FFFFFFFF\"", R"(Value of the key "vid" doesn't contain a valid hexadecimal integer.)", 2},
        {"vid", "\"80000000\"", R"(Value of the key "vid" doesn't contain a valid hexadecimal integer.)", 2},
        {"vid", "-1", R"(Value -1 of the key "vid" is out of range (0..ffff).)", 2},
        {"vid", "65536", R"(Value 65536 of the key "vid" is out of range (0..ffff).)", 2},
        {"vid", "4294967296", R"(Value 4294967296 of the key "vid" is out of range (0..ffff).)", 2},
        {"vid", "\"0x10000\"", R"(Value 65536 of the key "vid" is out of range (0..ffff).)", 2},
        {"vid", "\"7FFFFFFF\"", R"(Value 2147483647 of the key "vid" is out of range (0..ffff).)", 2},
        {"vid", "\"-80000000\"", R"(Value -2147483648 of the key "vid" is out of range (0..ffff).)", 2},
        {"pid", "\" -0x1\"", R"(Value -1 of the key "pid" is out of range (0..ffff).)", 3},
        {"pid", "[1]", R"(Key "pid" must be an integer.)", 3},
        {"device_id", "5", R"(Key "device_id" must be a string.)", 4},
        {"device_id", "\"" + long64 + "\"",
         "Value \"" + long64 + "\" of the key \"device_id\" is too long by 1 characters.", 4},
        {"product_name", "\"" + long130 + "\"",
         "Value \"" + long130 + "\" of the key \"product_name\" is too long by 3 characters.", 5},
        {"manufacturer_name", "", R"(Required key "manufacturer_name" not found)", 1},
        {"firmware_string", "2", R"(Key "firmware_string" must be a string.)", 7},
        {"fx3_firmware", "{ a = 1 }", R"(Key "fx3_firmware" must be a string.)", 8},
    };
    for (const Case& c : cases)
    {
        // The log is emptied for each case, so the check on Trail shows that this very file caused
        // no transfer.
        bus.ClearLog();
        const std::string message = ErrorOf(RunningGroupWith(c.key, c.value));
        EXPECT_EQ(message, c.text + " in the group \"running_firmware\" at line " + std::to_string(c.line) +
                               " in the configuration file \"" + TomlPath() + "\".")
            << c.key << " = " << c.value;
        EXPECT_THAT(Trail(), ElementsAre()) << c.key << " = " << c.value;
    }
}

TEST_F(FirmwareUpdateTest, UsbIdsAreIntegersOrWholeHexadecimalStrings)
{
    // A bare number is decimal (1204 is 0x04B4), a string is hexadecimal with or without "0x". A
    // leading space and a sign are accepted in a string, whereas trailing characters are refused
    // in the test above.
    const std::map<std::string, uint16_t> accepted = {
        {"\"0x04b4\"", 0x04B4}, {"1204", 0x04B4},  {"\" +0X4b4\"", 0x04B4}, {"\"4b4\"", 0x04B4},
        {"\"0\"", 0},           {"65535", 0xFFFF}, {"\"ffff\"", 0xFFFF},    {"\"-0\"", 0},
    };
    for (const auto& [value, expected] : accepted)
    {
        zpFactory::Programming::ConfigurationFile file(Directory(RunningGroupWith("vid", value)),
                                                       "firmware.toml");
        EXPECT_EQ(ReadFirmwareConfiguration(*file.FindGroup("running_firmware")).VID, expected) << value;
    }
}

TEST_F(FirmwareUpdateTest, TheConfigurationBlockOfAGroup)
{
    // 63 characters are the longest text accepted for this field.
    const std::string deviceId(63, 'i');
    zpFactory::Programming::ConfigurationFile file(
        Directory(RunningGroupWith("device_id", "\"" + deviceId + "\"")), "firmware.toml");
    const FWCfg cfg = ReadFirmwareConfiguration(*file.FindGroup("running_firmware"));
    const std::array<uint8_t, FWCfg::WireSize> bytes = zpEncodeFWCfg(cfg);

    std::array<uint8_t, 460> expected{};
    // Both ids stand low byte first: 0x2F1D as 1D 2F at offset 4, 0x0126 as 26 01 at offset 6.
    const uint8_t head[] = {0x86, 0x97, 0xDD, 0x97, 0x1D, 0x2F, 0x26, 0x01, 0xFF, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), expected.begin());
    // Copies the characters alone. The array starts out zeroed, so the terminator and the unused
    // rest of each field are already there, and the comparison also demands those zeros from the
    // encoder.
    auto put = [&](size_t at, const std::string& text)
    { std::copy(text.begin(), text.end(), expected.begin() + at); };
    put(12, deviceId); // byte 75 stays the terminating zero
    put(76, "QB4100-K160T");
    put(204, "Maker");
    put(332, "2.1");
    EXPECT_EQ(bytes, expected);
}

TEST_F(FirmwareUpdateTest, GroupsThatAreNotTablesCountAsAbsentAndTheirReaderErrorsPassThrough)
{
    // The names are present, but as a string, a number and an array. Each step is passed over and
    // still reports its end, 33, 66 and 100, so progress is complete with nothing to do.
    Execute(Directory("factory_firmware = \"x\"\nrunning_firmware = 3\nbootloader = [1]\nother = 1\n"));
    EXPECT_THAT(logger.progress, ElementsAre(Recorded{33, std::nullopt}, Recorded{66, std::nullopt},
                                             Recorded{100, std::nullopt}));
    EXPECT_TRUE(logger.lines.empty());
    EXPECT_THAT(Trail(), ElementsAre());

    // Errors of the TOML reader reach the caller with their own type, for a malformed file as well
    // as for a missing one.
    EXPECT_THROW(Execute(Directory("[running_firmware\n")), zpPlatform::TomlFileError);
    EXPECT_THROW(Execute(wxFileName::DirName((folder / "missing"))), zpPlatform::TomlFileError);
    // Ten thousand levels took the parser's recursion past the end of the wizard thread's stack.
    try
    {
        Execute(Directory("[running_firmware]\nvid = " + std::string(10000, '[') + std::string(10000, ']') +
                          "\n"));
        ADD_FAILURE() << "a file nested ten thousand levels deep was read";
    }
    catch (const zpPlatform::TomlFileError& e)
    {
        // The depth is limited while parsing, so the input ends in an ordinary error that carries
        // a line number.
        EXPECT_EQ(e.Reason(), "arrays and tables are nested deeper than 100 levels at line 2");
    }
}

TEST_F(FirmwareUpdateTest, ADeviceThatIsNotUsb3FailsBeforeTheFileIsRead)
{
    zpCTavrel closed;
    try
    {
        // The file is malformed on purpose. Had it been read first, a TomlFileError would have
        // come instead of the device exception.
        zpFactory::Programming::FirmwareUpdate(logger, &closed, Directory("[broken"), nullptr).Execute();
        FAIL() << "no exception";
    }
    catch (const zpFactory::Device::Exception& e)
    {
        EXPECT_STREQ(e.what(), "Can't program firmware for a non-USB3 device.");
        EXPECT_EQ(e.GetCode(), 0);
    }
}

// Each byte is seed + 7 * i modulo 256, so seed 3 starts 3, 10, 17. As 7 is odd the pattern
// repeats only after 256 bytes, and shifted or swapped pieces show up in a comparison.
std::string Image(size_t size, uint8_t seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

TEST_F(FirmwareUpdateTest, RunningFirmwareThenBootloaderInOrderWithProgressPerStep)
{
    const std::string running = Image(300, 3), loader = Image(100, 9);
    folder.Write("sub/running.img", running);
    folder.Write("boot.img", loader);
    // A starting value that differs from the result shows that the update really wrote the text.
    std::string version = "unchanged";
    // The dot segments in the image path check that it is resolved against the directory of the
    // file.
    Execute(Directory(RunningGroupWith("fx3_firmware", "\"./sub/../sub/running.img\"") +
                      "[bootloader]\nfx3_bootloader = \"boot.img\"\n"),
            &version);
    EXPECT_EQ(version, "2.1");

    // Texts of the running configuration, the running image erased, written and read back, the
    // boot choice, the bootloader written in 32-byte pieces and read back.
    EXPECT_THAT(Trail(),
                ElementsAre("B3 OUT", "B7 IN x4", "B3 OUT", "B7 IN x4", "B3 OUT", "B7 IN x4", "B7 OUT",
                            "B7 IN x4", "B7 OUT", "B7 IN x4", "B7 OUT", "B7 IN x4", "B7 OUT", "B7 IN x4",
                            "B8 OUT x2", "B9 IN x2", "B3 OUT", "BC OUT x4", "BC IN x4"));
    EXPECT_EQ(firmware->Identity(1).firmware[0], '2');
    const auto flash = firmware->BootFlash().Bytes();
    EXPECT_EQ(std::string(flash.begin() + 0xC0000, flash.begin() + 0xC0000 + 300), running);
    // The 100 bytes travel as 32 + 32 + 32 + 4, hence four BC requests each way. The pieces end at
    // 32, 64 and 96 percent, which on the third step's share of 33 gives 66 + 10, 66 + 21 and 66 +
    // 31, that is 76, 87 and 97.
    EXPECT_EQ(std::string(firmware->Region(0).begin(), firmware->Region(0).begin() + 100), loader);
    EXPECT_EQ(firmware->BootChoice(), 1);

    // Step 1 absent (33); step 2 the running image, whose own 0 to 100 (erase, write, read
    // back) lands on 33 to 66; step 3 the bootloader (written, then read back, each pass to
    // 100 %) on 66 to 99, its 100 % passed on as 100; then the closing 100.
    EXPECT_THAT(logger.Percentages(), ElementsAre(33, 33, 33, 34, 37, 40, 43, 46, 56, 57, 63, 64, 66, 66, 66,
                                                  66, 76, 87, 97, 100, 66, 76, 87, 97, 100, 100));
    // Entry 0 is the end of the absent first step, entry 1 the opening of the second at 33 and
    // entry 14 the opening of the third at 66. The title of a step comes with its opening call.
    EXPECT_EQ(logger.progress[1].message, "Programming running firmware");
    EXPECT_EQ(logger.progress[14].message, "Programming firmware bootloader");
    // The other calls must pass null, not an empty text or the title again.
    for (size_t i = 0; i < logger.progress.size(); ++i)
    {
        if (i != 1 && i != 14)
        {
            EXPECT_EQ(logger.progress[i].message, std::nullopt) << i;
        }
    }

    // The list is exact: the configuration is logged field by field before anything is programmed,
    // and the bootloader step adds no line.
    EXPECT_THAT(logger.lines,
                ElementsAre("4: FWCfg.VID = 0x2F1D", "4: FWCfg.PID = 0x0126", "4: FWCfg.Manufacturer = Maker",
                            "4: FWCfg.Product = QB4100-K160T", "4: FWCfg.Firmware = 2.1",
                            "4: FWCfg.DeviceID = Bench board", "4: FWCfg.DeviceID = 255",
                            "4: Programming running configuration", "4: Programming running firmware"));
}

// Execute itself does not confine images to the folder of the configuration. That rule belongs to
// CheckImagesInsideDirectory, a separate call covered by the next test.
TEST_F(FirmwareUpdateTest, AbsoluteImagePathsAreUsedAsTheyAre)
{
    ScratchFolder elsewhere;
    const std::string image = elsewhere.Write("boot.img", Image(40, 1));
    Execute(Directory("[bootloader]\nfx3_bootloader = \"" + image + "\"\n"));
    EXPECT_EQ(std::string(firmware->Region(0).begin(), firmware->Region(0).begin() + 40), Image(40, 1));
}

TEST_F(FirmwareUpdateTest, ABundleMayNameOnlyWholeImagesInsideItsOwnFolderThatFitTheirRegions)
{
    folder.Write("boot.img", Image(40, 1));
    folder.Write("sub/running.img", Image(40, 2));
    folder.Write("empty.img", "");
    // 262144 bytes fill the running region exactly, and the next file is one byte larger. The same
    // 262144 bytes are too many for the bootloader, whose region takes 65536.
    folder.Write("largest.img", Image(256 * 1024, 3));
    folder.Write("large.img", Image(256 * 1024 + 1, 3));
    // The link points to a file that exists, so the refusal is due to its being a link and not to
    // a missing target.
    std::filesystem::create_symlink("/etc/passwd", folder / "link.img");
    struct Case
    {
        std::string toml;
        std::string refusal; // the specific text, "" when accepted
        int line;
    };
    const std::string boot = "[bootloader]\nfx3_bootloader = ";
    auto running = [](const std::string& path)
    { return RunningGroupWith("fx3_firmware", "\"" + path + "\""); };
    const std::string outside = "\" of the key \"fx3_firmware\" leads outside the update bundle.";
    // The path is judged before the file is looked for: "sub/../../boot.img" is refused for
    // leaving the folder, whereas "./sub/./../boot.img" stays inside and is accepted. Groups other
    // than those the update reads are ignored, as the last case shows.
    const std::vector<Case> cases = {
        {running("/etc/passwd"), "The path \"/etc/passwd" + outside, 8},
        {running("../running.img"), "The path \"../running.img" + outside, 8},
        {boot + "\"sub/../../boot.img\"\n",
         "The path \"sub/../../boot.img\" of the key \"fx3_bootloader\" leads outside the update bundle.", 2},
        {running("absent.img"),
         "The image \"absent.img\" of the key \"fx3_firmware\" is missing from the update bundle.", 8},
        {running("."), "The image \".\" of the key \"fx3_firmware\" is not a file.", 8},
        {running("sub"), "The image \"sub\" of the key \"fx3_firmware\" is not a file.", 8},
        {running("link.img"), "The image \"link.img\" of the key \"fx3_firmware\" is not a file.", 8},
        {running("empty.img"), "The image \"empty.img\" of the key \"fx3_firmware\" is empty.", 8},
        {running("large.img"),
         "The image \"large.img\" of the key \"fx3_firmware\" holds 262145 bytes, more than the 262144 bytes "
         "of "
         "its flash region.",
         8},
        {boot + "\"sub/running.img\"\n" + running("largest.img"), "", 0},
        {boot + "\"largest.img\"\n",
         "The image \"largest.img\" of the key \"fx3_bootloader\" holds 262144 bytes, more than the 65536 "
         "bytes "
         "of its flash region.",
         2},
        {boot + "\"./sub/./../boot.img\"\n", "", 0},
        {running("sub/running.img") + boot + "\"boot.img\"\n", "", 0},
        {"[other]\nfx3_firmware = \"/etc/passwd\"\n", "", 0},
    };
    for (const Case& c : cases)
    {
        const wxFileName directory = Directory(c.toml);
        // Stays empty when nothing is thrown, which is how an accepted configuration is
        // recognised.
        std::string message;
        try
        {
            zpFactory::Programming::CheckImagesInsideDirectory(directory);
        }
        catch (const std::runtime_error& e)
        {
            message = e.what();
        }
        // Looking at the first group is enough, because the cases that hold both groups are
        // accepted ones and need no group name.
        const std::string group = c.toml.rfind("[bootloader]", 0) == 0 ? "bootloader" : "running_firmware";
        EXPECT_EQ(message, c.refusal.empty() ? ""
                                             : c.refusal + " in the group \"" + group + "\" at line " +
                                                   std::to_string(c.line) + " in the configuration file \"" +
                                                   TomlPath() + "\".")
            << c.toml;
    }
}

TEST_F(FirmwareUpdateTest, ADeviceFailureStopsTheUpdateAtOnce)
{
    folder.Write("factory.img", Image(40, 1));
    folder.Write("running.img", Image(40, 2));
    // Replaces the word everywhere in the group, so the header becomes [factory_firmware] and the
    // image "factory.img", both matching what the test has set up.
    const std::string factory =
        std::regex_replace(std::string(kRunningGroup), std::regex("running"), "factory");
    try
    {
        // A valid running group follows the factory group. It would leave requests in the trail if
        // the update went on after the failure.
        Execute(Directory(factory + kRunningGroup));
        FAIL() << "no exception";
    }
    catch (const zpFactory::Device::Exception& e)
    {
        // Boards take no factory configuration.
        EXPECT_STREQ(e.what(), "Failed to program factory configuration");
        EXPECT_EQ(e.GetCode(), -15);
    }
    EXPECT_THAT(Trail(), ElementsAre()) << "nothing after the failure";
}

TEST_F(FirmwareUpdateTest, TheRunningTextIsHandedBackEvenWhenItsImageFails)
{
    folder.Write("running.img", Image(300, 2));
    std::string version;
    // The hook pulls the board in the middle of the second step, whose share of the scale is 33 to
    // 66. Percentages on the bounds are excluded, so the image is under way and not just announced
    // or finished.
    logger.onProgress = [&](int percent)
    {
        if (percent > 33 && percent < 66 && boardId)
        {
            bus.Unplug(boardId); // the board is pulled while its image is written
            // Zero marks the board as gone, so later progress calls don't unplug it again.
            boardId = 0;
        }
    };
    try
    {
        // The bootloader group is there to be skipped: progress must end below 66, where its step
        // would begin.
        Execute(Directory(std::string(kRunningGroup) + "[bootloader]\nfx3_bootloader = \"running.img\"\n"),
                &version);
        FAIL() << "no exception";
    }
    catch (const zpFactory::Device::Exception& e)
    {
        EXPECT_STREQ(e.what(), "Failed to program running firmware");
        EXPECT_LT(e.GetCode(), 0);
    }
    // The text is handed over before the image is programmed, so a caller receives it despite the
    // exception.
    EXPECT_EQ(version, "2.1");
    EXPECT_EQ(logger.progress.back().percent < 66, true) << "the bootloader step was not reached";
}

TEST_F(FirmwareUpdateTest, AMissingImageIsADeviceFailure)
{
    try
    {
        // CheckImagesInsideDirectory would report the missing file up front. Execute alone notices
        // it once the step has begun, and then as a device failure with a code.
        Execute(Directory("[bootloader]\nfx3_bootloader = \"nowhere.img\"\n"));
        FAIL() << "no exception";
    }
    catch (const zpFactory::Device::Exception& e)
    {
        EXPECT_STREQ(e.what(), "Failed to program firmware bootloader");
        EXPECT_EQ(e.GetCode(), -7);
    }
    EXPECT_THAT(Trail(), ElementsAre("B3 OUT")) << "the boot choice is written before the image";
}

} // namespace
