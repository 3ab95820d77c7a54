# GAMESHELL_SANITIZE=address -> AddressSanitizer + UndefinedBehaviorSanitizer, errors fatal.
# GAMESHELL_SANITIZE=thread  -> ThreadSanitizer.
if(NOT GAMESHELL_SANITIZE MATCHES "^(|address|thread)$")
  message(FATAL_ERROR "GAMESHELL_SANITIZE must be empty, 'address' or 'thread'")
endif()

# GAMESHELL_FUZZ: every object is instrumented for libFuzzer with ASan+UBSan;
# the fuzz executables add the libFuzzer driver themselves.  ASan cannot be
# combined with TSan, so asking for both is refused rather than one of them
# being dropped without a word.
if(GAMESHELL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "GAMESHELL_FUZZ needs clang (CXX=clang++)")
  endif()
  if(GAMESHELL_SANITIZE STREQUAL "thread")
    message(FATAL_ERROR "GAMESHELL_FUZZ builds with AddressSanitizer; it cannot be combined with GAMESHELL_SANITIZE=thread")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
elseif(GAMESHELL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(GAMESHELL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
