# The one face every text is drawn in, in one place for every build: the program finds it at run
# time through fontconfig by its family, else at the path Debian's package installs it to; a build
# that carries its fonts inside takes the files. PT Sans Caption is drawn for small sizes, and its
# widths fit every tabled dialog box at the dialogs' one size (DejaVu Sans and the condensed faces
# do not: the dialog units grow and shrink with the face).
set(QUINTAROLE_FONT_FAMILY "PT Sans Caption")
set(QUINTAROLE_FONT_PACKAGE fonts-paratype)
set(QUINTAROLE_FONT_REGULAR /usr/share/fonts/truetype/paratype/PTC55F.ttf)
set(QUINTAROLE_FONT_BOLD /usr/share/fonts/truetype/paratype/PTC75F.ttf)
set(QUINTAROLE_FONT_FILES ${QUINTAROLE_FONT_REGULAR} ${QUINTAROLE_FONT_BOLD})
