# install.cmake -- what `make install` and `make package` put where: the two commands (launchers beside the
# programs), the pictures, a desktop entry for each, the icon at every size, the manual pages, the README
# with the guides and the example files; and the Debian package CPack builds of them.
include(GNUInstallDirs)

# The programs themselves stay out of the PATH: each command is a launcher that runs its program from the
# data directory, where the program finds imagens/ as it always has. The launchers find that directory from
# their own place, so an install tree can move (DESTDIR, cmake --install --prefix, the package).
set(TAVREL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tavrel)
set(TAVREL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tavrel)
file(RELATIVE_PATH BIN_TO_DATA /${CMAKE_INSTALL_BINDIR} /${TAVREL_DATA_DIR})

function(tavrel_launcher program)
    file(RELATIVE_PATH BIN_TO_PROGRAM /${CMAKE_INSTALL_BINDIR} /${TAVREL_PROGRAM_DIR}/${program})
    set(PROGRAM ${program})
    set(LAB_NOTE "")
    set(LAB_LINE "")
    set(DISPLAY_CHECK "")
    if(program STREQUAL "tavrel")
        file(READ ${CMAKE_SOURCE_DIR}/packaging/no_display.sh DISPLAY_CHECK)
        string(STRIP "${DISPLAY_CHECK}" DISPLAY_CHECK)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/no_display.sh)
    elseif(program STREQUAL "tavrel-lab")
        # Read by the lab alone: its relative --record, --replay, --trace and --events name files there
        string(CONCAT LAB_NOTE "\n# The lab is told the directory it was started from (TAVREL_LAB_USER_DIR), "
                               "so the relative file names\n# of its options still land there.")
        # A directory that cannot be named (removed while a shell stood in it) is refused: its relative names
        # would otherwise land in the data directory. pwd says nothing useful there, so the name is checked
        # to be the directory itself.
        set(LAB_LINE [=[user_dir=$(pwd -P 2>/dev/null; echo x)
user_dir=${user_dir%?x}
if [ -z "$user_dir" ] || ! [ "$user_dir" -ef . ]; then
    echo "tavrel-lab: the directory it was started from has no name (was it removed?): start it from another" >&2
    exit 1
fi
TAVREL_LAB_USER_DIR=$user_dir
export TAVREL_LAB_USER_DIR
]=])
    endif()
    configure_file(${CMAKE_SOURCE_DIR}/packaging/launcher.in ${CMAKE_BINARY_DIR}/launchers/${program} @ONLY)
    install(PROGRAMS ${CMAKE_BINARY_DIR}/launchers/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(TARGETS ${program} RUNTIME DESTINATION ${TAVREL_PROGRAM_DIR})
endfunction()

tavrel_launcher(tavrel)
if(TARGET tavrel-lab)
    tavrel_launcher(tavrel-lab)
    # The installed game's end-to-end case installs this build, both programs with it
    if(TARGET e2e_tests)
        add_dependencies(e2e_tests tavrel-lab)
    endif()
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/imagens DESTINATION ${TAVREL_DATA_DIR} FILES_MATCHING PATTERN "*.tga")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tavrel.desktop ${CMAKE_SOURCE_DIR}/packaging/tavrel-lab.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icon at the sizes of the hicolor theme, each drawn from the scalable one (tools/make_images.sh)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tavrel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tavrel.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tavrel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual pages, gzipped as Debian's man reads them (no name or time in the header, so the package is the
# same from one build to the next), made again whenever a page changes
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man)
foreach(page tavrel.6 tavrel-lab.6)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${page})
    execute_process(COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/${page} OUTPUT_FILE ${CMAKE_BINARY_DIR}/man/${page}.gz
                    RESULT_VARIABLE gzipped)
    if(NOT gzipped EQUAL 0)
        message(FATAL_ERROR "gzip could not compress packaging/${page}")
    endif()
    install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()

# For a student as much as a player: the README beside the guides it links to (with their pictures, and
# whatever folders of guides docs/ grows), and the files the lab reads as examples to run and copy
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md"
        PATTERN "*.png" PATTERN "examples" EXCLUDE)
file(GLOB TAVREL_EXAMPLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.sweep ${CMAKE_SOURCE_DIR}/docs/examples/*)
install(FILES ${TAVREL_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The exercises, each task beside its two answers, where the README and docs/exercises.md link them
install(DIRECTORY ${CMAKE_SOURCE_DIR}/exercises/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/exercises)

# `make install` and `make package` build the two programs and nothing else before installing
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tavrel FSM Demo: mosquitoes run by a four-state machine, and a lab to watch it")
set(CPACK_PACKAGE_CONTACT "Tavrel FSM Demo maintainers <tavrel@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries the programs link, found by dpkg-shlibdeps; Mesa's drivers are loaded at run time, so they
# are named here: without them GL has no renderer on a machine with no other driver
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1-mesa-dri")
include(CPack)
