// Replays every file kept in fuzz/corpus/lz: inputs that once broke the decoder
// or the round trip, and small hand-made edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lz_fuzz_one.h"

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(QM_LZ_CORPUS_DIR, ec))
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::string TestName(const testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class LzCorpusReplay : public testing::TestWithParam<std::string> {};

} // namespace

TEST_P(LzCorpusReplay, DecodesSafelyAndRoundTrips) {
    std::ifstream file(std::filesystem::path(QM_LZ_CORPUS_DIR) / GetParam(), std::ios::binary);
    ASSERT_TRUE(file) << GetParam();
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    const LzFuzz::TResult r = LzFuzz::RunOne(bytes.data(), bytes.size(), true);
    EXPECT_TRUE(r.statusKnown) << "status " << r.decodeStatus;
    EXPECT_TRUE(r.roundTripOk);
}

INSTANTIATE_TEST_SUITE_P(Corpus, LzCorpusReplay, testing::ValuesIn(CorpusFiles()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LzCorpusReplay);

TEST(LzCorpus, FolderHoldsTheKeptInputs) {
    EXPECT_FALSE(CorpusFiles().empty());
}
