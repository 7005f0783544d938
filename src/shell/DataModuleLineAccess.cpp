#include "shell/DataModuleLineAccess.h"

#include "prospects/TDMData.h"

DataModuleLineAccess::DataModuleLineAccess(TDMData &data, std::function<void()> setBookmark)
    : m_data(data)
    , m_setBookmark(std::move(setBookmark)) {}

bool DataModuleLineAccess::isClosedDate(const QDate &date) {
    return m_data.TblDate().findKey({date});
}

std::optional<OfficeCalendar::DayTimes> DataModuleLineAccess::dayTimes(int weekday) {
    Table &time = m_data.TblTime();
    if (!time.findKey({weekday}))
        return std::nullopt;
    return DayTimes{time.field("StartDay").asTime(), time.field("StartBreak").asTime(),
                    time.field("FinishBreak").asTime(), time.field("FinishDay").asTime()};
}

QString DataModuleLineAccess::currentIndex() {
    return m_data.TblData().indexName();
}

void DataModuleLineAccess::setCurrentIndex(const QString &indexName) {
    Table &company = m_data.TblData();
    if (company.indexName().compare(indexName, Qt::CaseInsensitive) == 0)
        return;
    const Table::Bookmark mark = company.bookmark();
    company.setIndexName(indexName);
    if (!mark.isEmpty())
        company.gotoBookmark(mark);
}

void DataModuleLineAccess::setBookmarkToCurrent() {
    if (m_setBookmark)
        m_setBookmark();
}

std::optional<ProspectsAccess::Caller> DataModuleLineAccess::findKey(const QString &value) {
    Table &company = m_data.TblData();
    if (!company.findKey({value}))
        return std::nullopt;
    return Caller{company.field("Company").asString(), company.field("QueCaller").asBoolean()};
}

QString DataModuleLineAccess::moveToNearest(const QString &value) {
    Table &company = m_data.TblData();
    company.findNearest({value});
    return company.field("Company").asString();
}

QString DataModuleLineAccess::moveToPrior() {
    Table &company = m_data.TblData();
    company.prior();
    return company.field("Company").asString();
}
