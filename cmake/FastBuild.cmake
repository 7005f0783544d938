# What keeps a clean build short on a small machine: the linker, one compiler run for several
# sources of a library, and the Qt headers parsed once per kind of target instead of per file.

option(TELVORAN_UNITY "Compile a library's sources a few at a time in one unit" ON)
option(TELVORAN_PCH "Precompile the Qt and standard headers" ON)
# Full debug information is a third of an optimised g++ compile; line tables still give every
# backtrace its files and lines. CI builds so; a developer who debugs keeps the default.
option(TELVORAN_LINE_TABLES "Debug information of line tables only" OFF)
if(TELVORAN_LINE_TABLES)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(line_tables -g1)
  else()
    set(line_tables -gline-tables-only)
  endif()
  foreach(config RELWITHDEBINFO DEBUG)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1${line_tables}\\2" CMAKE_CXX_FLAGS_${config}
           "${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
endif()

# lld links the many test programs in a fraction of the default linker's time.
find_program(TELVORAN_LLD ld.lld)
if(TELVORAN_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(TELVORAN_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# Module-qualified names, so that a header is found from any target that links Qt at all. Only
# the modules every target of a kind links: g++ passes over a header made with a module's
# QT_<module>_LIB that its user lacks, and clang refuses one whose macros have other values.
set(TELVORAN_PCH_LOGIC
  <algorithm> <functional> <memory> <optional> <vector> <map> <stdexcept>
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QHash> <QtCore/QMap> <QtCore/QSet> <QtCore/QVariant> <QtCore/QDateTime>
  <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QDir> <QtCore/QTemporaryDir> <QtCore/QTimer>
  <QtCore/QPointer> <QtCore/QCoreApplication> <QtCore/QRegularExpression> <QtCore/QDebug>
  <QtCore/QProcess> <QtCore/QElapsedTimer> <QtCore/QThread>)
set(TELVORAN_PCH_UI ${TELVORAN_PCH_LOGIC}
  <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QLabel> <QtWidgets/QPushButton>
  <QtWidgets/QLineEdit> <QtWidgets/QBoxLayout> <QtWidgets/QGridLayout> <QtWidgets/QComboBox>
  <QtWidgets/QSpinBox> <QtWidgets/QApplication> <QtWidgets/QHeaderView> <QtGui/QAction>
  <QtGui/QPainter> <QtGui/QImage>)

# telvoran_pch_logic and telvoran_pch_ui hold the compiled headers; every library and test
# reuses one of them (telvoran_use_pch).
function(telvoran_pch_target name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Only here to carry the precompiled headers.\n")
  endif()
  add_library(${name} STATIC ${source})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# Under the sanitizers a test's own code compiles unoptimised, in 60 % of the time clang takes
# at -O2 with ASan; the code it tests keeps its optimisation.
set(TELVORAN_TEST_OPTIONS "")
if(TELVORAN_SANITIZE)
  set(TELVORAN_TEST_OPTIONS -O0)
endif()

if(TELVORAN_PCH)
  telvoran_pch_target(telvoran_pch_logic HEADERS ${TELVORAN_PCH_LOGIC} LIBS Qt6::Core)
  if(TARGET Qt6::Widgets)
    telvoran_pch_target(telvoran_pch_ui HEADERS ${TELVORAN_PCH_UI}
      LIBS Qt6::Core Qt6::Gui Qt6::Widgets)
  endif()
  # A precompiled header serves only compiles with its own optimisation.
  if(TELVORAN_TEST_OPTIONS)
    foreach(kind logic ui)
      if(TARGET telvoran_pch_${kind})
        get_target_property(headers telvoran_pch_${kind} PRECOMPILE_HEADERS)
        get_target_property(libs telvoran_pch_${kind} LINK_LIBRARIES)
        telvoran_pch_target(telvoran_pch_${kind}_test HEADERS ${headers} LIBS ${libs})
        target_compile_options(telvoran_pch_${kind}_test PRIVATE ${TELVORAN_TEST_OPTIONS})
      endif()
    endforeach()
  endif()
endif()

# telvoran_use_pch(target [TEST] libs...): a target that links windows (a ui library, Qt
# Widgets) reuses the headers with widgets; a test those made with the tests' options.
function(telvoran_use_pch target)
  if(NOT TELVORAN_PCH)
    return()
  endif()
  set(kind logic)
  set(suffix "")
  foreach(lib IN LISTS ARGN)
    if(lib STREQUAL "TEST" AND TELVORAN_TEST_OPTIONS)
      set(suffix _test)
    elseif(lib MATCHES "_ui$|^telvoran_widgets$|^Qt6::Widgets$|^Qt6::PrintSupport$")
      set(kind ui)
    endif()
  endforeach()
  if(TARGET telvoran_pch_${kind}${suffix})
    target_precompile_headers(${target} REUSE_FROM telvoran_pch_${kind}${suffix})
  endif()
endfunction()
