#pragma once

// A private X server (Xvfb) for the tests that must see what a real display shows: a window
// that is mapped but never painted looks fine offscreen. The server keeps its screen in a file
// (-fbdir), so the test reads the very pixels a user would see.
//
//   VirtualDisplay display;
//   auto app = world.launch({display.name()});
//   const auto pixels = display.grab();

#include <QProcess>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class VirtualDisplay {
  public:
    /// One screen of 480 x 640 (or the size given) at 24 bits, its file in a folder of its own.
    /// Without the pointer, the screen holds only what the app paints (the pointer rests where
    /// the last tap was, over what a test may read).
    explicit VirtualDisplay(int width = 480, int height = 640, bool pointer = true);
    ~VirtualDisplay();

    bool running() const { return !name_.empty(); }
    /// ":N", for DISPLAY.
    const std::string& name() const { return name_; }

    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels; // 0xRRGGBB, row after row
        std::uint32_t at(int x, int y) const;
    };
    /// What the screen shows now.
    Picture grab() const;

  private:
    std::filesystem::path dir_;
    QProcess server_;
    std::string name_;
};
