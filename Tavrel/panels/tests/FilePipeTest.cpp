// The file pipe: a file streamed to a pipe-in or filled from a pipe-out on temporary files, on the
// test device (every device call recorded in order with the trigger pulses) and on a simulated
// USB 3.0 board; the dialogs answered through the button's seam.

#include "PanelTest.h"
#include "platform/sim/bus.h"
#include "platform/usb.h"
#include "zpCPanelFilePipe.h"
#include "zpCUsb3Tavrel.h"
#include "zpUsb3SimBoard.h"

#include <wx/config.h>
#include <wx/filename.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// The test device's pipes, recorded: "trigger 40:1", "read A0 65536", "block-read A0 1000 2000",
// "write 80 100", "block-write 80 16 100". Queued results replace the device's own answers.
class PipeRecordingDevice : public RecordingTestDevice
{
public:
    // The fixture and the device share one Record through a shared_ptr: the device is moved into
    // the window, and the test still queues results and reads calls through its own copy.
    struct Record
    {
        std::vector<std::string> calls;
        // While this holds entries, a pipe call returns the front one and the device is not asked,
        // so the caller's buffer is left unfilled. Triggers take nothing from it.
        std::deque<int32_t> results; // answered instead of the device, in order
        // Run inside each pipe call, after the call is noted and before it is answered. The tests
        // look at the state in the middle of a transfer through it.
        std::function<void()> duringCall;
    };
    PipeRecordingDevice(std::shared_ptr<DeviceTrace> trace, std::shared_ptr<Record> record)
        : RecordingTestDevice(std::move(trace)), m_record(std::move(record))
    {
    }
    // Goes round Answer, so a trigger uses up no queued result and does not run duringCall. A
    // queue of two results therefore covers exactly two pipe calls, wherever the triggers fall.
    int32_t ActivateTriggerIn(int32_t endpoint, int32_t bit) override
    {
        Note("trigger %02X:%d", endpoint, bit);
        return RecordingTestDevice::ActivateTriggerIn(endpoint, bit);
    }
    // The qualified call to the base class skips virtual dispatch. Through the override below, one
    // plain read would be noted a second time as a block read.
    int32_t ReadFromPipeOut(int32_t endpoint, int32_t length, uint8_t* data) override
    {
        Note("read %02X %d", endpoint, length);
        // The test device's plain pipes are its block pipes with blocks of 2 bytes.
        return Answer([&] { return zpCTestTavrel::ReadFromBlockPipeOut(endpoint, 2, length, data); });
    }
    int32_t ReadFromBlockPipeOut(int32_t endpoint, int32_t block, int32_t length, uint8_t* data) override
    {
        Note("block-read %02X %d %d", endpoint, block, length);
        return Answer([&] { return zpCTestTavrel::ReadFromBlockPipeOut(endpoint, block, length, data); });
    }
    int32_t WriteToPipeIn(int32_t endpoint, int32_t length, const uint8_t* data) override
    {
        Note("write %02X %d", endpoint, length);
        return Answer([&] { return zpCTestTavrel::WriteToBlockPipeIn(endpoint, 2, length, data); });
    }
    int32_t WriteToBlockPipeIn(int32_t endpoint, int32_t block, int32_t length, const uint8_t* data) override
    {
        Note("block-write %02X %d %d", endpoint, block, length);
        return Answer([&] { return zpCTestTavrel::WriteToBlockPipeIn(endpoint, block, length, data); });
    }

private:
    // The longest text is "block-write " with eight hex digits and two eleven-character numbers,
    // 44 characters with the spaces, so 64 bytes hold any values without cutting.
    template <class... Args> void Note(const char* format, Args... args)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, args...);
        m_record->calls.push_back(text);
    }
    // Gives a pipe call its result: the hook first, then the front of the queue, and the device
    // itself once the queue is empty. With {100, -15} the first call returns 100, the second -15,
    // and a third would reach the device.
    template <class Call> int32_t Answer(Call call)
    {
        if (m_record->duringCall)
            m_record->duringCall();
        if (m_record->results.empty())
            return call();
        const int32_t result = m_record->results.front();
        m_record->results.pop_front();
        return result;
    }
    std::shared_ptr<Record> m_record;
};

