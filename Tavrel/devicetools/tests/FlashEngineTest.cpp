// The flash engine against simulated USB 3.0 boards: the FPGA flash through the flash-loader
// design, the system flash with its boot reset profile, and the FMC EEPROM. Flash contents are
// read from the simulated chips, traffic from the bus log, and all waiting runs on a virtual clock.

#include "FlashOperation.h"
#include "platform/clock.h"
#include "platform/sim/bus.h"
#include "sim/common/bitstream.h"
#include "zpCTavrel.h"
#include "zpCUsb3Tavrel.h"
#include "zpDeviceKinds.h"
#include "zpUsb3SimBoard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
constexpr size_t kSector = 65536;

Bytes Pattern(size_t length, uint8_t seed = 1)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251); // never four 0xFF in a row
    return bytes;
}

class FlashEngineTest : public testing::Test
{
protected:
    FlashEngineTest() : m_useBus(m_bus), m_useClock(clock)
    {
        m_bus.SetLogContents(true);
        m_savedKinds = zpGetDeviceKind(zpEDeviceKindSlot::Usb3);
        zpInstallUsb3Kind();
        m_dir = std::filesystem::temp_directory_path() / ("flashengine-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        // The flash-loader bitstreams are built into bitfiles/ beside the test programs.
        SetFlashLoaderDataDirectory(
            wxString::FromUTF8(std::filesystem::read_symlink("/proc/self/exe").parent_path().string()));
    }
    ~FlashEngineTest() override
    {
        SetFlashLoaderDataDirectory(wxString());
        device.reset();
        zpSetDeviceKind(zpEDeviceKindSlot::Usb3, m_savedKinds);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    void Open(int32_t product = ZP_PRODUCT_QB4100K160T, zpTUsb3SimBoardOptions options = {})
    {
        options.capabilities |= 0x10; // the flash data regions, among them the FMC EEPROM
        zpSim::SimulatedBoard board = zpMakeUsb3SimBoard(product, "SIM0000001", options);
        firmware = static_cast<zpSim::Usb3Firmware*>(board.personality.get());
        boardId = m_bus.Plug(std::move(board.record), std::move(board.personality));
        device = std::make_unique<zpCTavrel>(zpCTavrel::OpenImplementation("SIM0000001"));
        ASSERT_TRUE(device->IsOpen());
        ASSERT_EQ(device->GetDeviceInfo(&info), 0);
        m_bus.ClearLog();
    }

    wxString WriteFile(const Bytes& bytes, const std::string& name = "data.bin")
    {
        const std::filesystem::path path = m_dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return wxString::FromUTF8(path.string());
    }

    FlashTarget Fpga() const { return {FlashKind::FPGAFlash, info.flashFPGA}; }
    FlashTarget System() const { return {FlashKind::SystemFlash, info.flashSystem}; }

    // Runs the operation; `cancelAt` makes the n-th report (from 1) ask to stop.
    bool Run(const FlashOperationData& operation, int cancelAt = 0)
    {
        progress.clear();
        message = "untouched";
        return RunFlashOperation(
            operation, device.get(),
            [this, cancelAt](float percent)
            {
                progress.push_back(percent);
                return cancelAt == 0 || static_cast<int>(progress.size()) < cancelAt;
            },
            &message);
    }

    Bytes FpgaFlashBytes(size_t address, size_t length)
    {
        auto bytes = firmware->FpgaConfigFlash().Memory().Bytes();
        return Bytes(bytes.begin() + address, bytes.begin() + address + length);
    }
    Bytes SystemFlashBytes(size_t address, size_t length)
    {
        auto bytes = firmware->SystemFlash().Bytes();
        return Bytes(bytes.begin() + address, bytes.begin() + address + length);
    }
    // Trigger-in requests of the flash loader (0xC4, index 0x40) for one bit.
    size_t LoaderTriggers(uint16_t bit) const
    {
        size_t n = 0;
        for (const auto& t : m_bus.LogOf(boardId))
            if (t.kind == zpSim::TransferKind::ControlOut && t.setup.request == 0xC4 &&
                t.setup.index == 0x40 && t.setup.value == bit)
                ++n;
        return n;
    }
    size_t Requests(uint8_t request) const
    {
        size_t n = 0;
        for (const auto& t : m_bus.LogOf(boardId))
            if ((t.kind == zpSim::TransferKind::ControlOut || t.kind == zpSim::TransferKind::ControlIn) &&
                t.setup.request == request)
                ++n;
        return n;
    }
    std::string Path(const char* name) const { return (m_dir / name).string(); }

    zpPlatform::VirtualClock clock;
    zpSim::Usb3Firmware* firmware = nullptr;
    zpSim::BoardId boardId = 0;
    std::unique_ptr<zpCTavrel> device;
    zpTDeviceInfo info{};
    std::vector<float> progress;
    wxString message;

    zpSim::SimBus m_bus;

private:
    zpPlatform::ScopedUsbBackend m_useBus;
    zpPlatform::ScopedClock m_useClock;
    zpTDeviceKind m_savedKinds{};
    std::filesystem::path m_dir;
};

void ExpectProgress(const std::vector<float>& seen, const std::vector<float>& expected)
{
    ASSERT_EQ(seen.size(), expected.size()) << testing::PrintToString(seen);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], expected[i], 0.01) << "report " << i;
}

