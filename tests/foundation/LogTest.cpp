#include "Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// The trace is off unless a program turns it on; errors and request lines are written either
// way.
TEST(Log, TraceIsOffByDefaultErrorsAndRequestLinesAreNot) {
    EXPECT_FALSE(Log::enabled()) << "a program starts without the trace";
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    QLOG("PARSE STRING: %s", "hidden");
    QLOG_ERROR("cannot read %s", "x");
    QLOG_INFO("GET %s: status %d", "/q", 200);
    Log::setSink({});
    EXPECT_EQ(lines, (std::vector<std::string>{"cannot read x", "GET /q: status 200"}));

    struct Row {
        const char* value; // nullptr: unset
        bool on;
    };
    for (const Row& row :
         {Row{nullptr, false}, Row{"", false}, Row{"0", false}, Row{"1", true}, Row{"yes", true}}) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        if (row.value)
            ::setenv("QUILLORAS_LOG_TEST", row.value, 1);
        else
            ::unsetenv("QUILLORAS_LOG_TEST");
        Log::setEnabled(false);
        Log::enableFromEnvironment("QUILLORAS_LOG_TEST");
        EXPECT_EQ(Log::enabled(), row.on);
    }
    ::unsetenv("QUILLORAS_LOG_TEST");
    Log::setEnabled(false);
}

TEST(Log, FormatsLinesForTheSinkAndSkipsArgumentsWhenOff) {
    std::vector<std::string> lines;
    Log::setEnabled(true);
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    QLOG("PARSE STRING: %s", "abc");
    QLOG("Error: %s (%s)\n", "what", "code"); // the sink gets no trailing newline
    std::string longText(2000, 'x');
    QLOG("%s", longText.c_str());

    int evaluated = 0;
    Log::setEnabled(false);
    QLOG("%d", ++evaluated);
    Log::setSink({});

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "PARSE STRING: abc");
    EXPECT_EQ(lines[1], "Error: what (code)");
    EXPECT_EQ(lines[2], longText);
    EXPECT_EQ(evaluated, 0);
}

// Inside a batch the lines to standard error are held and written together, in order, when the
// outermost batch ends; a sink set by a caller still gets each line at once.
TEST(Log, BatchWritesItsLinesTogetherWhenTheOutermostEnds) {
    Log::setEnabled(true);
    testing::internal::CaptureStderr();
    {
        Log::Batch outer;
        QLOG("first %d", 1);
        {
            Log::Batch inner;
            QLOG("second");
        }
        QLOG("%s", std::string(70000, 'y').c_str()); // beyond the batch size: written at once
        QLOG("last");
    }
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "first 1\nsecond\n" + std::string(70000, 'y') + "\nlast\n");

    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    {
        Log::Batch batch;
        QLOG("seen at once");
        EXPECT_EQ(lines.size(), 1u);
    }
    Log::setSink({});
    EXPECT_EQ(lines, std::vector<std::string>{"seen at once"});
}
