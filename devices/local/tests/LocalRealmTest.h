#pragma once
// What the tests of boards declared in TAVREL_SIM_BOARDS share: the local realm with a receiver
// that records the arrivals it hears of, and the declaration file with the other files a test writes,
// which go again, with the variable, when the test ends.

#include "RealmUnderTest.h"
#include "zpCTavrelManagerImplLocal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class LocalRealmTest : public ::testing::Test
{
protected:
    class Arrivals : public zpCRealmReports
    {
    public:
        void OnDeviceAdded(const std::string& serial) override { added.push_back(serial); }
        void OnDeviceRemoved(const std::string&) override {}
        std::vector<std::string> added;
    };
    using RecordingRealm = RealmUnderTest<Arrivals, zpCTavrelManagerImplLocal>;

    // A file of that name in the test's temporary folder with the text as its bytes.
    std::string WriteFile(const std::string& name, const std::string& text)
    {
        const std::string path = testing::TempDir() + name;
        std::ofstream(path, std::ios::binary) << text;
        m_files.push_back(path);
        return path;
    }

    // The boards of the TOML text, declared through a file of that name.
    void DeclareBoards(const std::string& name, const std::string& boards)
    {
        const std::string path = WriteFile(name, boards);
        ASSERT_EQ(setenv("TAVREL_SIM_BOARDS", path.c_str(), 1), 0);
    }

    void TearDown() override
    {
        unsetenv("TAVREL_SIM_BOARDS");
        for (const std::string& file : m_files)
            std::remove(file.c_str());
    }

private:
    std::vector<std::string> m_files;
};
