#pragma once

#include <QByteArray>
#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

class QObject;

/// Decodes the pictures that come from outside the app (a server's row pictures, previews,
/// wallpapers, the pictures of text pages). Only PNG, JPEG and GIF (its first frame) are read,
/// told apart by the bytes' signature and decoded with libpng, libjpeg-turbo and giflib
/// themselves: no Qt image plugin is ever asked, so no other format (SVG, which may name local
/// files, among them) is read and no plugin is loaded by a decoding thread. Each decode keeps
/// within limits of bytes, pixels, JPEG scans and time; a picture past one is refused whole.
/// The app's own shipped pictures are read with it too (UIImage::imageNamed), so that the
/// launch loads no image plugin.
namespace PictureDecoder {

enum class Format { Unknown, Png, Jpeg, Gif };

struct Limits {
    /// Encoded bytes; a wallpaper of the largest size the pixel limit allows stays well within.
    std::size_t maxBytes = 32 * 1024 * 1024;
    /// Width times height (of a GIF, its logical screen): 24 Mpx is 96 MB decoded.
    std::uint64_t maxPixels = 24'000'000;
    /// Scans of a progressive JPEG. Encoders write about 10; each scan costs a pass over the
    /// whole picture, so a file repeating one thousands of times would keep a decoder busy.
    int maxJpegScans = 64;
    /// Wall time of one decode.
    std::chrono::milliseconds maxTime{3000};
};

struct Result {
    /// Null when refused.
    QImage image;
    /// Why it was refused; empty when decoded.
    std::string error;
};

/// The format the bytes' signature names.
Format formatOf(std::span<const std::uint8_t> bytes);

/// Decodes on the calling thread. When cancel is given and becomes set, the decode ends early
/// (refused, "cancelled").
Result decode(std::span<const std::uint8_t> bytes, const Limits& limits = {},
              const std::atomic<bool>* cancel = nullptr);

/// A decode queued by decodeLater.
struct Job;
using Ticket = std::shared_ptr<Job>;

/// Decodes the bytes on one of the decoder's threads and hands the picture to done on the main
/// run loop: a null image, after one line in the log saying why, when it was refused. done is
/// not called once the ticket is cancelled or context (when given) is destroyed.
Ticket decodeLater(QByteArray bytes, QObject* context, std::function<void(QImage)> done,
                   Limits limits = {});
/// The same for bytes the caller keeps: they are copied, unless there are more than the limit.
Ticket decodeLater(std::span<const std::uint8_t> bytes, QObject* context,
                   std::function<void(QImage)> done, Limits limits = {});
/// The job ends as soon as its decoder looks (between rows, scans or lines) and its picture is
/// never handed over. Any thread; a null ticket is ignored.
void cancel(const Ticket& ticket);

/// Decodes on a decoder thread while the calling (main) thread waits in the main run loop, which
/// keeps painting and answering but delivers no user input, as during a request. A refusal is
/// logged and gives a null image.
QImage decodeAndWait(std::span<const std::uint8_t> bytes, const Limits& limits = {});

/// Decodes started since the process began (tests count the work a page costs with it).
std::uint64_t decodeCount();

/// Cancels every queued and running decode and joins the decoder's threads; later decodes run
/// on the caller's thread. Run by the application object on its way out.
void shutdown();

} // namespace PictureDecoder
