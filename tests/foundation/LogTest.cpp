/*
 * Runs the log macros with the trace on and off and checks the lines that come out, through a sink
 * that collects them or through captured standard error. The switch and the sink are static state
 * shared by the cases, so what one case leaves set is seen by the next. The sinks append to local
 * vectors by reference and are removed before those vectors go. With no sink set, lines go to
 * standard error.
 */
#include "Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// The trace is off unless a program turns it on; errors and request lines are written either
// way.
TEST(Log, TraceIsOffByDefaultErrorsAndRequestLinesAreNot) {
    // Holds only if nothing in the process has turned the trace on yet, so this case must run
    // before those that call setEnabled(true).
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
        // Without this reset the row for yes would pass on the switch left on by the row for 1.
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
    // Far longer than a usual line, to show that the text is not cut.
    std::string longText(2000, 'x');
    QLOG("%s", longText.c_str());

    int evaluated = 0;
    Log::setEnabled(false);
    // The trace is off, so the macro must not evaluate its arguments: evaluated stays 0 and the
    // sink still has three lines.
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
        // The lines held so far must go out before this one, or first and second would end up
        // after it.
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
        // Counted inside the batch, since afterwards a sink fed late would pass as well.
        EXPECT_EQ(lines.size(), 1u);
    }
    Log::setSink({});
    EXPECT_EQ(lines, std::vector<std::string>{"seen at once"});
}

// What a server sends may reach a terminal through the trace: nothing of it may drive the
// terminal, forge a line or show an e-mail address.
TEST(Log, LinesReachTheTerminalWithControlsEscapedAndAddressesRedacted) {
    // Some literals are split after a hex escape because the compiler would take the 2 after \x9b
    // as another digit of it.
    struct Row {
        const char* what;
        std::string_view text;
        const char* written;
    } rows[] = {
        {"plain", "PARSE STRING: Morning Bells", "PARSE STRING: Morning Bells"},
        {"OSC 0 sets the window title", "\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"},
        {"OSC 52 fills the clipboard", "\x1b]52;c;cm0gLXJmIH4=\x1b\\",
         "\\x1b]52;c;cm0gLXJmIH4=\\x1b\\"},
        {"a line break cannot forge a line", "a\nquilloras: b\rc", "a\\nquilloras: b\\rc"},
        {"NUL-free other controls and DEL", "\x01\x7f", "\\x01\\x7f"},
        {"tab stays", "a\tb", "a\tb"},
        {"C1 CSI in UTF-8",
         "\xc2\x9b"
         "2J",
         "\\u009b2J"},
        {"a lone byte that is not UTF-8",
         "\x9b"
         "2J \xff",
         "\\x9b2J \\xff"},
        {"right-to-left override",
         "Free \xe2\x80\xae"
         "gnp.exe",
         "Free \\u202egnp.exe"},
        {"UTF-8 text stays", "Zo\xc3\xab \xe2\x82\xac", "Zo\xc3\xab \xe2\x82\xac"},
        {"an address", "email ann.lee+x@example.org sent", "email <redacted> sent"},
        {"three recipients in one", "to alice@x|0|bob@y|0|carol@z|0|",
         "to <redacted>|0|<redacted>|0|<redacted>|0|"},
        {"percent-encoded in a URL", "Requesting http://h/q?to=ann%40example.org%7C0%7C&x=1",
         "Requesting http://h/q?to=<redacted>%7C0%7C&x=1"},
        {"an at sign alone is no address", "a @ b, @x, y@", "a @ b, @x, y@"},
        {"percent that is no address", "100%40 of it", "100%40 of it"},
    };
    Log::setEnabled(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> lines;
        Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
        QLOG("%s", std::string(row.text).c_str());
        Log::setSink({});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], row.written);
        // Called on its own, clean must give the same text.
        EXPECT_EQ(Log::clean(row.text), row.written);
    }
    Log::setEnabled(false);
}