// Raw data into the FPGA flash: the sectors it needs are erased, 1024-byte blocks are written
// with the last one filled with 0xFF, and nothing else of the flash changes. The file is read
// 256 KiB at a time; the last cases end on and just after such a read.
TEST_F(FlashEngineTest, RawDataGoesIntoTheFpgaFlashBlockByBlock)
{
    struct Case
    {
        size_t length;
        uint32_t startSector;
        size_t blocks;
        std::vector<float> progress;
    };
    const Case cases[] = {
        {1, 0, 1, {50, 100, 100}},               // a block of one byte
        {2048, 5, 2, {50, 56.25f, 81.25f, 100}}, // two whole blocks
        {kSector + 1000, 254, 65, {}},           // up to the last sector
        {4 * kSector, 10, 256, {}},              // one whole read
        {4 * kSector + 1000, 20, 257, {}},       // a second read of one short block
        {12 * kSector + 1, 100, 769, {}},        // three whole reads and a block of one byte
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        Open();
        const Bytes data = Pattern(c.length);
        const size_t sectors = (c.length + kSector - 1) / kSector;
        // Old content in the sectors around: outside the run it must stay, inside it is replaced.
        const size_t first = c.startSector - (c.startSector ? 1 : 0);
        const size_t around = std::min<size_t>(c.startSector + sectors + 1, 256) - first;
        firmware->FpgaConfigFlash().Fill(first * kSector, Bytes(around * kSector, 0x5A));
        ASSERT_TRUE(Run(FlashProgramData{Fpga(), WriteFile(data), FlashDataKind::Raw, c.startSector}))
            << message;
        EXPECT_EQ(message, "Flash programming completed successfully.");
        if (!c.progress.empty())
            ExpectProgress(progress, c.progress);
        EXPECT_EQ(progress.back(), 100.0f);
        EXPECT_EQ(firmware->FpgaConfigFlash().WriteCount(), c.blocks);
        EXPECT_EQ(LoaderTriggers(5), c.blocks);
        EXPECT_EQ(LoaderTriggers(3), 1u) << "one erase";
        EXPECT_EQ(LoaderTriggers(6), 0u) << "no quad-enable flash on this board";

        const size_t at = c.startSector * kSector;
        EXPECT_EQ(FpgaFlashBytes(at, c.length), data);
        const size_t padded = c.blocks * 1024;
        EXPECT_EQ(FpgaFlashBytes(at + c.length, padded - c.length), Bytes(padded - c.length, 0xFF));
        EXPECT_EQ(FpgaFlashBytes(at + padded, sectors * kSector - padded),
                  Bytes(sectors * kSector - padded, 0xFF))
            << "erased";
        if (c.startSector > 0)
        {
            EXPECT_EQ(FpgaFlashBytes(at - kSector, kSector), Bytes(kSector, 0x5A))
                << "sector before untouched";
        }
        if (c.startSector + sectors < 256)
        {
            EXPECT_EQ(FpgaFlashBytes(at + sectors * kSector, 16), Bytes(16, 0x5A))
                << "sector after untouched";
        }
        device.reset();
        m_bus.Unplug(boardId);
    }
}

