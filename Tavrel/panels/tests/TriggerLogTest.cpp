// The trigger log: rows for configured trigger-out bits, their formats, script rows, columns.

#include "PanelTest.h"
#include "TriggerTextCases.h"
#include "zpCPanelTriggerLog.h"

#include <wx/regex.h>

namespace
{

// Drives a trigger log component through its public surface: a panel file is loaded into a device
// window, a trigger-out word is planted in the recorded device, one update cycle runs, and the
// rows of the list are read back. Tests that fire bits open the recording device before they load,
// while the script test does without a device. Rows pile up over a test, so what one event added
// is judged against the row count before it.
class TriggerLogTest : public PanelTest
{
protected:
    zpCPanelTriggerLog* LoadLog(const std::string& body)
    {
        // EXPECT rather than ASSERT, because ASSERT needs a void function. After a failed load the
        // lookup still runs, and it gives null for a missing component or one of another class, so
        // each test asserts the pointer first.
        EXPECT_TRUE(Load(WriteProfile(R"(<object class="zpPanel" name="panel1">)" + body + "</object>")))
            << LogText();
        return dynamic_cast<zpCPanelTriggerLog*>(FindInPanel("log"));
    }
    void Fire(int32_t endpoint, uint32_t word)
    {
        // The array starts at endpoint 0x60, so 0x7F lands in slot 31. An endpoint below 0x60
        // would index before the start.
        trace->triggerOuts[endpoint - 0x60] = word;
        RunUpdateCycle();
    }
    struct Row
    {
        wxString time, source, message;
    };
    static std::vector<Row> Rows(zpCPanelTriggerLog* log)
    {
        std::vector<Row> rows;
        for (long i = 0; i < log->GetItemCount(); ++i)
            rows.push_back({log->GetItemText(i, 0), log->GetItemText(i, 1), log->GetItemText(i, 2)});
        return rows;
    }
};

// Two entries share bit 1 to show that both produce a row, and a foreign element sits between them
// to show that reading goes on past it. The underscore in one_a is a mnemonic marker and comes out
// as an ampersand.
const char* kEntries = R"(
  <object class="zpTriggerLog" name="log">
    <label>Events</label><tooltip>What happened</tooltip><size>400,200</size>
    <trigger><endpoint>0x60</endpoint><bit>0</bit><message>zero</message></trigger>
    <trigger><endpoint>0x60</endpoint><bit>1</bit><message>one_a</message></trigger>
    <unrelated/>
    <trigger><endpoint>0x60</endpoint><bit>1</bit><message>one again</message></trigger>
    <trigger><endpoint>0x7F</endpoint><bit>31</bit><message>last</message></trigger>
    <trigger><endpoint>0x61</endpoint><bit>40</bit><message>no such bit</message></trigger>
  </object>)";

TEST_F(TriggerLogTest, MatchingEntriesAddOneRowEachInEntryOrder)
{
    OpenRecordingDevice();
    zpCPanelTriggerLog* log = LoadLog(kEntries);
    ASSERT_TRUE(log);
    // Five entries name only the endpoints 0x60, 0x7F and 0x61. The last counts too, although its
    // bit 40 can never be set in a 32-bit word.
    EXPECT_EQ(log->GetSubscriptionCount(), 3u) << "one subscription per endpoint";

    // Word 0x3 sets bits 0 and 1 and gives three rows, since two entries wait for bit 1. Word 0x4
    // sets only bit 2, which has no entry, and 0x80000000 is bit 31 alone.
    struct Case
    {
        int32_t endpoint;
        uint32_t word;
        std::vector<std::pair<const char*, const char*>> added;
    } cases[] = {
        {0x60, 0x3, {{"0x60 (0)", "zero"}, {"0x60 (1)", "one&a"}, {"0x60 (1)", "one again"}}},
        {0x60, 0x4, {}},
        {0x7F, 0x80000000, {{"0x7F (31)", "last"}}},
        {0x61, 0xFFFFFFFF, {}},
        {0x60, 0x2, {{"0x60 (1)", "one&a"}, {"0x60 (1)", "one again"}}},
    };
    size_t before = 0;
    for (const Case& c : cases)
    {
        Fire(c.endpoint, c.word);
        const std::vector<Row> rows = Rows(log);
        // Must stop the test on a mismatch: the loop below indexes from the old row count and
        // would run past the end.
        ASSERT_EQ(rows.size(), before + c.added.size()) << std::hex << c.endpoint << " " << c.word;
        for (size_t i = 0; i < c.added.size(); ++i)
        {
            const Row& row = rows[before + i];
            EXPECT_EQ(row.source, c.added[i].first);
            EXPECT_EQ(row.message, c.added[i].second) << "the message read as a text";
            EXPECT_TRUE(wxRegEx("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$").Matches(row.time)) << row.time;
            EXPECT_EQ(row.time, rows[before].time) << "one time for one event";
        }
        before = rows.size();
    }
}

