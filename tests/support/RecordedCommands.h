#pragma once

#include "line/LineCommands.h"

#include <QList>
#include <QString>
#include <utility>

// The line commands a desk gives, kept instead of sent: only the dials are recorded.
class RecordedCommands final : public LineCommands {
public:
    void hangUp(int) override {}
    void armAnswer(int) override {}
    void pickUp(int) override {}
    void holdMusic(int) override {}
    void transferToOption2(int) override {}
    void transferToOption9(int) override {}
    void recordCall(int) override {}
    void stopRecording(int) override {}
    void dial(int line, const QString &number) override { dialled.append({line, number}); }
    QList<std::pair<int, QString>> dialled;
};
