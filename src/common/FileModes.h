#pragma once

#include <QFileDevice>

// Who may read what the program writes: the office's data (prospects, messages, faxes, call
// logs, settings) is its user's alone by default, folders 0700 and files 0600. An office where
// several local users share one profile sets "SharedGroup"="True" under TAPI and gives the
// profile's folders a group of its own; folders are then 0770 and files 0660, for that group.
namespace FileModes {

// Sets the process's file-creation mask for that choice. Call once, before anything is written.
void apply(bool sharedGroup);

// The permissions a file made or copied by hand gets under the current choice.
QFileDevice::Permissions filePermissions();
// `wanted` without what the current choice keeps from others.
QFileDevice::Permissions restrict(QFileDevice::Permissions wanted);

} // namespace FileModes
