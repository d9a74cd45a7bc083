/*
 * Feeds argument lists through the application's own command-line hooks and checks which options
 * are recorded, which device they are applied to and what start-up does with them. Parse leaves
 * its record in the global application object, so the record outlives a single parse and one test
 * reads what an earlier parse left. The start-up tests parse first and then call Start, which
 * creates the main frame and waits until the record is gone. Warnings and errors are checked by
 * counting logged messages, so the log is emptied before each test and before each case of the
 * device table.
 */
#include <gtest/gtest.h>
#include <wx/cmdline.h>

#include "TavrelApp.h"
#include "TavrelFrame.h"
#include "WindowTest.h"
#include "zpCDeviceWindow.h"

#include <cstdio>
#include <fstream>

namespace
{

// Parses a command line the way start-up does; the application's record is left behind.
class CommandLineTest : public testing::Test
{
protected:
    void SetUp() override { WindowTest::ClearLog(); }

    bool Parse(std::vector<wxString> args)
    {
        // The strings own the characters and argv only points into them. All strings are therefore
        // added before the first pointer is taken, because a later push_back could move them and
        // leave the pointers dangling. The first entry takes the place of the program name, which
        // the parser does not read as an argument.
        std::vector<std::string> texts{"Tavrel"};
        for (const wxString& arg : args)
            texts.push_back(arg.utf8_string());
        std::vector<char*> argv;
        for (std::string& text : texts)
            argv.push_back(text.data());
        // The closing null pointer belongs to a C argument vector but is not counted: for one
        // option the parser is told 2, while argv holds three entries.
        argv.push_back(nullptr);
        wxCmdLineParser parser(static_cast<int>(texts.size()), argv.data());
        wxGetApp().OnInitCmdLine(parser);
        // A result of 0 means the line was parsed; a syntax error gives a positive number and a
        // request for help -1. The application's handler runs only after 0, so it never sees a
        // refused line. Passing false keeps the usage text from being shown.
        return parser.Parse(false) == 0 && wxGetApp().OnCmdLineParsed(parser);
    }
    const CommandLineOptions* Options() { return wxGetApp().GetCommandLineOptions(); }
};

TEST_F(CommandLineTest, OptionsThatDoSomethingMakeARecord)
{
    ASSERT_TRUE(Parse({"--realm=test", "--device-serial=1712000ABC", "--load-bitfile=/b/top.bit",
                       "--load-profile=/p/panel.xtr"}));
    ASSERT_NE(Options(), nullptr);
    EXPECT_EQ(Options()->realm, "test");
    EXPECT_EQ(Options()->deviceSerial, "1712000ABC");
    EXPECT_EQ(Options()->bitfile, "/b/top.bit");
    EXPECT_EQ(Options()->profile, "/p/panel.xtr");
}

TEST_F(CommandLineTest, EachOfRealmBitfileAndProfileAloneMakesARecord)
{
    for (const char* option : {"--realm=", "--load-bitfile=x.bit", "--load-profile=x.xtr"})
    {
        ASSERT_TRUE(Parse({option})) << option;
        ASSERT_NE(Options(), nullptr) << option;
    }
    // An equals sign with nothing after it counts as a given, empty value, unlike a bare --realm,
    // which the parser is expected to refuse.
    ASSERT_TRUE(Parse({"--realm="}));
    EXPECT_TRUE(Options()->realm.empty()) << "an empty realm is kept; start-up then uses local";
}

TEST_F(CommandLineTest, DeviceSerialAloneIsWarnedAboutAndIgnored)
{
    // The first parse supplies a record, so that the second can be seen to leave it in place. The
    // second line is still accepted: a lone serial costs a warning, not a failure.
    ASSERT_TRUE(Parse({"--realm=test"}));
    ASSERT_TRUE(Parse({"--device-serial=1712000ABC"}));
    EXPECT_NE(Options(), nullptr) << "the earlier record is kept, no new one is made";
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Warning,
                             "Option \"--device-serial\" specified, but ignored as no options to which it "
                             "would apply, such as \"--load-bitfile\" or \"--load-profile\", were given."),
        1);
}

TEST_F(CommandLineTest, MalformedCommandLinesAreRefusedByTheParser)
{
    // An unknown long option, an option without its value, an unknown short option and a stray
    // argument. The first element spells out its type because the loop's element type cannot be
    // deduced from bare braces.
    for (std::vector<wxString> args : {std::vector<wxString>{"--bogus"}, {"--realm"}, {"-x"}, {"stray"}})
        EXPECT_FALSE(Parse(args)) << args[0];
}

} // namespace

