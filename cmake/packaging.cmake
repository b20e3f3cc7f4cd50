# What a desktop install carries besides the programs, and the Debian
# package made of it (cpack -G DEB). `cmake --install` and the package put
# the same files in the same places:
#
#   bin/swirl, bin/worms
#   share/applications/swirl.desktop, worms.desktop
#   share/icons/hicolor/<N>x<N>/apps/swirl.png, worms.png
#   share/man/man6/swirl.6.gz, worms.6.gz
#   share/doc/graphics-demos/copyright
#   libexec/xscreensaver/graphics-demos-swirl, graphics-demos-worms
#   share/xscreensaver/config/graphics-demos-swirl.xml, graphics-demos-worms.xml
#     (the screen savers: XScreenSaver's display modes and their settings,
#     where Debian's xscreensaver runs and lists them, under names of their
#     own beside those xscreensaver-data ships)
#
# The icons are drawn at build time by tools/make_icons.cpp from the
# programs' own logic, so they always show what the programs draw.
include(GNUInstallDirs)

set(DEMOS_PACKAGE_NAME graphics-demos)
set(DEMOS_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(DEMOS_ICON_SIZES 16 32 48 64 128 256)

# make_icons (tools/) writes PNG files where built with libpng.
find_package(PNG REQUIRED)

set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(icon_files "")
foreach(size IN LISTS DEMOS_ICON_SIZES)
  foreach(program swirl worms)
    list(APPEND icon_files ${icon_dir}/${size}x${size}/apps/${program}.png)
  endforeach()
endforeach()
add_custom_command(OUTPUT ${icon_files}
  COMMAND make_icons ${icon_dir} ${DEMOS_ICON_SIZES}
  DEPENDS make_icons
  COMMENT "Drawing the icons with swirl's and worms' own logic")

# Manual pages, compressed as Debian keeps them (-n: no name or time stamp,
# so the same page gives the same bytes).
set(man_files "")
foreach(program swirl worms)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.6.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9nc ${DEMOS_PACKAGING_DIR}/${program}.6 > ${page}
    DEPENDS ${DEMOS_PACKAGING_DIR}/${program}.6
    VERBATIM)
  list(APPEND man_files ${page})
endforeach()

add_custom_target(desktop_files ALL DEPENDS ${icon_files} ${man_files})

foreach(program swirl worms)
  install(FILES ${DEMOS_PACKAGING_DIR}/${program}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.6.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
install(DIRECTORY ${icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${DEMOS_PACKAGING_DIR}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${DEMOS_PACKAGE_NAME})
install(TARGETS swirl_saver worms_saver RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES ${DEMOS_PACKAGING_DIR}/xscreensaver/graphics-demos-swirl.xml
              ${DEMOS_PACKAGING_DIR}/xscreensaver/graphics-demos-worms.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${DEMOS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_VENDOR "The graphics demos developers")
set(CPACK_PACKAGE_CONTACT "The graphics demos developers <graphics-demos@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two real-time 2D graphics demos: swirl and worms")
set(CPACK_PACKAGE_DESCRIPTION
  "swirl: glowing particles orbit a tilting ring in an 800 x 600 window, each
leaving a fading trail. worms: six colour-cycling worms paint glowing tracks
over the whole screen at 1024 x 768. Both draw on the CPU and need an X11
or Wayland desktop. Both are also XScreenSaver display modes.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, with their versions, by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs load at run time rather than link: on Wayland, the
# plugin that draws swirl's title bar and close box (compositors such as
# weston and GNOME draw none for their clients).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libdecor-0-plugin-1-cairo")
# What runs the display modes.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
include(CPack)