// Answers the button's questions and remembers them.
class ScriptedDialogs : public zpCFilePipeDialogs
{
public:
    // Shared with the fixture, because the dialogs object itself is handed over to the button's
    // seam. The answers stay in force until a test changes them; asking does not use them up.
    struct Script
    {
        std::optional<Choice> choice; // the file dialog's answer; nothing = cancel
        bool overwrite = true;
        std::vector<std::string> asked;
    };
    explicit ScriptedDialogs(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    // Notes the kind of dialog and the folder it would start in, such as "open in /last/folder",
    // so a test checks the remembered folder together with the order of the questions.
    std::optional<Choice> ChooseFile(wxWindow*, bool forSaving, const wxString& directory) override
    {
        m_script->asked.push_back(std::string(forSaving ? "save" : "open") + " in " +
                                  directory.utf8_string());
        return m_script->choice;
    }
    bool ConfirmOverwrite(wxWindow*) override
    {
        m_script->asked.push_back("overwrite?");
        return m_script->overwrite;
    }
    void ReportOpenFailure(wxWindow*) override { m_script->asked.push_back("cannot open"); }

private:
    std::shared_ptr<Script> m_script;
};

// Files this process writes end at `bytes`: a write beyond fails as on a full disk, and the
// signal that would end the process is ignored meanwhile.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit drops, since SIGXFSZ by default ends the process.
    // Only the soft limit is lowered; the hard one stays, so an ordinary user may raise the soft
    // one again afterwards.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undone in reverse: the limit goes back up first, so there is no moment with the low limit
    // and the default signal action together.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the limit when it died, while the first object still counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int) = nullptr;
};

// Counts the entries of the descriptor folder, including "." and ".." and the descriptor that
// opendir itself holds. These are the same at each call, so compare two counts and do not read one
// as a number of files.
size_t OpenFileCount()
{
    size_t count = 0;
    if (DIR* fds = opendir("/proc/self/fd"))
    {
        while (readdir(fds))
            ++count;
        closedir(fds);
    }
    return count;
}

// The alphabet repeats after 25 letters, A to Y. As 25 divides none of the usual chunk sizes, a
// chunk that starts again at A can be told from one that carries on.
std::string Letters(size_t n)
{
    std::string out(n, 0);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>('A' + i % 25);
    return out;
}

// The fixture joins three parts: a device that records, dialogs that answer from a script, and
// panels written as XML with one file pipe. A test loads a pipe, clicks it, then compares the
// recorded calls, the questions asked and the file on disk.
class FilePipeTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        WindowTest::ResetConfig();
        zpCFilePipeDialogs::Set(std::make_unique<ScriptedDialogs>(dialogs));
    }
    void TearDown() override
    {
        // The dialogs are set through a static function and would outlive the test, so the
        // scripted ones are taken out here, before the base fixture is torn down.
        zpCFilePipeDialogs::Set(nullptr);
        PanelTest::TearDown();
    }

    // Each opened device writes into the same record, so calls from an earlier window or case
    // remain until the test clears them.
    void OpenPipeDevice() { OpenWindow(std::make_unique<PipeRecordingDevice>(trace, record)); }

    // Puts the given elements into a zpFilePipe named "pipe" inside a panel, loads it, and finds
    // the button by that name. The result is null when the load made no such component, so callers
    // assert it before they click.
    zpCPanelFilePipe* LoadPipe(const std::string& children)
    {
        EXPECT_TRUE(Load(WriteProfile(R"(<object class="zpPanel" name="panel1">
            <object class="zpFilePipe" name="pipe"><label>Go</label>)" +
                                      children + "</object></object>")))
            << LogText();
        return dynamic_cast<zpCPanelFilePipe*>(FindInPanel("pipe"));
    }

    // Clicks the button and checks that the file and the lock were given back.
    void Click(zpCPanelFilePipe* pipe)
    {
        // Taken right before the click, so descriptors the test holds itself, such as the peer of
        // a FIFO, are in both counts and cancel out.
        const size_t files = OpenFileCount();
        wxCommandEvent click(wxEVT_BUTTON, pipe->GetId());
        click.SetEventObject(pipe);
        // ProcessEvent runs the handler before it returns, so the checks below, and those of the
        // caller, see the state after the click was handled.
        pipe->GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(OpenFileCount(), files) << "the file is closed";
        if (holder.HasDevice())
        {
            EXPECT_TRUE(holder.TryLock()) << "the lock is released";
        }
    }

    static std::string Path(const std::string& name) { return TestFolder() + "/" + name; }
    // The stream is a temporary: it is flushed and closed at the end of its statement, so the file
    // is complete on disk before the path is returned.
    static std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The path goes into the XML as it is, without escaping, so it must hold no "&" or "<".
    static std::string FileName(const std::string& path) { return "<filename>" + path + "</filename>"; }

    std::shared_ptr<PipeRecordingDevice::Record> record = std::make_shared<PipeRecordingDevice::Record>();
    std::shared_ptr<ScriptedDialogs::Script> dialogs = std::make_shared<ScriptedDialogs::Script>();
};

