# Writes a manual page with the project version in its title line, plain and
# compressed (gzip -9n, as Debian keeps manual pages).  The source page's
# .TH line names the program in its fourth field; the version is added here,
# so no page can show another version than the build's.
#   cmake -DSOURCE=man/twinward.1 -DTARGET=build/man/twinward.1 -DVERSION=1.0.0 -P man_page.cmake
file(READ "${SOURCE}" page)
set(title_line "^\\.TH ([^ \n]+) ([1-8]) (\"[^\"\n]*\") \"([a-z]+)[^\"\n]*\"")
if(NOT page MATCHES "${title_line}")
  message(FATAL_ERROR "${SOURCE}: the first line must be .TH NAME SECTION \"DATE\" \"program\" ...")
endif()
string(REGEX REPLACE "${title_line}" ".TH \\1 \\2 \\3 \"\\4 ${VERSION}\"" page "${page}")
file(WRITE "${TARGET}" "${page}")
execute_process(COMMAND gzip -9n -c "${TARGET}" OUTPUT_FILE "${TARGET}.gz" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${TARGET} failed")
endif()
