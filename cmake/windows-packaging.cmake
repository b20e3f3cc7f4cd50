# The Windows programs' resources (a manifest declaring per-monitor DPI
# awareness, the icon, version information) and what an install carries,
# packed by CPack as an NSIS installer (64-bit, with Start-menu entries and
# an uninstaller) and a plain ZIP:
#
#   bin/swirl.exe, bin/worms.exe
#   bin/Swirl.scr, bin/Worms.scr (the screen savers; the installer also
#     puts them in System32, where the Screen Saver settings list them)
#   LICENSE.txt, README.txt
#
# The icons are the ones the desktop build draws (tools/make_icons.cpp, run
# by the build machine's own build: DEMOS_NATIVE_MAKE_ICONS), packed into
# .ico files by ImageMagick. Without that tool the programs get no icon.
enable_language(RC)

set(DEMOS_VERSION 0.1.0)  # as the Debian package's
set(DEMOS_NATIVE_MAKE_ICONS "" CACHE FILEPATH "make_icons built for this machine")
set(windows_dir ${CMAKE_CURRENT_BINARY_DIR}/windows)
set(icon_dir ${windows_dir}/icons)
set(DEMOS_WINDOWS_ICON_SIZES 16 32 48 256)

if(DEMOS_NATIVE_MAKE_ICONS)
  find_program(DEMOS_CONVERT convert REQUIRED)  # ImageMagick
  set(icon_commands "")
  foreach(program swirl worms)
    set(pngs "")
    foreach(size IN LISTS DEMOS_WINDOWS_ICON_SIZES)
      list(APPEND pngs ${icon_dir}/png/${size}x${size}/apps/${program}.png)
    endforeach()
    list(APPEND icon_commands COMMAND ${DEMOS_CONVERT} ${pngs} ${icon_dir}/${program}.ico)
  endforeach()
  add_custom_command(OUTPUT ${icon_dir}/swirl.ico ${icon_dir}/worms.ico
    COMMAND ${DEMOS_NATIVE_MAKE_ICONS} ${icon_dir}/png ${DEMOS_WINDOWS_ICON_SIZES}
    ${icon_commands}
    DEPENDS ${DEMOS_NATIVE_MAKE_ICONS}
    COMMENT "Drawing the icons with the native make_icons, packed as .ico")
  add_custom_target(windows_icons DEPENDS ${icon_dir}/swirl.ico ${icon_dir}/worms.ico)
endif()

string(REPLACE "." "," version_commas "${DEMOS_VERSION},0")
set(version_quad "${DEMOS_VERSION}.0")
set(version "${DEMOS_VERSION}")
# demos_windows_resources(TARGET DEMO DESCRIPTION): TARGET's manifest, DEMO's
# icon and the version information.
function(demos_windows_resources target demo description)
  # GUI programs: started from Explorer or the Start menu, Windows opens no
  # console window for them; started from a console they join it (see
  # platform/windows/windows_backend.cpp).
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(suffix ${target} SUFFIX)
  if(NOT suffix)
    set(suffix .exe)
  endif()
  set(program ${name})
  set(file_name ${name}${suffix})
  set(manifest ${windows_dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows.manifest.in ${manifest} @ONLY)
  set(icon_line "")
  set(resource_depends ${manifest})
  if(DEMOS_NATIVE_MAKE_ICONS)
    set(icon_line "1 ICON \"${icon_dir}/${demo}.ico\"")
    list(APPEND resource_depends ${icon_dir}/${demo}.ico)
    add_dependencies(${target} windows_icons)
  endif()
  # A screen saver's name in the Screen Saver settings: its string 1.
  set(strings_block "")
  if(suffix STREQUAL ".scr")
    set(strings_block "STRINGTABLE\nBEGIN\n  1 \"${name}\"\nEND")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows.rc.in ${windows_dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${windows_dir}/${target}.rc)
  set_source_files_properties(${windows_dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${resource_depends}")
endfunction()
demos_windows_resources(swirl swirl "swirl: a particle swirl")
demos_windows_resources(worms worms "worms: six worms paint the screen")
demos_windows_resources(swirl_saver swirl "Swirl: the swirl screen saver")
demos_windows_resources(worms_saver worms "Worms: the worms screen saver")

# The screen savers: beside the programs, and where Windows' Screen Saver
# settings look for them (System32, $SYSDIR to the 64-bit installer).
install(TARGETS swirl_saver worms_saver RUNTIME DESTINATION bin)
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  CopyFiles /SILENT '$INSTDIR\\bin\\Swirl.scr' '$SYSDIR\\Swirl.scr'
  CopyFiles /SILENT '$INSTDIR\\bin\\Worms.scr' '$SYSDIR\\Worms.scr'")

# The licence with CR LF line ends, as the readme beside it and Notepad have them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REPLACE "\n" "\r\n" licence "${licence}")
file(WRITE ${windows_dir}/LICENSE.txt "${licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
# The Windows readme (not README.md, which is this repository's), with the
# line ends Windows' editors expect.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows-readme.txt.in ${windows_dir}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
install(FILES ${windows_dir}/LICENSE.txt ${windows_dir}/README.txt DESTINATION .)

set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_PACKAGE_NAME graphics-demos)
set(CPACK_PACKAGE_VERSION ${DEMOS_VERSION})
set(CPACK_PACKAGE_VENDOR "The graphics demos developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two real-time 2D graphics demos: swirl and worms")
set(CPACK_PACKAGE_FILE_NAME graphics-demos-${DEMOS_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Graphics demos")
set(CPACK_RESOURCE_FILE_LICENSE ${windows_dir}/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
# Start-menu entries: program name (bin/<name>.exe) and label.
set(CPACK_PACKAGE_EXECUTABLES swirl Swirl worms Worms)
set(CPACK_NSIS_DISPLAY_NAME "Graphics demos")
set(CPACK_NSIS_PACKAGE_NAME "Graphics demos")
# A 64-bit installer, installing into the 64-bit Program Files; an
# uninstaller that leaves nothing behind (see the included file).
# (NSIS's single quotes: CPack would mangle double ones.)
set(CPACK_NSIS_DEFINES "Target amd64-unicode
!define DEMOS_VENDOR_KEY 'Software\\\\${CPACK_PACKAGE_VENDOR}'
!include '${PROJECT_SOURCE_DIR}/packaging/windows-uninstall.nsh'")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Call un.DemosEndRunningDemos
  Delete '$SYSDIR\\Swirl.scr'
  Delete '$SYSDIR\\Worms.scr'")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\swirl.exe")
if(DEMOS_NATIVE_MAKE_ICONS)
  set(CPACK_NSIS_MUI_ICON ${icon_dir}/swirl.ico)
  set(CPACK_NSIS_MUI_UNIICON ${icon_dir}/swirl.ico)
endif()
include(CPack)
