// The panel-file loader: the file-version check, refused files, the panel numbering, the error
// filter and what ends a load.

#include "PanelTest.h"
#include "zpCXmlHandlers.h"
#include "zpProfileDocument.h"
#include "zpXmlResource.h"
#include "zpXmlResourceHandler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <wx/msgdlg.h>
#include <wx/xml/xml.h>

#include <stdexcept>

namespace
{

// Feeds small panel files to the loader and judges the outcome from separate signs: the returned
// result, the window's panel list, the HadErrors flag and the logged errors and warnings. These
// signs can disagree, since a load may succeed with errors flagged, or log an error without
// flagging one. Most cases go in through the window; the version messages and the throwing reader
// work on a zpXmlResource directly, and the packed version numbers are judged with no window at
// all. The log gathers messages across loads, so tests that count messages over several files
// clear it before the next load.
class LoaderTest : public PanelTest
{
protected:
    void SetUp() override
    {
        // GoogleTest runs only the most derived SetUp, so without this call the base fixture's
        // preparation would be skipped.
        PanelTest::SetUp();
        OpenRecordingDevice();
    }
    // Error and warning lines, which a clean load must not have.
    static int Complaints()
    {
        return WindowTest::CountLog(wxLOG_Error, "") + WindowTest::CountLog(wxLOG_Warning, "");
    }
};

// The packed form holds one part of the version in each byte, the first part in the highest:
// 0x02030001 is 2.3.0.1. Read as a signed number, 0x80000000 would be negative and fall below the
// accepted versions, turning TooNew into Invalid.
TEST(ProfileVersion, PackedVersionsAreJudgedAsUnsigned32BitNumbers)
{
    struct Case
    {
        uint32_t version;
        zpEProfileVersionCheck check;
        const char* text;
    };
    const Case cases[] = {
        {0x03000000, zpEProfileVersionCheck::Accepted, "3.0.0.0"},
        {0x02030001, zpEProfileVersionCheck::Accepted, "2.3.0.1"},
        {0x03000001, zpEProfileVersionCheck::AcceptedWithWarning, "3.0.0.1"},
        {0x03010000, zpEProfileVersionCheck::AcceptedWithWarning, "3.1.0.0"},
        {0x04000000, zpEProfileVersionCheck::TooNew, "4.0.0.0"},
        {0xFF000000, zpEProfileVersionCheck::TooNew, "255.0.0.0"},
        {0x80000000, zpEProfileVersionCheck::TooNew, "128.0.0.0"},
        {0x02090909, zpEProfileVersionCheck::Invalid, "2.9.9.9"},
        {0x02030000, zpEProfileVersionCheck::Invalid, "2.3.0.0"},
        {0x00000000, zpEProfileVersionCheck::Invalid, "0.0.0.0"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CheckProfileVersion(c.version), c.check) << c.text;
        EXPECT_EQ(FormatProfileVersion(c.version), c.text);
    }
}

TEST_F(LoaderTest, FileVersionsGiveTheirMessages)
{
    struct Case
    {
        const char* root; // attributes of <resource>
        bool loads;
        // Read only in rows that have a message, so the 0 of the other rows is never used as a log
        // level.
        wxLogLevel level; // of the one message, 0 for none
        const char* message;
    };
    const Case cases[] = {
        {"version=\"3.0.0.0\"", true, 0, nullptr},
        {"version=\"2.3.0.1\" xmlns=\"http://www.wxwidgets.org/wxxrc\"", true, 0, nullptr},
        {"version=\"3.0.0.1\"", true, wxLOG_Warning,
         "uses a newer version (3.0.0.1) of XTR than the latest XTR version "
         "supported by this version of Tavrel (3.0.0.0)"},
        {"version=\"3.1.0.0\"", true, wxLOG_Warning, "newer version (3.1.0.0)"},
        {"version=\"4.0.0.0\"", false, wxLOG_Error,
         "This profile requires a newer Tavrel version.\n\nThe profile you "
         "have chosen uses XTR version 4.0.0.0 which is too new"},
        {"version=\"200.1.0.0\"", false, wxLOG_Error, "uses XTR version 200.1.0.0 which is too new"},
        {"version=\"2.9.9.9\"", false, wxLOG_Error,
         "Invalid profile version.\n\nThe profile you have chosen uses "
         "invalid XTR version (2.9.9.9) and cannot be opened in Tavrel."},
        {"version=\"2.3.0.0\"", false, wxLOG_Error, "invalid XTR version (2.3.0.0)"},
        {"", false, wxLOG_Error, "invalid XTR version (0.0.0.0)"},
        {"version=\"3.0\"", false, wxLOG_Error, "invalid XTR version (0.0.0.0)"},
        // Four decimal numbers, no fewer; not hexadecimal, and a leading zero is not octal.
        {"version=\"3.0.0\"", false, wxLOG_Error, "invalid XTR version (0.0.0.0)"},
        {"version=\"0x3.0.0.0\"", false, wxLOG_Error, "invalid XTR version (0.0.0.0)"},
        {"version=\"3.0.0.08\"", true, wxLOG_Warning, "newer version (3.0.0.8)"},
        {"version=\"2.010.0.1\"", false, wxLOG_Error, "invalid XTR version (2.10.0.1)"},
        {"version=\"3.256.0.0\"", false, wxLOG_Error, "uses XTR version 4.0.0.0 which is too new"},
    };
    for (const Case& c : cases)
    {
        WindowTest::ClearLog();
        // Used for the path it returns; the content is replaced just below, because each row needs
        // a root element with its own attributes.
        const wxString path = WriteProfile("</resource><resource>", "");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Create reads the file.
        std::ofstream(path.utf8_string()) << "<?xml version=\"1.0\"?>\n<resource " << c.root
                                          << "><object class=\"zpPanel\" name=\"panel1\"/></resource>\n";
        std::unique_ptr<zpXmlResource> resource = zpXmlResource::Create(window, path);
        EXPECT_EQ(resource != nullptr, c.loads) << c.root;
        if (c.message)
        {
            EXPECT_EQ(WindowTest::CountLog(c.level, c.message), 1) << c.root;
            // Together with the count above, this shows that the expected message is the only
            // error or warning of the load.
            EXPECT_EQ(Complaints(), 1) << c.root;
        }
        else
        {
            EXPECT_EQ(Complaints(), 0) << c.root;
        }
        if (resource)
        {
            EXPECT_FALSE(resource->HadErrors()) << "version messages are not resource errors";
        }
    }
}

TEST_F(LoaderTest, UnreadableFilesAreRefusedAsInvalid)
{
    const char* invalid = "The profile you have chosen appears to be invalid. Please see the Tavrel "
                          "documentation for tips on writing "
                          "profiles.";
    struct Case
    {
        const char* what;
        std::string text;            // written as the file; "-" for nothing there, "|" for a FIFO
        // This and the next member have defaults, so a row names a reason only where the test pins
        // its wording.
        const char* reason = "";     // in the reader's own error
        const char* fileReason = ""; // why the file could not be read, after its name in the message
    };
    // Deeper than the toolkit's recursion over the tree can go.
    std::string deep = "<resource version=\"3.0.0.0\"><object class=\"zpPanel\" name=\"panel1\">"
                       "<object class=\"zpStaticText\"><label>";
    for (int level = 0; level < 50000; ++level)
        deep += "<e>";
    for (int level = 0; level < 50000; ++level)
        deep += "</e>";
    deep += "</label></object></object></resource>";
    const Case cases[] = {
        {"malformed XML",
         "<resource version=\"3.0.0.0\"><object class=\"zpPanel\" name=\"panel1\"></resource>"},
        {"wrong root", "<dialogs version=\"3.0.0.0\"><object class=\"zpPanel\" name=\"panel1\"/></dialogs>"},
        {"empty file", ""},
        {"not XML", "\x01\x02 binary"},
        {"missing file", "-", "", "No such file or directory"},
        // It held the window's thread until something wrote to it.
        {"FIFO", "|", "", "Not a regular file"},
        {"nested 50,000 levels deep", deep, "The elements are nested deeper than 256 levels at line 1."},
        {"larger than the limit", std::string(ZP_PROFILE_MAX_FILE_SIZE + 1, ' '), "",
         "File is larger than 16 MB"},
        // Laying this label out would keep the program busy for minutes.
        {"a static text of an 8 MB label",
         "<resource version=\"3.0.0.0\"><object class=\"zpPanel\" name=\"panel1\">\n"
         "<object class=\"zpStaticText\"><label>" +
             std::string(8 * 1000 * 1000, 'W') + "</label></object></object></resource>",
         "The text of the element 'label' at line 2 is longer than 4096 characters."},
    };
    for (const Case& c : cases)
    {
        WindowTest::ClearLog();
        // Nothing is created under this name; the row marked "-" keeps it as it is.
        wxString path = wxString::FromUTF8(TestFolder() + "/missing.xtr");
        if (c.text == "|")
        {
            path = wxString::FromUTF8(TestFolder() + "/fifo.xtr");
            ::unlink(path.utf8_string().c_str());
            // mkfifo fails when the name already exists, hence the unlink before it, which clears
            // away a FIFO left by an earlier run.
            ASSERT_EQ(::mkfifo(path.utf8_string().c_str(), 0600), 0);
        }
        else if (c.text != "-")
        {
            path = WriteProfile("", "", "bad.xtr");
            std::ofstream(path.utf8_string()) << c.text;
        }
        EXPECT_FALSE(window->LoadProfile(path)) << c.what;
        // The message the user is shown names a file that could not be read, and why.
        const wxString shown =
            c.fileReason[0] ? wxString(invalid) + "\n" + path + ": " + c.fileReason : wxString(invalid);
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, invalid), 1) << c.what;
        // For a file that could not be read, this asks for the longer message with the path and
        // the cause. In the other rows the text equals the general one and the check repeats the
        // one above.
        EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, shown), 1) << c.what;
        // At least two errors: the reader's own and the general message for the user.
        EXPECT_GE(WindowTest::CountLog(wxLOG_Error, ""), 2)
            << c.what << ": the reader's own error comes first";
        if (c.reason[0])
        {
            EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, c.reason), 1) << c.what;
        }
        EXPECT_FALSE(window->IsProfileLoaded()) << c.what;
        // A refused load still changes the path, although no profile is loaded afterwards.
        EXPECT_EQ(window->GetProfilePath(), path) << c.what << ": the path keeps the new name";
    }
}

