/*
 * Builds both windows over one data module and one directory, after the text files and the leads
 * are in place, then links them and runs pending events, so that a test starts with the first
 * company current.
 */
#pragma once

#include "support/DataModuleFixture.h"

#include "config/SettingsStore.h"
#include "prospects/ui/TFilterForm.h"
#include "prospects/ui/TProspects.h"

#include <QFile>

// The prospects window and the filter window over a fresh database directory.
struct WindowFixture : DataModuleFixture {
    SettingsStore settings{dir.filePath("registry.reg")};
    // Declared before filter, so it is destroyed after it: filter is built with a pointer to this
    // window.
    std::unique_ptr<TProspects> window;
    std::unique_ptr<TFilterForm> filter;

    explicit WindowFixture(const QList<Lead> &leads = {}) {
        for (const char *name : {"Sales.txt", "Source.txt", "Products.txt", "Category.txt"})
            write(name, "");
        write("Sales.txt", "Zoe\r\nAnn\r\n");
        write("Filter.txt", "City = 'York'\r\n");
        addCompanies(leads);
        window =
            std::make_unique<TProspects>(*data, prompts, clock, settings, dir.path(), dir.path());
        filter = std::make_unique<TFilterForm>(*data, prompts, dir.path(), window.get());
        window->setFilterForm(filter.get());
        company().first();
        QCoreApplication::processEvents();
    }

    void write(const char *name, const QByteArray &bytes) {
        QFile out(dir.filePath(QLatin1String(name)));
        // WriteOnly empties an existing file first, so a second write replaces the text.
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }

    QByteArray read(const char *name) {
        QFile in(dir.filePath(QLatin1String(name)));
        // "<missing>" tells a file that can't be opened from an empty one.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
};
