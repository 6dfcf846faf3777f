include_guard(GLOBAL)

# Replaces one exact passage in the text of a framework source read into a variable, for the
# patched copies the build tree compiles instead of the installed files. Configuring stops if
# the passage is not found (another framework version), rather than build an unpatched copy.
#   vendrasolith_replace_passage(<text variable> <file it was read from> <what> <old> <new>)
function(vendrasolith_replace_passage text_var source what old new)
  string(FIND "${${text_var}}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Patching ${source} (${what}): passage not found:\n${old}")
  endif()
  string(REPLACE "${old}" "${new}" patched "${${text_var}}")
  set(${text_var} "${patched}" PARENT_SCOPE)
endfunction()
