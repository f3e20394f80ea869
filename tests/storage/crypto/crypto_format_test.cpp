// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
// The layouts of doc/file-format.md, "Encryption", read back with libsodium
// alone: what the crypto layer writes, a program that knows only the format
// text and the password can open. Nothing of the layer is used for reading.
#include <gtest/gtest.h>

#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "my_stream.h"
#include "qbx_crypto.h"

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t U32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t U64(const unsigned char *p) {
    return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32;
}
void Put32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Unwraps the content key of a 128-byte key record, as the format says.
bool UnwrapByTheText(const unsigned char *record, const std::string &password,
                     unsigned char key[32]) {
    if (std::memcmp(record, "QXK", 3) != 0 || record[3] != 1 || record[4] != 2) return false;
    unsigned char derived[32];
    if (crypto_pwhash(derived, 32, password.data(), password.size(), record + 24, U64(record + 8),
                      size_t(U64(record + 16)), crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    unsigned long long n = 0;
    const int r = crypto_aead_xchacha20poly1305_ietf_decrypt(key, &n, nullptr, record + 80, 48,
                                                             record, 56, record + 56, derived);
    sodium_memzero(derived, sizeof derived);
    return r == 0 && n == 32;
}

void Put64(Bytes &b, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Version 2: chunks sealed one by one, each named by its index and whether it
// is the last; the last is the one nothing follows.
bool OpenVersion2ByTheText(const Bytes &s, const unsigned char key[32], const Bytes &binding,
                           Bytes *plain) {
    const size_t c = 65536;
    if (s.size() < 28) return false;
    Bytes chunk(c);
    size_t at = 28;
    for (uint64_t index = 0;; ++index) {
        const size_t n = std::min<size_t>(c + 16, s.size() - at);
        if (n < 16) return false;
        const bool final = at + n == s.size();
        Bytes nonce(s.begin() + 12, s.begin() + 28);
        Put64(nonce, index);
        Bytes ad(s.begin(), s.begin() + 28);
        ad.insert(ad.end(), binding.begin(), binding.end());
        Put64(ad, index);
        ad.push_back(final ? 1 : 0);
        unsigned long long got = 0;
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(chunk.data(), &got, nullptr, &s[at], n,
                                                       ad.data(), ad.size(), nonce.data(),
                                                       key) != 0)
            return false;
        plain->insert(plain->end(), chunk.begin(), chunk.begin() + long(got));
        at += n;
        if (final) return true;
    }
}

// Opens a sealed stream, as the format says; false on any damage.
bool OpenByTheText(const Bytes &s, const unsigned char key[32], const Bytes &binding, int32_t *kind,
                   Bytes *plain) {
    if (s.size() < 12 || std::memcmp(s.data(), "XQE", 3) != 0) return false;
    if (U32(&s[8]) != 65536) return false;
    *kind = int32_t(U32(&s[4]));
    if (s[3] == 2) return OpenVersion2ByTheText(s, key, binding, plain);
    if (s.size() < 36 || s[3] != 1) return false;
    const uint32_t c = U32(&s[8]);
    if (c != 65536) return false;
    *kind = int32_t(U32(&s[4]));
    Bytes ad(s.begin(), s.begin() + 12);
    ad.insert(ad.end(), binding.begin(), binding.end());
    crypto_secretstream_xchacha20poly1305_state st;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&st, &s[12], key) != 0) return false;
    size_t at = 36;
    Bytes chunk(c);
    for (;;) {
        const size_t n = std::min<size_t>(c + 17, s.size() - at);
        if (n < 17) return false;
        unsigned long long got = 0;
        unsigned char tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&st, chunk.data(), &got, &tag, &s[at], n,
                                                       ad.data(), ad.size()) != 0)
            return false;
        at += n;
        plain->insert(plain->end(), chunk.begin(), chunk.begin() + long(got));
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) return at == s.size();
        if (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE || got != c) return false;
    }
}

