// The single-instance lock beside the settings: where it cannot be written, the toolkit's texts
// (a lock file and an error number, once for each place tried) give way to one error that names
// the settings folder and why.

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/snglinst.h>

#include <fstream>

#include "InstanceLock.h"
#include "WindowTest.h"

namespace
{

TEST(InstanceLock, AFolderThatCannotBeWrittenIsOneErrorNamingTheFolder)
{
    WindowTest::ClearLog();
    const std::string file = WindowTest::TestHome() + "/not-a-folder";
    std::ofstream(file) << "a file where the settings folder's parent should be";
    const wxString folder = wxString::FromUTF8(file + "/Tavrel");
    wxString problem;
    EXPECT_EQ(TakeInstanceLock("TavrelApp", folder, problem), nullptr);
    EXPECT_FALSE(problem.empty());
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0) << "the toolkit's texts are kept back";

    ReportInstanceLockProblem(folder, problem);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 1);
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, "The settings folder \"" + folder +
                                                    "\" cannot be written (Not a directory), so a second "
                                                    "Tavrel started on these settings is not noticed."),
              1);
}

TEST(InstanceLock, AWritableFolderGivesTheLockWithoutAWord)
{
    WindowTest::ClearLog();
    const wxString folder = wxString::FromUTF8(WindowTest::TestHome() + "/lock-folder");
    wxString problem;
    const std::unique_ptr<wxSingleInstanceChecker> first = TakeInstanceLock("TavrelApp", folder, problem);
    ASSERT_NE(first, nullptr) << problem;
    EXPECT_FALSE(first->IsAnotherRunning());
    EXPECT_TRUE(wxFileExists(folder + "/TavrelApp"));
    EXPECT_EQ(WindowTest::CountLog(wxLOG_Error, ""), 0);
}

} // namespace
