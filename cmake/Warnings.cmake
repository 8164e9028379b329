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

# The test programs: GCC 12 at -O3 reports false overlaps and overflows inside
# libstdc++'s string and vector code once the tests' helpers are inlined
# (std::string concatenation, vector inserts); they stay warnings there.
function(velmar_test_warnings target)
  velmar_warnings(${target})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=stringop-overflow
      -Wno-error=stringop-overread)
  endif()
endfunction()