TEST_F(LoaderTest, PanelsStopAtTheFirstGapWithoutAReport)
{
    ASSERT_TRUE(Load(Fixture("panels-1-2-4.xtr")));
    // Panels are looked up by number from panel1 upwards, and the first missing number ends the
    // search. With 1, 2 and 4 in the file, panel3 is not found, so panel4 is not loaded either.
    ASSERT_EQ(window->GetPanels().size(), 2u);
    EXPECT_EQ(Panel(0)->GetName(), "panel1");
    EXPECT_EQ(Panel(1)->GetName(), "panel2");
    EXPECT_FALSE(window->HadErrors());
    EXPECT_EQ(Complaints(), 0) << "neither the missing profile object nor panel3 is reported";
    EXPECT_TRUE(WindowTest::RecordedDialogTexts().empty());
}

TEST_F(LoaderTest, ThirtyThreePanelsGiveThirtyTwo)
{
    std::string body;
    for (int n = 1; n <= 33; ++n)
        body += "<object class=\"zpPanel\" name=\"panel" + std::to_string(n) + "\"><title>P" +
                std::to_string(n) + "</title></object>\n";
    ASSERT_TRUE(Load(WriteProfile(body)));
    ASSERT_EQ(window->GetPanels().size(), 32u);
    // The list counts from 0 and the names from 1, so index 31 is panel32, the last one taken. The
    // 33rd is left out without a message.
    EXPECT_EQ(Panel(31)->GetTitle(), "P32");
    EXPECT_EQ(window->FindPanel("panel33"), nullptr);
    EXPECT_EQ(Complaints(), 0);
}

