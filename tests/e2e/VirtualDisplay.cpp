/*
 * Runs Xvfb as a child process and reads its screen back from the file it keeps in a temporary
 * folder. The constructor makes the folder, starts the server and waits for the display number;
 * the name is set last, so after any failure it stays empty and running() is false. grab() decodes
 * the screen file anew at each call, and the destructor stops the server before removing the
 * folder.
 */
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/prctl.h>

namespace fs = std::filesystem;

namespace {

// The caller must make sure that four bytes are there from this offset; 00 00 01 02 gives 258.
std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    auto b = [&](std::size_t i) {
        return std::uint32_t(static_cast<unsigned char>(bytes[at + i]));
    };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

} // namespace

VirtualDisplay::VirtualDisplay(int width, int height, bool pointer) {
    std::string pattern = (fs::temp_directory_path() / "quilloras-xvfb-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    dir_ = pattern;
    // Runs in the child before Xvfb starts: the kernel then kills the server if its parent dies,
    // so a crashed test leaves none behind.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    server_.setStandardErrorFile(QString::fromStdString((dir_ / "xvfb.log").string()));
    // -displayfd 1: the server picks a free display and writes its number to our pipe.
    QStringList arguments{"-displayfd",
                          "1",
                          "-screen",
                          "0",
                          QString("%1x%2x24").arg(width).arg(height),
                          "-fbdir",
                          QString::fromStdString(dir_.string()),
                          "-nolisten",
                          "tcp"};
    if (!pointer)
        arguments << "-nocursor";
    server_.start("Xvfb", arguments);
    if (!server_.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start Xvfb (scripts/install-deps installs it)";
        return;
    }
    QByteArray number;
    while (!number.contains('\n') && server_.waitForReadyRead(10000))
        number += server_.readAllStandardOutput();
    number = number.trimmed();
    if (number.isEmpty()) {
        ADD_FAILURE() << "Xvfb did not say its display";
        return;
    }
    name_ = ":" + number.toStdString();
}

VirtualDisplay::~VirtualDisplay() {
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!dir_.empty())
        fs::remove_all(dir_, ec);
}

std::uint32_t VirtualDisplay::Picture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
}

VirtualDisplay::Picture VirtualDisplay::grab() const {
    // The screen file is an X window dump: a header of big-endian words, a colour map, then
    // the rows.
    Picture picture;
    std::ifstream in(dir_ / "Xvfb_screen0", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or short file gives a 0 x 0 picture, for which at() returns 0 everywhere.
    if (bytes.size() < 100)
        return picture;
    const std::uint32_t headerSize = bigEndian32(bytes, 0);
    const int width = int(bigEndian32(bytes, 4 * 4));
    const int height = int(bigEndian32(bytes, 5 * 4));
    const std::uint32_t byteOrder = bigEndian32(bytes, 7 * 4);
    const std::uint32_t bitsPerPixel = bigEndian32(bytes, 11 * 4);
    const std::uint32_t bytesPerLine = bigEndian32(bytes, 12 * 4);
    const std::uint32_t colours = bigEndian32(bytes, 19 * 4);
    // Each colour map entry takes 12 bytes: a 100-byte header with 256 colours puts the first row
    // at 3172.
    const std::size_t start = std::size_t(headerSize) + std::size_t(colours) * 12;
    if (bitsPerPixel != 32 || bytes.size() < start + std::size_t(bytesPerLine) * height)
        return picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are bytesPerLine apart, which may exceed width times 4 when they are padded.
            const std::size_t at = start + std::size_t(y) * bytesPerLine + std::size_t(x) * 4;
            auto b = [&](std::size_t i) {
                return std::uint32_t(static_cast<unsigned char>(bytes[at + i]));
            };
            // Either order gives 0xRRGGBB: bytes 33 22 11 00 with order 0, or 00 11 22 33
            // otherwise, both become 0x112233.
            const std::uint32_t value =
                byteOrder == 0 ? b(0) | b(1) << 8 | b(2) << 16 : b(3) | b(2) << 8 | b(1) << 16;
            picture.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = value & 0xFFFFFF;
        }
    return picture;
}
