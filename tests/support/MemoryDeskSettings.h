#pragma once

#include "config/DeskSettings.h"

#include <QHash>
#include <QList>
#include <stdexcept>

// In-memory settings for tests: names compared without regard to case, every write recorded in
// order, PINs kept apart from texts so a test sees which operation stored them.
class MemoryDeskSettings final : public DeskSettings {
public:
    struct Write {
        QString name;
        QString value;
        bool pin;
        bool operator==(const Write &) const = default;
    };

    QString readText(const QString &name, const QString &defaultText) override {
        return m_texts.value(name.toLower(), defaultText);
    }
    void writeText(const QString &name, const QString &text) override {
        refuseIfAsked();
        m_texts.insert(name.toLower(), text);
        m_writes.append({name, text, false});
    }
    QString readPin(const QString &name) override { return m_pins.value(name.toLower()); }
    void writePin(const QString &name, const QString &pin) override {
        refuseIfAsked();
        m_pins.insert(name.toLower(), pin);
        m_writes.append({name, pin, true});
    }

    bool hasText(const QString &name) const { return m_texts.contains(name.toLower()); }
    const QList<Write> &writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }
    // Every later write fails with this text, as a store that cannot write its file does.
    void refuseWrites(const QString &why) { m_refusal = why; }

private:
    void refuseIfAsked() const {
        if (!m_refusal.isEmpty())
            throw std::runtime_error(m_refusal.toStdString());
    }

    QString m_refusal;
    QHash<QString, QString> m_texts;
    QHash<QString, QString> m_pins;
    QList<Write> m_writes;
};
