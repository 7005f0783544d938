# Where everything goes when installed (GNUInstallDirs, so a packager's prefix and DESTDIR are
# honoured), and the build tree laid out the same way where the programs look at run time.
include(GNUInstallDirs)

# The delivered data, found by the programs relative to their own place (InstalledData):
# <prefix>/bin/../share/telvoran when installed, <build>/share/telvoran in the build tree.
set(TELVORAN_DATA_PARTS MsgOut Help Data)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/share/telvoran)
foreach(part IN LISTS TELVORAN_DATA_PARTS)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/data/${part} ${CMAKE_BINARY_DIR}/share/telvoran/${part}
       SYMBOLIC)
  install(DIRECTORY data/${part} DESTINATION ${CMAKE_INSTALL_DATADIR}/telvoran)
endforeach()

set(TELVORAN_PROGRAMS telvoran-attendant telvoran-provision telvoran-dbcopy telvoran-backup
    telvoran-restore)
if(NOT TELVORAN_LOGIC_ONLY)
  list(PREPEND TELVORAN_PROGRAMS telvoran)
endif()
foreach(program IN LISTS TELVORAN_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The desktop entry with its scheme handlers, the icon in every size a menu asks for, the
# AppStream metadata. The entry's template also serves scripts/install-desktop-entry.
set(EXEC telvoran)
set(TRYEXEC telvoran)
configure_file(data/desktop/telvoran.desktop ${CMAKE_BINARY_DIR}/install/telvoran.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/telvoran.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/desktop/telvoran.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES data/desktop/icons/${size}x${size}/telvoran.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES data/desktop/org.example.telvoran.Telvoran.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The attendant as a system service (its own user, /var/lib/telvoran) and as a user service
# for a single-user machine; the nightly backup's timer as an example beside them. A unit names
# the installed programs, so it is made at install time, for the prefix installed to (a
# package's /usr, a user's --prefix).
# Debian 12 keeps the system units of packages in /lib/systemd/system; another system may set
# its own.
set(TELVORAN_SYSTEMD_SYSTEM_DIR /lib/systemd/system CACHE PATH "Where the system units go")
function(telvoran_install_unit kind source destination)
  get_filename_component(name ${source} NAME)
  set(made ${CMAKE_BINARY_DIR}/install/${kind}/${name})
  string(REPLACE "@PREFIX@" "\${CMAKE_INSTALL_PREFIX}" destination "${destination}")
  install(CODE "
    set(BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(ATTENDANT \"\${BINDIR}/telvoran-attendant\")
    configure_file(\"${PROJECT_SOURCE_DIR}/${source}\" \"${made}\" @ONLY)
    file(INSTALL DESTINATION \"${destination}\" TYPE FILE FILES \"${made}\")")
endfunction()
foreach(unit telvoran-attendant.service telvoran-backup.service telvoran-backup.timer)
  telvoran_install_unit(system data/systemd/system/${unit} ${TELVORAN_SYSTEMD_SYSTEM_DIR})
endforeach()
telvoran_install_unit(user data/systemd/telvoran-attendant.service @PREFIX@/lib/systemd/user)

# Man pages from their scdoc sources in data/man, compressed as Debian installs them (no time
# stamp in the gzip header: two builds give the same bytes).
find_program(SCDOC scdoc)
file(GLOB TELVORAN_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/man/*.scd)
if(SCDOC)
  set(pages)
  foreach(source IN LISTS TELVORAN_MAN_SOURCES)
    get_filename_component(page ${source} NAME_WLE) # telvoran.1
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
    set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND sh -c "'${SCDOC}' < '${source}' | gzip -9n > '${out}'"
                       DEPENDS ${source} VERBATIM)
    list(APPEND pages ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(telvoran_man ALL DEPENDS ${pages})
  # The man pages as man renders them from the build: every page has its NAME and SYNOPSIS.
  if(TELVORAN_TESTS)
    list(LENGTH pages page_count)
    add_test(NAME man_pages COMMAND sh -c [[
      count=0
      for page in "$1"/*.gz; do
        out=$(MANWIDTH=80 man -l -P cat "$page" 2>&1) || { echo "$page: $out"; exit 1; }
        printf '%s\n' "$out" | grep -q '^NAME' && printf '%s\n' "$out" | grep -q '^SYNOPSIS' \
          || { echo "$page renders no NAME and SYNOPSIS"; exit 1; }
        count=$((count + 1))
      done
      [ "$count" -eq "$2" ] || { echo "$count man pages, not $2"; exit 1; }]]
      sh ${CMAKE_BINARY_DIR}/man ${page_count})
  endif()
else()
  message(STATUS "scdoc not found: no man pages (Debian package scdoc)")
endif()

# What Debian asks of every package: the copyright, the changelog (compressed, no time stamp
# in the gzip header, so two builds give the same bytes) and the reasons for lintian's notes.
set(TELVORAN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/telvoran)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/install/changelog.Debian.gz
                   COMMAND sh -c "gzip -9n < '${PROJECT_SOURCE_DIR}/data/debian/changelog' > '${CMAKE_BINARY_DIR}/install/changelog.Debian.gz'"
                   DEPENDS data/debian/changelog VERBATIM)
add_custom_target(telvoran_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/install/changelog.Debian.gz)
install(FILES data/debian/copyright ${CMAKE_BINARY_DIR}/install/changelog.Debian.gz
        DESTINATION ${TELVORAN_DOC_DIR})
install(FILES data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME telvoran)

include(cmake/TelvoranPackage.cmake)
