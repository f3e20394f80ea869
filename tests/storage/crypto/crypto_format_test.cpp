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

// Opens a sealed stream, as the format says; false on any damage.
bool OpenByTheText(const Bytes &s, const unsigned char key[32], const Bytes &binding, int32_t *kind,
                   Bytes *plain) {
    if (s.size() < 36 || std::memcmp(s.data(), "XQE", 3) != 0 || s[3] != 1) return false;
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
    TMyMemoryStream in, out;
    in.write(content.data(), int(content.size()));
    in.seek(0, 0);
    SealStream(key, 255, ContentBinding(record, 4242, int32_t(content.size())), in, out);
    const Bytes sealed(out.Memory(), out.Memory() + out.GetSize());

    Bytes binding{'C'};
    binding.insert(binding.end(), &recordBytes[40], &recordBytes[56]);
    Put32(binding, 4242);
    Put32(binding, uint32_t(content.size()));
    {
        const TBinding lb = ContentBinding(record, 4242, int32_t(content.size()));
        EXPECT_EQ(Bytes(lb.Bytes.begin(), lb.Bytes.begin() + long(lb.Length)), binding);
    }
    int32_t kind = 0;
    Bytes plain;
    ASSERT_TRUE(OpenByTheText(sealed, unwrapped, binding, &kind, &plain));
    EXPECT_EQ(kind, 255);
    EXPECT_EQ(plain, content);
    EXPECT_EQ(int64_t(sealed.size()), 36 + int64_t(content.size()) + 17 * 4);

    // The index and a branch's children: 'I' or 'F' and the key id.
    for (char what : {'I', 'F'}) {
        TMyMemoryStream i2, o2;
        i2.write("fat", 3);
        i2.seek(0, 0);
        SealStream(key, -1, what == 'I' ? IndexBinding(record) : BranchBinding(record), i2, o2);
        Bytes b{uint8_t(what)};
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
