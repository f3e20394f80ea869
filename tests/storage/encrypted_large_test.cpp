// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// A 256 MiB attachment imported into an encrypted document and exported again
// through files: the bytes come back, and the process's peak memory does not
// grow with the attachment's size.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "entry.h"
#include "pack_bridge.h"

namespace {

// The size is 268436233 bytes: 256 whole pieces of 1 MiB and a last one of 777 bytes, so both
// piecewise loops below also run a partial piece. It still fits in an int32_t, which the size
// checks in the test cast it to.
constexpr size_t kSize = (size_t(256) << 20) + 777;

const char *Prompt(const char *, const char *, int) {
    return "large password";
}

// On Linux ru_maxrss is the highest resident size so far, in KiB. It never goes down, so the
// difference of two calls shows only memory used beyond every earlier peak.
long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Made piece by piece, so that the test itself holds no copy of it.
void WriteMade(const std::string &path) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    uint64_t x = 88172645463325252ull;
    for (size_t done = 0; done < kSize;) {
        const size_t n = std::min(piece.size(), kSize - done);
        for (size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            piece[i] = char(i % 3 == 0 ? x : 'a' + (x & 7)); // packs a little
        }
        out.write(piece.data(), std::streamsize(n));
        done += n;
    }
}

bool SameFiles(const std::string &a, const std::string &b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> pa(1 << 20), pb(1 << 20);
    for (;;) {
        fa.read(pa.data(), std::streamsize(pa.size()));
        fb.read(pb.data(), std::streamsize(pb.size()));
        // At the end of a file read() fails but gcount() still holds the bytes it got, so the
        // counts are compared first: a shorter file shows up there, and two counts of zero mean
        // both ended together.
        if (fa.gcount() != fb.gcount()) return false;
        if (fa.gcount() == 0) return true;
        if (!std::equal(pa.begin(), pa.begin() + fa.gcount(), pb.begin())) return false;
    }
}

class EncryptedLargeTest : public DocTest {};

TEST_F(EncryptedLargeTest, AQuarterGibibyteAttachmentTakesNoMoreMemory) {
    const std::string in = Path("in.bin"), out = Path("out.bin"), doc = NewDocFile();
    WriteMade(in);
    for (int32_t method : {-1, 0}) {
        SCOPED_TRACE(method);
        // Taken after WriteMade, so the buffers used to make the input are already part of the
        // peak.
        const long before = PeakKiB();
        {
            auto d = std::make_unique<TStructStorageDocument>(doc.c_str(), false, Prompt);
            // Both rounds use the same document file. The first round encrypts it, the second
            // finds it encrypted and opens it with the password from Prompt.
            if (!d->IsEncrypted())
                d->EncryptNewDocument("large password", 14, QbxCrypto::TKdfParams{1, 8u << 20});
            d->SetDefPackMethod(method);
            EXPECT_GT(d->ImportFile("big\\attachment.bin", in.c_str()), int32_t(kSize / 2));
            d->update();
        }
        {
            auto d = std::make_unique<TStructStorageDocument>(doc.c_str(), true, Prompt);
            TFileEntry *f = d->_FindFile("big\\attachment.bin", false);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->GetPackMethod(), kSealedPackMethod);
            EXPECT_EQ(f->ExportTo(out.c_str()), int32_t(kSize));
        }
        EXPECT_TRUE(SameFiles(in, out));
        const long grown = PeakKiB() - before;
        RecordProperty("peak_growth_kib_method_" + std::to_string(method), std::to_string(grown));
        // The bound is 64 MiB, a quarter of the attachment, so a single whole copy held in memory
        // breaks it.
        EXPECT_LT(grown, 64 * 1024) << "peak memory grew by " << grown << " KiB";
    }
}

} // namespace
