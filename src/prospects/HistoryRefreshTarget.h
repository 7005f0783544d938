#pragma once

// What the data module needs of the prospects window to keep its contact history on the
// current company: the window's pending mark and a way to post it the refresh request (handled
// after the running handler returns, so many moves give one refresh).
class HistoryRefreshTarget {
public:
    virtual ~HistoryRefreshTarget() = default;
    virtual bool historyRefreshPending() const = 0;
    virtual void setHistoryRefreshPending(bool pending) = 0;
    virtual void postHistoryRefresh() = 0;
};
