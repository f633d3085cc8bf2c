#include "AutomationChannel.h"

#include "AudioDevice.h"
#include "Resources.h"
#include "VirtualAudioDevice.h"

#include <QCoreApplication>

#include <cstdlib>
#include <string>

// Runs inside the application object's constructor, before the style, the settings and
// the audio module are looked up, so the test build sees its own resources and sound card
// from the start. Only programs that link this object file have it.
//
//   QUILLORAS_AUTOMATION_SOCKET     path of the local socket the test connects to (required)
//   QUILLORAS_AUTOMATION_RESOURCES  a resources directory to use instead of the shipped one
//                                   (a test's copy whose settings name its server)
//   QUILLORAS_AUTOMATION_AUDIO      "virtual" (the default): the virtual sound card;
//                                   "none": a virtual machine without sound card;
//                                   "no-input": a sound card that plays but has no microphone;
//                                   "device": the real devices, as the shipped program has
namespace {

void startAutomation() {
    const char* socketPath = std::getenv("QUILLORAS_AUTOMATION_SOCKET");
    if (!socketPath || !*socketPath) {
        qWarning("automation: QUILLORAS_AUTOMATION_SOCKET is not set; this test build runs without "
                 "its channel");
        return;
    }
    if (const char* resources = std::getenv("QUILLORAS_AUTOMATION_RESOURCES");
        resources && *resources)
        Resources::redirect(std::filesystem::path(resources));
    const char* audio = std::getenv("QUILLORAS_AUTOMATION_AUDIO");
    const std::string sound = audio ? audio : "virtual";
    VirtualAudioDevice* device = nullptr;
    if (sound != "device") {
        device = &AudioDeviceBackend::useVirtual();
        if (sound == "none" || sound == "no-input") {
            device->setAvailable(sound != "none", false);
            device->setInputChannelCount(0);
        }
    }
    auto* channel = new AutomationChannel(QString::fromLocal8Bit(socketPath), device);
    // Gone before the application object, with its sound card thread stopped.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, channel, [channel] { delete channel; });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startAutomation)
