// The settings file: parsed as read from disk, then written and read again. Whatever parses
// must come back exactly, and a second rewrite must not change a byte. The input is also
// stored as a text value (values are what users type; names and keys are the program's own),
// which must read back exactly.
#include "FuzzSupport.h"

#include "config/RegistryDocument.h"
#include "config/SettingsError.h"

using FuzzSupport::require;

namespace {

bool sameDocument(const RegistryDocument &a, const RegistryDocument &b) {
    if (a.keys().size() != b.keys().size())
        return false;
    for (qsizetype k = 0; k < a.keys().size(); ++k) {
        const RegistryDocument::Key &x = a.keys()[k];
        const RegistryDocument::Key &y = b.keys()[k];
        if (x.path != y.path || x.values.size() != y.values.size())
            return false;
        for (qsizetype v = 0; v < x.values.size(); ++v) {
            const RegistryDocument::Value &p = x.values[v];
            const RegistryDocument::Value &q = y.values[v];
            if (p.name != q.name || p.type != q.type || p.data != q.data)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillmere Solutions\\TAPI");
    for (const QString &text :
         {QString::fromUtf8(FuzzSupport::bytes(data, size)),
          QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2))}) {
        // Texts come from the keyboard and from files read as UTF-8: never a lone surrogate.
        if (!text.isValidUtf16())
            continue;
        RegistryDocument stored;
        stored.setString(key, QStringLiteral("Value"), text);
        const RegistryDocument read = RegistryDocument::parse(stored.serialize(), "fuzz.reg");
        const RegistryDocument::Key *readKey = read.findKey(key);
        require(readKey && readKey->find(QStringLiteral("Value")) &&
                    readKey->find(QStringLiteral("Value"))->data == text,
                "a stored text reads back exactly");
    }

    RegistryDocument document;
    try {
        document = RegistryDocument::parse(FuzzSupport::bytes(data, size), "fuzz.reg");
    } catch (const SettingsError &) {
        return 0;
    }
    const QByteArray written = document.serialize();
    RegistryDocument again;
    try {
        again = RegistryDocument::parse(written, "fuzz.reg");
    } catch (const SettingsError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        FuzzSupport::fail("what the store writes, it reads back");
    }
    require(sameDocument(document, again), "every key and value survives a rewrite");
    require(again.serialize() == written, "a second rewrite changes nothing");
    return 0;
}
