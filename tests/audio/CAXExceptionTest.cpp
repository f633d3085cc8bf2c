/*
 * Pins down the text made from status codes and the way an exception stores and prints its
 * operation and error.
 */
#include "CAXException.h"
#include "CAX4CCString.h"

#include "AudioFile.h"

#include <gtest/gtest.h>

#include <string>

TEST(CAX4CCString, FormatsStatusesAsCodesNumbersOrHex) {
    // The switch to hex lies between 199999 and 200000 on either side of zero, and negatives show
    // their 32-bit pattern. Four printable bytes are quoted instead, while the NUL in 0x41424300
    // sends it to hex.
    struct Row {
        OSStatus status;
        const char* text;
    } rows[] = {
        {-50, "-50"},
        {0, "0"},
        {kAudioFileUnsupportedDataFormatError, "'fmt?'"},
        {OSStatus(fourCC("!dev")), "'!dev'"},
        {199999, "199999"},
        {-199999, "-199999"},
        {-200000, "0xfffcf2c0"},
        {200000, "0x30d40"},
        {OSStatus(0x80000000u), "0x80000000"},
        {OSStatus(0x41424300), "0x41424300"}, // "ABC" and a NUL byte
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const CAX4CCString s(row.status);
        EXPECT_STREQ(s.get(), row.text);
        EXPECT_LE(std::string(s.get()).size(), 15u);
    }
}

TEST(CAXException, KeepsAtMost255CharactersOfTheOperation) {
    const std::string longText(300, 'x');
    const CAXException cut(longText.c_str(), -50);
    EXPECT_EQ(std::string(cut.mOperation), std::string(255, 'x'));
    EXPECT_EQ(cut.mError, -50);
    // A null operation is stored as an empty string, and its error is still accepted.
    const CAXException none(nullptr, 1);
    EXPECT_STREQ(none.mOperation, "");

    testing::internal::CaptureStderr();
    CAXException("can't open file", kAudioFileUnsupportedFileTypeError).print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: can't open file ('typ?')\n");
}
