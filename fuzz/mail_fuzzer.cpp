// Mail: the outbox's files a run leaves for the next, and what an SMTP server says. The first
// byte picks the kind, the rest is the input: 0 a mail's state file, 1 a state file and its
// message (split at the first NUL), 2 a server's replies (the first byte's higher bits choose
// how the transfer itself ended).
#include "FuzzSupport.h"

#include "common/ManualClock.h"
#include "mail/MailOutbox.h"
#include "mail/SmtpExchange.h"

#include <QDir>
#include <exception>

using FuzzSupport::require;

namespace {

void outbox(const QByteArray &state, const QByteArray &mail) {
    const QString dir = FuzzSupport::freshFolder("Outbox");
    FuzzSupport::writeFile(dir + QStringLiteral("/20261221100000000-abc.state"), state);
    FuzzSupport::writeFile(dir + QStringLiteral("/20261221100000000-abc.mail"), mail);
    ManualClock clock;
    // No server is ever reached: the settings cannot be read, so an attempt fails at once.
    MailOutbox box(dir, clock, []() -> MailSettings { throw std::runtime_error("no settings"); });
    box.start();
    const QList<MailOutbox::Entry> entries = box.entries();
    require(entries.size() <= 1, "one mail on disk is one mail");
    for (const MailOutbox::Entry &e : entries) {
        require(e.queuedAt.isValid() && e.nextAttempt.isValid(), "a mail has its times");
        const int all = int(e.recipients.size());
        require(e.addresses().size() == all, "every recipient has an address");
        box.retry(e.id);
    }
    clock.advance(1);
    require(box.entries().size() == entries.size(), "a failed attempt keeps the mail");
}

// The server's side of one delivery, as lines: "C..." a command we sent, "B" the whole
// message handed over, anything else what the server said.
void exchange(const QByteArray &input, uint8_t flags) {
    SmtpExchange smtp;
    for (const QByteArray &line : input.split('\n')) {
        if (line.startsWith('C'))
            smtp.commandSent(line.constData() + 1, size_t(line.size() - 1));
        else if (line == "B")
            smtp.bodyDone();
        else
            smtp.replyReceived(line.constData(), size_t(line.size()));
    }
    const QStringList to{"a@office.test", "b@office.test", "c@office.test"};
    const bool transferOk = flags & 1;
    const long response = (flags & 2) ? 550 : (flags & 4) ? 451 : 250;
    const MailSender::Result r = smtp.result(to, transferOk, response, QStringLiteral("why"));
    require(r.recipients.size() == to.size(), "one outcome per recipient");
    bool anyPending = false;
    bool allAccepted = true;
    for (qsizetype i = 0; i < to.size(); ++i) {
        require(r.recipients[i].address == to[i], "outcomes in the recipients' order");
        anyPending = anyPending || r.recipients[i].outcome == MailSender::Outcome::Pending;
        allAccepted = allAccepted && r.recipients[i].outcome == MailSender::Outcome::Accepted;
    }
    require(r.accepted == (allAccepted && transferOk), "accepted means taken for everyone");
    require(r.permanent == !anyPending, "final means nobody is left to try");
    require(!(r.unknown && r.accepted), "an unknown outcome is never taken for accepted");
    require(r.accepted || !r.answer.isEmpty(), "a mail not taken says why");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    FuzzSupport::ensureApplication();
    const QByteArray input = FuzzSupport::bytes(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
        case 0:
            outbox(input, QByteArrayLiteral("Subject: x\r\n\r\nbody\r\n"));
            break;
        case 1: {
            const qsizetype split = input.indexOf('\0');
            outbox(input.left(split < 0 ? input.size() : split),
                   split < 0 ? QByteArray() : input.mid(split + 1));
            break;
        }
        case 2:
            exchange(input, uint8_t(data[0] / 3));
            break;
        }
    } catch (const std::exception &) {
        // A file that cannot be read is told, not a crash.
    }
    return 0;
}
