#include "common/FileModes.h"

#include <sys/stat.h>

namespace {

bool sharedWithGroup = false;

constexpr QFileDevice::Permissions OthersPermissions =
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions GroupPermissions =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;

} // namespace

namespace FileModes {

void apply(bool sharedGroup) {
    sharedWithGroup = sharedGroup;
    umask(sharedGroup ? 007 : 077);
}

QFileDevice::Permissions filePermissions() {
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (sharedWithGroup)
        permissions |= QFileDevice::ReadGroup | QFileDevice::WriteGroup;
    return permissions;
}

QFileDevice::Permissions restrict(QFileDevice::Permissions wanted) {
    wanted &= ~OthersPermissions;
    if (!sharedWithGroup)
        wanted &= ~GroupPermissions;
    return wanted;
}

} // namespace FileModes
