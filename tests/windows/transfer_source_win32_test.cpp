// The file a transfer sends, on the Win32 file API: its size from the open handle, nobody may write
// to it or cut it while it is open, and a device opened by name is no file to send.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "device/transfer_source.h"

namespace {

namespace fs = std::filesystem;

class TransferSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / "vek-transfer-source";
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    fs::path m_folder;
};

TEST_F(TransferSourceTest, AFileIsReadToItsSizeAndNobodyMayCutItMeanwhile)
{
    const fs::path file = m_folder / L"語音0001.bin";
    std::ofstream(file, std::ios::binary) << std::string(5000, 'v');
    TransferSource source;
    std::string why;
    ASSERT_EQ(source.Open(file, &why), TransferSource::OpenResult::Opened) << why;
    EXPECT_EQ(source.Size(), 5000);

    const HANDLE writer = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "another program could write to the file being sent";
    if (writer != INVALID_HANDLE_VALUE) {
        ::CloseHandle(writer);
    }

    std::string buffer(8192, '\0');
    EXPECT_EQ(source.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size(), &why), 5000);
    EXPECT_EQ(buffer.substr(0, 5000), std::string(5000, 'v'));
    EXPECT_EQ(source.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size(), &why), 0);
}

TEST_F(TransferSourceTest, ADeviceOrAMissingFileIsRefused)
{
    TransferSource source;
    std::string why;
    EXPECT_EQ(source.Open(L"NUL", &why), TransferSource::OpenResult::NotRegularFile);
    EXPECT_EQ(source.Open(m_folder / L"0002.bin", &why), TransferSource::OpenResult::NotOpened);
    EXPECT_FALSE(why.empty());
}

}  // namespace
