#include "Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, FormatsLinesForTheSinkAndSkipsArgumentsWhenOff) {
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    QLOG("PARSE STRING: %s", "abc");
    QLOG("Error: %s (%s)\n", "what", "code"); // the sink gets no trailing newline
    std::string longText(2000, 'x');
    QLOG("%s", longText.c_str());

    int evaluated = 0;
    Log::setEnabled(false);
    QLOG("%d", ++evaluated);
    Log::setEnabled(true);
    Log::setSink({});

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "PARSE STRING: abc");
    EXPECT_EQ(lines[1], "Error: what (code)");
    EXPECT_EQ(lines[2], longText);
    EXPECT_EQ(evaluated, 0);
}
