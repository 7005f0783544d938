#pragma once

#include <QString>

// The paging message list "PageMsg.ini" as a line appends to it; the paging list file of the
// settings satisfies it.
class PageMessageList {
public:
    virtual ~PageMessageList() = default;
    virtual QString readText(const QString &section, const QString &name,
                             const QString &defaultText) = 0;
    virtual void writeText(const QString &section, const QString &name, const QString &text) = 0;
};
