#pragma once

#include "line/FaxPageWriter.h"

// The fax receiver's file writing: the pages a call delivers become one fax document (TIFF
// class F) through the fax library's writer, the same code for the simulated receiver and a
// real one. A page given as a file is a fax document of its own (every page of it is taken)
// or any picture Qt reads, made into a fax page; no page at all gives the generated test page
// of the receiving day. The name is claimed when the fax is complete, so two lines finishing
// at once get different names.
class FaxFileWriter final : public FaxPageWriter {
public:
    FaxFileWriter() = default;

    // Throws FaxError (a std::exception) when a page cannot be read or the file not written;
    // nothing is then left in the directory.
    QString writeFax(const QString &directory, const QDate &receivingDate,
                     const QStringList &pageImages) override;
};
