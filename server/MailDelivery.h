#pragma once

#include "Result.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

/// Sends the messages of the gift outbox to a mail server over SMTP (libcurl), one at a time,
/// oldest first. The outbox is the queue, and any number of server processes may share it:
///
///   NAME.eml              waiting (retry/NAME.eml holds its attempts and when to try next)
///   sending/HOST-PID/     what one process has claimed, by a rename no other process can win
///                         too; the process holds a lock on sending/HOST-PID/.lock for its life
///   sent/NAME.eml         delivered (or removed, when sent messages are not kept)
///   failed/NAME.eml       refused for good or expired, NAME.eml.reply beside it says why
///
/// A process that dies leaves its claims behind; the next one to find its lock free puts them
/// back, so a message is sent at least once whatever stops when. The one case of a second
/// sending is a stop after the mail server took a message and before it left sending/; its
/// Message-ID stays the same, so the receiving side sees the same message.
class MailDelivery {
  public:
    struct Options {
        std::filesystem::path outbox;
        /// smtp://host:port (STARTTLS required unless insecure) or smtps://host:port.
        std::string url;
        bool insecure = false;
        /// AUTH credentials; none when the user is empty.
        std::string user, password;
        /// The envelope sender.
        std::string mailFrom;
        /// Certificates the mail server's is verified against instead of the system's.
        std::filesystem::path caFile;
        bool keepSent = true;
        /// The first retry after a temporary failure, doubled each time up to maxRetry; each
        /// wait is drawn between its half and itself, so that processes do not retry in step.
        std::chrono::milliseconds firstRetry{std::chrono::seconds(60)};
        std::chrono::milliseconds maxRetry{std::chrono::hours(1)};
        /// A message still not delivered this long after it was queued goes to failed/.
        std::chrono::milliseconds giveUpAfter{std::chrono::hours(48)};
        /// The longest one delivery may take, connecting included.
        std::chrono::milliseconds timeout{std::chrono::seconds(60)};
        /// How often an idle worker looks at the outbox for messages other processes queued.
        std::chrono::milliseconds poll{std::chrono::seconds(1)};
        /// Told after every attempt what became of a gift's message: "waiting" (to be tried
        /// again), "sent" or "failed", the attempts so far and the mail server's last reply.
        std::function<void(std::int64_t gift, const std::string& state, int attempts,
                           const std::string& reply)>
            recorded;
    };

    /// What the outbox holds, by state.
    struct Status {
        std::int64_t waiting = 0, retrying = 0, sending = 0, sent = 0, failed = 0;
        /// Age of the oldest waiting message; none when nothing waits.
        std::optional<std::chrono::seconds> oldestWaiting;
    };

    enum class Outcome { Sent, Retry, Failed };
    struct Attempt {
        Outcome outcome = Outcome::Retry;
        std::string reply; ///< the mail server's last reply, or why none came
    };

    explicit MailDelivery(Options options);
    ~MailDelivery();
    MailDelivery(const MailDelivery&) = delete;
    MailDelivery& operator=(const MailDelivery&) = delete;

    /// Claims this process's directory, puts back what dead processes left claimed, and starts
    /// the worker. Fails with the reason when the outbox cannot be used.
    Result<void> start();
    /// Ends the worker; a delivery under way is cut off and its message goes back to the
    /// queue, to be sent again by the next process.
    void stop();
    /// A message was queued: look at the outbox now.
    void wake();

    /// One delivery of a whole message to one recipient.
    Attempt send(const std::string& message, const std::string& recipient) const;

    static Status status(const std::filesystem::path& outbox);
    /// Lines of "state count", then "oldest-waiting-seconds N" when something waits.
    static std::string describe(const Status& status);
    /// The address of the message's To header, without its angle brackets.
    static std::string recipientOf(const std::string& message);

  private:
    void run();
    /// Delivers the oldest due message, if any; else says when the next one is due.
    bool deliverOne(std::chrono::system_clock::time_point& nextDue);
    void recoverAbandoned();
    void finish(const std::string& name, const Attempt& attempt, int attempts);

    Options options_;
    std::filesystem::path mine_;
    int lockFd_ = -1;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false, woken_ = false;
    /// Read by a delivery under way, which ends when it is set.
    std::atomic<bool> cutOff_{false};
    /// The socket of the delivery under way, which stop() shuts down: libcurl waits for the
    /// answer to the end of DATA without asking its progress callback.
    mutable std::mutex socketMutex_;
    mutable int socket_ = -1;
};