// Each row gives the elements of a pipe-out, the exact device calls expected and the size of the
// file. Comparing the whole list proves the order and also that no extra read follows: 100000
// bytes are one read of 65536 and one of 34464, and a length of 0 leaves just the two triggers.
TEST_F(FilePipeTest, PipeOutReadsTheLengthInChunksBetweenItsTriggers)
{
    struct Case
    {
        const char* what;
        std::string children;
        // The block rows mark the range: 1000 and 1024 give block reads, while 15 and 1025 fall
        // back to plain reads. With blocks, 0xFA0 is 4000 bytes, moved as two chunks of 2000.
        std::vector<std::string> calls;
        size_t bytes;
    } cases[] = {
        {"defaults", "<endpoint>0xA0</endpoint>", {"read A0 65536"}, 65536},
        {"two chunks",
         "<endpoint>0xA1</endpoint><length>100000</length>",
         {"read A1 65536", "read A1 34464"},
         100000},
        {"length 0",
         "<endpoint>0xA0</endpoint><length>0</length><starttrigger><endpoint>0x40</endpoint><bit>1</bit>"
         "</starttrigger><donetrigger><endpoint>0x41</endpoint><bit>31</bit></donetrigger>",
         {"trigger 40:1", "trigger 41:31"},
         0},
        {"negative length clamped",
         "<endpoint>0xA0</endpoint><length>-5</length><donetrigger><endpoint>0x41</endpoint><bit>2</bit>"
         "</donetrigger>",
         {"trigger 41:2"},
         0},
        {"block calls",
         "<endpoint>0xA0</endpoint><length>0xFA0</length><chunksize>2000</chunksize><blocksize>1000</"
         "blocksize>"
         "<starttrigger><endpoint>0x40</endpoint><bit>0</bit></starttrigger>"
         "<donetrigger><endpoint>0x40</endpoint><bit>1</bit></donetrigger>",
         {"trigger 40:0", "block-read A0 1000 2000", "block-read A0 1000 2000", "trigger 40:1"},
         4000},
        {"block size 1025 is plain",
         "<endpoint>0xA0</endpoint><length>100</length><blocksize>1025</blocksize>",
         {"read A0 100"},
         100},
        {"block size 15 is plain",
         "<endpoint>0xA0</endpoint><length>100</length><blocksize>15</blocksize>",
         {"read A0 100"},
         100},
        {"empty block size is 1024",
         "<endpoint>0xA0</endpoint><length>2048</length><blocksize/>",
         {"block-read A0 1024 2048"},
         2048},
        {"chunk size 3 and 0 keep 65536",
         "<endpoint>0xA0</endpoint><length>70000</length><chunksize>3</chunksize>",
         {"read A0 65536", "read A0 4464"},
         70000},
        {"start trigger on endpoint 0 is none",
         "<endpoint>0xA0</endpoint><length>10</length><starttrigger><endpoint>0x00</endpoint><bit>3</bit>"
         "</starttrigger>",
         {"read A0 10"},
         10},
    };
    OpenPipeDevice();
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        record->calls.clear();
        // A new name for each row keeps the overwrite question out of it. The number also ties the
        // file to its row: out2.bin, read after the loop, belongs to "two chunks".
        const std::string out = Path("out" + std::to_string(++n) + ".bin");
        zpCPanelFilePipe* pipe = LoadPipe(c.children + FileName(out));
        ASSERT_TRUE(pipe);
        Click(pipe);
        EXPECT_EQ(record->calls, c.calls);
        EXPECT_EQ(WindowTest::ReadFile(out).size(), c.bytes);
        EXPECT_TRUE(dialogs->asked.empty()) << "a new file is created without a question";
    }
    // The device starts each read at A again. One continuous run would have L at offset 65536,
    // since 65536 is 2621 times 25 plus 11, so this shows the file is built from two reads, joined
    // in order.
    EXPECT_EQ(WindowTest::ReadFile(Path("out2.bin")), Letters(65536) + Letters(34464));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << LogText();
}

