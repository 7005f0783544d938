#pragma once

#include "line/FaxPageWriter.h"

class Clock;

// The fax receiver's file writing: the pages a call delivers become one fax document (TIFF
// class F) through the fax library's writer, the same code for the simulated receiver and a
// real one. A page given as a file is a fax document of its own (every page of it is taken)
// or any picture Qt reads, made into a fax page; no page at all gives the generated test page
// of the receiving day.
class FaxFileWriter final : public FaxPageWriter {
public:
    explicit FaxFileWriter(Clock &clock)
        : m_clock(clock) {}

    // Throws FaxError (a std::exception) when a page cannot be read or the file not written;
    // nothing is then left under the file name.
    void writeFax(const QString &faxFile, const QStringList &pageImages) override;

private:
    Clock &m_clock;
};