// Configuration data: everything before the first run of four 0xFF bytes is skipped, the
// percentage ends the erase at 45; on a board whose FPGA vendor is 2 the whole file is data.
TEST_F(FlashEngineTest, ConfigurationDataStartsAtTheSyncWord)
{
    const Bytes bitstream = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 300, 1500);
    struct Case
    {
        int32_t product;
        size_t skipped;
    };
    for (const Case& c : {Case{ZP_PRODUCT_QB4100K160T, 300}, Case{ZP_PRODUCT_QM4100, 0}})
    {
        SCOPED_TRACE(c.product);
        Open(c.product);
        ASSERT_TRUE(Run(FlashProgramData{Fpga(), WriteFile(bitstream), FlashDataKind::Configuration, 2}))
            << message;
        EXPECT_EQ(Bytes(bitstream.begin() + c.skipped, bitstream.end()),
                  FpgaFlashBytes(2 * kSector, bitstream.size() - c.skipped));
        EXPECT_NEAR(progress.front(), 45.0f, 0.01);
        EXPECT_EQ(progress.back(), 100.0f);
        device.reset();
        m_bus.Unplug(boardId);
    }
}

TEST_F(FlashEngineTest, ConfigurationWithoutSyncWordIsRefusedBeforeAnyErase)
{
    Open();
    Bytes lateRun = Pattern(40);
    std::fill(lateRun.end() - 5, lateRun.end() - 1, 0xFF); // starts at n - 5: not searched
    for (const Bytes& file : {Bytes{}, lateRun})
    {
        const wxString path = WriteFile(file);
        EXPECT_FALSE(Run(FlashProgramData{Fpga(), path, FlashDataKind::Configuration, 0}));
        EXPECT_EQ(message, "\"" + path + "\" doesn't seem to be a valid bitfile: sync word not found.");
    }
    EXPECT_EQ(LoaderTriggers(3), 0u);
    EXPECT_EQ(Requests(0xC0), 0u) << "the flash loader was not even configured";
}

// Configuration data in the system flash points the boot reset profile at it; raw data does not.
TEST_F(FlashEngineTest, ConfigurationInTheSystemFlashUpdatesTheBootResetProfile)
{
    Open();
    const Bytes bitstream = zpSim::BuildSimBitstream(zpSim::SimDesign{}, 100, 5000);
    const size_t dataLength = bitstream.size() - 100;

    // No valid profile stored: one is made from zeros with only the two fields set.
    ASSERT_TRUE(Run(FlashProgramData{System(), WriteFile(bitstream), FlashDataKind::Configuration, 20}))
        << message;
    EXPECT_EQ(SystemFlashBytes(20 * kSector, dataLength), Bytes(bitstream.begin() + 100, bitstream.end()));
    zpTFPGAResetProfile profile{};
    ASSERT_EQ(device->GetFPGAResetProfile(zpFPGACONFIGURATIONMETHOD_NVRAM, &profile), 0);
    EXPECT_EQ(profile.configFileLocation, 20u);
    EXPECT_EQ(profile.configFileLength, dataLength);
    EXPECT_EQ(profile.doneWaitUS, 0u);

    // A stored profile keeps its other fields.
    profile.doneWaitUS = 1234;
    profile.wireInValues[3] = 0xABCD;
    ASSERT_EQ(device->SetFPGAResetProfile(zpFPGACONFIGURATIONMETHOD_NVRAM, &profile), 0);
    ASSERT_TRUE(Run(FlashProgramData{System(), WriteFile(bitstream), FlashDataKind::Configuration, 30}))
        << message;
    ASSERT_EQ(device->GetFPGAResetProfile(zpFPGACONFIGURATIONMETHOD_NVRAM, &profile), 0);
    EXPECT_EQ(profile.configFileLocation, 30u);
    EXPECT_EQ(profile.doneWaitUS, 1234u);
    EXPECT_EQ(profile.wireInValues[3], 0xABCDu);

    ASSERT_TRUE(Run(FlashProgramData{System(), WriteFile(bitstream), FlashDataKind::Raw, 40})) << message;
    ASSERT_EQ(device->GetFPGAResetProfile(zpFPGACONFIGURATIONMETHOD_NVRAM, &profile), 0);
    EXPECT_EQ(profile.configFileLocation, 30u) << "raw data leaves the profile alone";
    EXPECT_EQ(SystemFlashBytes(40 * kSector, bitstream.size()), bitstream);
}

