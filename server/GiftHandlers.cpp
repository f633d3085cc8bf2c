/*
 * Sends one catalogue item or voice tone to a list of recipients by writing a mail file for each
 * into an outbox directory. gift() drives the work: it reads the parameters, loads the attachment,
 * parses the recipients, asks for room, charges the limits, then stores a row and a file for one
 * recipient after another. The limits are checked before the first write, so a gift they refuse
 * leaves no message behind. They are held in two places, the limiter and the database's quotas,
 * and chargeGift() refunds the first when the second refuses.
 */
#include "GiftHandlers.h"

#include "DurableFile.h"
#include "GiftRecipients.h"
#include "HandlerSupport.h"
#include "ImageCodec.h"
#include "MailMessage.h"
#include "TextPainter.h"
#include "TrustedProxies.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace service;

// The reply is 0, the first gift's id and a sentence for the user. With three recipients whose
// rows get ids 17, 18 and 19, it names G17 and says the item was sent to the first address and 2
// more.
std::string GiftHandlers::gift(const std::string& subscriber, const Params& params,
                               const std::string& client) {
    Args args(params);
    const int id = itemId(args, "imageid");
    const std::string from = args.text("from", 64, Empty::Refused);
    const std::string to = args.text("to", 600, Empty::Refused);
    const std::string message = args.optionalText("msg", 500, {}, Lines::Many);
    const bool forDownload = args.flag("fordownload", false);
    // Sent only by clients that know it: the text the user wrote on a picture.
    const std::string renderText = args.optionalText("rendertext", kPersonalTextLength);

    const Attachment attachment = attachmentOf(subscriber, id, renderText);
    // The number of recipients multiplies the room asked for next. With an attachment of 5,700
    // bytes each message counts 5700 / 57 * 78 + 78 = 7,878 bytes for it, the extra 78 covering a
    // short last line. The message text counts twice, for the row and for the mail.
    const std::vector<GiftRecipient> recipients =
        parseGiftRecipients(to, static_cast<std::size_t>(limiter_.limits().recipientsPerGift));
    // Each message holds the attachment in base64 (4 bytes for 3, in lines of 76).
    requireRoom(static_cast<std::int64_t>(recipients.size()) *
                (kRowBytes * 8 + static_cast<std::int64_t>(attachment.bytes.size() / 57 * 78 + 78 +
                                                           2 * message.size())));
    // deliveries[i] belongs to recipients[i]; the storing loop depends on the two having the same
    // order and length.
    std::vector<std::string> deliveries;
    for (const GiftRecipient& r : recipients)
        deliveries.push_back(giftDeliveryAddress(r, options_.smsDomain));
    // Charged for the whole gift before anything is stored, so a limit cannot stop it with some
    // messages already out.
    chargeGift(subscriber, client, deliveries);

    std::string firstGift;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        const GiftRecipient& r = recipients[i];
        const Database::Gift g{subscriber, std::to_string(id),      from, r.address, message,
                               {},         static_cast<int>(r.kind)};
        const std::int64_t giftId =
            storeGift(g, compose(attachment, r, deliveries[i], from, message, forDownload));
        if (firstGift.empty())
            firstGift = "G" + std::to_string(giftId);
    }
    // Called once for the whole gift, when its files are in the outbox under their final names.
    if (options_.messageQueued)
        options_.messageQueued();
    // front() is valid because parseGiftRecipients() refuses an empty list.
    std::string who = recipients.front().address;
    if (recipients.size() > 1)
        who += " and " + std::to_string(recipients.size() - 1) + " more";
    ResponseWriter w;
    w.integer(0).string(firstGift).string(wireSafe(attachment.title) + " was sent to " +
                                          wireSafe(who) + ".");
    return std::move(w).take();
}

// Tones are searched first, then pictures, then voice tones, and the first match wins. Another
// subscriber's voice tone gets the same answer as an id that does not exist, so the reply does not
// tell the two apart. The personal text is used for pictures and ignored for the other kinds.
GiftHandlers::Attachment GiftHandlers::attachmentOf(const std::string& subscriber, int id,
                                                    const std::string& renderText) {
    Attachment a;
    if (const Tone* t = catalogue_->tone(id)) {
        a.title = t->title;
        a.bytes = catalogue_->toneBytes(*t);
        a.name = std::to_string(t->id) + "." + std::string(t->format);
        a.type = toneMime(t->format);
    } else if (const Picture* p = catalogue_->picture(id)) {
        a.title = p->name;
        if (auto raster = catalogue_->pictureRaster(*p, false)) {
            TextPainter::drawPersonalText(*raster, renderText);
            a.bytes = ImageCodec::encodeJpeg(*raster);
        }
        a.name = std::to_string(p->id) + ".jpg";
        a.type = "image/jpeg";
    } else if (auto v = db_.voiceTone(id); v && v->owner == subscriber) {
        a.title = v->name;
        a.bytes = v->tone;
        a.name = std::to_string(v->id) + ".wav";
        a.type = "audio/wav";
    } else {
        fail(kNotFound, "There is no item " + std::to_string(id) + " to send.");
    }
    return a;
}

std::string GiftHandlers::compose(const Attachment& attachment, const GiftRecipient& recipient,
                                  const std::string& deliveryAddress, const std::string& from,
                                  const std::string& message, bool forDownload) const {
    MailMessage mail;
    // gift() read the name as a single line without control characters, which matters because it
    // goes into the sender's name and the subject.
    mail.fromName = from + " via Quilloras";
    mail.fromAddress = options_.senderAddress;
    mail.to = deliveryAddress;
    // For a phone, mail.to is the gateway address built from the digits, so the number as the
    // client wrote it travels in this extra header.
    if (recipient.kind != GiftRecipient::Kind::Email) {
        mail.extraHeaderName = "X-Quilloras-Phone";
        mail.extraHeaderValue = recipient.address;
    }
    const std::string& title = attachment.title;
    mail.subject = title + ", from " + from + " with Quilloras";
    mail.text = "\"" + title + "\" comes to you from " + from + " with Quilloras.\n" +
                (message.empty() ? "" : "\n" + message + "\n") +
                (forDownload ? "\nThe item is attached; save it to your phone to keep it.\n" : "");
    mail.attachmentName = attachment.name;
    mail.attachmentType = attachment.type;
    mail.attachment = attachment.bytes;
    return mail.compose();
}

