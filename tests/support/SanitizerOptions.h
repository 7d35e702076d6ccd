#pragma once
// Included once by each test main. In a sanitizer build (QV_SANITIZE=ON) every test binary,
// also when ctest only lists its tests, stops at the first report and prints where it came from.

#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __asan_default_options()
{
    return "abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1";
}

// glibc keeps the names of a locale loaded from LOCPATH (the build's own de_DE.UTF-8) for the
// process's life.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
#endif
