// Runs one fuzz target over its seed corpus and over the inputs of past findings, as an
// ordinary test: a finding fixed once stays fixed in every build, fuzzing or not.

#include "FuzzSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::filesystem::path> inputsIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(FuzzReplay, SeedsAndPastFindingsRunClean) {
    std::size_t count = 0;
    for (const char* dir : {QUILLORAS_FUZZ_CORPUS_DIR, QUILLORAS_FUZZ_REGRESSION_DIR}) {
        for (const auto& path : inputsIn(dir)) {
            SCOPED_TRACE(path.string());
            const std::string bytes = contentOf(path);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++count;
        }
    }
    // The empty input and a few edge inputs run even without a corpus.
    for (std::string_view edge : {std::string_view(), std::string_view("|"),
                                  std::string_view("\0\0\0\0", 4), std::string_view("0|")}) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(edge.data()), edge.size());
    }
    EXPECT_GT(count, 0u) << "no seed inputs found for " << QUILLORAS_FUZZ_NAME;
}
