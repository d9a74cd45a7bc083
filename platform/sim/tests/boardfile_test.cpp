/*
 * Checks how a TOML list of simulated boards becomes boards on a bus. Text goes through a
 * temporary file into ReadBoardFile, whose declarations InstallBoards then plugs or refuses one by
 * one. Malformed files must fail in the reading with a message naming the file, while an unknown
 * kind or missing identifiers fail only at installation and leave the other boards alone. The last
 * test needs no file and reads the firmware and speed keys from a declaration directly.
 */
#include "platform/sim/boardfile.h"

#include "platform/usb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

using namespace zpSim;

namespace
{

// Gives each test one file of its own and undoes the shared state it may have set.
class BoardFileTest : public testing::Test
{
protected:
    std::string Write(const std::string& text)
    {
        std::ofstream(path) << text;
        return path;
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        // The resolver outlives a test, so it is emptied here, or the next test would still know
        // this one's models.
        SetModelResolver({});
    }

    // Named after the running test, so that tests run side by side do not overwrite each other's
    // file.
    std::string path = testing::TempDir() + "sim-boards-" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + ".toml";
};

// Returns the message of the failure, or an empty string if the file was read. Exceptions not
// derived from std::runtime_error pass through and fail the test.
std::string ReadError(const std::string& path)
{
    try
    {
        ReadBoardFile(path);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

} // namespace

TEST_F(BoardFileTest, DeclaredBoardsArePluggedAndUnbuiltKindsRefusedByName)
{
    SetModelResolver(
        [](const std::string& model) -> std::optional<std::pair<uint16_t, uint16_t>>
        {
            if (model == "QB4100-K160T")
                return std::make_pair(uint16_t{0x2F1D}, uint16_t{0x0126});
            return std::nullopt;
        });
    const auto boards = ReadBoardFile(Write(R"(
[[board]]
kind = "generic"
serial = "GEN0000001"
model = "QB4100-K160T"
bcd_device = 0x0203

[[board]]
kind = "usb3"
serial = "U300000001"
model = "QB4100-K160T"

[[board]]
kind = "generic"
serial = "RAW"
vid = 0x1234
pid = 0x5678
instance = "6&11112222&0&1"
speed = "super"
held = true
)"));
    // The unbuilt kind is still read as a declaration; its refusal comes from InstallBoards.
    ASSERT_EQ(boards.size(), 3u);
    EXPECT_EQ(boards[0].Integer("bcd_device"), 0x0203);

    SimBus bus;
    const InstallReport report = InstallBoards(bus, boards);
    ASSERT_EQ(report.plugged.size(), 2u);
    ASSERT_EQ(report.refused.size(), 1u);
    // Messages count boards from 1 in file order, so the second table is board 2.
    EXPECT_EQ(report.refused[0],
              "board 2 (serial \"U300000001\"): kind \"usb3\" has no simulated personality in this build");

    const auto first = bus.Record(report.plugged[0]);
    // The file gives no pid for this board, so the number can only come from the resolver.
    EXPECT_EQ(first->productId, 0x0126);
    EXPECT_EQ(first->bcdDevice, 0x0203);
    EXPECT_EQ(first->serialNumber, "GEN0000001");
    // The refused board leaves no gap: the third declaration is the second one plugged.
    const auto raw = bus.Record(report.plugged[1]);
    EXPECT_EQ(raw->vendorId, 0x1234);
    EXPECT_EQ(raw->instance, "6&11112222&0&1");
    EXPECT_EQ(raw->speed, zpPlatform::USB_SPEED_SUPER);
    EXPECT_TRUE(raw->heldByAnotherProcess);
}

TEST_F(BoardFileTest, AKindRegisteredLaterIsUsed)
{
    // Nothing here takes the kind out again, so it stays registered for tests that follow in the
    // same process.
    RegisterBoardKind("test-kind",
                      [](const BoardDeclaration& board)
                      {
                          SimulatedBoard made;
                          made.record = UsbBoardRecord::WithSerial(0x2F1D, 0x0135, board.serial);
                          return made;
                      });
    SimBus bus;
    const auto report =
        InstallBoards(bus, ReadBoardFile(Write("[[board]]\nkind = \"test-kind\"\nserial = \"K\"\n")));
    EXPECT_TRUE(report.refused.empty());
    EXPECT_EQ(report.plugged.size(), 1u);
    EXPECT_TRUE(IsBoardKindAvailable("test-kind"));
}

// No resolver is set in this test, so the model yields no identifiers, and the file gives neither
// vid nor pid.
TEST_F(BoardFileTest, ABoardWithoutIdentifiersIsRefused)
{
    SimBus bus;
    const auto report = InstallBoards(
        bus, ReadBoardFile(Write("[[board]]\nkind = \"generic\"\nserial = \"S\"\nmodel = \"Nope\"\n")));
    ASSERT_EQ(report.refused.size(), 1u);
    EXPECT_EQ(report.refused[0],
              "board 1 (serial \"S\"): needs a model the product tables know, or both vid and pid");
}

TEST_F(BoardFileTest, MalformedFilesAreRefusedWithTheReason)
{
    struct Case
    {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"[[board]]\nkind = \"generic\"\n", "board 1 has no \"serial\""},
        {"[[board]]\nserial = \"S\"\n", "board 1 has no \"kind\""},
        {"[[board]]\nkind = \"generic\"\nserial = \"S\"\nvid = 70000\n",
         "\"vid\" must be a number from 0 to 0xFFFF"},
        {"board = 3\n", "\"board\" must be a list of tables"},
        {"[[board]\n", ""},
        // A literal string holding invalid UTF-8 once made the TOML parser read past its buffer.
        {"a='\xCF'", "not valid UTF-8"},
        {"[[board]]\nkind = '''\xCF'''\nserial = \"S\"\n", "not valid UTF-8"},
        // Ten thousand levels took the parser's recursion past the end of the stack.
        {"[[board]]\nkind = \"generic\"\nserial = \"S\"\nx = " + std::string(10000, '[') +
             std::string(10000, ']') + "\n",
         "nested deeper than 100 levels at line 4"},
        {std::string(120, '{'), "nested deeper than 100 levels at line 1"},
    };
    for (const Case& c : cases)
    {
        // Each case overwrites the same file, so the path in the message stays the same.
        const std::string error = ReadError(Write(c.text));
        EXPECT_NE(error.find("Simulated boards file " + path + ": "), std::string::npos) << c.text;
        // An empty expected text is found at position 0, so the case with the unclosed bracket
        // checks only the file name in front, not the parser's wording.
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    EXPECT_NE(ReadError(path + ".missing"), "");
    // A FIFO would hold the reading thread until something writes to it; a link to a device
    // would be read until the memory runs out.
    const std::string fifo = path + ".fifo";
    // TearDown removes only the fixture's own path, so the FIFO is unlinked in the test itself.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadError(fifo), "Simulated boards file " + fifo + ": Not a regular file");
    ::unlink(fifo.c_str());
    EXPECT_EQ(ReadError("/dev/zero"), "Simulated boards file /dev/zero: Not a regular file");
}

TEST(BoardDeclarationTest, FirmwareAndSpeedKeysAreReadOrRefused)
{
    // An absent firmware or speed leaves the key out of the declaration, so that the default
    // passed by the caller applies. The version and busSpeed of an invalid row are not looked at.
    struct Case
    {
        std::optional<std::string> firmware;
        std::optional<std::string> speed;
        // Whether the board can run at super speed: "super" is accepted with true and refused with
        // false.
        bool superSpeed;
        bool valid;
        std::pair<uint8_t, uint8_t> version;
        uint8_t busSpeed;
    };
    // A version is two numbers of one byte each, not a decimal fraction: "2.10" is {2, 10}, and
    // "256.0" is refused because 256 does not fit.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, true, true, {3, 0}, zpPlatform::USB_SPEED_HIGH},
        {"1.4", "full", false, true, {1, 4}, zpPlatform::USB_SPEED_FULL},
        {"2.10", "super", true, true, {2, 10}, zpPlatform::USB_SPEED_SUPER},
        {"2", "high", true, false, {}, 0},
        {"2.0.1", "high", true, false, {}, 0},
        {"256.0", "high", true, false, {}, 0},
        {"v2.0", "high", true, false, {}, 0},
        {"2.0", "super", false, false, {}, 0},
        {"2.0", "low", true, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        BoardDeclaration board;
        if (c.firmware)
            board.settings["firmware"] = *c.firmware;
        if (c.speed)
            board.settings["speed"] = *c.speed;
        const std::string what = c.firmware.value_or("-") + " " + c.speed.value_or("-");
        if (!c.valid)
        {
            // A throw from either call is enough. Each invalid row has just one bad key, so the
            // row shows which of the two must have refused.
            EXPECT_ANY_THROW({
                board.FirmwareVersion("3.0");
                board.Speed("high", c.superSpeed);
            }) << what;
            continue;
        }
        // With both keys absent, the defaults "3.0" and "high" must come back as {3, 0} and
        // USB_SPEED_HIGH.
        EXPECT_EQ(board.FirmwareVersion("3.0"), c.version) << what;
        EXPECT_EQ(board.Speed("high", c.superSpeed), c.busSpeed) << what;
    }
}
