// SPDX-FileCopyrightText: 2026 The Quillmark developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "my_exception.h"

namespace {

// Checks the exception record that carries five texts, the internal error that carries only a
// message, and the formatter for parameter texts. The records are built from null, from buffers
// changed later and from a record deleted after copying, then read back through their accessors
// and through base class references. Reading the texts after their source has changed or gone
// shows who owns them.
TEST(ExceptionTest, AbsentTextsReadBackEmpty) {
    EMyLocaleException e(nullptr, nullptr, nullptr, nullptr, nullptr);
    // These come first as assertions because the texts are read as C strings below, and a null
    // must stop the test before that.
    ASSERT_NE(nullptr, e.Id());
    ASSERT_NE(nullptr, e.Message());
    ASSERT_NE(nullptr, e.Where());
    ASSERT_NE(nullptr, e.Parameters());
    ASSERT_NE(nullptr, e.Comments());
    EXPECT_STREQ("", e.Id());
    EXPECT_STREQ("", e.Message());
    EXPECT_STREQ("", e.Where());
    EXPECT_STREQ("", e.Parameters());
    EXPECT_STREQ("", e.Comments());
    EXPECT_STREQ("", e.what());
}

TEST(ExceptionTest, KeepsOwnCopiesOfAllFiveTexts) {
    std::string id = "TMyStream.ReadErr", msg = "m", where = "w()", params = "A = 1\nB = 2",
                comments = "c";
    EMyLocaleException e(id.c_str(), msg.c_str(), where.c_str(), params.c_str(), comments.c_str());
    // The caller's buffers may be gone by the time the record is read.
    id.assign(id.size(), 'x');
    msg = where = params = comments = "changed";
    EXPECT_STREQ("TMyStream.ReadErr", e.Id());
    EXPECT_STREQ("m", e.Message());
    EXPECT_STREQ("m", e.what());
    EXPECT_STREQ("w()", e.Where());
    EXPECT_STREQ("A = 1\nB = 2", e.Parameters());
    EXPECT_STREQ("c", e.Comments());
}

TEST(ExceptionTest, CopyKeepsAllFiveTexts) {
    auto *original = new EMyLocaleException("id", "msg", "where", "params", "comments");
    EMyLocaleException copy(*original);
    // Deleted before the copy is read: a copy sharing the original's buffers would now point at
    // freed memory.
    delete original;
    EXPECT_STREQ("id", copy.Id());
    EXPECT_STREQ("msg", copy.Message());
    EXPECT_STREQ("where", copy.Where());
    EXPECT_STREQ("params", copy.Parameters());
    EXPECT_STREQ("comments", copy.Comments());

    EMyLocaleException assigned("", "", "", "", "");
    // The target already holds texts of its own, so assignment has to replace them, unlike the
    // copy constructor.
    assigned = copy;
    EXPECT_STREQ("id", assigned.Id());
    EXPECT_STREQ("comments", assigned.Comments());
}

TEST(ExceptionTest, CaughtThroughEveryBase) {
    auto raise = [] { throw EMyLocaleException("X.Y", "message", "w", "p", "c"); };
    try {
        raise();
        // Reached only if nothing was thrown; otherwise the test would pass without running a
        // handler.
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_STREQ("message", e.what());
        // Caught as a standard exception, the object is still the full record, and the cast gets
        // back to its other texts.
        auto *record = dynamic_cast<const EMyLocaleException *>(&e);
        ASSERT_NE(nullptr, record);
        EXPECT_STREQ("X.Y", record->Id());
    }
    try {
        raise();
        FAIL();
    } catch (const EMyExceptionBase &e) {
        EXPECT_STREQ("w", e.Where());
    }
}

TEST(ExceptionTest, InternalFailureCarriesNoRecord) {
    bool caughtAsRecord = false, caughtAsInternal = false;
    try {
        MyInternalFailure("broken invariant");
    } catch (const EMyLocaleException &) {
        caughtAsRecord = true;
    } catch (const EMyInternalError &e) {
        caughtAsInternal = true;
        EXPECT_STREQ("broken invariant", e.what());
    }
    EXPECT_FALSE(caughtAsRecord);
    EXPECT_TRUE(caughtAsInternal);
}

// The formatter works like printf into a limited buffer: overlong text is cut, not refused.
TEST(ExceptionTest, ParameterTextIsFormattedAndBoundedTo4096Bytes) {
    EXPECT_EQ("AvailableSize = -3\nRequiredSize = 7\nStreamName = s",
              MyFormatParams("AvailableSize = %d\nRequiredSize = %d\nStreamName = %s", -3, 7, "s"));
    std::string longName(10000, 'n');
    std::string text = MyFormatParams("FileName = %s", longName.c_str());
    // 4096 bytes include the terminating zero, so 4095 characters remain: 11 of "FileName = " and
    // 4084 of the name.
    EXPECT_EQ(4095u, text.size());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(0u, text.rfind("FileName = n", 0));
}

} // namespace