TEST_F(FlashEngineTest, ErasingRangesAndAllUserSectors)
{
    zpTUsb3SimBoardOptions options;
    Open(ZP_PRODUCT_QB4100K160T, options);
    firmware->FpgaConfigFlash().SetEraseMsPerSector(100); // two sectors per 200 ms poll
    firmware->FpgaConfigFlash().Fill(0, Bytes(8 * kSector, 0x00));

    ASSERT_TRUE(Run(FlashEraseRangeData{Fpga(), 2, 4}));
    EXPECT_EQ(message, "Sectors 2..4 erased successfully.");
    ExpectProgress(progress, {200.0f / 3, 100});
    EXPECT_EQ(FpgaFlashBytes(2 * kSector, 3 * kSector), Bytes(3 * kSector, 0xFF));
    EXPECT_EQ(FpgaFlashBytes(kSector, kSector), Bytes(kSector, 0x00));
    EXPECT_EQ(FpgaFlashBytes(5 * kSector, kSector), Bytes(kSector, 0x00));

    ASSERT_TRUE(Run(FlashEraseAllData{Fpga()}));
    EXPECT_EQ(message, "All sectors erased successfully.");
    EXPECT_EQ(FpgaFlashBytes(0, 256 * kSector), Bytes(256 * kSector, 0xFF));
    EXPECT_EQ(progress.back(), 100.0f);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]) << "a report only when the count moves";

    // The system flash: its user sectors only, one report per sector and none at the end.
    firmware->SystemFlash().Fill(15 * kSector, Bytes(4 * kSector, 0x00));
    ASSERT_TRUE(Run(FlashEraseRangeData{System(), 16, 17}));
    EXPECT_EQ(message, "Sectors 16..17 erased successfully.");
    ExpectProgress(progress, {0, 50});
    EXPECT_EQ(SystemFlashBytes(16 * kSector, 2 * kSector), Bytes(2 * kSector, 0xFF));
    EXPECT_EQ(SystemFlashBytes(15 * kSector, kSector), Bytes(kSector, 0x00)) << "boot sector kept";
    EXPECT_EQ(SystemFlashBytes(18 * kSector, kSector), Bytes(kSector, 0x00));
}

