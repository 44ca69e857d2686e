# Run by cpack before it installs anything: the package's layout is /usr/lib/varu with links
# in /usr/bin, which a build configured for the build tree's own layout does not make.
if(NOT CPACK_VARU_INSTALL_PRIVATE)
  message(FATAL_ERROR "Configure with -DVARU_INSTALL_APPDIR=lib/varu -DCMAKE_INSTALL_PREFIX=/usr "
                      "(scripts/package.sh does) before making a package")
endif()
