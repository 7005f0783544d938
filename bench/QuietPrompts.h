#pragma once

#include "common/UserPrompts.h"

#include <cstdio>

// Answers yes to every confirmation, shows nothing but errors: a benchmark's import and windows
// go through without a person.
class QuietPrompts final : public UserPrompts {
public:
    void information(const QString &) override {}
    void error(const QString &text) override {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    Answer askYesNo(const QString &) override { return Answer::Yes; }
    Answer askOkCancel(const QString &) override { return Answer::Ok; }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &) override {
        return std::nullopt;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    void setBusy(bool) override {}
};
