/*
 * Supplies the line tests with wave files of known length and loudness, and with a recorder that
 * turns a device's signals into short texts a test can compare as a list. The recorder connects
 * lambdas to the device when it is constructed. They build a text and pass it to one private
 * method, which stamps it with the injected clock, so a test can check both the order and the
 * simulated time. Status signals also fill a separate list with the device's own wording.
 */
#pragma once

#include "common/Clock.h"
#include "line/TelephonyDevice.h"
#include "line/WaveFile.h"

#include <QString>
#include <QStringList>
#include <cmath>
#include <vector>

// Writes a mono wave file of `ms` milliseconds: a 400 Hz tone of the given peak amplitude
// (16-bit scale), or silence when the amplitude is 0.
inline void writeTone(const QString &path, qint64 ms, int amplitude = 8000, int sampleRate = 8000,
                      int bitsPerSample = 16) {
    // The count is rounded down to whole samples: 20 ms at 8000 Hz gives 160, and 1 ms at 11025 Hz
    // gives 11. `ms` must not be negative, as the result becomes an unsigned size.
    std::vector<qint16> samples(size_t(ms * sampleRate / 1000));
    // At 8000 Hz one period of the tone takes 20 samples, so sample 0 is 0 and sample 5 reaches
    // the full amplitude. The amplitude must fit a qint16.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(amplitude * std::sin(2.0 * M_PI * 400.0 * double(i) / sampleRate));
    WaveFile::write(path, samples, sampleRate, bitsPerSample);
}

// Every event a device delivers, as short texts with the clock time of delivery:
// "state 8", "state 1 first", "state 0 last", "state 14 busy", "ring 1", "callerid",
// "media 32", "retry 60", "connect", "fail", "key 5", "cid 0161|ACME", "wave 0", "fax first",
// "fax last". "state" shows the device's CallState() read while the event is delivered.
class EventLog {
public:
    // The device is the context of the connections, so they end with the device and not with this
    // log. The lambdas hold `this`, so the log must stay alive and at the same address for as long
    // as the device can emit.
    EventLog(TelephonyDevice &device, Clock &clock)
        : m_clock(clock) {
        QObject::connect(&device, &TelephonyDevice::OnTapiStatus, &device,
                         [this, &device](bool first, bool last, quint32, quint32 message,
                                         quint32 param1, quint32 param2, quint32 param3) {
                             QString text;
                             switch (message) {
                             case Tapi::LineCallState:
                                 text = QStringLiteral("state %1").arg(device.CallState());
                                 // Compares the state carried by the event with the one read from
                                 // the device. A difference changes the text, so a test comparing
                                 // it with a plain "state 8" fails.
                                 if (param1 != Tapi::callStateFlag(device.CallState()))
                                     text += QStringLiteral(" MISMATCH");
                                 if (param2)
                                     text += QLatin1Char(' ') +
                                             TelephonyDevice::disconnectReasonText(param2);
                                 break;
                             case Tapi::LineDevState:
                                 // The ring count in `param3` starts at 0, so the first ring is
                                 // logged as "ring 1".
                                 text = QStringLiteral("ring %1").arg(param3 + 1);
                                 break;
                             case Tapi::LineCallInfo:
                                 text = QStringLiteral("callerid");
                                 break;
                             case Tapi::LineMonitorMedia:
                                 text = QStringLiteral("media %1").arg(param1);
                                 break;
                             case Tapi::DeviceRetryWait:
                                 text = QStringLiteral("retry %1").arg(param1);
                                 break;
                             // Messages without a case are logged by number, so an unexpected
                             // event still shows up in a compared list.
                             default:
                                 text = QStringLiteral("message %1").arg(message);
                             }
                             if (first)
                                 text += QStringLiteral(" first");
                             if (last)
                                 text += QStringLiteral(" last");
                             add(text);
                             // Read during delivery, while the device is still in the state being
                             // reported. Empty texts are stored too and filtered out on reading.
                             m_statusTexts << device.StatusText(message, param1);
                         });
        QObject::connect(&device, &TelephonyDevice::OnTapiConnect, &device,
                         [this] { add(QStringLiteral("connect")); });
        QObject::connect(&device, &TelephonyDevice::OnTapiFail, &device,
                         [this] { add(QStringLiteral("fail")); });
        QObject::connect(&device, &TelephonyDevice::OnTapiDTMF, &device,
                         [this](QChar digit, int) { add(QStringLiteral("key ") + digit); });
        QObject::connect(&device, &TelephonyDevice::OnTapiCallerID, &device,
                         [this](const QString &id, const QString &name) {
                             add(QStringLiteral("cid %1|%2").arg(id, name));
                         });
        QObject::connect(&device, &TelephonyDevice::OnTapiWaveNotify, &device,
                         [this](int msg) { add(QStringLiteral("wave %1").arg(msg)); });
        QObject::connect(
            &device, &TelephonyDevice::OnFaxStatus, &device, [this](bool first, bool last) {
                add(first ? QStringLiteral("fax first")
                          : (last ? QStringLiteral("fax last") : QStringLiteral("fax")));
            });
    }

    QStringList texts() const { return m_texts; }
    // The non-empty StatusText of every status event, in order.
    QStringList statusTexts() const {
        QStringList result;
        for (const QString &text : m_statusTexts)
            if (!text.isEmpty())
                result << text;
        return result;
    }
    // Clock time at which the n-th event with this text was delivered; -1 when none.
    qint64 timeOf(const QString &text, int n = 0) const {
        // `n` is lowered only when the text matches. With n = 1 and matches at indexes 2 and 5,
        // index 2 lowers it to 0 and index 5 supplies the time.
        for (int i = 0; i < m_texts.size(); ++i)
            if (m_texts[i] == text && n-- == 0)
                return m_times[i];
        return -1;
    }
    void clear() {
        m_texts.clear();
        m_times.clear();
        m_statusTexts.clear();
    }

private:
    void add(const QString &text) {
        // Texts and times grow together, because `timeOf` pairs them by index.
        m_texts << text;
        m_times << m_clock.nowMs();
    }

    Clock &m_clock;
    QStringList m_texts;
    QList<qint64> m_times;
    QStringList m_statusTexts;
};
