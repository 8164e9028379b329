# Strict warnings for the project's own targets only. They are errors in our
# own builds (scripts/test turns VELMAR_WERROR on); a packager's build with its
# own compiler and flags must not fail on a compiler's false warning.
option(VELMAR_WERROR "Treat compiler warnings as errors" OFF)

function(velmar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    -Wno-missing-field-initializers)
  if(VELMAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