// Sector numbers outside the user sectors, or backwards, are refused before anything is erased.
TEST_F(FlashEngineTest, WrongSectorsAreRefusedWithoutErasing)
{
    Open();
    struct Case
    {
        bool system;
        uint32_t first, last;
        const char* message;
    };
    const Case cases[] = {
        {true, 3, 1, "Invalid sector range 3..1."},
        {true, 10, 16, "Sectors 10..16 lie outside the user sectors 16..255."},
        {true, 255, 256, "Sectors 255..256 lie outside the user sectors 16..255."},
        {false, 250, 300, "Sectors 250..300 lie outside the user sectors 0..255."},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(Run(FlashEraseRangeData{c.system ? System() : Fpga(), c.first, c.last}));
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(firmware->SystemFlash().EraseCount(), 0u);
    EXPECT_EQ(Requests(0xC0), 0u) << "no flash loader configured";
}

// A file that runs past the last user sector is refused before anything is erased.
TEST_F(FlashEngineTest, FileLargerThanTheUserSectorsIsRefusedBeforeErasing)
{
    Open();
    const wxString path = WriteFile(Pattern(kSector + 1));
    EXPECT_FALSE(Run(FlashProgramData{System(), path, FlashDataKind::Raw, 255}));
    EXPECT_EQ(message, "\"" + path + "\" does not fit into the user sectors 16..255 from sector 255.");
    EXPECT_FALSE(Run(FlashProgramData{Fpga(), path, FlashDataKind::Raw, 255}));
    EXPECT_EQ(message, "\"" + path + "\" does not fit into the user sectors 0..255 from sector 255.");
    EXPECT_EQ(firmware->SystemFlash().EraseCount(), 0u);
    EXPECT_EQ(LoaderTriggers(3), 0u);
    EXPECT_TRUE(progress.empty());
}

// An unsupported page size is found before the erase, so the flash keeps its content.
TEST_F(FlashEngineTest, UnsupportedPageSizeIsRefusedBeforeErasing)
{
    Open();
    firmware->SystemFlash().Fill(16 * kSector, Bytes(16, 0x42));
    struct Case
    {
        uint32_t pageSize;
        const char* message;
    };
    for (const Case& c : {Case{768, "Unsupported page size 768"}, Case{0, "Invalid null page size."}})
    {
        FlashTarget target = System();
        target.layout.pageSize = c.pageSize;
        EXPECT_FALSE(Run(FlashProgramData{target, WriteFile(Pattern(100)), FlashDataKind::Raw, 16}));
        EXPECT_EQ(message, c.message);
    }
    FlashTarget noSectors = System();
    noSectors.layout.sectorSize = 0;
    EXPECT_FALSE(Run(FlashProgramData{noSectors, WriteFile(Pattern(100)), FlashDataKind::Raw, 16}));
    EXPECT_EQ(message, "Invalid null sector size.");
    EXPECT_EQ(firmware->SystemFlash().EraseCount(), 0u);
    EXPECT_EQ(SystemFlashBytes(16 * kSector, 16), Bytes(16, 0x42));
}

// System-flash data is read back: a cell that does not take the data fails the programming
// with its address, where it used to be reported as a success.
TEST_F(FlashEngineTest, SystemFlashWritesAreVerified)
{
    Open();
    const Bytes data = Pattern(3000, 0);
    ASSERT_TRUE(Run(FlashProgramData{System(), WriteFile(data), FlashDataKind::Raw, 16})) << message;
    EXPECT_EQ(SystemFlashBytes(16 * kSector, data.size()), data);
    EXPECT_EQ(Requests(0xB6), 3u) << "each block read back";

    firmware->SystemFlash().SetWornByte(16 * kSector + 2048 + 5);
    EXPECT_FALSE(Run(FlashProgramData{System(), WriteFile(data), FlashDataKind::Raw, 16}));
    EXPECT_EQ(message, wxString::Format("Verification failed at address 0x%06X: read 0xFF, written 0x%02X.",
                                        static_cast<unsigned>(16 * kSector + 2048 + 5),
                                        static_cast<unsigned>(data[2048 + 5])));
}

// A flash that takes longer than a burst of polls to finish a write is waited for on the clock;
// one that never finishes times out after a second.
TEST_F(FlashEngineTest, WriteCompletionIsWaitedForOnTheClock)
{
    Open();
    firmware->FpgaConfigFlash().SetWriteMs(30);
    ASSERT_TRUE(Run(FlashProgramData{Fpga(), WriteFile(Pattern(3000)), FlashDataKind::Raw, 0})) << message;
    EXPECT_EQ(FpgaFlashBytes(0, 3000), Pattern(3000));

    firmware->FpgaConfigFlash().SetWriteMs(60000);
    const uint64_t before = clock.NowMilliseconds();
    EXPECT_FALSE(Run(FlashProgramData{Fpga(), WriteFile(Pattern(3000)), FlashDataKind::Raw, 0}));
    EXPECT_EQ(message, "Time out while writing data.");
    EXPECT_GE(clock.NowMilliseconds() - before, 1000u);
    EXPECT_LT(clock.NowMilliseconds() - before, 5000u);
}

TEST_F(FlashEngineTest, EraseThatStopsCountingTimesOut)
{
    Open();
    firmware->FpgaConfigFlash().SetEraseMsPerSector(std::nullopt);
    EXPECT_FALSE(Run(FlashEraseRangeData{Fpga(), 0, 3}));
    EXPECT_EQ(message, "Time out while erasing sectors.");
    EXPECT_EQ(Requests(0xC3), 51u) << "wire-out reads";
    ExpectProgress(progress, {0});

    // A loader that only says so on its wire-out is finished all the same.
    firmware->FpgaConfigFlash().SetEraseMsPerSector(0);
    firmware->FpgaConfigFlash().SetSignalEraseDone(false);
    EXPECT_TRUE(Run(FlashEraseRangeData{Fpga(), 0, 3})) << message;
}

// Cancelling stops at the report, with the step's message; what was done stays done.
TEST_F(FlashEngineTest, CancelStopsAtEachKindOfReport)
{
    Open();
    firmware->FpgaConfigFlash().SetEraseMsPerSector(100);
    EXPECT_FALSE(Run(FlashEraseRangeData{Fpga(), 0, 9}, 2));
    EXPECT_EQ(message, "Erase aborted at sector 4");

    EXPECT_FALSE(Run(FlashEraseRangeData{System(), 16, 20}, 3));
    EXPECT_EQ(message, "Erasing aborted at sector 18");
    EXPECT_EQ(firmware->SystemFlash().EraseCount(), 2u);

    firmware->FpgaConfigFlash().SetEraseMsPerSector(0);
    EXPECT_FALSE(
        Run(FlashProgramData{Fpga(), WriteFile(Pattern(kSector + 5000)), FlashDataKind::Raw, 7}, 66));
    EXPECT_EQ(message, "Programming aborted at sector 8");
    EXPECT_EQ(firmware->FpgaConfigFlash().WriteCount(), 65u);

    EXPECT_FALSE(Run(FMCEEPROMProgramData{FMCAddressing::Address16, WriteFile(Pattern(100))}, 1));
    EXPECT_EQ(message, "Programming aborted.");
    EXPECT_EQ(firmware->Region(1)[0], 0xFF) << "nothing written";
}

TEST_F(FlashEngineTest, FmcEepromIsWrittenAndReadBack)
{
    Open();
    struct Case
    {
        FMCAddressing addressing;
        size_t simRegion;
        size_t length;
    };
    for (const Case& c : {Case{FMCAddressing::Address16, 1, 16384}, Case{FMCAddressing::Address8, 2, 200}})
    {
        const Bytes data = Pattern(c.length, 9);
        ASSERT_TRUE(Run(FMCEEPROMProgramData{c.addressing, WriteFile(data)})) << message;
        EXPECT_EQ(message, "Flash programming completed successfully.");
        EXPECT_EQ(
            Bytes(firmware->Region(c.simRegion).begin(), firmware->Region(c.simRegion).begin() + c.length),
            data);
        // 10 at the start, then 10 to 100 for the write pass and again for the read-back pass.
        EXPECT_EQ(progress.front(), 10.0f);
        EXPECT_EQ(progress.back(), 100.0f);
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 100.0f), 3);
        EXPECT_GE(std::count_if(progress.begin(), progress.end(),
                                [](float p) { return std::abs(p - 10.9f) < 0.01; }),
                  2);
    }
    EXPECT_FALSE(Run(FMCEEPROMProgramData{FMCAddressing::Address16, WriteFile(Pattern(16385))}));
    EXPECT_EQ(message, "Maximum file size supported: 16384 bytes");
    firmware->FlipRegionReadAt(7);
    EXPECT_FALSE(Run(FMCEEPROMProgramData{FMCAddressing::Address8, WriteFile(Pattern(50))}));
    EXPECT_EQ(message, "Writing firmware to memory failed: error -4");
}

