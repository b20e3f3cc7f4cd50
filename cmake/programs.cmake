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
