# Hardening of the optimised builds, the ones installed and packaged: checked
# buffer functions (fortify needs optimisation) and a read-only relocation
# table resolved at start-up. The sanitizer and fuzz builds stay without:
# fortified calls bypass the sanitizers' own checks. The Windows build has
# neither an ELF relocation table nor glibc's fortified functions.
if(WIN32 OR VAULTMOTH_SANITIZE OR VAULTMOTH_FUZZ)
  return()
endif()
# Set on vaultmoth_core, which every program and test links: its target exists
# before this file is read, so directory-wide options would not reach it.
# VAULTMOTH_HARDENED (a generator expression) also tells the package tests.
set(VAULTMOTH_HARDENED "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
target_compile_definitions(vaultmoth_core PUBLIC "$<${VAULTMOTH_HARDENED}:_FORTIFY_SOURCE=2>")
target_link_options(vaultmoth_core INTERFACE "$<${VAULTMOTH_HARDENED}:LINKER:-z,relro,-z,now>")
