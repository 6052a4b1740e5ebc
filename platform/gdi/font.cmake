# The one face every text is drawn in, in one place for every build: the program finds it at run
# time through fontconfig by its family, else at the path Debian's package installs it to; a build
# that carries its fonts inside takes the files.
set(QUINTAROLE_FONT_FAMILY "DejaVu Sans")
set(QUINTAROLE_FONT_PACKAGE fonts-dejavu-core)
set(QUINTAROLE_FONT_REGULAR /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(QUINTAROLE_FONT_BOLD /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(QUINTAROLE_FONT_FILES ${QUINTAROLE_FONT_REGULAR} ${QUINTAROLE_FONT_BOLD})
