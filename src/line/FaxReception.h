#pragma once

class LineCall;

// Fax reception on a line: a fax tone heard on an answered call, or the operator's menu
// command, hands the call to the fax receiver; the end of the reception ends the call.
class FaxReception final {
public:
    explicit FaxReception(const LineCall &call)
        : m_call(call) {}

    // At creation on the main terminal. Every fax the line takes goes to FaxPath under the
    // date naming, also one forced by the menu command on a line without AcceptFaxes; the
    // line waits for fax calls only with AcceptFaxes.
    void prepareDevice();
    // LM_WATCH_MEDIA: ask the device to report a fax tone on the voice call.
    void watchMedia();
    // LM_RECEIVE_FAX, in any phase.
    void receiveFax();
    // OnFaxStatus of the fax receiver.
    void faxStatus(bool first, bool last);

private:
    const LineCall &m_call;
};
