# zr_readme_txt(README_MD OUTPUT): the user's part of the README as the release's README.txt,
# for Notepad: the title and its first paragraph, then every section from "What it does" up
# to "The demo" (the rest is for developers); links within the page become their text; UTF-8
# with a byte-order mark, CR LF line ends. Run at configure time; a change to the README
# configures again.
function(zr_readme_txt readme output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
  file(READ ${readme} text)
  set(first_section "\n## What it does\n")
  set(after_last "\n## The demo\n")
  string(FIND "${text}" "${first_section}" from)
  string(FIND "${text}" "${after_last}" to)
  if(from EQUAL -1 OR to EQUAL -1 OR to LESS from)
    message(FATAL_ERROR "${readme} has no sections '## What it does' ... '## The demo' to make README.txt of")
  endif()
  # The title, a blank line and the paragraph after it.
  string(FIND "${text}" "\n\n" title_end)
  math(EXPR para_start "${title_end} + 2")
  string(SUBSTRING "${text}" ${para_start} -1 rest)
  string(FIND "${rest}" "\n\n" para_length)
  math(EXPR head_length "${para_start} + ${para_length} + 1")
  string(SUBSTRING "${text}" 0 ${head_length} head)
  math(EXPR body_start "${from} + 1")
  math(EXPR body_length "${to} - ${from} - 1")
  string(SUBSTRING "${text}" ${body_start} ${body_length} body)

  set(guide "${head}\n${body}")
  string(REGEX REPLACE "\\[([^]\n]*)\\]\\(#[^)\n]*\\)" "\\1" guide "${guide}")
  string(REPLACE "\n" "\r\n" guide "${guide}")
  string(ASCII 239 187 191 bom)
  set(guide "${bom}${guide}")
  set(old "")
  if(EXISTS ${output})
    file(READ ${output} old)
  endif()
  if(NOT old STREQUAL guide)
    file(WRITE ${output} "${guide}")
  endif()
endfunction()
