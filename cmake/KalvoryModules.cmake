# SPDX-License-Identifier: GPL-3.0-or-later
# Where the program's modules lie: the shared objects it opens with dlopen only
# when it needs what they hold (the window with Qt, the PostgreSQL client), so
# that no other call of the program loads them. They are installed in a folder
# of the package's own under the library folder, and the program finds them
# relative to its own file; the build puts them at the same place relative to
# the built program (packaging/), so a program finds the modules built or
# installed with it.
#
#   KALVORY_MODULE_INSTALL_DIR     lib/kalvory/modules, under the prefix
#   KALVORY_MODULES_FROM_PROGRAM   ../lib/kalvory/modules, from the program's folder
#
# One folder further down than lib/kalvory, because CPack takes a shared object
# directly in a subfolder of /usr/lib for a public library and has the package
# run ldconfig, which lintian rightly warns about.
include(GNUInstallDirs)
set(KALVORY_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/kalvory/modules)
cmake_path(RELATIVE_PATH CMAKE_INSTALL_FULL_LIBDIR BASE_DIRECTORY ${CMAKE_INSTALL_FULL_BINDIR}
           OUTPUT_VARIABLE kalvoryLibdirFromBindir)
set(KALVORY_MODULES_FROM_PROGRAM ${kalvoryLibdirFromBindir}/kalvory/modules)

# kalvory_program_module(<target> <file name without suffix> <version script>)
# Makes a MODULE library a module of the program: no "lib" prefix (nothing
# links it by name), every symbol it needs bound when the program opens it
# rather than found missing in the middle of its work, and only the entry
# points the version script names visible.
function(kalvory_program_module target name symbols)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
                                             LINK_DEPENDS ${symbols})
  target_link_options(${target} PRIVATE LINKER:--no-undefined LINKER:--version-script=${symbols})
endfunction()
