// Replays the inputs kept in fuzz/corpus/rtf (seeds, and any input that once
// made the fuzz target fail) through the fuzz target's own run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rtf_fuzz_one.h"

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(RTF_FUZZ_CORPUS_DIR, ec))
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

class RtfCorpusReplay : public testing::TestWithParam<std::string> {};

} // namespace

TEST_P(RtfCorpusReplay, ReadsWritesAndReadsBackTheSameText) {
    std::ifstream file(std::filesystem::path(RTF_FUZZ_CORPUS_DIR) / GetParam(), std::ios::binary);
    ASSERT_TRUE(file) << GetParam();
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    const RtfFuzz::TResult r =
        RtfFuzz::RunOne(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    EXPECT_TRUE(r.readBack);
    EXPECT_TRUE(r.sameText);
}

INSTANTIATE_TEST_SUITE_P(Corpus, RtfCorpusReplay, testing::ValuesIn(CorpusFiles()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RtfCorpusReplay);

// Without this a missing or emptied folder would leave the replay silently empty.
TEST(RtfCorpus, FolderHoldsTheKeptInputs) {
    EXPECT_FALSE(CorpusFiles().empty()) << RTF_FUZZ_CORPUS_DIR;
}
