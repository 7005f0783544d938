/*
 * Turns a SipDevice's signals into lists and counters, and prepares scenario files for sipp. The
 * probe connects itself on construction and only records, so tests let the clock run and then read
 * its fields. sippScenario is independent of it and returns the path of the filled-in copy.
 */
#pragma once

#include "sip/SipDevice.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QStringList>

// What a SIP device tells its line: call states, its own notes, connects and failures.
struct SipProbe {
    // The handlers hold this probe's address, so it must neither move nor be destroyed while the
    // device can still signal.
    explicit SipProbe(SipDevice &device) {
        QObject::connect(&device, &TelephonyDevice::OnTapiStatus,
                         [this, &device](bool first, bool, quint32, quint32 message, quint32 p1,
                                         quint32 p2, quint32) {
                             if (first)
                                 ++firsts;
                             // The meaning of p1 and p2 depends on the message: for a call state
                             // p1 is the state flag, and p2 is kept only for a disconnect. modes
                             // therefore has one entry per disconnect, in order.
                             if (message == Tapi::LineCallState) {
                                 states << p1;
                                 if (p1 == Tapi::callStateFlag(Tapi::StateDisconnected))
                                     modes << p2;
                             } else if (message == SipDevice::DeviceNote) {
                                 notes << device.StatusText(message, p1);
                             } else if (message == Tapi::DeviceRetryWait) {
                                 ++retryWaits;
                             }
                         });
        QObject::connect(&device, &TelephonyDevice::OnTapiConnect, [this] { ++connects; });
        QObject::connect(&device, &TelephonyDevice::OnTapiFail, [this] { ++fails; });
        QObject::connect(&device, &TelephonyDevice::OnTapiCallerID,
                         [this](const QString &id, const QString &) { callerIds << id; });
    }
    // Takes the plain state number and converts it, because states holds flags.
    int count(int state) const { return int(states.count(Tapi::callStateFlag(state))); }

    QList<quint32> states;
    QList<quint32> modes;
    QStringList notes;
    QStringList callerIds;
    int firsts = 0;
    int retryWaits = 0;
    int connects = 0;
    int fails = 0;
};

// A scenario of tests/sip/scenarios with its placeholders filled in, written into `directory`.
inline QString sippScenario(const QString &directory, const QString &name,
                            const QMap<QString, QString> &values = {}) {
    QFile in(QStringLiteral(SCENARIO_DIR "/") + name);
    // An empty path tells the caller that reading the scenario or opening its copy failed.
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(in.readAll());
    // A key PORT with the value 5070 turns every @PORT@ into 5070. Placeholders without a value
    // stay in the text as they are.
    for (auto it = values.begin(); it != values.end(); ++it)
        text.replace("@" + it.key() + "@", it.value());
    const QString out = QDir(directory).filePath(name);
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text.toUtf8());
    return out;
}
