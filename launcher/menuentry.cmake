# Run by "cmake --install": the application menu's entry for the installed program, in the
# prefix's share/applications, its Exec line escaped as desktop entries require (a quoted
# path; '"', '`', '$' and '\' escaped for the quotes, backslashes escaped again for the
# string, '%' doubled).
# VARU_MENU_PROGRAM: the main program's path below the prefix, set by the install rules.
set(program "${CMAKE_INSTALL_PREFIX}/${VARU_MENU_PROGRAM}")
string(REPLACE "\\" "\\\\\\\\" exec "${program}")
string(REPLACE "\"" "\\\\\"" exec "${exec}")
string(REPLACE "`" "\\\\`" exec "${exec}")
string(REPLACE "$" "\\\\$" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/VaruPC.desktop")
message(STATUS "Installing: ${entry}")
file(WRITE "${entry}"
  "[Desktop Entry]\nType=Application\nName=VaruPC\n"
  "Comment=Harden, sign and channel-pack Android APKs\n"
  "Exec=\"${exec}\"\nIcon=varupc\nTerminal=false\nCategories=Development;\n"
  "Keywords=APK;Android;sign;channel;harden;\n")
