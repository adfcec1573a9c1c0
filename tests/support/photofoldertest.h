// A GoogleTest fixture over a fresh folder of photos: the end-to-end tests
// of pelloquintar-cli write their generated photos (support/burstphotos.h)
// below it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace pq::test {

// A fresh folder for each test (named from `prefix`), removed after it, with
// an empty photos/trip/day1 below it.
class PhotoFolderTest : public ::testing::Test {
protected:
    explicit PhotoFolderTest(std::string prefix) : m_prefix(std::move(prefix)) {}

    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (m_prefix + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_photos = m_dir / "photos";
        std::filesystem::create_directories(m_photos / "trip" / "day1");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
    std::filesystem::path m_photos;

private:
    std::string m_prefix;
};

} // namespace pq::test