TEST(CryptoFormat, AProgramWithTheTextAndThePasswordReadsWhatTheLayerWrites) {
    using namespace QbxCrypto;
    ASSERT_GE(sodium_init(), 0);
    const std::string password = "bank pin 4711 \xc3\xa4"; // UTF-8 bytes as typed
    TSecretKey key;
    const TKeyRecord record =
        CreateKeyRecord(password.data(), password.size(), TKdfParams{2, 16u << 20}, key);
    const auto recordBytes = record.Serialize();
    ASSERT_EQ(U64(&recordBytes[8]), 2u);
    ASSERT_EQ(U64(&recordBytes[16]), 16u << 20);

    unsigned char unwrapped[32];
    ASSERT_TRUE(UnwrapByTheText(recordBytes.data(), password, unwrapped));
    EXPECT_EQ(std::memcmp(unwrapped, key.Data(), 32), 0);
    unsigned char wrong[32];
    EXPECT_FALSE(UnwrapByTheText(recordBytes.data(), "bank pin 4711", wrong));

    // A file's content: binding 'C', key id, stream id, unpacked size.
    Bytes content;
    for (int i = 0; i < 3 * 65536 + 77; ++i)
        content.push_back(uint8_t(i * 7 + (i >> 9)));
    Bytes binding(1, 'C');
    binding.reserve(32);
    binding.insert(binding.end(), &recordBytes[40], &recordBytes[56]);
    Put32(binding, 4242);
    Put32(binding, uint32_t(content.size()));
    {
        const TBinding lb = ContentBinding(record, 4242, int32_t(content.size()));
        EXPECT_EQ(Bytes(lb.Bytes.begin(), lb.Bytes.begin() + long(lb.Length)), binding);
    }
    int32_t kind = 0;
    // Version 2 is what the layer writes; version 1 it wrote before. The
    // version-2 sizes also cross the 32-chunk batches of its workers, and a
    // whole number of chunks ends with a full last chunk.
    struct TCase {
        int version;
        size_t size;
        int64_t sealedSize;
    };
    const TCase cases[] = {
        {kStreamVersion, 3 * 65536 + 77, 28 + 3 * 65536 + 77 + 16 * 4},
        {2, 0, 28 + 16},
        {2, 70 * 65536, 28 + 70 * 65536 + 16 * 70},
        {1, 3 * 65536 + 77, 36 + 3 * 65536 + 77 + 17 * 4},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " size " + std::to_string(c.size));
        Bytes content;
        for (size_t i = 0; i < c.size; ++i)
            content.push_back(uint8_t(i * 7 + (i >> 9)));
        TMyMemoryStream in, out;
        in.write(content.data(), int(content.size()));
        in.seek(0, 0);
        SealStream(key, 255, ContentBinding(record, 4242, int32_t(content.size())), in, out,
                   c.version);
        const Bytes sealed(out.Memory(), out.Memory() + out.GetSize());
        Bytes b = binding;
        b.resize(b.size() - 4);
        Put32(b, uint32_t(content.size()));
        Bytes plain;
        ASSERT_TRUE(OpenByTheText(sealed, unwrapped, b, &kind, &plain));
        EXPECT_EQ(sealed[3], c.version);
        EXPECT_EQ(kind, 255);
        EXPECT_EQ(plain, content);
        EXPECT_EQ(int64_t(sealed.size()), c.sealedSize);
        // The text's reader refuses what the layer refuses: the stream cut
        // at a chunk's end, or one more byte.
        if (c.size > 65536) {
            Bytes cut;
            Bytes shorter(sealed.begin(), sealed.begin() + long(sealed.size() - 77 - 16));
            if (c.version == 2) {
                EXPECT_FALSE(OpenByTheText(shorter, unwrapped, b, &kind, &cut));
            }
            Bytes longer = sealed;
            longer.push_back(0);
            EXPECT_FALSE(OpenByTheText(longer, unwrapped, b, &kind, &cut));
        }
    }

    // The index and a branch's children: 'I' or 'F' and the key id.
    for (char what : {'I', 'F'}) {
        TMyMemoryStream i2, o2;
        i2.write("fat", 3);
        i2.seek(0, 0);
        SealStream(key, -1, what == 'I' ? IndexBinding(record) : BranchBinding(record), i2, o2);
        Bytes b(1, uint8_t(what));
        b.reserve(32);
        b.insert(b.end(), &recordBytes[40], &recordBytes[56]);
        Bytes p;
        ASSERT_TRUE(
            OpenByTheText(Bytes(o2.Memory(), o2.Memory() + o2.GetSize()), unwrapped, b, &kind, &p));
        EXPECT_EQ(kind, -1);
        EXPECT_EQ(p, Bytes({'f', 'a', 't'}));
    }
    sodium_memzero(unwrapped, sizeof unwrapped);
}

} // namespace