namespace
{

TEST(CommandLineDevice, TheOptionsApplyToOneDeviceOrAreRefusedWithAReason)
{
    // Stand-ins: the choice only hands the pointers back, it never uses them.
    auto* first = reinterpret_cast<wxWindow*>(0x1000);
    auto* second = reinterpret_cast<wxWindow*>(0x2000);
    const std::map<std::string, wxWindow*> none, one{{"A1", first}}, two{{"A1", first}, {"B2", second}};

    struct Case
    {
        const char* what;
        // A reference, so the maps above must outlive the table.
        const std::map<std::string, wxWindow*>& devices;
        const char* serial;
        wxWindow* chosen;
        // Null where no error may be logged; the check below then searches with an empty text and
        // expects a count of 0.
        const char* error;
    };
    const Case cases[] = {
        {"no device", none, "", nullptr, "Failed to process command line options: no devices available"},
        {"the one device", one, "", first, nullptr},
        {"the one device by serial", one, "A1", first, nullptr},
        {"a serial that is not there", one, "Z9", nullptr,
         "Failed to process command line options: device with serial number \"Z9\" not found."},
        {"two devices by serial", two, "B2", second, nullptr},
        {"two devices without serial", two, "", nullptr,
         "Failed to process command line options: more than one device connected, please use "
         "\"--device-serial\" "
         "command line option to specify the device to use."},
    };
    for (const Case& c : cases)
    {
        // Without this, the error of an earlier row would still be there when the next row is
        // counted.
        WindowTest::ClearLog();
        CommandLineOptions options;
        options.bitfile = "top.bit";
        options.deviceSerial = c.serial;
        EXPECT_EQ(ChooseCommandLineDevice(c.devices, options), c.chosen) << c.what;
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, c.error ? c.error : ""), c.error ? 1 : 0) << c.what;
    }
}

} // namespace

// Start-up with the test realm and its two extra devices: three windows, and the command line's
// files go to one of them only when the device is named.
class CommandLineStartupTest : public CommandLineTest
{
protected:
    void SetUp() override
    {
        CommandLineTest::SetUp();
        // This counts the devices beside the first one: 2 gives three windows and 0 gives one. It
        // has to be set before Start, and a test may still change it until then.
        setenv("zpTEST_DEVICES_NUM", "2", 1);
    }
    void TearDown() override
    {
        // There is no frame if a test ended before Start, hence the null check.
        if (TavrelFrame* frame = wxGetApp().GetMainFrame())
            frame->Destroy();
        // Destroy only queues a top-level window for deletion; the event loop has to run for the
        // frame to go.
        WindowTest::Pump(20);
        unsetenv("zpTEST_DEVICES_NUM");
    }
    // The start after the command line, up to the choice of its device, which the start queues.
    static void Start()
    {
        wxGetApp().CreateMainFrame();
        wxGetApp().InitAfterStartup();
        // The choice of the device logs its errors from the event loop, so a count of them is
        // conclusive only after this wait.
        EXPECT_TRUE(WindowTest::PumpUntil([] { return wxGetApp().GetCommandLineOptions() == nullptr; }))
            << "the record ends with start-up";
    }
    // Expects the three devices that SetUp asks for; a test with another number calls Parse and
    // Start itself.
    int StartAndCountErrors(std::vector<wxString> args, const wxString& text)
    {
        EXPECT_TRUE(Parse(std::move(args)));
        Start();
        EXPECT_EQ(wxGetApp().GetMainFrame()->devices.size(), 3u);
        return WindowTest::CountLog(wxLOG_Error, text);
    }
};

TEST_F(CommandLineStartupTest, ARealmAloneStillChoosesADeviceAndNamesTheOptionForSeveral)
{
    EXPECT_EQ(StartAndCountErrors({"--realm=test"}, "more than one device connected, please use "
                                                    "\"--device-serial\" command line option"),
              1);
}

TEST_F(CommandLineStartupTest, ARealmAloneWithOneDeviceChoosesItWithoutAnError)
{
    // Replaces the 2 from SetUp, leaving one device, so no serial is needed to choose it.
    setenv("zpTEST_DEVICES_NUM", "0", 1);
    EXPECT_TRUE(Parse({"--realm=test"}));
    Start();
    EXPECT_EQ(wxGetApp().GetMainFrame()->devices.size(), 1u);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to process command line options"), 0);
}

TEST_F(CommandLineStartupTest, AFileToLoadWithSeveralDevicesNeedsTheSerial)
{
    // The path need not exist: the error expected here is about the choice of a device, which
    // comes before any loading.
    EXPECT_EQ(StartAndCountErrors({"--realm=test", "--load-bitfile=/nowhere/top.bit"},
                                  "more than one device connected"),
              1);
}

TEST_F(CommandLineStartupTest, ARemoteRealmsDeviceTakesTheCommandLinesProfile)
{
    // The remote realm reports its devices from a thread of its own.
    const std::string profile = WindowTest::TestHome() + "/remote-start.xtr";
    // The temporary stream is closed at the end of this statement, so the profile is complete on
    // disk before start-up reads it.
    std::ofstream(profile)
        << "<?xml version=\"1.0\"?>\n<resource version=\"3.0.0.0\">"
           "<object class=\"zpPanel\" name=\"panel1\"><title>Remote</title></object></resource>\n";
    EXPECT_TRUE(Parse({"--realm=troip://alice@board-server:9999", "--device-serial=remote2",
                       wxString("--load-profile=") + profile}));
    Start();
    const auto& devices = wxGetApp().GetMainFrame()->devices;
    EXPECT_EQ(devices.size(), 3u);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "Failed to process command line options"), 0);
    // Stops the test if the device is missing, because at() on the next line would throw.
    ASSERT_EQ(devices.count("remote2"), 1u);
    EXPECT_EQ(devices.at("remote2")->GetProfileSession().GetProfilePath(), wxString(profile));
    std::remove(profile.c_str());
}
