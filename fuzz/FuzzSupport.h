#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// Qt and libre are built without frame pointers, so ASan's fast unwinder reads junk past the
// second frame of every allocation they make, and each junk trace is a new entry that its trace
// store keeps for good: a long run grew by 65 to 200 bytes an input. Two frames still name the
// allocating call; the stack of a crash itself is unwound in full. Included by one file per
// harness; ASAN_OPTIONS still overrides it.
extern "C" const char *__asan_default_options() {
    return "malloc_context_size=2";
}

// Shared by the harnesses: a property that does not hold is a crash, so libFuzzer keeps the
// input; file readers get the input as a file in a directory of their own.
namespace FuzzSupport {

[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char *what) {
    if (!holds)
        fail(what);
}

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// One application object for the Qt parts that want one (plugins, file names).
inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "fuzzer";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// A directory of this process, removed at exit.
inline const QTemporaryDir &scratch() {
    static QTemporaryDir dir;
    require(dir.isValid(), "a scratch directory can be made");
    return dir;
}

// Writes the input to `name` in the scratch directory and returns the path.
inline QString inputFile(const char *name, const uint8_t *data, size_t size) {
    const QString path = scratch().filePath(QString::fromLatin1(name));
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the input file can be made");
    require(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size),
            "the input file can be written");
    return path;
}

// A folder of the scratch directory for one input, emptied first.
inline QString freshFolder(const char *name) {
    QDir dir(scratch().filePath(QString::fromLatin1(name)));
    dir.removeRecursively();
    require(QDir().mkpath(dir.path()), "a folder can be made");
    return dir.path();
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    require(file.open(QIODevice::WriteOnly), "a file can be made");
    require(file.write(bytes) == bytes.size(), "a file can be written");
}

} // namespace FuzzSupport
