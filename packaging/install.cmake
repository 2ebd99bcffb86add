# install.cmake -- what `make install` and `make package` put where: the two commands (launchers beside the
# programs), the pictures, the desktop entry and the icon; and the Debian package CPack builds of them.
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
    if(program STREQUAL "tavrel-lab")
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
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tavrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tavrel.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)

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
