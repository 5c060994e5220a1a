/*
 * Gives a test a scratch directory that is the current one, so that relative names land in it, and
 * reads and writes whole files in binary mode, so that CR LF comes through unchanged.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace retrotext::testing {

TempDir::TempDir() : previous_(std::filesystem::current_path()) {
    static std::mt19937_64 names(std::random_device{}());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("retrotext-" + std::to_string(names()));
        // create_directory returns false for a directory that already exists, so a taken name
        // costs one attempt and is not shared.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
        }
    }
    if (path_.empty()) {
        ADD_FAILURE() << "no scratch directory";
        return;
    }
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    // Windows does not remove a directory that is a process's current one, so leaving it comes
    // first.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace retrotext::testing