// For a pipe-in the file decides how much is sent: the first row sets a length of 5, and still
// 150000 bytes go out as 65536, 65536 and 18928. An empty file makes no write but pulses both
// triggers.
TEST_F(FilePipeTest, PipeInSendsTheWholeFileAndTheRestOfShortWrites)
{
    OpenPipeDevice();
    struct Case
    {
        const char* what;
        std::string children;
        size_t fileBytes;
        std::vector<std::string> calls;
    } cases[] = {
        {"three chunks",
         "<endpoint>0x80</endpoint><length>5</length><starttrigger><endpoint>0x40</endpoint><bit>0</bit>"
         "</starttrigger><donetrigger><endpoint>0x40</endpoint><bit>1</bit></donetrigger>",
         150000,
         {"trigger 40:0", "write 80 65536", "write 80 65536", "write 80 18928", "trigger 40:1"}},
        {"empty file",
         "<endpoint>0x81</endpoint><starttrigger><endpoint>0x40</endpoint><bit>0</bit></starttrigger>"
         "<donetrigger><endpoint>0x40</endpoint><bit>1</bit></donetrigger>",
         0,
         {"trigger 40:0", "trigger 40:1"}},
        {"block calls",
         "<endpoint>0x80</endpoint><blocksize>16</blocksize><chunksize>64</chunksize>",
         96,
         {"block-write 80 16 64", "block-write 80 16 32"}},
        // The device takes half of each write; the rest is offered again until all went.
        {"short writes",
         "<endpoint>0x9F</endpoint>",
         8,
         {"write 9F 8", "write 9F 4", "write 9F 2", "write 9F 1"}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        record->calls.clear();
        // The queue stands in for a device that takes part of each write. Of 8 bytes it takes 4,
        // 2, 1 and 1, so the rest offered is 8, 4, 2 and 1, and the transfer ends when the sum
        // reaches 8.
        if (std::string(c.what) == "short writes")
            record->results = {4, 2, 1, 1};
        const std::string in = Write("in" + std::to_string(++n) + ".bin", Letters(c.fileBytes));
        zpCPanelFilePipe* pipe = LoadPipe(c.children + FileName(in));
        ASSERT_TRUE(pipe);
        Click(pipe);
        EXPECT_EQ(record->calls, c.calls);
    }
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << LogText();
}

// Each row queues a result that ends the transfer, then checks the one error line, the number of
// calls, the missing done trigger and what is left in the file. Endpoints appear in decimal in the
// messages: 0x80 is 128 and 0xA0 is 160.
TEST_F(FilePipeTest, DeviceFailuresEndTheTransferWithTheirLineAndNoDoneTrigger)
{
    OpenPipeDevice();
    // Every row has both triggers: the start trigger shows that the transfer began, and the done
    // trigger must then be missing because it failed, not because none was set.
    const std::string triggers = "<starttrigger><endpoint>0x40</endpoint><bit>0</bit></starttrigger>"
                                 "<donetrigger><endpoint>0x40</endpoint><bit>1</bit></donetrigger>";
    const std::string in = Write("in.bin", Letters(100));
    struct Case
    {
        const char* what;
        std::string children;
        // In the third row the first read reports 100 bytes and the second -15, so the file keeps
        // 100 of the 200 asked for. The last row queues exactly as many zeros as the transfer
        // accepts before it gives up.
        std::deque<int32_t> results;
        const char* line;
        size_t calls;     // device calls besides the start trigger
        std::string file; // pipe-out: the file, which keeps what arrived
        size_t fileBytes;
    } cases[] = {
        {"write fails",
         "<endpoint>0x80</endpoint>" + FileName(in),
         {-1},
         "Write to pipe at 128 failed: error Failed",
         1,
         "",
         0},
        {"write takes nothing",
         "<endpoint>0x80</endpoint>" + FileName(in),
         {0},
         "Unexpectedly wrote 0 bytes to pipe at 128",
         1,
         "",
         0},
        {"read fails after a chunk",
         "<endpoint>0xA0</endpoint><length>200</length><chunksize>100</chunksize>",
         {100, -15},
         "Reading from pipe at 160 failed: error UnsupportedFeature",
         2,
         Path("part.bin"),
         100},
        {"reads that bring nothing are bounded", "<endpoint>0xA0</endpoint><length>10</length>",
         std::deque<int32_t>(zpFilePipeTransfer::MAX_EMPTY_READS, 0),
         "Reading from pipe at 160 failed: no data after 16 attempts", zpFilePipeTransfer::MAX_EMPTY_READS,
         Path("none.bin"), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowTest::ClearLog();
        record->calls.clear();
        record->results = c.results;
        bool lockedDuringCalls = true;
        // TryLock must fail in each pipe call, as the transfer holds the lock. The results are
        // gathered with "and", so one call made without the lock turns the flag false for the row.
        record->duringCall = [&] { lockedDuringCalls = lockedDuringCalls && !holder.TryLock(); };
        zpCPanelFilePipe* pipe = LoadPipe(c.children + triggers + (c.file.empty() ? "" : FileName(c.file)));
        ASSERT_TRUE(pipe);
        Click(pipe);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, c.line), 1) << LogText();
        // An assertion that ends the test, because front and back below may not be used on an
        // empty list. The one added is the start trigger.
        ASSERT_EQ(record->calls.size(), c.calls + 1);
        EXPECT_EQ(record->calls.front(), "trigger 40:0");
        EXPECT_NE(record->calls.back(), "trigger 40:1") << "no done trigger";
        EXPECT_TRUE(lockedDuringCalls) << "the lock is held through the transfer";
        if (!c.file.empty())
        {
            EXPECT_EQ(WindowTest::ReadFile(c.file).size(), c.fileBytes) << "bytes already received stay";
        }
    }
    // The hook refers to a flag that lived inside the loop body, so it must not stay in the
    // record, which outlives the loop.
    record->duringCall = nullptr;
}