TEST_F(TriggerLogTest, MessagesAreReadAsThePanelFilesOtherTexts)
{
    OpenRecordingDevice();
    const std::vector<TriggerTextCase>& cases = TriggerTextCases();
    std::string body = R"(<object class="zpTriggerLog" name="log"><size>400,200</size>)";
    for (size_t i = 0; i < cases.size(); ++i)
        body += "<trigger><endpoint>0x60</endpoint><bit>" + std::to_string(i) + "</bit><message>" +
                cases[i].written + "</message></trigger>";
    zpCPanelTriggerLog* log = LoadLog(body + "</object>");
    ASSERT_TRUE(log);
    // Sets one bit per case in a single word: seven cases give 0x7F. This holds for fewer than 32
    // cases, as a shift by the full width is undefined.
    Fire(0x60, (1u << cases.size()) - 1);
    const std::vector<Row> rows = Rows(log);
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(rows[i].message, cases[i].shown) << cases[i].written;
}

TEST_F(TriggerLogTest, ColumnsTooltipAndComponentRow)
{
    OpenRecordingDevice();
    zpCPanelTriggerLog* log = LoadLog(kEntries);
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->InReportView());
    ASSERT_EQ(log->GetColumnCount(), 3);
    const char* headings[] = {"Time", "Source", "Message"};
    // The message column gets what the size leaves: 400 less the two columns of 80 and 4 more,
    // which is 236.
    const int widths[] = {80, 80, 400 - 164};
    for (int i = 0; i < 3; ++i)
    {
        wxListItem column;
        // GetColumn fills in only the fields named in the mask, so without this the heading would
        // stay empty.
        column.SetMask(wxLIST_MASK_TEXT);
        ASSERT_TRUE(log->GetColumn(i, column));
        EXPECT_EQ(column.GetText(), headings[i]);
        EXPECT_EQ(log->GetColumnWidth(i), widths[i]);
    }
    EXPECT_EQ(log->GetToolTipText(), "What happened");

    const auto& rows = window->GetRegisteredComponents();
    // The log registers as one component however many entries it has, with the no-address marker
    // for both address and bit.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].kind, zpCOMPONENT_TRIGGERLOG);
    EXPECT_EQ(rows[0].label, "Events");
    EXPECT_EQ(rows[0].address, zpCOMPONENT_NO_ADDRESS);
    EXPECT_EQ(rows[0].bit, zpCOMPONENT_NO_ADDRESS);
    EXPECT_EQ(rows[0].extra, "");
}

TEST_F(TriggerLogTest, WithoutSizeTheMessageColumnIsNotNegative)
{
    OpenRecordingDevice();
    // The same subtraction with a width of 100 would give -64, and wxWidgets reads some negative
    // widths as autosize requests, so the column has to stay above zero.
    for (const char* size : {"", "<size>100,50</size>"})
    {
        zpCPanelTriggerLog* log =
            LoadLog(std::string(R"(<object class="zpTriggerLog" name="log">)") + size + "</object>");
        ASSERT_TRUE(log);
        EXPECT_GT(log->GetColumnWidth(2), 0) << size;
    }
}

TEST_F(TriggerLogTest, ScriptRowsShowTheirSourceAsGivenAlsoWithoutADevice)
{
    OpenWindowWithoutDevice();
    zpCPanelTriggerLog* log = LoadLog(R"(
      <object class="zpTriggerLog" name="log">
        <trigger><endpoint>60</endpoint><bit>x</bit><message>bad</message></trigger>
      </object>)");
    ASSERT_TRUE(log);
    // The endpoint 60 and the bit x cost one error each, yet the entry is kept.
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 2) << "both readers report: " << LogText();
    EXPECT_EQ(log->GetSubscriptionCount(), 1u) << "the entry is added with endpoint 0";

    log->AddMessageFromScript("my script", "hello & bye");
    const std::vector<Row> rows = Rows(log);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].source, "my script");
    EXPECT_EQ(rows[0].message, "hello & bye");
}

} // namespace
