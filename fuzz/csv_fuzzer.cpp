// A CSV file from a spreadsheet: every line cut into fields, and the whole file imported into
// Company.DB through the data module's rules. Fields put back together with commas must give
// the line again, and an import never counts more records than lines.
#include "FuzzSupport.h"

#include "common/ManualClock.h"
#include "common/UserPrompts.h"
#include "prospects/CsvImport.h"
#include "prospects/Database.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/TDMData.h"
#include "support/ScriptedPrompts.h"

#include <QBuffer>

using FuzzSupport::require;

namespace {

struct Fixture {
    ManualClock clock;
    ScriptedPrompts prompts;
    Database db{FuzzSupport::scratch().path(), clock};
    std::unique_ptr<TDMData> data;

    Fixture() {
        ProspectsSchema::create(db);
        // A fuzz run writes thousands of imports; losing them in a power cut costs nothing.
        db.exec("PRAGMA synchronous=OFF");
        data = std::make_unique<TDMData>(db, prompts);
        data->openTables();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzSupport::ensureApplication();
    static Fixture fx;
    if (size < 2)
        return 0;
    // The first bytes choose which import fields fill the thirteen table fields.
    CsvImportMapping mapping;
    for (int i = 0; i < CsvImportMapping::Count; ++i)
        mapping.numbers[size_t(i)] = (data[i % 2] >> (i % 8)) & 1 ? i + 1 : 0;
    const QByteArray file = FuzzSupport::bytes(data + 2, size - 2);

    QBuffer device;
    device.setData(file);
    device.open(QIODevice::ReadOnly);
    CsvLineReader reader(device, CsvEncoding::detect(device));
    int lines = 0;
    while (!reader.atEnd()) {
        QString text;
        if (!reader.readLine(text))
            continue;
        ++lines;
        const CsvLine line(text);
        require(line.fieldCount() >= 1, "a line has a field");
        require(line.fieldCount() <= CsvLine::MaxFields, "no more fields than there is room for");
        QStringList fields;
        for (int k = 1; k <= line.fieldCount(); ++k)
            fields.append(line.field(k));
        if (text.count(u',') < CsvLine::MaxFields)
            require(fields.join(u',') == text, "the fields are the line");
        require(line.numberedFields().size() == line.fieldCount(), "every field is listed");
    }

    Table &company = fx.data->TblData();
    const qint64 before = company.recordCount();
    CsvImport import(company, fx.prompts);
    const CsvImport::Result result = import.run(file, mapping);
    require(result.imported <= result.lines, "no more records than lines");
    require(company.recordCount() == before + result.imported, "every imported record is there");
    fx.prompts.clear();
    // Start the next input from an empty table.
    const QString table = ProspectsSchema::company().sqlName;
    fx.db.exec("DELETE FROM \"" + table + "\"");
    fx.db.touch(table);
    company.refresh();
    return 0;
}