// Tells apart two kinds of failure: a file that cannot be opened brings the box and no error line,
// while one that fails during the transfer brings an error line and no box.
TEST_F(FilePipeTest, FilesThatCannotBeUsedAreReportedPlainly)
{
    OpenPipeDevice();
    // A folder that does not exist: the box, nothing transferred, the lock never taken.
    zpCPanelFilePipe* pipe = LoadPipe("<endpoint>0xA0</endpoint>" + FileName(Path("no/such/folder/out.bin")));
    ASSERT_TRUE(pipe);
    Click(pipe);
    EXPECT_EQ(dialogs->asked, std::vector<std::string>{"cannot open"});
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << "the box is the one report: " << LogText();
    EXPECT_TRUE(record->calls.empty());

    // A full disk: the write fails, no done trigger. The process may write files of 1000 bytes
    // only, and a write beyond that fails as on a full disk instead of ending the process.
    dialogs->asked.clear();
    const std::string full = Path("full.bin");
    pipe =
        LoadPipe("<endpoint>0xA0</endpoint><donetrigger><endpoint>0x40</endpoint><bit>1</bit></donetrigger>" +
                 FileName(full));
    ASSERT_TRUE(pipe);
    {
        // The limit covers the whole process, so it lasts just for the click; logs and files
        // written afterwards are not cut at 1000 bytes.
        FileSizeLimit limit(1000);
        Click(pipe);
    }
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to save pipe data to \"" + full + "\""), 1)
        << LogText();
    // The file opened, so one chunk of the default 65536 was read before the write failed. The
    // configured trigger 40:1 is not in the list.
    EXPECT_EQ(record->calls, std::vector<std::string>{"read A0 65536"});

    // A folder chosen as the file to send is refused before anything moves.
    WindowTest::ClearLog();
    record->calls.clear();
    dialogs->asked.clear();
    // With no file name in the panel, the button has to ask. The scripted answer names a folder as
    // the file, so the refusal comes after the dialog, which the order of the two entries shows.
    dialogs->choice = zpCFilePipeDialogs::Choice{TestFolder(), TestFolder()};
    wxConfigBase::Get()->Write("MainWindow/LastFilePipePath", "/last/folder");
    pipe =
        LoadPipe("<endpoint>0x80</endpoint><donetrigger><endpoint>0x40</endpoint><bit>1</bit></donetrigger>");
    ASSERT_TRUE(pipe);
    Click(pipe);
    EXPECT_EQ(dialogs->asked, (std::vector<std::string>{"open in /last/folder", "cannot open"}));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << LogText();
    EXPECT_TRUE(record->calls.empty());
}

