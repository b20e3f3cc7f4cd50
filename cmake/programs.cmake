# demos_program(NAME DEMO SOURCES...): a program of the demo DEMO (swirl or
# worms): the sources, the demo's logic and the platform; where the backend
# shows an icon beside its windows (DEMOS_HAS_WINDOW_ICONS), the demo's
# icon, drawn at build time by tools/make_icons.cpp.
function(demos_program name demo)
  set(sources ${ARGN})
  if(DEMOS_HAS_WINDOW_ICONS)
    set(icon ${CMAKE_BINARY_DIR}/icons/${demo}_icon.cpp)
    if(NOT TARGET ${demo}_icon_source)
      add_custom_command(OUTPUT ${icon}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
        COMMAND make_icons --source ${demo} ${icon} 16 32 48 64
        DEPENDS make_icons
        COMMENT "Drawing ${demo}'s window icon with its own logic")
      add_custom_target(${demo}_icon_source DEPENDS ${icon})
    endif()
    list(APPEND sources ${icon})
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${demo}_logic ${DEMOS_PLATFORM_LIBRARY})
endfunction()

# demos_saver(DEMO): the demo's screen saver (core/saver.h), where the
# backend has them (DEMOS_HAS_SAVERS): the target DEMO_saver, built from
# the demo's saver.cpp, in the file its platform looks for: an
# XScreenSaver display mode graphics-demos-DEMO (names of its own beside
# the modes Debian ships), a Windows Demo.scr.
function(demos_saver demo)
  if(NOT DEMOS_HAS_SAVERS)
    return()
  endif()
  add_executable(${demo}_saver saver.cpp)
  target_link_libraries(${demo}_saver PRIVATE ${demo}_logic ${DEMOS_PLATFORM_LIBRARY})
  if(WIN32)
    string(SUBSTRING ${demo} 0 1 first)
    string(SUBSTRING ${demo} 1 -1 rest)
    string(TOUPPER ${first} first)
    set_target_properties(${demo}_saver PROPERTIES OUTPUT_NAME ${first}${rest} SUFFIX .scr)
  else()
    set_target_properties(${demo}_saver PROPERTIES OUTPUT_NAME graphics-demos-${demo})
  endif()
endfunction()
