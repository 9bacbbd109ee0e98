# Shared compile settings for every target of the tree.

# pendrel_target(<target>): high warnings, treated as errors so they stay clean.
function(pendrel_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wformat=2 -Wundef
                         -Wno-missing-field-initializers -Werror)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
