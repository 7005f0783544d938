#pragma once

#include <QString>

// Why a file operation failed, in words a user acts on: "the disk is full", "permission
// denied". Messages name the file, give this cause and say what was kept.
namespace PlainCause {

// The cause for a system error number (errno).
QString fromErrno(int error);

} // namespace PlainCause