// What the device window tells of an empty profile is the shell's (ProfileStatusTest).
TEST_F(LoaderTest, AFileWithoutPanelOneIsAnEmptyProfile)
{
    // The gap is at the very first number: panel1 is missing, so panel2 is not reached, and the
    // load still succeeds.
    ASSERT_TRUE(Load(WriteProfile("<object class=\"zpPanel\" name=\"panel2\"/>")));
    EXPECT_TRUE(window->GetPanels().empty());
    EXPECT_TRUE(window->IsProfileLoaded()) << "the panel list exists, empty";
    EXPECT_EQ(Complaints(), 0);
}

TEST_F(LoaderTest, AnUnknownClassIsReportedAndItsSiblingsStay)
{
    // Load returns true although HadErrors is set below: an element that cannot be created costs
    // only itself, not the panel.
    ASSERT_TRUE(Load(Fixture("unknown-class.xtr")));
    EXPECT_TRUE(window->HadErrors());
    EXPECT_NE(FindInPanel("before"), nullptr);
    EXPECT_NE(FindInPanel("after"), nullptr);
    EXPECT_EQ(FindInPanel("mystery"), nullptr);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "zpNoSuchThing"), 1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "unknown-class.xtr"), 1) << "the report names the file\n"
                                                                         << LogText();
}

