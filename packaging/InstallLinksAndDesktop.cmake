# Run by `cmake --install` and by CPack's install, after the programs are in
# place: the links in bin/, the manual pages and the changelog, and the GUI's
# desktop files where the GUI was installed. The variables VELMAR_* come from
# packaging/CMakeLists.txt.
cmake_policy(VERSION 3.25)
# file(INSTALL) puts DESTDIR in front of its destination itself; the checks
# and links below need the whole path.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# Debian wants the manual pages and the changelog compressed; the package's
# install says so through VELMAR_PACKAGE_LAYOUT.
if(DEFINED ENV{VELMAR_PACKAGE_LAYOUT})
  set(texts "${VELMAR_GENERATED}/gz")
  set(cli_page "${texts}/velmar-play.1.gz")
  set(changelog "${texts}/changelog.gz")
  set(page_suffix ".gz")
else()
  set(texts "${VELMAR_SOURCE}/packaging")
  set(cli_page "${VELMAR_SOURCE}/cli/velmar-play.1")
  set(changelog "${VELMAR_GENERATED}/changelog")
  set(page_suffix "")
endif()
file(INSTALL DESTINATION "${prefix}/${VELMAR_MANDIR}/man1" TYPE FILE FILES "${cli_page}")
# CPack strips what install(TARGETS) installed; the plug-in folder is copied
# as a folder, so its modules are stripped here.
if(DEFINED ENV{VELMAR_PACKAGE_LAYOUT} AND VELMAR_STRIP)
  file(GLOB modules "${root}/${VELMAR_LIBEXEC}/Plugin/*")
  foreach(module IN LISTS modules)
    execute_process(COMMAND "${VELMAR_STRIP}" --strip-unneeded --remove-section=.comment
      --remove-section=.note "${module}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "could not strip ${module}")
    endif()
  endforeach()
endif()
file(INSTALL DESTINATION "${prefix}/${VELMAR_DOCDIR}" TYPE FILE FILES "${changelog}")
# The user service of the headless daemon, naming the program where this
# install puts it.
file(READ "${VELMAR_SOURCE}/packaging/velmar-play.service.in" unit)
string(REPLACE "@BINDIR@" "${prefix}/bin" unit "${unit}")
file(WRITE "${VELMAR_GENERATED}/unit/velmar-play.service" "${unit}")
file(INSTALL DESTINATION "${prefix}/lib/systemd/user" TYPE FILE
  FILES "${VELMAR_GENERATED}/unit/velmar-play.service")

set(gui_installed FALSE)
file(MAKE_DIRECTORY "${root}/bin")
foreach(program velmar-play VELMAR-AudioPlayer)
  if(NOT EXISTS "${root}/${VELMAR_LIBEXEC}/${program}")
    continue()
  endif()
  if(program STREQUAL "VELMAR-AudioPlayer")
    set(gui_installed TRUE)
  endif()
  set(link "${root}/bin/${program}")
  file(REMOVE "${link}")
  file(CREATE_LINK "../${VELMAR_LIBEXEC}/${program}" "${link}" SYMBOLIC)
  message(STATUS "Installing link: ${link}")
endforeach()

if(NOT gui_installed)
  message(STATUS "The GUI was not built: installed the command-line player, its plug-ins and the bridge only")
  return()
endif()

file(STRINGS "${VELMAR_GENERATED}/gui-files.txt" entries)
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 source)
  list(GET parts 1 folder)
  list(GET parts 2 name)
  if(source MATCHES "^@TEXTS@/")
    string(REPLACE "@TEXTS@" "${texts}" source "${source}")
    string(APPEND source "${page_suffix}")
  endif()
  if(name)
    file(INSTALL DESTINATION "${prefix}/${folder}" TYPE FILE RENAME "${name}" FILES "${source}")
  else()
    file(INSTALL DESTINATION "${prefix}/${folder}" TYPE FILE FILES "${source}")
  endif()
endforeach()

# Desktops look the new types up in the MIME cache: bring it up to date when
# installing straight into a prefix (a package leaves it to dpkg's triggers).
find_program(update_mime update-mime-database)
if(update_mime AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND "${update_mime}" "${root}/${VELMAR_DATADIR}/mime"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
endif()
