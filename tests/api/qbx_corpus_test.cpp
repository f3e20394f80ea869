// Replays every document kept in fuzz/corpus/qbx through the fuzz target's
// walk: the seed documents and the inputs that once broke the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qbx_fuzz_one.h"

namespace {

std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(QM_QBX_CORPUS_DIR, ec))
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

class QbxCorpusReplay : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qm-qbxcorpus-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string dir_;
};

} // namespace

TEST_P(QbxCorpusReplay, WalksWithoutFindings) {
    std::ifstream file(std::filesystem::path(QM_QBX_CORPUS_DIR) / GetParam(), std::ios::binary);
    ASSERT_TRUE(file) << GetParam();
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    QbxFuzz::TRunner runner(dir_);
    const QbxFuzz::TResult r = runner.Run(bytes.data(), bytes.size());
    EXPECT_EQ(r.finding, "");
    // The seeds are valid documents: the walk must reach and export all of
    // their files (every seed but the empty one has some).
    if (GetParam().rfind("seed-", 0) == 0) {
        EXPECT_TRUE(r.opened) << _error_getid();
        EXPECT_EQ(r.exported, r.files);
        if (GetParam() != "seed-empty.qmf") {
            EXPECT_GT(r.exported, 0);
        }
    }
    // Only the scratch files of this run were made, and they are gone again.
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

INSTANTIATE_TEST_SUITE_P(Corpus, QbxCorpusReplay, testing::ValuesIn(CorpusFiles()), TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QbxCorpusReplay);

TEST(QbxCorpus, FolderHoldsSeedDocuments) {
    const std::vector<std::string> files = CorpusFiles();
    EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                            [](const std::string &f) { return f.rfind("seed-", 0) == 0; }));
}
