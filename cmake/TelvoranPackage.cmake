# The Debian package, made by CPack's DEB generator from the install rules (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Telvoran developers")
set(CPACK_PACKAGE_CONTACT "Telvoran developers <developers@telvoran.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "telephone attendant and sales-lead desk for a small office")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/data/debian/description)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://telvoran.example.org/")
# The libraries the programs link come from dpkg-shlibdeps; these are loaded at run time or run
# as programs, which it cannot see: the SQLite driver of Qt SQL, the certificates the mail's TLS
# checks against, the GStreamer elements Qt Multimedia plays and records through, and adduser
# for the service's user.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "adduser, ca-certificates, libqt6sql6-sqlite, gstreamer1.0-plugins-base")
# A desk on a shared server database, its backup (pg_dump) and sound out of the speakers.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libqt6sql6-psql, postgresql-client, gstreamer1.0-plugins-good, gstreamer1.0-alsa | gstreamer1.0-pulseaudio")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/data/debian/postinst ${PROJECT_SOURCE_DIR}/data/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
