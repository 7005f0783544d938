#include "line/TelephoneAddress.h"

#include "line/Dialling.h"

#include <QUrl>

namespace {

bool hasScheme(const QString &address, QLatin1StringView scheme) {
    return address.startsWith(scheme, Qt::CaseInsensitive);
}

} // namespace

std::optional<QString> TelephoneAddress::number(const QString &address) {
    QString text = address.trimmed();
    if (hasScheme(text, QLatin1StringView("tel:"))) {
        text = text.mid(4);
    } else if (hasScheme(text, QLatin1StringView("callto:"))) {
        text = text.mid(7);
        if (text.startsWith(QLatin1StringView("//")))
            text = text.mid(2);
    } else if (hasScheme(text, QLatin1StringView("sips:"))) {
        text = text.mid(5);
    } else if (hasScheme(text, QLatin1StringView("sip:"))) {
        text = text.mid(4);
    }
    // The user part of a SIP address (before its password); the parameters and headers.
    if (const qsizetype at = text.indexOf(u'@'); at >= 0)
        text.truncate(at);
    for (const QChar end : {u';', u'?', u':'})
        if (const qsizetype cut = text.indexOf(end); cut >= 0)
            text.truncate(cut);
    text = QUrl::fromPercentEncoding(text.toUtf8()).trimmed();
    // A tel: link's visual separators; the dial characters a line dials stay.
    text.remove(u'-');
    text.remove(u'.');
    text.remove(u'(');
    text.remove(u')');
    text.remove(u' ');
    if (text.isEmpty() || !Dialling::isTelephoneNumber(text))
        return std::nullopt;
    return text;
}
