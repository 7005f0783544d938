// A filter expression, typed or read from Filter.txt: parsed against Company.DB's fields, and
// the SQL it gives run by SQLite over a few companies. An expression that parses must give SQL
// that SQLite runs, up to SQLite's own nesting limits; one that does not parse must fail with
// the engine's filter error and leave the table as it was.
#include "FuzzSupport.h"

#include "common/ManualClock.h"
#include "prospects/Database.h"
#include "prospects/EngineError.h"
#include "prospects/FilterExpression.h"
#include "prospects/ProspectsSchema.h"
#include "prospects/Table.h"

using FuzzSupport::require;

namespace {

struct Fixture {
    ManualClock clock;
    Database db{FuzzSupport::scratch().path(), clock};
    TableSchema schema = ProspectsSchema::company();
    Table company{db, schema};

    Fixture() {
        ProspectsSchema::create(db);
        ProspectsSchema::addSampleProspects(db, 12, 7, 1);
        company.open();
    }
};

bool sqliteNestingLimit(const EngineError &e) {
    return e.message().contains("parser stack overflow") ||
           e.message().contains("Expression tree is too large");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzSupport::ensureApplication();
    static Fixture fx;
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));

    bool parses = false;
    try {
        const FilterExpression filter = FilterExpression::parse(text, fx.schema);
        parses = true;
        require(filter.sql.count(u'?') == filter.binds.size(), "every constant is bound");
        try {
            fx.db.exec("SELECT count(*) FROM \"" + fx.schema.sqlName + "\" WHERE " + filter.sql,
                       filter.binds);
        } catch (const EngineError &e) {
            if (!sqliteNestingLimit(e)) {
                std::fprintf(stderr, "%s\n%s\n", e.what(), qPrintable(filter.sql));
                FuzzSupport::fail("the SQL of a parsed filter runs");
            }
        }
    } catch (const EngineError &e) {
        require(e.code() == EngineError::FilterError, "a refused expression is a filter error");
    }

    const qint64 all = fx.company.recordCount();
    try {
        fx.company.setFilter(text);
        fx.company.setFiltered(true);
        require(fx.company.recordCount() <= all, "a filter never adds records");
        fx.company.first();
    } catch (const EngineError &e) {
        require(!parses || e.code() != EngineError::FilterError,
                "the table takes what the parser takes");
        require(parses || e.code() == EngineError::FilterError,
                "the table refuses what the parser refuses");
    }
    fx.company.setFiltered(false);
    require(fx.company.recordCount() == all, "without the filter every record is back");
    return 0;
}