TEST_F(LoaderTest, ABadNumberIsLoggedButTheLoadStaysSuccessful)
{
    ASSERT_TRUE(Load(Fixture("bad-number.xtr")));
    // The value shown in brackets is a bare prefix with no digits after it.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error,
                                   "Value of property 'value' (0x) is not a valid 32 bit hexadecimal "
                                   "number."),
              1);
    // Unlike an unknown class, a value that does not parse leaves this flag clear; the log is the
    // only sign of it.
    EXPECT_FALSE(window->HadErrors());
    ASSERT_EQ(trace->wireInUpdates.size(), 1u);
    EXPECT_EQ(trace->wireInUpdates[0][1], 0u) << "the default value was sent";
    EXPECT_NE(FindInPanel("label"), nullptr);
}

// Stands in for an element whose 64-bit reader throws, as the file pipe's length does.
class LengthHandler : public zpXmlResourceHandler
{
public:
    using zpXmlResourceHandler::zpXmlResourceHandler;
    // The length is read before the counter goes up, so an element whose reader throws is not
    // counted. No window is made, which is why the counter has to show how far the load came.
    wxObject* DoCreateResource() override
    {
        GetINT64(*this, "length");
        ++created;
        return nullptr;
    }
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "zpLength"); }
    // Static, so that the test can read it without keeping the handler. It outlives a single test
    // and has to be set to 0 before use.
    static inline int created = 0;
};

TEST_F(LoaderTest, AThrowingReaderEndsTheLoad)
{
    // The middle length has twenty digits and exceeds the largest signed 64-bit number,
    // 9223372036854775807. The 1 after it is valid, so a loader that skipped the bad element and
    // went on would count 2.
    const wxString path = WriteProfile(R"(
        <object class="zpPanel" name="panel1">
          <object class="zpLength"><length>12</length></object>
          <object class="zpLength"><length>99999999999999999999</length></object>
          <object class="zpLength"><length>1</length></object>
        </object>
        <object class="zpPanel" name="panel2"/>)");
    std::unique_ptr<zpXmlResource> resource = zpXmlResource::Create(window, path);
    ASSERT_TRUE(resource);
    resource->LoadProfileScripts(wxString());
    resource->RegisterComponentHandlers();
    // Added before the panel is loaded, since the loader needs a handler that accepts zpLength
    // when it meets the elements.
    resource->AddHandler(new LengthHandler(window));
    LengthHandler::created = 0;
    try
    {
        resource->LoadProfilePanel(frame, "panel1");
        FAIL() << "the out-of-range length must end the load";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "stoll argument out of range");
    }
    EXPECT_EQ(LengthHandler::created, 1) << "the elements after it are not created";
    // The panel being built when the exception passed through is not in the window's list.
    EXPECT_EQ(window->GetPanels().size(), 0u);
}

TEST_F(LoaderTest, TheProfileObjectIsFoundOnlyAtTheTopWithoutAName)
{
    // A named profile object is not the profile: its children stay uncreated and nothing is said.
    ASSERT_TRUE(Load(WriteProfile(R"(
        <object class="zpProfile" name="scripts"><object class="zpStaticText" name="x"/></object>
        <object class="zpPanel" name="panel1"/>)")));
    EXPECT_EQ(Complaints(), 0);
    EXPECT_FALSE(window->HadErrors());

    // Without a top-level profile object, a profile nested in a panel would make components
    // outside any panel: it is refused.
    WindowTest::ClearLog();
    // The same window loads again, so the flag and the panel count below belong to this second
    // file.
    ASSERT_TRUE(Load(WriteProfile(R"(
        <object class="zpPanel" name="panel1">
          <object class="zpProfile"><object class="zpPanel" name="inner"/></object>
          <object class="zpStaticText" name="after"><label>After</label></object>
        </object>)")));
    EXPECT_EQ(
        WindowTest::CountLog(wxLOG_Error, "\"zpProfile\" is only allowed at the top level of a profile."), 1);
    EXPECT_TRUE(window->HadErrors());
    EXPECT_NE(FindInPanel("after"), nullptr);
    // The panel named "inner" is not counted, and the outer panel survives the refusal with its
    // later text.
    EXPECT_EQ(window->GetPanels().size(), 1u);
}

TEST_F(LoaderTest, DuplicateTopLevelNamesUseTheFirst)
{
    ASSERT_TRUE(Load(WriteProfile(R"(
        <object class="zpPanel" name="panel1"><title>First</title></object>
        <object class="zpPanel" name="panel1"><title>Second</title></object>)")));
    ASSERT_EQ(window->GetPanels().size(), 1u);
    EXPECT_EQ(Panel(0)->GetTitle(), "First");
    // The second panel1 is dropped without a message, so a duplicate in a file shows only as a
    // missing panel.
    EXPECT_EQ(Complaints(), 0);
}

} // namespace