TEST_F(FlashEngineTest, MissingAndEmptyFilesSayWhy)
{
    Open();
    const wxString missing = wxString::FromUTF8(Path("missing.bin"));
    for (const FlashOperationData& operation :
         {FlashOperationData{FlashProgramData{System(), missing, FlashDataKind::Raw, 16}},
          FlashOperationData{FMCEEPROMProgramData{FMCAddressing::Address16, missing}}})
    {
        EXPECT_FALSE(Run(operation));
        EXPECT_EQ(message, "IO error on flash data file \"" + missing + "\"");
    }
    const wxString empty = WriteFile({});
    for (const FlashOperationData& operation :
         {FlashOperationData{FlashProgramData{System(), empty, FlashDataKind::Raw, 16}},
          FlashOperationData{FMCEEPROMProgramData{FMCAddressing::Address16, empty}}})
    {
        EXPECT_FALSE(Run(operation));
        EXPECT_EQ(message, "Corrupted file \"" + empty + "\" ends too early.");
    }
    EXPECT_EQ(firmware->SystemFlash().EraseCount(), 0u);
    EXPECT_EQ(Requests(0xBC), 0u);
}

// The worker that reads the file is out of Cancel's reach: a FIFO opened to be read would hold it
// until something wrote to the FIFO.
TEST_F(FlashEngineTest, AFifoChosenAsTheDataFileFailsAtOnce)
{
    Open();
    const std::string fifo = Path("data.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const wxString path = wxString::FromUTF8(fifo);
    for (const FlashOperationData& operation :
         {FlashOperationData{FlashProgramData{System(), path, FlashDataKind::Raw, 16}},
          FlashOperationData{FMCEEPROMProgramData{FMCAddressing::Address16, path}}})
    {
        std::future<bool> done = std::async(std::launch::async, [&] { return Run(operation); });
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        {
            ADD_FAILURE() << "the worker waits for a writer of the FIFO";
            // A writer that comes and goes ends the wait.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_FALSE(done.get());
        EXPECT_EQ(message, "IO error on flash data file \"" + path + "\"");
    }
    EXPECT_EQ(firmware->SystemFlash().EraseCount(), 0u);
    EXPECT_EQ(Requests(0xBC), 0u);
}

TEST_F(FlashEngineTest, FlashLoaderThatCannotRunSaysWhy)
{
    Open();
    const std::filesystem::path folder = Path("data");
    SetFlashLoaderDataDirectory(wxString::FromUTF8(folder.string()));
    const wxString expected =
        wxString::FromUTF8((folder / "bitfiles" / "QB4100-K160T" / "flashloader.bit").string());
    EXPECT_EQ(GetFlashLoaderPath("QB4100-K160T"), expected);
    EXPECT_FALSE(Run(FlashEraseAllData{Fpga()}));
    EXPECT_EQ(message, "Can't find flash loader bitfile: \"" + expected +
                           "\".\n\nConsider reinstalling Tavrel to fix this error.");

    // A design without the host interface.
    std::filesystem::create_directories(folder / "bitfiles" / "QB4100-K160T");
    zpSim::SimDesign plain;
    plain.hasHostInterface = false;
    const Bytes bitstream = zpSim::BuildSimBitstream(plain);
    std::ofstream(expected.utf8_string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bitstream.data()), bitstream.size());
    EXPECT_FALSE(Run(FlashEraseAllData{Fpga()}));
    EXPECT_EQ(message, "Tavrel support disabled on the device.");

    // A file the board refuses.
    std::ofstream(expected.utf8_string(), std::ios::binary | std::ios::trunc) << "not a bitstream";
    EXPECT_FALSE(Run(FlashEraseAllData{Fpga()}));
    EXPECT_TRUE(message.StartsWith("FPGA configuration failed: error -")) << message;
    EXPECT_EQ(LoaderTriggers(3), 0u);
}

// Pulling the board mid-operation ends the operation at once with the device's error.
TEST_F(FlashEngineTest, BoardPulledMidOperation)
{
    struct Case
    {
        const char* name;
        zpSim::FaultRule fault;
        bool system;
        const char* prefix;
    };
    const Case cases[] = {
        {"pipe write",
         {zpSim::TransferKind::BulkOut, zpSim::FaultKind::UnplugMidTransfer, -1, 0x02, 0, 3},
         false,
         "FPGA communication error 231:"},
        {"erase poll",
         {zpSim::TransferKind::ControlIn, zpSim::FaultKind::UnplugMidTransfer, 0xC3, -1, 0, 0},
         false,
         "FPGA communication error 200:"},
        {"system erase",
         {zpSim::TransferKind::ControlOut, zpSim::FaultKind::UnplugMidTransfer, 0xB4, -1, 0, 1},
         true,
         "Erasing sector 17 failed: error -"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Open();
        firmware->FpgaConfigFlash().SetEraseMsPerSector(100);
        m_bus.InjectFault(boardId, c.fault);
        const uint64_t before = clock.NowMilliseconds();
        EXPECT_FALSE(Run(FlashProgramData{c.system ? System() : Fpga(), WriteFile(Pattern(3 * kSector)),
                                          FlashDataKind::Raw, 16}));
        EXPECT_TRUE(message.StartsWith(c.prefix)) << message;
        EXPECT_LT(clock.NowMilliseconds() - before, 3000u) << "no time-out waited for";
        device.reset();
        m_bus.ClearFaults();
        m_bus.Unplug(boardId);
    }
}

TEST_F(FlashEngineTest, QuadEnableBitIsSetOnBoardsThatHaveIt)
{
    Open(ZP_PRODUCT_QB5100KU060);
    ASSERT_TRUE(info.hasQuadConfigFlash);
    ASSERT_TRUE(Run(FlashProgramData{Fpga(), WriteFile(Pattern(10)), FlashDataKind::Raw, 1})) << message;
    EXPECT_TRUE(firmware->FpgaConfigFlash().QuadEnabled());
    EXPECT_EQ(LoaderTriggers(6), 1u);

    // The loader's page wires carry 16 bits: pages beyond them are refused before erasing.
    const wxString path = WriteFile(Pattern(10));
    EXPECT_FALSE(Run(FlashProgramData{Fpga(), path, FlashDataKind::Raw, 256}));
    EXPECT_EQ(message, "The flash loader cannot write page 65536: it addresses pages 0..65535.");
    EXPECT_EQ(LoaderTriggers(3), 1u) << "only the first run erased";
}

} // namespace
