#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QLocalServer;
class QLocalSocket;
class VirtualAudioDevice;

/// The remote control of a test build of the app: a local socket on which an end-to-end test
/// reads what the window shows and acts on it as a user would, with real mouse and key events.
/// It is linked only into the test variant of the program (quilloras-e2e), never into the
/// shipped one.
///
/// The wire is one JSON object per line each way. Every request has "op"; every answer has
/// "ok" and, when it is false, "error".
///
///   {"op":"state"}                               screen, title, busy, alerts, sheets, widgets,
///   focus
///   {"op":"tap","name":N} / {"op":"tap","text":T} a visible enabled widget, by object name or text
///   {"op":"tapRow","row":R[,"section":S][,"table":N]}  a row of the front table
///   {"op":"tapAccessory","row":R[,"section":S]}   the row's accessory (button or picture)
///   {"op":"scroll","row":R[,"section":S]}         swipes the front table until the row is in view
///   {"op":"type","name":N,"text":T[,"submit":true]}  replaces a field's text as typed
///   {"op":"pointer","action":A,"name":N} / {"op":"pointer","action":A,"row":R[,"section":S]}
///                                                 the mouse over a widget or a row without a
///                                                 click: A is hover, press or releaseAway
///   {"op":"alert","index":I} / {"op":"sheet","index":I}  the front alert's / sheet's button
///   {"op":"pick","name":N,"row":R}                a row of a picker or list
///   {"op":"key","keys":K}                         a key where the keyboard is ("Down", "Alt+Left")
///   {"op":"accessibility"}                        the front window's controls as a screen reader
///                                                 finds them, and those without name or role
///   {"op":"audio"}                                what went through the virtual sound card
///   {"op":"capture","start":true} / {"op":"capture"}  starts keeping what the sound card plays
///                                                 (its first channel, at most 60 s) / gives
///                                                 it back: "rate" and "samples" (base64 of
///                                                 little-endian 32-bit floats)
///   {"op":"screenshot","path":P}                  saves the window as the user sees it (PNG)
///   {"op":"quit"}                                 closes the window
///
/// Actions are answered at once and carried out on the next turn of the event loop, because a
/// tap may start a synchronous request: while the app waits in it (its loop runs without user
/// input) "state" is still answered, and further actions get "busy" until it returns.
///
/// The sound card is the platform's virtual device, driven by a thread of the channel in real
/// time: output streams are drained (and their peak level kept), the microphone hears a steady
/// tone.
class AutomationChannel : public QObject {
    Q_OBJECT
  public:
    AutomationChannel(const QString& socketPath, VirtualAudioDevice* device);
    ~AutomationChannel() override;

    bool isListening() const;

  private:
    void acceptConnection();
    void readRequests(QLocalSocket* socket);
    QJsonObject handle(const QJsonObject& request);
    QJsonObject state() const;
    QJsonObject audioState() const;
    QJsonObject capture(bool start);
    /// Runs an action on the next loop turn; "busy" while one runs.
    QJsonObject schedule(std::function<QString()> action);
    void runDevice();
    void stopDevice();

    QLocalServer* server_;
    VirtualAudioDevice* device_;
    int actionsRunning_ = 0;
    QString lastActionError_;

    std::thread deviceThread_;
    std::atomic<bool> deviceStop_{false};
    std::atomic<unsigned long long> outputFrames_{0};
    std::atomic<unsigned long long> inputFrames_{0};
    std::atomic<float> outputPeak_{0.0f};
    mutable std::atomic<float> outputPeakSinceQuery_{0.0f};

    std::mutex captureMutex_;
    bool capturing_ = false;
    double captureRate_ = 0.0;
    std::vector<float> captured_;
};
