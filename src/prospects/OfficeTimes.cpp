#include "prospects/OfficeTimes.h"

#include <QCoreApplication>

namespace OfficeTimes {

namespace {

QString tr(const char *text) {
    return QCoreApplication::translate("OfficeTimes", text);
}

} // namespace

QString orderProblem(const Day &day) {
    if (day.startDay.isValid() && day.finishDay.isValid() && day.finishDay <= day.startDay)
        return tr("FinishDay must be later than StartDay.");
    if (day.startBreak.isValid() && day.finishBreak.isValid() && day.finishBreak <= day.startBreak)
        return tr("FinishBreak must be later than StartBreak.");
    if (day.startBreak.isValid() && day.startDay.isValid() && day.startBreak < day.startDay)
        return tr("StartBreak must not be before StartDay.");
    if (day.finishBreak.isValid() && day.finishDay.isValid() && day.finishBreak > day.finishDay)
        return tr("FinishBreak must not be after FinishDay.");
    return {};
}

QTime parse(const QString &text) {
    const QString t = text.trimmed();
    for (const char *format : {"H:mm:ss", "H:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return time;
    }
    return {};
}

} // namespace OfficeTimes