std::int64_t GiftHandlers::storeGift(const Database::Gift& gift, const std::string& composed) {
    // The row and its file go together: a file written for a row that could not be stored is
    // taken back, and a file that cannot be written stores no row.
    std::string written;
    try {
        // The callback gets the new row's id, which the file name needs. written is set once the
        // file is complete, so the catch block can tell a failure after the write from one before
        // it.
        return db_.recordGift(gift, [&](std::int64_t newId) {
            written = writeToOutbox(newId, composed);
            return written;
        });
    } catch (...) {
        if (!written.empty()) {
            // The overload with an error code keeps a failed removal from replacing the exception
            // being passed on.
            std::error_code ec;
            std::filesystem::remove(options_.outbox / written, ec);
        }
        throw;
    }
}

// Charges in three steps: the subscriber's hourly limit, the network address's hourly limit, then
// the daily quotas. A later refusal undoes the earlier steps. A gift to three recipients charges 3
// to the sender's counters and 1 to each recipient's entry.
void GiftHandlers::chargeGift(const std::string& subscriber, const std::string& client,
                              const std::vector<std::string>& recipients) {
    const UsageLimits limits = limiter_.limits();
    const auto messages = static_cast<double>(recipients.size());
    if (const auto wait = limiter_.giftMessages.take(subscriber, messages))
        failLimit("You may send " + std::to_string(limits.giftMessagesPerHour) +
                      " gift messages an hour (one per recipient).",
                  secondsOf(*wait));
    // Without a client address this step is skipped, and giveBack makes the same test so that it
    // returns no more than was taken.
    if (!client.empty())
        if (const auto wait =
                limiter_.giftMessagesByAddress.take(TrustedProxies::limitKey(client), messages)) {
            // The subscriber was charged just above; without this refund a gift refused here would
            // still use up the hourly allowance.
            limiter_.giftMessages.refund(subscriber, messages);
            failLimit("Gifts from your network address are limited to " +
                          std::to_string(limits.giftMessagesPerAddressPerHour) +
                          " messages an hour.",
                      secondsOf(*wait));
        }
    auto giveBack = [&] {
        limiter_.giftMessages.refund(subscriber, messages);
        if (!client.empty())
            limiter_.giftMessagesByAddress.refund(TrustedProxies::limitKey(client), messages);
    };
    // A recipient is counted by where the message goes, whatever the case of its letters.
    std::vector<Database::QuotaCharge> charges{{"gift-messages", subscriber,
                                                static_cast<std::int64_t>(recipients.size()),
                                                limits.giftMessagesPerDay, kDay}};
    // Entry 0 is the sender's quota and entry i + 1 is recipients[i]. The refusal below depends on
    // this order: a charge of 2 names recipients[1].
    for (const std::string& to : recipients) {
        std::string key = to;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        charges.push_back({"recipient", key, 1, limits.messagesPerRecipientPerDay, kDay});
    }
    std::optional<Database::QuotaRefusal> refused;
    try {
        refused = db_.chargeQuotas(charges, wallClockSeconds());
    } catch (...) {
        giveBack();
        throw;
    }
    if (!refused)
        return;
    giveBack();
    // failLimit() throws, so the recipient's message below is reached with a charge of 1 or more,
    // and the index cannot drop below zero.
    if (refused->charge == 0)
        failLimit("You may send " + std::to_string(limits.giftMessagesPerDay) +
                      " gift messages a day (one per recipient).",
                  refused->retryAfter);
    failLimit(quote(recipients[refused->charge - 1]) + " may receive " +
                  std::to_string(limits.messagesPerRecipientPerDay) + " gift messages a day.",
              refused->retryAfter);
}

// Returns the bare file name, a UTC stamp followed by "-gift-17.eml" for gift 17; storeGift()
// joins it to the outbox path again if it has to remove the file. The id keeps two messages of the
// same second apart.
std::string GiftHandlers::writeToOutbox(std::int64_t giftId, const std::string& message) {
    std::error_code ec;
    // A directory created here is opened to its owner alone, as the messages hold addresses and
    // personal texts. One that already exists keeps its mode.
    if (!std::filesystem::exists(options_.outbox)) {
        std::filesystem::create_directories(options_.outbox, ec);
        if (ec)
            throw std::runtime_error("cannot create the outbox " + options_.outbox.string() + ": " +
                                     ec.message());
        ::chmod(options_.outbox.c_str(), 0700);
    }
    char stamp[32];
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    const std::string name = std::string(stamp) + "-gift-" + std::to_string(giftId) + ".eml";
    // The temporary file lies in the same directory as this one, so the rename stays within one
    // directory.
    const auto final = options_.outbox / name;
    // Named after its writer too, so that a server starting beside this one on a shared
    // outbox knows it is not a leftover.
    const auto temp = options_.outbox /
                      ("." + name + "." + hostName() + "-" + std::to_string(::getpid()) + ".tmp");
    // Written whole and synced under a temporary name, then renamed: the outbox holds complete
    // messages only, and a failed write (a full disk) leaves nothing behind.
    if (auto written = writeWholeFile(temp, final, message); !written)
        throw std::runtime_error(written.error());
    return name;
}
