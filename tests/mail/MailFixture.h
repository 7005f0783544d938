#pragma once

#include "SmtpServer.h"
#include "config/PinSealer.h"
#include "config/SettingsStore.h"
#include "line/WaveFile.h"
#include "mail/MailSettings.h"

#include <QTemporaryDir>
#include <memory>
#include <vector>

// A temporary profile with a settings store that seals, a wave file to mail, and the SMTP
// server the tests start.
class MailFixture {
public:
    MailFixture()
        : sealer(dir.filePath("seal.key"), "test-machine")
        , store(dir.filePath("telvoran.reg"), &sealer)
        , server(dir.filePath("received")) {}

    QString path(const QString &name) const { return dir.filePath(name); }
    QString outbox() const { return dir.filePath("Outbox"); }

    // Three seconds of a rising tone at 8000 Hz, 16 bits, as the lines record.
    QString waveFile(const QString &name = "Call42 Acme Ltd 01614960000.wav") {
        const QString file = path(name);
        std::vector<qint16> samples(24000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = qint16(((i * (1 + i / 4000)) % 40) * 300 - 6000);
        WaveFile::write(file, samples, 8000, 16);
        return file;
    }

    // Settings for the test server in `tls` mode; recipients for option 3 and the faxes.
    MailSettings settings(MailSettings::Tls tls = MailSettings::Tls::None) const {
        MailSettings s;
        s.server = "127.0.0.1";
        s.port = server.port();
        s.tls = tls;
        s.sender = "attendant@office.test";
        s.recipients[3] = {"sales@office.test", "boss@office.test"};
        s.recipients[MailSettings::FaxMailbox] = {"faxes@office.test"};
        if (tls != MailSettings::Tls::None)
            s.caFile = cert;
        return s;
    }

    // Starts a TLS-capable server; skips the test when openssl is absent.
    bool makeCertificate() { return SmtpServer::makeCertificate(dir.path(), cert, key); }

    QTemporaryDir dir;
    PinSealer sealer;
    SettingsStore store;
    SmtpServer server;
    QString cert;
    QString key;
};

#define REQUIRE_SMTP_SERVER()                                                                      \
    do {                                                                                           \
        if (SmtpServer::python().isEmpty())                                                        \
            QSKIP("python3 with aiosmtpd (Debian python3-aiosmtpd) is not installed");             \
    } while (false)
