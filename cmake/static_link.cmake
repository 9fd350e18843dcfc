# vitae_link_statically(<target> <library>): links the executable <target>
# with -static when everything <library> links can be linked that way
# (static archives, header-only and interface targets, link flags), and
# otherwise with the C++ runtime static and the rest shared, saying which
# library kept it from a fully static link.

# Sets <out> to the first item in the link closure of <library> that has no
# static form, or to the empty text when there is none.
function(vitae_first_shared_library library out)
  set(pending ${library})
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item STREQUAL "" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
      get_target_property(type ${item} TYPE)
      if(type MATCHES "SHARED_LIBRARY|MODULE_LIBRARY")
        set(${out} ${item} PARENT_SCOPE)
        return()
      endif()
      if(type STREQUAL "UNKNOWN_LIBRARY")
        get_target_property(location ${item} IMPORTED_LOCATION)
        if(NOT location MATCHES "\\.a$")
          set(${out} ${item} PARENT_SCOPE)
          return()
        endif()
      endif()
      # A static library lists its private dependencies here too, as
      # $<LINK_ONLY:...>.
      get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    elseif(item MATCHES "^-" OR item MATCHES "\\.a$")
      # A link flag such as -pthread, or a static archive.
    elseif(NOT item MATCHES "^(m|dl|rt|pthread)$")
      set(${out} ${item} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(vitae_link_statically target library)
  vitae_first_shared_library(${library} shared)
  if(shared STREQUAL "")
    target_link_options(${target} PRIVATE -static)
  else()
    message(STATUS "${target}: linked with shared libraries, since ${shared} is one")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
