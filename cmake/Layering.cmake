# The layers, checked at every configure: no library without windows, and no program but the
# desk, reaches Qt Widgets, Qt Print Support or a library of windows by what it links, however
# indirectly. What a file includes is the layering check's (scripts/check-layering).

set(TELVORAN_WINDOW_LIBRARIES "^(Qt6::Widgets|Qt6::PrintSupport|telvoran_widgets|telvoran_.*_ui)$")

# Everything `target` links, directly or through what it links: targets and plain names.
function(telvoran_link_closure target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    # A name that is no target (yet: a headless build has no ui/ targets) still counts.
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      # $<LINK_ONLY:X> and the like still link X.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
      if(link AND NOT link MATCHES "[$<>]")
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# telvoran_check_layers(LIBRARIES ... PROGRAMS ...): fails the configure on the first of them
# that links windows.
function(telvoran_check_layers)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;PROGRAMS" ${ARGN})
  foreach(target IN LISTS ARG_LIBRARIES ARG_PROGRAMS)
    if(NOT TARGET ${target})
      continue()
    endif()
    telvoran_link_closure(${target} closure)
    foreach(linked IN LISTS closure)
      if(linked MATCHES "${TELVORAN_WINDOW_LIBRARIES}")
        message(FATAL_ERROR "${target} links ${linked}: only the ui/ libraries and the desk "
                            "may link windows.")
      endif()
    endforeach()
  endforeach()
endfunction()