// A FIFO, a device, a socket or a folder is not a file to transfer: opening one the usual way
// waited for a peer, and the window with it, for good. Each is refused at once with the box alone,
// without asking to overwrite it and, when the panel file names it, without the file dialog in its
// place: it exists. Nothing is moved and the node is left as it was.
TEST_F(FilePipeTest, AFifoADeviceASocketOrAFolderIsRefusedAtOnce)
{
    OpenPipeDevice();
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = Path("socket");
    // Binding is enough to create the socket's node in the folder. It is a real file system entry
    // that is no regular file, and nothing needs to connect to it.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path in the address is a fixed array, and strcpy adds a zero byte, so the length must be
    // strictly below its size.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case
    {
        const char* what;
        std::string children;
        // When empty, the dialog would answer with a cancel, but its question would still be
        // noted. A row that expects just "cannot open" thus proves that the dialog was not shown.
        std::optional<std::string> chosen; // the file dialog's answer
        bool reader;                       // the FIFO has a reader, so it opens for writing
        std::vector<std::string> asked;
    } cases[] = {
        {"pipe-out", "<endpoint>0xA0</endpoint>" + FileName(fifo), {}, false, {"cannot open"}},
        {"pipe-out appending",
         "<endpoint>0xA0</endpoint><append>1</append>" + FileName(fifo),
         {},
         false,
         {"cannot open"}},
        {"pipe-out with a reader", "<endpoint>0xA0</endpoint>" + FileName(fifo), {}, true, {"cannot open"}},
        {"pipe-out appending with a reader",
         "<endpoint>0xA0</endpoint><append>1</append>" + FileName(fifo),
         {},
         true,
         {"cannot open"}},
        {"pipe-in chosen in the dialog",
         "<endpoint>0x80</endpoint>",
         fifo,
         false,
         {"open in /last/folder", "cannot open"}},
        {"pipe-out to a device",
         "<endpoint>0xA0</endpoint><append>1</append>" + FileName("/dev/null"),
         {},
         false,
         {"cannot open"}},
        {"pipe-in named a FIFO", "<endpoint>0x80</endpoint>" + FileName(fifo), {}, false, {"cannot open"}},
        {"pipe-in named a FIFO with a writer",
         "<endpoint>0x80</endpoint>" + FileName(fifo),
         {},
         true,
         {"cannot open"}},
        {"pipe-in named a device",
         "<endpoint>0x80</endpoint>" + FileName("/dev/zero"),
         {},
         false,
         {"cannot open"}},
        {"pipe-in named a socket",
         "<endpoint>0x80</endpoint>" + FileName(socketPath),
         {},
         false,
         {"cannot open"}},
        {"pipe-in named a folder",
         "<endpoint>0x80</endpoint>" + FileName(TestFolder()),
         {},
         false,
         {"cannot open"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowTest::ClearLog();
        record->calls.clear();
        dialogs->asked.clear();
        dialogs->choice.reset();
        if (c.chosen)
            dialogs->choice = zpCFilePipeDialogs::Choice{*c.chosen, TestFolder()};
        // Written again for each row, so that a folder remembered from an earlier row cannot
        // change the expected text.
        wxConfigBase::Get()->Write("MainWindow/LastFilePipePath", "/last/folder");
        // A pipe-in reads the FIFO: the other end is held open for writing, as by a peer.
        const bool pipeIn = c.children.find("0x80") != std::string::npos;
        // With O_NONBLOCK, opening a FIFO for reading succeeds at once. Opening it for writing
        // alone fails while nobody reads, so the writing peer uses O_RDWR, which Linux allows
        // without another end.
        const int peer =
            c.reader ? ::open(fifo.c_str(), (pipeIn ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC) : -1;
        // Checks both directions: a descriptor where the row asks for a peer, none where it does
        // not.
        ASSERT_EQ(c.reader, peer >= 0);
        zpCPanelFilePipe* pipe = LoadPipe(c.children);
        ASSERT_TRUE(pipe);
        Click(pipe);
        if (peer >= 0)
            ::close(peer);
        EXPECT_EQ(dialogs->asked, c.asked);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << "the box is the one report: " << LogText();
        EXPECT_TRUE(record->calls.empty());
        struct stat status = {};
        // lstat looks at the node itself. It must still be a FIFO: a transfer that replaced it
        // with a regular file of the same name would show here.
        ASSERT_EQ(::lstat(fifo.c_str(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode));
    }
    ::close(listening);
}

// The rows share one file and depend on their order: the refusal leaves the first text, the
// accepted overwrite replaces it with 10 letters, and the append adds 10 more to those. The last
// row answers no to overwriting, yet it writes, because appending asks nothing.
TEST_F(FilePipeTest, AnExistingFileIsOverwrittenOnlyWithTheUsersYesOrAppendedTo)
{
    OpenPipeDevice();
    // Longer than what the pipe writes, so that a tail left of it shows.
    const std::string kept = "kept bytes, twenty-four";
    const std::string out = Write("existing.bin", kept);
    struct Case
    {
        const char* what;
        std::string children;
        bool yes;
        std::vector<std::string> asked;
        std::string content;
    } cases[] = {
        {"refused", "", false, {"overwrite?"}, kept},
        {"accepted", "", true, {"overwrite?"}, Letters(10)},
        {"append with content 0", "<append>0</append>", false, {}, Letters(10) + Letters(10)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dialogs->asked.clear();
        dialogs->overwrite = c.yes;
        record->calls.clear();
        zpCPanelFilePipe* pipe =
            LoadPipe("<endpoint>0xA0</endpoint><length>10</length>" + c.children + FileName(out));
        ASSERT_TRUE(pipe);
        Click(pipe);
        EXPECT_EQ(dialogs->asked, c.asked);
        EXPECT_EQ(WindowTest::ReadFile(out), c.content);
        // True just for the refused row. The append row also has yes set to false, but it asked
        // nothing, so calls are expected from it.
        EXPECT_EQ(record->calls.empty(), !c.yes && c.asked.size() == 1) << "a refusal moves nothing";
    }
}

// Follows the remembered folder through three clicks: a cancelled open dialog, an open dialog with
// an answer, and a save dialog that starts in the folder the second click stored.
TEST_F(FilePipeTest, WithoutAUsableFileNameTheDialogAsksAndItsFolderIsRemembered)
{
    OpenPipeDevice();
    wxConfigBase::Get()->Write("MainWindow/LastFilePipePath", "/last/folder");
    const std::string chosen = Write("chosen.bin", Letters(30));

    // A pipe-in whose named file is missing asks; cancelling moves nothing.
    zpCPanelFilePipe* pipe = LoadPipe("<endpoint>0x80</endpoint>" + FileName(Path("missing.bin")));
    ASSERT_TRUE(pipe);
    Click(pipe);
    EXPECT_EQ(dialogs->asked, std::vector<std::string>{"open in /last/folder"});
    EXPECT_TRUE(record->calls.empty());

    dialogs->asked.clear();
    dialogs->choice =
        zpCFilePipeDialogs::Choice{wxString::FromUTF8(chosen), wxString::FromUTF8(TestFolder())};
    // The same button is clicked again with the named file still missing, now with an answer. The
    // chosen file has 30 bytes, hence the single write of 30.
    Click(pipe);
    EXPECT_EQ(record->calls, std::vector<std::string>{"write 80 30"});
    EXPECT_EQ(wxConfigBase::Get()->Read("MainWindow/LastFilePipePath", ""), wxString::FromUTF8(TestFolder()));
    EXPECT_EQ(wxConfigBase::Get()->Read("MainWindow/LastFilePipeFile", ""), wxString::FromUTF8(chosen));

    // A pipe-out without a file name asks with a save dialog, then asks before replacing.
    dialogs->asked.clear();
    pipe = LoadPipe("<endpoint>0xBF</endpoint><length>4</length>");
    ASSERT_TRUE(pipe);
    Click(pipe);
    // The earlier choice is still scripted, so the save dialog returns the existing chosen.bin and
    // the overwrite question follows. A pipe-out starts from the folder that a pipe-in stored, as
    // both use one setting.
    EXPECT_EQ(dialogs->asked, (std::vector<std::string>{"save in " + TestFolder(), "overwrite?"}));
}

// 0x7F and 0xC0 lie just outside the pipe endpoints 0x80 to 0xBF, and "zz" is no number. No file
// name is given, so an empty list of questions shows that the endpoint is checked before the
// dialog would open.
TEST_F(FilePipeTest, ClicksOutsidePipeEndpointsOrWithoutADeviceDoNothing)
{
    for (const char* endpoint : {"0x40", "0x7F", "0xC0", "zz"})
    {
        SCOPED_TRACE(endpoint);
        OpenPipeDevice();
        record->calls.clear();
        zpCPanelFilePipe* pipe = LoadPipe(std::string("<endpoint>") + endpoint + "</endpoint>");
        ASSERT_TRUE(pipe);
        Click(pipe);
        EXPECT_TRUE(record->calls.empty());
        EXPECT_TRUE(dialogs->asked.empty());
    }
    OpenWindowWithoutDevice();
    zpCPanelFilePipe* pipe = LoadPipe("<endpoint>0xA0</endpoint>");
    ASSERT_TRUE(pipe);
    Click(pipe);
    EXPECT_TRUE(dialogs->asked.empty());
}

// Reads the settings back instead of clicking. An empty append element counts as set, and a
// missing done trigger leaves endpoint 0, which stands for none.
TEST_F(FilePipeTest, TheElementSetsTheButtonAndItsComponentRow)
{
    OpenPipeDevice();
    zpCPanelFilePipe* pipe = LoadPipe(
        "<tooltip></tooltip><endpoint>0xA3</endpoint><filename>a_b.bin</filename><length>0x10</length>"
        "<chunksize>4294967298</chunksize><blocksize>1024</blocksize><append/>"
        "<starttrigger><endpoint>0x41</endpoint><bit>7</bit></starttrigger>");
    ASSERT_TRUE(pipe);
    const zpFilePipeSettings& s = pipe->GetSettings();
    EXPECT_EQ(pipe->GetLabel(), "Go");
    // In labels, XRC resources turn an underscore into a mnemonic mark. A file name must not go
    // that way, or a_b.bin would name another file.
    EXPECT_EQ(pipe->GetFileName(), "a_b.bin") << "as written";
    EXPECT_EQ(s.length, 16);
    // 4294967298 cut to 32 bits would be 2, a small but possible-looking number. It has to be
    // refused as out of range, which leaves the default.
    EXPECT_EQ(s.chunkSize, 65536) << "2^32 + 2 does not wrap to 2";
    EXPECT_EQ(s.blockSize, 1024);
    EXPECT_TRUE(s.append);
    EXPECT_EQ(s.startTriggerEndpoint, 0x41);
    EXPECT_EQ(s.startTriggerBit, 7u);
    EXPECT_EQ(s.doneTriggerEndpoint, 0);
    EXPECT_EQ(pipe->GetAddress(), 0xA3u);

    const auto& rows = window->GetRegisteredComponents();
    // Asserted, since the lines below index the first row.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, zpCOMPONENT_FILEPIPE);
    EXPECT_EQ(rows[0].label, "Go");
    EXPECT_EQ(rows[0].address, 0xA3u);
    EXPECT_EQ(rows[0].bit, zpCOMPONENT_NO_ADDRESS);

    // An unreadable length ends the load.
    EXPECT_THROW(Load(WriteProfile(R"(<object class="zpPanel" name="panel1"><object class="zpFilePipe">
                 <endpoint>0xA0</endpoint><length>many</length></object></object>)")),
                 std::invalid_argument);
}

class FilePipeUsb3Test : public FilePipeTest
{
protected:
    // The bus is declared before useBus, so it exists when the backend is switched to it and is
    // still there when the backend is switched back. The switch is made in the constructor, ahead
    // of SetUp.
    FilePipeUsb3Test() : useBus(bus) { zpInstallUsb3Kind(); }
    void OpenBoard()
    {
        // The serial number is the link: the board is plugged in under it and then opened by it
        // through the program's own code. The id that Plug returns is kept for injecting faults.
        zpSim::SimulatedBoard made = zpMakeUsb3SimBoard(ZP_PRODUCT_QB4100K160T, "PIPE000001", {});
        board = bus.Plug(std::move(made.record), std::move(made.personality));
        ASSERT_TRUE(OpenWindow(zpCTavrel::OpenImplementation("PIPE000001")));
    }
    zpSim::SimBus bus;
    zpPlatform::ScopedUsbBackend useBus;
    zpSim::BoardId board = 0;
};

// Sends 307200 bytes to the board and reads them back, with plain and with block calls. In chunks
// of 65536 that is four full ones and a last one of 45056, which is 44 blocks of 1024.
TEST_F(FilePipeUsb3Test, AFileGoesToTheBoardAndComesBackTheSame)
{
    OpenBoard();
    std::string bytes(307200, 0); // whole blocks of 1024
    // The product repeats after 256 bytes, so alone it would make all blocks of 1024 equal. Adding
    // the block number makes neighbours differ, and a lost, doubled or swapped block shows up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 131 + (i >> 10));
    const std::string in = Write("to-board.bin", bytes);
    const std::string back = Path("from-board.bin");
    for (const char* block : {"", "<blocksize>1024</blocksize>"})
    {
        SCOPED_TRACE(block);
        // Without this the second round would find the first round's file, which has the same
        // right content, and could pass without having received anything.
        std::remove(back.c_str());
        zpCPanelFilePipe* pipe = LoadPipe(
            std::string("<endpoint>0x80</endpoint><chunksize>65536</chunksize>") + block + FileName(in));
        ASSERT_TRUE(pipe);
        Click(pipe);
        pipe = LoadPipe("<endpoint>0xA0</endpoint><length>307200</length>" + std::string(block) +
                        FileName(back));
        ASSERT_TRUE(pipe);
        Click(pipe);
        // Compared as a plain condition, so a mismatch does not print 300 KB of binary data.
        EXPECT_TRUE(WindowTest::ReadFile(back) == bytes);
    }
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << LogText();
}

// The length is four chunks of 65536, and the board goes away during a later read than the first.
// Click itself checks that the file is closed and the lock released after such an end.
TEST_F(FilePipeUsb3Test, ABoardPulledMidTransferEndsItWithALineAndFreesFileAndLock)
{
    OpenBoard();
    zpSim::FaultRule unplug;
    unplug.kind = zpSim::TransferKind::BulkIn;
    unplug.fault = zpSim::FaultKind::UnplugMidTransfer;
    unplug.bytes = 1000;
    unplug.skip = 1;
    bus.InjectFault(board, unplug);
    const std::string out = Path("pulled.bin");
    zpCPanelFilePipe* pipe = LoadPipe("<endpoint>0xA0</endpoint><length>262144</length>" + FileName(out));
    ASSERT_TRUE(pipe);
    Click(pipe);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Reading from pipe at 160 failed: error "), 1) << LogText();
    // The 1000 bytes of the broken transfer must not reach the file: its size has to stay a
    // multiple of the chunk.
    EXPECT_EQ(WindowTest::ReadFile(out).size() % 65536, 0u) << "only whole chunks that arrived";
}

// A Receive of a length no disk holds runs chunk by chunk with nothing kept of what it moved, so
// its memory stays flat however long it runs: the board is pulled after 16 MiB to end it.
TEST_F(FilePipeUsb3Test, AReceiveOfAnyLengthKeepsNothingOfWhatItMoved)
{
    OpenBoard();
    zpSim::FaultRule unplug;
    unplug.kind = zpSim::TransferKind::BulkIn;
    unplug.fault = zpSim::FaultKind::UnplugMidTransfer;
    // At 65536 bytes for a read, 256 reads are 16777216 bytes, the 16 MiB checked below.
    unplug.skip = 256;
    bus.InjectFault(board, unplug);
    const std::string out = Path("endless.bin");
    zpCPanelFilePipe* pipe =
        LoadPipe("<endpoint>0xA0</endpoint><length>99999999999999</length>" + FileName(out));
    ASSERT_TRUE(pipe);
    // The value needs more than 32 bits, so this shows that the length is read and stored whole
    // before the transfer runs on it.
    EXPECT_EQ(pipe->GetSettings().length, 99999999999999);
    Click(pipe);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Reading from pipe at 160 failed: error "), 1) << LogText();
    struct stat written
    {
    };
    ASSERT_EQ(::stat(out.c_str(), &written), 0);
    EXPECT_GE(written.st_size, 16 << 20) << "every chunk that arrived is in the file";
    // The bus has to have moved at least what the file holds; it may count more, for instance from
    // the transfer that broke off.
    EXPECT_GE(bus.Counts().bytes, static_cast<uint64_t>(written.st_size));
    EXPECT_EQ(bus.LogFootprint(), 0u) << "the bus keeps no record of the bytes";
    std::remove(out.c_str());
}

} // namespace
